#pragma once
// The Demes model of a model file, read by the model reader: times in
// generations, sizes in individuals (genes / ploidy), growth rates as
// exponential epochs, migration matrices as migrations between the times at
// which events switch them, events as pulses, as the start of a deme with its
// ancestors, or as new epochs. Sample sizes and ages go into the metadata.
// What Demes cannot express is refused with a TDemesError naming the line.
#include <string>

#include "demes/demesGraph.h"
#include "model/modelReader.h"

class TSimSettings;

struct TModelSource {
  const TSimSettings& settings;
  const TModelLines& lines;
  const std::string& text;    // the model text, for the names in its comments
  const std::string& source;  // the model in messages: model file "a.par"
  const std::string& fileName;  // for the description
};

TDemesGraph modelToDemes(const TModelSource& model, int ploidy);

// The name of each deme: the first word of the comment on its size line
// ("20000 // YRI") when it is a name not taken by an earlier deme, else
// "deme<index>".
std::vector<std::string> demeNamesOf(const std::string& text, const TModelLines& lines);
