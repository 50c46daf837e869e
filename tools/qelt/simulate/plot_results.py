#!/usr/bin/env python3
"""Draws the results of `qelt simulate` from its CSV file into a PNG picture.

Usage: plot_results.py RESULTS.csv PICTURE.png [--title TITLE]
                       [--event TIME:LABEL]... [--window START:END:LABEL]...
                       [--distribution DISTRIBUTION.csv]

Panels, over time in s, min or h (whichever suits the run's length):
  - the conversion of every monomer;
  - the temperature and the heat release, when either changes;
  - the number- and weight-average molecular weights (overall, and per site type when there are
    several), Mn solid and Mw dashed;
  - the dispersity;
  - the cumulative (solid) and instantaneous (dotted) copolymer composition, with several
    monomers;
and Mn and the dispersity against conversion. Each site type keeps one colour in every panel; a
site type without chains (its averages empty) is left out. Charges (--event, at TIME seconds)
are drawn as vertical lines and feed windows (--window, START to END seconds) as shaded bands in
every time panel, each named by its LABEL above the top panel. Against conversion, the curves
are not joined across a charge (the two rows at its time). Legends sit beside the panels, off
the data. An empty cell reads as no value.
With --distribution, the distribution file of `qelt simulate --distribution` adds a last panel:
the size-exclusion trace w(log10 M) on a log-M axis, one curve per recorded time (darker is
later), per site type when there are several, and over all site types. The title is TITLE,
else the CSV file's name. The picture is written to a temporary file beside
PICTURE.png and renamed into place, so a failed run leaves no partial picture.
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
            if cell == "":
                columns[name].append(math.nan)  # no value (a site type without chains)
                continue
            try:
                columns[name].append(float(cell))
            except ValueError:
                raise ValueError(f"{path}:{line_no}: expected a number in column '{name}', found '{cell}'") from None
    return columns, names, units


def finite(values):
    return any(math.isfinite(v) for v in values)


def changes(values, tolerance):
    vals = [v for v in values if math.isfinite(v)]
    return bool(vals) and max(vals) - min(vals) > tolerance


def time_scale(t):
    """The unit that suits the run's length, and its factor from seconds."""
    span = max(t) - min(t) if t else 0.0
    if span >= 3 * 3600:
        return "h", 3600.0
    if span >= 600:
        return "min", 60.0
    return "s", 1.0


def parse_marks(events, windows):
    marks = []
    for text in events:
        time, _, label = text.partition(":")
        marks.append(("event", float(time), None, label))
    for text in windows:
        start, _, rest = text.partition(":")
        end, _, label = rest.partition(":")
        marks.append(("window", float(start), float(end), label))
    return marks


def split_at_repeats(t, values):
    """The values with a gap (nan) between two rows of one time: a charge's before and after."""
    out = []
    for i, v in enumerate(values):
        if i and t[i] == t[i - 1]:
            out.append(math.nan)
        out.append(v)
    return out


def label_marks(ax, marks, factor):
    """Names each charge and feed window above the panel, at its time."""
    for kind, start, end, label in marks:
        if not label:
            continue
        x = start / factor if kind == "event" else 0.5 * (start + end) / factor
        ax.annotate(label, xy=(x, 1.0), xycoords=("data", "axes fraction"), xytext=(0, 2),
                    textcoords="offset points", ha="center", va="bottom", fontsize="small", color="0.25",
                    annotation_clip=False)


def heat_scale(values):
    """The unit of a heat flow [W] that suits its largest magnitude, and its factor from W."""
    top = max((abs(v) for v in values if math.isfinite(v)), default=0.0)
    for unit, factor in (("GW", 1e9), ("MW", 1e6), ("kW", 1e3)):
        if top >= factor:
            return unit, factor
    return "W", 1.0


def draw_marks(ax, marks, factor):
    for kind, start, end, _ in marks:
        if kind == "event":
            ax.axvline(start / factor, color="0.35", linestyle=":", linewidth=1.0)
        else:
            ax.axvspan(start / factor, end / factor, color="0.85", alpha=0.5, linewidth=0)


def legend_beside(ax):
    if ax.lines:
        ax.legend(loc="upper left", bbox_to_anchor=(1.02, 1.0), fontsize="small", borderaxespad=0.0)


