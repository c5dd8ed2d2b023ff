// The sites of a simulated data set that enter its observed spectra: the list
// of every polymorphic site, its bootstrap resamples, and the sites that are
// polymorphic in the SNP ascertainment panel.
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
  // A fold listed the panel's sites (when kept) as the chromosomes were made.
  const long long room = c.siteAlleles.folded() ? c.siteAlleles.panelSites().size() : c.numPolymSites;
  c.ascertainedSites.Reallocate(room > 0 ? static_cast<int>(room) : 1);
  const int size = TSimSettings::ascertainedSize;
  if (!TSimSettings::SNPascertainment || size < 2 || size > sampleSize) return true;
  if (c.siteAlleles.folded()) {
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
  if (!siteAlleles.folded()) siteAlleles.clear();  // a new data set: counted anew
  numUsedPolymSites = numPolymSites > 0 ? numPolymSites : 0;
  if (siteAlleles.streamed()) {  // in the spectra already: no site is listed
    std::vector<int>().swap(usedSites);
    return;
  }
  usedSites.resize(static_cast<size_t>(numUsedPolymSites));
  for (int i = 0; i < numUsedPolymSites; ++i) usedSites[static_cast<size_t>(i)] = i;
}

// Under SNP ascertainment the data set is its ascertained sites (the others
// count as monomorphic), so a replicate resamples those: every replicate
// then holds as many sites as the data set, the number its site counts give.
void TDemeCollection::updateBootPolymPosVector() {
  numUsedPolymSites = numPolymSites;
  if (numPolymSites <= 0 || usedSites.size() < static_cast<size_t>(numPolymSites)) return;
  GlobalRandom& r = *randomGenerator;
  if (TSimSettings::SNPascertainment) {
    std::vector<int> panel;
    panel.reserve(static_cast<size_t>(ascertainedSites.numElems));
    for (int a = 0; a < ascertainedSites.numElems; ++a)
      if (ascertainedSites[a] >= 0 && ascertainedSites[a] < numPolymSites)
        panel.push_back(ascertainedSites[a]);
    const int n = static_cast<int>(panel.size());
    numUsedPolymSites = n;
    for (int i = 0; i < n; ++i) usedSites[i] = panel[static_cast<int>(r.takeUniform() * n)];
    return;
  }
  for (int i = 0; i < numPolymSites; ++i)
    usedSites[i] = static_cast<int>(r.takeUniform() * numPolymSites);
}
