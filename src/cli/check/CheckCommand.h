#pragma once
// The command-line check run: imports URLs, runs the rule set over them with
// the same controller and workers as the window, and writes the CSV report.

#include "cli/CliIo.h"

#include <QStringList>

struct TCheckOptions;

// aArgs are the arguments after "check". Needs a QCoreApplication.
int RunCheckCommand(const QStringList& aArgs, TCliIo& aIo);

// The run of parsed options (a check, a resumed run, or with ReapplyFile a
// re-application); a refusal of its input is printed as "tollmarsh-cli
// aCommand: ..." and gives its exit code.
int RunCheckedCommand(const char* aCommand, const TCheckOptions& aOptions, TCliIo& aIo);
