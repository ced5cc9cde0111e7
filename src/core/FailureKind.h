#pragma once
// Why a task failed, as a class the grid, the log, the report and the
// summaries can count, beside the text that tells the details.

#include <QString>

class TURLTaskInfoList;

enum TFailureKind : unsigned char {
    fkNone, fkNameResolution, fkConnection, fkTLS, fkTimeout, fkStall, fkTransferLimit,
    fkRedirectLimit, fkBodyLimit, fkHttpStatus, fkRobots, fkRule, fkProxy, fkOther,
    fkBrowser  // the rendering browser crashed, ended or went over its memory
};

// The class's name, translated ("имя хоста", "соединение", ...).
QString FailureKindName(TFailureKind aKind);
// "kind: text" (the text alone when the kind says nothing more); empty for fkNone.
QString FailureReasonText(TFailureKind aKind, const QString& aText);
// Failed entries counted by class, "class: n, class: n" in the order of the
// classes; empty when none failed. Entries without results are not counted.
QString FailureCountsText(const TURLTaskInfoList& aList);
