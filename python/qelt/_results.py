"""Results of a kinetics call (Rates) and of a batch run (Simulation), as numpy arrays."""
from __future__ import annotations

from typing import Any, Dict, Iterator, List, NamedTuple, Optional, Sequence, Tuple

import numpy as np


class Column(NamedTuple):
    """One output column of a run: its name (``"conversion STY"``) and unit (``"-"``, ``"kmol"``)."""

    name: str
    unit: str

    @property
    def header(self) -> str:
        """The CSV header cell, ``"name [unit]"``."""
        return f"{self.name} [{self.unit}]"


def _frozen(values: Sequence[Any], dtype: Any = None) -> np.ndarray:
    a = np.asarray(values, dtype=dtype)
    a.setflags(write=False)
    return a


class _RatesLabels:
    """What each element of the rate arrays is; one per layout, shared by its results."""

    __slots__ = ("components", "attribute_components", "attributes", "sites", "segments",
                 "partner_segments", "attribute_units")

    def __init__(self, raw: Tuple[Any, ...]) -> None:
        comps, attr_comps, attrs, sites, segments, partners, units = raw
        self.components: Tuple[str, ...] = tuple(comps)
        self.attribute_components = _frozen(attr_comps, dtype=object)
        self.attributes = _frozen(attrs, dtype=object)
        self.sites = _frozen(sites, dtype=np.int64)
        self.segments = _frozen(segments, dtype=object)
        self.partner_segments = _frozen(partners, dtype=object)
        self.attribute_units = _frozen(units, dtype=object)


class Rates:
    """The result of one kinetics call, as ``qelt rates`` reports it.

    Component rates are generation rates [kmol/s] of every component, in the case's component
    order. Attribute rates [kmol/s] (MWN: kg/(kmol s)) are one element per attribute value of
    the stream, labelled by the carrying component, the attribute name, the site type (0 when
    the attribute is not resolved by site) and the segment (and partner segment for DYADFLOW;
    empty when not resolved by segment).
    """

    component_units = "kmol/s"

    def __init__(self, labels: _RatesLabels, component_rates: np.ndarray, attribute_rates: np.ndarray,
                 messages: List[str], temperature: float, library: str, phase: str, case_file: str,
                 case_name: str) -> None:
        self._labels = labels
        #: generation rate of each component [kmol/s], element k for ``components[k]``
        self.component_rates: np.ndarray = component_rates
        #: rate of each attribute value [kmol/s] (MWN: kg/(kmol s)), labelled by the attribute_* arrays
        self.attribute_rates: np.ndarray = attribute_rates
        #: every line the library wrote in this call (and in its input-time check)
        self.messages: List[str] = messages
        #: stream temperature of the call [K]
        self.temperature: float = temperature
        #: the library file that ran
        self.library: str = library
        #: the reaction phase the case selects ("liquid", ...)
        self.phase: str = phase
        self.case_file = case_file
        self.case_name = case_name

    @property
    def components(self) -> Tuple[str, ...]:
        """Component names, in the order of ``component_rates``."""
        return self._labels.components

    @property
    def attribute_components(self) -> np.ndarray:
        """Component carrying each attribute value (array of str)."""
        return self._labels.attribute_components

    @property
    def attributes(self) -> np.ndarray:
        """Attribute name of each attribute value, e.g. ``"LSEFLOW"`` (array of str)."""
        return self._labels.attributes

    @property
    def sites(self) -> np.ndarray:
        """Site type of each attribute value, 1-based; 0 when not resolved by site (int64)."""
        return self._labels.sites

    @property
    def segments(self) -> np.ndarray:
        """Segment component of each attribute value; "" when not resolved by segment."""
        return self._labels.segments

    @property
    def partner_segments(self) -> np.ndarray:
        """Second segment of a dyad (DYADFLOW); "" otherwise."""
        return self._labels.partner_segments

    @property
    def attribute_units(self) -> np.ndarray:
        """Unit of each attribute rate: ``"kmol/s"``, or ``"kg/(kmol s)"`` for MWN."""
        return self._labels.attribute_units

    def component_rate(self, component: str) -> float:
        """Generation rate of one component [kmol/s]."""
        try:
            return float(self.component_rates[self.components.index(component)])
        except ValueError:
            raise KeyError(f"unknown component {component!r}; the components are: "
                           + ", ".join(self.components)) from None

    def attribute_rate(self, component: str, attribute: str, site: int = 0, segment: str = "",
                       partner_segment: str = "") -> float:
        """Rate of one attribute value [kmol/s] (MWN: kg/(kmol s)) by its labels."""
        mask = ((self.attribute_components == component) & (self.attributes == attribute)
                & (self.sites == site) & (self.segments == segment)
                & (self.partner_segments == partner_segment))
        hits = np.flatnonzero(mask)
        if hits.size != 1:
            raise KeyError(f"no attribute value {component} {attribute} site {site} segment {segment!r}"
                           + (f"/{partner_segment!r}" if partner_segment else ""))
        return float(self.attribute_rates[hits[0]])

    def to_dict(self) -> Dict[str, Any]:
        """The result as plain data, in the layout of ``qelt rates --format json``."""
        def segs(j: int) -> List[str]:
            return [s for s in (self.segments[j], self.partner_segments[j]) if s]

        return {
            "format": "qelt-rates",
            "format_version": 1,
            "case": self.case_file,
            "name": self.case_name,
            "library": self.library,
            "temperature": {"value": self.temperature, "units": "K"},
            "reaction_phase": self.phase,
            "component_rates": [
                {"component": c, "rate": float(r), "units": "kmol/s"}
                for c, r in zip(self.components, self.component_rates)
            ],
            "attribute_rates": [
                {"component": self.attribute_components[j], "attribute": self.attributes[j],
                 "site": int(self.sites[j]) or None, "segments": segs(j),
                 "rate": float(self.attribute_rates[j]), "units": self.attribute_units[j]}
                for j in range(len(self.attribute_rates))
            ],
            "messages": list(self.messages),
        }

    def to_pandas(self) -> Tuple[Any, Any]:
        """Two pandas DataFrames, component rates and attribute rates (needs pandas)."""
        pd = _pandas()
        comps = pd.DataFrame({"component": list(self.components), "rate": self.component_rates,
                              "units": "kmol/s"})
        attrs = pd.DataFrame({"component": self.attribute_components, "attribute": self.attributes,
                              "site": self.sites, "segment": self.segments,
                              "partner_segment": self.partner_segments, "rate": self.attribute_rates,
                              "units": self.attribute_units})
        return comps, attrs

    def __repr__(self) -> str:
        return (f"<qelt.Rates {len(self.component_rates)} components, {len(self.attribute_rates)} attribute "
                f"values at {self.temperature:.2f} K, {len(self.messages)} messages>")


