// Spectrum files: 1-D spectra per deme, joint tables per deme pair, the
// multi-dimensional spectrum, their dadi layouts and the table of site counts.
// Every number is formatted here explicitly, so no format left on a stream by
// an earlier value changes a later one.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "engine/deme.h"
#include "model/simSettings.h"
#include "sfs/AFS.h"
#include "sfs/obsSFS.h"
#include "outputs/outputFile.h"
#include "outputs/outputFile.h"

namespace {

// Formats one double with a printf pattern, so no stream state affects the text. snprintf cuts
// anything longer than the buffer.
std::string format(const char* pattern, double value) {
  char buf[400];  // %.10f of the largest double fits
  std::snprintf(buf, sizeof buf, pattern, value);
  return buf;
}

// Likelihood in a header line.
std::string lhoodText(double v) { return format("%.10f", v); }

// Observed count: one decimal when it has a fractional part (half sites), else none.
std::string observedText(double v) { return format(v == std::floor(v) ? "%.0f" : "%.1f", v); }

// Expected proportion: 6 significant digits, exponent notation when very small or large.
std::string expectedText(double v) { return format("%g", v); }

// Entry of a 1-D or joint table; the monomorphic cell of an expected table is written as 0.
std::string tableEntry(double v, bool observed, bool monomorphicCell) {
  // For example, an observed 12 becomes "12" and 12.5 becomes "12.5". The monomorphic cell of an
  // expected table becomes "0" whatever its value.
  if (observed) return observedText(v);
  return monomorphicCell ? "0" : expectedText(v);
}

// Entry of a dadi line: observed counts as whole numbers.
std::string dadiEntry(double v, bool observed) {
  // For example, an observed 12.5 is written as "12" or "13", because %.0f rounds.
  return observed ? format("%.0f", v) : expectedText(v);
}

bool openOutput(TOutputFile& os, const std::string& name, bool append) {
  // Without append the file is truncated, so each call rewrites the table from scratch.
  if (os.open(name, append ? std::ios::app : std::ios::trunc)) return true;
  if (!os.refused())  // a refusal was said once, with its reason
    std::cerr << "\nError! Unable to open output file \"" << name << "\"\n";
  return false;
}

// Closes a table and says whether all of it was written (a full disk fails
// the last writes, or the close).
bool finishOutput(TOutputFile& os, const std::string& name) {
  // The stream is tested after closing, so a failure during the close also makes the result false.
  os.close();
  if (os) return true;
  if (!os.refused())  // the gate's own message names it
    std::cerr << "\nError! Unable to write output file \"" << name << "\"\n";
  return false;
}

// Opens the file of one table and lets write(os) fill it; false when it
// cannot be opened or written.
template <class Write>
bool writeTableFile(const std::string& name, bool append, Write write) {
  // Each table gets its own stream, which is closed and checked before this function returns.
  TOutputFile os;
  if (!openOutput(os, name, append)) return false;
  write(os);
  return finishOutput(os, name);
}

std::string fileBase(const std::string& folder, const std::string& prefix, const char* infix) {
  return folder + "/" + prefix + infix;
}

// What follows the deme numbers of a spectrum file name.
std::string fileEnd(AFS::FileKind kind) {
  switch (kind) {
    case AFS::FileKind::OBSERVED: return TObsAFS::ascSuffix() + ".obs";
    case AFS::FileKind::EXPECTED: return TObsAFS::ascSuffix() + ".txt";
    // The DADI kind falls through to the return below. For example, a dadi name ends in "_dadi" +
    // suffix + ".obsSFS", and an observed one ends in suffix + ".obs".
    case AFS::FileKind::DADI: break;
  }
  return "_dadi" + TObsAFS::ascSuffix() + ".obsSFS";
}

AFS::FileKind valuesKind(bool observed) {
  return observed ? AFS::FileKind::OBSERVED : AFS::FileKind::EXPECTED;
}

void endLabelLine(std::ostream& os, int numMultiAllelic) {
  // A non-zero count adds a note about the discarded sites before the line ends.
  if (numMultiAllelic != 0)
    os << "\t(" << numMultiAllelic << " sites with multiple mutations were discarded)\n";
  else
    os << "\n";
}

void writeCountLine(std::ostream& os, int oneDataSetPerFile, int numDataSets, const char* one,
                    double lhood) {
  // With one data set per file, the caller's fixed text comes first; otherwise the count does. For
  // example, numDataSets 3 and lhood -12.5 give "3 observations (lhood = -12.5000000000)".
  if (oneDataSetPerFile)
    os << one;
  else
    os << numDataSets << " observations (lhood = ";
  os << lhoodText(lhood) << ")\n";
}

}  // namespace

