// The folded expected spectra of a whole run (--foldedSFS with -d) agree with
// theory. Under a constant size the unfolded share of sites whose derived
// allele is carried by i of n genes is proportional to 1/i; folding adds the
// class n - i to class i, and the middle class of an even n is its own mirror
// (1/i + 1/(n - i) halved). A joint spectrum of two samples of one population
// splits the class i hypergeometrically between the two samples; folding adds
// each cell's mirror (n0 - k, n1 - l), cells of the middle anti-diagonal take
// the mean of their pair, and a cell that is its own mirror keeps its value.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "runFolder.h"

namespace {

constexpr int kRuns = 30;

// One row of numbers after an optional label.
std::vector<double> numbersOf(std::string const& line, bool labelled) {
  std::istringstream in(line);
  std::string label;
  if (labelled) in >> label;
  std::vector<double> values;
  for (double v = 0; in >> v;) values.push_back(v);
  return values;
}

// Mean and standard error of each cell over the runs.
struct CellStats {
  std::vector<double> sum, sumSq;
  explicit CellStats(size_t cells) : sum(cells, 0.0), sumSq(cells, 0.0) {}
  void add(std::vector<double> const& run) {
    for (size_t c = 0; c < run.size(); ++c) {
      sum[c] += run[c];
      sumSq[c] += run[c] * run[c];
    }
  }
  double mean(size_t c) const { return sum[c] / kRuns; }
  double se(size_t c) const {
    double const m = mean(c);
    return std::sqrt(std::max(0.0, sumSq[c] / kRuns - m * m) / (kRuns - 1));
  }
};

double binomial(int n, int k) {
  double b = 1;
  for (int j = 1; j <= k; ++j) b = b * (n - k + j) / j;
  return b;
}

// Each polymorphic cell's mean within five standard errors of theory (the
// shares of polymorphic sites), the check having power where sites are many;
// cells beyond the fold always 0.
void expectTheory(CellStats const& stats, std::vector<double> const& theory,
                  std::vector<bool> const& folded) {
  for (size_t c = 0; c < theory.size(); ++c) {
    if (!folded[c]) {
      EXPECT_EQ(stats.sum[c], 0.0) << "cell " << c;
      continue;
    }
    EXPECT_NEAR(stats.mean(c), theory[c], 5 * stats.se(c)) << "cell " << c;
    if (theory[c] > 0.05) {
      EXPECT_LT(stats.se(c), 0.05 * theory[c]) << "cell " << c;  // the check has power
    }
  }
}

TEST(FoldedSpectrum, OneConstantDemeIsOneOverIPlusOneOverNMinusI) {
  constexpr int n = 10;
  RunFolder f("foldedOneDeme");
  f.copyExample("oneDeme");
  RunOutput r = f.run({"-i", "oneDeme.par", "-n", "1000", "-d", "--foldedSFS", "-R",
                       std::to_string(kRuns), "-q", "-r", "77"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Folded derived-allele spectra are written under the minor-allele name.
  std::vector<std::string> lines = linesOf(f.read("oneDeme/oneDeme_MAFpop0.txt"));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kRuns + 1));
  CellStats stats(n + 1);
  for (int k = 1; k <= kRuns; ++k) {
    std::vector<double> const row = numbersOf(lines[k], false);
    ASSERT_EQ(row.size(), static_cast<size_t>(n + 1)) << lines[k];
    stats.add(row);
  }
  double harmonic = 0;
  for (int j = 1; j < n; ++j) harmonic += 1.0 / j;
  std::vector<double> theory(n + 1, 0.0);
  std::vector<bool> folded(n + 1, false);
  for (int i = 1; 2 * i <= n; ++i) {
    theory[i] = (2 * i == n ? 1.0 / i : 1.0 / i + 1.0 / (n - i)) / harmonic;
    folded[i] = true;
  }
  theory[0] = stats.mean(0);  // the monomorphic class is not a share of polymorphic sites
  folded[0] = stats.sum[0] != 0;
  expectTheory(stats, theory, folded);
}

// Two samples (4 and 6 genes) of one population: the second deme joins the
// first at time 0.
std::string const kJointModel =
    "//Number of population samples (demes)\n2\n"
    "//Population effective sizes (number of genes)\n10000\n10000\n"
    "//Sample sizes\n4\n6\n"
    "//Growth rates: negative growth implies population expansion\n0\n0\n"
    "//Number of migration matrices : 0 implies no migration between demes\n0\n"
    "//historical event: time, source, sink, migrants, new size, new growth rate, migr. "
    "matrix\n1 historical event\n0 1 0 1 1 0 0\n"
    "//Number of independent loci [chromosome]\n1 0\n"
    "//Per chromosome: Number of linkage blocks\n1\n"
    "//per Block: data type, num loci, rec. rate and mut rate + optional parameters\n"
    "FREQ 1 0 2.5e-8 OUTEXP\n";

TEST(FoldedSpectrum, JointSpectrumOfOnePopulationSplitsOneOverIHypergeometrically) {
  constexpr int n0 = 4, n1 = 6, n = n0 + n1;
  RunFolder f("foldedJoint");
  f.write("joint.par", kJointModel);
  // An observed folded table (rows: genes of deme 1, columns: of deme 0).
  std::string obs = "1 observations\n";
  for (int k = 0; k <= n0; ++k) obs += "\td0_" + std::to_string(k);
  obs += "\n";
  for (int l = 0; l <= n1; ++l) {
    obs += "d1_" + std::to_string(l);
    for (int k = 0; k <= n0; ++k) obs += 2 * (k + l) <= n ? "\t1" : "\t0";
    obs += "\n";
  }
  f.write("joint_jointMAFpop1_0.obs", obs);
  RunOutput r = f.run({"-i", "joint.par", "-n", "2000", "-d", "--foldedSFS", "-R",
                       std::to_string(kRuns), "-q", "-r", "5"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = linesOf(f.read("joint/joint_jointMAFpop1_0.txt"));
  ASSERT_EQ(lines.size(), static_cast<size_t>(1 + kRuns * (n1 + 1)));
  size_t const cells = (n1 + 1) * (n0 + 1);
  auto cell = [](int l, int k) { return static_cast<size_t>(l * (n0 + 1) + k); };
  CellStats stats(cells);
  for (int run = 0; run < kRuns; ++run) {
    std::vector<double> table;
    for (int l = 0; l <= n1; ++l) {
      std::vector<double> const row = numbersOf(lines[1 + run * (n1 + 1) + l], true);
      ASSERT_EQ(row.size(), static_cast<size_t>(n0 + 1)) << lines[1 + run * (n1 + 1) + l];
      table.insert(table.end(), row.begin(), row.end());
    }
    stats.add(table);
  }
  double harmonic = 0;
  for (int j = 1; j < n; ++j) harmonic += 1.0 / j;
  auto unfolded = [&](int k, int l) {
    int const i = k + l;
    if (i == 0 || i == n) return 0.0;
    return (1.0 / i) * binomial(n0, k) * binomial(n1, l) / binomial(n, i) / harmonic;
  };
  std::vector<double> theory(cells, 0.0);
  std::vector<bool> folded(cells, false);
  for (int l = 0; l <= n1; ++l) {
    for (int k = 0; k <= n0; ++k) {
      double const own = unfolded(k, l), mirror = unfolded(n0 - k, n1 - l);
      if (2 * (k + l) < n) theory[cell(l, k)] = own + mirror;
      else if (2 * (k + l) == n) theory[cell(l, k)] = (own + mirror) / 2;
      folded[cell(l, k)] = 2 * (k + l) <= n;
    }
  }
  theory[cell(0, 0)] = stats.mean(cell(0, 0));  // the monomorphic class
  folded[cell(0, 0)] = stats.sum[cell(0, 0)] != 0;
  expectTheory(stats, theory, folded);
}

// The folded multi-dimensional spectrum is the minor-allele one: -d -u with
// --foldedSFS runs as -m -u, to the last digit, and says so.
TEST(FoldedSpectrum, MultiDimensionalSpectrumIsTheMinorAlleleOne) {
  RunFolder f("foldedMulti");
  f.write("joint.par", kJointModel);
  std::string obs = "1 observations\n2\t4\t6\n";
  for (int k = 0; k <= 4; ++k)
    for (int l = 0; l <= 6; ++l) obs += 2 * (k + l) <= 10 ? "1\t" : "0\t";
  f.write("joint_MSFS.obs", obs + "\n");
  std::vector<std::string> files;
  for (const char* flavour : {"-m", "-d"}) {
    RunOutput r = f.run({"-i", "joint.par", "-n", "500", flavour, "-u", "--foldedSFS", "-q",
                         "-r", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("-d is read as -m") != std::string::npos, flavour[1] == 'd') << r.out;
    files.push_back(f.read("joint/joint.lhoods") + f.read("joint/joint_MSFS.txt"));
  }
  EXPECT_EQ(files[0], files[1]);
}

}  // namespace
