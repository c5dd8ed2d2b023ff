// Checks of -n and of the options that set simulations, outputs, batches,
// threads and the seed, in the order they are read.
#include <climits>
#include <iostream>

#include "driver/optionChecks.h"
#include "driver/optionNumbers.h"
#include "driver/runOptions.h"
#include "driver/runSeeding.h"
#include "driver/usageText.h"
#include "model/simSettings.h"
#include "support/anyoption.h"
#include "model/globals.h"
#include "support/public.h"

namespace {

// Three refusals in turn: -n missing, -n not an integer (both print the usage), and a value below
// 1. Only then does checkIntValue store the value in run.numSims, with 1 as the bound passed.
// maxNumSims starts out equal to it.
bool checkNumSims(AnyOption& opt, RunOptions& run) {
  char const* text = optionValue(opt, 'n');
  if (text == nullptr) {
    std::cerr << "Need to specify how many simulations to perform using -n option\n";
    opt.printUsage();
    return false;
  }
  if (!isInteger(text)) {
    std::cerr << "Need to specify how many simulations to perform after -n option\n";
    opt.printUsage();
    return false;
  }
  // integerOf gives a long long, so a too-large or negative value can be tested before it is
  // stored in an int.
  long long const value = integerOf(text);
  if (value < 1) {
    std::cerr << "Invalid number of simulation to be performed after -n option. Aborting program"
              << std::endl;
    return false;
  }
  if (!checkIntValue('n', text, value, 1, run.numSims)) return false;
  run.maxNumSims = run.numSims;
  return true;
}

// Either -a or -A turns SNP ascertainment on, even when its value is then refused. In that case
// false ends the checks anyway.
bool readAscertainment(AnyOption& opt) {
  if (char const* text = optionValue(opt, 'a')) {
    TSimSettings::SNPascertainment = true;
    if (!readIntOption('a', text, INT_MIN, TSimSettings::ascertainedDeme)) return false;
  }
  if (char const* text = optionValue(opt, 'A')) {
    TSimSettings::SNPascertainment = true;
    if (!readIntOption('A', text, INT_MIN, TSimSettings::ascertainedSize)) return false;
  }
  return true;
}

// OUTPUT_DNA_AS_SNP is set as soon as -s is present, before its value is checked.
bool readDnaAsSnp(AnyOption& opt) {
  char const* text = optionValue(opt, 's');
  if (text == nullptr) return true;
  OUTPUT_DNA_AS_SNP = true;
  if (!isInteger(text)) {
    std::cerr << "Unspecified number of SNPs to output after -s option. Aborting program."
              << std::endl;
    opt.printUsage();
    return false;
  }
  int value = 0;
  if (!checkIntValue('s', text, integerOf(text), INT_MIN, value)) return false;
  // Any value below 1 means 0. For example, -s 0 and -s -5 both store 0.
  TSimSettings::maxNumSNPs = value < 1 ? 0 : value;
  return true;
}

// These options only switch settings on; none is ever switched back off here. Only the presence of
// -j counts, and its value is not read.
bool readSiteOutputs(AnyOption& opt, RunOptions& run) {
  if (optionFlag(opt, 'S')) TSimSettings::printAllSites = true;
  // -P must be read before -u, because the -u line below tests computePooledSFS.
  if (optionFlag(opt, 'P')) TSimSettings::computePooledSFS = true;
  if (optionFlag(opt, 'D')) run.dadiOutput = true;
  if (optionValue(opt, 'j') != nullptr) run.folderPerSFS = true;
  if (char const* text = optionValue(opt, 'k')) {
    if (!readTruncatedOption('k', text, 0, true, TSimSettings::numPolSitesToKeepInMemory))
      return false;
  }
  if (optionFlag(opt, 'I')) TSimSettings::useInfiniteSiteModel = 1;
  // The pooled spectrum takes precedence over the multidimensional one.
  if (optionFlag(opt, 'u') && !TSimSettings::computePooledSFS) TSimSettings::isMultiSFS = true;
  if (optionFlag(opt, 'd')) TSimSettings::compDAF = true;
  if (optionFlag(opt, 'm')) TSimSettings::compMAF = true;
  if (char const* text = optionValue(opt, 'o')) run.lhoodFileName = text;
  return true;
}

// -B: out-of-range batch counts are repaired, not refused.
bool readBatches(AnyOption& opt) {
  // A non-integer value keeps the default numBatches and still returns true. Only a failure of
  // checkIntValue returns false. After that, -B 0 and -B -3 give 1, and anything above
  // MAX_NUM_BATCHES is lowered to it.
  char const* text = optionValue(opt, 'B');
  if (text == nullptr) return true;
  if (!isInteger(text)) {
    std::cerr << "Invalid number of batches (" << text << "), setting it to default value of "
              << TSimSettings::numBatches << "\n";
    return true;
  }
  int value = 0;
  if (!checkIntValue('B', text, integerOf(text), INT_MIN, value)) return false;
  if (value == 0) {
    std::cerr << "Chosen no. of batches is zero, setting it to 1\n";
    value = 1;
  } else if (value < 0) {
    std::cerr << "Chosen no. of batches (" << value << ") is negative, setting it to 1\n";
    value = 1;
  } else if (value > MAX_NUM_BATCHES) {
    std::cerr << "Chosen no. of batches (" << value
              << ") is too large, setting it to maximum allowed value of " << MAX_NUM_BATCHES
              << "\n";
    value = MAX_NUM_BATCHES;
  }
  TSimSettings::numBatches = value;
  return true;
}

// -c: at most one thread per batch; 0 lets the OpenMP runtime choose.
bool readThreads(AnyOption& opt) {
  // This relies on numBatches, so it must run after readBatches. For example, -B 4 -c 8 leaves 4
  // threads.
  char const* text = optionValue(opt, 'c');
  if (text == nullptr) return true;
  int threads = 1;
  if (!readIntOption('c', text, 0, threads)) return false;
  if (threads > TSimSettings::numBatches) {
    std::cerr << "Adjusting number of threads (" << threads << ") to number of defined  batches ("
              << TSimSettings::numBatches << ")\n";
    threads = TSimSettings::numBatches;
  }
  TSimSettings::numThreads = threads;
  return true;
}

bool readRunSwitches(AnyOption& opt, RunOptions& run) {
  if (optionFlag(opt, 'x')) OUTPUT_QUENDREL = false;
  if (char const* text = optionValue(opt, 'b')) {
    if (!readIntOption('b', text, 0, run.numBoot)) return false;
  }
  // Unlike the other switches, consoleOutput and outputTree are assigned whether or not their
  // option is given.
  consoleOutput = !optionFlag(opt, 'q');
  TSimSettings::outputTree = optionFlag(opt, 'T');
  // seedGiven is set only once the seed has been read without error.
  if (char const* text = optionValue(opt, 'r')) {
    if (!readSeedOption(text, run.seed)) return false;
    run.seedGiven = true;
  }
  return true;
}

// Every simulated data set and bootstrap gets its own entry (and -j folder):
// their number must fit an int.
bool checkDataSetCount(const RunOptions& run) {
  // The product is formed in long long, so it cannot overflow before the test. For example, -n
  // 100000 -b 99999 gives 10^10 data sets, which is more than INT_MAX and is refused.
  const long long count = static_cast<long long>(run.numSims) * (run.numBoot + 1LL);
  if (fitsInt(count)) return true;
  std::cerr << "Invalid numbers of simulations (-n " << run.numSims << ") and bootstraps (-b "
            << run.numBoot << "): they give " << count << " data sets, more than the "
            << INT_MAX << " allowed. Aborting program" << std::endl;
  return false;
}

}  // namespace

bool checkNumericOptions(AnyOption& opt, RunOptions& run) {
  // && stops at the first reader that fails, so later options are not read. The order matters:
  // readThreads needs the batch count from readBatches, and checkDataSetCount needs numSims and
  // numBoot, which checkNumSims and readRunSwitches set.
  if (!checkNumSims(opt, run) || !readAscertainment(opt)) return false;
  run.genotypic = optionFlag(opt, 'g');
  run.phased = optionFlag(opt, 'p');
  optionFlag(opt, 'H');  // accepted, no effect
  return readDnaAsSnp(opt) && readSiteOutputs(opt, run) && readBatches(opt) &&
         readThreads(opt) && readRunSwitches(opt, run) && checkDataSetCount(run);
}
