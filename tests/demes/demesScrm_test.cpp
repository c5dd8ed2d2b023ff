// Demes models imported and simulated here give the expected spectra that
// scrm gives for the same models: one deme with constant epochs (bottleneck)
// and exponential ones (zigzag), a split with asymmetric migration, and a
// pulse (the joint spectrum of the two demes, which the direction of a
// migration or a pulse changes). Proportions of the polymorphic sites in each
// cell, within five standard errors of the difference (scrm's, from its
// replicates, and ours, taken no larger than scrm's).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "demes/demesResolve.h"
#include "demesTools.h"

namespace {

using namespace demestest;

constexpr double kN0 = 10000;  // scrm's reference size, individuals

bool haveScrm() { return std::system("command -v scrm >/dev/null 2>&1") == 0; }

std::string scaled(double generations) {
  std::ostringstream os;
  os.precision(12);
  os << generations / (4 * kN0);
  return os.str();
}

std::string num(double v) {
  std::ostringstream os;
  os.precision(12);
  os << v;
  return os.str();
}

// scrm's options for a model of one deme: sizes and growth rates of its
// epochs from the present back.
std::string oneDemeOptions(const std::string& yaml) {
  const TDemesGraph g = inGenerations(resolveDemes(loadDemesYaml(yaml)));
  const std::vector<TDemesEpoch>& e = g.demes[0].epochs;
  std::string options;
  double size = 0;
  for (size_t k = e.size(); k-- > 0;) {
    const double start = k == 0 ? INFINITY : e[k - 1].endTime;
    const std::string t = scaled(e[k].endTime);
    if (e[k].endSize != size) options += " -eN " + t + " " + num(e[k].endSize / kN0);
    const double alpha =
        e[k].sizeFunction == "exponential" ? std::log(e[k].endSize / e[k].startSize) * 4 * kN0 / (start - e[k].endTime) : 0;
    options += " -eG " + t + " " + num(alpha);
    size = e[k].startSize;
  }
  return options;
}

struct Case {
  const char* name;
  std::string yaml;
  std::string samples;  // --samples
  std::string scrm;     // scrm's model options
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> cases() {
  const std::string bottleneck =
      "time_units: generations\ndemes:\n- name: pop\n  epochs:\n  - {start_size: 1e4, end_time: 500}\n"
      "  - {start_size: 1e2, end_time: 100}\n  - {start_size: 1e4}\n";
  const std::string zigzag =
      "time_units: generations\ndemes:\n- name: generic\n  epochs:\n"
      "  - {end_time: 34133.31, start_size: 7156}\n  - {end_time: 8533.33, end_size: 71560}\n"
      "  - {end_time: 2133.33, end_size: 7156}\n  - {end_time: 533.33, end_size: 71560}\n"
      "  - {end_time: 133.33, end_size: 7156}\n  - {end_time: 33.333, end_size: 71560}\n"
      "  - {end_time: 0, end_size: 71560}\n";
  return {
      {"bottleneck", bottleneck, "pop=20", oneDemeOptions(bottleneck)},
      {"zigzag", zigzag, "generic=20", oneDemeOptions(zigzag)},
      // Migrants from A into B at 1e-4 and from B into A at 2e-5 per generation:
      // scrm's -m i j, the rate of migrants from j into i, times 4 N0.
      {"splitAsymmetricMigration",
       "time_units: generations\ndemes:\n- name: A\n  epochs: [{start_size: 10000}]\n"
       "- name: B\n  ancestors: [A]\n  start_time: 2000\n  epochs: [{start_size: 2000}]\n"
       "migrations:\n- {source: A, dest: B, rate: 1e-4}\n- {source: B, dest: A, rate: 2e-5}\n",
       "A=10,B=10", " -I 2 10 10 -n 2 0.2 -m 2 1 4 -m 1 2 0.8 -ej " + scaled(2000) + " 2 1 -eM " + scaled(2000) + " 0"},
      // A quarter of B replaced by migrants from A: scrm's -eps keeps 0.75 of B.
      {"pulse",
       "time_units: generations\ndemes:\n- name: A\n  epochs: [{start_size: 10000}]\n"
       "- name: B\n  ancestors: [A]\n  start_time: 4000\n  epochs: [{start_size: 5000}]\n"
       "pulses:\n- {sources: [A], dest: B, time: 1000, proportions: [0.25]}\n",
       "A=10,B=10", " -I 2 10 10 -n 2 0.5 -eps " + scaled(1000) + " 2 1 0.75 -ej " + scaled(4000) + " 2 1"},
  };
}

// A spectrum of two demes (one: the second of 0 genes) as cells [b][a], b
// derived genes of deme B, a of deme A, in proportions of the polymorphic sites.
struct Spectrum {
  int a = 0, b = 0;             // genes sampled in A and B
  std::vector<double> p, se;    // per cell (b (a + 1) + a), corners 0
};

// scrm's spectrum, counted from its haplotypes (the first a rows deme A), with
// standard errors from its replicates as units (ratio estimates).
Spectrum scrmSpectrum(const std::string& output, int a, int b) {
  Spectrum s{a, b, {}, {}};
  const size_t cells = static_cast<size_t>((a + 1) * (b + 1));
  std::vector<std::vector<double>> reps;
  std::vector<std::string> rows;
  std::istringstream in(output);
  auto flush = [&] {
    if (rows.empty()) return;
    std::vector<double> c(cells, 0);
    for (size_t site = 0; site < rows[0].size(); ++site) {
      int da = 0, db = 0;
      for (int r = 0; r < a + b; ++r) (r < a ? da : db) += rows[r][site] == '1';
      c[db * (a + 1) + da] += 1;
    }
    reps.push_back(c);
    rows.clear();
  };
  bool inSites = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("//", 0) == 0) {
      flush();
      reps.push_back(std::vector<double>(cells, 0));
      inSites = false;
    } else if (line.rfind("positions:", 0) == 0) {
      reps.pop_back();  // counted from the rows that follow
      inSites = true;
    } else if (inSites && !line.empty()) {
      rows.push_back(line);
    }
  }
  flush();
  const double n = static_cast<double>(reps.size());
  EXPECT_GT(n, 1000);
  const size_t last = cells - 1;
  std::vector<double> sites(reps.size(), 0);
  double total = 0;
  for (size_t r = 0; r < reps.size(); ++r) {
    for (size_t k = 1; k < last; ++k) sites[r] += reps[r][k];
    total += sites[r];
  }
  s.p.assign(cells, 0);
  s.se.assign(cells, 0);
  for (size_t k = 1; k < last; ++k) {
    double sum = 0;
    for (const auto& r : reps) sum += r[k];
    s.p[k] = sum / total;
    double v = 0;
    for (size_t r = 0; r < reps.size(); ++r) {
      const double d = reps[r][k] - s.p[k] * sites[r];
      v += d * d;
    }
    s.se[k] = std::sqrt(v / (n - 1) / n) / (total / n);
  }
  return s;
}

