#include "sfs/siteAlleleCounts.h"

#include <iostream>

#include "engine/deme.h"
#include "model/simSettings.h"

const int TSiteAlleleCounts::kNone[4] = {0, 0, 0, 0};

namespace {

size_t sitesOfChromosome(int chromosome) {
  const MY_TArrayAsVector<TPolymSiteInfo>* lists = TDemeCollection::polSitesInfo;
  return lists ? static_cast<size_t>(lists[chromosome].numElems) : 0;
}

}  // namespace

bool isPanelType(int type) {
  // SNP sites are placed on the panel tree, so they are tested like DNA sites.
  return type == static_cast<int>(DataType::DNA) || type == static_cast<int>(DataType::SNP);
}

void TSiteAlleleCounts::clear() {
  counts_.clear();
  slotOfDeme_.clear();
  offsets_.clear();
  panel_.clear();
  numSites_ = numSlots_ = 0;
  counted_ = folded_ = foldCounts_ = false;
  panelDeme_ = -1;
  panelSize_ = 0;
  bad_ = TBadState();
}

void TSiteAlleleCounts::setSlots(const TDemeCollection& c) {
  int slots = 0;
  slotOfDeme_.assign(c.numDemes > 0 ? c.numDemes : 0, -1);
  for (int d = 0; d < c.numDemes; ++d)
    if (c.demes[d].sampleSize > 0) slotOfDeme_[d] = slots++;
  numSlots_ = static_cast<size_t>(slots);
}

void TSiteAlleleCounts::report() const {
  std::cerr << "non-SNP data in individual no. " << bad_.gene + 1 << " in population "
            << bad_.deme << ", locus no. " << bad_.site + 1 << " (data = <" << bad_.state << ">)"
            << std::endl;
}

bool TSiteAlleleCounts::count(const TDemeCollection& c, const TGeneStates& states) {
  clear();
  const int numChrom = c.numChromosomes > 0 ? c.numChromosomes : 0;
  offsets_.assign(numChrom > 0 ? numChrom : 1, 0);
  for (int chrom = 0; chrom < numChrom; ++chrom) {
    offsets_[chrom] = numSites_;
    numSites_ += sitesOfChromosome(chrom);
  }
  setSlots(c);
  counts_.assign(numSlots_ * numSites_ * 4, 0);
  // Gene by gene, so that a gene's temporary file is read from start to end.
  for (int d = 0; d < c.numDemes; ++d) {
    if (slotOfDeme_[d] < 0) continue;
    const size_t slot = static_cast<size_t>(slotOfDeme_[d]);
    for (int g = 0; g < c.demes[d].sampleSize; ++g)
      for (int chrom = 0; chrom < numChrom; ++chrom) {
        const size_t n = sitesOfChromosome(chrom);
        if (n == 0) continue;
        const short* row = states(d, g, chrom);
        if (!row) {
          clear();
          return false;
        }
        for (size_t k = 0; k < n; ++k) {
          const short s = row[k];
          const size_t site = offsets_[chrom] + k;
          if (s >= 0 && s <= 3) {
            ++counts_[(site * numSlots_ + slot) * 4 + s];
            continue;
          }
          if (!bad_.found || site < bad_.site) bad_ = TBadState{true, site, d, g, s};
          break;  // the later sites of the row come after this one
        }
      }
  }
  if (bad_.found) {
    report();
    clear();
    return false;
  }
  counted_ = true;
  return true;
}

// ------------------------------------------------------------------ fold

void TSiteAlleleCounts::begin(const TDemeCollection& c, bool count, int panelDeme, int panelSize) {
  clear();
  setSlots(c);
  folded_ = true;
  foldCounts_ = count;
  if (panelDeme >= 0 && panelDeme < c.numDemes && panelSize >= 2 &&
      panelSize <= c.demes[panelDeme].sampleSize) {
    panelDeme_ = panelDeme;
    panelSize_ = panelSize;
  }
}

void TSiteAlleleCounts::startChromosome() {
  if (folded_ && foldCounts_) offsets_.push_back(numSites_);
}

void TSiteAlleleCounts::addSites(const TDemeCollection& c, long long n,
                                 const TPolymSiteInfo* records) {
  if (!folded_ || n <= 0) return;
  const size_t first = numSites_;
  numSites_ += static_cast<size_t>(n);
  if (panelDeme_ >= 0) {
    const TDeme& deme = c.demes[panelDeme_];
    for (long long k = 0; k < n; ++k) {
      if (!isPanelType(records[k].dataType)) continue;
      const MY_TArrayAsVector<short>* zero = deme.sampledNodes[0]->polymSites;
      const short s0 = zero->elems[zero->numElems - n + k];
      for (int g = 1; g < panelSize_; ++g) {
        const MY_TArrayAsVector<short>* list = deme.sampledNodes[g]->polymSites;
        if (list->elems[list->numElems - n + k] != s0) {
          panel_.push_back(static_cast<int>(first + k));
          break;
        }
      }
    }
  }
  if (!foldCounts_) return;
  counts_.resize(numSites_ * numSlots_ * 4, 0);
  for (int d = 0; d < c.numDemes; ++d) {
    if (slotOfDeme_[d] < 0) continue;
    const size_t slot = static_cast<size_t>(slotOfDeme_[d]);
    for (int g = 0; g < c.demes[d].sampleSize; ++g) {
      const MY_TArrayAsVector<short>* list = c.demes[d].sampledNodes[g]->polymSites;
      const short* row = list->elems + list->numElems - n;
      int* cell = &counts_[(first * numSlots_ + slot) * 4];
      for (long long k = 0; k < n; ++k, cell += 4 * numSlots_) {
        const short s = row[k];
        if (s >= 0 && s <= 3) {
          ++cell[s];
          continue;
        }
        const size_t site = first + static_cast<size_t>(k);
        if (!bad_.found || site < bad_.site) bad_ = TBadState{true, site, d, g, s};
        break;
      }
    }
  }
}

void TSiteAlleleCounts::append(const TSiteAlleleCounts& batch) {
  if (!folded_) {
    slotOfDeme_ = batch.slotOfDeme_;
    numSlots_ = batch.numSlots_;
    foldCounts_ = batch.foldCounts_;
    folded_ = true;
  }
  const size_t shift = numSites_;
  if (batch.bad_.found && !bad_.found) {
    bad_ = batch.bad_;
    bad_.site += shift;
  }
  for (size_t o : batch.offsets_) offsets_.push_back(o + shift);
  for (int p : batch.panel_) panel_.push_back(static_cast<int>(p + shift));
  counts_.insert(counts_.end(), batch.counts_.begin(), batch.counts_.end());
  numSites_ += batch.numSites_;
}

void TSiteAlleleCounts::reserveFor(const std::vector<const TSiteAlleleCounts*>& batches) {
  size_t sites = 0, chromosomes = 0;
  for (const TSiteAlleleCounts* b : batches) {
    sites += b->numSites_;
    chromosomes += b->offsets_.size();
  }
  if (!batches.empty()) counts_.reserve(sites * batches.front()->numSlots_ * 4);
  offsets_.reserve(chromosomes);
}

void TSiteAlleleCounts::release() {
  std::vector<int>().swap(counts_);
  std::vector<size_t>().swap(offsets_);
  std::vector<int>().swap(panel_);
}

bool TSiteAlleleCounts::finishFold() {
  if (!folded_ || !foldCounts_) return false;
  if (bad_.found) {
    report();
    counts_.clear();
    counted_ = false;
    return false;
  }
  counted_ = true;
  return true;
}
