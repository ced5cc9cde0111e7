#include "runs/RunFolder.h"

#include "runs/RunFileFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

QString RunFolderPath(const QString& aExeDir)
{
    return aExeDir + QString::fromLatin1(RunFolderName);
}

QString NewRunFileName(const QString& aFolder, TDateTime aTime)
{
    // Every name has the same length, so a later start sorts later; a taken
    // name moves on by a millisecond.
    for (TDateTime time = aTime;; ++time) {
        const QString name = QDateTime::fromMSecsSinceEpoch(time).toString(QStringLiteral("'run-'yyyyMMdd-HHmmss-zzz"))
                             + QString::fromLatin1(runfile::kExtension);
        const QString path = QDir(aFolder).filePath(name);
        if (!QFileInfo::exists(path))
            return path;
    }
}

QString LatestRunFile(const QString& aFolder)
{
    const QStringList names = QDir(aFolder).entryList(
        {QStringLiteral("run-*") + QString::fromLatin1(runfile::kExtension)}, QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : QDir(aFolder).filePath(names.last());
}
