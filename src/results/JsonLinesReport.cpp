/*
 * Builds the JSON Lines report from a TReportSnapshot: one JSON object per snapshot row, each
 * followed by LF, encoded as UTF-8. Strings are escaped through TJsonNode::EncodeString. Rule
 * names become keys through UniqueRuleKeys, and outcome codes become names through OutcomeName.
 * The key list is built once and reused for every row.
 */
#include "results/JsonLinesReport.h"

#include "core/RunModel.h"
#include "json/JsonNode.h"

#include <QSet>

namespace {

void AppendString(QString& aLine, const QString& aText)
{
    aLine += TJsonNode::EncodeString(aText);
}

}  // namespace

QString OutcomeName(int aOutcome)
{
    switch (aOutcome) {
    case trOk: return QStringLiteral("ok");
    case trAborted: return QStringLiteral("aborted");
    case trSendError: return QStringLiteral("send-error");
    case trParseError: return QStringLiteral("parse-error");
    case trUnknownResponse: return QStringLiteral("unknown-response");
    case trNotHTML: return QStringLiteral("not-html");
    case trHTTPError: return QStringLiteral("http-error");
    case trSearchError: return QStringLiteral("search-error");
    case trRobotsDenied: return QStringLiteral("robots-denied");
    default: return QStringLiteral("none");
    }
}

// Example: for names A, A, "A #2", the set taken starts as {A, "A #2"}. The second A tries "A #2",
// finds it taken, resets to A and goes on to "A #3". The keys come out as A, "A #3", "A #2".
QStringList UniqueRuleKeys(const QStringList& aRuleNames)
{
    // Every plain name is reserved first, so a suffix never takes a rule's own name.
    QSet<QString> taken(aRuleNames.begin(), aRuleNames.end());
    QSet<QString> used;
    QStringList keys;
    for (const QString& name : aRuleNames) {
        QString key = name;
        for (int n = 2; used.contains(key); ++n) {
            key = QStringLiteral("%1 #%2").arg(name).arg(n);
            if (taken.contains(key))
                key = name;  // used by a rule of that name: try the next number
        }
        used.insert(key);
        taken.insert(key);
        keys.append(key);
    }
    return keys;
}

QByteArray JsonLinesReportBytes(const TReportSnapshot& aSnapshot, bool bReason)
{
    QStringList keys;
    // Each key is escaped once, together with its colon, rather than once per row.
    for (const QString& key : UniqueRuleKeys(aSnapshot.RuleNames))
        keys.append(TJsonNode::EncodeString(key) + QLatin1Char(':'));
    QByteArray bytes;
    QString line;
    for (const TReportRow& row : aSnapshot.Rows) {
        const bool ok = row.Outcome == trOk;
        line = QStringLiteral("{\"num\":%1,\"url\":").arg(row.Num);
        AppendString(line, row.URL);
        // A status of 0 or below becomes JSON null, for example when the response-code text was
        // not a number.
        line += row.Status > 0 ? QStringLiteral(",\"status\":%1").arg(row.Status) : QStringLiteral(",\"status\":null");
        line += QStringLiteral(",\"outcome\":\"%1\",\"error\":").arg(OutcomeName(row.Outcome));
        // OK rows and rows with trUndefined carry an empty error string; every other outcome
        // copies the response-code column's text.
        AppendString(line, ok || row.Outcome == trUndefined ? QString() : row.ErrorText);
        if (bReason) {
            line += QStringLiteral(",\"reason\":");
            AppendString(line, row.Reason);
        }
        line += QStringLiteral(",\"values\":{");
        // Every rule key appears on every row. The list is empty when the row failed or when its
        // Values is shorter than the key list.
        for (qsizetype r = 0; r < keys.size(); ++r) {
            if (r > 0)
                line += QLatin1Char(',');
            line += keys[r];
            line += QLatin1Char('[');
            // As in the grid and the CSV, only a successful page has values.
            if (ok && size_t(r) < row.Values.size()) {
                const QStringList& values = row.Values[size_t(r)];
                for (qsizetype v = 0; v < values.size(); ++v) {
                    if (v > 0)
                        line += QLatin1Char(',');
                    AppendString(line, values[v]);
                }
            }
            line += QLatin1Char(']');
        }
        line += QStringLiteral("}}\n");
        bytes += line.toUtf8();
    }
    return bytes;
}
