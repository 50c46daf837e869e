"""Kinetics of ionic polymerization: cases, rates and batch runs as numpy arrays.

The package runs the same C++ code as the ``qelt`` command: a case is read and checked by the
command's case reader, laid out in the project's host stand-in exactly as a process simulator
lays out a stream, and the kinetics library ``libqelt.so`` is reached only through its
exported names. Units are the library's: amounts in kmol, rates in kmol/s, temperatures in K,
activation energies in J/kmol, times in s, molecular weights in kg/kmol.

>>> import qelt
>>> case = qelt.Case.load("cases/anionic_styrene_nbuli.yaml")
>>> rates = case.rates()                    # one kinetics call
>>> run = case.simulate(until="1 h", points=61)
>>> run["conversion STY"][-1]
"""
from __future__ import annotations

import ctypes as _ctypes
import os as _os

_here = _os.path.dirname(_os.path.abspath(__file__))

# The library binds its host symbols to the stand-in's definitions when it is opened, which
# needs the stand-in in the global symbol scope. Python opens extension modules with local
# symbols, so the stand-in is opened first, here, with global ones.
_SIMHOST = _os.path.join(_here, "libqelt_simhost.so.0")
try:
    _ctypes.CDLL(_SIMHOST, mode=_ctypes.RTLD_GLOBAL)
except OSError as _e:
    raise ImportError(f"the qelt package has no host stand-in beside it ({_e}); install the package with "
                      "'pip install --no-build-isolation ./python', or put the build's staged package "
                      "(build/python/stage) first on the path") from None

from . import _core  # noqa: E402  (after the stand-in)
from ._errors import (CaseError, IntegrationError, LibraryError, OptionError, QeltError,  # noqa: E402
                      StepBudgetError)
from ._results import Column, Rates, Simulation  # noqa: E402
from ._case import Case, Reaction, default_library, simulate_options  # noqa: E402

__version__ = "0.1.0"

__all__ = [
    "Case",
    "CaseError",
    "Column",
    "IntegrationError",
    "LibraryError",
    "OptionError",
    "QeltError",
    "Rates",
    "Reaction",
    "Simulation",
    "StepBudgetError",
    "default_library",
    "simulate_options",
]
