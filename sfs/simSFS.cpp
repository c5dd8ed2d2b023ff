// Observed spectra of a simulated data set (or of a bootstrap resample of its
// sites): each used site is classified by its alleles over the whole sample,
// then counted into the 1-D and joint, pooled or multi-dimensional spectra of
// the flavours asked for. The states are read once per data set, into the
// allele counts of its sites (sfs/siteAlleleCounts.h).
#include <iostream>
#include <limits>
#include <vector>

#include "engine/deme.h"
#include "model/simSettings.h"
#include "sfs/AFS.h"

namespace {

// The used sites that enter the spectra, in used order: all of them, or under
// SNP ascertainment those whose own site is polymorphic in the panel; at most
// the -s limit. Without ascertainment they are the first used sites, and no
// list is made.
class TSelectedSites {
 public:
  explicit TSelectedSites(const TDemeCollection& c) {
    const int m = TSimSettings::maxNumSNPs;
    const int limit = m > 0 ? m : c.numUsedPolymSites;
    listed_ = TSimSettings::SNPascertainment;
    if (!listed_) {
      count_ = c.numUsedPolymSites < limit ? c.numUsedPolymSites : limit;
      if (count_ < 0) count_ = 0;
      return;
    }
    std::vector<bool> inPanel(c.numPolymSites > 0 ? c.numPolymSites : 1, false);
    for (int a = 0; a < c.ascertainedSites.numElems; ++a) {
      const int site = c.ascertainedSites[a];
      if (site >= 0 && site < c.numPolymSites) inPanel[site] = true;
    }
    for (int i = 0; i < c.numUsedPolymSites && static_cast<int>(list_.size()) < limit; ++i)
      if (inPanel[c.usedSites[i]]) list_.push_back(i);
    count_ = static_cast<int>(list_.size());
  }
  int size() const { return count_; }
  int operator[](int j) const { return listed_ ? list_[j] : j; }

