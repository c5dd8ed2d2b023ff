#include "sfs/siteAlleleCounts.h"

#include <iostream>
#include <limits>

#include "engine/deme.h"
#include "model/simSettings.h"

namespace {

size_t sitesOfChromosome(int chromosome) {
  const MY_TArrayAsVector<TPolymSiteInfo>* lists = TDemeCollection::polSitesInfo;
  return lists ? static_cast<size_t>(lists[chromosome].numElems) : 0;
}

// The tip's last n states.
const short* lastStates(const TNode* tip, long long n) {
  const MY_TArrayAsVector<short>* list = tip->polymSites;
  return list->elems + list->numElems - n;
}

}  // namespace

bool isPanelType(int type) {
  // SNP sites are placed on the panel tree, so they are tested like DNA sites.
  return type == static_cast<int>(DataType::DNA) || type == static_cast<int>(DataType::SNP);
}

void TSiteAlleleCounts::clear() {
  std::vector<TCountBlock>().swap(blocks_);
  slotOfDeme_.clear();
  std::vector<int>().swap(offsets_);
  std::vector<int>().swap(panel_);
  numSites_ = numSlots_ = 0;
  counted_ = folded_ = foldCounts_ = wide_ = false;
  panelDeme_ = -1;
  panelSize_ = 0;
  bad_ = TBadState();
}

void TSiteAlleleCounts::setSlots(const TDemeCollection& c) {
  int slots = 0;
  slotOfDeme_.assign(c.numDemes > 0 ? c.numDemes : 0, -1);
  wide_ = false;
  for (int d = 0; d < c.numDemes; ++d) {
    if (c.demes[d].sampleSize <= 0) continue;
    slotOfDeme_[d] = slots++;
    if (c.demes[d].sampleSize > std::numeric_limits<uint16_t>::max()) wide_ = true;
  }
  numSlots_ = static_cast<size_t>(slots);
}

void TSiteAlleleCounts::resizeCounts() {
  if (blocks_.empty()) blocks_.emplace_back();
  TCountBlock& b = blocks_.back();
  const size_t cells = (numSites_ - b.firstSite) * numSlots_ * 4;
  if (wide_)
    b.wide.resize(cells, 0);
  else
    b.narrow.resize(cells, 0);
}

void TSiteAlleleCounts::report() const {
  std::cerr << "non-SNP data in individual no. " << bad_.gene + 1 << " in population "
            << bad_.deme << ", locus no. " << bad_.site + 1 << " (data = <" << bad_.state << ">)"
            << std::endl;
}

template <class Count>
bool TSiteAlleleCounts::addRow(std::vector<Count>& counts, size_t base, size_t first, size_t slot,
                               const short* row, size_t n, size_t& badSite) {
  Count* cell = counts.data() + ((first - base) * numSlots_ + slot) * 4;
  for (size_t k = 0; k < n; ++k, cell += 4 * numSlots_) {
    const short s = row[k];
    if (s < 0 || s > 3) {
      badSite = first + k;
      return false;
    }
    ++cell[s];
  }
  return true;
}

// The later sites of a row with a bad state come after it: they are not counted.
void TSiteAlleleCounts::addRow(size_t first, int deme, int gene, const short* row, size_t n) {
  const size_t slot = static_cast<size_t>(slotOfDeme_[deme]);
  size_t site = 0;
  TCountBlock& b = blocks_.back();
  const bool ok = wide_ ? addRow(b.wide, b.firstSite, first, slot, row, n, site)
                        : addRow(b.narrow, b.firstSite, first, slot, row, n, site);
  if (!ok && (!bad_.found || site < bad_.site)) {
    bad_ = TBadState{true, site, deme, gene, row[site - first]};
  }
}

bool TSiteAlleleCounts::count(const TDemeCollection& c, const TGeneStates& states) {
  clear();
  const int numChrom = c.numChromosomes > 0 ? c.numChromosomes : 0;
  offsets_.assign(numChrom > 0 ? numChrom : 1, 0);
  for (int chrom = 0; chrom < numChrom; ++chrom) {
    offsets_[chrom] = static_cast<int>(numSites_);
    numSites_ += sitesOfChromosome(chrom);
  }
  setSlots(c);
  resizeCounts();
  // Gene by gene, so that a gene's temporary file is read from start to end.
  for (int d = 0; d < c.numDemes; ++d) {
    if (slotOfDeme_[d] < 0) continue;
    for (int g = 0; g < c.demes[d].sampleSize; ++g)
      for (int chrom = 0; chrom < numChrom; ++chrom) {
        const size_t n = sitesOfChromosome(chrom);
        if (n == 0) continue;
        const short* row = states(d, g, chrom);
        if (!row) {
          clear();
          return false;
        }
        addRow(static_cast<size_t>(offsets_[chrom]), d, g, row, n);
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

void TSiteAlleleCounts::addSites(const TDemeCollection& c, long long n,
                                 const TPolymSiteInfo* records) {
  if (!folded_ || n <= 0) return;
  const size_t first = numSites_;
  numSites_ += static_cast<size_t>(n);
  if (panelDeme_ >= 0) {
    const TDeme& deme = c.demes[panelDeme_];
    const short* zero = lastStates(deme.sampledNodes[0], n);
    for (long long k = 0; k < n; ++k) {
      if (!isPanelType(records[k].dataType)) continue;
      for (int g = 1; g < panelSize_; ++g)
        if (lastStates(deme.sampledNodes[g], n)[k] != zero[k]) {
          panel_.push_back(static_cast<int>(first + k));
          break;
        }
    }
  }
  if (!foldCounts_) return;
  resizeCounts();
  for (int d = 0; d < c.numDemes; ++d) {
    if (slotOfDeme_[d] < 0) continue;
    for (int g = 0; g < c.demes[d].sampleSize; ++g)
      addRow(first, d, g, lastStates(c.demes[d].sampledNodes[g], n), static_cast<size_t>(n));
  }
}

void TSiteAlleleCounts::append(TSiteAlleleCounts& batch) {
  if (!batch.folded_) return;  // nothing was folded
  if (!folded_) {
    slotOfDeme_ = batch.slotOfDeme_;
    numSlots_ = batch.numSlots_;
    foldCounts_ = batch.foldCounts_;
    wide_ = batch.wide_;
    folded_ = true;
  }
  const size_t shift = numSites_;
  if (batch.bad_.found && !bad_.found) {
    bad_ = batch.bad_;
    bad_.site += shift;
  }
  for (int p : batch.panel_) panel_.push_back(static_cast<int>(p + shift));
  for (TCountBlock& b : batch.blocks_) {
    b.firstSite += shift;
    blocks_.push_back(std::move(b));
  }
  batch.blocks_.clear();
  numSites_ += batch.numSites_;
}

void TSiteAlleleCounts::release() {
  std::vector<TCountBlock>().swap(blocks_);
  std::vector<int>().swap(offsets_);
  std::vector<int>().swap(panel_);
}

bool TSiteAlleleCounts::finishFold() {
  if (!folded_ || !foldCounts_) return false;
  if (bad_.found) {
    report();
    std::vector<TCountBlock>().swap(blocks_);
    counted_ = false;
    return false;
  }
  counted_ = true;
  return true;
}
