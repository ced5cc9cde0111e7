#pragma once
// tollmarsh-cli export RUNFILE: a stored run's report, as the window exports it.

#include "cli/CliIo.h"

#include <QStringList>

int RunExportCommand(const QStringList& aArgs, TCliIo& aIo);
