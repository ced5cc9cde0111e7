#pragma once
// Counters of the XQuery engine, on all threads together. Tests read them to see
// that a page is built once and reused, that engines live only as long as the
// threads that use them, and when a worker process is started.

#include <chrono>

namespace xq::xquery {

int PageBuildCount();    // page DOMs built so far
int LiveEngineCount();   // engines that exist now
int WorkerStartCount();  // worker processes started so far
// Processor time the worker processes used for evaluations so far (benchmarks
// add it to this process's own).
std::chrono::nanoseconds WorkerProcessorTime();

}  // namespace xq::xquery
