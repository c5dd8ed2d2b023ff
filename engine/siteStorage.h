#pragma once
// Where the allele states of the simulated chromosomes are kept until a data
// set is written: in one genotype block per deme and chromosome (slot c of
// TDeme::loci holds chromosome c), or, for a chromosome with more sites than
// the in-memory limit, as 16-bit states in one temporary file per sampled
// gene. Every spilled chromosome has its own segment in those files, so any
// mix of spilled and in-memory chromosomes reaches the output; one reader
// serves both sources.
#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/locus.h"
#include "support/containers.h"

class TDemeCollection;

// The states of gene g (0-based) of deme d of one chromosome, null when missing.
using TStatesOfGene = std::function<const short*(int d, int g)>;

// Where the states of one chromosome are.
// Sixteen bytes: a data set keeps one per chromosome.
struct TChromSource {
  long long offset = 0;     // index of the chromosome's first state in every gene file
  int numSites = 0;         // states per gene in the files (a site list counts in ints)
  short folder = -1;        // batch number of that folder (below 100)
  bool spilled = false;     // in the gene files of a temporary folder, not in genotype blocks

  static TChromSource inFiles(int folder, long long offset, long long numSites) {
    TChromSource s;
    s.offset = offset;
    s.numSites = static_cast<int>(numSites);
    s.folder = static_cast<short>(folder);
    s.spilled = true;
    return s;
  }
};

// The storage state of one collection for the current simulation. A batch
// holds the chromosomes of its range only: slot = chromosome - firstChrom.
class TSiteStorage {
 public:
  std::vector<TChromSource> sources;  // one per chromosome of the range (none without kept states)
  int firstChrom = 0;                 // first chromosome of the collection's range
  // Whether the states of a finished chromosome are kept for the outputs
  // (project files); without, they are only folded into the data set's counts.
  bool keepStates = true;
  // Sites held in genotype blocks by all batches of the data set, shared by
  // them; past the in-memory limit a batch spills what it holds. Null: no limit.
  std::atomic<long long>* heldSites = nullptr;
  std::vector<int> heldSlots;         // slots whose blocks hold states, and their sites
  long long heldHere = 0;
  // Site records of the chromosome being made, when no record is kept.
  MY_TArrayAsVector<TPolymSiteInfo> scratchSites{-1, 16};
  long long sitesTaken = 0;           // sites of the current chromosome taken from the tips
  std::vector<int> ownedFolders;      // temporary folders whose files this collection removes
  bool folderReady = false;           // own temporary folder made and owned
  bool filesStarted = false;          // own folder's gene files begun for this simulation
  std::vector<short> buffer;          // small spills gathered per gene before they are written
  long long bufferCapacity = 0;       // states per gene the buffer holds
  long long bufferedPerGene = 0;      // states per gene waiting in it
  long long statesInFiles = 0;        // states written so far to each own gene file
  std::string failure;                // first failure of the current data set; empty when none

  bool failed() const { return !failure.empty(); }
};

// States of the sampled genes on one chromosome, whichever the source: a row
// of the deme's genotype block, or the chromosome's segment of the gene file
// read back in one piece. One reader is used by one thread at a time.
class TChromStateReader {
 public:
  explicit TChromStateReader(const TDemeCollection& collection) : c_(collection) {}

  // Number of sites of chromosome chrom; -1 when the chromosome has no data.
  long long numSites(int chrom) const;
  // The numSites(chrom) states of gene `gene` (0-based) of deme `deme` on
  // chromosome chrom; null when they cannot be had (error() says why). The
  // pointer stays valid until the next call.
  const short* states(int deme, int gene, int chrom);
  const std::string& error() const { return error_; }

 private:
  const short* fromFile(int deme, int gene, int slot, int chrom);

  const TDemeCollection& c_;
  std::vector<short> buffer_;
  std::ifstream file_;
  std::string openPath_;
  long long position_ = -1;  // state index the open file is at; -1 unknown
  std::string error_;
};

// Gives a list of site records exactly the room its records take (none when
// empty): a data set of many short chromosomes keeps one list per chromosome.
void fitSiteRecords(MY_TArrayAsVector<TPolymSiteInfo>& list);

// The temporary folder this process made for batch `folder` in the run's
// working folder (outputs/interruptCleanup.h), without the final "/", and the
// gene file of deme d and gene g (both from 1) in it.
std::string tempFolderPath(int folder);
std::string tempGeneFilePath(int folder, int deme, int gene);
