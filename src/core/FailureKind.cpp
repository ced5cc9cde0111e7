/*
 * Turns failure classes into translated names and "class: text" reasons, and tallies the failed
 * entries of a list by class.
 */
#include "core/FailureKind.h"

#include "core/RunModel.h"
#include "core/Translate.h"

#include <QStringList>
#include <map>

QString FailureKindName(TFailureKind aKind)
{
    switch (aKind) {
    case fkNone: return QString();
    case fkNameResolution: return Tr("имя хоста");
    case fkConnection: return Tr("соединение");
    case fkTLS: return Tr("TLS");
    case fkTimeout: return Tr("время ожидания");
    case fkStall: return Tr("нет данных");
    case fkTransferLimit: return Tr("ограничение передачи");
    case fkRedirectLimit: return Tr("ограничение перенаправлений");
    case fkBodyLimit: return Tr("ограничение размера");
    case fkHttpStatus: return Tr("код HTTP");
    case fkRobots: return Tr("robots.txt");
    case fkRule: return Tr("правило");
    case fkProxy: return Tr("прокси");
    case fkOther: return Tr("другое");
    case fkBrowser: return Tr("браузер");
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

QString FailureReasonText(TFailureKind aKind, const QString& aText)
{
    if (aKind == fkNone)
        return QString();
    const QString name = FailureKindName(aKind);
    return aText.isEmpty() ? name : name + QStringLiteral(": ") + aText;
}

QString FailureCountsText(const TURLTaskInfoList& aList)
{
    // std::map keeps the classes in enumeration order, so the text lists them in that order.
    std::map<TFailureKind, int> counts;
    for (int i = 0; i < aList.Count(); ++i) {
        const TURLTaskResults* results = aList.At(i)->TaskResults.get();
        // Aborted and successful entries are not failures; a failure without a class counts as
        // fkOther.
        if (results && results->TaskResult != trOk && results->TaskResult != trAborted)
            ++counts[results->FailureKind == fkNone ? fkOther : results->FailureKind];
    }
    QStringList parts;
    for (const auto& [kind, count] : counts)
        parts << FailureKindName(kind) + QStringLiteral(": ") + QString::number(count);
    return parts.join(QStringLiteral(", "));
}
