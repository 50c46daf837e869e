#!/usr/bin/env python3
"""Speed of the Python package (a benchmark, not a test).

1. Repeated ``case.rates()`` on one case: the layout kept between calls, the stream rewritten
   when it changed. Target: under 50 us per call on cases/anionic_styrene_nbuli.yaml.
2. ``case.simulate()`` in-process against the command's own integration time for the same
   run: the command's wall time for the run minus its wall time for a run of no length (start,
   reading, layout), each the median of several runs. Target: within 10 %.

    .venv/bin/python bench/python_bench.py [--command build/tools/qelt/qelt] [--case FILE]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

import qelt

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def per_call(fn, calls, repeats=5):
    """Median over `repeats` of the mean time of one call [s]."""
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        for _ in range(calls):
            fn()
        times.append((time.perf_counter() - t0) / calls)
    return statistics.median(times)


def wall(args, repeats):
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--case", default=os.path.join(ROOT, "cases", "anionic_styrene_nbuli.yaml"))
    p.add_argument("--command", default=os.path.join(ROOT, "build", "tools", "qelt", "qelt"))
    p.add_argument("--until", default="2 h")
    p.add_argument("--points", type=int, default=2001)
    p.add_argument("--rtol", type=float, default=1e-10)
    a = p.parse_args()

    case = qelt.Case.load(a.case)
    case.rates()
    same = per_call(case.rates, 20000)
    temperatures = iter([313.15, 313.2] * 100000)

    def changed():
        case.temperature = next(temperatures)
        return case.rates()

    stream = per_call(changed, 20000)

    def fresh():
        case.set_reaction(0, k0=case.reaction(0).k0)  # a changed reaction set: laid out again
        return case.rates()

    relaid = per_call(fresh, 5000)
    print(f"case {os.path.relpath(a.case, ROOT)}")
    print(f"rates(), same state               {same * 1e6:8.1f} us per call (target < 50)")
    print(f"rates(), temperature changed      {stream * 1e6:8.1f} us per call")
    print(f"rates(), reaction set changed     {relaid * 1e6:8.1f} us per call (laid out again)")

    run = dict(until=a.until, points=a.points, rtol=a.rtol)
    runs = []
    for _ in range(7):
        t0 = time.perf_counter()
        qelt.Case.load(a.case).simulate(**run)
        runs.append(time.perf_counter() - t0)
    inproc = statistics.median(runs)
    if os.path.isfile(a.command):
        base = [a.command, "simulate", a.case, "--rtol", str(a.rtol)]
        full = wall(base + ["--until", a.until, "--points", str(a.points)], 7)
        empty = wall(base + ["--until", "1e-9", "--points", "2"], 7)
        integration = full - empty
        print(f"simulate(until={a.until!r}, points={a.points}, rtol={a.rtol:g}):")
        print(f"  in-process (load + run)         {inproc * 1e3:8.1f} ms")
        print(f"  command's integration           {integration * 1e3:8.1f} ms (run {full * 1e3:.1f} ms - run of no length {empty * 1e3:.1f} ms)")
        print(f"  ratio                           {inproc / integration:8.3f} (target within 10 %)")
    else:
        print(f"simulate in-process {inproc * 1e3:.1f} ms; no command at {a.command} to compare with")
    return 0


if __name__ == "__main__":
    sys.exit(main())
