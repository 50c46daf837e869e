"""Fixtures of the package's tests: the shipped cases, the qelt command built beside the
package (for comparisons with its own output), and a small living-polymerization case."""
import copy
import importlib.util
import os
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
CASES = sorted((ROOT / "cases").glob("*.yaml"))

def _example_case():
    """The fitting example's case: a living anionic polymerization, BuLi + styrene -> live end,
    then propagation; no polymer at the start; k0 in m^3/(kmol s)."""
    spec = importlib.util.spec_from_file_location("fit_rate_constants", ROOT / "examples" / "fit_rate_constants.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.CASE


# That case with an activation energy and a reference temperature on propagation.
LIVING = copy.deepcopy(_example_case())
LIVING["name"] = "living-styrene"
LIVING["reactions"][1].update({"E": "30 kJ/mol", "Tref": "40 degC"})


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
