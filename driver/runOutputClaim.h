#pragma once
// What the output layer needs to know of one invocation before it claims the
// model's output folder: the folder, the files the invocation reads (named on
// the command line, the run file, the model's observed spectra) and the files
// it writes beside the folder.
#include <string>

#include "driver/runOptions.h"
#include "outputs/staleOutputs.h"

TStaleOutputs prepareStaleOutputs(const RunOptions& run, const std::string& modelFileName);
