"""The picture of a run, drawn by the plot script installed with the package: the title clear of
the panels, the charges named, no curve against conversion joined across a charge, and heat
flows in a unit that suits them."""
import importlib.util
import math
from pathlib import Path

import pytest

import qelt

matplotlib = pytest.importorskip("matplotlib")


@pytest.fixture(scope="module")
def script():
    spec = importlib.util.spec_from_file_location("plot_results", Path(qelt.__file__).parent / "plot_results.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# Two blocks by sequential charges: styrene used up by t = 100 s, butadiene charged at 100 s (two
# rows at that time, before and after), and the kill at 200 s. The heat release peaks at 2.5 MW.
COLUMNS = ["time [s]", "temperature [K]", "conversion STY [-]", "conversion BD [-]", "Mn overall [kg/kmol]",
           "Mw overall [kg/kmol]", "dispersity overall [-]", "conversion overall [-]", "heat release [W]",
           "composition S overall [-]", "composition B overall [-]"]
ROWS = [
    [0, 323.15, 0, "", "", "", "", 0, 2.5e6, "", ""],
    [50, 323.15, 0.9, "", 9000, 9100, 1.011, 0.9, 1e5, 1, 0],
    [100, 323.15, 1, "", 10000, 10100, 1.01, 1, 0, 1, 0],
    [100, 323.15, 1, 0, 10000, 10100, 1.01, 0.2, 2.0e6, 1, 0],
    [150, 323.15, 1, 0.5, 20000, 20100, 1.005, 0.6, 1e5, 0.33, 0.67],
    [200, 323.15, 1, 1, 30000, 30100, 1.003, 1, 0, 0.2, 0.8],
]


@pytest.fixture
def results(tmp_path):
    path = tmp_path / "run.csv"
    lines = [",".join(COLUMNS)] + [",".join(str(v) for v in row) for row in ROWS]
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    return path


def draw(script, results):
    marks = script.parse_marks(["100:BD", "200:MEOH"], ["20:60:STY"])
    return script.figure(str(results), "two blocks", marks)


def test_the_title_stays_clear_of_the_panels_and_their_marks(script, results):
    fig = draw(script, results)
    try:
        fig.canvas.draw()
        renderer = fig.canvas.get_renderer()
        title = fig._suptitle.get_window_extent(renderer)
        texts = [t for ax in fig.axes for t in ax.texts]
        assert texts, "no charge or feed is named"
        for item in [ax.get_window_extent(renderer) for ax in fig.axes] + [t.get_window_extent(renderer) for t in texts]:
            assert item.y1 <= title.y0, f"the title ({title}) overlaps {item}"
    finally:
        matplotlib.pyplot.close(fig)


def test_every_charge_and_feed_is_named_at_its_time(script, results):
    fig = draw(script, results)
    try:
        top = fig.axes[0]
        named = {t.get_text(): t.xy[0] for t in top.texts}
        assert named == {"BD": 100, "MEOH": 200, "STY": 40}  # a feed at the middle of its window
    finally:
        matplotlib.pyplot.close(fig)


def test_curves_against_conversion_are_not_joined_across_a_charge(script, results):
    fig = draw(script, results)
    try:
        against = [ax for ax in fig.axes if ax.get_xlabel() == "conversion overall [-]"]
        assert len(against) == 2
        for ax in against:
            (line,) = ax.get_lines()
            x = list(line.get_xdata())
            # rows 0..2, a gap, rows 3..5: the jump from 1 to 0.2 at the charge is not a line
            assert len(x) == len(ROWS) + 1 and math.isnan(x[3])
            assert x[2] == 1 and x[4] == 0.2
    finally:
        matplotlib.pyplot.close(fig)


@pytest.mark.parametrize("peak, unit, shown", [(2.5e6, "MW", 2.5), (2.5e4, "kW", 25.0), (250.0, "W", 250.0),
                                               (1.5e9, "GW", 1.5)])
def test_heat_flows_are_in_a_unit_that_suits_them(script, tmp_path, peak, unit, shown):
    path = tmp_path / "heat.csv"
    path.write_text("time [s],temperature [K],conversion STY [-],heat release [W]\n"
                    f"0,300,0,{peak}\n10,301,0.5,{peak / 2}\n20,302,1,0\n", encoding="utf-8")
    fig = script.figure(str(path))
    try:
        twin = [ax for ax in fig.axes if ax.get_ylabel().startswith("heat flow")]
        assert [ax.get_ylabel() for ax in twin] == [f"heat flow [{unit}]"]
        assert max(twin[0].get_lines()[0].get_ydata()) == pytest.approx(shown)
    finally:
        matplotlib.pyplot.close(fig)


def test_a_composition_of_0_or_1_is_not_hidden_in_the_frame(script, results):
    fig = draw(script, results)
    try:
        (ax,) = [ax for ax in fig.axes if ax.get_ylabel() == "mole fraction [-]"]
        low, high = ax.get_ylim()
        assert low < 0 and high > 1
    finally:
        matplotlib.pyplot.close(fig)
