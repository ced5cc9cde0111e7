/*
 * Serialises analysis requests and rule outcomes with QDataStream for the helper socket. Both ends
 * use a fixed stream version and the machine's byte order, and requests also start with their own
 * version number. The decoders return nullopt on a stream error, a wrong version or an impossible
 * count, so a truncated frame never yields a partial value.
 */
#include "sandbox/AnalysisRequest.h"

#include <QDataStream>
#include <QIODevice>
#include <QSysInfo>

namespace {

constexpr qint32 kRequestVersion = 1;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;
// Both ends run on this machine: its own order spares swapping every character.
constexpr QDataStream::ByteOrder kByteOrder =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QDataStream::LittleEndian : QDataStream::BigEndian;

}  // namespace

QByteArray EncodeRequest(const TAnalysisRequest& aRequest)
{
    QByteArray bytes;
    // A QString is written as UTF-16, two bytes per character; 4096 leaves room for the other
    // fields.
    bytes.reserve(aRequest.Body.size() + aRequest.Text.size() * 2 + 4096);
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out.setByteOrder(kByteOrder);
    // The field order must match DecodeRequest exactly, with the rule count written before the
    // rules.
    out << kRequestVersion << qint32(aRequest.Form) << aRequest.Body << aRequest.ContentType << aRequest.Text
        << aRequest.ChkUnique << qint32(aRequest.RuleBudgetMs) << aRequest.Language << qint32(aRequest.Rules.size());
    for (const TScrapRule& rule : aRequest.Rules)
        out << rule.Name << qint32(rule.QueryType) << rule.Query << rule.Attribute << qint32(rule.ExtractType);
    return bytes;
}

std::optional<TAnalysisRequest> DecodeRequest(const QByteArray& aBytes)
{
    QDataStream in(aBytes);
    in.setVersion(kStreamVersion);
    in.setByteOrder(kByteOrder);
    qint32 version = 0, form = 0, budget = 0, count = 0;
    TAnalysisRequest request;
    in >> version;
    if (version != kRequestVersion)
        return std::nullopt;
    in >> form >> request.Body >> request.ContentType >> request.Text >> request.ChkUnique >> budget >> request.Language
       >> count;
    // Only pfBody and pfText are accepted as forms, and a negative count is refused before the
    // loop.
    if (in.status() != QDataStream::Ok || (form != pfBody && form != pfText) || count < 0)
        return std::nullopt;
    request.Form = TPageForm(form);
    request.RuleBudgetMs = budget;
    for (qint32 i = 0; i < count; ++i) {
        TScrapRule rule;
        qint32 type = 0, extract = 0;
        in >> rule.Name >> type >> rule.Query >> rule.Attribute >> extract;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        rule.QueryType = TScrapQueryType(type);
        rule.ExtractType = TScrapExtractType(extract);
        request.Rules.push_back(std::move(rule));
    }
    return request;
}

QByteArray EncodeOutcome(const TRuleOutcome& aOutcome)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out.setByteOrder(kByteOrder);
    // The value count comes first, so DecodeOutcome can test it against the remaining bytes;
    // Failure and the status follow the values.
    out << aOutcome.Applied << aOutcome.HasList << quint32(aOutcome.Values.size());
    for (const QString& value : aOutcome.Values)
        out << value;
    out << aOutcome.Failure << qint32(aOutcome.LibraryStatus);
    return bytes;
}

std::optional<TRuleOutcome> DecodeOutcome(const QByteArray& aBytes)
{
    QDataStream in(aBytes);
    in.setVersion(kStreamVersion);
    in.setByteOrder(kByteOrder);
    TRuleOutcome outcome;
    quint32 count = 0;
    in >> outcome.Applied >> outcome.HasList >> count;
    // Every value takes at least its 4-byte length: a count the bytes cannot
    // hold is refused before anything is reserved for it.
    if (in.status() != QDataStream::Ok || qint64(count) * 4 > in.device()->bytesAvailable())
        return std::nullopt;
    outcome.Values.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        QString value;
        in >> value;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        outcome.Values.push_back(std::move(value));
    }
    qint32 status = 0;
    in >> outcome.Failure >> status;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    outcome.LibraryStatus = status;
    return outcome;
}
