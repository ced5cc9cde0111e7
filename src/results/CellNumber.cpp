#include "results/CellNumber.h"

#include <QByteArray>
#include <QLocale>

namespace {

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsGroupSpace(QChar c)
{
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2009);
}

bool IsDecimalSeparator(QChar c, QChar aLocalePoint)
{
    return c == u'.' || c == aLocalePoint;
}

bool IsMinus(QChar c)
{
    return c == u'-' || c == QChar(0x2212);
}

QChar LocaleDecimalPoint()
{
    const QString point = QLocale().decimalPoint();
    // A locale whose decimal point is longer than one character falls back to the plain point.
    return point.size() == 1 ? point.at(0) : QChar(u'.');
}

}  // namespace

bool ReadCellNumber(QStringView aText, TNumberReading aReading, double& aValue)
{
    const bool sorting = aReading == TNumberReading::Sorting;
    QStringView text = sorting ? aText.trimmed() : aText;
    if (text.isEmpty())
        return false;
    QByteArray literal;
    literal.reserve(text.size());
    qsizetype i = 0;
    // The Unicode minus is also written as ASCII '-'; a plus is skipped only when sorting.
    if (IsMinus(text[0])) {
        literal.append('-');
        ++i;
    } else if (sorting && text[0] == u'+') {
        ++i;
    }

    // The whole part: a first group, then groups of exactly three after a space.
    qsizetype groupLength = 0;
    bool grouped = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (IsDigit(c)) {
            literal.append(char(c.unicode()));
            ++groupLength;
            continue;
        }
        if (!IsGroupSpace(c))
            break;
        // "1 234 567" passes (groups of 1, 3, 3); "1234 567" fails here since the first group has
        // 4 digits; "12 34" fails after the loop, its last group having 2; an untrimmed leading
        // space fails here too.
        if (groupLength == 0 || (grouped && groupLength != 3) || (!grouped && groupLength > 3))
            return false;
        grouped = true;
        groupLength = 0;
    }
    if (groupLength == 0 || (grouped && groupLength != 3))
        return false;
    // The whole part without the sign, used for the leading-zero check.
    const QByteArray whole = literal.mid(literal.startsWith('-') ? 1 : 0);

    qsizetype fractionDigits = 0;
    // Whatever follows the whole part must be a separator and digits to the end: "12kg" fails
    // here, and "3,5" passes only where the locale's point is a comma.
    if (i < text.size()) {
        if (!IsDecimalSeparator(text[i], LocaleDecimalPoint()))
            return false;
        literal.append('.');
        for (++i; i < text.size() && IsDigit(text[i]); ++i, ++fractionDigits)
            literal.append(char(text[i].unicode()));
        if (fractionDigits == 0 || i != text.size())
            return false;
    }

    if (!sorting) {
        // "007" fails, while "0.5" and "-0" pass since their whole part is the single "0".
        if (whole.size() > 1 && whole.startsWith('0'))
            return false;
        // Significant digits: leading zeros of "0.00x" do not count.
        const QByteArray digits = whole + literal.mid(literal.size() - fractionDigits);
        qsizetype first = 0;
        while (first < digits.size() && digits[first] == '0')
            ++first;
        if (digits.size() - first > 15)
            return false;
    }
    bool ok = false;
    aValue = literal.toDouble(&ok);
    return ok;
}
