"""The search picture: the runs ranked by likelihood (with the noise of the
evaluations computed again), the likelihood at every step of each search, and
each parameter's value at the end of each cycle."""
import math

import matplotlib.pyplot as plt
import numpy
from matplotlib.ticker import MaxNLocator

from . import ranking, style

LEGEND_MAX = 8  # more searches than this get no legend


def colours(runs, searches):
    """One colour per estimation, the same in every panel: the best first."""
    cycle = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    labels = [r.label for r in ranking.ranked(runs)]
    labels += [s.source for s in searches if s.source not in labels]
    return {label: cycle[k % len(cycle)] for k, label in enumerate(labels)}


def _ranking(ax, runs, colour):
    order = ranking.ranked(runs)
    for k, r in enumerate(order, 1):
        ax.plot(k, r.max_est, "o", mfc="none", color=colour[r.label], ms=4)
        if not math.isnan(r.again):
            ax.errorbar(k, r.again, yerr=0 if math.isnan(r.se) else 2 * r.se, fmt="o", ms=4,
                        color=colour[r.label], capsize=2)
    ax.plot([], [], "o", mfc="none", color="0.3", ms=4, label="MaxEstLhood (best of the search)")
    if any(not math.isnan(r.again) for r in order):
        ax.errorbar([], [], yerr=[], fmt="o", ms=4, color="0.3", capsize=2,
                    label="computed again: mean \u00b1 2 SE")
    if len(order) <= 20:  # each rank named by its estimation
        ax.set_xticks(range(1, len(order) + 1), ["%d\n%s" % (k, r.label) for k, r in
                                                 enumerate(order, 1)], fontsize=6)
    else:
        ax.xaxis.set_major_locator(MaxNLocator(integer=True))
    _max_obs(ax, runs)
    ax.set_xlabel("Rank of the estimation (1 = best)")
    ax.set_ylabel("log10 likelihood")
    ax.set_xlim(0.5, len(order) + 0.5)
    ax.legend(frameon=False, loc="best")
    title = "%d estimations ranked" % len(order)
    sentence = ranking.verdict(order)
    if sentence:
        title += ":\n" + sentence
    ax.set_title(title)


def _max_obs(ax, runs):
    """The likelihood the observed spectra reach under themselves: the ceiling."""
    ceiling = {r.max_obs for r in runs if not math.isnan(r.max_obs)}
    if len(ceiling) == 1:
        ax.axhline(ceiling.pop(), color="0.3", ls="--", lw=0.8,
                   label="MaxObsLhood (observed under itself)")
    ax.ticklabel_format(axis="y", useOffset=False, style="plain")


def _steps(ax, searches, runs, colour):
    for s in searches:
        ax.plot(numpy.arange(1, len(s.lhoods) + 1), s.lhoods, "-", marker=".", ms=3,
                label=s.source, color=colour[s.source])
    cycles = searches[0].cycles()
    for k in range(1, len(cycles)):
        if cycles[k] != cycles[k - 1]:
            ax.axvline(k + 0.5, color="0.8", lw=0.6, zorder=0)
    ax.set_xlabel("Step (one search of one parameter; grey lines: cycles of %s)"
                  % ("the first search" if len(searches) > 1 else "the search"))
    ax.set_ylabel("log10 likelihood")
    _max_obs(ax, runs)
    ax.xaxis.set_major_locator(MaxNLocator(integer=True))
    if len(searches) <= LEGEND_MAX:
        ax.legend(frameon=False, loc="lower right")
    ax.set_title("Likelihood reached at each step")


def _parameter(ax, searches, index, name, colour):
    shown = []
    for s in searches:
        values = [v[index] for v in s.per_cycle()]
        ax.plot(numpy.arange(1, len(values) + 1), values, "-o", ms=3, color=colour[s.source])
        shown.extend(values)
    positive = [v for v in shown if v > 0]
    if positive and len(positive) == len(shown) and max(positive) / min(positive) > 20:
        ax.set_yscale("log")
    ax.set_title(name)
    ax.set_xlabel("Cycle")
    ax.xaxis.set_major_locator(MaxNLocator(integer=True))


def draw(searches, runs, path, dpi=style.DPI):
    names = searches[0].names if searches else []
    columns = 3
    rows = math.ceil(len(names) / columns)
    heights = ([2.2] if len(runs) > 1 else []) + ([2.0] if searches else []) + [1.6] * rows
    fig = style.figure(style.PAGE, sum(heights))
    colour = colours(runs, searches)
    grid = fig.add_gridspec(len(heights), columns, height_ratios=heights)
    row = 0
    if len(runs) > 1:
        _ranking(fig.add_subplot(grid[row, :]), runs, colour)
        row += 1
    if searches:
        _steps(fig.add_subplot(grid[row, :]), searches, runs, colour)
        row += 1
    for k, name in enumerate(names):
        ax = fig.add_subplot(grid[row + k // columns, k % columns])
        _parameter(ax, [s for s in searches if s.names == names], k, name, colour)
        if k % columns == 0:
            ax.set_ylabel("Value at the cycle's end")
    style.save(fig, path, dpi)
