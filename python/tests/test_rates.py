"""Case.rates(): the command's own numbers, physical facts, and the layout kept between calls."""
import json

import numpy as np
import pytest

import qelt
from conftest import CASES, ROOT

STYRENE = ROOT / "cases" / "anionic_styrene_nbuli.yaml"  # reactions: init-dissoc, direct-initiation, propagation, association


def test_rates_are_the_commands(case_file, command):
    expected = json.loads(command("rates", case_file, "--format", "json").stdout)
    got = qelt.Case.load(case_file).rates().to_dict()
    # the command runs the build tree's library, the package its own copy of it
    assert got.pop("library").endswith("libqelt.so.0")
    expected.pop("library")
    assert got == expected


def test_mass_is_conserved(case_file):
    case = qelt.Case.load(case_file)
    r = case.rates()
    mw = np.array([case.molecular_weights[c] for c in r.components])
    mass_rates = mw * r.component_rates           # [kg/s]
    assert np.abs(mass_rates).sum() > 0
    assert abs(mass_rates.sum()) <= 1e-9 * np.abs(mass_rates).sum()


def test_labels_and_units(case_file):
    r = qelt.Case.load(case_file).rates()
    n = len(r.attribute_rates)
    for labels in (r.attribute_components, r.attributes, r.sites, r.segments, r.partner_segments, r.attribute_units):
        assert len(labels) == n
    assert r.components == qelt.Case.load(case_file).components
    assert set(r.attribute_units[r.attributes == "MWN"]) <= {"kg/(kmol s)"}
    assert set(r.attribute_units[r.attributes != "MWN"]) == {"kmol/s"}
    assert r.component_rates.dtype == np.float64 and r.attribute_rates.dtype == np.float64


@pytest.mark.parametrize("source", ["living", "shipped"])
def test_monomer_becomes_segments(living, source):
    # every styrene molecule consumed becomes one STY-SEG segment of the polymer's site 1
    case = qelt.Case.from_dict(living) if source == "living" else qelt.Case.load(STYRENE)
    r = case.rates()
    assert r.component_rate("STY") < 0
    assert r.attribute_rate("PS", "SSFLOW", site=1, segment="STY-SEG") == pytest.approx(
        -r.component_rate("STY"), rel=1e-12)


def test_repeated_calls_keep_the_layout(case_file):
    case = qelt.Case.load(case_file)
    first, second = case.rates(), case.rates()
    assert np.array_equal(first.component_rates, second.component_rates)
    assert np.array_equal(first.attribute_rates, second.attribute_rates)
    assert second.attributes is first.attributes  # the labels are made once per case
    assert second.messages == first.messages


CHANGES = [
    ("temperature", lambda c: setattr(c, "temperature", 330.0)),
    ("temperature with unit", lambda c: setattr(c, "temperature", "25 degC")),
    ("amount", lambda c: c.set_amount("STY", 0.8)),
    ("amount of an absent component", lambda c: c.set_amount("PS", 0.01)),
    ("propagation k0", lambda c: c.set_reaction(2, k0=80.0)),
    ("propagation E", lambda c: c.set_reaction(2, E="45 kJ/mol")),
    ("propagation Tref", lambda c: c.set_reaction(2, Tref=320.0)),
    ("initiation k0", lambda c: c.set_reaction(1, k0=0.07)),
    ("association reverse", lambda c: c.set_reaction(-1, reverse_k0=3.0, reverse_E=1e6)),
    ("two changes", lambda c: (c.set_reaction(0, k0=0.02), setattr(c, "temperature", 300.0))),
]


@pytest.mark.parametrize("change", [c[1] for c in CHANGES], ids=[c[0] for c in CHANGES])
def test_a_change_gives_the_rates_of_the_changed_case(change):
    # The changed case, rewritten into the kept layout, against the same case read afresh.
    case = qelt.Case.load(STYRENE)
    before = case.rates()
    change(case)
    after = case.rates()
    fresh = qelt.Case.from_dict(case.to_dict()).rates()
    assert not (np.array_equal(after.component_rates, before.component_rates)
                and np.array_equal(after.attribute_rates, before.attribute_rates))
    assert np.array_equal(after.component_rates, fresh.component_rates)
    assert np.array_equal(after.attribute_rates, fresh.attribute_rates)


def test_reverse_constant_change(case_file):
    case = qelt.Case.load(case_file)
    reversible = [r for r in case.reactions if r.reversible and r.reverse_k0 > 0]
    if not reversible:
        pytest.skip("no reversible reaction with a reverse constant in this case")
    before = case.rates()
    case.set_reaction(reversible[0].index, reverse_k0=reversible[0].reverse_k0 * 3)
    assert case.reaction(reversible[0].index).reverse_k0 == reversible[0].reverse_k0 * 3
    after = case.rates()
    fresh = qelt.Case.from_dict(case.to_dict()).rates()
    both = (np.concatenate([r.component_rates, r.attribute_rates]) for r in (before, after, fresh))
    b, a, f = both
    assert not np.array_equal(a, b)
    assert np.array_equal(a, f)


def test_cases_taking_turns_keep_their_own_rates():
    # The stand-in holds one layout at a time: each case lays itself out again when another
    # has been laid out in between.
    a, b = (qelt.Case.load(p) for p in CASES[:2])
    ra, rb = a.rates(), b.rates()
    for _ in range(3):
        assert np.array_equal(a.rates().attribute_rates, ra.attribute_rates)
        assert np.array_equal(b.rates().attribute_rates, rb.attribute_rates)
    a.simulate(until=1, points=2)  # a run lays the case out anew
    assert np.array_equal(b.rates().component_rates, rb.component_rates)


def test_library_messages_and_no_rates(living):
    living["polymer"]["omit-attributes"] = ["LSEFLOW"]
    case = qelt.Case.from_dict(living)
    lines = case.check()
    assert any('attribute "LSEFLOW' in line for line in lines)
    r = case.rates()
    assert r.messages[: len(lines)] == lines
    assert any("LSEFLOW ATTRIBUTE MUST BE DEFINED" in line for line in r.messages)
    assert not r.component_rates.any() and not r.attribute_rates.any()


def test_other_library(living, tmp_path):
    case = qelt.Case.from_dict(living)
    with pytest.raises(qelt.QeltError, match="library file not found: .*nothing.so"):
        case.rates(library=tmp_path / "nothing.so")
    not_a_library = tmp_path / "text.so"
    not_a_library.write_text("not a library")
    with pytest.raises(qelt.QeltError, match="cannot load .*text.so"):
        case.rates(library=not_a_library)
    # the case itself is unharmed
    assert case.rates(library=qelt.default_library()).component_rates.any()