// Our expected spectrum from its file: one row (one deme), or rows d1_b of
// columns d0_a; renormalised over the polymorphic cells.
std::vector<double> ourSpectrum(const std::string& file, int a, int b) {
  std::istringstream in(readText(file));
  std::string line;
  std::getline(in, line);  // column names
  std::vector<double> v;
  while (std::getline(in, line)) {
    std::istringstream values(line);
    std::string first;
    if (b > 0) values >> first;  // the row name
    for (double x; values >> x;) v.push_back(x);
  }
  EXPECT_EQ(v.size(), static_cast<size_t>((a + 1) * (b + 1))) << file;
  v.front() = v.back() = 0;
  double sum = 0;
  for (double x : v) sum += x;
  for (double& x : v) x /= sum;
  return v;
}

class DemesScrm : public testing::TestWithParam<Case> {};

TEST_P(DemesScrm, ExpectedSpectrumAgreesWithScrm) {
  if (!haveScrm()) GTEST_SKIP() << "skipped: scrm (Debian package scrm) is not installed";
  const Case& c = GetParam();
  const bool two = c.samples.find(',') != std::string::npos;
  const int a = two ? 10 : 20, b = two ? 10 : 0;
  Folder f("scrm");
  writeText(f / "model.yaml", c.yaml);
  ASSERT_EQ(shell(f, program() + " --from-demes model.yaml --samples " + c.samples), 0) << readText(f / "err.txt");
  // An observed spectrum of zeros: the run needs one; the expected spectrum is its output.
  std::string header, zeros;
  for (int k = 0; k <= a; ++k) header += (two ? "\t" : "") + std::string("d0_") + std::to_string(k) + (two ? "" : "\t");
  for (int r = 0; r <= b; ++r) {
    zeros += two ? "d1_" + std::to_string(r) : "";
    for (int k = 0; k <= a; ++k) zeros += two ? "\t0" : "0\t";
    zeros += "\n";
  }
  const std::string name = two ? "model_jointDAFpop1_0" : "model_DAFpop0";
  writeText(f / (name + ".obs"), "1 observations\n" + header + "\n" + zeros);
  ASSERT_EQ(shell(f, program() + " -i model.par -n 100000 -d -q -r 11"), 0) << readText(f / "err.txt");
  const std::vector<double> ours = ourSpectrum(f / ("model/" + name + ".txt"), a, b);
  ASSERT_EQ(shell(f, "scrm " + std::to_string(a + b) + " 20000 -t 20 -seed 12 13 14" + c.scrm), 0) << c.scrm;
  const Spectrum theirs = scrmSpectrum(readText(f / "out.txt"), a, b);
  ASSERT_EQ(ours.size(), theirs.p.size());
  for (size_t k = 1; k + 1 < ours.size(); ++k) {
    // Cells seen a few times in scrm: their standard error is at least that of a count.
    const double se = std::max(theirs.se[k], std::sqrt(std::max(ours[k], theirs.p[k]) / 1.4e6));
    EXPECT_NEAR(ours[k], theirs.p[k], 5 * std::sqrt(2.0) * se)
        << "cell of " << k % (a + 1) << " derived genes in A and " << k / (a + 1) << " in B, scrm" << c.scrm;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, DemesScrm, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
