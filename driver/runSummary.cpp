/*
 * Helpers that the run loop calls after each run. They time the run, append the parameter and
 * likelihood columns of its row (or nan cells when it failed), write its expected spectra, and
 * print the iteration line to the console and the model echo.
 */
#include "driver/runSummary.h"

#include <iomanip>
#include <iostream>
#include <string>

#include "model/simSettings.h"
#include "sfs/AFS.h"
#include "sfs/obsSFS.h"
#include "model/globals.h"

double secondsSince(const timeval& start) {
  timeval now{};
  gettimeofday(&now, nullptr);
  // Seconds and microseconds are subtracted apart, so a negative microsecond part is absorbed.
  // Start 10 s 900000 µs, now 12 s 100000 µs: 2 + (-0.8) = 1.2 seconds.
  return static_cast<double>(now.tv_sec - start.tv_sec) +
         static_cast<double>(now.tv_usec - start.tv_usec) * 1e-6;
}

void writeParameterPart(std::ostream& os, TSimSettings& s, const RunOptions& run, int runIndex) {
  // A plain model file has no parameter columns.
  if (!run.useTemplate) return;
  // A definition file takes precedence over a prior file; with neither, nothing is written.
  if (run.defFileGiven)
    s.writeParametersFromDef(os, runIndex);
  else if (run.priorFileGiven)
    s.parameters.writeParameters(-1, os, false, false);
}

void writeLikelihoods(std::ostream& os, TSimSettings& s, const TObsAFS* observed) {
  TDemeCollection& demes = s.demeCollection;
  if (TSimSettings::isMultiSFS) {
    for (multiSFS* e : {demes.expMultiMAF, demes.expMultiDAF}) {
      if (!e) continue;
      // The flag is raised on every call before the relative values are recomputed from the
      // current run's expectations.
      e->mustSetRelativeValues = true;
      e->setSFSRelativeValuesAndComputeMinSFS(observed);
    }
    demes.computeLHoodsFromMultiSFS(os, false, observed);
    return;
  }
  for (AFS* e : {demes.expMAF, demes.expDAF}) {
    if (!e) continue;
    e->mustSetRelativeValues = true;
    e->setAFSRelativeValuesAndComputeMinSFS();
  }
  demes.computeLHoodsFromAFS(os, false, observed);
}

void writeFailedLikelihoods(std::ostream& os, const TObsAFS* observed) {
  // Without observed spectra no likelihood column exists, so nothing is written.
  if (!observed) return;
  const bool multi = TSimSettings::isMultiSFS;
  const bool maf = multi ? !observed->obsMultiMAF.empty() : !observed->obsMAF.empty();
  const bool daf = multi ? !observed->obsMultiDAF.empty() : !observed->obsDAF.empty();
  // One nan per observed spectrum and flavour. With numObs 3 and both MAF and DAF observed, 3 * 2
  // = 6 tab-separated nan cells.
  const int columns = observed->numObs * ((maf ? 1 : 0) + (daf ? 1 : 0));
  for (int k = 0; k < columns; ++k) os << "\tnan";
}

bool writeExpectedSpectra(TSimSettings& s, bool firstWrite) {
  TDemeCollection& demes = s.demeCollection;
  const std::string name = s.genericName.c_str();
  // Only the first write carries a header; later runs append rows beneath it.
  const int header = firstWrite ? 1 : 0;
  const bool append = !firstWrite;
  const int numDataSets = 1;  // one expected spectrum per run
  const int multiAllelic = demes.numMultiAllelicSites;
  // Failures are gathered with &=, so every table is still attempted after one fails.
  bool written = true;
  if (TSimSettings::isMultiSFS) {
    for (multiSFS* e : {demes.expMultiMAF, demes.expMultiDAF})
      if (e)
        written &= e->printSFS(name, name, header, false, numDataSets, true, 0, append,
                               multiAllelic, 0.0, false);
    return written;
  }
  // Branches enter the 1-D tables only when a single deme has a sample (or all
  // samples are pooled into one); otherwise the tables hold zeros, which must
  // not be written as an expected spectrum.
  const bool filled = TSimSettings::computePooledSFS || TDemeCollection::numValidDemes == 1;
  for (AFS* e : {demes.expMAF, demes.expDAF}) {
    if (!e) continue;
    if (filled)
      written &= e->printAllPopAFS(name, name, header, false, numDataSets, true, 0, append,
                                   multiAllelic, 0.0);
    // Pairwise tables are written whether or not the 1-D tables are filled.
    written &= e->printAllPairwiseAFS(name, name, header, false, numDataSets, true, 0, append,
                                      multiAllelic, 0.0);
  }
  return written;
}

void writeIterationLines(int runNumber, int numRuns, double seconds) {
  std::cout << "\nIteration " << runNumber << "/" << numRuns << " done in " << std::fixed
            << std::setprecision(3) << seconds << " secs\n"
            << std::endl;
  // The model echo gets the timing only when its stream is open.
  if (QdlSimulConditions.is_open())
    QdlSimulConditions << "\n"
                       << "\n\ndone in " << std::fixed << std::setprecision(3) << seconds
                       << " secs\n"
                       << std::endl;
}
