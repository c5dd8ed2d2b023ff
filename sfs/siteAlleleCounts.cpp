/*
 * Counts, for every polymorphic site of a data set and every deme with a sample, how many of the
 * deme's genes carry each of the four states 0 to 3, and sorts each site into a class by its
 * counts over the whole sample. The counts are either read at once from the finished genes (count)
 * or folded in chromosome by chromosome as each is made (begin, addSites, append, finishFold).
 * Counts live in blocks at ((site - firstSite) * numSlots_ + slot) * 4 + state, as 16-bit cells
 * unless a sample is too large for them. When streaming, each site's class and counts are kept and
 * poured into the collection's spectra in runs.
 */
#include "sfs/siteAlleleCounts.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "engine/deme.h"
#include "model/simSettings.h"

namespace {

// Sites a batch adds into its spectra in one run.
const size_t kSitesAddedTogether = 4096;

// Gives 0 when no site lists exist at all.
size_t sitesOfChromosome(int chromosome) {
  const MY_TArrayAsVector<TPolymSiteInfo>* lists = TDemeCollection::polSitesInfo;
  return lists ? static_cast<size_t>(lists[chromosome].numElems) : 0;
}

// The tip's last n states.
const short* lastStates(const TNode* tip, long long n) {
  // The chromosome just made sits at the end of the tip's list, so its n states begin n entries
  // before the end; n must not exceed the list's length.
  const MY_TArrayAsVector<short>* list = tip->polymSites;
  return list->elems + list->numElems - n;
}

}  // namespace

bool isPanelType(int type) {
  // SNP sites are placed on the panel tree, so they are tested like DNA sites.
  return type == static_cast<int>(DataType::DNA) || type == static_cast<int>(DataType::SNP);
}

TSiteClass classifySite(const int counts[4], int totalGenes) {
  int present = 0, minor = -1;
  for (int a = 0; a < 4; ++a) {
    if (counts[a] == 0) continue;
    ++present;
    // A strict < keeps the lower state on ties: counts {5,5,0,0} give minor 0.
    if (minor < 0 || counts[a] < counts[minor]) minor = a;
  }
  const int derived = counts[1] + counts[2] + counts[3];
  const bool multi = present >= 3;
  TSiteClass k;
  k.minorAllele = static_cast<int8_t>(minor);
  k.set(TSiteClass::kMultiAllelic, multi);
  k.set(TSiteClass::kSingleAllele, !multi && present == 1);
  // With no state present minor stays -1, which also sets this flag.
  k.set(TSiteClass::kMinorDerived, minor != 0);
  // Counts {5,5,0,0} over 10 genes give 2 * 5 == 10, so the site is split half and half between
  // its two mirror cells.
  k.set(TSiteClass::kMinorAtHalf, !multi && minor >= 0 && 2 * counts[minor] == totalGenes);
  k.set(TSiteClass::kFixedDerived, derived == totalGenes);
  // Counts {0,0,7,0} over 7 genes make the site single-allele and fixed derived, with minor 2.
  k.set(TSiteClass::kAncestralOnly, derived == 0);
  return k;
}

void TSiteAlleleCounts::clear() {
  // Swapping with empty vectors frees their memory, not only their contents.
  std::vector<TCountBlock>().swap(blocks_);
  slotOfDeme_.clear();
  std::vector<int>().swap(offsets_);
  std::vector<int>().swap(panel_);
  numSites_ = numSlots_ = 0;
  counted_ = folded_ = foldCounts_ = wide_ = false;
  panelDeme_ = -1;
  panelSize_ = 0;
  bad_ = TBadState();
  stream_ = false;
  // Panel sites are listed unless a fold plan says otherwise.
  keepPanel_ = true;
  cut_ = numPanel_ = spectraBytes_ = 0;
  ownSpectra_ = false;
  numMulti_ = numAncestralOnly_ = numFixedDerived_ = 0;
  freeKept();
}

void TSiteAlleleCounts::setSlots(const TDemeCollection& c) {
  int slots = 0;
  // Only demes with genes get a slot, in deme order: sample sizes {10,0,5} give slots {0,-1,1} and
  // two slots per site.
  slotOfDeme_.assign(c.numDemes > 0 ? c.numDemes : 0, -1);
  wide_ = false;
  for (int d = 0; d < c.numDemes; ++d) {
    if (c.demes[d].sampleSize <= 0) continue;
    slotOfDeme_[d] = slots++;
    // One sample above 65535 genes makes every cell wide, since a 16-bit count could overflow.
    if (c.demes[d].sampleSize > std::numeric_limits<uint16_t>::max()) wide_ = true;
  }
  numSlots_ = static_cast<size_t>(slots);
}

