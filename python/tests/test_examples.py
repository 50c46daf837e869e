"""The shipped examples run as plain scripts and do what they say."""
import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

import qelt
from conftest import ROOT

EXAMPLES = ROOT / "examples"


def run_example(name):
    # the scripts import the package under test, wherever it was imported from here
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(Path(qelt.__file__).resolve().parents[1]),
                                         *filter(None, [env.get("PYTHONPATH")])])
    p = subprocess.run([sys.executable, str(EXAMPLES / name), "--json"], capture_output=True, text=True,
                       timeout=600, cwd=EXAMPLES, env=env)
    assert p.returncode == 0, p.stderr
    return p.stdout, json.loads(p.stdout.strip().splitlines()[-1])


def test_fit_recovers_the_constants():
    text, result = run_example("fit_rate_constants.py")
    assert "95 % interval" in text
    for name in ("initiation", "propagation"):
        r = result[name]
        assert abs(r["fitted"] / r["true"] - 1) < 0.02, (name, r)
        lo, hi = r["ci95"]
        assert lo < r["fitted"] < hi
        assert (hi - lo) / r["fitted"] < 0.05, "the interval says the data pin the constant down"
    assert result["residual_sd"] == pytest.approx(result["noise"], rel=0.3)


def test_temperature_sweep():
    text, result = run_example("temperature_sweep.py")
    assert result["parallel"] == result["serial"]
    conversions = [row["conversion"] for row in result["serial"]]
    # propagation and initiation speed up with temperature: the conversion after the same time rises
    assert all(a < b for a, b in zip(conversions, conversions[1:]))
    assert [row["temperature_K"] for row in result["serial"]] == pytest.approx(
        [t + 273.15 for t in result["temperatures_C"]])
    assert "the same numbers" in text
