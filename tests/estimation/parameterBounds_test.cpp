// Bounds of simple parameters that name other parameters: reading and
// refusals, draws from the interval the drawn bounds make, and the search
// bounds they impose on the estimation.
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "estimation/parameters.h"
#include "paramTestUtil.h"
#include "support/UniqueRandom.h"

namespace {

std::unique_ptr<GlobalRandom> seededGenerator(long seed) {
  auto g = std::make_unique<GlobalRandom>();
  g->InitializeGenerator(seed);
  return g;
}

// Mean and standard error of the mean of n draws of parameter `later`, each of
// which must lie between parameter `earlier` and the upper end `top`.
struct DrawnMean {
  double mean = 0, standardError = 0;
};

DrawnMean drawInOrder(TSampleParameters& p, int earlier, int later, double top, long seed) {
  auto g = seededGenerator(seed);
  int const n = 200000;
  double sum = 0, sumSq = 0;
  for (int i = 0; i < n; ++i) {
    if (!p.drawParameterValues(*g)) {
      ADD_FAILURE() << "draw " << i << " failed";
      return {};
    }
    double const a = p.paramArray[earlier].value, b = p.paramArray[later].value;
    if (!(a <= b && b <= top)) {
      ADD_FAILURE() << "draw " << i << ": " << a << " " << b;
      return {};
    }
    sum += b;
    sumSq += b * b;
  }
  DrawnMean m;
  m.mean = sum / n;
  m.standardError = std::sqrt((sumSq / n - m.mean * m.mean) / (n - 1));
  return m;
}

struct LawCase {
  char const* prior;
  int t1, t2;  // indices of T1 and of T2, bounded below by T1
};

// T1 uniform on [10, 5000], T2 uniform on [T1, 10000]: E[T2] = (E[T1] + 10000) / 2
// = (2505 + 10000) / 2, in any name form and whether T1 is defined before or after T2.
TEST(BoundDraws, UniformFromTheDrawnBoundUpward) {
  LawCase const cases[] = {
      {"0 T1 unif 10 5000\n0 T2 unif T1 10000\n", 0, 1},
      {"0 $T2$ unif $T1$ 10000 output paramInRange\n0 $T1$ unif 10 5000\n", 1, 0},
      {"0 T1$ unif 10 5000 // first\n0 T2 unif T1$ 10000 PARAMINRANGE\n", 0, 1},
  };
  for (LawCase const& c : cases) {
    SCOPED_TRACE(c.prior);
    TSampleParameters p;
    std::string err;
    ASSERT_EQ(readPrior(p, std::string("[PARAMETERS]\n") + c.prior, &err), 1) << err;
    DrawnMean const m = drawInOrder(p, c.t1, c.t2, 10000, 31);
    EXPECT_NEAR(m.mean, 6252.5, 5 * m.standardError);
  }
}

// Ein(z) = integral from 0 to z of (1 - e^-s) / s ds, by its series.
double ein(double z) {
  double term = z, sum = 0;  // term = (-1)^(k+1) z^k / k!
  for (int k = 1; k < 200; ++k) {
    sum += term / k;
    term *= -z / (k + 1);
  }
  return sum;
}

// T1 log-uniform on [a, b] = [10, 1000], T2 log-uniform on [T1, M = 1e5]. The mean
// of a log-uniform law on [t, M] is (M - t) / ln(M / t); over T1, with s = ln(M / t),
// E[T2] = M (Ein(ln(M / a)) - Ein(ln(M / b))) / ln(b / a), about 15000.
TEST(BoundDraws, LogUniformFromTheDrawnBoundUpward) {
  TSampleParameters p;
  ASSERT_EQ(readPrior(p, "[PARAMETERS]\n0 T1 logunif 10 1000\n0 T2 logunif T1 1e5\n"), 1);
  double const exact = 1e5 * (ein(std::log(1e4)) - ein(std::log(1e2))) / std::log(100.0);
  DrawnMean const m = drawInOrder(p, 0, 1, 1e5, 47);
  EXPECT_NEAR(m.mean, exact, 5 * m.standardError);
}

// An integer parameter bounded by a real one never falls below it by truncation,
// and one bounded from above never rises above it.
TEST(BoundDraws, IntegersStayInsideTheirInterval) {
  TSampleParameters p;
  ASSERT_EQ(readPrior(p, "[PARAMETERS]\n0 R unif 10.5 20.5\n1 N unif R 21\n"
                         "0 Q unif -20.5 -10.5\n1 M unif -21 Q\n"),
            1);
  auto g = seededGenerator(8);
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(p.drawParameterValues(*g));
    double const r = p.paramArray[0].value, n = p.paramArray[1].value;
    double const q = p.paramArray[2].value, m = p.paramArray[3].value;
    ASSERT_TRUE(r <= n && n <= 21 && n == std::trunc(n)) << r << " " << n;
    ASSERT_TRUE(-21 <= m && m <= q && m == std::trunc(m)) << q << " " << m;
  }
}

