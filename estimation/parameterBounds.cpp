// Bounds of simple parameters that name other simple parameters of the prior
// file (a time that must come after another): the names resolved once the
// file is read, the order of draws they impose, and the interval of a
// parameter as the current values of its bounds make it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "estimation/paramText.h"
#include "support/public.h"
#include "estimation/parameters.h"

using paramtext::format;
using paramtext::raise;

namespace {

// The parameter a bound names, or a refusal that says why it names none.
int boundId(TSampleParameters const& set, int i, char const* which, my_string const& bound,
            int line) {
  std::string const name = bound.c_str();
  std::string const shown = shownWord(name);
  std::string const where =
      format("Incorrect value for %s in parameter definition file on line %d: ", which, line);
  int const id = set.findParam(name);
  if (id == i) raise(where + format("parameter \"%s\" cannot bound itself", name.c_str()));
  if (id >= set.numSimpleParams)
    raise(where + format("\"%s\" is a complex parameter; a bound may name only a simple parameter",
                         name.c_str()));
  if (id >= 0) return id;
  std::string const hint = meantParameter(name, set.paramArray, set.numSimpleParams);
  raise(where + format("\"%s\" is neither a finite number nor the name of a simple parameter of "
                       "the file%s", shown.c_str(), hint.c_str()));
}

// The parameters that bound parameter i.
std::vector<int> boundsOf(TParameter const& p) {
  std::vector<int> ids;
  for (int id : {p.minBoundId, p.maxBoundId})
    if (id >= 0) ids.push_back(id);
  return ids;
}

// A cycle of bounds among the parameters not yet ordered, starting from one of
// them: each member is bounded by the next, the last by the first.
std::vector<int> cycleFrom(TSampleParameters const& set, std::vector<char> const& placed,
                           int start) {
  std::vector<int> path;
  int cur = start;
  while (std::find(path.begin(), path.end(), cur) == path.end()) {
    path.push_back(cur);
    for (int id : boundsOf(set.paramArray[cur]))
      if (!placed[size_t(id)]) {
        cur = id;
        break;
      }
  }
  return std::vector<int>(std::find(path.begin(), path.end(), cur), path.end());
}

[[noreturn]] void refuseCycle(TSampleParameters const& set, std::vector<int> const& cycle,
                              std::vector<int> const& lines) {
  std::string members, chain;
  for (size_t k = 0; k < cycle.size(); ++k) {
    std::string const name = set.paramArray[cycle[k]].name.c_str();
    std::string const next = set.paramArray[cycle[(k + 1) % cycle.size()]].name.c_str();
    members += (k == 0 ? "" : k + 1 == cycle.size() ? " and " : ", ") +
               format("\"%s\" (line %d)", name.c_str(), lines[size_t(cycle[k])]);
    chain += (k == 0 ? name + " is bounded by " : ", " + name + " by ") + next;
  }
  raise("The bounds of the parameters " + members + " form a cycle (" + chain +
        "): none of them can be drawn first; bound only one of them by the other");
}

// The lowest and highest value each simple parameter can be drawn at, from
// the numbers of its bounds and of the bounds of the parameters that bound it.
void drawnExtremes(TSampleParameters const& set, std::vector<double>& lowest,
                   std::vector<double>& highest) {
  lowest.assign(size_t(set.numSimpleParams), 0);
  highest.assign(size_t(set.numSimpleParams), 0);
  for (int i : set.drawOrder) {
    TParameter const& p = set.paramArray[i];
    lowest[size_t(i)] = p.minBoundId >= 0 ? lowest[size_t(p.minBoundId)] : p.min;
    highest[size_t(i)] = p.maxBoundId >= 0 ? highest[size_t(p.maxBoundId)] : p.max;
  }
}

// A bound named by a parameter that lies beyond the other bound in every draw
// (a time bounded by one whose prior lies wholly above its max) is a range
// written backwards: refused at its line, naming the parameter whose value
// closes it.
void refuseIntervalsEmptyInEveryDraw(TSampleParameters const& set, std::vector<int> const& lines) {
  std::vector<double> lowest, highest;
  drawnExtremes(set, lowest, highest);
  for (int i : set.drawOrder) {
    TParameter const& p = set.paramArray[i];
    if (p.minBoundId < 0 && p.maxBoundId < 0) continue;
    if (lowest[size_t(i)] <= highest[size_t(i)]) continue;
    auto side = [&](my_string const& name, int id, double number, double reach, char const* most) {
      return id < 0 ? format("%g", number)
                    : format("%s (drawn at %s %g)", name.c_str(), most, reach);
    };
    std::string const low = side(p.minBoundName, p.minBoundId, p.min, lowest[size_t(i)], "least");
    std::string const high = side(p.maxBoundName, p.maxBoundId, p.max, highest[size_t(i)], "most");
    std::vector<int> const ids = boundsOf(p);
    std::string closing = ids.size() > 1 ? "the values of " : "the value of ";
    for (size_t k = 0; k < ids.size(); ++k)
      closing += (k > 0 ? " and " : "") + std::string(set.paramArray[ids[k]].name.c_str());
    closing += ids.size() > 1 ? " close it" : " closes it";
    raise(format("The prior of %s on line %d is empty in every draw: its minimum %s lies above "
                 "its maximum %s; %s, so one of the bounds is mistyped",
                 p.name.c_str(), lines[size_t(i)], low.c_str(), high.c_str(), closing.c_str()));
  }
}

// A bound as a message shows it: its number, or the parameter's name and value.
std::string boundText(my_string const& name, int id, double value) {
  return id < 0 ? format("%g", value) : format("%s = %g", name.c_str(), value);
}

// A name as it may have been meant: without its dollars, in lower case.
std::string looseName(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '$'), text.end());
  return paramtext::toLower(text);
}

}  // namespace

