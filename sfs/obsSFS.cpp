// Reading of the observed spectra of a run from the files named after the
// model: the count of observations, the spectra of every observation, and the
// summaries that the multi-dimensional likelihood needs.
#include "sfs/obsSFS.h"

#include <fstream>
#include <new>
#include <iostream>

#include "engine/deme.h"
#include "model/simSettings.h"
#include "sfs/impossibleCells.h"
#include "sfs/obsParse.h"
#include "support/containers.h"
#include "support/public.h"

namespace {

// For example, prefix "m", deme 0 and the minor kind give "m_MAFpop0.obs" through popFileName.
const char* popInfix(bool minor) { return minor ? "_MAFpop" : "_DAFpop"; }
const char* jointInfix(bool minor) { return minor ? "_jointMAFpop" : "_jointDAFpop"; }

// Files of the minor-allele kind are read for a minor-allele request and in folded mode.
bool minorKind(bool isMAF) { return isMAF || AFS::foldedSFS; }

// The model's total sample, which is also the size of the pooled spectrum.
int totalSample(const TDemeCollection& demes) {
  int n = 0;
  for (int d = 0; d < demes.numDemes; ++d) n += demes.demes[d].sampleSize;
  return n;
}

bool reportNoSample() {
  std::cerr << "\nError! No deme of the model has a sample: no observed SFS can be read\n";
  return false;
}

void reportMissing(const std::string& name) {
  std::cerr << "\nObserved data file (\"" << name << "\") does not seem to be present\n"
            << "Unable to compute the likelihood \n";
}

bool reportUnopened(const std::string& name) {
  std::cerr << "\nError! Unable to open file \"" << name << "\"\n";
  return false;
}

// Observations are reported one-based.
bool reportProblem(const std::string& name, int obs, const TObsReadState& state) {
  std::cerr << "\nError! Observed SFS file \"" << name << "\", observation " << obs + 1
            << ", line " << state.line << ": " << state.problem << "\n";
  return false;
}

// Entries at or above minValidSFSEntry and positive are listed; every other entry adds to the
// invalid sites, and all entries add to the total. With a minimum of 2 and entries 5, 1, 3, the
// valid entries are 0 and 2, 1 site is invalid and 9 are counted.
TObsMultiSummary summarize(const multiSFS& sfs) {
  TObsMultiSummary s;
  for (int e = 0; e < sfs.totSFSEntries; ++e) {
    const double v = sfs.multiJointSFS[e];
    if (v >= AFS::minValidSFSEntry && v > 0.0)
      s.validEntries.push_back(e);
    else
      s.totInvalidObsSites += v;
    s.totNumObsSites += v;
  }
  return s;
}

}  // namespace

// The static list is built only on the first call; later calls only reset the last index. Sample
// sizes that change afterwards are not seen. At least one slot is allocated even with no demes.
void buildValidDemes(const TDemeCollection& demes) {
  if (TDemeCollection::validDemes) {
    TDemeCollection::lastNumValidDemesIndex = TDemeCollection::numValidDemes - 1;
    return;
  }
  TDemeCollection::validDemes = new int[demes.numDemes > 0 ? demes.numDemes : 1];
  int count = 0;
  for (int d = 0; d < demes.numDemes; ++d)
    if (demes.demes[d].sampleSize > 0) TDemeCollection::validDemes[count++] = d;
  TDemeCollection::numValidDemes = count;
  TDemeCollection::lastNumValidDemesIndex = count - 1;
}

// For example, an ascertained size of 4 gives "-asc4".
std::string TObsAFS::ascSuffix() {
  if (!TSimSettings::SNPascertainment) return "";
  return "-asc" + std::to_string(TSimSettings::ascertainedSize);
}

std::string TObsAFS::popFileName(const std::string& prefix, bool isMAF, int deme) {
  return prefix + popInfix(isMAF) + std::to_string(deme) + ascSuffix() + ".obs";
}

// Deme i comes first: for example "m_jointDAFpop1_0.obs" for demes 1 and 0.
std::string TObsAFS::jointFileName(const std::string& prefix, bool isMAF, int i, int j) {
  return prefix + jointInfix(isMAF) + std::to_string(i) + "_" + std::to_string(j) +
         ascSuffix() + ".obs";
}

std::string TObsAFS::pooledFileName(const std::string& prefix, bool isMAF) {
  return prefix + (isMAF ? "_MAFpooled" : "_DAFpooled") + ascSuffix() + ".obs";
}

std::string TObsAFS::multiFileName(const std::string& prefix, bool isMAF) {
  return prefix + (isMAF ? "_MSFS" : "_DSFS") + ascSuffix() + ".obs";
}

