/*
 * Implements the ASCII-only letter folding and comparison, blank trimming, line splitting and the
 * file helpers. LoadJsonObjectList builds on LoadJsonFile, which chains ReadWholeFile,
 * DecodeUtf8Strict and TJsonNode::Parse and turns each failure into false. SaveFileAtomically goes
 * through QSaveFile. JsonFileArrayText builds the text of the same array layout the loaders read.
 */
#include "core/TextUtil.h"

#include "json/JsonNode.h"

#include <QFile>
#include <QFileDevice>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

namespace {

// Only a to z change; every other code unit, non-ASCII letters included, comes back as it is, so
// u'é' stays u'é'.
char16_t UpperASCII(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

// Blank means any code unit up to U+0020, so tab, CR, LF and NUL count too, while the no-break
// space U+00A0 does not.
bool IsBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

}  // namespace

QString FoldASCII(const QString& s)
{
    // Implicit sharing means a text without lower-case ASCII letters comes back without a copy;
    // the first write into folded detaches it.
    QString folded = s;  // shares the data until a letter has to change
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c >= u'a' && c <= u'z')
            folded[i] = QChar(UpperASCII(c));
    }
    return folded;
}

// Bytes of multi-byte UTF-8 sequences lie outside 'a' to 'z' whatever the signedness of char, so
// they pass through unchanged.
QByteArray FoldASCII(QByteArray aBytes)
{
    for (char& c : aBytes) {
        if (c >= 'a' && c <= 'z')
            c = char(c - ('a' - 'A'));
    }
    return aBytes;
}

bool SameTextASCII(const QString& a, const QString& b)
{
    // Texts of different lengths are rejected by the size test before any character is compared.
    return a.size() == b.size() && CompareTextASCII(a, b) == 0;
}

int CompareTextASCII(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Both sides are upper-cased, so '_' (0x5F) orders after 'a', which compares as 'A'
        // (0x41).
        const char16_t x = UpperASCII(a[i].unicode());
        const char16_t y = UpperASCII(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Example: "ab" against "ABC" matches for two units, then the shorter text orders first and
    // the result is -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QString TrimBlanks(const QString& aText)
{
    qsizetype begin = 0;
    qsizetype end = aText.size();
    while (begin < end && IsBlank(aText[begin]))
        ++begin;
    // The end > begin bound stops an all-blank text from being scanned twice; such a text gives an
    // empty string.
    while (end > begin && IsBlank(aText[end - 1]))
        --end;
    return aText.mid(begin, end - begin);
}

QString TrimBlanksAtStart(const QString& aText)
{
    qsizetype begin = 0;
    while (begin < aText.size() && IsBlank(aText[begin]))
        ++begin;
    return aText.mid(begin);
}

QStringList SplitTextLines(const QString& aText)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = aText.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = aText[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(aText.mid(start, i - start));
        // CR LF counts as one break: the LF is skipped so it opens no empty line. Example:
        // "a\r\nb\n" gives ["a","b"], and "a\n\nb" gives ["a","","b"].
        if (c == u'\r' && i + 1 < size && aText[i + 1].unicode() == u'\n')
            ++i;
        start = i + 1;
    }
    // Only a non-empty tail becomes a line, so an empty text gives an empty list.
    if (start < size)
        lines.append(aText.mid(start));
    return lines;
}

bool ReadWholeFile(const QString& sFileName, QByteArray& aBytes, QString* aError)
{
    QFile file(sFileName);
    if (file.open(QIODevice::ReadOnly)) {
        aBytes = file.readAll();
        // The error state is checked after readAll, which can stop partway on a read fault.
        if (file.error() == QFileDevice::NoError)
            return true;
    }
    // On any failure aBytes is empty, never half-filled.
    aBytes.clear();
    if (aError)
        *aError = file.errorString();
    return false;
}

bool SaveFileAtomically(const QString& sFileName, const QByteArray& aBytes, bool bOwnerOnly)
{
    // QSaveFile writes a temporary file beside the target and renames it over
    // the target only on commit; any failure leaves the old file as it was.
    QSaveFile file(sFileName);
    // Without the direct-write fallback, a folder where no temporary file can be made fails the
    // open instead of having the target overwritten in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set on the temporary file before a single byte of the content exists, so
    // credentials are never readable by others, not even briefly.
    if (bOwnerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    // A short write cancels, which discards the temporary file and leaves the target untouched.
    if (file.write(aBytes) != aBytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool DecodeUtf8Strict(const QByteArray& aBytes, QString& aText)
{
    QByteArrayView bytes(aBytes);
    // Only one leading mark is removed; a second one would stay in the text as U+FEFF.
    if (bytes.startsWith(QByteArrayView(kUtf8Bom)))
        bytes = bytes.sliced(3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    aText = decoder.decode(bytes);
    if (decoder.hasError()) {
        aText.clear();
        return false;
    }
    return true;
}

bool LoadJsonFile(const QString& sFileName, TJsonNode& aRoot)
{
    QByteArray bytes;
    if (!ReadWholeFile(sFileName, bytes))
        return false;
    QString text;
    if (!DecodeUtf8Strict(bytes, text))
        return false;
    // Parse reports malformed JSON by throwing EJsonException; other exception types reach the
    // caller.
    try {
        aRoot.Parse(text);
    } catch (const EJsonException&) {
        return false;
    }
    return true;
}

bool LoadJsonObjectList(const QString& sFileName, const std::function<bool(const TJsonNode&)>& aReadItem)
{
    TJsonNode root;
    if (!LoadJsonFile(sFileName, root))
        return false;
    // A root without children gives true without calling aReadItem.
    for (int i = 0; i < root.Count(); ++i) {
        const TJsonNode& item = *root.Child(i);
        if (item.Kind() != nkObject || !aReadItem(item))
            return false;
    }
    return true;
}

QString JsonFileArrayText(const QStringList& aItems)
{
    // Example: {"1","2"} gives "[\r\n  1,\r\n  2\r\n]\r\n", and an empty list gives "[\r\n]\r\n".
    // Items are inserted without escaping, so each must already be JSON text.
    QString text = QStringLiteral("[\r\n");
    for (qsizetype i = 0; i < aItems.size(); ++i) {
        text += QLatin1String("  ");
        text += aItems[i];
        if (i + 1 < aItems.size())
            text += QLatin1Char(',');
        text += QLatin1String("\r\n");
    }
    text += QLatin1String("]\r\n");
    return text;
}
