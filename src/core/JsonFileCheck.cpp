/*
 * Turns a JSON data file into its first fault, worded with its place. JsonFileProblem reads the
 * bytes, insists on strict UTF-8, parses, then walks the root's items through the caller's check
 * and stops at the first message. LineAndColumn turns a character index into the place text used
 * for encoding and syntax faults. The two member checks serve item checkers that must refuse what
 * a rewrite would lose, and every function gives an empty string when nothing is wrong.
 */
#include "core/JsonFileCheck.h"

#include "core/TextUtil.h"
#include "core/Translate.h"

#include <QFile>
#include <QStringList>

QString LineAndColumn(const QString& aText, qsizetype aIndex)
{
    aIndex = std::clamp<qsizetype>(aIndex, 0, aText.size());
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < aIndex; ++i) {
        if (aText.at(i) == u'\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return Tr("line %1, column %2").arg(line).arg(aIndex - lineStart + 1);
}

QString JsonFileProblem(const QString& aFileName, const QString& aSyntaxFault,
                        const std::function<QString(const TJsonNode& aItem, int aNumber)>& aCheckItem)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return Tr("cannot read the file: %1").arg(file.errorString());
    const QByteArray bytes = file.readAll();
    // A read can fail after a successful open, and readAll gives no sign of that, so the device's
    // error state is checked.
    if (file.error() != QFileDevice::NoError)
        return Tr("cannot read the file: %1").arg(file.errorString());
    QString text;
    if (!DecodeUtf8Strict(bytes, text)) {
        // The strict decoder refused the bytes; a lossy decode marks the first bad sequence with a
        // replacement character, whose index gives the place, counted from the text after the
        // byte-order mark.
        const QString lossy = QString::fromUtf8(bytes.startsWith(kUtf8Bom) ? bytes.mid(3) : bytes);
        return LineAndColumn(lossy, lossy.indexOf(QChar::ReplacementCharacter))
               + Tr(": the file is not UTF-8 text (save it as UTF-8, with or without a byte-order mark)");
    }
    TJsonNode root;
    try {
        root.Parse(text);
    } catch (const EJsonException& error) {
        // A negative position means the parser gave no place, and the message then starts without
        // one.
        const QString place = error.Position() >= 0 ? LineAndColumn(text, error.Position()) + QStringLiteral(": ")
                                                    : QString();
        return place + QString(aSyntaxFault).arg(error.Message());
    }
    // Items are numbered from 1 for the messages; the first non-empty answer ends the walk, so
    // later items are not checked.
    for (int i = 0; i < root.Count(); ++i) {
        const QString problem = aCheckItem(*root.Child(i), i + 1);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

QString UnknownMemberProblem(const TJsonNode& aObject, std::initializer_list<const char*> aKnown)
{
    QStringList known;
    for (const char* name : aKnown)
        known << QString::fromLatin1(name);
    // The kind test sits in the loop condition, so a node that is not an object is never walked
    // and gives an empty result.
    for (int i = 0; aObject.Kind() == nkObject && i < aObject.Count(); ++i) {
        const QString name = aObject.Child(i)->Name();
        if (!known.contains(name))
            return Tr("the member \"%1\" is not known (known: %2)").arg(name, known.join(QStringLiteral(", ")));
    }
    return QString();
}

QString LoneSurrogateProblem(const TJsonNode& aObject)
{
    for (int i = 0; aObject.Kind() == nkObject && i < aObject.Count(); ++i) {
        const TJsonNode& member = *aObject.Child(i);
        if (member.Kind() != nkString)
            continue;
        const QString text = member.AsString();
        for (qsizetype c = 0; c < text.size(); ++c) {
            const QChar ch = text.at(c);
            // A high surrogate followed by a low one is a pair and both are skipped; a low one
            // alone, or a high one at the end or before anything else, is the fault, its code
            // shown in lowercase hex.
            const bool pair = ch.isHighSurrogate() && c + 1 < text.size() && text.at(c + 1).isLowSurrogate();
            if (pair) {
                ++c;
                continue;
            }
            if (ch.isSurrogate())
                return Tr("\"%1\" holds half of a surrogate pair (\\u%2), which a UTF-8 file cannot keep")
                    .arg(member.Name())
                    .arg(QString::number(ch.unicode(), 16));
        }
    }
    return QString();
}
