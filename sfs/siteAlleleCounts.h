#pragma once
// Counts of the alleles 0 .. 3 per deme at every polymorphic site of a
// simulated data set: all that its observed spectra (and those of its
// bootstrap resamples) read of the states. They are either folded in as
// each chromosome is made (a batch counts its chromosomes, the run's
// collection appends the batches in order) or counted after the data set
// from wherever the states are kept, genotype blocks or temporary files; so
// the spectra do not depend on the in-memory limit (-k). Under SNP
// ascertainment the fold also lists the sites polymorphic in the panel.
#include <cstdint>
#include <vector>

#include "engine/geneStates.h"
#include "engine/locus.h"

class TDemeCollection;

// Class of one used site by its alleles over the whole sample: two bytes.
struct TSiteClass {
  enum : uint8_t {
    kMinorDerived = 1,   // the minor allele is not allele 0
    kMinorAtHalf = 2,    // not multi-allelic, the minor allele carried by half of all genes
    kFixedDerived = 4,   // allele 0 absent
    kAncestralOnly = 8,  // none of the alleles 1, 2, 3 present
    kMultiAllelic = 16,  // three alleles or more
    kSingleAllele = 32,  // exactly one allele (set only when fewer than three are present)
  };
  int8_t minorAllele = -1;  // smallest non-zero count, ties to the lower allele; -1 none
  uint8_t flags = 0;

  void set(uint8_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
  bool minorDerived() const { return flags & kMinorDerived; }
  bool minorAtHalf() const { return flags & kMinorAtHalf; }
  bool fixedDerived() const { return flags & kFixedDerived; }
  bool ancestralOnly() const { return flags & kAncestralOnly; }
  bool multiAllelic() const { return flags & kMultiAllelic; }
  bool singleAllele() const { return flags & kSingleAllele; }
};

// The class of a site from the counts of its alleles 0 .. 3 over all n genes.
TSiteClass classifySite(const int totals[4], int totalGenes);

// Whether a site of this data type can be polymorphic in the ascertainment panel.
bool isPanelType(int type);

class TSiteAlleleCounts {
 public:
  // Counts the states of every site of the data set, chromosome after
  // chromosome (TDemeCollection::polSitesInfo). False when a state cannot be read (the
  // source reports it) or is not an allele 0 .. 3 (reported here, at the
  // first such site).
  bool count(const TDemeCollection& collection, const TGeneStates& states);
  void clear();
  bool counted() const { return counted_; }

  // How a fold keeps the data set's sites (begin).
  struct TFoldPlan {
    bool count = false;  // the allele counts of the sites
    // The sites go into the collection's observed spectra as they are made
    // (addSiteToSpectra), nothing kept per site: for a data set whose
    // spectra are all that reads its sites. A batch keeps the counts of its
    // sites until they would take more room than its own spectra, which it
    // then makes and adds them into. With a limit `cut` (-s m) it keeps
    // the first m sites that enter the spectra, added once the batches
    // before are known.
    bool stream = false;
    int cut = 0;
    bool keepPanel = true;  // the list of the panel's sites (else only their number)
    int panelDeme = -1, panelSize = 0;
  };
  // Folding. begin: an empty fold of the collection's sampled demes, with or
  // without allele counts and panel sites (panelDeme >= 0, the first
  // panelSize genes of that deme). addSites: the next n sites (chromosome
  // after chromosome), whose states are the last n of every tip's site list,
  // records their n site records. A fold numbers its sites through the data
  // set only: of(deme, site, out) reads it.
  void begin(const TDemeCollection& collection, const TFoldPlan& plan);
  void addSites(TDemeCollection& collection, long long n, const TPolymSiteInfo* records);
  // Appends the fold of a batch (its chromosomes follow this one's), taking
  // its counts over without copying them; release frees what the batch keeps.
  void append(TSiteAlleleCounts& batch);
  void release();
  // A streamed fold without a cut: the sites kept so far (a batch's last
  // ones, taken over by append) into the collection's spectra.
  void addKeptSites(TDemeCollection& collection) {
    if (stream_ && cut_ == 0) addKept(collection);
  }
  // Whether the data set was folded (counts complete once finished).
  bool folded() const { return folded_; }
  // After the last batch: the counts stand (counted() true), and a streamed
  // fold has completed the collection's spectra and site counts; false, with
  // the message of count(), when a state was not an allele 0 .. 3.
  bool finishFold(TDemeCollection& collection);
  // Whether the sites went straight into the spectra (TFoldPlan::stream).
  bool streamed() const { return folded_ && stream_; }
  // Global indices of the sites polymorphic in the panel, increasing (when kept).
  const std::vector<int>& panelSites() const { return panel_; }
  long long numPanelSites() const { return static_cast<long long>(numPanel_); }

