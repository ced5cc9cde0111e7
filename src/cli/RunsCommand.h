#pragma once
// tollmarsh-cli runs [FOLDER]: the run files of a folder, newest first.

#include "cli/CliIo.h"

#include <QStringList>

int RunRunsCommand(const QStringList& aArgs, TCliIo& aIo);
