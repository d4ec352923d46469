#!/usr/bin/env python3
"""Draws the figures that trax-run and compare_bench describe as JSON.

usage: draw_figures.py [--check] [--] FIGURE.json...

Every FIGURE.json becomes FIGURE.pdf (vector) and FIGURE.png (200 dpi) beside
it. The JSON holds everything the figure shows: the series with their legend
labels (already ordered and scored), shaded ranges, marks, axis names and
limits. Edit it and run this script again to redraw. --check only tells
whether matplotlib can be imported (exit status 3 when it cannot).
"""

import json
import math
import sys
import textwrap

NO_MATPLOTLIB = 3
PNG_DPI = 200

try:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError as error:
    print(f"draw_figures.py: {sys.executable}: {error}", file=sys.stderr)
    sys.exit(NO_MATPLOTLIB)

# Ten well separated colours and four line styles, both changing from one
# style to the next: curves that coincide still show each other, and a
# colour that returns after ten comes with another line style.
COLOURS = plt.get_cmap("tab10").colors
LINE_STYLES = ["-", "--", "-.", ":"]
MARKERS = ["o", "s", "^", "D", "v", "P", "X", "*", "<", ">"]


def colour_of(style):
    return COLOURS[style % len(COLOURS)]


def line_style_of(style):
    return LINE_STYLES[(style + style // len(COLOURS)) % len(LINE_STYLES)]


def marker_of(style):
    return MARKERS[(style + style // len(COLOURS)) % len(MARKERS)]


def values(items):
    return [math.nan if v is None else v for v in items]


def draw(data, stem):
    wide = data.get("wide", False)
    fig, ax = plt.subplots(figsize=(9.0, 3.2) if wide else (5.2, 3.9))
    for band in data.get("bands", []):
        ax.axvspan(band["from"], band["to"], color=band["colour"], alpha=0.3, linewidth=0,
                   label=band["label"] or None, zorder=0)
    y_low, y_high = data["y_range"]
    for marks in data.get("marks", []):
        top = y_low + 0.06 * (y_high - y_low) if marks["tick"] else y_high
        ax.vlines(values(marks["x"]), y_low, top, colors=marks["colour"],
                  linewidth=1.6 if marks["tick"] else 0.7, label=marks["label"] or None, zorder=1)
    for level in data.get("levels", []):
        ax.axhline(level["y"], color="0.45", linestyle="--", linewidth=0.9,
                   label=level["label"] or None, zorder=1)
    others = ax.get_legend_handles_labels()
    count = len(data["series"])
    for i, s in enumerate(data["series"]):
        style = s.get("style", 0)
        if data["kind"] == "points":
            # Smaller down the legend, so that points on the same spot stay visible.
            size = (90 - 50 * i / max(1, count - 1)) * s.get("width", 1)
            ax.scatter(values(s["x"]), values(s["y"]), s=size, color=colour_of(style),
                       marker=marker_of(style), label=s["label"], zorder=3 + s.get("layer", 0),
                       edgecolors="black", linewidths=0.4, clip_on=False)
        else:
            ax.plot(values(s["x"]), values(s["y"]), color=colour_of(style), linestyle=line_style_of(style),
                    linewidth=1.4 * s.get("width", 1), label=s["label"], zorder=3 + s.get("layer", 0))
    ax.set_xlim(*data["x_range"])
    ax.set_ylim(y_low, y_high)
    ax.set_title(data["title"], fontsize=10)
    ax.set_xlabel(data["x_label"])
    ax.set_ylabel(data["y_label"])
    ax.grid(True, color="0.88", linewidth=0.6)
    ax.set_axisbelow(True)
    handles, labels = ax.get_legend_handles_labels()
    # The series first, in their order, then shades, marks and levels, each
    # of those once per label.
    keep = [i for i, h in enumerate(handles) if h not in others[0]]
    rest = [i for i, h in enumerate(handles) if h in others[0] and labels[i] not in labels[:i]]
    handles, labels = [handles[i] for i in keep + rest], [labels[i] for i in keep + rest]
    if handles:
        # Outside the axes, so that it never covers a curve.
        legend = ax.legend(handles, labels, loc="upper left", bbox_to_anchor=(1.02, 1.0), borderaxespad=0,
                           frameon=False, fontsize=8, ncol=2 if len(handles) > 20 else 1)
        if data["kind"] == "points":
            for handle in legend.legendHandles:
                if hasattr(handle, "set_sizes"):
                    handle.set_sizes([40])
    if data.get("note"):
        ax.annotate(textwrap.fill(data["note"], 110 if wide else 80), xy=(0, 0), xycoords="axes fraction",
                    xytext=(0, -36), textcoords="offset points", va="top", fontsize=8)
    fig.savefig(stem + ".pdf", bbox_inches="tight", metadata={"CreationDate": None})
    fig.savefig(stem + ".png", dpi=PNG_DPI, bbox_inches="tight")
    plt.close(fig)


def main(arguments):
    if arguments[:1] == ["--check"]:
        return 0
    if arguments[:1] == ["--"]:
        arguments = arguments[1:]
    # Labels are names (sequences, trackers, commands): plain text, a "$" a dollar sign.
    plt.rcParams.update({"font.size": 9, "pdf.fonttype": 42, "ps.fonttype": 42, "text.parse_math": False})
    failed = False
    for path in arguments:
        stem = path[:-5] if path.endswith(".json") else path
        try:
            with open(path, encoding="utf-8") as f:
                data = json.load(f)
            draw(data, stem)
        except Exception as error:  # one bad figure does not stop the others
            plt.close("all")
            # The whole message on one line, whatever its own line breaks.
            message = " ".join(str(error).split()) or repr(error)
            print(f"draw_figures.py: {path}: {type(error).__name__}: {message}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