def read_distribution(path):
    """Returns {(site, time): ([log10 M], [w])} of the sample (the chains of a quenched sample)."""
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    if not rows:
        raise ValueError(f"{path}: empty distribution file")
    header = [cell.rpartition(" [")[0] or cell for cell in rows[0]]
    try:
        it, isite, ipop, ilog, iw = (header.index(n) for n in ("time", "site", "population", "log10 M", "w(log10 M)"))
    except ValueError:
        raise ValueError(f"{path}: not a distribution file of qelt simulate") from None
    traces = {}
    for line_no, row in enumerate(rows[1:], start=2):
        if len(row) != len(header):
            raise ValueError(f"{path}:{line_no}: {len(row)} cells, expected {len(header)}")
        if row[ipop] != "sample":
            continue
        try:
            key = (row[isite], float(row[it]))
            x, w = float(row[ilog]), float(row[iw])
        except ValueError:
            raise ValueError(f"{path}:{line_no}: expected numbers for time, log10 M and w(log10 M)") from None
        traces.setdefault(key, ([], []))
        traces[key][0].append(x)
        traces[key][1].append(w)
    return traces


def plot_traces(ax, traces):
    sites = sorted({site for site, _ in traces if site != "all"}, key=lambda s: int(s))
    shown = ["all"] + (sites if len(sites) > 1 else [])
    times = sorted({t for _, t in traces})
    for k, site in enumerate(shown):
        for j, t in enumerate(times):
            if (site, t) not in traces:
                continue
            x, w = traces[(site, t)]
            shade = 0.35 + 0.65 * (j + 1) / len(times)
            label = ("overall" if site == "all" else f"site {site}") + f", {t:g} s"
            ax.plot([10.0**v for v in x], w, "-", color=f"C{k}", alpha=shade,
                    linewidth=2.0 if site == "all" else 1.2, label=label)
    # The axis covers the molecular weights that hold a visible share of some curve.
    peak = max((max(w) for _, w in traces.values() if w), default=0.0)
    visible = [v for x, w in traces.values() for v, wv in zip(x, w) if peak > 0 and wv > 1e-3 * peak]
    if visible:
        ax.set_xlim(10.0 ** (min(visible) - 0.1), 10.0 ** (max(visible) + 0.1))
    ax.set_xscale("log")
    ax.set_xlabel("M [kg/kmol]")
    ax.set_ylabel("w(log10 M) [-]")
    ax.set_ylim(bottom=0)
    ax.grid(True, alpha=0.3)
    if ax.lines:
        legend_beside(ax)


