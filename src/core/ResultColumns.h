#pragma once
// The result columns of a finished run: per rule as many columns as the most
// values any page gave for it, and every successful entry's cell texts in
// column order. The run controller builds them at the end of a run, and a run
// restored from its file builds them the same way, so both show the same grid.

#include "RunModel.h"
#include "ScrapRules.h"

#include <QStringList>

// Fills the CellTextList of every entry whose outcome is trOk and returns the
// captions ("<rule name> #<n>"). Results match rules by position; without a
// rule set there are no columns.
QStringList BuildResultCells(TURLTaskInfoList& aList, const TScrapRuleSet* aRuleSet);