std::string meantParameter(std::string const& word, MY_TArrayAsVector<TParameter> const& params,
                           int count) {
  for (int k = 0; k < count && k < params.numElems; ++k)
    if (looseName(params[k].name.c_str()) == looseName(word))
      return format(" (did you mean \"%s\"?)", params[k].name.c_str());
  return "";
}

double TParameter::valueIn(double v, double lo, double hi) const {
  v = std::min(std::max(v, lo), hi);
  if (!isInt) return v;
  double const t = std::trunc(v);
  if (t < lo && std::ceil(lo) <= hi) return std::ceil(lo);
  if (t > hi && std::floor(hi) >= lo) return std::floor(hi);
  return t;
}

void TSampleParameters::resolveParameterBounds(std::vector<int> const& lines) {
  int const n = numSimpleParams;
  for (int i = 0; i < n; ++i) {
    TParameter& p = paramArray[i];
    int const line = lines[size_t(i)];
    if (!p.minBoundName.is_null()) p.minBoundId = boundId(*this, i, "min", p.minBoundName, line);
    if (!p.maxBoundName.is_null()) p.maxBoundId = boundId(*this, i, "max", p.maxBoundName, line);
  }
  // Each parameter once those that bound it are placed, the earliest in the file first.
  std::vector<char> placed(size_t(n), 0);
  drawOrder.clear();
  while (int(drawOrder.size()) < n) {
    int next = -1, waiting = -1;
    for (int i = 0; i < n && next < 0; ++i) {
      if (placed[size_t(i)]) continue;
      std::vector<int> const ids = boundsOf(paramArray[i]);
      bool const ready =
          std::all_of(ids.begin(), ids.end(), [&](int id) { return placed[size_t(id)] != 0; });
      if (ready) next = i;
      else if (waiting < 0) waiting = i;
    }
    if (next < 0) refuseCycle(*this, cycleFrom(*this, placed, waiting), lines);
    placed[size_t(next)] = 1;
    drawOrder.push_back(next);
  }
  refuseIntervalsEmptyInEveryDraw(*this, lines);
}

int TSampleParameters::drawnAt(int k) const {
  return int(drawOrder.size()) == numSimpleParams ? drawOrder[size_t(k)] : k;
}

std::string TSampleParameters::intervalOf(int i, double& lo, double& hi) const {
  TParameter const& p = paramArray[i];
  lo = p.minBoundId >= 0 ? paramArray[p.minBoundId].value : p.min;
  hi = p.maxBoundId >= 0 ? paramArray[p.maxBoundId].value : p.max;
  if (p.minBoundId < 0 && p.maxBoundId < 0) return "";
  std::string const low = boundText(p.minBoundName, p.minBoundId, lo);
  std::string const high = boundText(p.maxBoundName, p.maxBoundId, hi);
  if (!(lo <= hi))
    return format("the interval of %s is empty: its minimum %s lies above its maximum %s",
                  p.name.c_str(), low.c_str(), high.c_str());
  if (p.isInt && std::ceil(lo) > std::floor(hi))
    return format("the interval of the integer parameter %s holds no integer: its minimum is %s "
                  "and its maximum %s", p.name.c_str(), low.c_str(), high.c_str());
  if (p.distrType == 1 && !(lo > 0))
    return format("the log-uniform interval of %s does not lie above 0: its minimum is %s",
                  p.name.c_str(), low.c_str());
  return "";
}

bool TSampleParameters::takeBoundValues(int i) {
  TParameter& p = paramArray[i];
  double lo = 0, hi = 0;
  bool const drawable = intervalOf(i, lo, hi).empty();
  if (p.minBoundId < 0 && p.maxBoundId < 0) return true;
  p.min = lo;
  p.max = hi;
  p.range = p.distrType == 1 ? std::log10(hi) - std::log10(lo) : hi - lo;
  return drawable;
}

void TSampleParameters::takeBoundValues() {
  for (int i = 0; i < numSimpleParams; ++i) takeBoundValues(i);
}

std::string TSampleParameters::brokenBoundText() const {
  for (int i = 0; i < numSimpleParams; ++i) {
    TParameter const& p = paramArray[i];
    double lo = 0, hi = 0;
    intervalOf(i, lo, hi);
    double const v = p.value;
    if (p.minBoundId >= 0 && !(v >= lo))
      return format("%s = %g lies below its minimum %s = %g", p.name.c_str(), v,
                    p.minBoundName.c_str(), lo);
    if (p.maxBoundId >= 0 && !(v <= hi))
      return format("%s = %g lies above its maximum %s = %g", p.name.c_str(), v,
                    p.maxBoundName.c_str(), hi);
  }
  return "";
}
