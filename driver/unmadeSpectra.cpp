// Which data types the spectra of simulated data (-d, -m) are counted from,
// and the words that tell a user why a model gets none.
#include <string>

#include "driver/dataSetOutput.h"
#include "driver/projectFile.h"
#include "model/simSettings.h"
#include "model/globals.h"
#include "model/modelReader.h"

namespace {

// Called only after unmadeSpectraReason has found compMAF or compDAF set, so when compDAF is off
// the last branch can only mean -m. With both set, the first branch names both. Example: -d alone
// gives the derived-allele phrase.
std::string askedSpectra() {
  if (TSimSettings::compMAF && TSimSettings::compDAF)
    return "the derived- and minor-allele spectra (-d, -m)";
  return TSimSettings::compDAF ? "the derived-allele spectra (-d)"
                               : "the minor-allele spectra (-m)";
}

}  // namespace

// Returns empty when no spectrum is asked for or when the spectra are made. The mixed-type check
// runs first, so a mixed model is reported as mixed before its single data type is looked up.
std::string unmadeSpectraReason(const TSimSettings& s) {
  if (!TSimSettings::compMAF && !TSimSettings::compDAF) return "";
  const std::string none = askedSpectra() + " of the simulated data sets are not computed: ";
  if (dataTypesMixed(s))
    return none +
           "the model mixes data types (blocks of several types, or chromosomes of different "
           "types), and the spectra are counted from models whose blocks are all SNP, or all "
           "DNA with -s";
  const DataType type = projectFileDataType(s);
  // These are the two cases the spectra are counted from: SNP data, or DNA data with
  // OUTPUT_DNA_AS_SNP set.
  if (type == DataType::SNP || (type == DataType::DNA && OUTPUT_DNA_AS_SNP)) return "";
  if (type == DataType::DNA)
    return none +
           "DNA sites enter the spectra only when they are written as SNPs: add -s 0 (every "
           "site) or -s <n> (at most n sites)";
  return none + "they are counted from SNP or DNA data, and the model's data are " +
         dataTypeWord(type);
}
