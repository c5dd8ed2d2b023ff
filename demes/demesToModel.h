#pragma once
// The model file of a resolved Demes model in generations, with the samples
// the user asks for: one model deme per Demes deme (a deme that does not yet
// exist near the present holds no lineage until its end time), ancestors and
// pulses as events moving lineages backward in time, epochs as sizes and
// exponential growth rates set by events, migrations as matrices switched by
// events at the times their rates change. A second sample of a deme, taken
// at another time, goes to a deme of its own that joins the deme at once.
// What the simulator cannot run (linear sizes, selfing, cloning) is refused
// with a TDemesError naming it.
#include <string>
#include <vector>

#include "demes/demesGraph.h"

struct TDemesSample {
  std::string deme;
  int genes = 0;
  double time = 0;  // generations
};

// "YRI=20,CEU=20@200": genes per deme name, a sampling time after @.
std::vector<TDemesSample> parseDemesSamples(const std::string& text);

struct TDemesImport {
  std::string text;                // the model file
  std::vector<std::string> notes;  // values rounded to whole genes or generations
  std::vector<std::string> demes;  // the name of each deme of the model file
};

TDemesImport demesToModel(const TDemesGraph& generations, const std::vector<TDemesSample>& samples,
                          const std::string& blockLine, int ploidy, const std::string& yamlName);
