"""Cases as Python data.

A dict given to ``Case.from_dict`` is written out as YAML text in flow style with one entry
per line and read by the command's own case reader, so that a dict and a file obey the same
schema and get the same messages; the line of a reader's message then names the key path of
the entry. A file read by ``Case.load`` comes back from the reader as maps, lists and texts;
``typed`` turns its scalar texts into the Python values that write back to the same text.
"""
from __future__ import annotations

import json
import math
import numbers
import re
from typing import Any, List, Mapping, Tuple

# Plain scalars of a case file that are numbers (as strtod and strtoll read them) and words
# that are true and false; every other scalar stays a text.
_INTEGER = re.compile(r"[+-]?[0-9]+\Z")
_FLOAT = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?\Z")


class QuotedText(str):
    """A scalar the file writes in quotes: a text whatever it holds."""


def typed(node: Any) -> Any:
    """The reader's plain data (texts, lists, dicts, None) with the plain scalars that are
    numbers or true/false typed; quoted scalars stay texts."""
    if isinstance(node, dict):
        return {key: typed(value) for key, value in node.items()}
    if isinstance(node, list):
        return [typed(item) for item in node]
    if isinstance(node, QuotedText):
        return str(node)
    if isinstance(node, str):
        if node == "true":
            return True
        if node == "false":
            return False
        if _INTEGER.match(node):
            return int(node)
        if _FLOAT.match(node):
            return float(node)
    return node


def _key_path(parts: Tuple[Any, ...]) -> str:
    path = ""
    for part in parts:
        if isinstance(part, int):
            path += f"[{part}]"
        else:
            path += ("." if path else "") + str(part)
    return path


def _scalar(value: Any, parts: Tuple[Any, ...]) -> str:
    if value is None:
        return "null"
    if isinstance(value, bool) or (type(value).__name__ == "bool_"):
        return "true" if value else "false"
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        v = float(value)
        if math.isnan(v):
            return "nan"
        if math.isinf(v):
            return "inf" if v > 0 else "-inf"
        return repr(v)
    if isinstance(value, str):
        return json.dumps(value, ensure_ascii=False)
    where = _key_path(parts) or "the case"
    raise TypeError(f"{where}: a {type(value).__name__} cannot be part of a case; expected a text, a number, "
                    "true or false, None, a list or a dict")


def to_text(case: Mapping[str, Any]) -> Tuple[str, List[str]]:
    """YAML text of a case dict, and the key path of each line (element i: line i + 1)."""
    if not isinstance(case, Mapping):
        raise TypeError(f"expected the case as a dict of sections, found a {type(case).__name__}")
    lines: List[str] = []
    paths: List[str] = []

    def emit(text: str, parts: Tuple[Any, ...]) -> None:
        lines.append(text)
        paths.append(_key_path(parts))

    def container(value: Any, parts: Tuple[Any, ...], prefix: str, depth: int, comma: str) -> None:
        pad = "  " * depth
        if isinstance(value, Mapping):
            if not value:
                emit(f"{pad}{prefix}{{}}{comma}", parts)
                return
            emit(f"{pad}{prefix}{{", parts)
            items = list(value.items())
            for i, (key, item) in enumerate(items):
                key_text = json.dumps(key if isinstance(key, str) else _scalar(key, parts), ensure_ascii=False)
                entry(item, parts + (key,), key_text + ": ", depth + 1, "," if i + 1 < len(items) else "")
            emit(f"{pad}}}{comma}", parts)
        else:
            seq = list(value)
            if not seq:
                emit(f"{pad}{prefix}[]{comma}", parts)
                return
            emit(f"{pad}{prefix}[", parts)
            for i, item in enumerate(seq):
                entry(item, parts + (i,), "", depth + 1, "," if i + 1 < len(seq) else "")
            emit(f"{pad}]{comma}", parts)

    def entry(value: Any, parts: Tuple[Any, ...], prefix: str, depth: int, comma: str) -> None:
        if isinstance(value, (Mapping, list, tuple)):
            container(value, parts, prefix, depth, comma)
        else:
            emit("  " * depth + prefix + _scalar(value, parts) + comma, parts)

    container(case, (), "", 0, "")
    return "\n".join(lines) + "\n", paths
