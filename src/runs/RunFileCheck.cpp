/*
 * Reads the first 100 bytes of a file in SQLite's header layout and refuses the file with a
 * translated reason before any database is opened. The checks run in order: unreadable, empty, not
 * SQLite, another application id, a newer or unfinished format, then truncation.
 */
#include "runs/RunFileCheck.h"

#include "core/Translate.h"
#include "runs/RunFileFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

constexpr int kHeaderSize = 100;

quint32 BigEndian32(const QByteArray& aHeader, int aOffset)
{
    return qFromBigEndian<quint32>(aHeader.constData() + aOffset);
}

}  // namespace

QString RunFileHeaderProblem(const QString& aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return FormatText(Tr("файл не читается (%s)"), {file.errorString()});
    const qint64 size = file.size();
    const QByteArray header = file.read(kHeaderSize);
    // The size is taken before the read, so an empty file is named as empty rather than as not
    // being SQLite.
    if (size == 0)
        return Tr("файл пуст");
    if (header.size() < kHeaderSize || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return Tr("это не файл проверки (не база данных SQLite)");
    if (BigEndian32(header, 68) != runfile::kApplicationId)
        return Tr("это не файл проверки этой программы (база данных SQLite другой программы)");
    const quint32 version = BigEndian32(header, 60);
    if (version > quint32(runfile::kFormatVersion))
        return FormatText(Tr("файл записан более новой версией программы (формат %d, эта версия читает формат %d)"),
                          {qint64(version), qint64(runfile::kFormatVersion)});
    // Version 0 means the first transaction of Create, which sets the marks, never committed.
    if (version == 0)
        return Tr("файл не дописан: его первая запись не закончена");

    // The page count in the header is valid while its "version valid for"
    // number matches the change counter. With a write-ahead log beside the
    // file the log may still hold pages, and SQLite judges the pair.
    quint32 pageSize = qFromBigEndian<quint16>(header.constData() + 16);
    // In the SQLite header, a stored page size of 1 stands for 65536.
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pageCount = BigEndian32(header, 28);
    const bool countValid = BigEndian32(header, 92) == BigEndian32(header, 24);
    // The size is computed in 64 bits. For example, 10 pages of 4096 bytes expect 40960 bytes, so
    // a 32768-byte file is reported as cut off.
    if (countValid && !QFileInfo::exists(aFileName + QStringLiteral("-wal"))
        && size < qint64(pageCount) * qint64(pageSize))
        return FormatText(Tr("файл обрезан: в нём %d байт из %d"), {size, qint64(pageCount) * qint64(pageSize)});
    return QString();
}
