"""The fit picture: for each table, observed and expected counts with their
residuals; 1-D tables as counts on a log axis over residuals, 2-D tables as
three heat maps. Masked cells are grey."""
import copy

import matplotlib
import numpy
from matplotlib.colors import LogNorm, Normalize
from matplotlib.patches import Patch
from matplotlib.ticker import LogFormatterSciNotation, MaxNLocator

from . import style
from .residuals import RESIDUALS

MASKED = "0.85"      # grey of masked cells
OBSERVED = "black"
EXPECTED = "#c0392b"


def _heights(tables):
    return [2.3 if t.comparison.observed.ndim == 1 else 2.2 for t in tables]


def _title(table):
    c = table.comparison
    text = "%s: %.6g sites compared" % (table.title, numpy.nansum(c.observed[~c.mask]))
    if c.sites_left_out > 0:
        text += ", %.6g in masked cells left out" % c.sites_left_out
    return text


def _shade_masked(ax, mask):
    for k in numpy.flatnonzero(mask):
        ax.axvspan(k - 0.5, k + 0.5, color=MASKED, lw=0, zorder=0)


def draw_1d(subfig, table):
    c = table.comparison
    top, bottom = subfig.subplots(2, 1, sharex=True, height_ratios=[2, 1])
    k = numpy.arange(c.observed.size)
    shown = ~c.mask
    _shade_masked(top, c.mask)
    top.plot(k[shown], c.expected[shown], "-", color=EXPECTED, label="expected", zorder=2)
    top.plot(k[shown & (c.observed > 0)], c.observed[shown & (c.observed > 0)], "o", ms=3,
             color=OBSERVED, label="observed", zorder=3)
    top.set_yscale("log")
    # label the steps between powers of ten too when the counts span few of them
    top.yaxis.set_minor_formatter(LogFormatterSciNotation(labelOnlyBase=False,
                                                          minor_thresholds=(2, 0.4)))
    top.set_ylabel("Sites")
    handles, labels = top.get_legend_handles_labels()
    if c.mask.any():
        handles.append(Patch(color=MASKED, label="masked"))
    top.legend(handles=handles, frameon=False, loc="upper right")
    _shade_masked(bottom, c.mask)
    bottom.axhline(0, color="0.3", lw=0.6)
    bottom.bar(k[shown], c.residual[shown], width=0.6, color="#2c6fbb")
    bottom.set_ylabel(RESIDUALS[c.kind].replace(" ", "\n", 1), fontsize=7)
    bottom.set_xlabel(table.labels[0])
    bottom.xaxis.set_major_locator(MaxNLocator(integer=True))
    bottom.set_xlim(-0.5, c.observed.size - 0.5)
    subfig.suptitle(_title(table), fontsize=8)


def _map(ax, values, cmap, norm, table, first):
    image = ax.imshow(numpy.ma.masked_invalid(values), origin="lower", cmap=cmap, norm=norm,
                      aspect="auto", interpolation="nearest")
    ax.set_xlabel(table.labels[1])
    if first:
        ax.set_ylabel(table.labels[0])
    ax.xaxis.set_major_locator(MaxNLocator(integer=True))
    ax.yaxis.set_major_locator(MaxNLocator(integer=True))
    return image


def draw_2d(subfig, table):
    c = table.comparison
    axes = subfig.subplots(1, 3)
    counts = numpy.concatenate([c.observed[~c.mask], c.expected[~c.mask]])
    positive = counts[counts > 0]
    low, high = (positive.min(), positive.max()) if positive.size else (0.1, 1.0)
    norm = LogNorm(vmin=low, vmax=max(high, low * 10))
    counts_map = copy.copy(matplotlib.colormaps["viridis"])
    counts_map.set_bad(MASKED)
    counts_map.set_under("white")  # an observed 0 in a compared cell
    observed = numpy.where(c.mask, numpy.nan, numpy.where(c.observed > 0, c.observed, low / 10))
    for ax, values, name in ((axes[0], observed, "Observed"), (axes[1], c.expected, "Expected")):
        image = _map(ax, values, counts_map, norm, table, ax is axes[0])
        ax.set_title(name)
    subfig.colorbar(image, ax=axes[:2], label="Sites", extend="min", shrink=0.9)
    limit = numpy.nanmax(numpy.abs(c.residual)) if numpy.isfinite(c.residual).any() else 1.0
    diverging = copy.copy(matplotlib.colormaps["RdBu_r"])
    diverging.set_bad(MASKED)
    image = _map(axes[2], c.residual, diverging, Normalize(-limit, limit), table, False)
    axes[2].set_title("Residual")
    subfig.colorbar(image, ax=axes[2], label=RESIDUALS[c.kind], shrink=0.9)
    subfig.suptitle(_title(table) + " (grey: masked)", fontsize=8)


def draw(tables, path, dpi=style.DPI):
    wide = any(t.comparison.observed.ndim == 2 for t in tables)
    heights = _heights(tables)
    fig = style.figure(style.PAGE if wide else style.COLUMN, sum(heights))
    subfigs = fig.subfigures(len(tables), 1, height_ratios=heights, squeeze=False)[:, 0]
    for subfig, table in zip(subfigs, tables):
        (draw_1d if table.comparison.observed.ndim == 1 else draw_2d)(subfig, table)
    style.save(fig, path, dpi)