 private:
  bool listed_ = false;
  int count_ = 0;
  std::vector<int> list_;
};

// The monomorphic class of every spectrum: sites simulated but not counted.
double monomorphicCount(const TDemeCollection& c, const TSelectedSites& selected) {
  return static_cast<double>(c.totNumSites - static_cast<long long>(selected.size()));
}

void prepareAFS(AFS*& slot, bool requested, bool pooled, const TDemeCollection& c, bool isMAF) {
  if (!slot && requested) {
    slot = new AFS(isMAF);
    if (pooled)
      slot->createPooledArray(c);
    else
      slot->createArrays(c);
  } else if (slot) {
    if (pooled)
      slot->resetPooledArray();
    else
      slot->resetArrays();
  }
}

void prepareMulti(multiSFS*& slot, bool requested, TDemeCollection& c, bool isMAF) {
  if (!slot && requested)
    slot = new multiSFS(c, isMAF);
  else if (slot)
    slot->resetSFS();
}

// The observed spectra of the kind asked for, of the requested flavours.
struct TObservedSpectra {
  AFS* maf = nullptr;
  AFS* daf = nullptr;
  multiSFS* multiMAF = nullptr;
  multiSFS* multiDAF = nullptr;
};

TObservedSpectra observedSpectra(const TDemeCollection& c) {
  const bool maf = TSimSettings::compMAF, daf = TSimSettings::compDAF;
  TObservedSpectra o;
  if (TSimSettings::isMultiSFS) {
    o.multiMAF = maf ? c.obsMultiMAF : nullptr;
    o.multiDAF = daf ? c.obsMultiDAF : nullptr;
  } else if (TSimSettings::computePooledSFS) {
    o.maf = maf ? c.obsPooledMAF : nullptr;
    o.daf = daf ? c.obsPooledDAF : nullptr;
  } else {
    o.maf = maf ? c.obsMAF : nullptr;
    o.daf = daf ? c.obsDAF : nullptr;
  }
  return o;
}

// The 1-D spectra of deme d with n genes, a its allele counts. The classes
// are those of the whole sample, so a site without variation inside the
// deme still counts.
void addToDeme(int n, const int* a, const TSiteClass& k, AFS* maf, AFS* daf, int d) {
  if (daf && !k.ancestralOnly() && !k.fixedDerived()) daf->spectrum(d)[n - a[0]] += 1.0;
  if (!maf) return;
  double* m = maf->spectrum(d);
  const int x = k.minorAllele >= 0 ? a[k.minorAllele] : 0;
  if (k.minorAtHalf()) {
    m[x] += 0.5;
    m[n - x] += 0.5;
  } else if (k.singleAllele()) {
    m[0] += 1.0;
  } else {
    m[x] += 1.0;
  }
}

// The joint tables of demes i > j (deme i may have no sample: 0 genes).
void addToPair(const TDemeCollection& c, int i, int j, const int* alleles, const TSiteClass& k,
               AFS* maf, AFS* daf) {
  const int ni = c.demes[i].sampleSize > 0 ? c.demes[i].sampleSize : 0;
  const int nj = c.demes[j].sampleSize;
  const int* a = alleles + 4 * i;
  const int* b = alleles + 4 * j;
  if (daf && !k.ancestralOnly() && !k.fixedDerived()) (*daf)(i, j)[ni - a[0]][nj - b[0]] += 1.0;
  if (!maf) return;
  sfsTable& m = (*maf)(i, j);
  const int minor = k.minorAllele;
  const int xi = minor >= 0 ? a[minor] : 0, xj = minor >= 0 ? b[minor] : 0;
  if (k.minorAtHalf()) {
    m[xi][xj] += 0.5;
    m[ni - xi][nj - xj] += 0.5;
  } else if (k.singleAllele()) {
    m[0][0] += 1.0;
  } else {
    m[xi][xj] += 1.0;
  }
}

// All genes of all demes as one sample: no half counts, no single-allele rule.
void addToPooled(const TDemeCollection& c, const int* a, const TSiteClass& k, AFS* maf, AFS* daf) {
  int c0 = 0;
  for (int d = 0; d < c.numDemes; ++d) c0 += a[4 * d];
  const int total = c.numSampledGenes();
  if (daf && !k.ancestralOnly() && !k.fixedDerived()) daf->spectrum(0)[total - c0] += 1.0;
  if (maf) maf->spectrum(0)[k.minorDerived() ? total - c0 : c0] += 1.0;
}

// The multi-dimensional spectra: the cell of the counts per deme (deme 0
// the most significant digit; strides as the coordinates have them).
void addToMultiSFS(const TDemeCollection& c, const int* a, const TSiteClass& k, multiSFS* maf,
                   multiSFS* daf) {
  const int minor = k.singleAllele() ? -1 : k.minorAllele;
  size_t minorCell = 0, mirrorCell = 0, derivedCell = 0, stride = 1;
  for (int d = c.numDemes - 1; d >= 0; --d) {
    const int n = c.demes[d].sampleSize > 0 ? c.demes[d].sampleSize : 0;
    const int x = minor < 0 ? 0 : a[4 * d + minor];
    minorCell += static_cast<size_t>(x) * stride;
    mirrorCell += static_cast<size_t>(n - x) * stride;
    derivedCell += static_cast<size_t>(n - a[4 * d]) * stride;
    stride *= static_cast<size_t>(c.demes[d].sampleSize + 1);
  }
  if (maf && !maf->multiJointSFS.empty()) {
    if (k.minorAtHalf()) {
      maf->multiJointSFS[minorCell] += 0.5;
      maf->multiJointSFS[mirrorCell] += 0.5;
    } else {
      maf->multiJointSFS[minorCell] += 1.0;
    }
  }
  if (daf && !daf->multiJointSFS.empty() && !k.fixedDerived() && !k.ancestralOnly())
    daf->multiJointSFS[derivedCell] += 1.0;
}

}  // namespace

bool TDemeCollection::determineAllelicSiteProperties() {
  if (!siteAlleles.counted() && !siteAlleles.count(*this, dataSetStates(*this))) return false;
  const int n = numUsedPolymSites > 0 ? numUsedPolymSites : 0;
  siteClasses.assign(static_cast<size_t>(n), TSiteClass());
  numMultiAllelicSites = numAncestralOnlySites = numFixedDerivedSites = 0;
  const int totalGenes = numSampledGenes();
  for (int i = 0; i < n; ++i) {
    int counts[4] = {0, 0, 0, 0};
    for (int d = 0; d < numDemes; ++d) {
      int a[4];
      siteAlleles.of(d, usedSites[i], a);
      for (int s = 0; s < 4; ++s) counts[s] += a[s];
    }
    const TSiteClass k = classifySite(counts, totalGenes);
    siteClasses[static_cast<size_t>(i)] = k;
    if (k.multiAllelic()) ++numMultiAllelicSites;
    if (k.fixedDerived()) ++numFixedDerivedSites;
    if (k.ancestralOnly()) ++numAncestralOnlySites;
  }
  return true;
}

bool TDemeCollection::computeObsMAFSandDAFS(int /*replicate*/) {
  if (!determineAllelicSiteProperties()) return false;
  prepareObservedSpectra();
  const TSelectedSites selected(*this);
  std::vector<int> a(4 * static_cast<size_t>(numDemes > 0 ? numDemes : 0));
  for (int t = 0; t < selected.size(); ++t) {
    const int s = selected[t];
    if (siteClasses[s].multiAllelic()) continue;
    for (int d = 0; d < numDemes; ++d) siteAlleles.of(d, usedSites[s], &a[4 * d]);
    addSiteToSpectra(a.data(), siteClasses[s]);
  }
  addMonomorphicSites(monomorphicCount(*this, selected));
  return true;
}

