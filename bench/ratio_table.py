#!/usr/bin/env python3
"""Runs qelt_bench once and prints the performance table of docs/performance.md.

Usage: bench/ratio_table.py BUILD/bench/qelt_bench [--repetitions N]

Every ratio comes from one run of one binary: for each size the kinetics call (BM_Ioni), its
own engine on the call's work arrays (BM_CallEngine) and that engine call's arithmetic floor
(BM_CallFloor), medians of the repetitions.
"""
import argparse
import json
import subprocess
import sys


def medians(binary, repetitions):
    out = subprocess.run(
        [binary, "--benchmark_filter=BM_Ioni|BM_CallEngine|BM_CallFloor", "--benchmark_format=json",
         f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name, size = b["run_name"].split("/", 1)
            times[(name, size)] = b["real_time"] if b["time_unit"] == "ns" else None
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--repetitions", type=int, default=5)
    args = parser.parse_args()
    t = medians(args.binary, args.repetitions)
    sizes = sorted({size for (_, size) in t}, key=lambda s: int(s.split(":")[1].split("/")[0]))
    print("| nSite, nMon | kinetics call [ns] | its engine [ns] | engine floor [ns] | engine / floor "
          "| (call - engine) / engine | call - engine [ns] |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for size in sizes:
        call, engine, floor = (t.get((n, size)) for n in ("BM_Ioni", "BM_CallEngine", "BM_CallFloor"))
        if None in (call, engine, floor):
            continue
        n = size.split("/")[0].split(":")[1]
        def ns(v):
            return f"{v:,.0f}".replace(",", " ")
        print(f"| {n}, {n} | {ns(call)} | {ns(engine)} | {ns(floor)} | {engine / floor:.2f} "
              f"| {(call - engine) / engine:.2f} | {ns(call - engine)} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