def figure(csv_path, title=None, marks=(), distribution_path=None):
    """The picture of a results file as a matplotlib figure (the caller closes it)."""
    columns, names, units = read_table(csv_path)
    traces = read_distribution(distribution_path) if distribution_path else None
    if "time" not in columns:
        raise ValueError(f"{csv_path}: no 'time' column")
    unit, factor = time_scale(columns["time"])
    t = [v / factor for v in columns["time"]]
    sites = [n[len("Mn "):] for n in names if n.startswith("Mn site ")]
    labels = ["overall"] + (sites if len(sites) > 1 else [])
    labels = [label for label in labels if finite(columns.get(f"Mn {label}", []))]
    conversions = [n for n in names if n.startswith("conversion ") and n != "conversion overall"]
    composition = [n for n in names if n.startswith("composition ") and n.endswith(" overall")]
    thermal = ("temperature" in columns and changes(columns["temperature"], 1e-3)) or (
        "heat release" in columns and changes(columns["heat release"], 0.0))

    panels = ["conversion"] + (["thermal"] if thermal else []) + ["mw", "pdi"]
    panels += ["composition"] if composition else []
    fig_rows = len(panels) + 1  # the row after the panels: Mn and dispersity against conversion
    fig_rows += 1 if traces else 0  # and the size-exclusion traces
    fig = plt.figure(figsize=(10.0, 2.6 * fig_rows))
    grid = fig.add_gridspec(fig_rows, 2)
    axes = {}
    first = None
    for row, name in enumerate(panels):
        ax = fig.add_subplot(grid[row, :], sharex=first)
        first = first or ax
        axes[name] = ax

    ax = axes["conversion"]
    for name in conversions:
        if finite(columns[name]):
            ax.plot(t, columns[name], label=name[len("conversion "):])
    ax.set_ylabel("conversion [-]")
    ax.set_ylim(bottom=0)

    if thermal:
        ax = axes["thermal"]
        ax.plot(t, columns["temperature"], color="C3", label="temperature")
        ax.set_ylabel("temperature [K]")
        if "heat release" in columns and finite(columns["heat release"]):
            twin = ax.twinx()
            flows = columns["heat release"] + columns.get("jacket duty", [])
            heat_unit, heat_factor = heat_scale(flows)
            twin.plot(t, [v / heat_factor for v in columns["heat release"]], color="C1", linestyle="--",
                      label="heat release")
            if "jacket duty" in columns:
                twin.plot(t, [v / heat_factor for v in columns["jacket duty"]], color="C0", linestyle="-.",
                          label="jacket duty")
            twin.set_ylabel(f"heat flow [{heat_unit}]")
            handles = ax.get_lines() + twin.get_lines()
            ax.legend(handles, [h.get_label() for h in handles], loc="upper left", bbox_to_anchor=(1.12, 1.0),
                      fontsize="small", borderaxespad=0.0)

    # One colour per population (overall first, then each site type); Mn solid, Mw dashed.
    for k, label in enumerate(labels):
        colour = f"C{k}"
        width = 2.0 if label == "overall" else 1.2
        for avg, style in (("Mn", "-"), ("Mw", "--")):
            name = f"{avg} {label}"
            if name in columns and finite(columns[name]):
                axes["mw"].plot(t, columns[name], style, color=colour, linewidth=width, label=name)
        name = f"dispersity {label}"
        if name in columns and finite(columns[name]):
            axes["pdi"].plot(t, columns[name], "-", color=colour, linewidth=width, label=name)
    axes["mw"].set_ylabel("molecular weight [kg/kmol]")
    axes["pdi"].set_ylabel("dispersity [-]")

    if composition:
        ax = axes["composition"]
        for k, name in enumerate(composition):
            segment = name[len("composition "):-len(" overall")]
            ax.plot(t, columns[name], "-", color=f"C{k}", label=f"{segment} cumulative")
            inst = f"instantaneous composition {segment} overall"
            if inst in columns and finite(columns[inst]):
                ax.plot(t, columns[inst], ":", color=f"C{k}", label=f"{segment} instantaneous")
        ax.set_ylabel("mole fraction [-]")
        ax.set_ylim(-0.03, 1.03)  # a little room, so that a fraction of 0 or 1 is not hidden in the frame

    for name, ax in axes.items():
        draw_marks(ax, marks, factor)
        ax.grid(True, alpha=0.3)
        if name != "thermal":
            legend_beside(ax)
    axes[panels[-1]].set_xlabel(f"time [{unit}]")
    label_marks(axes["conversion"], marks, factor)

    # Against conversion: of all monomer together when the table has it, else of the first.
    x_name = "conversion overall" if "conversion overall" in columns else (conversions[0] if conversions else None)
    ax_mn = fig.add_subplot(grid[len(panels), 0])
    ax_d = fig.add_subplot(grid[len(panels), 1])
    if x_name:
        # A charge makes the conversion jump while the chains stay as they were: no line across it.
        x = split_at_repeats(columns["time"], columns[x_name])
        for k, label in enumerate(labels):
            width = 2.0 if label == "overall" else 1.2
            if finite(columns.get(f"Mn {label}", [])):
                ax_mn.plot(x, split_at_repeats(columns["time"], columns[f"Mn {label}"]), color=f"C{k}",
                           linewidth=width, label=f"Mn {label}")
            if finite(columns.get(f"dispersity {label}", [])):
                ax_d.plot(x, split_at_repeats(columns["time"], columns[f"dispersity {label}"]), color=f"C{k}",
                          linewidth=width, label=label)
        for ax in (ax_mn, ax_d):
            ax.set_xlabel(f"{x_name} [-]")
            ax.grid(True, alpha=0.3)
    ax_mn.set_ylabel("Mn [kg/kmol]")
    ax_d.set_ylabel("dispersity [-]")

    if traces:
        plot_traces(fig.add_subplot(grid[fig_rows - 1, :]), traces)
    fig.suptitle(title or os.path.basename(csv_path))
    # tight_layout leaves no room for the title by itself: keep the top 0.45 inch for it (and
    # for the names of the charges above the top panel).
    fig.tight_layout(rect=(0.0, 0.0, 1.0, 1.0 - 0.45 / fig.get_figheight()))
    return fig


def plot(csv_path, png_path, title=None, marks=(), distribution_path=None):
    """Draws the picture of a results file into png_path (written whole or not at all)."""
    fig = figure(csv_path, title, marks, distribution_path)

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


USAGE = ("usage: plot_results.py RESULTS.csv PICTURE.png [--title TITLE] [--event TIME:LABEL]... "
         "[--window START:END:LABEL]... [--distribution DISTRIBUTION.csv]\n")


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(USAGE)
        return 2
    title, events, windows, distribution = None, [], [], None
    rest = argv[3:]
    while rest:
        if len(rest) < 2 or rest[0] not in ("--title", "--event", "--window", "--distribution"):
            sys.stderr.write(USAGE)
            return 2
        option, value, rest = rest[0], rest[1], rest[2:]
        if option == "--title":
            title = value
        elif option == "--distribution":
            distribution = value
        elif option == "--event":
            events.append(value)
        else:
            windows.append(value)
    try:
        plot(argv[1], argv[2], title, parse_marks(events, windows), distribution)
    except (OSError, ValueError) as e:
        sys.stderr.write(f"plot_results.py: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