void TSiteAlleleCounts::resizeCounts() {
  if (blocks_.empty()) blocks_.emplace_back();
  TCountBlock& b = blocks_.back();
  // Covers the last block from its first site up to numSites_; cells added are zero and cells
  // already there keep their counts.
  const size_t cells = (numSites_ - b.firstSite) * numSlots_ * 4;
  if (wide_)
    b.wide.resize(cells, 0);
  else
    b.narrow.resize(cells, 0);
}

void TSiteAlleleCounts::report() const {
  // Gene and site are printed from 1, the deme as stored.
  std::cerr << "non-SNP data in individual no. " << bad_.gene + 1 << " in population "
            << bad_.deme << ", locus no. " << bad_.site + 1 << " (data = <" << bad_.state << ">)"
            << std::endl;
}

template <class Count>
bool TSiteAlleleCounts::addRow(std::vector<Count>& counts, size_t base, size_t first, size_t slot,
                               const short* row, size_t n, size_t& badSite) {
  // Starts at site first in this slot; each next site lies 4 * numSlots_ cells further on.
  Count* cell = counts.data() + ((first - base) * numSlots_ + slot) * 4;
  for (size_t k = 0; k < n; ++k, cell += 4 * numSlots_) {
    const short s = row[k];
    if (s < 0 || s > 3) {
      // The row's earlier sites stay counted; the caller decides what the failure means.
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
  // Over all rows the lowest bad site is kept, so the report names the earliest one.
  if (!ok && (!bad_.found || site < bad_.site)) {
    bad_ = TBadState{true, site, deme, gene, row[site - first]};
  }
}

bool TSiteAlleleCounts::count(const TDemeCollection& c, const TGeneStates& states) {
  clear();
  const int numChrom = c.numChromosomes > 0 ? c.numChromosomes : 0;
  // At least one entry, even with no chromosome.
  offsets_.assign(numChrom > 0 ? numChrom : 1, 0);
  for (int chrom = 0; chrom < numChrom; ++chrom) {
    // Chromosomes follow each other in one global site numbering; offsets_ holds where each
    // begins.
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
          // A missing row undoes the whole count, so counted_ stays false.
          clear();
          return false;
        }
        addRow(static_cast<size_t>(offsets_[chrom]), d, g, row, n);
      }
  }
  // Any state outside 0 to 3 fails the whole data set after one report.
  if (bad_.found) {
    report();
    clear();
    return false;
  }
  counted_ = true;
  return true;
}

// ------------------------------------------------------------------ fold

void TSiteAlleleCounts::begin(const TDemeCollection& c, const TFoldPlan& plan) {
  clear();
  setSlots(c);
  folded_ = true;
  foldCounts_ = plan.count;
  // Streaming only happens when counts are folded.
  stream_ = plan.count && plan.stream;
  cut_ = plan.cut > 0 ? static_cast<size_t>(plan.cut) : 0;
  keepPanel_ = plan.keepPanel;
  // Without a cut, once the kept sites would take as much memory as the spectra, the spectra are
  // made instead.
  spectraBytes_ = stream_ && cut_ == 0 ? c.observedSpectraBytes() : 0;
  const int deme = plan.panelDeme, size = plan.panelSize;
  // An invalid deme or a panel outside 2 to the deme's sample size leaves panelDeme_ at -1, so no
  // site is flagged.
  if (deme >= 0 && deme < c.numDemes && size >= 2 && size <= c.demes[deme].sampleSize) {
    panelDeme_ = deme;
    panelSize_ = size;
  }
}

void TSiteAlleleCounts::flagPanelSites(const TDemeCollection& c, size_t first, long long n,
                                       const TPolymSiteInfo* records) {
  // One flag per site of this chromosome, all zero until a panel gene differs from the deme's
  // first gene.
  inPanel_.assign(static_cast<size_t>(n), 0);
  if (panelDeme_ < 0) return;
  const TDeme& deme = c.demes[panelDeme_];
  const short* zero = lastStates(deme.sampledNodes[0], n);
  for (long long k = 0; k < n; ++k) {
    if (!isPanelType(records[k].dataType)) continue;
    for (int g = 1; g < panelSize_; ++g)
      if (lastStates(deme.sampledNodes[g], n)[k] != zero[k]) {
        inPanel_[static_cast<size_t>(k)] = 1;
        // numPanel_ counts panel sites even when panel_ does not list them.
        ++numPanel_;
        if (keepPanel_) panel_.push_back(static_cast<int>(first + k));
        break;
      }
  }
}

