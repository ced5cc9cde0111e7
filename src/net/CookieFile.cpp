/*
 * Reads and checks a cookies.txt file. ParseCookieText keeps each cookie line as it stands and
 * rejects the whole text at the first malformed line. ReadCookieFile adds open errors and a size
 * ceiling before handing the bytes to the parser.
 */
#include "net/CookieFile.h"

#include <QFile>

namespace {

// A cookie file is small; a larger file is not one.
constexpr qint64 kMaxCookieFileBytes = 16 * 1024 * 1024;

}  // namespace

TCookieFileContents ParseCookieText(const QByteArray& aText)
{
    TCookieFileContents contents;
    int lineNo = 0;
    // lineNo counts every line, blank and comment lines included, so the error names the line as
    // an editor shows it, starting from 1.
    for (QByteArray line : aText.split('\n')) {
        ++lineNo;
        // Files saved with CRLF line ends would otherwise carry a '\r' into the value field.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // "#HttpOnly_" lines are cookies whose domain carries that prefix, so they fall through to
        // the field check.
        if (line.startsWith('#') && !line.startsWith("#HttpOnly_"))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        bool expiryOk = false;
        if (fields.size() >= 7)
            fields.at(4).toLongLong(&expiryOk);
        // A line passes with at least seven tab-separated fields, a domain, and a fifth field that
        // parses as an integer. One bad line clears every line kept so far, so Ok stays false and
        // Lines is empty.
        if (fields.size() < 7 || !expiryOk || fields.at(0).isEmpty()) {
            contents.Error = QStringLiteral("line %1 is not a cookie of the cookies.txt format "
                                            "(seven fields separated by tabs)")
                                 .arg(lineNo);
            contents.Lines.clear();
            return contents;
        }
        contents.Lines.append(line);
    }
    contents.Ok = true;
    return contents;
}

TCookieFileContents ReadCookieFile(const QString& aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        TCookieFileContents contents;
        contents.Error = file.errorString();
        return contents;
    }
    // Reading one byte past the limit shows an oversized file without reading all of it. The
    // message gives the limit in MiB, 16 here.
    const QByteArray text = file.read(kMaxCookieFileBytes + 1);
    if (text.size() > kMaxCookieFileBytes) {
        TCookieFileContents contents;
        contents.Error = QStringLiteral("the file is larger than %1 MiB").arg(kMaxCookieFileBytes >> 20);
        return contents;
    }
    return ParseCookieText(text);
}
