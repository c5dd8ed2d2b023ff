"""The look shared by every picture: sizes for a printed column or page, type
sizes legible at that size, and writing by the extension of the -o name."""
import os

import matplotlib

matplotlib.use("Agg")  # files only: no display needed
import matplotlib.pyplot as plt  # noqa: E402

from .errors import InputError  # noqa: E402

FORMATS = (".png", ".svg", ".pdf")
COLUMN = 3.5   # inches: one column of a two-column page
PAGE = 7.0     # inches: the width of the page
DPI = 300      # of a PNG file

RC = {
    "font.size": 8,
    "axes.titlesize": 8,
    "axes.labelsize": 8,
    "xtick.labelsize": 7,
    "ytick.labelsize": 7,
    "legend.fontsize": 7,
    "figure.titlesize": 9,
    "axes.spines.top": False,
    "axes.spines.right": False,
    "lines.linewidth": 1.2,
    "svg.fonttype": "none",   # text stays text in an SVG file
    "pdf.fonttype": 42,       # and in a PDF file
}


def check_output(path):
    extension = os.path.splitext(path)[1].lower()
    if extension not in FORMATS:
        raise InputError("-o %s: the picture is written as PNG, SVG or PDF by the name's "
                         "extension (.png, .svg, .pdf)" % path)
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder):
        raise InputError("-o %s: no folder %s" % (path, folder))


def figure(width, height):
    """A figure of a fixed size in inches (the PNG is width x DPI pixels wide)."""
    plt.rcParams.update(RC)
    return plt.figure(figsize=(width, height), layout="constrained")


def save(fig, path, dpi=DPI):
    try:
        fig.savefig(path, dpi=dpi)
    except OSError as e:
        raise InputError("-o %s: %s" % (path, e.strerror))
    finally:
        plt.close(fig)
