// The four-gamete facility in a run: the test of every chromosome of a
// simulated data set while its genotype blocks exist, the observed
// distribution of an estimation, and the expected-spectrum simulation on two
// trees a Poisson number of recombinations apart.
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "model/simSettings.h"
#include "sfs/F4GT.h"
#include "support/UniqueRandom.h"
#include "model/globals.h"
#include "outputs/outputFile.h"
#include "outputs/outputFile.h"

namespace {

// Read afresh for every chromosome tested.
const char* const kClassFile = "recDist_4gt.txt";

// Values are tab-separated with a final newline; with n of 0 only the newline is written.
template <class T>
void writeJoined(std::ostream& os, const T* values, int n) {
  for (int c = 0; c < n; ++c) os << (c ? "\t" : "") << values[c];
  os << "\n";
}

// The genotype block of a deme for a chromosome; null when it has none (never
// made, or its states went to temporary files).
const TLocusAsShortIntArray* blockOf(const TDeme& deme, int chromosome) {
  // Out-of-range chromosomes give null. So does a block that claims sites but holds no rows.
  const MY_TIArrayAsVector<TLocusAsShortIntArray>& loci = deme.loci;
  if (chromosome < 0 || chromosome >= loci.numElems) return nullptr;
  const TLocusAsShortIntArray* block = loci[chromosome];
  if (!block || (block->numSites > 0 && !block->rows)) return nullptr;
  return block;
}

}  // namespace

// Writes three lines per deme after a header: the classes, the pairs compared per class, and the
// failing share per class. The file is opened only at the first deme that has a block, so a call
// with no usable deme neither creates nor touches it and returns true.
bool TDemeCollection::compute4GTFailures(const MY_TArrayAsVector<double>& classes, int chromosome,
                                         const my_string& fileName) {
  const int numClasses = classes.numElems;
  // At least one element each, so data() is always usable even with no classes.
  std::vector<long long> failures(numClasses > 0 ? numClasses : 1),
      passes(numClasses > 0 ? numClasses : 1), pairs(numClasses > 0 ? numClasses : 1);
  std::vector<double> shares(numClasses > 0 ? numClasses : 1);
  TOutputFile os;
  for (int d = 0; d < numDemes; ++d) {
    if (demes[d].sampleSize <= 0) continue;
    const TLocusAsShortIntArray* block = blockOf(demes[d], chromosome);
    const MY_TArrayAsVector<TPolymSiteInfo>* sites =
        polSitesInfo && chromosome >= 0 && chromosome < numChromosomes ? &polSitesInfo[chromosome]
                                                                       : nullptr;
    // The site table must cover every site of the block, or the deme is skipped.
    if (!block || !sites || sites->numElems < block->numSites) {
      std::cerr << "Four-gamete test: deme " << d << " has no genotype block for chromosome "
                << chromosome << " (its states are not held in memory); skipped" << std::endl;
      continue;
    }
    countF4GTFailures(*block, chromosome, *sites, classes, failures.data(), passes.data());
    for (int c = 0; c < numClasses; ++c) {
      pairs[c] = failures[c] + passes[c];
      // For example, 3 failures and 7 passes give 10 pairs and a share of 0.3; a class with no
      // pairs gets 0.
      shares[c] = pairs[c] > 0 ? static_cast<double>(failures[c]) / pairs[c] : 0.0;
    }
    if (!os.is_open()) {
      // Opened for append, so the per-chromosome calls of computeF4GTstats add to one file.
      os.open(fileName.c_str(), std::ios::app);
      if (!os) {
        std::cerr << "Four-gamete test: cannot open \"" << fileName << "\" for writing"
                  << std::endl;
        return false;
      }
    }
    os << "Deme " << d << ", Chromosome " << chromosome << " : " << numSitePairs(block->numSites)
       << " pairs of loci compared\n";
    writeJoined(os, classes.elems, numClasses);
    writeJoined(os, pairs.data(), numClasses);
    writeJoined(os, shares.data(), numClasses);
  }
  if (!os.is_open()) return true;
  os.close();
  // close flushes the buffer, so checking the stream afterwards also catches a failed final write.
  if (os) return true;
  std::cerr << "Four-gamete test: unable to write \"" << fileName << "\"" << std::endl;
  return false;
}

