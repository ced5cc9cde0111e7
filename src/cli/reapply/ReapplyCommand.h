#pragma once
// tollmarsh-cli reapply: the pages a run file keeps, analysed again with other
// rules and without a request, into a new run file and a report.

#include "cli/CliIo.h"

#include <QStringList>

struct TCheckOptions;

// Reads the arguments after "reapply" (the run file first). False with a
// message on bad usage.
bool ParseReapplyOptions(const QStringList& aArgs, TCheckOptions& aOptions, QString& aError);
QString ReapplyUsageText();

// aArgs are the arguments after "reapply". Needs a QCoreApplication.
int RunReapplyCommand(const QStringList& aArgs, TCliIo& aIo);
