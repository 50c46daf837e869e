"""Fixtures of the package's tests: the shipped cases, the qelt command built beside the
package (for comparisons with its own output), and a small living-polymerization case."""
import copy
import os
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
CASES = sorted((ROOT / "cases").glob("*.yaml"))

# A living anionic polymerization: BuLi + styrene -> live end, then propagation; no polymer at
# the start. k0 in m^3/(kmol s).
LIVING = {
    "name": "living-styrene",
    "components": [
        {"name": "BULI", "MW": 64.06, "molar-volume": 0.0942},
        {"name": "STY", "MW": 104.15, "molar-volume": 0.115},
        {"name": "STY-SEG", "MW": 104.15},
        {"name": "CYCLOHEXANE", "MW": 84.16, "molar-volume": 0.108},
        {"name": "PS", "MW": 104.15, "molar-volume": 0.0992},
    ],
    "polymer": {"component": "PS", "segments": ["STY-SEG"], "site-types": 1},
    "roles": {"initiators": ["BULI"], "monomers": [{"monomer": "STY", "segment": "STY-SEG"}]},
    "reactions": [
        {"type": "direct-initiation", "site": 1, "initiator": "BULI", "monomer": "STY", "k0": 0.02},
        {"type": "propagation", "site": 1, "segment": "STY-SEG", "monomer": "STY", "k0": 1.0,
         "E": "30 kJ/mol", "Tref": "40 degC"},
    ],
    "stream": {
        "temperature": "40 degC",
        "amounts": {"BULI": 2.0e-3, "STY": 0.5, "CYCLOHEXANE": 8.0},
        "phases": {"liquid": {"fraction": 1, "volume": "1 m^3"}},
    },
}


@pytest.fixture
def living():
    """A fresh copy of the living-polymerization case dict."""
    return copy.deepcopy(LIVING)


@pytest.fixture(params=CASES, ids=[p.stem for p in CASES])
def case_file(request):
    """Each shipped case file."""
    return request.param


@pytest.fixture(scope="session")
def command():
    """Runs the qelt command built from the same sources: QELT_COMMAND, or the default build
    directory's. Without either the comparisons are skipped (``make python-test`` and ctest
    always name it)."""
    path = os.environ.get("QELT_COMMAND")
    if path:
        assert Path(path).is_file(), f"QELT_COMMAND names no file: {path}"
    else:
        path = str(ROOT / "build" / "tools" / "qelt" / "qelt")
        if not Path(path).is_file():
            pytest.skip("the qelt command is not built (set QELT_COMMAND)")

    def run(*args, check=True):
        p = subprocess.run([path, *map(str, args)], capture_output=True, text=True)
        if check and p.returncode != 0:
            raise AssertionError(f"qelt {' '.join(map(str, args))} failed: {p.stderr}")
        return p

    return run