// ------------------------------------------------------------------ file names

std::string AFS::popSpectrumFileName(const std::string& folder, const std::string& prefix,
                                     int deme, FileKind kind) const {
  // For example, folder "out", deme 2 and OBSERVED give "out/" + prefix + popInfix + "2" + suffix
  // + ".obs".
  return fileBase(folder, prefix, popInfix) + std::to_string(deme) + fileEnd(kind);
}

std::string AFS::jointSpectrumFileName(const std::string& folder, const std::string& prefix,
                                       int i, int j, FileKind kind) const {
  return fileBase(folder, prefix, jointInfix) + std::to_string(i) + "_" + std::to_string(j) +
         fileEnd(kind);
}

std::string AFS::multiSpectrumFileName(const std::string& folder, const std::string& prefix,
                                       FileKind kind) const {
  return fileBase(folder, prefix, multiInfix) + fileEnd(kind);
}

std::string AFS::siteCountFileName(const std::string& folder, const std::string& prefix) {
  return fileBase(folder, prefix, "_numPolymSites") + fileEnd(FileKind::OBSERVED);
}

// ------------------------------------------------------------------ 1-D and joint

void AFS::printJointAFS(std::ostream& os, int i, int j, int numMultiAllelic, bool labels,
                        bool observed, bool expected) const {
  // When values is false, only the label line and one empty line per row are written.
  const bool values = observed || expected;
  // A single deme gives the 1-D layout: a label line d<i>_0 to d<i>_n, then one line of n + 1
  // values.
  if (i == j) {
    const int n = sampleSizes[i];
    if (labels) {
      for (int k = 0; k <= n; ++k) os << "d" << i << "_" << k << "\t";
      endLabelLine(os, numMultiAllelic);
    }
    if (values)
      for (int k = 0; k <= n; ++k) os << tableEntry(spectrum(i)[k], observed, k == 0) << "\t";
    os << "\n";
    return;
  }
  const sfsTable& table = (*this)(i, j);
  // The higher-numbered deme gives the rows and the lower one the columns, whatever the argument
  // order. For example, both (0, 2) and (2, 0) give rows d2_k.
  const int rowDeme = i > j ? i : j, colDeme = i > j ? j : i;
  if (labels) {
    for (int l = 0; l <= sampleSizes[colDeme]; ++l) os << "\td" << colDeme << "_" << l;
    endLabelLine(os, numMultiAllelic);
  }
  // Each row starts with its label only when values are written, so the row count always matches
  // the table.
  for (int k = 0; k <= sampleSizes[rowDeme]; ++k) {
    if (values) {
      os << "d" << rowDeme << "_" << k;
      for (int l = 0; l <= sampleSizes[colDeme]; ++l)
        os << "\t" << tableEntry(table[k][l], observed, k == 0 && l == 0);
    }
    os << "\n";
  }
}

bool AFS::printAllPopAFS(const std::string& folder, const std::string& prefix, int header,
                         bool observed, int numDataSets, bool expected, int oneDataSetPerFile,
                         bool append, int numMultiAllelic, double lhood) {
  // Folding rewrites the spectra in place and changes popInfix. Every later file name from this
  // object then uses "_MAFpop".
  if (foldedSFS && hasTables()) {
    fold1POPAFS();
    std::strcpy(popInfix, "_MAFpop");
    // Expected polymorphic entries as proportions; observed ones stay counts of sites.
    if (numSampledDemes > 1 && !observed) {
      for (int d = 0; d < numDemes; ++d) {
        double* s = spectrum(d);
        double sum = 0.0;
        for (int k = 1; k <= sampleSizes[d]; ++k) sum += s[k];
        if (sum != 0.0)
          for (int k = 1; k <= sampleSizes[d]; ++k) s[k] /= sum;
      }
    }
  }
  // With one data set per file, only observed spectra are written, and an expected call succeeds
  // without touching any file.
  if (oneDataSetPerFile && !observed) return true;
  const bool labels = header || oneDataSetPerFile;
  bool ok = true;
  for (int d = 0; d < numDemes; ++d) {
    if (sampleSizes[d] == 0) continue;
    const std::string name = popSpectrumFileName(folder, prefix, d, valuesKind(observed));
    // A file that fails sets ok to false, but the remaining demes are still written.
    if (!writeTableFile(name, append, [&](std::ostream& os) {
          if (observed && labels)
            writeCountLine(os, oneDataSetPerFile, numDataSets, " 1 observation (lhood = ", lhood);
          printJointAFS(os, d, d, numMultiAllelic, labels, observed, expected);
        }))
      ok = false;
  }
  return ok;
}

