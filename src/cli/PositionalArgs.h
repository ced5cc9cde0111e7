#pragma once
// Commands that take file names as plain words besides their options: the
// words that are neither an option nor an option's value are taken out.

#include "cli/CliArgs.h"

#include <QIODevice>
#include <QStringList>
#include <vector>

// Removes the plain words from aArgs and gives them in order; what is left
// goes to TCliArgs. A word after "--" is always plain.
QStringList TakePositionals(QStringList& aArgs, const std::vector<TCliOption>& aOptions);

// "tollmarsh-cli NAME: MESSAGE" and the pointer to the command's help on
// standard error; gives ecUsage.
int CommandUsageError(const char* aCommand, const QString& aMessage, QIODevice& aErr);
