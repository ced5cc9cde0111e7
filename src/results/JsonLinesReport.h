#pragma once
// The JSON Lines report: one object per row of the table, in display order,
// UTF-8, each line ended by LF, no footer:
//   {"num":1,"url":"...","status":200,"outcome":"ok","error":"",
//    ["reason":"...",] "values":{"Title":["..."],"Price":[]}}
// "status" is null when no response came; "error" is the response-code
// column's text of a row that did not succeed; "values" names every rule of
// the run, a rule that found nothing with an empty list, so the keys never
// depend on other pages. A second rule of the same name is keyed "Name #2", a
// third "Name #3" (further "#" suffixes when such a key is taken by a rule).

#include "results/Report.h"

QByteArray JsonLinesReportBytes(const TReportSnapshot& aSnapshot, bool bReason);

// The "outcome" names by the task's outcome code.
QString OutcomeName(int aOutcome);

// The "values" keys of the rules, unique, in rule order.
QStringList UniqueRuleKeys(const QStringList& aRuleNames);
