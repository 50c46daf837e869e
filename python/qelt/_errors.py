"""The package's exceptions. Every failure of the reader, the library or a run is one of
these (or a ValueError, TypeError or IndexError for a bad argument); none ends the
interpreter."""
from __future__ import annotations

from typing import Optional, Sequence


class QeltError(RuntimeError):
    """A failure of the library, the stand-in or a run; the message says why."""


class CaseError(QeltError, ValueError):
    """A problem in a case, with its position.

    From a file, ``file``, ``line`` and ``column`` (1-based) give the position and ``str(e)``
    reads ``FILE:LINE:COL: TEXT`` as the command prints it. From a dict, ``path`` is the key
    path of the offending entry (``reactions[2].k0``; list positions from 0) and ``str(e)``
    reads ``PATH: TEXT``. ``text`` is the reader's message without the position.
    """

    def __init__(self, text: str, file: str = "", line: int = 0, column: int = 0,
                 path: Optional[str] = None) -> None:
        self.text = text
        self.file = file
        self.line = line
        self.column = column
        self.path = path
        super().__init__(self._message())

    @property
    def where(self) -> str:
        """The position as text: ``FILE:LINE:COL`` or the key path."""
        if self.path is not None:
            return self.path if self.path else "<dict>"
        where = self.file or "<case>"
        if self.line > 0:
            where += f":{self.line}"
            if self.column > 0:
                where += f":{self.column}"
        return where

    def _message(self) -> str:
        return f"{self.where}: {self.text}"

    def __reduce__(self):
        return (type(self), (self.text, self.file, self.line, self.column, self.path))


class OptionError(QeltError, ValueError):
    """A run option that is unknown or holds a value the run cannot use."""


class LibraryError(QeltError):
    """The library gave no usable result; ``messages`` holds the lines it wrote."""

    def __init__(self, message: str, messages: Sequence[str] = ()) -> None:
        self.messages = list(messages)
        text = message
        if self.messages:
            text += "; the library wrote:\n  " + "\n  ".join(self.messages)
        super().__init__(text)

    def __reduce__(self):
        return (type(self), (self.args[0].split("; the library wrote:")[0], self.messages))


class IntegrationError(LibraryError):
    """The integrator could not reach the end time (CVODE's reason in the message), the
    vessel's or the chain-length distribution's."""


class StepBudgetError(IntegrationError):
    """A run used up its step budget (``max_steps``) before the end time, in the vessel's
    integration or the distribution's: ``budget`` is the budget, ``reached`` the time [s] the
    integration got to."""

    def __init__(self, message: str, messages: Sequence[str] = (), budget: int = 0, reached: float = 0.0) -> None:
        self.budget = budget
        self.reached = reached
        super().__init__(message, messages)

    def __reduce__(self):
        return (type(self), (self.args[0].split("; the library wrote:")[0], self.messages, self.budget, self.reached))


for _cls in (QeltError, CaseError, OptionError, LibraryError, IntegrationError, StepBudgetError):
    _cls.__module__ = "qelt"
del _cls