void TSiteAlleleCounts::addSites(TDemeCollection& c, long long n, const TPolymSiteInfo* records) {
  if (!folded_ || n <= 0) return;
  // This chromosome's sites follow every site already folded.
  const size_t first = numSites_;
  numSites_ += static_cast<size_t>(n);
  flagPanelSites(c, first, n, records);
  if (!foldCounts_) return;
  if (stream_) {
    if (bad_.found) return;  // the data set's spectra are not made: nothing more to count
    if (blocks_.empty()) blocks_.emplace_back();
    // Without streaming the one block keeps growing over all chromosomes.
    blocks_.back().firstSite = first;  // the scratch block holds this chromosome only
    blocks_.back().narrow.clear();
    blocks_.back().wide.clear();
  }
  resizeCounts();
  for (int d = 0; d < c.numDemes; ++d) {
    if (slotOfDeme_[d] < 0) continue;
    for (int g = 0; g < c.demes[d].sampleSize; ++g)
      addRow(first, d, g, lastStates(c.demes[d].sampledNodes[g], n), static_cast<size_t>(n));
  }
  if (stream_) streamSites(c, n);
}

void TSiteAlleleCounts::countClass(const TSiteClass& k) {
  if (k.multiAllelic()) ++numMulti_;
  if (k.fixedDerived()) ++numFixedDerived_;
  if (k.ancestralOnly()) ++numAncestralOnly_;
}

void TSiteAlleleCounts::streamSites(TDemeCollection& c, long long n) {
  if (bad_.found) return;  // this chromosome's counts are not whole
  const TCountBlock& b = blocks_.back();
  const int numDemes = c.numDemes > 0 ? c.numDemes : 0;
  // Unsampled demes keep zero counts, so every kept site holds 4 * numDemes values.
  alleles_.assign(4 * static_cast<size_t>(numDemes), 0);
  const int totalGenes = c.numSampledGenes();
  const bool ascertained = TSimSettings::SNPascertainment;
  for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
    int totals[4] = {0, 0, 0, 0};
    for (int d = 0; d < numDemes; ++d) {
      const int slot = slotOfDeme_[d];
      if (slot < 0) continue;
      const size_t cell = (k * numSlots_ + static_cast<size_t>(slot)) * 4;
      for (int a = 0; a < 4; ++a) {
        const int count = wide_ ? b.wide[cell + a] : b.narrow[cell + a];
        alleles_[4 * d + a] = count;
        totals[a] += count;
      }
    }
    const TSiteClass siteClass = classifySite(totals, totalGenes);
    // Every site's class is tallied, before the ascertainment filter and the cut.
    countClass(siteClass);
    if (ascertained && !inPanel_[k]) continue;  // counted as monomorphic
    if (cut_ > 0) {
      // Only the first cut_ sites are kept; later ones are classified only.
      if (keptClasses_.size() < cut_) keep(siteClass);
    } else {
      keep(siteClass);
      if (!ownSpectra_ &&
          keptAlleles_.size() * sizeof(int) + keptClasses_.size() * sizeof(TSiteClass) >=
              spectraBytes_) {
        c.prepareObservedSpectra();
        ownSpectra_ = true;
        // The spectra are made only here, and everything kept so far goes in before further sites
        // are added.
        addKept(c);
        freeKept();  // from now on a run of sites at most
      }
      // In runs of sites: the spectra and the chromosomes' work space then
      // take turns in the caches less often.
      if (ownSpectra_ && keptClasses_.size() >= kSitesAddedTogether) addKept(c);
    }
  }
}

void TSiteAlleleCounts::keep(const TSiteClass& k) {
  // Appends this site's 4 * numDemes counts and then its class, in the same order.
  keptAlleles_.insert(keptAlleles_.end(), alleles_.begin(), alleles_.end());
  keptClasses_.push_back(k);
}

// The kept sites into the collection's spectra, which then keep them.
void TSiteAlleleCounts::addKept(TDemeCollection& c) {
  // The number of values per site follows from the two lists; it is 0 when nothing is kept.
  const size_t perSite = keptClasses_.empty() ? 0 : keptAlleles_.size() / keptClasses_.size();
  for (size_t i = 0; i < keptClasses_.size(); ++i)
    c.addSiteToSpectra(keptAlleles_.data() + i * perSite, keptClasses_[i]);
  keptAlleles_.clear();
  keptClasses_.clear();
}

