"""A distribution's run takes subnormal numbers as zero while it integrates (the processor's
flush-to-zero and denormals-are-zero modes); the calling thread's arithmetic, numpy's among it,
must not notice: after a run, however it ends, and in other threads."""
import threading

import numpy as np
import pytest

import qelt
from conftest import ROOT

STYRENE = ROOT / "cases" / "anionic_styrene_nbuli.yaml"
STAR = ROOT / "cases" / "anionic_star_coupling.yaml"
SMALLEST_NORMAL = np.finfo(np.float64).tiny


def subnormal_arithmetic():
    """Results that flush-to-zero or denormals-are-zero change: subnormal operands and results,
    scalar and in arrays."""
    tiny = np.float64(5e-324)
    return (
        float(tiny * 1.0),
        float(np.nextafter(0.0, 1.0) * 3.0 / 2.0),
        float(SMALLEST_NORMAL / 4.0),
        tuple(np.full(8, 1e-310) * 1.0),
        tuple(np.full(8, SMALLEST_NORMAL) * 0.5),
    )


@pytest.fixture
def caller_mode():
    """The calling thread's subnormal arithmetic before the test, checked to keep subnormals."""
    before = subnormal_arithmetic()
    assert np.float64(5e-324) * 1.0 != 0, "the test's own thread already flushes subnormal numbers"
    assert before[2] > 0 and np.nextafter(0.0, 1.0) / 2 == 0.0
    return before


def test_a_distribution_run_leaves_the_callers_subnormals_as_they_were(caller_mode, tmp_path):
    for case in (STYRENE, STAR):
        qelt.Case.load(case).simulate(until="10 min", points=3, distribution=tmp_path / "d.csv",
                                      distribution_at="5 min,10 min")
        assert subnormal_arithmetic() == caller_mode, case.name
    # And a run that fails inside the distribution's integration: its step budget used up there
    # (the vessel's own run takes fewer steps than the budget).
    case = qelt.Case.load(STYRENE)
    budget = case.simulate(until="10 min", points=3).steps + 1
    with pytest.raises(qelt.StepBudgetError, match="the integration of the distribution stopped at its step budget"):
        case.simulate(until="10 min", points=3, max_steps=budget, distribution=tmp_path / "e.csv")
    assert subnormal_arithmetic() == caller_mode
    assert np.float64(5e-324) * 1.0 != 0


def test_runs_in_other_threads_leave_every_thread_as_it_was(caller_mode, tmp_path):
    # Each thread's distribution the serial one, and each thread's arithmetic after its run as
    # before it; the main thread's meanwhile as it was.
    serial = []
    for i in range(2):
        qelt.Case.load(STAR).simulate(until="5 min", points=3, distribution=tmp_path / f"s{i}.csv")
        serial.append((tmp_path / f"s{i}.csv").read_bytes())
    after = [None, None]

    def run(i):
        qelt.Case.load(STAR).simulate(until="5 min", points=3, distribution=tmp_path / f"t{i}.csv")
        after[i] = subnormal_arithmetic()

    threads = [threading.Thread(target=run, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    while any(t.is_alive() for t in threads):
        assert subnormal_arithmetic() == caller_mode
    for t in threads:
        t.join()
    assert after == [caller_mode, caller_mode]
    assert [(tmp_path / f"t{i}.csv").read_bytes() for i in range(2)] == serial
    assert subnormal_arithmetic() == caller_mode
