"""The Case: a reaction set with one stream state, read by the command's case reader."""
from __future__ import annotations

import copy as _copy
import numbers
import os
import re
import sys
from typing import Any, Dict, List, Mapping, NamedTuple, Optional, Sequence, Tuple, Union

from . import _core
from ._document import to_text, typed
from ._errors import CaseError
from ._results import Rates, Simulation, _RatesLabels

_HERE = os.path.dirname(os.path.abspath(__file__))
_PLOT_SCRIPT = os.path.join(_HERE, "plot_results.py")

PathLike = Union[str, "os.PathLike[str]"]
Number = Union[int, float]


def default_library() -> str:
    """The ``libqelt.so`` installed with the package, beside its extension module."""
    return os.path.join(_HERE, "libqelt.so.0")


def simulate_options() -> List[Tuple[str, str, str]]:
    """The options of ``Case.simulate`` (those of ``qelt simulate``): keyword, meaning with its
    unit, and default as text ("" when none)."""
    return [tuple(o) for o in _core.simulate_options()]


class Reaction(NamedTuple):
    """One reaction's rate parameters: k = k0 exp(-(E/R)(1/T - 1/Tref)), or k0 exp(-E/(R T))
    without Tref."""

    index: int                 #: position in the case's list of reactions, from 0
    type: str                  #: family, e.g. "propagation"
    name: str                  #: the case's name for it ("" when it has none)
    k0: float                  #: pre-exponential factor [m^3, kmol and s of the rate law]
    E: float                   #: activation energy [J/kmol]
    Tref: Optional[float]      #: reference temperature [K]; None: plain Arrhenius form
    reversible: bool           #: the family has a reverse constant
    reverse_k0: float          #: reverse pre-exponential factor
    reverse_E: float           #: reverse activation energy [J/kmol]


def _quantity(value: Union[Number, str], kind: str, what: str) -> float:
    """A value in the library's unit: a number as it stands, or a text with a unit as a case
    file writes it ("26.3 kJ/mol", "40 degC")."""
    if isinstance(value, str):
        try:
            return _core.parse_quantity(value, kind)
        except ValueError as e:
            raise ValueError(f"{what}: {e}") from None
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what}: expected a number or a text with a unit, found a {type(value).__name__}")
    return float(value)


def _parameter_text(value: Union[Number, str], what: str, unit: bool) -> str:
    """A rate parameter as a case file writes it: a number in its shortest text that reads back
    to the same value, or (E, Tref) a text with a unit as it stands."""
    if not unit:
        return repr(_number(value, what))
    if isinstance(value, str):
        return value
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what}: expected a number or a text with a unit, found a {type(value).__name__}")
    return repr(float(value))


def _option_text(key: str, value: Any) -> str:
    if isinstance(value, bool):
        raise TypeError(f"{key}: expected a number or a text, found {value!r}")
    if isinstance(value, os.PathLike):
        return os.fspath(value)
    if isinstance(value, str):
        return value
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        return repr(float(value))
    raise TypeError(f"{key}: expected a number or a text, found a {type(value).__name__}")