// Called before a set of reads, so the MAF and DAF count files are compared only with each other.
void TObsAFS::beginRead() {
  firstCount = 0;
  firstCountFile.clear();
}

// The first token of the first line is the number of observations. A count
// file sets numObs (and must agree with the count of the other flavour read
// in the same set of reads); a data file must announce the same number.
bool TObsAFS::acceptCount(std::istream& is, const std::string& fileName, bool countFile) {
  skipByteOrderMark(is);
  std::string line;
  std::getline(is, line);
  std::vector<std::string> tokens = obsparse::splitTokens(line);
  const std::string token = tokens.empty() ? "" : tokens[0];
  int count = 0;
  // An empty first line gives an empty token and is rejected like zero or a non-integer.
  if (!obsparse::parseInt(token, count) || count < 1) {
    std::cerr << "\nError! Observed SFS file \"" << fileName
              << "\", line 1: the number of observations (\"" << token
              << "\") must be an integer of at least 1\n";
    return false;
  }
  // Only count files are compared with the first count file; data files are compared with numObs
  // instead.
  if (countFile && firstCount != 0 && count != firstCount) {
    std::cerr << "\nError! Observed SFS file \"" << fileName << "\" holds " << count
              << " observations but \"" << firstCountFile << "\" holds " << firstCount
              << ": the minor-allele and derived-allele spectra must hold the same number\n";
    return false;
  }
  if (countFile) {
    numObs = count;
    if (firstCount == 0) {
      firstCount = count;
      firstCountFile = fileName;
    }
  } else if (count != numObs) {
    std::cerr << "\nError! Observed SFS file \"" << fileName << "\" announces " << count
              << " observations, but " << numObs << " were announced by \"" << firstCountFile
              << "\"\n";
    return false;
  }
  return true;
}

// ------------------------------------------------------------------ 1-D and joint

namespace {

// The spectrum of observation k, created when the read first reaches it: the
// file's own content, not the count it announces, bounds the memory taken.
AFS& spectrumOf(std::vector<AFS>& slot, size_t k, const TDemeCollection& demes, bool pooled) {
  // Reads go through k = 0, 1, … in order, so k is at most slot.size(). An existing spectrum is
  // reused, which lets every joint file of a run add its table to the same observation.
  if (k == slot.size()) {
    slot.emplace_back(false);
    if (pooled)
      slot.back().createPooledArray(demes);
    else
      slot.back().createArrays(demes);
  }
  return slot[k];
}

// Nothing but blank lines may follow the last observation announced.
bool checkFileEnd(std::istream& is, const std::string& name, int numObs, TObsReadState& state,
                  const std::string& table) {
  std::string found;
  // Trailing blank lines are accepted; the first non-blank line found is quoted in the problem.
  if (obsparse::onlyBlankLinesLeft(is, state, found)) return true;
  state.problem = "the file holds more than the " + std::to_string(numObs) +
                  " observation(s) announced on its first line (" + table +
                  "): the line \"" + found + "\" follows the last one";
  // The problem is pinned to the last announced observation.
  return reportProblem(name, numObs - 1, state);
}

// For example, deme 2 with 10 genes gives "the spectrum of deme 2 has 11 entries, for 10 genes".
std::string tableSize(const TDemeCollection& demes, int deme, bool pooled) {
  const int n = pooled ? totalSample(demes) : demes.demes[deme].sampleSize;
  return std::string(pooled ? "the pooled spectrum" : "the spectrum of deme " +
                                                          std::to_string(deme)) +
         " has " + std::to_string(n + 1) + " entries, for " + std::to_string(n) + " genes";
}

bool reportNoMemory(const std::string& name, int obs, const TObsReadState& state) {
  std::cerr << "\nError! Observed SFS file \"" << name << "\", observation " << obs + 1
            << ", line " << state.line << ": not enough memory for this observation\n";
  return false;
}

}  // namespace

// Opens one file only to learn the number of observations. It tries the first valid deme's own
// file, then the joint file of the first two valid demes; every file is then read again from the
// start by readObsJointAFS. Returns 1 on success, 0 otherwise.
int TObsAFS::readObsAFS(const std::string& prefix, TDemeCollection& demes, bool isMAF) {
  buildValidDemes(demes);
  numObs = 0;
  if (TDemeCollection::numValidDemes == 0) {
    reportNoSample();
    return 0;
  }
  const bool minor = minorKind(isMAF);
  const int* valid = TDemeCollection::validDemes;
  std::string name = popFileName(prefix, minor, valid[0]);
  std::ifstream file(name);
  if (!file && TDemeCollection::numValidDemes >= 2) {
    name = jointFileName(prefix, minor, valid[1], valid[0]);
    file.open(name);
  }
  if (!file) {
    reportMissing(name);
    return 0;
  }
  // As a count file this sets numObs, which every data file must then match.
  if (!acceptCount(file, name, true)) return 0;
  (isMAF ? obsMAF : obsDAF).clear();
  return readObsJointAFS(prefix, demes, isMAF) ? 1 : 0;
}

