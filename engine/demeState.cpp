// The deme collection between trees: reset, event times, deme sizes under
// growth, emigration rates, the table of inverse pair counts and the lists of
// genotype blocks.
#include <cmath>
#include <iostream>
#include <new>

#include "engine/deme.h"
#include "engine/runNotices.h"
#include "engine/migrStep.h"
#include "model/simSettings.h"

// Sizes and rates are applied only when the list lengths match numDemes, and are skipped silently
// otherwise. numLineages returns to the shared iniNumLineages.
void TDemeCollection::reset(const MY_TArrayAsVector<long>& sizes, const MY_TArrayAsVector<double>& rates) {
  if (sizes.numElems == numDemes)
    for (int i = 0; i < numDemes; ++i) demes[i].demeSize = static_cast<double>(sizes[i]);
  // Batches reset concurrently: the shared initIsGrowthRate is left to the set-up.
  anyGrowth = false;
  if (rates.numElems == numDemes) applyGrowthRates(rates);
  tree.numCoalNodes = 0;
  numLineages = iniNumLineages;
  // Once doF4GT has set isRecombining, it stays set for later trees.
  if (TSimSettings::doF4GT) isRecombining = true;
  // Only recombining runs clear the node status, the recombination counters and the count of new
  // nodes.
  if (isRecombining) {
    tree.numRecBranches = tree.nodeOffset = 0;
    numRecLineages = 0;
    tree.resetNodesStatus();
    tree.newNodes.count = 0;
  }
  for (int i = 0; i < numDemes; ++i) demes[i].reset(isRecombining);
  // Each tree starts under matrix 0 with migration switched on, whatever the previous tree's
  // events did.
  curMigMatrix = 0;
  migrationOn = true;
}

// Always returns true. For example, with a CTTimeUnit of 100, an event at time 250 gets timeCT
// 2.5.
bool TDemeCollection::rescaleEventsCT() {
  // The same expression as the time of an ancient sample's tips.
  for (int i = 0; i < events.numElems; ++i)
    events.elems[i].timeCT = static_cast<double>(events.elems[i].time) * (1.0 / CTTimeUnit);
  return true;
}

// Entry k is 1 / C(k, 2) = 2 / (k(k - 1)) for k from 0 to 3n, and entries 0 and 1 are 0. For k =
// 4: 2 / 12 = 1/6 = 1 / C(4, 2). For n ≤ 0 the table has one entry.
void TDemeCollection::calcInvNChoose2(const int& n) {
  releaseInvNChoose2();
  const int size = 3 * (n > 0 ? n : 0) + 1;
  invNChoose2 = new double[size];
  for (int k = 0; k < size; ++k)
    invNChoose2[k] = k < 2 ? 0.0 : 2.0 / (static_cast<double>(k) * static_cast<double>(k - 1));
}

void TDemeCollection::releaseInvNChoose2() {
  delete[] invNChoose2;
  invNChoose2 = nullptr;
}

// Converts a continuous time back to generations. Values are clamped to ±9e18 so the cast stays
// within long long; NaN fails the first test and maps to the lower bound.
long long generationsOf(double t) {
  const double g = t * TDemeCollection::CTTimeUnit;
  if (!(g > -9.0e18)) return -9000000000000000000LL;
  if (g > 9.0e18) return 9000000000000000000LL;
  return static_cast<long long>(g);
}

// Each growing deme's relSizeCT is multiplied by exp(elapsed x growthRateCT) for the time since
// its last update. A size that reaches zero or below is set to 1 / CTTimeUnit and reported once
// through the notices.
int TDemeCollection::adjustDemeSizesCT(const double& t) {
  for (int i = 0; i < numDemes; ++i) {
    TDeme& d = demes[i];
    if (d.growthRate != 0.0) {
      const double elapsed = t - d.lastSizeUpdateTime;
      if (elapsed != 0.0) d.relSizeCT *= std::exp(elapsed * d.growthRateCT);  // exp(0) = 1
      if (d.relSizeCT <= 0.0) {
        d.relSizeCT = 1.0 / CTTimeUnit;
        writeNotice(notices, TNotice::SIZE_SET_TO_ONE, i, [&](std::ostream& os) {
          os << "TDemeCollection::adjustDemeSizesCT: Sample size set to 1 in deme " << i
             << " at time " << generationsOf(t) << " as it was shrinking to zero!\n"
             << "Check your par file...!!!\n";
        });
      }
    }
    // Every deme's timestamp moves to t, including demes that are not growing, so a rate set later
    // counts only from then on.
    d.lastSizeUpdateTime = t;
  }
  return 1;
}

// Recomputes anyGrowth from scratch. setSinkGrowth calls this when a rate drops to 0, since other
// demes may still be growing.
bool TDemeCollection::checkIfGrowthRate() {
  anyGrowth = false;
  for (int i = 0; i < numDemes; ++i)
    if (demes[i].isGrowing) anyGrowth = true;
  return anyGrowth;
}

// ------------------------------------------------------------------ migration

