// The deme collection: construction, destruction and the set-up of a run
// (demes, sizes, growth rates, events, samples, tips of the gene tree).
#include <climits>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/deme.h"
#include "sfs/AFS.h"
#include "support/TException.h"

// Static members are shared by every collection. initIsGrowthRate says whether the set-up's growth
// rates made some deme grow; reset never writes it.
bool TDemeCollection::initIsGrowthRate = false;
int TDemeCollection::iniNumLineages = 0;
// Null until calcInvNChoose2 builds the table; releaseInvNChoose2 deletes it and sets it back to
// null.
double* TDemeCollection::invNChoose2 = nullptr;
bool TDemeCollection::isInbreeding = false;
bool TDemeCollection::bad_coalescence = false;
bool TDemeCollection::isFreqDataType = false;
MY_TArrayAsVector<TPolymSiteInfo>* TDemeCollection::polSitesInfo = nullptr;
int TDemeCollection::numValidDemes = 0;
int* TDemeCollection::validDemes = nullptr;
int TDemeCollection::lastNumValidDemesIndex = 0;
// Starts as 1000 zero entries.
std::vector<int> TDemeCollection::indices(1000, 0);

namespace {

// Stops the set-up of an impossible model with one message naming the problem.
[[noreturn]] void refuseModel(const std::string& problem) {
  // Every check in this file ends here. The setters below check all their entries before they
  // write to a deme or to the event list, so a refused list leaves those values as they were.
  throw TException(my_string(("Invalid model: " + problem).c_str()), EXCEPTION::ERROR);
}

// For 3 demes this gives "the model has 3 demes (0 to 2)". For 0 demes it gives "the model has 0
// demes", with no range.
std::string demeRange(int numDemes) {
  std::ostringstream s;
  s << "the model has " << numDemes << " deme" << (numDemes == 1 ? "" : "s");
  if (numDemes > 0) s << " (0 to " << numDemes - 1 << ")";
  return s.str();
}

template <class List>
void requireOneEntryPerDeme(const List& list, int numDemes, const char* what) {
  // Only the count is compared here; each caller checks the values itself.
  if (list.numElems == numDemes) return;
  std::ostringstream s;
  s << "the list of " << what << " has " << list.numElems << " entries, but " << demeRange(numDemes);
  refuseModel(s.str());
}

// std::isfinite rejects NaN as well as both infinities.
void requireFinite(double v, const std::string& what) {
  if (!std::isfinite(v)) refuseModel(what + " is not a finite number");
}

// The size of matrix 0 fixes the number of demes, and every matrix must be square at that size. A
// matrix with null elems is refused even when its size matches.
void checkMatrix(const TMigrationMatrix& m, int index, int numDemes) {
  std::ostringstream where;
  where << "migration matrix " << index;
  if (!m.elems || m.size != numDemes) {
    std::ostringstream s;
    s << where.str() << " has " << m.size << " rows, but " << demeRange(numDemes);
    refuseModel(s.str());
  }
  for (int i = 0; i < m.size; ++i)
    for (int j = 0; j < m.size; ++j) {
      // offDiagonalRowSum also leaves the diagonal out when it computes a deme's emigration rate.
      if (i == j) continue;  // the diagonal is never a rate
      std::ostringstream cell;
      cell << where.str() << ", rate [" << i << "][" << j << "]";
      requireFinite(m.elems[i][j], cell.str());
      if (m.elems[i][j] < 0.0) refuseModel(cell.str() + " is negative");
    }
}

// Source and sink are range-checked even for events that only activate a sample. The growth rate
// is checked only when the event sets it, and the matrix index only when the event switches
// matrices.
void checkEvent(const THistoricalEvent& e, int index, int numDemes, int numMatrices) {
  std::ostringstream where;
  where << "historical event " << index << " (time " << e.time << ")";
  auto checkDeme = [&](int deme, const char* role) {
    if (deme >= 0 && deme < numDemes) return;
    std::ostringstream s;
    s << where.str() << " has " << role << " deme " << deme << ", but " << demeRange(numDemes);
    refuseModel(s.str());
  };
  checkDeme(e.source, "source");
  checkDeme(e.sink, "sink");
  requireFinite(e.migrants, where.str() + ": the proportion of migrants");
  const std::string size = e.absoluteSize ? ": the new size" : ": the new size factor";
  requireFinite(e.newSize, where.str() + size);
  // A new size of 0 is accepted; implementEventCT moves no lineage into a sink of size 0.
  if (e.newSize < 0.0) refuseModel(where.str() + size + " is negative");
  if (!e.keepGrowthRate) requireFinite(e.newGrowthRate, where.str() + ": the new growth rate");
  // With 2 matrices, index 2 is refused here, as is any negative index.
  if (!e.keepMigMatrix && (e.newMigMatrix < 0 || e.newMigMatrix >= numMatrices)) {
    std::ostringstream s;
    s << where.str() << " switches to migration matrix " << e.newMigMatrix << ", but the model has "
      << numMatrices << " matri" << (numMatrices == 1 ? "x" : "ces") << " (0 to " << numMatrices - 1 << ")";
    refuseModel(s.str());
  }
}

}  // namespace

