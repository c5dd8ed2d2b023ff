// A data set of many short chromosomes holds no memory per chromosome beyond
// a few bytes per site: under an address-space limit (ulimit -v) that a
// program keeping every chromosome's genotypes until the data set ends
// exceeds by far, spectra alone, bootstraps and a project file with a small
// in-memory limit (-k) all run to their end.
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

}  // namespace