double TDemeCollection::offDiagonalRowSum(int deme) const {
  // Returns 0 when there is no valid current matrix or the deme lies outside it.
  if (!migMatrices || curMigMatrix < 0 || curMigMatrix >= migMatrices->numElems) return 0.0;
  const TMigrationMatrix& m = (*migMatrices)[curMigMatrix];
  if (!m.elems || deme < 0 || deme >= m.size) return 0.0;
  double sum = 0.0;
  for (int j = 0; j < m.size; ++j)
    if (j != deme) sum += m.elems[deme][j];
  return sum;
}

int TDemeCollection::findMigrationSink(int source, double x) const {
  return migrstep::findSink(*this, source, x);
}

namespace {

// Sets the emigration rate of the listed demes (all demes when allDemes);
// true when some rate is positive.
bool setEmigrationRates(TDemeCollection& c, bool allDemes) {
  bool any = false;
  const int n = allDemes ? c.numDemes : c.numActiveDemes;
  for (int k = 0; k < n; ++k) {
    // With allDemes, every deme is updated in index order; otherwise only the demes in activeDemes
    // are.
    TDeme& d = c.demes[allDemes ? k : c.activeDemes[k]];
    d.emigrationRate = c.offDiagonalRowSum(d.demeId);
    if (d.emigrationRate > 0.0) any = true;
  }
  return any;
}

}  // namespace

// Sums numLineages x emigrationRate over the listed demes. For example, 3 lineages at 0.2 plus 1
// at 0.5 gives 1.1.
double listedMigrationTotal(const TDemeCollection& c) {
  double total = 0.0;
  for (int k = 0; k < c.numActiveDemes; ++k) {
    const TDeme& d = c.demes[c.activeDemes[k]];
    total += d.numLineages * d.emigrationRate;
  }
  return total;
}

bool computeMigrProbaPerActiveDeme(TDemeCollection& c) {
  // With migration off, the rates keep their old values and false is returned.
  if (!c.migrationOn) return false;
  return setEmigrationRates(c, false);
}

bool computeMigrProbaForAllDemes(TDemeCollection& c) {
  if (!c.migrationOn) return false;
  return setEmigrationRates(c, true);
}

bool computeMigrProbaPerActiveDemeForFreqData(TDemeCollection& c) {
  if (!c.migrationOn) return false;
  const bool any = setEmigrationRates(c, false);
  c.totMigrationRate = listedMigrationTotal(c);
  return any;
}

// Restores each listed deme's initEmigrationRate. The return value is the stored anyMigration
// flag, not a recomputed one.
bool setInitMigrProbaPerActiveDeme(TDemeCollection& c) {
  if (!c.migrationOn) return false;
  for (int k = 0; k < c.numActiveDemes; ++k) {
    TDeme& d = c.demes[c.activeDemes[k]];
    d.emigrationRate = d.initEmigrationRate;
  }
  c.totMigrationRate = listedMigrationTotal(c);
  return c.anyMigration;
}

// Returns true when the deme can send lineages elsewhere under the current matrix.
bool updateMigrProbaToOtherDemes(TDeme& deme, TDemeCollection& c) {
  if (!c.migrationOn) return false;
  deme.emigrationRate = c.offDiagonalRowSum(deme.demeId);
  return deme.emigrationRate > 0.0;
}

// ------------------------------------------------------------------ genotype blocks

int TDemeCollection::numSampledGenes() const {
  int n = 0;
  // Negative sample sizes count as 0.
  for (int d = 0; d < numDemes; ++d) n += demes[d].sampleSize > 0 ? demes[d].sampleSize : 0;
  return n;
}

void TDemeCollection::ReserveLoci(int numChrom) {
  resetSiteStorage(numChrom);
  // When no states are kept, no deme gets a block list.
  if (!siteStorage.keepStates) return;  // no block is kept
  for (int i = 0; i < numDemes; ++i) {
    MY_TIArrayAsVector<TLocusAsShortIntArray>& loci = demes[i].loci;
    if (demes[i].sampleSize <= 0) continue;
    try {
      loci.Reallocate(numChrom);
    } catch (const std::bad_alloc&) {
      // A failed allocation empties that deme's list instead of ending the run.
      loci.deleteArray();  // left empty
    }
  }
}

void TDemeCollection::flushLoci() {
  for (int i = 0; i < numDemes; ++i) demes[i].loci.FlushFast();
}

// Deletes blocks from first up to last (last excluded). The range is clamped to 0 and to each
// list's numElems, and lists that do not own their blocks are skipped.
void TDemeCollection::releaseLoci(int first, int last) {
  for (int i = 0; i < numDemes; ++i) {
    MY_TIArrayAsVector<TLocusAsShortIntArray>& loci = demes[i].loci;
    if (!loci.ownsElems) continue;
    const int end = last < loci.numElems ? last : loci.numElems;
    for (int c = first < 0 ? 0 : first; c < end; ++c) {
      delete loci.elems[c];
      loci.elems[c] = nullptr;
    }
  }
}
