#pragma once
// A Demes model in its resolved form: every value explicit, times in the
// model's time units (generations when converted from or to a model file),
// sizes in individuals.
#include <string>
#include <vector>

#include "demes/demesValue.h"

struct TDemesEpoch {
  double endTime = 0;
  double startSize = 0;
  double endSize = 0;
  std::string sizeFunction = "constant";
  double selfingRate = 0;
  double cloningRate = 0;
};

struct TDemesDeme {
  std::string name;
  std::string description;
  double startTime = 0;  // infinite for a deme without ancestors
  std::vector<std::string> ancestors;
  std::vector<double> proportions;
  std::vector<TDemesEpoch> epochs;  // oldest first
  double endTime() const { return epochs.empty() ? 0 : epochs.back().endTime; }
};

struct TDemesMigration {
  std::string source;  // forward in time: migrants come from source into dest
  std::string dest;
  double startTime = 0;
  double endTime = 0;
  double rate = 0;
};

struct TDemesPulse {
  std::vector<std::string> sources;
  std::string dest;
  double time = 0;
  std::vector<double> proportions;
};

struct TDemesGraph {
  std::string description;
  std::vector<std::string> doi;
  std::string timeUnits = "generations";
  double generationTime = 1;
  TDemesValue metadata{TDemesValue::Kind::MAP};
  std::vector<TDemesDeme> demes;  // ancestors before their descendants
  std::vector<TDemesMigration> migrations;
  std::vector<TDemesPulse> pulses;  // oldest first

  const TDemesDeme* deme(const std::string& name) const;
};

// The checks of a resolved model that tie its parts together (demes alive
// when ancestors, pulses and migrations need them, proportions, rates);
// throws TDemesError naming the first fault.
void validateDemes(const TDemesGraph& graph);
