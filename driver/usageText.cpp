/*
 * Builds the version line, registers the usage text and each row of kOptions with the AnyOption
 * parser, and answers option lookups by letter. kOptions is the one table that
 * registerUsageAndOptions, optionNames and longNameOf all walk, so a row added there is
 * registered, offered in name suggestions and found by letter. The help lines in kOptionUsage are
 * separate text and must be edited alongside the table. optionValue and optionFlag read the
 * parser, so they can report an option only after registerUsageAndOptions has registered it.
 */
#include "driver/usageText.h"

#include "support/anyoption.h"

// Defined outside the unnamed namespace so that the header's extern declaration links to it;
// versionLine puts it right after the program name, with no space between.
char const* const BRIMVANE_MAJOR_VERSION = "2";

namespace {

// Joined with dots by versionLine, giving "2.0.0" inside "(ver ...)".
char const* const kVersionNumbers[3] = {"2", "0", "0"};
// Put verbatim after " - " at the end of the version line.
char const* const kReleaseDate = "10.12.2026";

// One row of the option table. A '\0' letter makes the option long-name only, and takesValue
// chooses setOption over setFlag in registerUsageAndOptions. Rows that give only three
// initializers leave alias null.
struct OptionEntry {
  char letter;  // '\0': a long name only
  char const* name;
  bool takesValue;
  char const* alias = nullptr;  // a second long name sharing the value slot
};

// In registration order.
OptionEntry const kOptions[] = {
    {'0', "removeZeroSFS", false}, {'a', "ascDeme", true},      {'A', "ascSize", true},
    {'B', "numBatches", true},     {'c', "cores", true},        {'C', "minSFSCount", true},
    {'d', "dsfs", false},          {'D', "dadioutput", false},  {'e', "estfile", true},
    {'E', "numest", true},         {'f', "dfile", true},        {'F', "dFile", true},
    {'g', "genotypic", false},     {'h', "help", false},        {'H', "header", false},
    {'i', "ifile", true},          {'I', "inf", false},         {'j', "jobs", false},
    {'k', "keep", true},           {'l', "minnumloops", true},
    {'L', "maxnumloops", true, "numloops"},
    {'m', "msfs", false},          {'M', "maxlhood", true},     {'n', "numsims", true},
    {'N', "maxnumsims", true},     {'o', "lkfile", true},       {'p', "phased", false},
    {'q', "quiet", false},         {'R', "repetition", true},   {'r', "seed", true},
    {'s', "dnatosnp", true},       {'S', "allsites", false},    {'t', "tplfile", true},
    {'T', "tree", false},          {'u', "multiSFS", false},    {'v', "version", false},
    {'w', "brentol", true},        {'x', "noqdloutput", false}, {'P', "pooledsfs", false},
    {'b', "numboot", true},        {'\0', "foldedSFS", false},
    {'\0', "to-demes", true},      {'\0', "from-demes", true}, {'\0', "samples", true},
    {'\0', "block", true},         {'\0', "ploidy", true},
};

// One line per option; continuation lines start with 27 blanks.
char const* const kOptionUsage[] = {
    " -h  --help              : prints this help",
    " -i  --ifile test.par    : name of the model file",
    " -n  --numsims 1000      : number of simulations to perform (required)",
    " -t  --tplfile test.tpl  : name of the template model file",
    " -f  --dfile test.def    : name of the parameter definition file (with -t)",
    " -F  --dFile test.def    : as -f, but only the simple parameters of the",
    "                           definition file are used; the complex parameters are",
    "                           recomputed from the prior file (-e)",
    " -e  --estfile test.est  : name of the parameter prior file; the parameter",
    "                           values are drawn from its priors (with -t)",
    " -E  --numest 10         : number of draws from the parameter priors (with -e)",
    " -g  --genotypic         : project files hold genotypic data",
    " -p  --phased            : gametic phase is known in project files",
    " -s  --dnatosnp 2000     : DNA sequences are written as SNP data, at most this",
    "                           number of SNPs (0: all of them)",
    " -S  --allsites          : writes all sites, monomorphic ones too",
    " -I  --inf               : infinite-site mutation model for DNA sequences",
    " -d  --dsfs              : computes the site frequency spectra of derived",
    "                           alleles",
    " -m  --msfs              : computes the site frequency spectra of minor alleles",
    " -j  --jobs              : one output folder per simulated or bootstrapped",
    "                           spectrum",
    " -b  --numboot 100       : number of bootstraps of the polymorphic sites per",
    "                           simulation (default 0)",
    " -H  --header            : accepted; has no effect",
    " -q  --quiet             : no progress messages on the console",
    " -T  --tree              : writes the gene trees into NEXUS tree files",
    " -k  --keep 10000        : number of polymorphic sites kept in memory before",
    "                           they go to temporary files (default 100000)",
    " -r  --seed 1234         : seed of the random number generator (default: from",
    "                           the clock)",
    " -x  --noqdloutput       : writes no project files and no batch list",
    " -D  --dadioutput        : spectra of simulated data are also written in the",
    "                           dadi layout",
    " -M  --maxlhood [0.001]  : estimates the parameters by maximum composite",
    "                           likelihood (needs -t, -e and -d or -m); a number",
    "                           after it is the stop criterion, which is not used",
    " -N  --maxnumsims 100000 : maximum number of simulations per likelihood during",
    "                           an estimation (default: the -n value)",
    " -l  --minnumloops 10    : minimum number of estimation cycles (default 10)",
    " -L  --maxnumloops 20    : maximum number of estimation cycles (default 20);",
    "                           also --numloops",
    " -C  --minSFSCount 10    : observed spectrum entries below this count are lumped",
    "                           into one class (default 1)",
    " -0  --removeZeroSFS     : leaves the monomorphic class out of the likelihood",
    "     --foldedSFS         : folded spectra: with -d the derived-allele spectra are",
    "                           folded and read from the minor-allele files",
    " -a  --ascDeme 0         : deme of the SNP ascertainment panel",
    " -A  --ascSize 4         : number of genes in the SNP ascertainment panel",
    " -u  --multiSFS          : computes the multidimensional site frequency spectrum",
    " -w  --brentol 0.01      : tolerance of the Brent searches, from 1e-5 to 0.1",
    "                           (default 0.01)",
    " -c  --cores 4           : number of threads (default 1; 0 lets the system",
    "                           choose); at most the number of batches",
    " -B  --numBatches 12     : number of batches of simulations, from 1 to 100",
    "                           (default 12)",
    " -P  --pooledsfs         : computes the spectrum of the pooled samples (takes",
    "                           precedence over -u)",
    "     --to-demes m.yaml   : writes the Demes model of the model file (-i, or -t",
    "                           with a definition file of one row) and ends",
    "     --from-demes m.yaml : writes the model file m.par of a Demes model and ends",
    "     --samples A=20      : with --from-demes: genes sampled per deme (A=20,B=10),",
    "                           a sampling time in generations after @ (B=10@500)",
    "     --block line        : with --from-demes: the block line of the model file",
    "                           (default \"FREQ 1 0 1.25e-8 OUTEXP\")",
    "     --ploidy 2          : genes per individual in Demes sizes (default 2)",
    "     --recordMRCA        : records the times of the most recent common ancestors",
    "                           (not available on the command line)",
};

}  // namespace

