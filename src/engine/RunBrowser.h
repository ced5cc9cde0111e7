#pragma once
// The browser of a run that renders its pages: found and set up before the
// run sends anything.

#include "engine/RunFetch.h"

#include <atomic>

// Gives aFetch its browser (not started yet: the first page starts it). False
// with aMessage (the window's text) when the run cannot render: no browser is
// installed. aCancel is the run's cancel flag; it closes the browser at once.
bool PrepareRunBrowser(TRunFetch& aFetch, const std::atomic<bool>* aCancel, QString& aMessage);