bool AFS::printAllPairwiseAFS(const std::string& folder, const std::string& prefix, int header,
                              bool observed, int numDataSets, bool expected,
                              int oneDataSetPerFile, bool append, int numMultiAllelic,
                              double lhood) {
  // Folding changes the tables and jointInfix in place, as in the 1-D case.
  if (foldedSFS && hasTables()) {
    fold2POPAFS();
    std::strcpy(jointInfix, "_jointMAFpop");
  }
  if (oneDataSetPerFile && !observed) return true;
  const bool labels = header || oneDataSetPerFile;
  bool ok = true;
  // Each unordered pair is written once, as i > j. For example, 3 demes give (1,0), (2,0) and
  // (2,1).
  for (int i = 1; i < numDemes; ++i) {
    for (int j = 0; j < i; ++j) {
      if (sampleSizes[i] == 0 || sampleSizes[j] == 0) continue;
      const std::string name = jointSpectrumFileName(folder, prefix, i, j, valuesKind(observed));
      // With one data set per file, each joint file is rewritten instead of appended to.
      if (!writeTableFile(name, append && !oneDataSetPerFile, [&](std::ostream& os) {
            if (observed && labels)
              writeCountLine(os, oneDataSetPerFile, numDataSets, "1 observation (lhood = ", lhood);
            printJointAFS(os, i, j, numMultiAllelic, labels, observed, expected);
          }))
        ok = false;
    }
  }
  return ok;
}

// ------------------------------------------------------------------ dadi layouts

void AFS::printJointAFS4dadi(std::ostream& os, int i, int j, int, bool observed, bool) const {
  // The dadi line masks entry 0 as nan and writes entries 1 to n-1. The last entry is written for
  // MAF and masked for DAF. For example, n = 4 DAF gives "nan s1 s2 s3 nan".
  if (i == j) {
    const int n = sampleSizes[i];
    const double* s = spectrum(i);
    os << "nan\t";
    for (int k = 1; k < n; ++k) os << dadiEntry(s[k], observed) << "\t";
    // With n = 0, the line holds only the leading nan.
    if (n >= 1) {
      if (isMAF)
        os << dadiEntry(s[n], observed) << "\t";
      else
        os << "nan";
    }
    os << "\n";
    return;
  }
  const sfsTable& table = (*this)(i, j);
  // Rows and columns follow the same order as in printJointAFS.
  const int ni = sampleSizes[i > j ? i : j], nj = sampleSizes[i > j ? j : i];
  os << "nan";
  for (int r = 0; r <= ni; ++r) {
    for (int c = 0; c <= nj; ++c) {
      // The table is written row by row as one line. The leading nan stands for cell [0][0], and
      // the last cell is masked as nan.
      if (r == 0 && c == 0) continue;
      if (r == ni && c == nj)
        os << "\tnan";
      else
        os << "\t" << dadiEntry(table[r][c], observed);
    }
  }
  os << "\n";
}

bool AFS::printAllPopAFS4dadi(const std::string& folder, const std::string& prefix, int unused,
                              bool observed, int, bool expected, bool append) const {
  bool ok = true;
  for (int d = 0; d < numDemes; ++d) {
    if (sampleSizes[d] == 0) continue;
    // Each deme gets its own dadi file; the unused argument is only passed through.
    const std::string name = popSpectrumFileName(folder, prefix, d, FileKind::DADI);
    if (!writeTableFile(name, append, [&](std::ostream& os) {
          printJointAFS4dadi(os, d, d, unused, observed, expected);
        }))
      ok = false;
  }
  return ok;
}

