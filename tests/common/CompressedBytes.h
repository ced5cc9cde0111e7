/*
 * Compresses a test body in one call, with brotli at its default quality and window or with zstd
 * at level 3. Each function allocates the library's worst-case bound, then shrinks the buffer to
 * the length the encoder reports.
 */
#pragma once
// Bodies in the content encodings a server may send: brotli and zstd beside
// the gzip of GzipBytes.h.

#include <QByteArray>
#include <brotli/encode.h>
#include <zstd.h>

inline QByteArray BrotliBytes(const QByteArray& aBytes)
{
    size_t size = BrotliEncoderMaxCompressedSize(size_t(aBytes.size()));
    QByteArray out(qsizetype(size), '\0');
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, size_t(aBytes.size()),
                          reinterpret_cast<const uint8_t*>(aBytes.constData()), &size,
                          reinterpret_cast<uint8_t*>(out.data()));
    // size is in-out: it goes in as the buffer's capacity and comes back as the compressed length.
    out.resize(qsizetype(size));
    return out;
}

inline QByteArray ZstdBytes(const QByteArray& aBytes)
{
    QByteArray out(qsizetype(ZSTD_compressBound(size_t(aBytes.size()))), '\0');
    const size_t size = ZSTD_compress(out.data(), size_t(out.size()), aBytes.constData(), size_t(aBytes.size()), 3);
    out.resize(qsizetype(size));
    return out;
}
