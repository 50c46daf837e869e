"""Case.simulate(): the command's own results, balances over a run, options and failures,
and the lock and GIL around a run."""
import csv
import pickle
import re
import threading
import time

import numpy as np
import pytest

import qelt
from conftest import ROOT

STYRENE = ROOT / "cases" / "anionic_styrene_nbuli.yaml"


def read_csv(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    # an empty cell has no value (the averages before there are chains)
    return rows[0], np.array([[float(v) if v else np.nan for v in row] for row in rows[1:]])


def test_run_is_the_commands(case_file, command, tmp_path):
    out = tmp_path / "command.csv"
    command("simulate", case_file, "--until", "10 min", "--points", "13", "--out", out)
    header, expected = read_csv(out)
    run = qelt.Case.load(case_file).simulate(until="10 min", points=13)
    assert [c.header for c in run.columns] == header
    # the CSV holds 12 significant digits
    np.testing.assert_allclose(run.values, expected, rtol=1e-11, atol=0)
    assert run.values.shape == (13, len(header))
    np.testing.assert_array_equal(run.time, np.linspace(0, 600, 13))
    assert run.until == 600 and run.rtol == 1e-8 and run.steps > 0 and run.rhs_evaluations >= run.steps


def test_out_option_writes_the_commands_file(command, tmp_path):
    command("simulate", STYRENE, "--until", "5 min", "--points", "7", "--rtol", "1e-9", "--out", tmp_path / "a.csv")
    qelt.Case.load(STYRENE).simulate(until=300, points=7, rtol=1e-9, out=tmp_path / "b.csv")
    assert (tmp_path / "b.csv").read_bytes() == (tmp_path / "a.csv").read_bytes()


def test_distribution_keywords_write_the_commands_file(command, tmp_path):
    command("simulate", STYRENE, "--until", "5 min", "--points", "7", "--distribution", tmp_path / "a.csv",
            "--distribution-at", "1 min,5 min")
    qelt.Case.load(STYRENE).simulate(until=300, points=7, distribution=tmp_path / "b.csv", distribution_at="60,300")
    assert (tmp_path / "b.csv").read_bytes() == (tmp_path / "a.csv").read_bytes()
    with open(tmp_path / "b.csv", newline="") as f:
        rows = list(csv.reader(f))
    assert rows[0][0] == "time [s]" and {float(r[0]) for r in rows[1:]} == {60.0, 300.0}


def test_grid_keywords_write_the_commands_file(command, tmp_path):
    grid = ["--distribution-exact", "128", "--distribution-ratio", "1.03"]
    command("simulate", STYRENE, "--until", "5 min", "--points", "3", "--distribution", tmp_path / "a.json", *grid)
    qelt.Case.load(STYRENE).simulate(until=300, points=3, distribution=tmp_path / "b.json", distribution_exact=128,
                                     distribution_ratio=1.03)
    assert (tmp_path / "b.json").read_bytes() == (tmp_path / "a.json").read_bytes()
    assert '"grid": {"exact length": 128, "ratio": 1.03, ' in (tmp_path / "b.json").read_text()


def test_mass_is_conserved_over_a_run(case_file):
    case = qelt.Case.load(case_file)
    run = case.simulate(until="30 min", points=31)
    mass = sum(run[f"amount {c}"] * mw for c, mw in case.molecular_weights.items())   # [kg]
    # what a recipe adds and a tank's outlet takes away, as the run reports them
    names = [c.name for c in run.columns]
    for name, sign in (("mass added", -1), ("mass withdrawn", 1)):
        if name in names:
            mass = mass + sign * run[name]
    np.testing.assert_allclose(mass, mass[0], rtol=1e-9)


def test_conversion_and_amounts_agree(living):
    run = qelt.Case.from_dict(living).simulate(until="1 h", points=11)
    sty = run["amount STY"]
    np.testing.assert_allclose(run["conversion STY"], 1 - sty / sty[0], rtol=1e-12, atol=1e-15)
    assert np.all(np.diff(run["conversion STY"]) > 0)
    assert run.unit("conversion STY") == "-" and run.unit("Mn overall") == "kg/kmol"
    assert "Mn overall" in run and len(run) == len(run.columns)
    with pytest.raises(KeyError, match="no column 'Mn'; the columns are: time, temperature"):
        run["Mn"]


def test_changed_parameters_change_the_run(living):
    case = qelt.Case.from_dict(living)
    slow = case.simulate(until="10 min", points=3)["conversion STY"][-1]
    case.set_reaction(1, k0=2.0)
    fast = case.simulate(until="10 min", points=3)["conversion STY"][-1]
    assert fast > slow
    assert fast == qelt.Case.from_dict(case.to_dict()).simulate(until="10 min", points=3)["conversion STY"][-1]


def test_temperature_profile_from_the_simulate_section(living):
    living["simulate"] = {"temperature-profile": [{"time": "0 s", "temperature": "30 degC"},
                                                  {"time": "10 min", "temperature": "50 degC"}]}
    run = qelt.Case.from_dict(living).simulate(until="20 min", points=5)
    np.testing.assert_allclose(run["temperature"], [303.15, 313.15, 323.15, 323.15, 323.15])


OPTION_ERRORS = [
    (dict(until=0), "until: expected a time above 0, found '0'"),
    (dict(until="1 parsec"), "until: "),
    (dict(until=60, points=1), "points: expected the number of output times (a whole number, 2..10000000), found '1'"),
    (dict(until=60, points=2.5), "found '2.5'"),
    (dict(until=60, rtol=-1e-6), "rtol: expected the relative tolerance (a number above 0), found '-1e-06'"),
    (dict(until=60, atol=0.0), "atol: expected the absolute tolerance [kmol] (a number above 0), found '0.0'"),
    (dict(until=60, frobnicate=1), "unknown run option 'frobnicate'; expected one of: until, points, rtol, atol"),
    (dict(until=60, out="/nonexistent-dir/run.csv"), "out: cannot write '/nonexistent-dir/run.csv': the directory"),
    (dict(until=60, out="same.png", plot="same.png"), "out and plot name the same file 'same.png'"),
    (dict(until=1e-300), "until: 1e-300 s over 100 output intervals spaces the output times 1e-302 s apart"),
    (dict(until=60, max_steps=0), "max-steps: expected the step budget (a whole number, 1..1000000000), found '0'"),
    (dict(until=60, distribution_exact=64), "distribution-exact: needs distribution, the file the distributions go to"),
    (dict(until=60, distribution="d.csv", distribution_ratio=3),
     "distribution-ratio: expected the ratio of neighbouring pivots (a number, 1.001..2), found '3'"),
    (dict(until=60, distribution="d.csv", distribution_exact=0.5),
     "distribution-exact: expected the longest chain length held exactly (a whole number, 1..200000), found '0.5'"),
    (dict(until=60, points=300, max_steps=100), "points: 300 output times need at least 299 integrator steps, more "
                                                "than the step budget of 100"),
]


@pytest.mark.parametrize("options,message", OPTION_ERRORS, ids=[m for _, m in OPTION_ERRORS])
def test_option_errors(living, options, message, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(qelt.OptionError) as info:
        qelt.Case.from_dict(living).simulate(**options)
    assert message in str(info.value)
    assert not list(tmp_path.iterdir()), "a refused run writes nothing"


# Texts both front ends refuse for one reason, read by the same code: the command names the
# option (--rtol), the package the keyword (rtol).
SHARED_REFUSALS = [("until", "0"), ("until", "-5"), ("until", "1 parsec"), ("points", "1"), ("points", "2.5"),
                   ("points", "99999999999999999999"), ("rtol", "-1e-6"), ("rtol", "inf"), ("atol", "0"),
                   ("atol", "abc")]


@pytest.mark.parametrize("key,text", SHARED_REFUSALS, ids=[f"{k}={t}" for k, t in SHARED_REFUSALS])
def test_command_and_keyword_refuse_a_text_alike(command, key, text, tmp_path, monkeypatch):
    args = ["--until", "60"] if key != "until" else []
    refused = command("simulate", STYRENE, *args, f"--{key}", text, check=False)
    assert refused.returncode == 1
    prefix = f"qelt: error: --{key}: "
    assert refused.stderr.startswith(prefix), refused.stderr
    reason = refused.stderr[len(prefix):].rstrip("\n").removesuffix(" (see qelt --help)")
    monkeypatch.chdir(tmp_path)
    options = {"until": 60, key.replace("-", "_"): text}
    with pytest.raises(qelt.OptionError) as info:
        qelt.Case.load(STYRENE).simulate(**options)
    assert str(info.value) == f"{key}: {reason}"


def test_every_option_of_the_command_is_a_keyword(command):
    # the command's options, from its help, are exactly the keywords of Case.simulate
    usage = command("simulate", "--help").stdout
    options = set(re.findall(r"^\s+(?:-\w,)?--([a-z][a-z-]*)", usage, re.MULTILINE)) - {"help"}
    keywords = {name for name, _, _ in qelt.simulate_options()}
    assert options == keywords
    assert all(help_text for _, help_text, _ in qelt.simulate_options())


def test_section_errors_carry_the_key_path(living):
    living["simulate"] = {"volume": "-1 m^3"}
    with pytest.raises(qelt.CaseError) as info:
        qelt.Case.from_dict(living).simulate(until=60)
    assert info.value.path == "simulate.volume"
    assert "expected the reactor volume above 0, found '-1 m^3'" in str(info.value)


@pytest.mark.parametrize("volume, residence_time, flow", [
    ("1e-300 m^3", "1e30 s", "0"),      # a tiny tank emptied over ages: no inlet flow
    ("1e35 m^3", "1e-300 s", "inf"),    # a large one emptied at once: more than the host holds
])
def test_recipe_errors_carry_the_key_path(living, volume, residence_time, flow):
    # the recipe is read, and refused, by the case reader: at the dict's key path
    living["recipe"] = {"tank": {"volume": volume,
                                 "inlet": {"residence-time": residence_time, "concentrations": {"STY": 1}}}}
    with pytest.raises(qelt.CaseError) as info:
        qelt.Case.from_dict(living).simulate(until=60)
    assert info.value.path == "recipe.tank.inlet.residence-time"
    assert info.value.text == ("expected a residence time that gives the inlet a flow (the tank's volume over it) "
                               f"above 0 and of at most 1e35 m^3/s, found '{residence_time}' ({flow} m^3/s)")


def test_no_rates_is_a_library_error(living):
    living["polymer"]["omit-attributes"] = ["LSEFLOW"]
    with pytest.raises(qelt.LibraryError, match="the library returned no rates for the initial state") as info:
        qelt.Case.from_dict(living).simulate(until=60)
    assert any("LSEFLOW ATTRIBUTE MUST BE DEFINED" in line for line in info.value.messages)
    assert "LSEFLOW ATTRIBUTE MUST BE DEFINED" in str(info.value)


def test_to_pandas(living):
    case = qelt.Case.from_dict(living)
    run, rates = case.simulate(until=60, points=3), case.rates()
    try:
        import pandas  # noqa: F401
    except ImportError:
        for result in (run, rates):
            with pytest.raises(ImportError, match=r"to_pandas\(\) needs pandas"):
                result.to_pandas()
    else:
        df = run.to_pandas()
        assert list(df.columns) == [c.name for c in run.columns]
        assert df.attrs["units"]["time"] == "s"
        np.testing.assert_array_equal(df["time"].to_numpy(), run.time)
        components, attributes = rates.to_pandas()
        np.testing.assert_array_equal(components["rate"].to_numpy(), rates.component_rates)
        assert list(attributes["attribute"]) == list(rates.attributes)


def test_results_are_read_only(living):
    run = qelt.Case.from_dict(living).simulate(until=60, points=3)
    with pytest.raises(ValueError):
        run.values[0, 0] = 1.0


def test_the_gil_is_released_while_a_run_integrates():
    # The main thread keeps running while another thread's run integrates: no long gap
    # between its turns. (Holding the GIL, the run would leave it one gap as long as the run.)
    case = qelt.Case.load(STYRENE)
    span = {}

    def run():
        span["start"] = time.perf_counter()
        case.simulate(until="2 h", points=2001, rtol=1e-11)
        span["end"] = time.perf_counter()

    worker = threading.Thread(target=run)
    turns = []
    worker.start()
    while worker.is_alive():
        turns.append(time.perf_counter())
    worker.join()
    length = span["end"] - span["start"]
    assert length > 0.05, "the run is too short to tell"
    inside = [t for t in turns if span["start"] <= t <= span["end"]]
    gaps = np.diff([span["start"], *inside, span["end"]])
    assert gaps.max() < 0.5 * length


def test_runs_in_threads_take_turns_and_agree(case_file):
    # One lock around the stand-in: runs started from several threads give the serial results.
    cases = [qelt.Case.load(case_file) for _ in range(4)]
    for i, c in enumerate(cases):
        c.temperature = 300.0 + 5 * i
    serial = [c.copy().simulate(until="5 min", points=6).values for c in cases]
    results = [None] * len(cases)

    def run(i):
        results[i] = cases[i].simulate(until="5 min", points=6).values
        cases[i].rates()

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(cases))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for got, expected in zip(results, serial):
        np.testing.assert_array_equal(got, expected)


def test_plot_option_draws_the_picture(living, tmp_path):
    pytest.importorskip("matplotlib")
    picture = tmp_path / "run.png"
    qelt.Case.from_dict(living).simulate(until="10 min", points=11, plot=picture, out=tmp_path / "run.csv")
    assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert (tmp_path / "run.csv").read_text().startswith("time [s],temperature [K],conversion STY [-]")


def test_a_failed_integration_is_an_integration_error(tmp_path):
    case = qelt.Case.load(STYRENE)
    out = tmp_path / "run.csv"
    with pytest.raises(qelt.IntegrationError, match="CV_TOO_MUCH_ACC: .*too much accuracy requested") as info:
        case.simulate(until="1 h", rtol=1e-300, out=out)
    assert isinstance(info.value, qelt.LibraryError)
    assert not out.exists(), "a failed run writes no results"
    assert case.simulate(until=60, points=2).time[-1] == 60, "the case runs again after the failure"


# The step budget holds for both integrations of a run: the vessel's, and the chain-length
# distribution's own steps (the vessel takes some 470 steps over this run, the distribution
# some 850). Either raises StepBudgetError, an IntegrationError, naming the keyword.
STEP_BUDGETS = [
    ("vessel", dict(max_steps=60), "the integration stopped at its step budget of 60 steps (max_steps) at t = "),
    ("distribution", dict(max_steps=500, distribution="d.csv"),
     "the integration of the distribution stopped at its step budget of 500 steps (max_steps) at t = "),
]


@pytest.mark.parametrize("options,message", [b[1:] for b in STEP_BUDGETS], ids=[b[0] for b in STEP_BUDGETS])
def test_a_used_up_step_budget_is_an_integration_error(options, message, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(qelt.IntegrationError) as info:
        qelt.Case.load(STYRENE).simulate(until="30 min", points=13, out="r.csv", **options)
    e = info.value
    assert isinstance(e, qelt.StepBudgetError)
    assert str(e).startswith(message), str(e)
    assert "a larger max_steps lets it go on" in str(e)
    assert e.budget == options["max_steps"] and 0 < e.reached < 1800
    assert not list(tmp_path.iterdir()), "a run that stops writes nothing"
    again = pickle.loads(pickle.dumps(e))
    assert (type(again), str(again), again.budget, again.reached) == (type(e), str(e), e.budget, e.reached)


# Refusals that both front ends make with one piece of code: the command names the option
# (--format), the package the keyword (format), and the reasons are the same words.
OPTION_REFUSALS = [
    ("format", ["--out", "r.csv", "--format", "xml"], dict(out="r.csv", format="xml"),
     "expected csv or json, found 'xml'"),
    ("distribution-at", ["--distribution", "d.csv", "--distribution-at", "30 s,2 min"],
     dict(distribution="d.csv", distribution_at="30 s,2 min"), "120 s lies after the end of the run (60 s)"),
    ("distribution-at", ["--distribution", "d.csv", "--distribution-at", "0 s"],
     dict(distribution="d.csv", distribution_at="0 s"), "expected times above 0, found '0 s'"),
]


@pytest.mark.parametrize("key,args,keywords,expected", OPTION_REFUSALS,
                         ids=[" ".join(r[1][2:]) for r in OPTION_REFUSALS])
def test_command_and_keyword_refuse_an_option_alike(command, key, args, keywords, expected, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    refused = command("simulate", STYRENE, "--until", "60", *args, check=False)
    assert refused.returncode == 1
    prefix = f"qelt: error: --{key}: "
    assert refused.stderr.startswith(prefix), refused.stderr
    reason = refused.stderr[len(prefix):].rstrip("\n").removesuffix(" (see qelt --help)")
    assert reason == expected
    with pytest.raises(qelt.OptionError) as info:
        qelt.Case.load(STYRENE).simulate(until=60, **keywords)
    assert str(info.value) == f"{key}: {reason}"
    assert not list(tmp_path.iterdir()), "a refused run writes nothing"