void TSiteAlleleCounts::append(TSiteAlleleCounts& batch) {
  if (!batch.folded_) return;  // nothing was folded
  if (!folded_) {
    // The first folded batch supplies the settings.
    slotOfDeme_ = batch.slotOfDeme_;
    numSlots_ = batch.numSlots_;
    foldCounts_ = batch.foldCounts_;
    wide_ = batch.wide_;
    stream_ = batch.stream_;
    cut_ = batch.cut_;
    keepPanel_ = batch.keepPanel_;
    folded_ = true;
  }
  numPanel_ += batch.numPanel_;
  numMulti_ += batch.numMulti_;
  numAncestralOnly_ += batch.numAncestralOnly_;
  numFixedDerived_ += batch.numFixedDerived_;
  // With a cut, the data set's first cut_ sites are among the first cut_ of
  // each batch; without, every site a batch kept is added.
  const size_t room = cut_ == 0                   ? batch.keptClasses_.size()
                      : cut_ > keptClasses_.size() ? cut_ - keptClasses_.size()
                                                   : 0;
  const size_t taken = std::min(room, batch.keptClasses_.size());
  const size_t perSite = taken ? batch.keptAlleles_.size() / batch.keptClasses_.size() : 0;
  keptClasses_.insert(keptClasses_.end(), batch.keptClasses_.begin(),
                      batch.keptClasses_.begin() + taken);
  keptAlleles_.insert(keptAlleles_.end(), batch.keptAlleles_.begin(),
                      batch.keptAlleles_.begin() + taken * perSite);
  const size_t shift = numSites_;
  // Only the first bad state in batch order is kept, moved into the global numbering.
  if (batch.bad_.found && !bad_.found) {
    bad_ = batch.bad_;
    bad_.site += shift;
  }
  for (int p : batch.panel_) panel_.push_back(static_cast<int>(p + shift));
  for (TCountBlock& b : batch.blocks_) {
    if (stream_) break;  // a streamed batch's block is its scratch
    b.firstSite += shift;
    // Blocks move over, so the batch is left without counts.
    blocks_.push_back(std::move(b));
  }
  batch.blocks_.clear();
  numSites_ += batch.numSites_;
}

void TSiteAlleleCounts::freeKept() {
  std::vector<int>().swap(keptAlleles_);
  std::vector<TSiteClass>().swap(keptClasses_);
}

void TSiteAlleleCounts::release() {
  // Counters, flags and the class totals are kept.
  std::vector<TCountBlock>().swap(blocks_);
  freeKept();
  std::vector<char>().swap(inPanel_);
  std::vector<int>().swap(alleles_);
  std::vector<int>().swap(offsets_);
  std::vector<int>().swap(panel_);
}

bool TSiteAlleleCounts::finishFold(TDemeCollection& c) {
  // False when nothing was folded or counts were not asked for.
  if (!folded_ || !foldCounts_) return false;
  if (bad_.found) {
    report();
    std::vector<TCountBlock>().swap(blocks_);
    counted_ = false;
    return false;
  }
  counted_ = true;
  // Without streaming the counts stay in the blocks for later reading.
  if (!stream_) return true;
  std::vector<TCountBlock>().swap(blocks_);
  addKept(c);
  freeKept();
  // The class totals cover every site, ascertained or not.
  c.numMultiAllelicSites = static_cast<int>(numMulti_);
  c.numAncestralOnlySites = static_cast<int>(numAncestralOnly_);
  c.numFixedDerivedSites = static_cast<int>(numFixedDerived_);
  // The sites that enter the spectra: the panel's under ascertainment (the
  // others count as monomorphic), at most the cut.
  long long used = TSimSettings::SNPascertainment ? static_cast<long long>(numPanel_)
                                                  : static_cast<long long>(c.numUsedPolymSites);
  if (TSimSettings::maxNumSNPs > 0 && used > TSimSettings::maxNumSNPs) used = TSimSettings::maxNumSNPs;
  if (used < 0) used = 0;
  // With 1000 sites, 300 in the panel and a limit of 200, 200 are used and 800 go into the
  // monomorphic class.
  c.addMonomorphicSites(static_cast<double>(c.totNumSites - used));
  return true;
}
