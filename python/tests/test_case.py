"""Reading cases from files and dicts: the reader's messages with their positions, to_dict,
and parameter changes."""
import copy
import pickle
import re

import numpy as np
import pytest

import qelt
from qelt._document import to_text

from conftest import LIVING, ROOT

ERROR_LINE = re.compile(r"^(?P<file>.*):(?P<line>\d+):(?P<column>\d+): error: (?P<text>.*)$")


# A mistake in the case, as a change of the living case's dict; the key path it is reported
# at; and the reader's message.
MISTAKES = [
    ("k0 below 0", lambda d: d["reactions"][1].update(k0=-1), "reactions[1].k0",
     "expected the pre-exponential factor k0 (a number not below 0), found '-1'"),
    ("k0 missing", lambda d: d["reactions"][0].pop("k0"), "reactions[0]",
     "missing required field 'k0' in a direct-initiation reaction"),
    ("unknown key", lambda d: d["reactions"][1].update(kp=3), "reactions[1].kp",
     "unknown key 'kp' in a propagation reaction"),
    ("unknown monomer", lambda d: d["reactions"][1].update(monomer="MMA"), "reactions[1].monomer",
     "unknown component 'MMA'; expected one of the components: BULI, STY"),
    ("unit of the wrong kind", lambda d: d["reactions"][1].update(E="30 degC"), "reactions[1].E",
     "the activation energy E"),
    ("amount of an unknown component", lambda d: d["stream"]["amounts"].update(WATER=1), "stream.amounts.WATER",
     "unknown component 'WATER'"),
    ("molecular weight as text", lambda d: d["components"][2].update(MW="heavy"), "components[2].MW",
     "found 'heavy'"),
    ("no components", lambda d: d.update(components=[]), "components",
     "expected at least one component, found an empty list"),
    ("stream missing", lambda d: d.pop("stream"), "", "missing required field 'stream' in the case"),
    ("site type out of range", lambda d: d["reactions"][1].update(site=2), "reactions[1].site", "site"),
    ("simulate section", lambda d: d.update(simulate={"volume": "-1 m^3"}), None, None),
]


@pytest.mark.parametrize("mistake,path,text", [m[1:] for m in MISTAKES if m[2] is not None],
                         ids=[m[0] for m in MISTAKES if m[2] is not None])
def test_dict_errors_carry_the_key_path(living, tmp_path, command, mistake, path, text):
    mistake(living)
    with pytest.raises(qelt.CaseError) as info:
        qelt.Case.from_dict(living)
    e = info.value
    assert e.path == path
    assert text in e.text
    assert str(e) == f"{path or '<dict>'}: {e.text}"
    # the same case as a file: the same message, at the file's line and column, as the command says it
    yaml_file = tmp_path / "case.yaml"
    yaml_file.write_text(to_text(living)[0])
    with pytest.raises(qelt.CaseError) as from_file:
        qelt.Case.load(yaml_file)
    assert from_file.value.text == e.text
    said = ERROR_LINE.match(command("check", yaml_file, check=False).stderr.splitlines()[0])
    assert said is not None
    f = from_file.value
    assert (f.file, f.line, f.column, f.text) == (said["file"], int(said["line"]), int(said["column"]), said["text"])
    assert str(f) == f"{said['file']}:{said['line']}:{said['column']}: {said['text']}"


def test_file_errors_name_file_line_and_column(tmp_path, command):
    text = (ROOT / "cases" / "anionic_styrene_nbuli.yaml").read_text()
    bad = tmp_path / "bad.yaml"
    bad.write_text(text.replace("    k0: 50\n", "    k0: fifty\n"))
    with pytest.raises(qelt.CaseError) as info:
        qelt.Case.load(bad)
    e = info.value
    line = text.splitlines().index("    k0: 50") + 1
    assert (e.file, e.line, e.column) == (str(bad), line, 9)
    assert e.path is None
    assert e.text == "expected the pre-exponential factor k0 (a number), found 'fifty'"
    assert str(e) == command("check", bad, check=False).stderr.splitlines()[0].replace(": error:", ":")


@pytest.mark.parametrize("path,message", [
    ("{missing}/case.yaml", "cannot open the case file"),
    ("{dir}", "cannot read the case file: it is a directory"),
])
def test_unreadable_files(tmp_path, path, message):
    target = path.format(missing=tmp_path / "nope", dir=tmp_path)
    with pytest.raises(qelt.CaseError, match=re.escape(message)) as info:
        qelt.Case.load(target)
    assert info.value.file == target


@pytest.mark.parametrize("value,kind", [({1, 2}, "set"), (object(), "object"), (b"STY", "bytes")])
def test_values_a_case_cannot_hold(living, value, kind):
    living["reactions"][1]["k0"] = value
    with pytest.raises(TypeError, match=re.escape(f"reactions[1].k0: a {kind} cannot be part of a case")):
        qelt.Case.from_dict(living)