TDemeCollection::TDemeCollection()
    : events(1, 10), ascertainedSites(0, 1000), recPosInfo(0, 1000) {}

// The collection has no demes until create_demes runs.
TDemeCollection::~TDemeCollection() {
  removeTempFiles();  // needs the demes' sample sizes for the file names
  delete[] demes;
  releaseSpectra();
  releaseRecBranches();
  delete[] activeDemes;
  delete curEvents;
  delete prevEvents;
  delete tree2;
}

// Each pointer is set back to null after its delete, so a second release, such as the one in the
// destructor, deletes nothing twice.
void TDemeCollection::releaseSpectra() {
  delete obsMAF;
  delete obsDAF;
  delete obsPooledDAF;
  delete obsPooledMAF;
  delete obsMultiDAF;
  delete obsMultiMAF;
  delete expMultiMAF;
  delete expMultiDAF;
  delete expMAF;
  delete expDAF;
  delete sfsCoord;
  delete sfsCoordDesc1;
  delete sfsCoordDesc2;
  obsMAF = obsDAF = obsPooledDAF = obsPooledMAF = expMAF = expDAF = nullptr;
  obsMultiDAF = obsMultiMAF = expMultiMAF = expMultiDAF = nullptr;
  sfsCoord = sfsCoordDesc1 = sfsCoordDesc2 = nullptr;
}

void TDemeCollection::releaseRecBranches() {
  // The recBranches guard skips the loop when there is no table. Each entry is deleted before the
  // table itself.
  for (int i = 0; recBranches && i < recBranchesSize; ++i) delete recBranches[i];
  delete[] recBranches;
  recBranches = nullptr;
  recBranchesSize = 0;
}

// Returns the number of demes, which is the row count of matrix 0. Every matrix is checked against
// that count before any member is written.
int TDemeCollection::create_demes(const MY_TArrayAsVector<TMigrationMatrix>* matrices) {
  if (!matrices || matrices->numElems < 1) refuseModel("the model has no migration matrix");
  const int n = (*matrices)[0].size;
  if (n < 1) refuseModel("migration matrix 0 has no rows, so the model has no deme");
  for (int m = 0; m < matrices->numElems; ++m) checkMatrix((*matrices)[m], m, n);
  migMatrices = matrices;
  // The deme array is rebuilt only when the count changes. activeDemes goes with it because its
  // length depends on the count; resetActiveDemes makes a new one.
  if (n != numDemes) {
    delete[] demes;
    demes = nullptr;
    numDemes = 0;
    delete[] activeDemes;  // its length is the number of demes
    activeDemes = nullptr;
    numActiveDemes = 0;
    demes = new TDeme[n];
    numDemes = n;
  }
  // Every deme is overwritten with a default deme, even when the array was kept. Sizes, growth
  // rates, samples, ages and inbreeding must therefore be set again after each call. demeId is the
  // deme's index.
  const TDeme defaultDeme;
  for (int i = 0; i < numDemes; ++i) {
    demes[i] = defaultDeme;
    demes[i].demeId = i;
  }
  // TNode::numPop is shared by all nodes. prepareNodeStore compares it with the store's
  // numPopAllocated to decide whether to rebuild the store.
  if (TNode::numPop != numDemes) TNode::numPop = numDemes;
  return numDemes;
}

// A list of the wrong length returns false and changes nothing, whereas sample lists of the wrong
// length are refused. Sizes are stored as doubles.
bool TDemeCollection::initialize_deme_size(const MY_TArrayAsVector<long>& sizes) {
  if (sizes.numElems != numDemes) return false;
  for (int i = 0; i < numDemes; ++i)
    if (sizes[i] < 0) {
      std::ostringstream s;
      s << "deme " << i << " has the negative size " << sizes[i];
      refuseModel(s.str());
    }
  for (int i = 0; i < numDemes; ++i) demes[i].demeSize = static_cast<double>(sizes[i]);
  return true;
}

