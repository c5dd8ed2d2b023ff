/*
 * Builds, copies and frees a deme's genotype block. Its rows live in one array of numGenes x
 * numSites shorts, zeroed when built. The copy constructor works through the assignment, which
 * frees the old array before copying.
 */
#include "engine/locus.h"

#include <algorithm>

TLocusAsShortIntArray::TLocusAsShortIntArray(int genes, int sites)
    : numGenes(genes > 0 ? genes : 0), numSites(sites > 0 ? sites : 0) {
  rows.stride = numSites;
  // The product is taken in long long so that, for example, 50000 genes x 50000 sites (2.5e9) does
  // not overflow int. A zero product leaves data null.
  const long long n = static_cast<long long>(numGenes) * numSites;
  if (n > 0) rows.data = new short[n]();
}

TLocusAsShortIntArray::TLocusAsShortIntArray(const TLocusAsShortIntArray& other) { *this = other; }

TLocusAsShortIntArray& TLocusAsShortIntArray::operator=(const TLocusAsShortIntArray& other) {
  // Without this early return, deleteLocus would free the very array that is about to be copied.
  if (this == &other) return *this;
  deleteLocus();
  numGenes = other.numGenes;
  numSites = other.numSites;
  rows.stride = numSites;
  const long long n = static_cast<long long>(numGenes) * numSites;
  // A source with no rows leaves this block empty but keeps its counts.
  if (other.rows && n > 0) {
    rows.data = new short[n];
    std::copy(other.rows.data, other.rows.data + n, rows.data);
  }
  return *this;
}

void TLocusAsShortIntArray::deleteLocus() {
  delete[] rows.data;
  rows = TStateRows();
  numGenes = numSites = 0;
}