// Built once on the first call and kept for the rest of the run, so the returned reference and the
// c_str() pointer passed to addUsage stay valid. With kVersionNumbers {"2","0","0"}, the text is
// the program name, then BRIMVANE_MAJOR_VERSION, then " (ver 2.0.0 - ", then the release text and
// ")".
std::string const& versionLine() {
  static std::string const line = std::string("Brimvane") + BRIMVANE_MAJOR_VERSION +
                                  " (ver " + kVersionNumbers[0] + "." + kVersionNumbers[1] +
                                  "." + kVersionNumbers[2] + " - " + kReleaseDate + ")";
  return line;
}

// The usage text is added first: a blank line, the version line, a blank line, "Usage:", a blank
// line, then each line of kOptionUsage in order. Only after that are the options registered, in
// table order.
void registerUsageAndOptions(AnyOption& opt) {
  opt.addUsage("");
  opt.addUsage(versionLine().c_str());
  opt.addUsage("");
  opt.addUsage("Usage:");
  opt.addUsage("");
  for (char const* line : kOptionUsage) opt.addUsage(line);
  for (OptionEntry const& o : kOptions) {
    // Four cases come from the letter and takesValue. {'\0', "to-demes", true} becomes
    // setOption("to-demes"); {'\0', "foldedSFS", false} becomes setFlag("foldedSFS"); {'n',
    // "numsims", true} becomes setOption("numsims", 'n'); {'g', "genotypic", false} becomes
    // setFlag("genotypic", 'g').
    if (o.letter == '\0' && o.takesValue)
      opt.setOption(o.name);
    else if (o.letter == '\0')
      opt.setFlag(o.name);
    else if (o.takesValue)
      opt.setOption(o.name, o.letter);
    else
      opt.setFlag(o.name, o.letter);
    // The alias is set right after its own option is registered and points at o.name, so the L row
    // makes --numloops a second name of --maxnumloops.
    if (o.alias != nullptr) opt.setAlias(o.alias, o.name);
  }
  // The stop criterion is read by nothing: published command lines leave it out.
  opt.setValueOptional('M');
}

std::vector<OptionName> const& optionNames() {
  static std::vector<OptionName> const names = [] {
    std::vector<OptionName> all;
    for (OptionEntry const& o : kOptions) {
      all.push_back({o.letter, o.name});
      if (o.alias != nullptr) all.push_back({o.letter, o.alias});
    }
    return all;
  }();
  return names;
}

char const* longNameOf(char letter) {
  // Several rows are long-name only, with letter '\0'. Without this early return, longNameOf('\0')
  // would give the first of them, "foldedSFS".
  if (letter == '\0') return nullptr;
  for (OptionEntry const& o : kOptions)
    if (o.letter == letter) return o.name;
  return nullptr;
}

// The letter is looked up first. The long name is tried only when that lookup gives null and the
// letter is in the table. Example: with --numsims 1000, 'n' gives null, then "numsims" gives
// "1000".
char* optionValue(AnyOption& opt, char letter) {
  char* value = opt.getValue(letter);
  char const* name = longNameOf(letter);
  if (value == nullptr && name != nullptr) value = opt.getValue(name);
  return value;
}

// True when either the letter or the long name reports the flag. For a letter that is not in the
// table, only the letter is asked.
bool optionFlag(AnyOption& opt, char letter) {
  char const* name = longNameOf(letter);
  return opt.getFlag(letter) || (name != nullptr && opt.getFlag(name));
}
