/*
 * Carries out one run of genetic data: it checks that genotypic samples pair up, opens the batch
 * list and keeps the generated model, then prepares the per-run output record and sets up the deme
 * collection before `generateDataPerSimulation` makes every data set. Afterwards it writes the
 * table of highest likelihoods, the parameter row and the tree footer, and closes the batch list.
 * Problems found before simulating stop the process. Outputs that cannot be written only set
 * `p.outputLost`, and they turn the result into `DATA_SETS_FAILED` together with any failed data
 * set.
 */
#include "driver/geneticRun.h"

#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>

#include "driver/dataSetOutput.h"
#include "driver/geneticOutputs.h"
#include "driver/oneRun.h"
#include "sfs/runDemes.h"
#include "driver/runProcess.h"
#include "driver/runSummary.h"
#include "driver/shutdown.h"
#include "model/simSettings.h"
#include "model/globals.h"
#include "outputs/outputFile.h"
#include "outputs/outputFolder.h"

// Genotypic lines take genes two by two (gene 2k starts an individual, 2k+1 completes it). A
// sample of 5 genes would leave its last gene alone, while samples of size 0 are skipped.
bool checkGenotypicSamples(const TSimSettings& s, bool genotypic) {
  if (!genotypic) return true;
  const TDemeCollection& c = s.demeCollection;
  for (int d = 0; d < c.numDemes; ++d) {
    const int n = c.demes[d].sampleSize;
    if (n > 0 && n % 2 != 0) {
      std::cerr << "\nGenotypic data (-g) pair the genes of a sample two by two, but deme " << d
                << " (\"Sample " << d + 1 << "\") of the model \"" << s.parFileName
                << "\" has an odd sample size (" << n << " genes)" << std::endl;
      return false;
    }
  }
  return true;
}

// With generic name "m" and run index 0 this gives "./m/m_1.par", inside the folder named after
// the model.
std::string keptModelFileName(const TSimSettings& s, int runIndex) {
  return std::string("./") + s.genericName.c_str() + "/" + s.genericName.c_str() + "_" +
         std::to_string(runIndex + 1) + ".par";
}

std::string maxLikelihoodsFileName(const TSimSettings& s) {
  return std::string(s.genericName.c_str()) + "/" + s.genericName.c_str() + ".lhoodObs";
}

bool keepGeneratedModel(const TSimSettings& s, int runIndex) {
  const std::string to = keptModelFileName(s, runIndex);
  if (writeOutputText(to, s.modelText)) return true;
  std::cerr << "\nUnable to write the model generated for run " << runIndex + 1 << " to \"" << to
            << "\"" << std::endl;
  return false;
}

namespace {

// Numbered from 1, so three values give "\tMAFLHood_1\tMAFLHood_2\tMAFLHood_3", matching the value
// order written below.
void writeLhoodColumns(std::ostream& os, const char* name, const std::vector<double>& v) {
  for (size_t k = 1; k <= v.size(); ++k) os << "\t" << name << k;
}

// The highest likelihoods of the run's simulated spectra (the last run's stay).
bool writeMaxLikelihoods(const TSimSettings& s, const TGeneticRunOutputs& out) {
  // Failed data sets are shown as "nan" next to the others.
  const bool any = out.spectraComputed || out.numFailedDataSets > 0;
  // No file is written when the run produced no spectrum and no failure, or when neither MAF nor
  // DAF was asked for (both vectors stay empty).
  if (!any || (out.mafLhoods.empty() && out.dafLhoods.empty())) return true;
  const std::string name = maxLikelihoodsFileName(s);
  TOutputFile os;
  os.open(name, std::ios::trunc);
  os << "NumCoalSims\tNumObs";
  writeLhoodColumns(os, "MAFLHood_", out.mafLhoods);
  writeLhoodColumns(os, "DAFLHood_", out.dafLhoods);
  // The single data row begins with 1 and the number of data sets, then gives the MAF values and
  // the DAF values in the header's column order.
  os << "\n1\t" << out.numDataSets() << std::fixed << std::setprecision(5);
  for (const std::vector<double>* v : {&out.mafLhoods, &out.dafLhoods})
    for (double l : *v) os << "\t" << l;
  os << "\n";
  os.close();
  if (os) return true;
  std::cerr << "\nUnable to write the table of highest likelihoods \"" << name << "\""
            << std::endl;
  return false;
}

// One row of parameter values per run (template with a prior file).
bool writeParameterRow(TRunProcess& p, const TSimSettings& s) {
  const RunOptions& run = p.options;
  if (!run.useTemplate || !run.priorFileGiven) return true;
  // The file is created at the first run that reaches here and gets one extra line before the
  // first row; later runs append only their own row.
  if (!p.paramFile) {
    p.paramFile = new TOutputFile(run.paramFileName.c_str());
    s.parameters.writeParameters(-1, *p.paramFile, true, false);
    *p.paramFile << "\n";
  }
  s.parameters.writeParameters(-1, *p.paramFile, false, false);
  *p.paramFile << "\n";
  p.paramFile->flush();
  if (*p.paramFile) return true;
  std::cerr << "\nUnable to write the parameter table \"" << run.paramFileName << "\""
            << std::endl;
  return false;
}

bool openBatchList(const TSimSettings& s, TOutputFile& qdb) {
  if (!OUTPUT_QUENDREL) return true;
  qdb.open(s.qdbFileName.c_str(), std::ios::trunc);
  if (qdb) return true;
  std::cerr << "\nUnable to open the batch list \"" << s.qdbFileName << "\"" << std::endl;
  return false;
}

void prepareOutputs(TGeneticRunOutputs& out, const TRunProcess& p, int runIndex) {
  const RunOptions& run = p.options;
  out.genotypic = run.genotypic;
  out.phased = run.phased;
  out.numBoot = run.numBoot;
  out.numSims = run.numSims;
  out.dadi = run.dadiOutput;
  out.folderPerSFS = run.folderPerSFS;
  out.runIndex = runIndex;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One slot per data set, preset to NaN, so a data set whose spectrum is never made still fills
  // its column.
  if (TSimSettings::compMAF) out.mafLhoods.assign(out.numDataSets(), nan);
  if (TSimSettings::compDAF) out.dafLhoods.assign(out.numDataSets(), nan);
}

// -T writes trees only for a model with a single chromosome structure; with
// more the option does nothing, which the user is told once.
void warnNoTreeFiles(const TSimSettings& s) {
  if (!TSimSettings::outputTree || s.numChromStructures <= 1) return;
  std::cerr << "Warning: no tree file is written (-T): the model \"" << s.parFileName << "\" has "
            << s.numChromStructures
            << " chromosome structures, and trees are written only for a model with a single "
               "structure"
            << std::endl;
}

// Spectra asked for that the model's data cannot give: the user is told which
// and why, again only when a later run's model gives another reason.
void warnUnmadeSpectra(TRunProcess& p, const TSimSettings& s) {
  const std::string why = unmadeSpectraReason(s);
  // An empty reason means every spectrum asked for can be made; an unchanged reason is not
  // repeated run after run.
  if (why.empty() || why == p.unmadeSpectraWarning) return;
  p.unmadeSpectraWarning = why;
  std::cerr << "Warning: " << why << std::endl;
}

void announceGeneticRun(TRunProcess& p, const TSimSettings& s, int runIndex) {
  announceGenealogies(p, s);
  if (runIndex == 0) warnNoTreeFiles(s);
  warnUnmadeSpectra(p, s);
  if (runIndex == 0)
    std::cout << "\nSimulating " << s.numIndependentLoci << " independent chromosomes using "
              << TSimSettings::numBatches << " batches and " << TSimSettings::numThreads
              << " threads.\n\n";
}

}  // namespace

