"""Reading the spectrum files the program writes: observed spectra (.obs) and
expected spectra (.txt), 1-D, joint and multi-dimensional.

Every file is a sequence of tables (data sets of an observed file, runs of an
expected one). A table is a numpy array whose axis k counts the derived (or
minor) alleles of one deme: 1-D (n + 1), joint (n_i + 1, n_j + 1), rows
deme i, or multi-dimensional (n_0 + 1, ..., n_D-1 + 1), deme 0 slowest."""
import os
import re

import numpy

from .errors import InputError, text_of

# <model>_<spectrum>.<ext>: the spectrum part of a name, and what it says.
NAME = re.compile(r"_(?P<spectrum>(?P<joint>joint)?(?P<kind>DAF|MAF)pop(?P<i>\d+)(_(?P<j>\d+))?"
                  r"|(?P<multi>DSFS|MSFS)|(?P<pooled>DAF|MAF)pooled)(?P<asc>-asc\d+)?\.(obs|txt)$")


class Spectrum:
    """What a file name says: the kind of spectrum and the demes on its axes."""

    def __init__(self, name, kind, demes, multi=False, pooled=False):
        self.name = name      # e.g. jointDAFpop1_0, DAFpop0, DSFS
        self.kind = kind      # "DAF" or "MAF"
        self.demes = demes    # deme of each axis: (i, j) for a joint table
        self.multi = multi
        self.pooled = pooled

    def axis_label(self, axis, genes):
        allele = "Derived" if self.kind == "DAF" else "Minor"
        where = "the pooled sample" if self.pooled else "deme %d" % self.demes[axis]
        return "%s alleles in %s\n(of %d genes)" % (allele, where, genes)


def spectrum_of(path):
    """The spectrum a file name holds, or None for a file of another kind."""
    m = NAME.search(os.path.basename(path))
    if not m:
        return None
    if m.group("multi"):
        return Spectrum(m.group("multi") + (m.group("asc") or ""),
                        "DAF" if m.group("multi") == "DSFS" else "MAF", None, multi=True)
    if m.group("pooled"):
        return Spectrum(m.group("spectrum") + (m.group("asc") or ""), m.group("pooled"), (0,),
                        pooled=True)
    demes = (int(m.group("i")), int(m.group("j"))) if m.group("joint") else (int(m.group("i")),)
    return Spectrum(m.group("spectrum") + (m.group("asc") or ""), m.group("kind"), demes)


def _number(text):
    try:
        return float(text)
    except ValueError:
        return None


def _rows(path):
    """The data rows of a file: (line number, row label or None, numbers),
    without the count line and the label lines; and the sample sizes line of a
    multi-dimensional file, if any."""
    lines = text_of(path).splitlines()
    rows, sizes, after_count = [], None, False
    for number, line in enumerate(lines, 1):
        words = line.split()
        if not words:
            continue
        if "observation" in line:
            after_count = "demes and sample sizes" in line
            continue
        if after_count:  # the line of the number of demes and their sizes
            after_count = False
            sizes = [int(float(w)) for w in words[1:]]
            continue
        label = None
        if _number(words[0]) is None:
            label, words = words[0], words[1:]
        values = [_number(w) for w in words]
        if not values or None in values:
            continue  # a label line
        rows.append((number, label, values))
    return rows, sizes


def read_tables(path, spectrum, shape=None):
    """The tables of a file, in order. The shape comes from the file's own
    labels and sizes (the program writes them in expected files) unless given
    (an observed file read against an expected one)."""
    rows, sizes = _rows(path)
    if not rows:
        raise InputError("%s: no spectrum in the file" % path)
    if spectrum.multi:
        shape = shape or tuple(n + 1 for n in sizes or [])
        if not shape:
            raise InputError("%s: no line of the number of demes and their sample sizes" % path)
        values = [v for _, _, vs in rows for v in vs]
    elif len(spectrum.demes) == 1:
        shape = shape or (len(rows[0][2]),)
        values = [v for _, _, vs in rows for v in vs]
    else:
        if shape is None:
            labels = [label or "" for _, label, _ in rows]
            per_table = 1 + max(int(l.rsplit("_", 1)[1]) for l in labels if re.match(r"d\d+_\d+$", l))
            shape = (per_table, len(rows[0][2]))
        values = []
        for number, label, vs in rows:
            if len(vs) != shape[1]:
                raise InputError("%s, line %d: %d values in a row of a table of %d columns"
                                 % (path, number, len(vs), shape[1]))
            values.extend(vs)
    size = int(numpy.prod(shape))
    if len(values) % size:
        raise InputError("%s: %d values do not make tables of %s cells (%s genes): the sample "
                         "sizes of the file and of the expected spectrum differ"
                         % (path, len(values), size, " x ".join(str(n - 1) for n in shape)))
    return [numpy.array(values[k:k + size]).reshape(shape) for k in range(0, len(values), size)]


def pick(tables, number, path, what):
    """Table `number` (counted from 1; 0 for the last) of a file."""
    if number == 0:
        return tables[-1], len(tables)
    if not 1 <= number <= len(tables):
        raise InputError("%s holds %d %ss: there is no %s %d" % (path, len(tables), what, what, number))
    return tables[number - 1], number
