#pragma once
// A cell's text read as a number: the value columns of the grid sort by it and
// the spreadsheet report writes such cells as numbers.
//
// A number is an optional minus, digits, optionally grouped by threes with a
// space (also the no-break and thin spaces the locale's formatting uses), and
// optionally a decimal separator (a point, or the locale's own) followed by
// digits: "12", "-3.5", "3,5" where the locale writes so, "1 234 567,25".
// Exponents ("1e5"), hexadecimal and words are text.

#include <QStringView>

enum class TNumberReading {
    // Sorting: a plus sign, leading zeros and blanks around the number are allowed.
    Sorting,
    // The spreadsheet: only texts a spreadsheet shows back unchanged in meaning:
    // no plus sign, no leading zeros ("007" is a code, not seven), no blanks
    // around, and at most 15 significant digits (more would be rounded).
    Spreadsheet,
};

bool ReadCellNumber(QStringView aText, TNumberReading aReading, double& aValue);