class Simulation:
    """The result of a batch run: every output column of ``qelt simulate`` as a numpy array.

    ``columns`` lists the columns with their units, in the order of the command's CSV: time
    [s], temperature [K], the conversion of each monomer [-], the amount of each component
    [kmol], then per site type ("site m") and for all together ("overall"): chains and live
    chains [kmol], DPn and DPw [-], Mn and Mw [kg/kmol], dispersity [-]. ``run[name]`` is one
    column; ``values`` the whole table (points x columns).
    """

    def __init__(self, names: List[str], units: List[str], values: np.ndarray, messages: List[str],
                 info: Dict[str, Any]) -> None:
        values.setflags(write=False)
        #: the table, one row per output time and one column per entry of ``columns``
        self.values: np.ndarray = values
        #: the columns, with units
        self.columns: Tuple[Column, ...] = tuple(Column(n, u) for n, u in zip(names, units))
        self._index = {c.name: j for j, c in enumerate(self.columns)}
        #: distinct lines the library wrote during the run, in order
        self.messages: List[str] = list(messages)
        #: the library file that ran
        self.library: str = info["library"]
        #: CVODE's internal steps
        self.steps: int = info["steps"]
        #: kinetics calls made by the integrator
        self.rhs_evaluations: int = info["rhs_evaluations"]
        #: relative tolerance used [-]
        self.rtol: float = info["rtol"]
        #: absolute tolerance used [kmol]
        self.atol: float = info["atol"]
        #: end time [s]
        self.until: float = info["until"]

    @property
    def time(self) -> np.ndarray:
        """Output times [s], from 0 to the end time."""
        return self.values[:, 0]

    def __getitem__(self, name: str) -> np.ndarray:
        """The column with this name (``"Mn overall"``)."""
        try:
            return self.values[:, self._index[name]]
        except KeyError:
            raise KeyError(f"no column {name!r}; the columns are: "
                           + ", ".join(c.name for c in self.columns)) from None

    def __contains__(self, name: object) -> bool:
        return name in self._index

    def __iter__(self) -> Iterator[str]:
        return iter(self._index)

    def __len__(self) -> int:
        return len(self.columns)

    def unit(self, name: str) -> str:
        """The unit of a column."""
        self[name]
        return self.columns[self._index[name]].unit

    def to_dict(self) -> Dict[str, np.ndarray]:
        """Column name -> values."""
        return {c.name: self.values[:, j] for j, c in enumerate(self.columns)}

    def to_pandas(self) -> Any:
        """A pandas DataFrame, one column per output column, units in ``df.attrs["units"]``
        (needs pandas)."""
        pd = _pandas()
        df = pd.DataFrame(np.array(self.values), columns=[c.name for c in self.columns])
        df.attrs["units"] = {c.name: c.unit for c in self.columns}
        return df

    def __repr__(self) -> str:
        return (f"<qelt.Simulation {self.values.shape[0]} points to {self.until:g} s, {len(self.columns)} "
                f"columns, {self.steps} steps>")


def _pandas() -> Any:
    try:
        import pandas  # type: ignore[import-not-found]
    except ImportError:
        raise ImportError("to_pandas() needs pandas, which is not installed (Debian: python3-pandas)") from None
    return pandas