def test_to_dict_reads_back_to_the_same_rates(case_file):
    case = qelt.Case.load(case_file)
    again = qelt.Case.from_dict(case.to_dict())
    assert again.components == case.components
    a, b = case.rates(), again.rates()
    assert np.array_equal(a.component_rates, b.component_rates)
    assert np.array_equal(a.attribute_rates, b.attribute_rates)
    assert qelt.Case.from_dict(again.to_dict()).to_dict() == again.to_dict()


def test_to_dict_of_a_file_keeps_the_files_values(case_file):
    d = qelt.Case.load(case_file).to_dict()
    assert list(d)[:3] == [k for k in ("name", "description", "components") if k in d][:3]
    assert all(isinstance(c["MW"], float) for c in d["components"])
    assert isinstance(d["polymer"]["site-types"], int)


def test_to_dict_has_the_changes(living):
    case = qelt.Case.from_dict(living)
    case.set_reaction(1, k0=2.5, E="40 kJ/mol", Tref="50 degC")
    case.temperature = "60 degC"
    case.set_amount("STY", 0.25)
    d = case.to_dict()
    assert d["reactions"][1]["k0"] == 2.5
    assert d["reactions"][1]["E"] == pytest.approx(40e6)        # J/kmol
    assert d["reactions"][1]["Tref"] == pytest.approx(323.15)   # K
    assert d["stream"]["temperature"] == pytest.approx(333.15)
    assert d["stream"]["amounts"]["STY"] == 0.25
    assert living == LIVING, "from_dict keeps its own copy"
    r = case.reaction(1)
    assert (r.type, r.k0, r.E, r.Tref) == ("propagation", 2.5, pytest.approx(40e6), pytest.approx(323.15))
    assert case.temperature == pytest.approx(333.15)
    assert case.amounts["STY"] == 0.25 and case.amounts["PS"] == 0.0


BAD_CHANGES = [
    ("k0 below 0", lambda c: c.set_reaction(1, k0=-1.0), ValueError, "(a number not below 0), found '-1.0'"),
    ("k0 as text", lambda c: c.set_reaction(1, k0="5"), TypeError, "k0: expected a number"),
    ("k0 not finite", lambda c: c.set_reaction(1, k0=float("nan")), ValueError, "k0 (a number), found 'nan'"),
    ("Tref at 0", lambda c: c.set_reaction(1, Tref=0.0), ValueError,
     "the reference temperature Tref: expected a temperature from 1 to 10000 K, found '0.0'"),
    ("E of the wrong unit", lambda c: c.set_reaction(1, E="3 degC"), ValueError, "E: "),
    ("reverse of an irreversible family", lambda c: c.set_reaction(1, reverse_k0=1.0), ValueError,
     "reaction 1 (propagation) has no reverse constant"),
    ("position past the end", lambda c: c.set_reaction(2, k0=1.0), IndexError,
     "reaction 2 does not exist; the case has 2 reactions, numbered from 0"),
    ("unknown name", lambda c: c.reaction("kp"), KeyError, "no reaction named 'kp'"),
    ("neither position nor name", lambda c: c.reaction(1.0), TypeError, "by its position (an int) or its name"),
    ("temperature at 0 K", lambda c: setattr(c, "temperature", 0.0), ValueError, "above 0 K, found 0"),
    ("temperature as an energy", lambda c: setattr(c, "temperature", "1 kJ/mol"), ValueError, "temperature: "),
    ("unknown component", lambda c: c.set_amount("WATER", 1.0), ValueError, "unknown component 'WATER'"),
    ("negative amount", lambda c: c.set_amount("STY", -1.0), ValueError, "(a number not below 0), found -1"),
]


@pytest.mark.parametrize("change,error,message", [b[1:] for b in BAD_CHANGES], ids=[b[0] for b in BAD_CHANGES])
def test_bad_changes_are_refused_and_change_nothing(living, change, error, message):
    case = qelt.Case.from_dict(living)
    before = case.rates()
    with pytest.raises(error, match=re.escape(message)):
        change(case)
    assert case.to_dict() == living
    assert np.array_equal(case.rates().component_rates, before.component_rates)


# Values the reader refuses, given to set_reaction and written into the case's dict: both are
# refused with the reader's words at the same key path, and the refused change leaves the case
# as it was.
REFUSED_VALUES = [
    ("k0 above the host's largest value", 1, dict(k0=1e300)),
    ("k0 below 0", 1, dict(k0=-2.0)),
    ("E above 1e10 J/kmol", 1, dict(E=1e20)),
    ("E with a unit above 1e10 J/kmol", 1, dict(E="1e20 kJ/mol")),
    ("Tref above 10000 K", 1, dict(Tref=2e4)),
    ("a rate constant above 1e35 at the stream temperature", 0, dict(E=-1e9)),
]