// This only ever sets anyGrowth to true, so each caller clears it first. rates must have numDemes
// entries; this function does not check that.
void TDemeCollection::applyGrowthRates(const MY_TArrayAsVector<double>& rates) {
  for (int i = 0; i < numDemes; ++i) {
    demes[i].set_growth_rate(rates[i]);
    if (demes[i].isGrowing) anyGrowth = true;
  }
}

bool TDemeCollection::initialize_growth_rates(const MY_TArrayAsVector<double>& rates) {
  anyGrowth = false;
  // With a list of the wrong length, anyGrowth has already been cleared, but the demes keep their
  // old rates.
  if (rates.numElems != numDemes) return false;
  for (int i = 0; i < numDemes; ++i)
    requireFinite(rates[i], "the growth rate of deme " + std::to_string(i));
  applyGrowthRates(rates);
  initIsGrowthRate = anyGrowth;  // written here only: batches never write it
  return true;
}

// Always returns 1. Before create_demes there are no matrices, so numMatrices is 0 and any event
// that switches matrices is refused. The old events are dropped by zeroing the counts, and then
// each new event is added in order.
int TDemeCollection::initialize_events(const MY_TSArrayAsVector<THistoricalEvent>& newEvents) {
  const int numMatrices = migMatrices ? migMatrices->numElems : 0;
  if (newEvents.numElems > 0 && numDemes == 0)
    refuseModel("historical events are given before the demes are created");
  for (int i = 0; i < newEvents.numElems; ++i) checkEvent(newEvents[i], i, numDemes, numMatrices);
  events.numElems = events.reserved = 0;
  for (int i = 0; i < newEvents.numElems; ++i) events.Add(newEvents[i]);
  eventsRescaled = false;  // new events get their continuous times at the next tree
  return 1;
}

// A list of the wrong length, or any negative entry, is refused. The caller's label names the list
// in the message. numLineages starts equal to sampleSize.
bool TDemeCollection::applySampleSizes(const MY_TArrayAsVector<int>& sizes, const char* caller) {
  requireOneEntryPerDeme(sizes, numDemes, "sample sizes");
  for (int i = 0; i < numDemes; ++i)
    if (sizes[i] < 0) {
      std::ostringstream s;
      s << "deme " << i << " has the negative sample size " << sizes[i] << " (" << caller << ")";
      refuseModel(s.str());
    }
  for (int i = 0; i < numDemes; ++i) demes[i].sampleSize = demes[i].numLineages = sizes[i];
  return true;
}

bool TDemeCollection::initialize_samp_size(const MY_TArrayAsVector<int>& sizes) {
  return applySampleSizes(sizes, "sample sizes");
}

// Every age is checked before any is stored. Ages at or above 9e18 are refused, and 0 is accepted.
bool TDemeCollection::initialize_sample_ages(const MY_TArrayAsVector<double>& ages) {
  requireOneEntryPerDeme(ages, numDemes, "sample ages");
  for (int i = 0; i < numDemes; ++i) {
    const std::string what = "the sample age of deme " + std::to_string(i);
    requireFinite(ages[i], what);
    if (ages[i] < 0.0) refuseModel(what + " is negative");
    if (ages[i] >= 9.0e18) refuseModel(what + " is too large");
  }
  for (int i = 0; i < numDemes; ++i) demes[i].sampleAge = ages[i];
  return true;
}

bool TDemeCollection::initialize_inbreeding_coefficients(const MY_TArrayAsVector<double>& coefs) {
  requireOneEntryPerDeme(coefs, numDemes, "inbreeding coefficients");
  for (int i = 0; i < numDemes; ++i)
    requireFinite(coefs[i], "the inbreeding coefficient of deme " + std::to_string(i));
  for (int i = 0; i < numDemes; ++i) demes[i].inbreedingCoef = coefs[i];
  // This runs only after every coefficient is stored, so the switch sees the new values.
  updateInbreedingSwitch();  // contemporary samples are inbred from time 0 on
  return true;
}

