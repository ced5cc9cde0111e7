#pragma once
// The worker of a re-application: one thread that takes one task's page from
// the source run file instead of fetching it, and analyses it exactly as the
// page worker analyses a fetched page. It keeps the page worker's messages
// (log lines, WM_TASK_FINISHED with the task, WM_NEXT_TASK) and never makes a
// request.

#include "engine/RunController.h"

#include <memory>

class TStoredPages;

// Workers that read their pages from aPages (shared by all of them, and kept
// until the last one has ended).
TWorkerLauncher StoredPageLauncher(std::shared_ptr<TStoredPages> aPages);
