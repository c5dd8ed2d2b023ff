// Estimations of a model of two events whose prior bounds one time by the
// other: every step keeps them in order, and first values that break the
// bound are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "runFolder.h"

namespace {

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
  return fields;
}

struct OrderCase {
  const char* label;
  const char* prior;
};

class BoundedEstimation : public testing::TestWithParam<OrderCase> {};

// The observed spectra come from a model whose migration lasts up to the
// split, so the likelihood pulls TMIG up against TSPLIT: the two are close,
// and whichever is bounded, neither search crosses the other's value.
TEST_P(BoundedEstimation, KeepsTheEventsInOrderAtEveryRow) {
  RunFolder f("bounded_estimation");
  f.copyExample("orderedEvents");
  f.write("events.est", GetParam().prior);
  const RunOutput r = f.run({"-t", "events.tpl", "-e", "events.est", "-n", "1000", "-N", "2000",
                             "-d", "-M", "0.01", "-l", "1", "-L", "3", "-E", "3", "-r", "2", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  size_t split = 0, mig = 0;
  int rows = 0;
  for (const std::string& line : linesOf(f.read("events/events.brent_lhoods"))) {
    const std::vector<std::string> fields = fieldsOf(line);
    if (fields.empty()) continue;
    if (fields[0] == "Param#") {
      for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] == "TSPLIT") split = i;
        if (fields[i] == "TMIG") mig = i;
      }
      continue;
    }
    ASSERT_TRUE(split > 0 && mig > 0 && fields.size() > std::max(split, mig)) << line;
    EXPECT_LE(std::stod(fields[mig]), std::stod(fields[split])) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 3 * 3 * 2);  // estimations x cycles x parameters
}

INSTANTIATE_TEST_SUITE_P(
    Priors, BoundedEstimation,
    testing::Values(OrderCase{"MigrationBoundedByTheSplit",
                              "[PARAMETERS]\n1 TSPLIT unif 500 5000\n1 TMIG unif 100 TSPLIT\n"},
                    OrderCase{"SplitBoundedByTheMigration",
                              "[PARAMETERS]\n1 TSPLIT unif TMIG 5000 paramInRange\n"
                              "1 TMIG unif 100 5000\n"}),
    [](const testing::TestParamInfo<OrderCase>& info) { return info.param.label; });

struct KeywordCase {
  const char* label;
  const char* keyword;
  bool beyondMax;  // a search of TSPLIT goes above 600
};

class SearchBeyondMax : public testing::TestWithParam<KeywordCase> {};

// The split of examples/splitTemplate lies beyond 600, the max of TSPLIT's
// prior: without a keyword the searches follow it above the max; with bounded,
// or paramInRange (any case), they stay within the prior.
TEST_P(SearchBeyondMax, OnlyWithoutAKeywordThatKeepsTheRange) {
  RunFolder f("bounded_keyword");
  f.copyExample("splitTemplate");
  f.write("split.est", std::string("[PARAMETERS]\n1 NPOP1 unif 1000 10000\n"
                                   "1 TSPLIT unif 200 600 ") + GetParam().keyword + "\n");
  const RunOutput r = f.run({"-t", "split.tpl", "-e", "split.est", "-d", "-n", "2000", "-N",
                             "5000", "-l", "1", "-L", "8", "-r", "1", "-M", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  double highest = 0;
  for (const std::string& line : linesOf(f.read("split/split.brent_lhoods"))) {
    const std::vector<std::string> fields = fieldsOf(line);
    if (fields.size() > 3 && fields[0] != "Param#")
      highest = std::max(highest, std::stod(fields[2]));
  }
  EXPECT_EQ(highest > 600, GetParam().beyondMax) << "highest TSPLIT " << highest;
}

INSTANTIATE_TEST_SUITE_P(Keywords, SearchBeyondMax,
                         testing::Values(KeywordCase{"None", "", true},
                                         KeywordCase{"Bounded", "bounded", false},
                                         KeywordCase{"ParamInRange", "paramInRange", false},
                                         KeywordCase{"ParamInRangeUpperCase", "PARAMINRANGE",
                                                     false}),
                         [](const testing::TestParamInfo<KeywordCase>& info) {
                           return info.param.label;
                         });

struct StartCase {
  const char* label;
  const char* prior;  // nullptr: the example's, where TSPLIT bounds TMIG
  const char* message;
};

class BoundedEstimationStart : public testing::TestWithParam<StartCase> {};

// First values from a definition file (-F) that break a bound or a rule stop
// the estimation before it writes anything.
TEST_P(BoundedEstimationStart, RefusesFirstValuesOutOfOrder) {
  RunFolder f("bounded_estimation_start");
  f.copyExample("orderedEvents");
  if (GetParam().prior) f.write("events.est", GetParam().prior);
  f.write("events.def", "TSPLIT\tTMIG\n1000\t2000\n");
  const RunOutput r = f.run({"-t", "events.tpl", "-F", "events.def", "-e", "events.est", "-n",
                             "500", "-d", "-M", "0.01", "-l", "1", "-L", "1", "-r", "1", "-q"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(std::string("The first parameter values of run 1 ") + GetParam().message +
                       ", the estimation cannot start"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(f.exists("events/events.brent_lhoods"));
}

INSTANTIATE_TEST_SUITE_P(
    Priors, BoundedEstimationStart,
    testing::Values(
        StartCase{"Bound", nullptr,
                  "break a bound of the prior file (TMIG = 2000 lies above its maximum TSPLIT = "
                  "1000)"},
        StartCase{"Rule",
                  "[PARAMETERS]\n1 TSPLIT unif 500 5000\n1 TMIG unif 100 5000\n[RULES]\n"
                  "TMIG < TSPLIT\n",
                  "break a rule of the prior file (TMIG < TSPLIT does not hold: TMIG = 2000, "
                  "TSPLIT = 1000)"}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.label; });

}  // namespace