  // Counts of the alleles 0 .. 3 among the genes of deme `deme` at site k of
  // chromosome `chromosome`, into out; all 0 for a deme without sample.
  void of(int deme, int chromosome, int k, int out[4]) const {
    of(deme, offsets_[chromosome] + k, out);
  }
  // The same at the data set's site number `site` (chromosome after chromosome).
  void of(int deme, int site, int out[4]) const {
    const int slot = slotOfDeme_[deme];
    if (slot < 0) {
      out[0] = out[1] = out[2] = out[3] = 0;
      return;
    }
    const TCountBlock& b = blockOf(static_cast<size_t>(site));
    const size_t cell = ((site - b.firstSite) * numSlots_ + slot) * 4;
    for (int a = 0; a < 4; ++a) out[a] = wide_ ? b.wide[cell + a] : b.narrow[cell + a];
  }

 private:
  // The first state that is not an allele, by site, then deme and gene.
  struct TBadState {
    bool found = false;
    size_t site = 0;
    int deme = 0, gene = 0;
    short state = 0;
  };
  // The counts of consecutive sites from firstSite on, [site][sampled deme][allele]:
  // one block per batch of a folded data set, taken over as they are.
  // Counts are 16-bit (two bytes per allele, deme and site) unless a sample
  // has more genes than they can count.
  struct TCountBlock {
    size_t firstSite = 0;
    std::vector<uint16_t> narrow;
    std::vector<int> wide;  // when wide_
  };
  const TCountBlock& blockOf(size_t site) const {
    size_t b = blocks_.size() - 1;
    while (blocks_[b].firstSite > site) --b;  // few blocks; most sites are in the last ones
    return blocks_[b];
  }
  void setSlots(const TDemeCollection& collection);
  void resizeCounts();
  // Adds the states of one gene's row (n sites from site `first`) into its
  // deme's cells; false at a state that is not an allele.
  template <class Count>
  bool addRow(std::vector<Count>& counts, size_t base, size_t first, size_t slot,
              const short* row, size_t n, size_t& badSite);
  void addRow(size_t first, int deme, int gene, const short* row, size_t n);
  void report() const;
  void flagPanelSites(const TDemeCollection& collection, size_t first, long long n,
                      const TPolymSiteInfo* records);
  // The sites of the scratch block into the spectra (or kept up to the cut).
  void streamSites(TDemeCollection& collection, long long n);
  void countClass(const TSiteClass& k);
  void keep(const TSiteClass& k);
  void addKept(TDemeCollection& collection);
  void freeKept();

  std::vector<TCountBlock> blocks_;
  bool wide_ = false;
  std::vector<int> slotOfDeme_;  // index among the sampled demes, -1 without sample
  std::vector<int> offsets_;     // sites of the earlier chromosomes (counted, not folded)
  std::vector<int> panel_;       // sites polymorphic in the panel
  size_t numSites_ = 0;
  size_t numSlots_ = 0;
  bool counted_ = false;
  bool folded_ = false;
  bool foldCounts_ = false;
  int panelDeme_ = -1, panelSize_ = 0;
  TBadState bad_;
  // Streamed folds: the block holds the chromosome being added only; the
  // classes are counted, and the first cut_ selected sites kept with a cut.
  bool stream_ = false, keepPanel_ = true;
  size_t cut_ = 0;
  size_t spectraBytes_ = 0;  // of the collection's spectra: kept sites beyond this go into them
  bool ownSpectra_ = false;  // the batch has made its spectra
  size_t numPanel_ = 0;
  long long numMulti_ = 0, numAncestralOnly_ = 0, numFixedDerived_ = 0;
  std::vector<int> keptAlleles_;  // [kept site][deme][allele]
  std::vector<TSiteClass> keptClasses_;
  std::vector<char> inPanel_;     // scratch: the chromosome's sites polymorphic in the panel
  std::vector<int> alleles_;      // scratch: one site's counts [deme][allele]
};
