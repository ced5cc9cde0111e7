#pragma once
// tollmarsh-cli diff OLD NEW: what changed between two stored runs.

#include "cli/CliIo.h"

#include <QStringList>

int RunDiffCommand(const QStringList& aArgs, TCliIo& aIo);
