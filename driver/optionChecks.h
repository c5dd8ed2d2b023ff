#pragma once
// The checks of the command line, in the order main runs them. Each reads its
// options, sets the run values and the process-wide switches, writes its messages
// and returns false when the program must end with exit status 1.
class AnyOption;
struct RunOptions;

// Refuses every unknown option (naming the option of the program nearest to it)
// and every argument that is no option's value; false when there is one.
bool refuseUnknownArguments(AnyOption& opt);

// Refuses a value option left without its value (at the end of the arguments or
// before another option), and a numeric option whose value is empty or is not a
// number of the option's kind. -M's value may be left out.
bool checkOptionValues(AnyOption& opt);

// Plain model file (-i) or template (-t) with a definition (-f, -F) or prior (-e)
// file; the default names of the likelihood and parameter tables.
bool chooseInputRoute(AnyOption& opt, RunOptions& run);

// -n and the options of simulations, outputs, batches, threads and seed.
bool checkNumericOptions(AnyOption& opt, RunOptions& run);

// Every input file of the route can be opened for reading.
bool checkInputFiles(RunOptions const& run);

// -M with -w, -N, -l and -L; then -C, -0, --foldedSFS and -R.
bool checkEstimationOptions(AnyOption& opt, RunOptions& run);

// The longest generic name (input file name without folder and extension) that
// the names of the output folder and files can hold.
constexpr int MAX_GENERIC_NAME_LENGTH = 198;
