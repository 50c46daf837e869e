#!/usr/bin/env python3
"""Temperature sweep of the shipped styrene / n-butyllithium case: conversion and averages
after a batch run at each temperature, first in a plain loop, then in parallel processes.

The library keeps module state and the stand-in is one per process, so a parallel sweep uses
processes (concurrent.futures.ProcessPoolExecutor), each with its own copy of both; threads
would only take turns. Both sweeps give the same numbers. ``--json`` prints them as one JSON
line as well (the tests read it).
"""
import json
import os
import sys
from concurrent.futures import ProcessPoolExecutor

import qelt

CASE_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "cases",
                         "anionic_styrene_nbuli.yaml")
TEMPERATURES_C = [20.0, 30.0, 40.0, 50.0, 60.0]   # [degC]
UNTIL = "20 min"


def run_at(temperature_c: float) -> dict:
    """One batch run of the case at this temperature [degC]: end values of the run."""
    case = qelt.Case.load(CASE_FILE)
    case.temperature = f"{temperature_c} degC"
    run = case.simulate(until=UNTIL, points=21)
    return {"temperature_K": case.temperature, "conversion": float(run["conversion STY"][-1]),
            "Mn_kg_per_kmol": float(run["Mn overall"][-1]), "dispersity": float(run["dispersity overall"][-1])}


def main() -> int:
    serial = [run_at(t) for t in TEMPERATURES_C]
    with ProcessPoolExecutor(max_workers=min(4, len(TEMPERATURES_C))) as pool:
        parallel = list(pool.map(run_at, TEMPERATURES_C))

    print(f"Batch runs of {os.path.basename(CASE_FILE)} for {UNTIL}:")
    print(f"{'T [degC]':>9} {'conversion [-]':>15} {'Mn [kg/kmol]':>13} {'dispersity [-]':>15}")
    for t, row in zip(TEMPERATURES_C, serial):
        print(f"{t:>9.1f} {row['conversion']:>15.4f} {row['Mn_kg_per_kmol']:>13.0f} {row['dispersity']:>15.4f}")
    same = serial == parallel
    print("parallel sweep:", "the same numbers" if same else "DIFFERENT numbers")
    if "--json" in sys.argv[1:]:
        print(json.dumps({"temperatures_C": TEMPERATURES_C, "serial": serial, "parallel": parallel}))
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
