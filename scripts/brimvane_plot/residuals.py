"""Observed against expected spectra: the cells compared, the expected counts
and the residuals.

The expected files hold proportions among polymorphic sites. They become
counts by the one factor that makes them add up to the observed sites over the
cells compared (the multinomial scaling). A cell is left out (masked) when it
is the monomorphic one (no derived or minor allele on any axis), when the
model gives it no sites (a fixed-in-sample corner, a cell beyond the folded
range, a cell no simulated genealogy reached), or when a value is not a
number."""
import numpy

RESIDUALS = {
    "anscombe": "Anscombe residual",
    "pearson": "(observed \u2212 expected) / \u221aexpected",
}


def masked_cells(observed, expected):
    mask = ~numpy.isfinite(observed) | ~numpy.isfinite(expected) | (expected <= 0)
    mask.flat[0] = True
    return mask


def expected_counts(observed, expected, mask):
    """The expected proportions scaled to the observed sites of the unmasked cells."""
    total = expected[~mask].sum()
    scale = observed[~mask].sum() / total if total > 0 else 0.0
    return expected * scale


def anscombe(observed, expected):
    """Anscombe residual of Poisson counts: 3/2 (o^(2/3) - e^(2/3)) / e^(1/6)."""
    return 1.5 * (numpy.cbrt(observed) ** 2 - numpy.cbrt(expected) ** 2) / expected ** (1.0 / 6)


def pearson(observed, expected):
    return (observed - expected) / numpy.sqrt(expected)


def residuals(observed, expected, kind):
    return {"anscombe": anscombe, "pearson": pearson}[kind](observed, expected)


class Comparison:
    """One table of observed counts against the model's, with its residuals;
    masked cells hold NaN in `expected` and `residual`."""

    def __init__(self, observed, proportions, kind="anscombe"):
        self.observed = numpy.asarray(observed, dtype=float)
        proportions = numpy.asarray(proportions, dtype=float)
        self.mask = masked_cells(self.observed, proportions)
        counts = expected_counts(self.observed, proportions, self.mask)
        self.expected = numpy.where(self.mask, numpy.nan, counts)
        with numpy.errstate(all="ignore"):
            self.residual = numpy.where(self.mask, numpy.nan,
                                        residuals(self.observed, counts, kind))
        self.kind = kind
        # Observed sites in masked cells other than the monomorphic one:
        # sites the model cannot give, which the comparison leaves out.
        outside = self.mask.copy()
        outside.flat[0] = False
        self.sites_left_out = float(numpy.nansum(self.observed[outside]))


def marginal(table, axes):
    """The spectrum of the demes on `axes` (kept in order) of a
    multi-dimensional table: the sum over the other demes."""
    others = tuple(a for a in range(table.ndim) if a not in axes)
    return table.sum(axis=others) if others else table
