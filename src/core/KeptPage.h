#pragma once
// A fetched page kept for the run file, packed on the worker's thread so that
// the journal's commit on the window thread only writes bytes. Analysis reads
// nothing of a response but its body and its Content-Type header (the
// charset), so these two are all a page needs to be analysed again.

#include <QByteArray>
#include <QString>

struct TKeptPage {
    QByteArray Packed;    // the body, compressed (engine/PageCodec.h)
    qint64 Size = 0;      // the body's length unpacked
    QString ContentType;  // the response's Content-Type header, charset included
};