@pytest.mark.parametrize("index,values", [r[1:] for r in REFUSED_VALUES], ids=[r[0] for r in REFUSED_VALUES])
def test_set_reaction_refuses_what_the_case_refuses(living, index, values):
    case = qelt.Case.from_dict(living)
    with pytest.raises(qelt.CaseError) as changed:
        case.set_reaction(index, **values)
    written = copy.deepcopy(living)
    written["reactions"][index].update(values)
    with pytest.raises(qelt.CaseError) as read:
        qelt.Case.from_dict(written)
    assert (changed.value.path, changed.value.text) == (read.value.path, read.value.text)
    assert str(changed.value) == str(read.value)
    assert case.to_dict() == living
    assert qelt.Case.from_dict(case.to_dict()).to_dict() == living


def test_a_value_set_reaction_takes_reads_back(living):
    case = qelt.Case.from_dict(living)
    case.set_reaction(1, k0=1e35, E="-30 kJ/mol", Tref=313.15)  # Tref the stream temperature: k = k0
    again = qelt.Case.from_dict(case.to_dict())
    assert again.reaction(1)[3:6] == case.reaction(1)[3:6] == (1e35, pytest.approx(-30e6), 313.15)
    assert np.array_equal(again.rates().component_rates, case.rates().component_rates)


def test_copy_and_pickle_are_independent(living):
    case = qelt.Case.from_dict(living)
    twin = case.copy()
    twin.temperature = 350.0
    twin.set_amount("BULI", 5e-3)
    assert case.temperature == pytest.approx(313.15) and case.amounts["BULI"] == 2e-3
    revived = pickle.loads(pickle.dumps(twin))
    assert revived.temperature == pytest.approx(350.0) and revived.amounts["BULI"] == 5e-3
    assert np.array_equal(revived.rates().component_rates, twin.rates().component_rates)
    assert not np.array_equal(case.rates().component_rates, twin.rates().component_rates)


def test_exceptions_pickle(living):
    living["reactions"][1]["k0"] = -1
    with pytest.raises(qelt.CaseError) as info:
        qelt.Case.from_dict(living)
    again = pickle.loads(pickle.dumps(info.value))
    assert (str(again), again.path) == (str(info.value), "reactions[1].k0")


def test_numpy_numbers_are_numbers(living):
    case = qelt.Case.from_dict(living)
    case.set_reaction(np.int64(1), k0=np.float64(2.0))
    case.temperature = np.float32(320.0)
    case.set_amount("STY", np.float64(0.4))
    again = qelt.Case.from_dict(case.to_dict())
    assert again.reaction(1).k0 == 2.0 and again.temperature == pytest.approx(320.0)
    assert again.amounts["STY"] == 0.4
    assert case.simulate(until=np.int64(60), points=np.int32(3)).time.tolist() == [0.0, 30.0, 60.0]


def test_quoted_scalars_stay_texts(tmp_path):
    text = (ROOT / "cases" / "anionic_styrene_nbuli.yaml").read_text()
    case_file = tmp_path / "quoted.yaml"
    case_file.write_text(text.replace("name: anionic-styrene-nbuli-cyclohexane", 'name: "2026"'))
    d = qelt.Case.load(case_file).to_dict()
    assert d["name"] == "2026" and type(d["name"]) is str
    assert d["polymer"]["site-types"] == 1 and d["reactions"][0]["k0"] == 1.0e-2
    assert qelt.Case.from_dict(d).name == "2026"


def test_reactions_by_name(living):
    living["reactions"][0]["name"] = "initiation"
    living["reactions"][1]["name"] = "propagation"
    case = qelt.Case.from_dict(living)
    assert [r.name for r in case.reactions] == ["initiation", "propagation"]
    case.set_reaction("propagation", k0=3.0)
    by_position = qelt.Case.from_dict(living)
    by_position.set_reaction(1, k0=3.0)
    assert case.to_dict() == by_position.to_dict()
    assert case.to_dict()["reactions"][1]["name"] == "propagation"
    assert np.array_equal(case.rates().component_rates, by_position.rates().component_rates)
    with pytest.raises(KeyError, match="no reaction named 'kp'; the named reactions are: initiation, propagation"):
        case.set_reaction("kp", k0=1.0)


def test_a_reaction_name_twice(living):
    living["reactions"][0]["name"] = "k"
    living["reactions"][1]["name"] = "k"
    with pytest.raises(qelt.CaseError) as info:
        qelt.Case.from_dict(living)
    assert info.value.path == "reactions[1].name"
    assert info.value.text == "reaction name 'k' given twice; the first is at reactions[0].name"


def test_a_reaction_twice(living):
    living["reactions"].append(dict(living["reactions"][1], k0=5.0))
    with pytest.raises(qelt.CaseError) as info:
        qelt.Case.from_dict(living)
    assert info.value.path == "reactions[2]"
    assert info.value.text == ("this propagation reaction names the same sites and components as the one at "
                               "reactions[1]")