// Gives the tree a node store for total tips. A store made for another sample
// size or another number of demes is rebuilt (with everything that points into
// it), so a collection set up again for a larger model never overruns it.
bool TDemeCollection::prepareNodeStore(int total) {
  // The store counts as another sample when the total tip count or the number of demes differs
  // from what it was built for.
  const bool otherSample = tree.sampleSize != total || tree.nodes.numPopAllocated != TNode::numPop;
  // Nothing is released when no store exists yet. Otherwise the recombination branches and the
  // deme lists are cleared because they point into the old nodes.
  if (tree.nodes.capacity != 0 && otherSample) {
    releaseRecBranches();
    tree.deleteNodes();
    for (int i = 0; i < numDemes; ++i) {
      demes[i].VNL.clear();
      demes[i].VNLR.clear();
      demes[i].recombinantPool.clear();
      demes[i].sampledNodes.clear();
    }
  }
  // The store for new nodes is dropped only when the number of demes changed.
  if (tree.newNodes.capacity != 0 && tree.newNodes.numPopAllocated != TNode::numPop)
    tree.newNodes.deleteArray();
  tree.allocate_tree(total);
  return true;
}

// Stops at the first deme whose copy fails and returns false. posInActiveList -1 marks a deme as
// not yet listed. The tree's counters are zeroed only after every tip is handed out.
bool TDemeCollection::handOutTips(int numTipDemes) {
  int nextNode = 0;
  for (int i = 0; i < numTipDemes; ++i) {
    demes[i].posInActiveList = -1;
    if (!demes[i].copy_node_pointers(tree, nextNode)) return false;
  }
  tree.numCoalNodes = tree.numRecBranches = tree.nodeOffset = 0;
  return true;
}

namespace {

// The sum is taken in long so a large total cannot overflow before the check. Totals above INT_MAX
// / 3 (715827882) are refused so that 3 x total still fits in an int; calcInvNChoose2 sizes its
// table as 3n + 1.
long totalOf(const MY_TArrayAsVector<int>& sizes) {
  long total = 0;
  for (int i = 0; i < sizes.numElems; ++i) total += sizes[i];
  if (total > INT_MAX / 3) refuseModel("the total sample size " + std::to_string(total) + " is too large");
  return total;
}

}  // namespace

// An empty list of active demes, room for every deme.
void TDemeCollection::resetActiveDemes() {
  delete[] activeDemes;
  // One slot per deme, each -1, and numActiveDemes 0: the list is empty.
  activeDemes = new int[numDemes];
  for (int i = 0; i < numDemes; ++i) activeDemes[i] = -1;
  numActiveDemes = 0;
}

// The tips of the samples of the first numTipDemes demes in a node store for total genes.
bool TDemeCollection::placeTips(int total, int numTipDemes) {
  // An empty sample builds no store. The message names create_lineagesNoRec even when the call
  // comes through the Brent variant.
  if (total == 0) {
    std::cerr << "TDemeCollection::create_lineagesNoRec() : Tree is empty " << std::endl;
    return false;
  }
  prepareNodeStore(total);
  return handOutTips(numTipDemes);
}

// The order matters: sample sizes are checked and stored before the total is taken. The active
// list is emptied before tips are placed for every deme.
bool TDemeCollection::create_lineagesNoRec(const MY_TArrayAsVector<int>& sampleSizes, const int& numSites_) {
  numSites = numSites_;
  applySampleSizes(sampleSizes, "lineages of the samples");
  const int total = static_cast<int>(totalOf(sampleSizes));
  resetActiveDemes();
  return placeTips(total, numDemes);
}

// The numSites argument is ignored, and an existing active list is kept. applySampleSizes refuses
// a list of the wrong length, so sampleSizes.numElems equals numDemes whenever placeTips is
// reached.
bool TDemeCollection::create_lineagesNoRecForBrent(const MY_TArrayAsVector<int>& sampleSizes,
                                                   const int& /*numSites*/) {
  applySampleSizes(sampleSizes, "lineages of the samples");
  const int total = static_cast<int>(totalOf(sampleSizes));
  if (!activeDemes) resetActiveDemes();
  return placeTips(total, sampleSizes.numElems);
}

// Counts the lineages currently in every deme, whatever their age.
int TDemeCollection::count_all_lineages() const {
  int total = 0;
  for (int i = 0; i < numDemes; ++i) total += demes[i].numLineages;
  return total;
}

// Only demes whose sample age is exactly 0 count here; older samples join later, when their
// activation event is applied.
int TDemeCollection::count_initially_active_lineages() const {
  int total = 0;
  for (int i = 0; i < numDemes; ++i)
    if (demes[i].sampleAge == 0.0) total += demes[i].numLineages;
  return total;
}