void TSimSettings::computeF4GTstats() {
  // One test, and one appended block of output, per independent locus.
  for (int c = 0; c < numIndependentLoci; ++c) create4GTArraysAndCompute4GTFailures(c);
}

void TSimSettings::create4GTArraysAndCompute4GTFailures(int chromosome) {
  MY_TArrayAsVector<double> classes(10, 10);
  // A failed read is only reported; the test still runs with whatever classes then holds.
  if (!readDistanceClasses(kClassFile, classes))
    std::cerr << "TSimSettings::create4GTArraysAndCompute4GTFailures: Cannot open file "
              << kClassFile
              << " containing distance classes for the computation of the 4GT failure "
                 "distribution\n"
              << std::endl;
  demeCollection.compute4GTFailures(classes, chromosome, f4GTFileName);
}

bool TSimSettings::readObs4GTDistr(bool upDir) {
  // Made on first use and kept by the settings.
  if (!F4GTDistr) F4GTDistr = new TF4GTDistr();
  const std::string name = std::string(upDir ? "../" : "") + f4GTFileName.c_str();
  std::ifstream is(name);
  if (!is) return false;
  // A file that cannot be opened returns false silently; only a file that opens but cannot be
  // parsed is reported.
  if (F4GTDistr->readObsFGTDistr(is)) return true;
  std::cerr << "The observed four-gamete distribution \"" << name << "\" could not be read"
            << std::endl;
  return false;
}

int TSimSettings::updateSFSand4GTDistributions() {
  TDemeCollection& c = demeCollection;
  // Returns 0 without touching the spectra when no first tree is built.
  if (c.buildRandomFirstTreeForRecCTFast() <= 0) return 0;
  // The second tree is allocated once as a copy; later calls only recopy the node vector.
  if (!c.tree2) {
    c.tree2 = new TTree();
    *c.tree2 = c.tree;
  }
  c.tree2->nodes.copyVecTreeForRecs(c.tree.nodes, *c.tree2);
  const double T1 = c.tree.root->calcTreeSizeC();
  c.tree.treeLength = T1;
  // D scales the expected number of recombinations; testValue overrides it when positive.
  const int D = testValue > 0 ? static_cast<int>(testValue) : 1000;
  // Poisson mean T1·CTTimeUnit·recRate·D. For example, T1·CTTimeUnit = 4 with recRate 1e-4 and D =
  // 1000 gives a mean of 0.4.
  const int n = static_cast<int>(
      c.randomGenerator->PoissonDistributionValue(T1 * TDemeCollection::CTTimeUnit * recRate * D));
  if (!c.implementRecombinationsOnSecondTree(*this, n)) {
    std::cerr << "updateSFSand4GTDistributions::generateTreeAndUpdateSFSFast: Unable to implement "
                 "recombinations on second tree\n"
              << std::endl;
    // Returns 1 on failure and 0 otherwise, including when no tree was built.
    return 1;
  }
  const double T2 = c.tree.root->calcTreeSizeC();
#pragma omp critical
  if (tmrcas && tmrcas->openDeferred()) {
    *tmrcas << T1 * TDemeCollection::CTTimeUnit << "\t" << D << "\t" << recRate << "\t" << n << "\t"
            << T2 * TDemeCollection::CTTimeUnit << "\n";
  }
  c.tree.updateExpAFSForDNASNPs(c.tree.root, c);
  return 0;
}

int TSimSettings::computeNumRecs() {
  const double maxDistance = F4GTDistr ? static_cast<double>(F4GTDistr->maxDistance) : 0.0;
  double x = demeCollection.tree.treeLength * maxDistance * TDemeCollection::CTTimeUnit * recRate;
  // The negated test also rejects NaN.
  if (!(x > 0.0)) return 0;  // no distance or no recombination: no point
  // For example, x = 100 becomes 100 + 2.326348·10 ≈ 123.26.
  x += 2.326348 * std::sqrt(x);
  const double u = demeCollection.randomGenerator->takeUniform();
  // Equals x^u, a log-uniform draw between 1 and x. With x ≈ 123.26 and u = 0.5 it gives about
  // 11.1, truncated to 11. When x < 1 the result lies in (x, 1] and almost always truncates to 0.
  return static_cast<int>(std::pow(10.0, u * std::log10(x)));
}
