// Estimation options (-M with -w, -N, -l, -L), the spectrum options -C, -0 and
// --foldedSFS, and the repetitions of a plain model file (-R).
#include <climits>
#include <cstdlib>
#include <iostream>

#include "driver/optionChecks.h"
#include "driver/optionNumbers.h"
#include "driver/runOptions.h"
#include "driver/usageText.h"
#include "model/simSettings.h"
#include "sfs/AFS.h"
#include "support/anyoption.h"

namespace {

// -w is clamped into this range with a warning, never refused.
constexpr double kMinBrentTol = 1e-5;
constexpr double kMaxBrentTol = 0.1;
constexpr int kDefaultMinLoops = 10;
constexpr int kDefaultMaxLoops = 20;

void readBrentTolerance(AnyOption& opt) {
  char const* text = optionValue(opt, 'w');
  if (text == nullptr) return;
  // strtod gets no end pointer, so text that is not a number reads as 0 and is raised to 1e-5. The
  // negated test !(tol <= max) also sends NaN to 0.1.
  double tol = std::strtod(text, nullptr);
  if (tol < kMinBrentTol) {
    tol = kMinBrentTol;
    std::cerr << "Warning: parameter -w set to too small value. Resetting it to min value of 1e-5"
              << std::endl;
  } else if (!(tol <= kMaxBrentTol)) {
    tol = kMaxBrentTol;
    std::cerr << "Warning: parameter -w set to too large value. Resetting it to max value of 0.1"
              << std::endl;
  }
  TSimSettings::brentTOL = tol;
}

bool readMaxNumSims(AnyOption& opt, RunOptions& run) {
  char const* text = optionValue(opt, 'N');
  int maxSims = 0;
  if (text == nullptr) {
    std::cerr << "Unspecified maximum number of simulation to perform. Setting it to -n option"
              << std::endl;
  } else {
    if (!readTruncatedOption('N', text, 0, false, maxSims)) return false;
    if (maxSims == 0)
      std::cerr << "Invalid maximum number of simulation to perform. Setting it to -n option"
                << std::endl;
  }
  // An absent -N, or one read as 0, falls back to the -n count. For example, -n 100 without -N
  // gives maxNumSims 100.
  run.maxNumSims = maxSims == 0 ? run.numSims : maxSims;
  return true;
}

bool readLoops(AnyOption& opt, RunOptions& run) {
  run.minLoops = kDefaultMinLoops;
  if (char const* text = optionValue(opt, 'l')) {
    if (!readIntOption('l', text, INT_MIN, run.minLoops)) return false;
    // A -l below 1 is reset to 10 with a warning rather than refused.
    if (run.minLoops < 1) {
      run.minLoops = kDefaultMinLoops;
      std::cerr << "Unspecified number of loops to perform. Setting it to 10" << std::endl;
    }
  }
  if (char const* text = optionValue(opt, 'L')) {
    if (!readIntOption('L', text, INT_MIN, run.maxLoops)) return false;
  } else {
    run.maxLoops = kDefaultMaxLoops;
    std::cerr << "Unspecified maximum number of loops to perform. Setting it to 20" << std::endl;
  }
  // A maximum below the minimum is raised to it. For example, -l 30 without -L gives 20, which
  // becomes 30.
  if (run.maxLoops < run.minLoops) {
    std::cerr << "Maximum number of loops is smaller than minimum number of loops. Setting max to "
                 "min"
              << std::endl;
    run.maxLoops = run.minLoops;
  }
  return true;
}

bool readEstimation(AnyOption& opt, RunOptions& run) {
  char const* text = optionValue(opt, 'M');
  if (text == nullptr) return true;
  // The template and prior-file check comes before the spectrum check.
  if (!run.useTemplate || !run.priorFileGiven) {
    std::cerr << "Brent minimization procedure requires the presence of \"est\" and \"tpl\" files,\n"
              << " which are not found here" << std::endl;
    return false;
  }
  // The likelihood is computed from a derived or minor allele spectrum: without
  // one there is nothing to maximise.
  if (!TSimSettings::compDAF && !TSimSettings::compMAF) {
    std::cerr << "Brent minimization procedure (-M) requires the computation of a derived (-d) "
                 "or minor (-m) allele frequency spectrum, and neither option is given"
              << std::endl;
    return false;
  }
  run.maximizeLikelihood = true;
  // Text that is not a number gives a stop criterion of 0.
  run.stopCriterion = std::strtod(text, nullptr);
  readBrentTolerance(opt);
  return readMaxNumSims(opt, run) && readLoops(opt, run);
}

bool readRepetitions(AnyOption& opt, RunOptions& run) {
  char const* text = optionValue(opt, 'R');
  if (text == nullptr) return true;
  // With a template, -R is ignored with a note on the standard output. Returning true lets the run
  // continue.
  if (run.useTemplate) {
    std::cout << "Cannot use the -R option when -t option or -d options are used. Use -E option "
                 "in that case\n";
    return true;
  }
  return readIntOption('R', text, 1, run.numRepetitions);
}

// Folded mode. The folded multi-dimensional spectrum is the minor-allele one,
// which only -m counts: a derived-allele one (-d -u) would be scored and
// written unfolded against the folded observation.
void foldSpectra() {
  AFS::foldedSFS = true;
  // Only a multi-dimensional derived-allele spectrum is switched to the minor allele. A
  // one-dimensional -d stays as it is, apart from the folded flag.
  if (!TSimSettings::isMultiSFS || !TSimSettings::compDAF) return;
  TSimSettings::compDAF = false;
  TSimSettings::compMAF = true;
  std::cout << "Note: with --foldedSFS the multi-dimensional spectrum (-u) is that of the minor "
               "allele: -d is read as -m (files _MSFS, columns MAFLHood)"
            << std::endl;
}

}  // namespace

bool checkEstimationOptions(AnyOption& opt, RunOptions& run) {
  if (!readEstimation(opt, run)) return false;
  if (char const* text = optionValue(opt, 'C')) AFS::minValidSFSEntry = std::strtod(text, nullptr);
  if (optionFlag(opt, '0')) AFS::includeMonoSites = false;
  if (opt.getFlag("foldedSFS")) foldSpectra();
  return readRepetitions(opt, run);
}
