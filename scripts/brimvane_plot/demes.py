"""A Demes model (YAML) as plain objects: demes with their epochs, migrations
and pulses in generations, and the samples the program records in the
metadata (deme, genes, time). The program writes its models resolved; the
defaults a hand-written file may leave out are filled in as the Demes
format resolves them."""
import math
from dataclasses import dataclass

import yaml

from .errors import InputError


@dataclass
class Epoch:
    start_time: float
    end_time: float
    start_size: float
    end_size: float
    size_function: str

    def size_at(self, time):
        """The size at a time within the epoch (start_time >= time >= end_time)."""
        if self.start_size == self.end_size or math.isinf(self.start_time):
            return self.end_size
        x = (self.start_time - time) / (self.start_time - self.end_time)  # 0 at start, 1 at end
        if self.size_function == "linear":
            return self.start_size + (self.end_size - self.start_size) * x
        return self.start_size * (self.end_size / self.start_size) ** x


@dataclass
class Deme:
    name: str
    start_time: float
    ancestors: list
    proportions: list
    epochs: list

    @property
    def end_time(self):
        return self.epochs[-1].end_time

    def size_at(self, time):
        """The size at a time of the deme's life, None outside it."""
        if not self.end_time <= time <= self.start_time:
            return None
        for epoch in self.epochs:
            if time >= epoch.end_time:
                return epoch.size_at(time)
        return None


@dataclass
class Migration:
    source: str
    dest: str
    rate: float
    start_time: float
    end_time: float


@dataclass
class Pulse:
    sources: list
    dest: str
    time: float
    proportions: list


@dataclass
class Sample:
    deme: str
    genes: int
    time: float


@dataclass
class Graph:
    demes: list  # in the file's order
    migrations: list
    pulses: list
    samples: list
    time_units: str

    def deme(self, name):
        for d in self.demes:
            if d.name == name:
                return d
        raise InputError("no deme %s in the model" % name)


def _time(value):
    if isinstance(value, str) and value.strip().lower() in ("infinity", ".inf", "inf"):
        return math.inf
    return float(value)


def _deme(raw, known, scale, where):
    name = raw.get("name")
    if not name:
        raise InputError("%s: a deme without a name" % where)
    ancestors = list(raw.get("ancestors") or [])
    proportions = [float(p) for p in raw.get("proportions") or ([1.0] if len(ancestors) == 1 else [])]
    if "start_time" in raw:
        start = _time(raw["start_time"]) * scale
    elif len(ancestors) == 1 and ancestors[0] in known:
        start = known[ancestors[0]].end_time
    elif not ancestors:
        start = math.inf
    else:
        raise InputError("%s: deme %s has no start_time" % (where, name))
    epochs, previous, older = [], None, start
    raws = raw.get("epochs") or [{}]
    for k, e in enumerate(raws):
        end = _time(e["end_time"]) * scale if "end_time" in e else (0.0 if k == len(raws) - 1 else None)
        if end is None:
            raise InputError("%s: epoch %d of deme %s has no end_time" % (where, k + 1, name))
        start_size = e.get("start_size", previous.end_size if previous else e.get("end_size"))
        end_size = e.get("end_size", start_size)
        if start_size is None:
            raise InputError("%s: epoch %d of deme %s has no size" % (where, k + 1, name))
        function = e.get("size_function", "constant" if start_size == end_size else "exponential")
        previous = Epoch(older, end, float(start_size), float(end_size), function)
        epochs.append(previous)
        older = end
    return Deme(name, start, ancestors, proportions, epochs)


def _migrations(raws, demes, scale):
    out = []
    for m in raws:
        pairs = ([(m["source"], m["dest"])] if "source" in m else
                 [(a, b) for a in m.get("demes", []) for b in m.get("demes", []) if a != b])
        for source, dest in pairs:
            s, d = demes[source], demes[dest]
            start = _time(m["start_time"]) * scale if "start_time" in m else min(s.start_time, d.start_time)
            end = _time(m["end_time"]) * scale if "end_time" in m else max(s.end_time, d.end_time)
            out.append(Migration(source, dest, float(m["rate"]), start, end))
    return out


def read(path):
    try:
        with open(path) as f:
            raw = yaml.safe_load(f)
    except OSError as e:
        raise InputError("%s: %s" % (path, e.strerror))
    except UnicodeDecodeError:
        raise InputError("%s: not a text file" % path)
    except yaml.YAMLError as e:
        raise InputError("%s: not a YAML file: %s" % (path, e))
    if not isinstance(raw, dict) or not raw.get("demes"):
        raise InputError("%s: not a Demes model (no demes)" % path)
    units = raw.get("time_units", "generations")
    # Times in generations where the file says how long one is; else in its units.
    converted = units != "generations" and raw.get("generation_time")
    scale = 1.0 / float(raw["generation_time"]) if converted else 1.0
    demes = {}
    try:
        for d in raw["demes"]:
            demes[d.get("name")] = _deme(d, demes, scale, path)
        migrations = _migrations(raw.get("migrations") or [], demes, scale)
        pulses = [Pulse(list(p["sources"]), p["dest"], _time(p["time"]) * scale,
                        [float(x) for x in p["proportions"]]) for p in raw.get("pulses") or []]
    except (KeyError, TypeError, ValueError) as e:
        raise InputError("%s: not a Demes model the drawing reads: %s %s"
                         % (path, type(e).__name__, e))
    meta = raw.get("metadata") or {}
    samples = [Sample(s["deme"], int(s["genes"]), _time(s.get("time", 0)) * scale)
               for s in (meta.get("samples") or []) if isinstance(s, dict) and "deme" in s]
    return Graph(list(demes.values()), migrations, pulses, samples,
                 "generations" if converted else units)