bool TObsAFS::readPopFile(const std::string& name, std::vector<AFS>& slot,
                          const TDemeCollection& demes, int deme, bool pooled, bool minor) {
  std::ifstream file(name);
  if (!file) return reportUnopened(name);
  if (!acceptCount(file, name, false)) return false;
  TObsReadState state;
  // Observations are read in order from the one stream, each stopping where the next begins.
  for (int k = 0; k < numObs; ++k) {
    try {
      AFS& sfs = spectrumOf(slot, static_cast<size_t>(k), demes, pooled);
      // A pooled spectrum has a single axis, so its sample size sits at index 0.
      bool ok = pooled ? sfs.readPooledObsPopAFS(file, state, sfs.sampleSizes[0])
                       : sfs.readObsPopAFS(file, deme, state);
      if (!ok) return reportProblem(name, k, state);
      const int n = pooled ? sfs.sampleSizes[0] : sfs.sampleSizes[deme];
      warnImpossibleSites(name, k, {n}, sfs.spectrum(pooled ? 0 : deme), demes, minor,
                          {pooled ? 0 : deme});
    } catch (const std::bad_alloc&) {
      return reportNoMemory(name, k, state);
    }
  }
  return checkFileEnd(file, name, numObs, state, tableSize(demes, deme, pooled));
}

bool TObsAFS::readJointFile(const std::string& name, std::vector<AFS>& slot,
                            const TDemeCollection& demes, int i, int j, bool minor) {
  std::ifstream file(name);
  if (!file) return reportUnopened(name);
  if (!acceptCount(file, name, false)) return false;
  TObsReadState state;
  for (int k = 0; k < numObs; ++k) {
    try {
      AFS& sfs = spectrumOf(slot, static_cast<size_t>(k), demes, false);
      if (!sfs.readObsPopPairAFS(file, i, j, state)) return reportProblem(name, k, state);
      warnImpossibleSites(name, k, {sfs.sampleSizes[i], sfs.sampleSizes[j]},
                          sfs(i, j).cells.data(), demes, minor, {i, j});
    } catch (const std::bad_alloc&) {
      return reportNoMemory(name, k, state);
    }
  }
  // A joint table has one row per count of deme i, 0 to ni.
  const int ni = demes.demes[i].sampleSize;
  return checkFileEnd(file, name, numObs, state,
                      "the joint table of demes " + std::to_string(i) + " and " +
                          std::to_string(j) + " has " + std::to_string(ni + 1) +
                          " rows, for the " + std::to_string(ni) + " genes of deme " +
                          std::to_string(i));
}

bool TObsAFS::readObsJointAFS(const std::string& prefix, TDemeCollection& demes, bool isMAF) {
  if (demes.numDemes == 0) return false;
  buildValidDemes(demes);
  std::vector<AFS>& slot = isMAF ? obsMAF : obsDAF;
  // Spectra are kept only when they already number numObs, so the later joint files of the same
  // read fill the spectra made by the first.
  if (static_cast<int>(slot.size()) != numObs) slot.clear();  // rebuilt as the read goes
  const bool minor = minorKind(isMAF);
  const int numValid = TDemeCollection::numValidDemes;
  const int* valid = TDemeCollection::validDemes;
  if (numValid == 0) return reportNoSample();
  // With one valid deme only its own file is read. Otherwise every pair is read, larger index
  // first; valid demes {0, 2, 3} read files 2_0, 3_0, then 3_2.
  if (numValid == 1) {
    if (!readPopFile(popFileName(prefix, minor, valid[0]), slot, demes, valid[0], false, minor))
      return false;
  } else {
    for (int a = 1; a < numValid; ++a)
      for (int b = 0; b < a; ++b)
        if (!readJointFile(jointFileName(prefix, minor, valid[a], valid[b]), slot, demes,
                           valid[a], valid[b], minor))
          return false;
  }
  // In folded mode a DAF request was read from minor-allele files and is folded here; the MAF slot
  // is left as read.
  if (AFS::foldedSFS && !isMAF) {
    for (AFS& sfs : slot) {
      if (numValid == 1)
        sfs.fold1POPAFS();
      else
        sfs.fold2POPAFS();
    }
  }
  return true;
}