class Case:
    """One ionic reaction set with one stream state (see docs/case-format.md).

    Make one with ``Case.load(path)`` or ``Case.from_dict(data)``. Parameters changed through
    the methods below change this object only; ``to_dict()`` returns the case with them.
    """

    def __init__(self, session: Any, document: Dict[str, Any], line_paths: Optional[List[str]],
                 library: Optional[PathLike] = None) -> None:
        self._session = session
        self._document = document
        self._line_paths = line_paths  # key path per line when made from a dict
        self._labels: Optional[_RatesLabels] = None
        self.library = library  # type: ignore[assignment]

    # ---- making cases ------------------------------------------------------------------

    @classmethod
    def load(cls, path: PathLike, *, library: Optional[PathLike] = None) -> "Case":
        """Reads a case file (YAML). Raises CaseError with the file, line and column."""
        session, document = _core.load_file(os.fspath(path))
        return cls(session, typed(document), None, library)

    @classmethod
    def from_dict(cls, data: Mapping[str, Any], *, library: Optional[PathLike] = None) -> "Case":
        """A case from a dict with the sections of a case file (same keys, values and units
        as the file, e.g. ``{"k0": 50, "E": "60 kJ/mol"}``). Raises CaseError whose ``path``
        is the key path of the offending entry, with the reader's message."""
        text, paths = to_text(data)
        try:
            session = _core.load_text(text, "<dict>")
        except CaseError as e:
            raise _at_path(e, paths) from None
        return cls(session, _copy.deepcopy(dict(data)), paths, library)

    def to_dict(self) -> Dict[str, Any]:
        """The case as a dict that ``from_dict`` reads back, with every change made through
        this object (changed values in the library's units)."""
        return _copy.deepcopy(self._document)

    def copy(self) -> "Case":
        """An independent copy with the same parameters and state."""
        c = Case(self._session.copy(), _copy.deepcopy(self._document), self._line_paths, self._library)
        c._labels = self._labels
        return c

    def __reduce__(self):
        return (_restore, (self.to_dict(), self._library))

    # ---- what the case is --------------------------------------------------------------

    @property
    def file(self) -> str:
        """The file the case was read from ("<dict>" for a dict)."""
        return self._session.file

    @property
    def name(self) -> str:
        """The case's name ("" when it has none)."""
        return self._session.name

    @property
    def components(self) -> Tuple[str, ...]:
        """Component names, in the case's (and the host's) order."""
        return tuple(self._session.component_names)

    @property
    def molecular_weights(self) -> Dict[str, float]:
        """Molecular weight of every component [kg/kmol] (the polymer's per segment, as the
        case gives it)."""
        return dict(self._session.molecular_weights)

    @property
    def library(self) -> str:
        """The kinetics library that rates() and simulate() run; default: the one installed
        with the package. Set a path to run another library with the same exports."""
        return self._library or default_library()

    @library.setter
    def library(self, path: Optional[PathLike]) -> None:
        self._library = os.path.abspath(os.fspath(path)) if path is not None else None

    # ---- parameters and state ----------------------------------------------------------

    @property
    def temperature(self) -> float:
        """Stream temperature [K]. Set a number in K or a text with a unit ("60 degC")."""
        return self._session.temperature

    @temperature.setter
    def temperature(self, value: Union[Number, str]) -> None:
        kelvin = _quantity(value, "temperature", "temperature")
        self._session.set_temperature(kelvin)
        self._document.setdefault("stream", {})["temperature"] = kelvin

    @property
    def amounts(self) -> Dict[str, float]:
        """Amount of every component in the stream [kmol] (a copy; set with set_amount)."""
        return dict(self._session.amounts)

    def set_amount(self, component: str, amount: Union[Number, str]) -> None:
        """Sets the amount of a component in the stream [kmol] (or a text with a unit)."""
        kmol = _quantity(amount, "amount", f"the amount of {component!r}")
        self._session.set_amount(component, kmol)
        stream = self._document.setdefault("stream", {})
        if not isinstance(stream.get("amounts"), dict):
            stream["amounts"] = {}
        stream["amounts"][component] = kmol

    @property
    def reactions(self) -> List[Reaction]:
        """Every reaction with its rate parameters, in the case's order."""
        return [Reaction(index=i, **r) for i, r in enumerate(self._session.reactions())]

    def reaction(self, key: Union[int, str]) -> Reaction:
        """One reaction, by position (from 0; negative from the end) or by its ``name``."""
        return self.reactions[self._reaction_index(key)]

    def set_reaction(self, key: Union[int, str], *, k0: Optional[Number] = None,
                     E: Optional[Union[Number, str]] = None, Tref: Optional[Union[Number, str]] = None,
                     reverse_k0: Optional[Number] = None, reverse_E: Optional[Union[Number, str]] = None) -> None:
        """Changes rate parameters of one reaction (by position or ``name``); arguments left
        at None keep their values. k0 in the m^3, kmol and s units of the rate law, E in
        J/kmol, Tref in K, or E and Tref as texts with units ("26.3 kJ/mol", "30 degC")."""
        i = self._reaction_index(key)
        # Each value as a case file writes it, read by the reader's own rules: a refused value
        # raises CaseError at its key path (reactions[1].k0) with the words from_dict would use.
        texts = {
            "k0": None if k0 is None else _parameter_text(k0, "k0", unit=False),
            "E": None if E is None else _parameter_text(E, "E", unit=True),
            "Tref": None if Tref is None else _parameter_text(Tref, "Tref", unit=True),
            "reverse_k0": None if reverse_k0 is None else _parameter_text(reverse_k0, "reverse_k0", unit=False),
            "reverse_E": None if reverse_E is None else _parameter_text(reverse_E, "reverse_E", unit=True),
        }
        try:
            self._session.set_reaction(i, texts["k0"], texts["E"], texts["Tref"], texts["reverse_k0"],
                                       texts["reverse_E"])
        except CaseError as e:
            if self._line_paths is None:
                raise
            raise CaseError(_lines_as_paths(e.text, self._line_paths), "<dict>", 0, 0, path=e.path) from None
        now = self._session.reactions()[i]
        entry = self._document["reactions"][i]
        for key_, field in (("k0", "k0"), ("E", "E"), ("Tref", "Tref")):
            if texts[key_] is not None:
                entry[field] = now[key_]
        for key_, field in (("reverse_k0", "k0"), ("reverse_E", "E")):
            if texts[key_] is not None:
                if not isinstance(entry.get("reverse"), dict):
                    entry["reverse"] = {}
                entry["reverse"][field] = now[key_]

    def _reaction_index(self, key: Union[int, str]) -> int:
        count = len(self._document.get("reactions") or [])
        if isinstance(key, bool):
            raise TypeError("a reaction is addressed by its position (an int) or its name (a str)")
        if isinstance(key, numbers.Integral):
            key = int(key)
            i = key + count if key < 0 else key
            if not 0 <= i < count:
                raise IndexError(f"reaction {key} does not exist; the case has {count} reactions, numbered from 0")
            return i
        if isinstance(key, str):
            names = [r["name"] for r in self._session.reactions()]
            if key in names:
                return names.index(key)
            named = [n for n in names if n]
            raise KeyError(f"no reaction named {key!r}; " + (
                "the named reactions are: " + ", ".join(named) if named
                else "no reaction of the case has a name: address them by position"))
        raise TypeError(f"a reaction is addressed by its position (an int) or its name (a str), "
                        f"found a {type(key).__name__}")

    # ---- calls -------------------------------------------------------------------------

    def rates(self, *, library: Optional[PathLike] = None) -> Rates:
        """One kinetics call at the case's state, as ``qelt rates``: component rates [kmol/s]
        and attribute rates, with their labels and the library's messages. The case stays laid
        out in the stand-in between calls; a changed stream is written into the layout."""
        lib = self._resolve(library)
        if self._labels is None:
            self._labels = _RatesLabels(self._session.layout(lib))
        comp, attrs, messages, temperature, lib_used = self._session.rates(lib)
        return Rates(self._labels, comp, attrs, messages, temperature, lib_used, self._session.phase,
                     self.file, self.name)

    def check(self, *, library: Optional[PathLike] = None) -> List[str]:
        """The library's input-time attribute check (QELT_ZRXNIO) alone: the lines it wrote
        (none when the polymer carries every attribute the reactions need). ``qelt check``
        also makes one kinetics call; its messages are those of ``rates().messages``."""
        return list(self._session.check(self._resolve(library)))

    def simulate(self, until: Union[Number, str], points: int = 101, rtol: float = 1e-8,
                 atol: Optional[float] = None, **options: Any) -> Simulation:
        """A run of the case's well-mixed reactor and recipe from its state, as ``qelt simulate``.

        ``until`` is the end time [s] or a text with a unit ("2 h"); ``points`` output times
        evenly spaced from 0 to the end; ``rtol`` CVODE's relative tolerance [-]; ``atol`` the
        absolute tolerance [kmol] (default 1e-12 times the initial total amount). Every other
        option of the command is a keyword too (``simulate_options()`` lists them: ``out``,
        ``plot``, ``library``, ...). The GIL is released while the run integrates.
        """
        given: Dict[str, Any] = {"until": until, "points": points, "rtol": rtol, "atol": atol, **options}
        texts = {key.replace("_", "-"): _option_text(key, value) for key, value in given.items() if value is not None}
        try:
            names, units, values, messages, info = self._session.simulate(
                texts, self.library, _PLOT_SCRIPT, sys.executable or "python3")
        except CaseError as e:
            raise self._positioned(e) from None
        return Simulation(names, units, values, messages, info)

    # ---- helpers -----------------------------------------------------------------------

    def _resolve(self, library: Optional[PathLike]) -> str:
        return _core.resolve_library(os.fspath(library) if library is not None else "", self.library)

    def _positioned(self, e: CaseError) -> CaseError:
        return _at_path(e, self._line_paths) if self._line_paths is not None else e

    def __repr__(self) -> str:
        label = self.name or self.file
        return f"<qelt.Case {label!r}: {len(self.components)} components, {len(self._document.get('reactions') or [])} reactions>"


def _number(value: Number, what: str) -> float:
    """A pre-exponential factor: a number in the m^3, kmol and s units of its rate law."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what}: expected a number in the m^3, kmol and s units of the rate law, found {value!r}")
    return float(value)


_AT_LINE = re.compile(r"\bat line (\d+)")


def _lines_as_paths(text: str, paths: Sequence[str]) -> str:
    """A message on the text written from a dict with every line it refers to ("the first is
    at line 23") given as that line's key path."""
    def path_of(line: int) -> str:
        return (paths[line - 1] if 0 < line <= len(paths) else "") or "<dict>"

    return _AT_LINE.sub(lambda m: "at " + path_of(int(m.group(1))), text)


def _at_path(e: CaseError, paths: Sequence[str]) -> CaseError:
    """The reader's error on the text written from a dict, placed at the dict's key path; a
    line the message refers to becomes its key path too."""
    path = paths[e.line - 1] if 0 < e.line <= len(paths) else ""
    return CaseError(_lines_as_paths(e.text, paths), "<dict>", 0, 0, path=path)


def _restore(document: Dict[str, Any], library: Optional[str]) -> Case:
    return Case.from_dict(document, library=library)