struct EmptyCase {
  char const* prior;
  char const* message;
};

// An interval that is always empty is drawn again like a broken rule, and the
// message names the bound; one that is sometimes empty is drawn again until it is not.
TEST(BoundDraws, EmptyIntervalsAreDrawnAgain) {
  EmptyCase const cases[] = {
      // T2 lies between T1 and T3, whose priors overlap: the draws where T1
      // is above T3 are drawn again, and the seed keeps T1 above T3 in all.
      {"0 T1 unif 40 5000\n0 T2 unif T1 T3\n0 T3 unif 10 50\n",
       "on the last attempt, the interval of T2 is empty: its minimum T1 = "},
      {"0 T1 unif 40 5000\n0 T0 unif 40 T1\n0 T2 unif T0 T3\n0 T3 unif 10 50\n",
       "lies above its maximum T3 = "},
      {"0 A unif -10 -1\n0 B logunif A 10\n",
       "the log-uniform interval of B does not lie above 0: its minimum is A = -"},
      {"0 R unif 10.2 10.8\n1 N unif R 10.9\n",
       "the interval of the integer parameter N holds no integer: its minimum is R = 10."},
  };
  for (EmptyCase const& c : cases) {
    SCOPED_TRACE(c.prior);
    TSampleParameters p;
    ASSERT_EQ(readPrior(p, std::string("[PARAMETERS]\n") + c.prior), 1);
    auto g = seededGenerator(4);
    CerrCapture capture;
    EXPECT_FALSE(p.drawParameterValues(*g));
    EXPECT_NE(capture.str().find("Impossible to obey rules after 100 attempts,  stopping "
                                 "computations (on the last attempt, "),
              std::string::npos)
        << capture.str();
    EXPECT_NE(capture.str().find(c.message), std::string::npos) << capture.str();
  }
  // T1 lies below 100 in about 2% of the draws.
  TSampleParameters p;
  ASSERT_EQ(readPrior(p, "[PARAMETERS]\n0 T1 unif 10 5000\n0 T2 unif T1 100\n"), 1);
  auto g = seededGenerator(12);
  int drawn = 0;
  for (int i = 0; i < 50; ++i) {
    CerrCapture quiet;
    if (!p.drawParameterValues(*g)) continue;
    ++drawn;
    EXPECT_LE(p.paramArray[0].value, p.paramArray[1].value);
    EXPECT_LE(p.paramArray[1].value, 100);
  }
  EXPECT_GT(drawn, 20);
}

struct RefusalCase {
  char const* prior;  // the [PARAMETERS] section starts on line 1
  char const* message;
};

