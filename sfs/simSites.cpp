// The sites of a simulated data set that enter its observed spectra: the list
// of every polymorphic site, its bootstrap resamples, and the sites that are
// polymorphic in the SNP ascertainment panel.
#include <algorithm>
#include <vector>

#include "engine/deme.h"
#include "model/simSettings.h"
#include "support/UniqueRandom.h"

namespace {

// Whether one of the panel genes 1 .. size - 1 differs from gene 0 at site k.
bool differsInPanel(const std::vector<std::vector<short>>& rows, int k) {
  for (size_t g = 1; g < rows.size(); ++g)
    if (rows[g][k] != rows[0][k]) return true;
  return false;
}

}  // namespace

bool TDeme::flagSitesMeetingAscertainmentCondition(TDemeCollection& c) {
  return flagSitesMeetingAscertainmentCondition(c, statesInMemory(c));
}

bool TDeme::flagSitesMeetingAscertainmentCondition(TDemeCollection& c,
                                                   const TGeneStates& states) {
  c.ascertainedSites.Reallocate(c.numPolymSites > 0 ? c.numPolymSites : 1);
  const int size = TSimSettings::ascertainedSize;
  if (!TSimSettings::SNPascertainment || size < 2 || size > sampleSize) return true;
  if (c.siteAlleles.folded()) {  // listed as the chromosomes were made
    for (int site : c.siteAlleles.panelSites()) c.ascertainedSites.Add(site);
    return true;
  }
  // The states of the panel genes, copied: a source may reuse its buffer.
  std::vector<std::vector<short>> rows(size);
  int offset = 0;
  for (int chrom = 0; chrom < c.numChromosomes; ++chrom) {
    const MY_TArrayAsVector<TPolymSiteInfo>& sites = TDemeCollection::polSitesInfo[chrom];
    if (sites.numElems > 0) {
      for (int g = 0; g < size; ++g) {
        const short* row = states(demeId, g, chrom);
        if (!row) return false;
        rows[g].assign(row, row + sites.numElems);
      }
      for (int k = 0; k < sites.numElems; ++k)
        if (isPanelType(sites[k].dataType) && differsInPanel(rows, k))
          c.ascertainedSites.Add(offset + k);
    }
    offset += sites.numElems;
  }
  return true;
}

void TDemeCollection::createPolymPosVector(int* /*ignored*/) {
  delete[] usedPolymSitePos;
  usedPolymSitePos = nullptr;
  chromFirstSite.clear();
  if (!siteAlleles.folded()) siteAlleles.clear();  // a new data set: counted anew
  numUsedPolymSites = numPolymSites;
  if (numPolymSites <= 0) return;
  usedPolymSitePos = new std::pair<int, int>[numPolymSites];
  chromFirstSite.reserve(static_cast<size_t>(numChromosomes > 0 ? numChromosomes : 0));
  int i = 0;
  for (int chrom = 0; chrom < numChromosomes; ++chrom) {
    chromFirstSite.push_back(i);
    const int n = sitesOfChromosome(chrom);
    for (int k = 0; k < n && i < numPolymSites; ++k, ++i) usedPolymSitePos[i] = {chrom, k};
  }
}

namespace {

// (chromosome, index in its site list) of the data set's site number `site`.
std::pair<int, int> siteOf(const std::vector<int>& chromFirstSite, int site) {
  const auto next = std::upper_bound(chromFirstSite.begin(), chromFirstSite.end(), site);
  const int chrom = static_cast<int>(next - chromFirstSite.begin()) - 1;
  return {chrom, site - chromFirstSite[static_cast<size_t>(chrom)]};
}

}  // namespace

// Under SNP ascertainment the data set is its ascertained sites (the others
// count as monomorphic), so a replicate resamples those: every replicate
// then holds as many sites as the data set, the number its site counts give.
void TDemeCollection::updateBootPolymPosVector() {
  numUsedPolymSites = numPolymSites;
  if (numPolymSites <= 0 || !usedPolymSitePos) return;
  GlobalRandom& r = *randomGenerator;
  if (TSimSettings::SNPascertainment) {
    std::vector<int> panel;
    panel.reserve(static_cast<size_t>(ascertainedSites.numElems));
    for (int a = 0; a < ascertainedSites.numElems; ++a)
      if (ascertainedSites[a] >= 0 && ascertainedSites[a] < numPolymSites)
        panel.push_back(ascertainedSites[a]);
    const int n = static_cast<int>(panel.size());
    numUsedPolymSites = n;
    for (int i = 0; i < n; ++i)
      usedPolymSitePos[i] = siteOf(chromFirstSite, panel[static_cast<int>(r.takeUniform() * n)]);
    return;
  }
  for (int i = 0; i < numPolymSites; ++i)
    usedPolymSitePos[i] =
        siteOf(chromFirstSite, static_cast<int>(r.takeUniform() * numPolymSites));
}
