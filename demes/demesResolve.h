#pragma once
// Reads a Demes model as its rules say: every field checked for its type and
// range, the defaults of the document and of each deme filled in, the values
// left out resolved (start times from ancestors, sizes from earlier epochs,
// migration intervals from the demes' lives), symmetric migrations made into
// pairs, pulses sorted from the oldest, and the whole checked (validateDemes).
// A model that breaks a rule is refused with a TDemesError saying why.
#include <string>

#include "demes/demesGraph.h"

TDemesGraph resolveDemes(const TDemesValue& document);

// The model with every time divided by its generation time: time units of
// generations.
TDemesGraph inGenerations(TDemesGraph graph);
