"""Reading an estimation's outputs: the search steps of <model>.brent_lhoods,
the best lines of <model>.bestlhoods, and the table all.bestlhoods of the
guide's collect.sh (a File column first, the likelihoods computed again and
their standard errors last)."""
import glob
import math
import os

from .errors import InputError, text_of

MAKES_ESTIMATION = "written by an estimation (-M)"
MAKES_COLLECTED = "written by the guide's collect.sh"
NOT_PARAMETERS = {"Param#", "File", "Rescaling_Factor", "MaxEstLhood", "MaxObsLhood",
                  "LhoodComputedAgain", "LhoodAgainSE"}


def _lines(path):
    return [(n, line.split("\t")) for n, line in enumerate(text_of(path).split("\n"), 1)
            if line.strip()]


def _value(path, number, text):
    if text in ("NA", ""):
        return math.nan
    try:
        return float(text)
    except ValueError:
        raise InputError('%s, line %d: "%s" is not a number' % (path, number, text))


class Search:
    """One estimation's steps: at each, the parameter searched, the values of
    every parameter after it and the likelihood reached."""

    def __init__(self, source, names):
        self.source = source
        self.names = names            # the parameters, in column order
        self.searched = []            # Param# of each step
        self.values = []              # per step: one value per name
        self.lhoods = []              # per step: log10 likelihood reached

    def cycles(self):
        """The cycle (from 1) of each step: a cycle searches the parameters in
        their order, so a step whose parameter does not come after the one
        before starts the next cycle."""
        out, cycle, last = [], 0, None
        for j in self.searched:
            if last is None or j <= last:
                cycle += 1
            out.append(cycle)
            last = j
        return out

    def per_cycle(self):
        """The values of the parameters at the end of each cycle."""
        cycles = self.cycles()
        return [self.values[k] for k in range(len(cycles))
                if k + 1 == len(cycles) or cycles[k + 1] != cycles[k]]


def read_searches(path):
    """Every estimation of a .brent_lhoods file: a header line starts each."""
    searches = []
    for number, words in _lines(path):
        if words[0] == "Param#":
            columns = words
            end = words.index("MaxEstLhood") if "MaxEstLhood" in words else len(words)
            keep = [k for k in range(1, end) if words[k] not in NOT_PARAMETERS]
            searches.append(Search(len(searches) + 1, [words[k] for k in keep]))
            continue
        if not searches:
            raise InputError("%s, line %d: a step before the header line" % (path, number))
        search = searches[-1]
        if len(words) < end + 1:
            raise InputError("%s, line %d: %d columns, not the %d of %s up to MaxEstLhood"
                             % (path, number, len(words), end + 1, path))
        search.searched.append(int(_value(path, number, words[0])))
        search.values.append([_value(path, number, words[k]) for k in keep])
        search.lhoods.append(_value(path, number, words[end]))
    # Named as the lines of the folder's .bestlhoods are (read_runs).
    folder = os.path.normpath(os.path.dirname(path) or ".")
    for s in searches:
        s.source = folder if len(searches) == 1 else "%s #%d" % (folder, s.source)
    return [s for s in searches if s.lhoods]


class Run:
    """One estimation's best line: its values and likelihoods; `again` and `se`
    are the likelihood computed again and its standard error (NaN where it was
    not computed again)."""

    def __init__(self, label, values, max_est, max_obs, again=math.nan, se=math.nan):
        self.label = label
        self.values = values          # name -> value
        self.max_est = max_est
        self.max_obs = max_obs
        self.again = again
        self.se = se


def read_runs(path, label):
    """The lines of a .bestlhoods file or of all.bestlhoods."""
    lines = _lines(path)
    if not lines:
        raise InputError("%s: empty" % path)
    header = lines[0][1]
    for needed in ("MaxEstLhood", "MaxObsLhood"):
        if needed not in header:
            raise InputError("%s: no column %s in its header line" % (path, needed))
    runs = []
    for number, words in lines[1:]:
        if len(words) != len(header):
            raise InputError("%s, line %d: %d columns, the header has %d"
                             % (path, number, len(words), len(header)))
        cell = dict(zip(header, words))
        values = {name: _value(path, number, cell[name]) for name in header
                  if name not in NOT_PARAMETERS}
        if cell.get("File"):  # the folder of the estimation, as its search is named
            name = os.path.normpath(os.path.join(os.path.dirname(path), os.path.dirname(cell["File"])))
        else:
            name = label if len(lines) == 2 else "%s #%d" % (label, len(runs) + 1)
        runs.append(Run(name, values, _value(path, number, cell["MaxEstLhood"]),
                        _value(path, number, cell["MaxObsLhood"]),
                        _value(path, number, cell.get("LhoodComputedAgain", "NA")),
                        _value(path, number, cell.get("LhoodAgainSE", "NA"))))
    return runs


def read_inputs(paths):
    """The searches and the runs of the folders (or files) given: a model's
    output folder (<model>/ with <model>.brent_lhoods, <model>.bestlhoods), or
    the folder of collect.sh with all.bestlhoods, whose File column leads to
    the searches."""
    searches, runs = [], []
    for path in paths:
        if os.path.isfile(path):
            files = [path]
        elif os.path.isdir(path):
            name = os.path.basename(os.path.normpath(path))
            files = [f for f in (os.path.join(path, name + ".brent_lhoods"),
                                 os.path.join(path, name + ".bestlhoods"),
                                 os.path.join(path, "all.bestlhoods")) if os.path.isfile(f)]
            if not files:
                raise InputError("%s: no %s.brent_lhoods nor %s.bestlhoods (%s), nor "
                                 "all.bestlhoods (%s from many estimations)"
                                 % (path, os.path.join(path, name), os.path.join(path, name),
                                    MAKES_ESTIMATION, MAKES_COLLECTED))
        else:
            raise InputError("%s: no such folder or file" % path)
        for f in files:
            if f.endswith(".brent_lhoods"):
                searches.extend(read_searches(f))
            elif os.path.basename(f) == "all.bestlhoods":
                collected = read_runs(f, f)
                runs.extend(collected)
                searches.extend(_searches_of(os.path.dirname(f), collected))
            elif f.endswith(".bestlhoods"):
                runs.extend(read_runs(f, os.path.normpath(os.path.dirname(f) or ".")))
            else:
                raise InputError("%s: neither a .brent_lhoods nor a .bestlhoods file" % f)
    return searches, runs


def _searches_of(folder, runs):
    """The searches beside the .bestlhoods files that all.bestlhoods names."""
    out = []
    for run in runs:
        name = os.path.basename(run.label)
        out.extend(read_searches(trace) for trace in
                   glob.glob(os.path.join(glob.escape(run.label), glob.escape(name) + ".brent_lhoods")))
    return [s for searches in out for s in searches]
