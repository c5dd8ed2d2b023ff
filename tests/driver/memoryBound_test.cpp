// A data set of many short chromosomes holds no memory per chromosome beyond
// a few bytes per site: under an address-space limit (ulimit -v) that a
// program keeping every chromosome's genotypes until the data set ends
// exceeds by far, spectra alone, bootstraps and a project file with a small
// in-memory limit (-k) all run to their end; and spectra without bootstraps
// keep nothing per site.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "runFolder.h"

namespace {

using Args = std::vector<std::string>;

// 10,000 chromosomes of 100 sites, 370 genes: about 26,000 polymorphic
// sites; their genotypes kept gene by gene took about 150 MB.
const char kModel[] =
    "//demes\n1\n//sizes\n20000\n//samples\n370\n//growth\n0\n//matrices\n0\n//events\n0 events\n"
    "//chromosomes\n10000 0\n//blocks\n1\n//block\nDNA 100 0 1e-7 0.33\n";

// The program run with at most this much address space (the log table alone takes 32 MB).
const rlim_t kAddressSpace = 80LL * 1024 * 1024;

RunOutput runUnderAddressLimit(const RunFolder& f, const Args& args) {
  struct rlimit old;
  getrlimit(RLIMIT_AS, &old);
  const struct rlimit limit = {kAddressSpace, old.rlim_max};
  setrlimit(RLIMIT_AS, &limit);  // inherited by the program started next
  const int pid = f.start(args, 120);
  setrlimit(RLIMIT_AS, &old);
  return f.finish(pid);
}

class ManyChromosomes : public testing::TestWithParam<Args> {};

TEST_P(ManyChromosomes, RunWithinAnAddressSpaceLimit) {
  RunFolder f("many_chromosomes");
  f.write("many.par", kModel);
  Args args = {"-i", "many.par", "-n", "1", "-s", "0", "-d", "-q", "-r", "7", "-c", "1"};
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  const RunOutput r = runUnderAddressLimit(f, args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(f.exists("many/many_DAFpop0.obs"));
}

std::string caseName(const testing::TestParamInfo<Args>& info) {
  static const char* const names[] = {"SpectraAlone", "Bootstraps", "ProjectFile"};
  return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Outputs, ManyChromosomes,
                         testing::Values(Args{"-x"}, Args{"-x", "-b", "5"}, Args{"-k", "1000"}),
                         caseName);

// Eight demes of 5 genes migrating, 6,000 chromosomes of 1000 sites: about
// 825,000 polymorphic sites. Their allele counts kept per deme until the data
// set ended took about 60 MB; spectra without bootstraps keep none.
std::string eightDemes() {
  std::string m = "//demes\n8\n//sizes\n";
  for (int d = 0; d < 8; ++d) m += "10000\n";
  m += "//samples\n";
  for (int d = 0; d < 8; ++d) m += "5\n";
  m += "//growth\n";
  for (int d = 0; d < 8; ++d) m += "0\n";
  m += "//matrices\n1\n//matrix 0\n";
  for (int d = 0; d < 8; ++d) {
    for (int e = 0; e < 8; ++e) m += d == e ? "0 " : "0.0005 ";
    m += "\n";
  }
  return m + "//events\n0 events\n//chromosomes\n6000 0\n//blocks\n1\n//block\nDNA 1000 0 2e-7 0.33\n";
}

TEST(ManyDemes, SpectraAloneWithinAnAddressSpaceLimit) {
  RunFolder f("many_demes");
  f.write("eight.par", eightDemes());
  const RunOutput r = runUnderAddressLimit(
      f, {"-i", "eight.par", "-n", "1", "-m", "-s", "0", "-x", "-I", "-q", "-r", "7", "-c", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(f.exists("eight/eight_jointMAFpop7_6.obs"));
}

}  // namespace
