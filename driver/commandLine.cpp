/*
 * Reads and checks the command line before a run. It stamps the start time and folder, registers
 * the options, and takes the arguments from a run file when none are given. It then refuses bad
 * input in a fixed order. It returns 1 on refusal, 0 after printing the version, a Demes command's
 * own result, or CONTINUE_RUN when the run should go on.
 */
#include "driver/commandLine.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <iostream>

#include "driver/demesCommands.h"
#include "driver/optionChecks.h"
#include "driver/runFile.h"
#include "driver/runOptions.h"
#include "driver/usageText.h"
#include "support/anyoption.h"
#include "model/globals.h"

namespace {

void takeStartStamp() {
  std::time_t const now = std::time(nullptr);
  // Fills the global strTime; the format writes "20" before the two-digit year.
  std::strftime(strTime, sizeof strTime, "%d/%m/20%y at %H:%M:%S", std::localtime(&now));
}

my_string currentFolder() {
  char* folder = getcwd(nullptr, 0);  // sized by the C library: no length limit
  my_string name(folder != nullptr ? folder : "");
  std::free(folder);
  return name;
}

void echoCommandLine(int argc, char** argv) {
  std::cout << "brimvane was invoked with the following command line arguments:\n";
  for (int i = 0; i < argc; ++i) std::cout << argv[i] << " ";
  std::cout << "\n";
}

}  // namespace

int readCommandLine(int argc, char** argv, AnyOption& opt, ArgumentVector& newArg,
                    RunOptions& run) {
  takeStartStamp();
  run.startFolder = currentFolder();
  gettimeofday(&run.startTime, nullptr);
  registerUsageAndOptions(opt);

  // With no arguments, a run file supplies them, and a failure to read it ends with 1.
  if (argc == 1 && !readRunFile(opt, run.startFolder, argc, argv, newArg)) return 1;
  opt.processCommandArgs(argc, argv);
  if (argc > 1) echoCommandLine(argc, argv);

  if (optionFlag(opt, 'h')) opt.printUsage();
  if (!refuseUnknownArguments(opt)) return 1;
  bool const version = optionValue(opt, 'v') != nullptr;
  // With -v given, value checks are skipped, so the version line prints even when other values are
  // bad.
  if (!version && !checkOptionValues(opt)) return 1;
  if (version) {
    std::cout << versionLine() << "\n\n";
    return 0;
  }
  if (int const demes = runDemesCommand(opt); demes != CONTINUE_RUN) return demes;
  // The checks short-circuit, so the first one that refuses stops the rest.
  if (!chooseInputRoute(opt, run) || !checkNumericOptions(opt, run) ||
      !checkInputFiles(run) || !checkEstimationOptions(opt, run))
    return 1;
  return CONTINUE_RUN;
}
