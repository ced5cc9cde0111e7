#pragma once
// The helper's own bounds, set first thing, before it reads any page; whatever
// it starts inherits them.

#include <QtGlobal>

// No core files; no gain of privileges through exec; the kernel's out-of-memory
// killer takes the helper before its program; at most aDataBytes of memory
// beyond what the helper holds now; and an allocation that fails there ends
// the helper with kHelperOutOfMemoryExitCode, so its program can say why.
void ApplyProcessLimits(qint64 aDataBytes);
