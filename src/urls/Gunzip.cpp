/*
 * Checks for the gzip signature and inflates with zlib in fixed chunks. The running total is
 * checked against the limit before each append, so the output never exceeds aMaxBytes. Any failure
 * leaves aOut empty with a short reason.
 */
#include "urls/Gunzip.h"

#include <zlib.h>

bool IsGzip(const QByteArray& aBytes)
{
    return aBytes.size() >= 2 && uchar(aBytes[0]) == 0x1F && uchar(aBytes[1]) == 0x8B;
}

bool Gunzip(const QByteArray& aBytes, qint64 aMaxBytes, QByteArray& aOut, QString& aError)
{
    aOut.clear();
    z_stream stream{};
    // 16 + window bits: a gzip header and trailer around the deflate data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        aError = QStringLiteral("cannot start decompression");
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aBytes.constData()));
    stream.avail_in = uInt(aBytes.size());
    char chunk[64 * 1024];
    int status = Z_OK;
    while (true) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        // When the input ends inside a member, inflate returns Z_BUF_ERROR and the loop stops;
        // empty input ends the same way.
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        const qint64 produced = qint64(sizeof chunk - stream.avail_out);
        // The check comes before the append. Example: with a 1 MiB limit already filled, any
        // further byte fails.
        if (aOut.size() + produced > aMaxBytes) {
            inflateEnd(&stream);
            aOut.clear();
            aError = QStringLiteral("it expands to more than %1 MiB").arg(aMaxBytes / (1024 * 1024));
            return false;
        }
        aOut.append(chunk, produced);
        if (status == Z_STREAM_END) {
            // Concatenated members are one file to gzip readers.
            if (stream.avail_in == 0)
                break;
            // The reset keeps the remaining input, and the next member's output is appended after
            // this one.
            inflateReset(&stream);
        }
    }
    inflateEnd(&stream);
    // Only a clean end of the last member counts as success.
    if (status != Z_STREAM_END) {
        aOut.clear();
        aError = QStringLiteral("the compressed data is damaged or cut short");
        return false;
    }
    return true;
}
