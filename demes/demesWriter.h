#pragma once
// Writes a resolved Demes model as YAML: time units, description, metadata,
// then every deme with all its fields and epochs, migrations and pulses, so
// that readers which do not resolve defaults read the same model.
#include <string>

#include "demes/demesGraph.h"

std::string writeDemesYaml(const TDemesGraph& graph);

// A number as YAML writes it for every common reader: integers plainly,
// fractions with a point and a signed exponent ("5.0e-04"), infinity ".inf";
// enough digits to read back the same double.
std::string yamlNumber(double v);

// A number in a message: as yamlNumber writes it, infinity as "infinity".
std::string messageNumber(double v);
