#!/usr/bin/env python3
"""Compares every output of the qelt command on Windows with the Linux build's, case by case.

    compare_outputs.py [--widths W,W,...] [--near CASE=REL ...] [--report-only CASE:OUTPUT ...]
                       LINUX_QELT EMULATOR WINDOWS_QELT WORK_DIR CASE...

For each case both commands run in a folder of their own holding a copy of the case (so that
every name they print or write is the same relative name): `qelt rates` in its three formats,
and `qelt simulate` to 30 min with the distribution at two times, once writing CSV files and
once JSON files, with the final state. The Windows command runs under EMULATOR. Every output
(what `rates` prints, the results, distribution and final-state files) must be the same bytes,
apart from line ends (a Windows program may write CR LF) and the name of the library file that
`rates` reports (libqelt.so's path on Linux, qelt.dll's on Windows), which is masked.

With --widths the Windows command runs once per vector width named (QELT_SIMD: scalar, sse2,
avx, avx512) that this processor has, a width it lacks reported as skipped, and each run must
match the Linux one.

--near CASE=REL lets the outputs of the case named CASE (its file's stem) differ in their
numbers by at most REL of the larger of the two, everything else in them identical. It is for
what the two platforms' own runtimes still compute differently, each named where it is given,
with its measured size; such a case is reported as near, not identical. --report-only
CASE:OUTPUT reports how one output of one case differs without failing on it (an output that
is known to differ beyond any fixed bound, its cause named where it is given).

It prints, per case and output, whether the two are identical; where they are not, how many
lines differ, and for the numbers in those lines how many differ and the largest relative
difference |a - b| / max(|a|, |b|); the first differing line is shown. Exit status 1 when any
output differs.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

# The line of `rates` (table and JSON) that names the library file the command loaded.
LIBRARY_LINE = re.compile(r'^(Library +|  "library": ).*$', re.MULTILINE)
NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[-+]?inf|nan")

SIMULATE = ["simulate", "case.yaml", "--until", "30 min", "--points", "13", "--distribution-at", "10 min,30 min"]
RUNS = [
    # (name, arguments, files the run writes besides what it prints; None: what it prints counts)
    ("rates.txt", ["rates", "case.yaml", "--format", "table"], None),
    ("rates.json", ["rates", "case.yaml", "--format", "json"], None),
    ("rates.csv", ["rates", "case.yaml", "--format", "csv"], None),
    ("simulate-csv",
     SIMULATE + ["--out", "results.csv", "--distribution", "distribution.csv", "--final-state", "final.yaml"],
     ["results.csv", "distribution.csv", "final.yaml"]),
    ("simulate-json", SIMULATE + ["--out", "results.json", "--distribution", "distribution.json"],
     ["results.json", "distribution.json"]),
]


def text(data):
    return data.decode("utf-8", "replace").replace("\r\n", "\n")


def run_all(command, folder, case, width=None):
    """Runs every command of RUNS in folder (under QELT_SIMD=width if given); returns {output: text}."""
    env = dict(os.environ)
    env.pop("QELT_SIMD", None)
    if width:
        env["QELT_SIMD"] = width
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    shutil.copyfile(case, folder / "case.yaml")
    outputs = {}
    for name, args, files in RUNS:
        done = subprocess.run(command + args, cwd=folder, capture_output=True, env=env)
        if done.returncode != 0:
            raise SystemExit(f"{' '.join(command + args)} in {folder} failed ({done.returncode}): "
                             f"{text(done.stderr).strip()}")
        if files is None:
            outputs[name] = LIBRARY_LINE.sub(r"\1<the library file>", text(done.stdout))
        for f in files or []:
            outputs[f] = text((folder / f).read_bytes())
    return outputs


def numbers(line):
    values = []
    for token in NUMBER.findall(line):
        try:
            values.append(float(token))
        except ValueError:
            pass
    return values


def compare(a, b):
    """(differing lines, differing numbers, largest relative difference, first differing pair,
    whether anything but the numbers differs)."""
    la, lb = a.split("\n"), b.split("\n")
    lines = abs(len(la) - len(lb))
    other_text = lines > 0
    count, largest, first = 0, 0.0, None
    for x, y in zip(la, lb):
        if x == y:
            continue
        lines += 1
        first = first or (x, y)
        nx, ny = numbers(x), numbers(y)
        other_text = other_text or NUMBER.sub("#", x) != NUMBER.sub("#", y) or len(nx) != len(ny)
        for p, q in zip(nx, ny):
            if p != q and not (p == p and q == q):
                other_text = True  # a NaN on one side only
            elif p != q:
                count += 1
                scale = max(abs(p), abs(q))
                largest = max(largest, abs(p - q) / scale if scale > 0 else 0.0)
    return lines, count, largest, first, other_text


FLAG_OF_WIDTH = {"scalar": None, "sse2": "sse2", "avx": "avx", "avx512": "avx512f"}


def processor_has(width):
    flag = FLAG_OF_WIDTH[width]
    if flag is None:
        return True
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("flags"):
            return flag in line.split(":", 1)[1].split()
    return False


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--widths", help="vector widths to run the Windows command at, e.g. scalar,sse2")
    parser.add_argument("--near", action="append", default=[], metavar="CASE=REL")
    parser.add_argument("--report-only", action="append", default=[], metavar="CASE:OUTPUT")
    parser.add_argument("linux")
    parser.add_argument("emulator")
    parser.add_argument("windows")
    parser.add_argument("work")
    parser.add_argument("cases", nargs="+")
    args = parser.parse_args(argv[1:])
    near = {}
    for item in args.near:
        name, _, rel = item.partition("=")
        near[name] = float(rel)
    widths = [None]
    if args.widths:
        named = args.widths.split(",")
        unknown = [w for w in named if w not in FLAG_OF_WIDTH]
        if unknown:
            parser.error(f"unknown vector widths {unknown}; expected some of {list(FLAG_OF_WIDTH)}")
        widths = []
        for w in named:
            if processor_has(w):
                widths.append(w)
            else:
                print(f"width {w}: skipped (the processor has no {FLAG_OF_WIDTH[w]})")
    linux, windows, work = Path(args.linux).resolve(), Path(args.windows).resolve(), Path(args.work)
    emulator = str(Path(args.emulator).resolve()) if "/" in args.emulator else args.emulator
    cases = [Path(c).resolve() for c in args.cases]
    differing = 0
    total = 0

    def linux_side(case):
        return run_all([str(linux)], work / case.stem / "linux", case)

    def windows_side(job):
        case, width = job
        return run_all([emulator, str(windows)], work / case.stem / f"windows-{width or 'default'}", case, width)

    jobs = [(case, width) for case in cases for width in widths]
    with ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        ours_of = dict(zip(cases, pool.map(linux_side, cases)))
        theirs_of = list(pool.map(windows_side, jobs))
    for (case, width), theirs in zip(jobs, theirs_of):
        ours = ours_of[case]
        label = case.stem + (f" at {width}" if width else "")
        for name in ours:
            total += 1
            if ours[name] == theirs[name]:
                print(f"{label}: {name}: identical")
                continue
            lines, count, largest, first, other_text = compare(ours[name], theirs[name])
            if case.stem in near and not other_text and largest <= near[case.stem]:
                print(f"{label}: {name}: near: {lines} lines, {count} numbers differ, largest relative "
                      f"difference {largest:.3g} (at most {near[case.stem]:g} allowed)")
                continue
            if f"{case.stem}:{name}" in args.report_only:
                print(f"{label}: {name}: differs (reported only) in {lines} lines, {count} numbers, largest "
                      f"relative difference {largest:.3g}")
                continue
            differing += 1
            print(f"{label}: {name}: DIFFERS in {lines} lines, {count} numbers, largest relative "
                  f"difference {largest:.3g}")
            if first:
                print(f"    linux:   {first[0][:200]}\n    windows: {first[1][:200]}")
    print(f"{total - differing} of {total} outputs identical over {len(cases)} cases and "
          f"{len(widths)} vector widths")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
