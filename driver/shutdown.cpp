/*
 * Closes the process's outputs and frees its shared state at the end of a run loop. releaseAll
 * sends each summary and tree stream through closeStream and records any lost output. It then
 * removes the temporary folders, closes the output record, and frees the observed spectra, the
 * static arrays and the batch generators. finishProcess runs it, then prints the elapsed time.
 */
#include "driver/shutdown.h"

#include <iomanip>
#include <iostream>

#include "driver/runProcess.h"
#include "driver/runSeeding.h"
#include "driver/runSummary.h"
#include "engine/deme.h"
#include "model/simSettings.h"
#include "sfs/AFS.h"
#include "sfs/F4GT.h"
#include "sfs/obsSFS.h"
#include "support/UniqueRandom.h"
#include "model/globals.h"
#include "outputs/outputFolder.h"
#include "outputs/tempFolders.h"

namespace {

// Closes and frees a stream; false, with a message, when its last lines
// could not be written (a full disk).
bool closeStream(TOutputFile*& stream) {
  if (!stream) return true;
  const bool wasOpen = stream->is_open();
  stream->close();
  // A stream that was never open counts as written; only an open stream that fails on close is
  // reported.
  const bool written = !wasOpen || static_cast<bool>(*stream);
  if (!written && !stream->refused())  // the gate's own message names it
    std::cerr << "\nUnable to write the file \"" << stream->path() << "\"" << std::endl;
  delete stream;
  // Nulling the pointer makes a second call return true at the first check.
  stream = nullptr;
  return written;
}

}  // namespace

void cleanStaticArrays() {
  delete[] TDemeCollection::polSitesInfo;
  TDemeCollection::polSitesInfo = nullptr;
  delete[] TDemeCollection::validDemes;
  TDemeCollection::validDemes = nullptr;
  TDemeCollection::numValidDemes = 0;
  TDemeCollection::releaseInvNChoose2();
}

void TRunProcess::releaseAll() {
  bool written = true;
  for (TOutputFile** stream : {&lhoodFile, &paramFile, &bestLhoodsFile,
                               &TSimSettings::PaupTrueTreesFile, &TSimSettings::PaupMutTreesFile,
                               &TSimSettings::PaupAscTreesFile})
    written = closeStream(*stream) && written;
  if (mrcas) {
    *mrcas << "\n==================================================================\n" << std::endl;
    written = closeStream(mrcas) && written;
    mrcaStreamInitialized = false;
  }
  written = closeStream(tmrcas) && written;
  if (QdlSimulConditions.is_open()) {
    QdlSimulConditions.close();
    if (!QdlSimulConditions) std::cerr << "\nUnable to write the model echo \""
                                       << QdlSimulConditions.path() << "\"" << std::endl;
    written = written && static_cast<bool>(QdlSimulConditions);
  }
  // outputLost is only ever raised here, so a loss from an earlier call is kept.
  if (!written) outputLost = true;
  removeOwnTempFolders();
  closeOutputRecord();  // a folder the run could not use is not left behind
  delete observed;
  observed = nullptr;
  releaseF4GTDistr();
  cleanStaticArrays();
  delete multiSFS::validSFSEntries;
  // Nulled, like the other pointers, so that a repeated releaseAll frees nothing twice.
  multiSFS::validSFSEntries = nullptr;
  releaseBatchGenerators();
}

void finishProcess(TRunProcess& p, const timeval& startTime) {
  p.releaseAll();
  std::cout << "\n\nProgram execution time: " << std::fixed << std::setprecision(3)
            << secondsSince(startTime) << " seconds\n"
            << std::endl;
}
