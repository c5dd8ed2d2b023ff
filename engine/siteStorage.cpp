// Storage of the simulated states per chromosome: genotype blocks in slot c
// of every sampled deme, the table saying where each chromosome's states
// are, the hand-over of a batch's chromosomes to the run's collection, and
// the reader that serves a chromosome's states from either source.
#include <algorithm>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>

#include "engine/deme.h"
#include "model/simSettings.h"

bool TDeme::printHaplotypesToDataArray(int slot, bool spilled) {
  const int genes = sampleSize > 0 ? sampleSize : 0;
  if (slot < 0) return false;
  if (spilled) {  // the states are in the temporary files: no block
    TLocusAsShortIntArray*& target = loci[slot];
    if (loci.ownsElems) delete target;
    target = nullptr;
    return true;
  }
  try {
    int n = 0;
    if (!spilled && genes > 0 && sampledNodes.count() > 0 && sampledNodes[0]->polymSites)
      n = sampledNodes[0]->polymSites->numElems;
    auto block = std::make_unique<TLocusAsShortIntArray>(genes, n);
    for (int g = 0; g < genes && n > 0; ++g) {
      const MY_TArrayAsVector<short>* list = sampledNodes[g]->polymSites;
      if (!list || list->numElems < n) return false;
      std::copy(list->elems, list->elems + n, block->rows[g]);
    }
    // The slot is taken (the table may grow) before anything in it changes.
    TLocusAsShortIntArray*& target = loci[slot];
    if (loci.ownsElems) delete target;
    target = block.release();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void fitSiteRecords(MY_TArrayAsVector<TPolymSiteInfo>& list) {
  if (list.capacity == list.numElems) return;
  if (list.numElems > 0) {
    list.Resize(list.numElems);
    return;
  }
  delete[] list.elems;
  list.elems = nullptr;
  list.capacity = list.reserved = 0;
}

int TDemeCollection::slotOfChromosome(int chrom) const { return chrom - siteStorage.firstChrom; }

bool TDemeCollection::writeLocusDataToArrayNew() {
  const int slot = slotOfChromosome(curChrom);
  const bool spilled = slot >= 0 && slot < static_cast<int>(siteStorage.sources.size()) &&
                       siteStorage.sources[slot].spilled;
  for (int d = 0; d < numDemes; ++d) {
    if (demes[d].sampleSize <= 0) continue;
    if (!demes[d].printHaplotypesToDataArray(slot, spilled)) {
      std::ostringstream m;
      m << "chromosome " << curChrom + 1 << ": not enough memory for the genotype block of deme "
        << d + 1;
      failDataSet(m.str());
      return false;
    }
  }
  return true;
}

long long TDemeCollection::statesInTips() const {
  const TNode* first = tree.nodes.count > 0 ? &tree.nodes.items[0] : nullptr;
  return first && first->polymSites ? first->polymSites->numElems : 0;
}

void TDemeCollection::foldTipStates() {
  const long long n = statesInTips();
  if (n > 0 && siteAlleles.folded() && curPolSitesInfo)
    siteAlleles.addSites(*this, n, curPolSitesInfo->elems + siteStorage.sitesTaken);
  siteStorage.sitesTaken += n;
}

// Whether n more sites may be held in genotype blocks: within the data set's
// in-memory limit, after this batch has spilled what it holds when that
// makes room. False when they go to the temporary files.
bool TDemeCollection::roomToHold(long long n) {
  std::atomic<long long>* held = siteStorage.heldSites;
  const long long limit = TSimSettings::numPolSitesToKeepInMemory;
  if (!held || limit <= 0 || n == 0) return true;
  if (held->fetch_add(n) + n <= limit) return true;
  held->fetch_sub(n);
  if (siteStorage.heldHere == 0 || !spillHeldStates()) return false;
  if (held->fetch_add(n) + n <= limit) return true;
  held->fetch_sub(n);
  return false;
}

bool TDemeCollection::storeChromosomeStates() {
  if (siteStorage.failed()) return false;
  foldTipStates();
  if (!siteStorage.keepStates) {
    numTempFileFlushes = 0;
    return true;
  }
  if (numTempFileFlushes != 0) {
    if (!writePolymLociToTempFiles()) return false;
    // The chromosome's segment is whole in the files before anyone reads it.
    if (!flushTempFileBuffer()) return false;
  } else {
    const long long n = statesInTips();
    if (!roomToHold(n)) {
      if (siteStorage.failed() || !writePolymLociToTempFiles()) return false;
    } else if (siteStorage.heldSites && n > 0) {
      siteStorage.heldSlots.push_back(slotOfChromosome(curChrom));
      siteStorage.heldHere += n;
    }
  }
  numTempFileFlushes = 0;  // the next chromosome starts in memory
  // A block in the slot marks a chromosome held in memory (a spilled one has
  // its entry in the storage table instead).
  return writeLocusDataToArrayNew();
}

void TDemeCollection::resetSiteStorage(int numChrom) {
  removeTempFiles();
  TSiteStorage& st = siteStorage;
  std::vector<TChromSource>(numChrom > 0 && st.keepStates ? numChrom : 0).swap(st.sources);
  if (!st.keepStates)  // no chromosome leaves states behind: no slot is needed
    for (int d = 0; d < numDemes; ++d) demes[d].loci.deleteArray();
  st.heldSlots.clear();
  st.heldHere = 0;
  st.failure.clear();
  siteAlleles.clear();
  numTempFileFlushes = 0;
}

bool TDemeCollection::anySitesSpilled() const {
  for (const TChromSource& s : siteStorage.sources)
    if (s.spilled) return true;
  return false;
}

void TDemeCollection::takeChromosomeStates(TDemeCollection& batch, int first, int last) {
  batch.flushTempFileBuffer();  // a failure fails the batch's data set, taken below
  const TSiteStorage& from = batch.siteStorage;
  if (from.keepStates && static_cast<int>(siteStorage.sources.size()) < last)
    siteStorage.sources.resize(last);
  for (int c = first; c < last && from.keepStates; ++c) {
    const int slot = batch.slotOfChromosome(c);
    if (slot >= 0 && slot < static_cast<int>(from.sources.size()))
      siteStorage.sources[slotOfChromosome(c)] = from.sources[slot];
    for (int d = 0; d < numDemes && d < batch.numDemes; ++d) {
      if (demes[d].sampleSize <= 0) continue;
      MY_TIArrayAsVector<TLocusAsShortIntArray>& blocks = batch.demes[d].loci;
      const bool there = slot >= 0 && slot < blocks.numElems;
      TLocusAsShortIntArray* block = there ? blocks.elems[slot] : nullptr;
      if (there) blocks.elems[slot] = nullptr;
      TLocusAsShortIntArray*& target = demes[d].loci[slotOfChromosome(c)];
      if (demes[d].loci.ownsElems) delete target;
      target = block;
    }
  }
  // The batch's table and slots are empty now: they go, rather than stay
  // with the batch until its next data set.
  std::vector<TChromSource>().swap(batch.siteStorage.sources);
  for (int d = 0; d < batch.numDemes; ++d) batch.demes[d].loci.deleteArray();
  // The batch's folders are read by this collection now, and removed by it.
  for (int folder : batch.siteStorage.ownedFolders)
    if (std::find(siteStorage.ownedFolders.begin(), siteStorage.ownedFolders.end(), folder) ==
        siteStorage.ownedFolders.end())
      siteStorage.ownedFolders.push_back(folder);
  if (!batch.siteStorage.ownedFolders.empty()) tempFilesExist = true;
  batch.siteStorage.ownedFolders.clear();
  batch.tempFilesExist = false;
  if (batch.siteStorage.failed() && !siteStorage.failed())
    siteStorage.failure = batch.siteStorage.failure;
}

void TDemeCollection::failDataSet(const std::string& problem) {
  if (!siteStorage.failed()) siteStorage.failure = problem;
#pragma omp critical
  std::cerr << "Error: " << problem << std::endl;
}

// ------------------------------------------------------------------ reader

long long TChromStateReader::numSites(int chrom) const {
  const std::vector<TChromSource>& sources = c_.siteStorage.sources;
  const int slot = c_.slotOfChromosome(chrom);
  if (slot >= 0 && slot < static_cast<int>(sources.size()) && sources[slot].spilled)
    return sources[slot].numSites;
  for (int d = 0; d < c_.numDemes; ++d) {
    if (c_.demes[d].sampleSize <= 0) continue;
    const MY_TIArrayAsVector<TLocusAsShortIntArray>& loci = c_.demes[d].loci;
    const TLocusAsShortIntArray* block = slot >= 0 && slot < loci.numElems ? loci[slot] : nullptr;
    return block ? block->numSites : -1;
  }
  return -1;
}

const short* TChromStateReader::states(int deme, int gene, int chrom) {
  static const short kNoState = 0;
  error_.clear();
  const std::vector<TChromSource>& sources = c_.siteStorage.sources;
  const int slot = c_.slotOfChromosome(chrom);
  if (slot >= 0 && slot < static_cast<int>(sources.size()) && sources[slot].spilled)
    return fromFile(deme, gene, slot, chrom);
  const TLocusAsShortIntArray* block = nullptr;
  if (deme >= 0 && deme < c_.numDemes) {
    const MY_TIArrayAsVector<TLocusAsShortIntArray>& loci = c_.demes[deme].loci;
    block = slot >= 0 && slot < loci.numElems ? loci[slot] : nullptr;
  }
  if (!block || gene < 0 || gene >= block->numGenes) {
    std::ostringstream m;
    m << "chromosome " << chrom + 1 << " has no states for gene " << gene + 1 << " of deme "
      << deme + 1;
    error_ = m.str();
    return nullptr;
  }
  return block->numSites > 0 ? block->rows[gene] : &kNoState;
}