void setUpGeneticCollection(TSimSettings& s) {
  // No slot per chromosome when no chromosome leaves its states behind.
  s.demeCollection.siteStorage.keepStates = chromosomeStatesKept();
  resetRunCounters(s);
  setUpCoalescent(s, false);
}

RunResult performGeneticRun(TRunProcess& p, TSimSettings& s, int runIndex) {
  const RunOptions& run = p.options;
  if (!checkGenotypicSamples(s, run.genotypic)) return RunResult::STOP;
  // Output files begin only once the genotypic check has passed, so a rejected model leaves
  // nothing behind.
  beginOutputs();  // every input is read and accepted
  TOutputFile qdb;
  if (!openBatchList(s, qdb)) return RunResult::STOP;
  // A model that cannot be kept does not stop the run; it is counted as lost output.
  if (run.useTemplate && (run.priorFileGiven || run.defFileGiven) &&
      !keepGeneratedModel(s, runIndex))
    p.outputLost = true;
  TGeneticRunOutputs out;
  prepareOutputs(out, p, runIndex);
  out.batchList = OUTPUT_QUENDREL ? &qdb : nullptr;
  out.processSpectraStarted = &p.simSpectraFilesStarted;
  // A tree file that cannot be opened is a lost output, like a lost table.
  const bool treeFilesOpen = !TSimSettings::outputTree || s.writePAUPHeader();
  announceGeneticRun(p, s, runIndex);
  setUpGeneticCollection(s);

  s.generateDataPerSimulation(run.numSims, p.simulationCounter, out);

  // The call sits before `&& ok`, so the parameter row is written even when the likelihood table
  // or the tree file failed.
  bool ok = writeMaxLikelihoods(s, out) && treeFilesOpen;
  ok = writeParameterRow(p, s) && ok;
  if (TSimSettings::outputTree) s.writePAUPTreeFooter();
  // The elapsed time is taken before the static arrays are cleaned, so the iteration line does not
  // include that cleanup.
  const double seconds = secondsSince(run.startTime);
  cleanStaticArrays();
  writeIterationLines(runIndex + 1, p.master.numValueRows, seconds);
  if (qdb.is_open()) {
    qdb.close();
    if (!qdb) {
      std::cerr << "\nUnable to close the batch list \"" << s.qdbFileName << "\"" << std::endl;
      ok = false;
    }
  }
  p.numFailedDataSets += out.numFailedDataSets;
  if (!ok) p.outputLost = true;
  // `STOP` comes only from the checks above. Lost outputs and failed data sets both report
  // `DATA_SETS_FAILED`, and the failures are added to the process total.
  return out.numFailedDataSets == 0 && ok ? RunResult::DONE : RunResult::DATA_SETS_FAILED;
}
