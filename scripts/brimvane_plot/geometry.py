"""Where the parts of a model drawing go, as numbers: demes side by side in
the file's order, time upwards; each deme a band centred on its position
whose width is its size (one scale for all demes), joined to its ancestors at
its start; pulses and migrations as arrows between the bands' edges; samples
at their times."""
import math
from dataclasses import dataclass

WIDEST = 0.8  # the widest band, in units of the distance between two demes


@dataclass
class Join:
    """A deme's start: a line from its ancestor's edge to its own centre."""
    ancestor: str
    deme: str
    x0: float
    x1: float
    time: float
    proportion: float


@dataclass
class Arrow:
    kind: str    # "pulse" or "migration"
    source: str
    dest: str
    x0: float    # from the source band's edge
    x1: float    # to the dest band's edge
    time: float
    value: float  # proportion of a pulse, rate of a migration


class Layout:
    def __init__(self, graph, log_time=False):
        self.graph = graph
        self.log_time = log_time
        self.x = {d.name: float(k) for k, d in enumerate(graph.demes)}
        sizes = [s for d in graph.demes for e in d.epochs for s in (e.start_size, e.end_size)]
        self.scale = WIDEST / max(sizes)  # width per individual
        self.bottom, self.top = self._time_range()

    def _time_range(self):
        g = self.graph
        times = [t for d in g.demes for t in [d.start_time] + [e.end_time for e in d.epochs]]
        times += [p.time for p in g.pulses] + [s.time for s in g.samples]
        times += [t for m in g.migrations for t in (m.start_time, m.end_time)]
        finite = [t for t in times if math.isfinite(t) and t > 0]
        oldest = max(finite) if finite else 1.0
        if not self.log_time:
            return 0.0, oldest * 1.25
        # A log axis shows time 0 at its bottom: a tenth of the most recent
        # time, and at least two powers of ten below the oldest.
        recent = min(finite) / 10 if finite else 0.1
        return min(recent, oldest / 100), oldest * 3

    def width(self, deme, time):
        """The band's width at a time, 0 outside the deme's life."""
        size = self.graph.deme(deme).size_at(time)
        return 0.0 if size is None else size * self.scale

    def outline(self, deme, points=40):
        """(time, width) along the band from its top (its start, or the top of
        the picture) to its end; growth is followed by `points` steps an epoch."""
        d = self.graph.deme(deme)
        out = []
        for e in d.epochs:
            start = min(e.start_time, self.top)
            end = max(e.end_time, self.bottom if self.log_time else e.end_time)
            steps = 1 if e.start_size == e.end_size else points
            for k in range(steps + 1):
                if self.log_time:
                    t = start * (end / start) ** (k / steps)
                else:
                    t = start + (end - start) * k / steps
                out.append((t, e.size_at(t) * self.scale))
        return out

    def edge(self, deme, toward, time):
        """The x of a band's edge at a time, on the side of x `toward`."""
        x = self.x[deme]
        half = self.width(deme, time) / 2
        return x + half if toward > x else x - half

    def joins(self):
        out = []
        for d in self.graph.demes:
            if not math.isfinite(d.start_time):
                continue
            for a, p in zip(d.ancestors, d.proportions):
                out.append(Join(a, d.name, self.edge(a, self.x[d.name], d.start_time),
                                self.x[d.name], d.start_time, p))
        return out

    def arrow(self, kind, source, dest, time, value):
        x0 = self.edge(source, self.x[dest], time)
        x1 = self.edge(dest, self.x[source], time)
        return Arrow(kind, source, dest, x0, x1, time, value)

    def pulses(self):
        return [self.arrow("pulse", s, p.dest, p.time, f)
                for p in self.graph.pulses for s, f in zip(p.sources, p.proportions)]

    def migration_time(self, k):
        """Where the arrow of migration k (of M) is drawn within its time span:
        (k + 1) / (M + 1) of the way up, so that no two arrows overlap where
        their spans do (the two directions of a pair among them)."""
        m = self.graph.migrations[k]
        older = min(m.start_time, self.top)
        younger = max(m.end_time, self.bottom)
        f = (k + 1) / (len(self.graph.migrations) + 1)
        if self.log_time:
            return younger * (older / younger) ** f
        return younger + (older - younger) * f

    def migrations(self):
        return [self.arrow("migration", m.source, m.dest, self.migration_time(k), m.rate)
                for k, m in enumerate(self.graph.migrations)]

    def samples(self):
        """(x, time, genes, deme) of each sample; at time 0 on a log axis, its bottom."""
        return [(self.x[s.deme], max(s.time, self.bottom), s.genes, s.deme)
                for s in self.graph.samples]