// ------------------------------------------------------------------ pooled

bool TObsAFS::readPooledObsAFS(const std::string& prefix, TDemeCollection& demes, bool isMAF) {
  buildValidDemes(demes);
  numObs = 0;
  if (demes.numDemes == 0) return false;
  // Demes may exist yet all have empty samples; nothing can be pooled then.
  if (totalSample(demes) == 0) return reportNoSample();
  const std::string name = pooledFileName(prefix, minorKind(isMAF));
  std::ifstream file(name);
  if (!file) {
    reportMissing(name);  // the message names it: a refused run writes no file
    return false;
  }
  if (!acceptCount(file, name, true)) return false;
  (isMAF ? obsMAF : obsDAF).clear();
  // The pooled spectrum is read as deme 0, sized by the total sample.
  return readPooledObsJointAFS(prefix, demes, isMAF);
}

bool TObsAFS::readPooledObsJointAFS(const std::string& prefix, TDemeCollection& demes,
                                    bool isMAF) {
  if (demes.numDemes == 0) return false;
  if (totalSample(demes) == 0) return reportNoSample();
  std::vector<AFS>& slot = isMAF ? obsMAF : obsDAF;
  if (static_cast<int>(slot.size()) != numObs) slot.clear();  // rebuilt as the read goes
  return readPopFile(pooledFileName(prefix, minorKind(isMAF)), slot, demes, 0, true,
                     minorKind(isMAF));
}

// ------------------------------------------------------------------ multi-dimensional

bool TObsAFS::readObsMultiSFS(const std::string& prefix, TDemeCollection& demes, bool isMAF,
                              TSimSettings*) {
  if (demes.numDemes == 0) return false;
  numObs = 0;
  const std::string name = multiFileName(prefix, minorKind(isMAF));
  std::ifstream file(name);
  if (!file) {
    std::cerr << "\nError! Unable to open multiSFS file \"" << name << "\"\n";
    return false;
  }
  // Sets numObs. The count line is then read again, because the stream is rewound below.
  if (!acceptCount(file, name, true)) return false;
  buildValidDemes(demes);
  std::vector<multiSFS>& slot = isMAF ? obsMultiMAF : obsMultiDAF;
  slot.clear();
  // Drops any end-of-file or failure state left by the count read, so the rewind can take effect.
  file.clear();
  file.seekg(0);
  TObsReadState state;
  std::vector<TObsMultiSummary>& summaries = isMAF ? multiMAFSummary : multiDAFSummary;
  summaries.clear();
  // Each spectrum is created when the read reaches it, so that the file's
  // content, not the count it announces, bounds the memory taken.
  for (int k = 0; k < numObs; ++k) {
    try {
      slot.emplace_back(isMAF);
      // A spectrum the model cannot build drops every spectrum read so far.
      if (!slot.back().createSFSdadiLike(demes)) {
        std::cerr << "\nError! The multi-dimensional SFS of the model is too large to read \""
                  << name << "\"\n";
        slot.clear();
        return false;
      }
      if (!slot[k].readObsSFS(file, state)) return reportProblem(name, k, state);
      warnImpossibleSites(name, k, slot[k].sampleSizes, slot[k].multiJointSFS.data(), demes,
                          minorKind(isMAF), {});
      // Summaries stay index-aligned with the spectra so that selectMultiObs can pick one by
      // observation.
      summaries.push_back(summarize(slot[k]));
    } catch (const std::bad_alloc&) {
      return reportNoMemory(name, k, state);
    }
  }
  // acceptCount guarantees at least one observation, so back() exists here.
  std::string entries = "the model has " + std::to_string(slot.back().totSFSEntries) +
                        " entries per observation";
  if (!checkFileEnd(file, name, numObs, state, entries)) return false;
  // Makes the first DAF observation current, or the first MAF one when there is no DAF.
  selectDefaultMultiObs();
  return true;
}