// Every refusal names the file and the line (or both lines of a cycle).
TEST(BoundReading, Refusals) {
  RefusalCase const cases[] = {
      {"0 T1 unif 10 5000\n0 T2 unif TDIV 10000\n",
       "Incorrect value for min in parameter definition file on line 3: \"TDIV\" is neither a "
       "finite number nor the name of a simple parameter of the file"},
      {"0 $T1$ unif 10 5000\n0 T2 unif 1 T1\n",
       "Incorrect value for max in parameter definition file on line 3: \"T1\" is neither a finite "
       "number nor the name of a simple parameter of the file (did you mean \"$T1$\"?)"},
      {"0 TDIV unif 10 5000\n0 T2 unif 1 Tdiv\n",
       "\"Tdiv\" is neither a finite number nor the name of a simple parameter of the file (did "
       "you mean \"TDIV\"?)"},
      {"0 T1 unif 10 T1\n",
       "Incorrect value for max in parameter definition file on line 2: parameter \"T1\" cannot "
       "bound itself"},
      {"0 T1 unif 10 5000\n0 T2 unif S 10000\n[COMPLEX PARAMETERS]\n0 S = T1*2\n",
       "Incorrect value for min in parameter definition file on line 3: \"S\" is a complex "
       "parameter; a bound may name only a simple parameter"},
      {"0 A unif 0 B\n0 B unif A 10\n",
       "The bounds of the parameters \"A\" (line 2) and \"B\" (line 3) form a cycle (A is bounded "
       "by B, B by A): none of them can be drawn first"},
      {"0 X unif 0 1\n0 A unif C 9\n0 B unif A 9\n0 C unif 0 B\n",
       "The bounds of the parameters \"A\" (line 3), \"C\" (line 5) and \"B\" (line 4) form a "
       "cycle (A is bounded by C, C by B, B by A)"},
      {"0 T1 unif 10 5000\n0 T2 unif T1 1e999\n", "\"1e999\" is neither a finite number"},
      {"0 T1 unif 10 5000\n0 T2 unif T1 10000 inrange\n", "Unknown field \"inrange\""},
      // Bounds written backwards, in numbers or by a parameter whose every
      // value closes the interval.
      {"0 MUTR unif 1 1e-7 hide\n",
       "The prior of MUTR on line 2 is written backwards: its minimum 1 lies above its maximum "
       "1e-7; one of the two bounds is mistyped"},
      {"0 T1 unif 200 5000\n0 T2 unif T1 100\n",
       "The prior of T2 on line 3 is empty in every draw: its minimum T1 (drawn at least 200) lies "
       "above its maximum 100; the value of T1 closes it, so one of the bounds is mistyped"},
      {"0 T1 unif 200 5000\n0 T0 unif 100 T1\n0 T2 unif T0 T3\n0 T3 unif 10 50\n",
       "The prior of T2 on line 4 is empty in every draw: its minimum T0 (drawn at least 100) lies "
       "above its maximum T3 (drawn at most 50); the values of T0 and T3 close it"},
  };
  for (RefusalCase const& c : cases) {
    SCOPED_TRACE(c.prior);
    TSampleParameters p;
    std::string err;
    EXPECT_EQ(readPrior(p, std::string("[PARAMETERS]\n") + c.prior, &err), 0);
    EXPECT_NE(err.find("Problem reading the parameter settings file \"test.est\""),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST(BoundReading, NamesAndOrderOfDraws) {
  TSampleParameters p;
  ASSERT_EQ(readPrior(p, "[PARAMETERS]\n1 TMIG unif 10 TDIV output paramInRange\n"
                         "0 NANC logunif NPOP 1e6 output bounded paramInRange // a comment\n"
                         "1 TDIV unif 100 50000 output\n0 NPOP unif 10 100\n"),
            1);
  EXPECT_EQ(p.paramArray[0].maxBoundId, 2);
  EXPECT_EQ(p.paramArray[0].minBoundId, -1);
  EXPECT_EQ(p.paramArray[1].minBoundId, 3);
  EXPECT_TRUE(p.paramArray[1].isBounded);
  EXPECT_EQ(p.drawOrder, (std::vector<int>{2, 0, 3, 1}));
  std::ostringstream os;
  p.write(os);
  EXPECT_NE(os.str().find("Par. 1:\t1\tTMIG\tunif\t10\tTDIV\toutput"), std::string::npos)
      << os.str();
  EXPECT_NE(os.str().find("Par. 2:\t0\tNANC\tlog10unif\tNPOP\t1e+06\toutput"), std::string::npos)
      << os.str();
  TSampleParameters copy;
  copy = p;
  EXPECT_EQ(copy.drawOrder, p.drawOrder);
}

// A bound named by a parameter narrows both searches as a rule would: A with min B
// searches from B's value, B up to A's; C with max A up to A's value, A from C's.
TEST(BoundSearch, NarrowsBothParameters) {
  TSampleParameters p;
  ASSERT_EQ(readPrior(p, "[PARAMETERS]\n0 A unif B 1e6\n0 B unif 0 1e6\n0 C unif 0 A\n"), 1);
  double const values[] = {500, 100, 300};
  for (int i = 0; i < 3; ++i) {
    p.paramArray[i].value = values[i];
    p.paramArray[i].searchMin = 0;
    p.paramArray[i].searchMax = 1e6;
  }
  EXPECT_EQ(p.brokenBoundText(), "");
  p.takeBoundValues();
  p.defineSearchRangesBoundariesAccordingToRules();
  TParameter const &a = p.paramArray[0], &b = p.paramArray[1], &c = p.paramArray[2];
  EXPECT_EQ(a.min, 100);
  EXPECT_EQ(c.max, 500);
  EXPECT_TRUE(a.lowerFromRule && a.ruleLowerBound == 300);  // the higher of B and C
  EXPECT_TRUE(b.upperFromRule && b.ruleUpperBound == 500);
  EXPECT_TRUE(c.upperFromRule && c.ruleUpperBound == 500);
  p.paramArray[2].value = 600;
  EXPECT_EQ(p.brokenBoundText(), "C = 600 lies above its maximum A = 500");
}

}  // namespace
