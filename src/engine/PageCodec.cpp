#include "engine/PageCodec.h"

#include <zstd.h>

namespace {

// Level 3 packs an HTML page to about a fifth at a few hundred MB/s: well
// below the cost of analysing it.
constexpr int kLevel = 3;

}  // namespace

QByteArray PackPage(const QByteArray& aBody)
{
    QByteArray packed(qsizetype(ZSTD_compressBound(size_t(aBody.size()))), Qt::Uninitialized);
    const size_t size = ZSTD_compress(packed.data(), size_t(packed.size()), aBody.constData(), size_t(aBody.size()), kLevel);
    if (ZSTD_isError(size))
        return {};
    packed.truncate(qsizetype(size));
    return packed;
}

bool UnpackPage(const QByteArray& aPacked, qint64 aMaxSize, QByteArray& aBody)
{
    const unsigned long long size = ZSTD_getFrameContentSize(aPacked.constData(), size_t(aPacked.size()));
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > quint64(aMaxSize))
        return false;
    aBody = QByteArray(qsizetype(size), Qt::Uninitialized);
    const size_t got = ZSTD_decompress(aBody.data(), size_t(size), aPacked.constData(), size_t(aPacked.size()));
    if (ZSTD_isError(got) || got != size) {
        aBody.clear();
        return false;
    }
    return true;
}