bool AFS::printAllPairwiseAFS4dadi(const std::string& folder, const std::string& prefix,
                                   int unused, bool observed, int, bool expected,
                                   bool append) const {
  bool ok = true;
  for (int i = 1; i < numDemes; ++i) {
    for (int j = 0; j < i; ++j) {
      if (sampleSizes[i] == 0 || sampleSizes[j] == 0) continue;
      // Each pair i > j gets its own dadi file, in the same order as the plain joint files.
      const std::string name = jointSpectrumFileName(folder, prefix, i, j, FileKind::DADI);
      if (!writeTableFile(name, append, [&](std::ostream& os) {
            printJointAFS4dadi(os, i, j, unused, observed, expected);
          }))
        ok = false;
    }
  }
  return ok;
}

// ------------------------------------------------------------------ multi-dimensional

bool multiSFS::printSFS(const std::string& folder, const std::string& prefix, int header,
                        bool observed, int numDataSets, bool, int oneDataSetPerFile, bool append,
                        int numMultiAllelic, double lhood, bool dadi) const {
  // The name is built first, so that the error below can name the file that is not written.
  const std::string name =
      multiSpectrumFileName(folder, prefix, dadi ? FileKind::DADI : valuesKind(observed));
  if (!isCreated) {
    std::cerr << "\nError! The multi-dimensional SFS has no entries: \"" << name
              << "\" is not written\n";
    return false;
  }
  TOutputFile os;
  // With one data set per file, the file is truncated even when append is asked for.
  if (!openOutput(os, name, append && !oneDataSetPerFile)) return false;
  // The header has two lines: the observation count with lhood, then the deme count and the sample
  // sizes. Dadi files get neither.
  if ((header || oneDataSetPerFile) && !dadi) {
    os << (oneDataSetPerFile ? 1 : numDataSets)
       << " observations. No. of demes and sample sizes are on next line (lhood="
       << lhoodText(lhood) << ")";
    if (numMultiAllelic != 0)
      os << "\t(" << numMultiAllelic << " sites with multiple mutations have been discarded)";
    os << "\n" << numDemes;
    for (int k = 0; k < numDemes; ++k) os << "\t" << sampleSizes[k];
    os << "\n";
  }
  for (int e = 0; e < totSFSEntries; ++e) {
    const double v = multiJointSFS[e];
    if (e > 0) os << "\t";
    // Expected entries use %g. Observed entry 0 is written as an integer unless it is nan, and
    // other observed entries are whole or have one decimal.
    if (!observed)
      os << expectedText(v);
    else if (e == 0 && !std::isnan(v))  // nan marks a data set that could not be counted
      os << static_cast<long long>(v);
    else
      os << observedText(v);
  }
  os << "\n";
  return finishOutput(os, name);
}

// ------------------------------------------------------------------ site counts

bool AFS::printNumMonoAndPolymSites(const std::string& folder, const std::string& prefix,
                                    int header, int numDataSets, int oneDataSetPerFile,
                                    bool append, const TDemeCollection& demes, bool counted) {
  TOutputFile os;
  const std::string name = siteCountFileName(folder, prefix);
  if (!openOutput(os, name, append)) return false;
  // One data set per file wins over header. With neither, the line starts with just the column
  // description.
  if (oneDataSetPerFile)
    os << " 1 observation";
  else if (header)
    os << numDataSets << " observations";
  os << " (tot num. simulated sites, num. polym. sites, num. sites with > 2 alleles, num. sites "
        "with fixed ancestral alleles, num. sites with no ancestral alllees, all on next line)\n";
  // The nan row still follows the description line, so that every data set has one row.
  if (!counted) {  // a data set whose spectra could not be made
    os << "nan\tnan\tnan\tnan\tnan\n";
    return finishOutput(os, name);
  }
  // For example, with maxNumSNPs 1000 and 1500 polymorphic sites, 1000 is written. A cap of 0
  // means no cap.
  long long polym = TSimSettings::SNPascertainment ? demes.numAscertainedSites()
                                                   : demes.numUsedPolymSites;
  if (TSimSettings::maxNumSNPs != 0 && polym > TSimSettings::maxNumSNPs)
    polym = TSimSettings::maxNumSNPs;
  // The five columns follow the order named in the description line above.
  os << demes.totNumSites << "\t" << polym << "\t" << demes.numMultiAllelicSites << "\t"
     << demes.numAncestralOnlySites << "\t" << demes.numFixedDerivedSites << "\n";
  return finishOutput(os, name);
}
