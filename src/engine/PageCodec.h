#pragma once
// The compression of the pages a run keeps: zstd frames, which carry their
// own unpacked size.

#include <QByteArray>

QByteArray PackPage(const QByteArray& aBody);
// False when aPacked is not a whole frame or unpacks to more than aMaxSize bytes.
bool UnpackPage(const QByteArray& aPacked, qint64 aMaxSize, QByteArray& aBody);
