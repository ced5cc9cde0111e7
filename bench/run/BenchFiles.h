/*
 * WriteFile succeeds only when the file opens and every byte is written; ReadFile gives the whole
 * file, or empty bytes when the file cannot be opened.
 */
#pragma once
// Whole files for the run benchmarks' temporary folders.

#include <QByteArray>
#include <QFile>
#include <QString>

inline bool WriteFile(const QString& aPath, const QByteArray& aBytes)
{
    QFile file(aPath);
    return file.open(QIODevice::WriteOnly) && file.write(aBytes) == aBytes.size();
}

inline QByteArray ReadFile(const QString& aPath)
{
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
