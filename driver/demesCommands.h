#pragma once
// The conversions between model files and Demes models on the command line:
// --to-demes writes the Demes model of a model file (or of a template with one
// row of a definition file), --from-demes the model file of a Demes model with
// the samples of --samples and the block of --block. Both end the program
// without simulating and replace no file.
class AnyOption;

// CONTINUE_RUN when no option of the conversions is given; otherwise the exit
// status of the conversion (0 done, 1 refused with a message).
int runDemesCommand(AnyOption& opt);
