/*
 * Records how a data file loaded and guards its writing: Loaded must come first, and Write then
 * keeps, backs up or writes the file.
 */
#include "core/FileGuard.h"

#include "core/TextUtil.h"

#include <QFile>
#include <QFileInfo>

void TFileGuard::Loaded(const QString& aFileName, const QString& aProblem, const QByteArray& aReadForm)
{
    FFileName = aFileName;
    FProblem = aProblem;
    FReadForm = aReadForm;
}

TFileGuard::TWrite TFileGuard::Write(const QByteArray& aBytes, QString& aBackup, bool bOwnerOnly)
{
    aBackup.clear();
    if (Damaged() && QFileInfo::exists(FFileName)) {
        // An unchanged damaged file is left as it is and stays damaged.
        if (aBytes == FReadForm)
            return gwKept;
        const QString backup = FreeBackupName(FFileName);
        // When the backup copy fails, nothing is written.
        if (!QFile::copy(FFileName, backup))
            return gwFailed;
        aBackup = backup;
    }
    if (!SaveFileAtomically(FFileName, aBytes, bOwnerOnly))
        return gwFailed;
    // After a write the file counts as whole, and its new bytes become the form to compare
    // against.
    FProblem.clear();
    FReadForm = aBytes;
    return gwWritten;
}

QString FreeBackupName(const QString& aFileName)
{
    QString name = aFileName + QStringLiteral(".bak");
    // Tries ".bak", then ".1.bak", ".2.bak" and so on until a name is free.
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = aFileName + QStringLiteral(".%1.bak").arg(n);
    return name;
}
