"""Estimations ranked by likelihood: those computed again (from many
genealogies, each several times) rank by the mean of their repeats, above
those ranked by MaxEstLhood alone, which the search's own noise lifts; the
best is told apart from the next only when it is ahead by more than twice the
standard error of their difference."""
import math


def ranked(runs):
    """The runs from the best down."""
    def key(run):
        again = not math.isnan(run.again)
        return (again, run.again if again else run.max_est)
    return sorted(runs, key=key, reverse=True)


def verdict(runs):
    """A sentence on the best two of ranked runs computed again, or None."""
    again = [r for r in runs if not math.isnan(r.again)]
    if len(again) < 2 or math.isnan(again[0].se) or math.isnan(again[1].se):
        return None
    gap = again[0].again - again[1].again
    twice = 2 * math.hypot(again[0].se, again[1].se)
    if gap > twice:
        return "best ahead of the next by %.3f, more than twice the SE of the difference (%.3f)" \
            % (gap, twice)
    return "best not told apart from the next: ahead by %.3f, within twice the SE of the " \
        "difference (%.3f)" % (gap, twice)