void TDemeCollection::prepareObservedSpectra() {
  const bool maf = TSimSettings::compMAF, daf = TSimSettings::compDAF;
  if (TSimSettings::isMultiSFS) {
    prepareMulti(obsMultiMAF, maf, *this, true);
    prepareMulti(obsMultiDAF, daf, *this, false);
    return;
  }
  const bool pooled = TSimSettings::computePooledSFS;
  prepareAFS(pooled ? obsPooledMAF : obsMAF, maf, pooled, *this, true);
  prepareAFS(pooled ? obsPooledDAF : obsDAF, daf, pooled, *this, false);
}

void TDemeCollection::addSiteToSpectra(const int* a, const TSiteClass& k) {
  if (k.multiAllelic()) return;
  const TObservedSpectra o = observedSpectra(*this);
  if (TSimSettings::isMultiSFS) {
    addToMultiSFS(*this, a, k, o.multiMAF, o.multiDAF);
    return;
  }
  if (TSimSettings::computePooledSFS) {
    addToPooled(*this, a, k, o.maf, o.daf);
    return;
  }
  for (int i = 0; i < numDemes; ++i) {
    if (demes[i].sampleSize > 0) addToDeme(demes[i].sampleSize, a + 4 * i, k, o.maf, o.daf, i);
    for (int j = 0; j < i; ++j)
      if (demes[j].sampleSize > 0) addToPair(*this, i, j, a, k, o.maf, o.daf);
  }
}

void TDemeCollection::addMonomorphicSites(double count) {
  const TObservedSpectra o = observedSpectra(*this);
  if (TSimSettings::isMultiSFS) {
    for (multiSFS* m : {o.multiMAF, o.multiDAF})
      if (m && !m->multiJointSFS.empty()) m->multiJointSFS[0] += count;
    return;
  }
  for (AFS* s : {o.maf, o.daf}) {
    if (!s) continue;
    if (TSimSettings::computePooledSFS) {
      s->spectrum(0)[0] += count;
      continue;
    }
    for (int i = 0; i < numDemes; ++i) {
      if (demes[i].sampleSize > 0) s->spectrum(i)[0] += count;
      for (int j = 0; j < i; ++j)
        if (demes[j].sampleSize > 0) (*s)(i, j)[0][0] += count;
    }
  }
}

void TDemeCollection::addObservedSpectra(const TDemeCollection& batch) {
  const TObservedSpectra to = observedSpectra(*this);
  const TObservedSpectra from = observedSpectra(batch);
  if (to.maf && from.maf) *to.maf += *from.maf;
  if (to.daf && from.daf) *to.daf += *from.daf;
  if (to.multiMAF && from.multiMAF) *to.multiMAF += *from.multiMAF;
  if (to.multiDAF && from.multiDAF) *to.multiDAF += *from.multiDAF;
}

size_t TDemeCollection::observedSpectraBytes() const {
  const size_t flavours = (TSimSettings::compMAF ? 1 : 0) + (TSimSettings::compDAF ? 1 : 0);
  size_t cells = TSimSettings::isMultiSFS ? 1 : 0;
  if (TSimSettings::computePooledSFS && !TSimSettings::isMultiSFS)
    cells = static_cast<size_t>(numSampledGenes()) + 1;
  else
    for (int i = 0; i < numDemes; ++i) {
      const size_t ni = static_cast<size_t>(demes[i].sampleSize > 0 ? demes[i].sampleSize : 0) + 1;
      if (TSimSettings::isMultiSFS) {
        cells *= ni;
        continue;
      }
      cells += ni;
      for (int j = 0; j < i; ++j)
        cells += ni * (static_cast<size_t>(demes[j].sampleSize > 0 ? demes[j].sampleSize : 0) + 1);
    }
  return cells * sizeof(double) * flavours;
}

long long TDemeCollection::numAscertainedSites() const {
  return siteAlleles.folded() ? siteAlleles.numPanelSites() : ascertainedSites.numElems;
}

void TDemeCollection::markObservedSpectraUnmade() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  numMultiAllelicSites = numAncestralOnlySites = numFixedDerivedSites = 0;
  prepareObservedSpectra();
  const TObservedSpectra o = observedSpectra(*this);
  for (multiSFS* m : {o.multiMAF, o.multiDAF})
    if (m) m->multiJointSFS.assign(m->multiJointSFS.size(), nan);
  for (AFS* a : {o.maf, o.daf})
    if (a)
      for (auto& row : a->jointAFS)
        for (sfsTable& table : row) table.cells.assign(table.cells.size(), nan);
}
