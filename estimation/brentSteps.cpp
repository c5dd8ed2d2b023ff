// The pieces of one parameter step of the estimation: search values as
// parameter values, the interval of a search and the widening of the next one,
// and the layout every model of the estimation must keep.
#include <algorithm>
#include <cmath>

#include "estimation/brentMinimization.h"
#include "model/simSettings.h"

double searchValueToParameter(double x, bool logScale, bool isInt) {
  // In log mode the search runs in log10 units, so 10^x turns the search value back into a
  // parameter value; for example, x = 2 gives 100.
  double v = logScale ? std::pow(10.0, x) : x;
  if (!isInt) return v;
  // pow(10, log10(v)) may land just below the integer v.
  const double nearest = std::nearbyint(v);
  // The tolerance grows with the integer's size and is at least 1e-9. So 99.9999999999 snaps to
  // 100 first, where truncation alone would give 99.
  if (std::fabs(v - nearest) <= 1e-9 * std::max(1.0, std::fabs(nearest))) v = nearest;
  return std::trunc(v);
}

TSearchInterval searchIntervalOf(const TParameter& p) {
  TSearchInterval in;
  in.lo = p.lowerFromRule ? p.ruleLowerBound : p.min;
  in.hi = p.upperFromRule ? p.ruleUpperBound : p.searchMax;
  // Rule bounds may cross the ends they replace, and swapping gives the search an ordered
  // interval.
  if (in.lo > in.hi) std::swap(in.lo, in.hi);
  // A prior with min equal to max fixes the parameter even when rule bounds would leave a nonzero
  // interval.
  in.empty = p.min == p.max || in.lo == in.hi;
  return in;
}

const TParameter& prepareSearchOf(TSampleParameters& params, int j) {
  params.takeBoundValues();
  for (int k = 0; k < params.numSimpleParams; ++k)
    params.paramArray[k].searchMin = params.paramArray[k].min;
  params.defineSearchRangesBoundariesAccordingToRules();
  return params.paramArray[j];
}

double nextSearchMax(const TParameter& p, double v) {
  if (p.isBounded) return p.max;
  // With max = 10 the threshold is 8. A value of 9 with searchSpan 9 gives max(10, 12) = 12, while
  // 5 keeps 10. Using |max| keeps the threshold below max when max is negative.
  const bool nearTop = v > p.max - 0.2 * std::fabs(p.max);
  return nearTop ? std::max(p.max, v + p.searchSpan / 3.0) : p.max;
}

int nextNumSimsPerLhood(int n, int max) {
  constexpr int kAddedPerCycle = 5000;
  // Comparing with max − 5000 means n + 5000 is never formed past max. For example, n = 12000 and
  // max = 15000 give 15000.
  return n >= max - kAddedPerCycle ? max : n + kAddedPerCycle;
}

TRunLayout TRunLayout::of(const TSimSettings& s) {
  TRunLayout l;
  l.numDemes = s.numDemes;
  for (int i = 0; i < s.sampleSizes.numElems; ++i) l.sampleSizes.push_back(s.sampleSizes[i]);
  l.numIndependentLoci = s.numIndependentLoci;
  l.numChromStructures = s.numChromStructures;
  // Missing per-structure arrays record 0, so two layouts without them agree on these fields.
  l.lociOfFirstStructure = s.totalNumLoci ? s.totalNumLoci[0] : 0;
  l.blocksOfFirstStructure = s.numBlocks ? s.numBlocks[0] : 0;
  l.dataType = static_cast<int>(s.dataType);
  return l;
}

namespace {

std::string listOf(const std::vector<int>& v) {
  std::string text;
  // The values are separated by spaces, so {4, 6} gives "4 6".
  for (int n : v) text += (text.empty() ? "" : " ") + std::to_string(n);
  return text;
}

}  // namespace

std::string TRunLayout::differenceFrom(const TRunLayout& run) const {
  // Only the first difference, in this order of checks, is reported.
  if (numDemes != run.numDemes)
    return "it has " + std::to_string(numDemes) + " demes instead of " +
           std::to_string(run.numDemes);
  if (sampleSizes != run.sampleSizes)
    return "its sample sizes are " + listOf(sampleSizes) + " instead of " +
           listOf(run.sampleSizes);
  if (numIndependentLoci != run.numIndependentLoci)
    return "it has " + std::to_string(numIndependentLoci) +
           " independent chromosomes instead of " + std::to_string(run.numIndependentLoci);
  if (numChromStructures != run.numChromStructures || lociOfFirstStructure !=
      run.lociOfFirstStructure || blocksOfFirstStructure != run.blocksOfFirstStructure)
    return "its chromosome structure differs from the one of the run's model";
  if (dataType != run.dataType) return "its data type differs from the one of the run's model";
  return "";
}