void TObsAFS::warnImpossibleSites(const std::string& name, int obs, const std::vector<int>& sizes,
                                  const double* cells, const TDemeCollection& demes, bool minor,
                                  const std::vector<int>& demesOfAxes) {
  // Under SNP ascertainment the panel's genes carry alleles too: a site fixed
  // in the sample can be polymorphic in the panel.
  if (TSimSettings::SNPascertainment) return;
  const int total = totalSample(demes);
  const TImpossibleSites found = impossibleSites(sizes, cells, total, minor);
  // Each file and observation pair warns at most once; it is recorded only when impossible cells
  // were found.
  if (found.cells.empty() || !warnedImpossible_.insert({name, obs}).second) return;
  std::vector<std::string> names;
  for (const std::vector<int>& counts : found.cells) {
    std::string cell;
    if (demesOfAxes.empty()) {  // multi-dimensional: the entry's index and its counts
      long index = 0;
      for (size_t k = 0; k < counts.size(); ++k) {
        // Mixed-radix index with base sizes[k] + 1. For sizes {2, 3} and counts {1, 2}: 0·3 + 1 =
        // 1, then 1·4 + 2 = 6.
        index = index * (sizes[k] + 1) + counts[k];
        cell += " " + std::to_string(counts[k]);
      }
      cell = "entry " + std::to_string(index) + " (counts" + cell + ")";
    } else {
      for (size_t k = 0; k < counts.size(); ++k)
        cell += std::string(k ? ", " : "") + "d" + std::to_string(demesOfAxes[k]) + "_" +
                std::to_string(counts[k]);
      // For example "cell d0_3" for one axis, or "cell (d1_2, d0_0)" for a joint table.
      cell = counts.size() > 1 ? "cell (" + cell + ")" : "cell " + cell;
    }
    names.push_back(cell);
  }
  std::cerr << impossibleSitesWarning(name, obs, found, names, minor, total);
}

// Copies observation k's summary into the static multiSFS state: the valid-entry list iterated by
// multiSFS::computeLhood and the two site totals. An observation must therefore be selected before
// it is scored. An index out of range changes nothing and returns false.
bool TObsAFS::selectMultiObs(bool isMAF, int k) const {
  const std::vector<TObsMultiSummary>& summaries = isMAF ? multiMAFSummary : multiDAFSummary;
  if (k < 0 || k >= static_cast<int>(summaries.size())) return false;
  const TObsMultiSummary& s = summaries[k];
  const int n = static_cast<int>(s.validEntries.size());
  MY_TArrayAsVector<int>*& list = multiSFS::validSFSEntries;
  // Allocated once and then reused for every selection.
  if (!list) list = new MY_TArrayAsVector<int>(n, 1000);
  if (list->capacity < n + 1) list->Reallocate(n + 1);
  // Resets the counts but keeps the storage, so the list is refilled without reallocating.
  list->numElems = list->reserved = 0;
  for (int e : s.validEntries) list->Add(e);
  multiSFS::totNumObsSites = s.totNumObsSites;
  multiSFS::totInvalidObsSites = s.totInvalidObsSites;
  return true;
}

void TObsAFS::selectDefaultMultiObs() const {
  if (!selectMultiObs(false, 0)) selectMultiObs(true, 0);
}

// ------------------------------------------------------------------ model check

namespace {

// For example "2 deme(s) of 10 20 genes".
std::string describe(const AFS& sfs) {
  std::string text = std::to_string(sfs.numDemes) + " deme(s) of";
  for (int n : sfs.sampleSizes) text += " " + std::to_string(n);
  return text + " genes";
}

// A spectrum matches when it has the model's demes with equal sizes, or a single deme sized as the
// model's total. A model of 10 + 20 genes accepts a pooled spectrum of 30.
bool sameSizes(const AFS& sfs, const TDemeCollection& demes) {
  if (sfs.numDemes == demes.numDemes) {
    for (int d = 0; d < demes.numDemes; ++d)
      if (sfs.sampleSizes[d] != demes.demes[d].sampleSize) return false;
    return true;
  }
  return sfs.numDemes == 1 && sfs.sampleSizes[0] == totalSample(demes);  // pooled
}

}  // namespace

// Every spectrum of all four slots is checked, with the multi-dimensional ones taken as AFS; empty
// slots pass, and only the first mismatch is reported.
bool TObsAFS::matchesModel(const TDemeCollection& demes) const {
  std::vector<const AFS*> spectra;
  for (const AFS& s : obsMAF) spectra.push_back(&s);
  for (const AFS& s : obsDAF) spectra.push_back(&s);
  for (const multiSFS& s : obsMultiDAF) spectra.push_back(&s);
  for (const multiSFS& s : obsMultiMAF) spectra.push_back(&s);
  for (const AFS* s : spectra) {
    if (sameSizes(*s, demes)) continue;
    std::string model = std::to_string(demes.numDemes) + " deme(s) of";
    for (int d = 0; d < demes.numDemes; ++d) model += " " + std::to_string(demes.demes[d].sampleSize);
    std::cerr << "\nError! The observed SFS were read for " << describe(*s)
              << ", but the model of this run has " << model << " genes\n";
    return false;
  }
  return true;
}
