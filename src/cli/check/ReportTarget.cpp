/*
 * Checks and performs the writing of a report. ReportTargetProblem inspects the path before any
 * work, and WriteReport sends the bytes either to a file through WriteReportFile or to the given
 * device.
 */
#include "cli/check/ReportTarget.h"
#include "core/Translate.h"

#include "results/CsvReport.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

QString ReportTargetProblem(const QString& aFileName)
{
    if (aFileName.isEmpty())
        return QString();
    const QFileInfo info(aFileName);
    if (info.isDir())
        return Tr("it is a folder; give a file name");
    // An existing entry that is neither a folder nor a regular file, such as a device, is judged
    // only by its own write permission, and the folder checks are skipped.
    if (info.exists() && !info.isFile())
        return info.isWritable() ? QString() : Tr("no permission to write to it");
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists())
        return Tr("the folder %1 does not exist").arg(QDir::toNativeSeparators(folder.filePath()));
    if (!folder.isDir())
        return Tr("%1 is not a folder").arg(QDir::toNativeSeparators(folder.filePath()));
    // The report replaces the file through a temporary file in the same folder.
    if (!folder.isWritable())
        return Tr("no permission to write in the folder %1").arg(QDir::toNativeSeparators(folder.filePath()));
    if (info.exists() && !info.isWritable())
        return Tr("no permission to write to it");
    return QString();
}

bool WriteReport(const QString& aFileName, QIODevice& aOut, const QByteArray& aBytes, QString& aError)
{
    if (!aFileName.isEmpty())
        return WriteReportFile(aFileName, aBytes, &aError);
    // On a file device such as standard output, both a short write and a failed flush count as
    // failure, so a full disk is reported here.
    auto* file = qobject_cast<QFileDevice*>(&aOut);
    const bool written = aOut.write(aBytes) == aBytes.size() && (!file || file->flush());
    if (!written)
        aError = aOut.errorString();
    return written;
}
