#!/usr/bin/env python3
"""Draws the results of `qelt simulate` from its CSV file into a PNG picture.

Usage: plot_results.py RESULTS.csv PICTURE.png [--title TITLE]

Three panels over time: the conversion of every monomer, the number- and weight-average
molecular weights (overall, and per site type when there are several), and the dispersity;
each site type keeps one colour in both panels. The title is TITLE, else the CSV file's name.
The picture is written to a temporary file beside PICTURE.png and renamed into place, so a
failed run leaves no partial picture.
"""

import csv
import math
import os
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")  # no display: render to a file only
import matplotlib.pyplot as plt  # noqa: E402


def read_table(path):
    """Returns {column name: list of floats} and the column order; names lose their [unit]."""
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    if len(rows) < 2:
        raise ValueError(f"{path}: no data rows")
    names = []
    units = {}
    for cell in rows[0]:
        name, _, unit = cell.rpartition(" [")
        if not name:
            name, unit = cell, ""
        names.append(name)
        units[name] = unit.rstrip("]")
    columns = {name: [] for name in names}
    for line_no, row in enumerate(rows[1:], start=2):
        if len(row) != len(names):
            raise ValueError(f"{path}:{line_no}: {len(row)} cells, expected {len(names)}")
        for name, cell in zip(names, row):
            try:
                columns[name].append(float(cell))
            except ValueError:
                raise ValueError(f"{path}:{line_no}: expected a number in column '{name}', found '{cell}'") from None
    return columns, names, units


def finite(values):
    return any(math.isfinite(v) for v in values)


def plot(csv_path, png_path, title=None):
    columns, names, units = read_table(csv_path)
    if "time" not in columns:
        raise ValueError(f"{csv_path}: no 'time' column")
    t = columns["time"]
    sites = [n[len("Mn "):] for n in names if n.startswith("Mn site ")]

    fig, (ax_conv, ax_mw, ax_pdi) = plt.subplots(3, 1, figsize=(7.5, 9.0), sharex=True)

    for name in names:
        if name.startswith("conversion "):
            ax_conv.plot(t, columns[name], label=name[len("conversion "):])
    ax_conv.set_ylabel("conversion [-]")
    ax_conv.set_ylim(bottom=0)
    if ax_conv.lines:
        ax_conv.legend(loc="best", fontsize="small")

    # One colour per population (overall first, then each site type); Mn solid, Mw dashed.
    labels = ["overall"] + (sites if len(sites) > 1 else [])
    for k, label in enumerate(labels):
        colour = f"C{k}"
        width = 2.0 if label == "overall" else 1.2
        for avg, style in (("Mn", "-"), ("Mw", "--")):
            name = f"{avg} {label}"
            if name in columns and finite(columns[name]):
                ax_mw.plot(t, columns[name], style, color=colour, linewidth=width, label=name)
        name = f"dispersity {label}"
        if name in columns and finite(columns[name]):
            ax_pdi.plot(t, columns[name], "-", color=colour, linewidth=width, label=name)
    ax_mw.set_ylabel("molecular weight [kg/kmol]")
    ax_pdi.set_ylabel("dispersity [-]")
    ax_pdi.set_xlabel(f"time [{units.get('time', 's')}]")
    for ax in (ax_mw, ax_pdi):
        if ax.lines:
            ax.legend(loc="best", fontsize="small")
    for ax in (ax_conv, ax_mw, ax_pdi):
        ax.grid(True, alpha=0.3)
    fig.suptitle(title or os.path.basename(csv_path))
    fig.tight_layout()

    directory = os.path.dirname(os.path.abspath(png_path))
    fd, tmp = tempfile.mkstemp(prefix=".plot-", suffix=".png", dir=directory)
    try:
        with os.fdopen(fd, "wb") as out:
            fig.savefig(out, format="png", dpi=100)
        os.chmod(tmp, 0o666 & ~_umask())
        os.replace(tmp, png_path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise
    finally:
        plt.close(fig)


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def main(argv):
    title = None
    if len(argv) == 5 and argv[3] == "--title":
        title = argv[4]
    elif len(argv) != 3:
        sys.stderr.write("usage: plot_results.py RESULTS.csv PICTURE.png [--title TITLE]\n")
        return 2
    try:
        plot(argv[1], argv[2], title)
    except (OSError, ValueError) as e:
        sys.stderr.write(f"plot_results.py: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
