/*
 * Gathers, for one invocation, what the output layer needs before it claims the model's output
 * folder. prepareStaleOutputs fills a TStaleOutputs with the folder named after the model's
 * generic name, the route, the absolute input paths and the files written beside the folder.
 * collectInputs then turns those paths into file identities.
 */
#include "driver/runOutputClaim.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "driver/outputShapes.h"
#include "driver/runFile.h"
#include "model/simSettings.h"
#include "outputs/outputFolder.h"

namespace fs = std::filesystem;

namespace {

// The files that runs may read: those named on the command line, the run
// file, and the observed spectra of the model in the working folder (whatever
// their links point to).
void collectInputs(TStaleOutputs& stale) {
  std::vector<std::string> paths = stale.inputPaths;
  std::error_code ec;
  // The error_code form means an unreadable working folder adds no spectra instead of throwing.
  for (const auto& e : fs::directory_iterator(stale.workingFolder, ec))
    if (isObservedSpectrumName(e.path().filename().string(), stale.genericName))
      paths.push_back(e.path().string());
  for (const std::string& path : paths) {
    TFileIdentity id;
    // Only paths for which identityOf succeeds are kept, so a named file that cannot be identified
    // drops out.
    if (identityOf(path, id)) stale.inputs.push_back(id);
  }
}

}  // namespace

TStaleOutputs prepareStaleOutputs(const RunOptions& run, const std::string& modelFileName) {
  TStaleOutputs stale;
  stale.genericName = genericNameOf(modelFileName.c_str()).c_str();
  // With no model name or an empty generic name, an empty record is returned before any path is
  // built.
  if (modelFileName.empty() || stale.genericName.empty()) return TStaleOutputs();
  stale.folder = absolutePath(stale.genericName);
  stale.workingFolder = absolutePath(".");
  stale.route = run.maximizeLikelihood ? kRouteEstimation : kRouteOther;
  for (const my_string* n :
       {&run.modelFileName, &run.templateFileName, &run.defFileName, &run.priorFileName})
    if (!n->is_null()) stale.inputPaths.push_back(absolutePath(n->c_str()));
  if (!run.startFolder.is_null())
    stale.inputPaths.push_back((fs::path(run.startFolder.c_str()) / kRunFileName).string());
  // seed.txt in the working folder is listed on every route; the likelihood and parameter tables
  // only when named.
  stale.ownNames.push_back((fs::path(stale.workingFolder) / "seed.txt").string());
  if (!run.lhoodFileName.is_null())
    stale.ownNames.push_back(absolutePath(run.lhoodFileName.c_str()));
  if (run.useTemplate && run.priorFileGiven && !run.paramFileName.is_null())
    stale.ownNames.push_back(absolutePath(run.paramFileName.c_str()));
  collectInputs(stale);
  return stale;
}
