"""The tables a fit picture shows: each expected spectrum of a model folder (or
one given file) with its observed spectrum, as comparisons of 1-D and 2-D
tables; a multi-dimensional spectrum gives its 1-D and 2-D marginals."""
import glob
import itertools
import os

import numpy

from . import spectra
from .errors import InputError
from .residuals import Comparison, marginal

MAKES_EXPECTED = ("expected spectra (<model>_<spectrum>.txt) are written by a frequency-data run "
                  "whose FREQ block ends with OUTEXP, and by an estimation (-M) for its best "
                  "model")


class Table:
    """One panel of the picture: a 1-D or 2-D comparison and its axis labels."""

    def __init__(self, title, comparison, labels):
        self.title = title
        self.comparison = comparison
        self.labels = labels  # one per axis: rows then columns for a 2-D table


def model_name(folder):
    return os.path.basename(os.path.normpath(folder))


def expected_files(folder):
    if not os.path.isdir(folder):
        raise InputError("%s: no such folder (give the output folder of a run, <model>/)" % folder)
    name = model_name(folder)
    found = sorted(p for p in glob.glob(os.path.join(glob.escape(folder), glob.escape(name) + "_*.txt"))
                   if spectra.spectrum_of(p))
    if not found:
        raise InputError("%s: no expected spectrum %s_<spectrum>.txt: %s"
                         % (folder, os.path.join(folder, name), MAKES_EXPECTED))
    return found


def observed_candidates(expected_path):
    """Where a run read the observed spectrum of an expected file: beside its
    output folder, under the same name (a pooled spectrum, written as
    _DAFpop0.txt, is read from _DAFpooled.obs)."""
    folder = os.path.dirname(expected_path) or "."
    base = os.path.basename(expected_path)[:-len(".txt")] + ".obs"
    parent = os.path.dirname(os.path.abspath(folder))
    names = [base]
    spectrum = spectra.spectrum_of(expected_path)
    if spectrum.demes == (0,) and not spectrum.multi:
        names.append(base.replace("%spop0" % spectrum.kind, "%spooled" % spectrum.kind))
    return [os.path.join(parent, n) for n in names]


def read_pair(observed_path, expected_path, data_set=0, run=0):
    """The observed table (data set, 0 for the last) and the expected one (run, 0
    for the last) of one spectrum, with a note of which they are."""
    observed_spectrum = spectra.spectrum_of(observed_path)
    spectrum = spectra.spectrum_of(expected_path) or observed_spectrum
    if observed_spectrum and observed_spectrum.pooled:
        spectrum = observed_spectrum  # written as _DAFpop0.txt
    if spectrum is None:
        raise InputError("%s: not the name of a spectrum file (<model>_DAFpop0.txt, "
                         "<model>_jointDAFpop1_0.txt, <model>_DSFS.txt, ...)" % expected_path)
    expected_tables = spectra.read_tables(expected_path, spectrum)
    expected, run_no = spectra.pick(expected_tables, run, expected_path, "run")
    observed_tables = spectra.read_tables(observed_path, spectrum, expected.shape)
    observed, set_no = spectra.pick(observed_tables, data_set, observed_path, "data set")
    if not numpy.nansum(observed) - observed.flat[0] > 0:
        raise InputError("%s, data set %d: no sites but monomorphic ones, nothing to compare "
                         "the expected spectrum with (a file of zeros, made for an expected "
                         "spectrum without data?)" % (observed_path, set_no))
    note = []
    if len(observed_tables) > 1:
        note.append("data set %d of %d" % (set_no, len(observed_tables)))
    if len(expected_tables) > 1:
        note.append("run %d of %d" % (run_no, len(expected_tables)))
    return spectrum, observed, expected, ", ".join(note)


def folder_pairs(folder, data_set=0, run=0, only=None):
    pairs = []
    for expected_path in expected_files(folder):
        spectrum = spectra.spectrum_of(expected_path)
        if only and spectrum.name not in only:
            continue
        candidates = observed_candidates(expected_path)
        present = [c for c in candidates if os.path.isfile(c)]
        if not present:
            raise InputError("%s has no observed spectrum beside its folder: %s is missing (the "
                             "observed spectrum the run read with -d or -m; --spectrum names "
                             "the spectra to draw)" % (expected_path, " or ".join(candidates)))
        errors = []
        for observed_path in present:  # the one whose sample sizes fit
            try:
                pairs.append(read_pair(observed_path, expected_path, data_set, run))
                break
            except InputError as e:
                errors.append(str(e))
        else:
            raise InputError("; ".join(errors))
    if not pairs:
        raise InputError("%s: no expected spectrum named %s" % (folder, ", ".join(only)))
    return pairs


def tables(pairs, kind):
    """The panels of the picture, in the order of the pairs."""
    out = []
    for spectrum, observed, expected, note in pairs:
        suffix = " (%s)" % note if note else ""
        if not spectrum.multi:
            genes = [n - 1 for n in observed.shape]
            labels = [spectrum.axis_label(a, g) for a, g in enumerate(genes)]
            out.append(Table(spectrum.name + suffix, Comparison(observed, expected, kind), labels))
            continue
        demes = range(observed.ndim)
        sub = spectra.Spectrum(spectrum.name, spectrum.kind, tuple(demes))
        for d in demes:
            out.append(Table("%s, deme %d%s" % (spectrum.name, d, suffix),
                             Comparison(marginal(observed, (d,)), marginal(expected, (d,)), kind),
                             [sub.axis_label(d, observed.shape[d] - 1)]))
        for j, i in itertools.combinations(demes, 2):  # rows the higher deme, as joint files
            out.append(Table("%s, demes %d and %d%s" % (spectrum.name, i, j, suffix),
                             Comparison(marginal(observed, (j, i)).T, marginal(expected, (j, i)).T,
                                        kind),
                             [sub.axis_label(i, observed.shape[i] - 1),
                              sub.axis_label(j, observed.shape[j] - 1)]))
    return out
