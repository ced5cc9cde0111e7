#pragma once
// The strict reading of a JSON data file (the rule-set and proxies files): the
// first fault that keeps the program from reading the file completely, or from
// writing back what it holds unchanged, worded with its place.

#include "json/JsonNode.h"

#include <QString>
#include <functional>
#include <initializer_list>

// "line L, column C" (1-based) of a character index of aText.
QString LineAndColumn(const QString& aText, qsizetype aIndex);

// Reads the file as UTF-8 JSON and hands every item of its root to aCheckItem
// (the item and its 1-based number; it gives the item's fault or nothing).
// Empty when the file is readable and no item has a fault. A syntax fault is
// worded by aSyntaxFault, translated, with %1 for the parser's message.
QString JsonFileProblem(const QString& aFileName, const QString& aSyntaxFault,
                        const std::function<QString(const TJsonNode& aItem, int aNumber)>& aCheckItem);

// A member of aObject that is not one of aKnown (it would be lost when the
// file is written back): "the member "x" is not known (known: a, b)".
QString UnknownMemberProblem(const TJsonNode& aObject, std::initializer_list<const char*> aKnown);
// A string member holding half of a surrogate pair, which UTF-8 cannot keep.
QString LoneSurrogateProblem(const TJsonNode& aObject);
