#!/usr/bin/env python3
"""Processor time and outcomes of check runs over python3.11-doc pages, served
on loopback: the program, its analysis helpers and their XQuery workers
together (all of them are waited for, so their time reaches this script).

    bench/run/xquery_check.py build/bench/bin/tollmarsh-cli [--pages N] [--largest-under MB]
        [--threads N] [--busy N] [--rule RULE]... [--compare RULE]...

--pages N takes the N largest pages (under --largest-under MB when given, else
the first N in name order); --busy N runs N busy loops beside the check (a
loaded machine); each --rule group is one run, and --compare adds a second run
with other rules (e.g. the same queries in XPath 1.0) and prints the ratio.
"""

import argparse
import multiprocessing
import os
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from loopback import serve  # noqa: E402

CORPUS = "/usr/share/doc/python3.11/html"


def pick_pages(count, under_mb):
    pages = []
    for folder, _, files in os.walk(CORPUS):
        for name in files:
            if name.endswith(".html"):
                path = os.path.join(folder, name)
                pages.append((os.path.getsize(path), os.path.relpath(path, CORPUS)))
    if under_mb is None:
        return sorted(p for _, p in pages)[:count]
    fitting = [(size, path) for size, path in pages if size < under_mb * 1024 * 1024]
    return [path for _, path in sorted(fitting, reverse=True)[:count]]


def busy_loop():
    while True:
        pass


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(cli, port, pages, threads, rules, folder):
    urls = os.path.join(folder, "urls.txt")
    with open(urls, "w") as f:
        for page in pages:
            f.write("http://127.0.0.1:%d/%s\n" % (port, page))
    out = os.path.join(folder, "out.csv")
    args = [cli, "check", "--urls", urls, "--threads", str(threads), "--out", out, "--encoding", "utf-8"]
    for rule in rules:
        args += ["--rule", rule]
    before = children_cpu()
    started = time.monotonic()
    done = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - started
    cpu = children_cpu() - before
    outcomes = {}
    if not os.path.exists(out):
        return cpu, wall, outcomes, done.stderr.splitlines()[-3:], done.returncode
    with open(out, encoding="utf-8", errors="replace") as f:
        for row in f.read().splitlines()[1:]:
            fields = row.split(";")
            if len(fields) > 2 and fields[1].startswith("http"):
                outcomes[fields[2]] = outcomes.get(fields[2], 0) + 1
    failures = [line.rstrip() for line in done.stderr.splitlines() if "rule #" in line or "ERROR" in line]
    return cpu, wall, outcomes, failures, done.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--pages", type=int, default=40)
    parser.add_argument("--largest-under", type=float)
    parser.add_argument("--threads", type=int, default=10)
    parser.add_argument("--busy", type=int, default=0)
    parser.add_argument("--rule", action="append", default=[])
    parser.add_argument("--compare", action="append", default=[])
    options = parser.parse_args()
    rules = options.rule or ["xquery:for $h in //h2 return string($h)"]
    pages = pick_pages(options.pages, options.largest_under)
    print("%d pages, %.1f MB, %d threads, %d busy loops" % (
        len(pages), sum(os.path.getsize(os.path.join(CORPUS, p)) for p in pages) / 1048576, options.threads,
        options.busy))
    loops = [multiprocessing.Process(target=busy_loop, daemon=True) for _ in range(options.busy)]
    for loop in loops:
        loop.start()
    server = serve(CORPUS)
    try:
        with tempfile.TemporaryDirectory() as folder:
            results = []
            for group in [rules] + ([options.compare] if options.compare else []):
                cpu, wall, outcomes, failures, code = run(options.cli, server.server_address[1], pages,
                                                          options.threads, group, folder)
                results.append(cpu)
                print("%s\n  processor time %.2f s, wall %.1f s, exit %d, outcomes %s" % (
                    " | ".join(group), cpu, wall, code, outcomes))
                for line in failures:
                    print("   ", line)
            if len(results) == 2 and results[1] > 0:
                print("ratio of processor time: %.1f" % (results[0] / results[1]))
    finally:
        server.shutdown()
        for loop in loops:
            loop.terminate()


if __name__ == "__main__":
    main()
