"""The model picture: each deme a band over time whose width is its size,
joined to its ancestors at its start, pulses as arrows with their
proportions, migrations as thin arrows with their rates, samples as
triangles with their numbers of genes."""
import math
import os

import matplotlib.pyplot as plt
from matplotlib.patches import FancyArrowPatch, Polygon

from . import geometry, style

SCALE_STRIP = 0.5  # room for the scale bar, in units of the distance between demes
PULSE = "black"
MIGRATION = "0.45"


def _round_size(largest):
    """A round number of individuals, at most half the largest size, for the scale bar."""
    power = 10 ** math.floor(math.log10(largest / 2))
    return max(k * power for k in (1, 2, 5) if k * power <= largest / 2)


def _bands(ax, layout, colour):
    for d in layout.graph.demes:
        x = layout.x[d.name]
        edge = layout.outline(d.name)
        points = [(x - w / 2, t) for t, w in edge] + [(x + w / 2, t) for t, w in reversed(edge)]
        ax.add_patch(Polygon(points, closed=True, facecolor=colour[d.name], edgecolor="0.2",
                             lw=0.5, alpha=0.85, zorder=1))


def _joins(ax, layout, colour):
    for j in layout.joins():
        ax.plot([j.x0, j.x1], [j.time, j.time], color=colour[j.deme], lw=2.5,
                solid_capstyle="butt", zorder=0.5)
        if j.proportion < 1:  # beside the ancestor it comes from
            ax.annotate("%.3g" % j.proportion, (j.x0, j.time), xytext=(3 if j.x1 > j.x0 else -3, 2),
                        textcoords="offset points", ha="left" if j.x1 > j.x0 else "right",
                        va="bottom", fontsize=6)


def _arrows(ax, arrows, colour, width, text):
    for a in arrows:
        ax.add_patch(FancyArrowPatch((a.x0, a.time), (a.x1, a.time), arrowstyle="-|>",
                                     mutation_scale=7, color=colour, lw=width, zorder=3,
                                     shrinkA=0, shrinkB=0))
        ax.annotate(text % a.value, ((a.x0 + a.x1) / 2, a.time), xytext=(0, 1.5),
                    textcoords="offset points", ha="center", va="bottom", fontsize=6,
                    color=colour, zorder=4)


def _samples(ax, layout):
    for x, time, genes, _ in layout.samples():
        ax.plot(x, time, marker="^", color="black", ms=5, zorder=5, clip_on=False)
        ax.annotate("%d" % genes, (x, time), xytext=(4, 1), textcoords="offset points",
                    fontsize=6, va="bottom", zorder=5)


def _scale_bar(ax, layout):
    """In the strip right of the last deme (at most half the widest band)."""
    size = _round_size(geometry.WIDEST / layout.scale)
    right = len(layout.graph.demes) - 0.4 + SCALE_STRIP - 0.1
    y = layout.top / 1.25 ** 0.5 if layout.log_time else layout.top * 0.97
    ax.plot([right - size * layout.scale, right], [y, y], color="black", lw=2,
            solid_capstyle="butt")
    ax.annotate("%g individuals" % size, (right, y), xytext=(0, -3), textcoords="offset points",
                ha="right", va="top", fontsize=6)


def draw(layout, path, title, dpi=style.DPI):
    demes = layout.graph.demes
    fig = style.figure(style.COLUMN if len(demes) <= 3 else style.PAGE, 3.6)
    title = os.path.basename(title)
    ax = fig.add_subplot()
    cycle = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    colour = {d.name: cycle[k % len(cycle)] for k, d in enumerate(demes)}
    _bands(ax, layout, colour)
    _joins(ax, layout, colour)
    _arrows(ax, layout.migrations(), MIGRATION, 0.6, "m=%.2g")
    _arrows(ax, layout.pulses(), PULSE, 1.0, "%.3g")
    _samples(ax, layout)
    _scale_bar(ax, layout)
    ax.set_xlim(-0.6, len(demes) - 0.4 + SCALE_STRIP)
    if layout.log_time:
        ax.set_yscale("log")
    ax.set_ylim(layout.bottom, layout.top)
    ax.set_xticks(range(len(demes)), [d.name for d in demes])
    ax.tick_params(axis="x", length=0)
    ax.spines["bottom"].set_visible(False)
    ax.set_ylabel("Time ago (%s)" % layout.graph.time_units)
    ax.set_title(title, fontsize=8)
    fig.supxlabel("width: size; \u25b2 samples (genes); arrows: pulses (proportion),\n"
                  "migrations forward in time (m = rate per generation)", fontsize=6)
    style.save(fig, path, dpi)
