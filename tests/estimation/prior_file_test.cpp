// Prior files: simple-parameter lines, sections, rules, echo and parameter rows.
#include <cmath>

#include "estimation/parameters.h"
#include "model/simSettings.h"
#include "paramTestUtil.h"

namespace {

// One line of the [PARAMETERS] section, paired with the text its error report must contain.
struct LineCase {
  char const* line;
  char const* error;  // substring of the error report; nullptr: the line is valid
};

// Every invalid line gives a report that names the file, the line (2) and the fault.
TEST(PriorFile, SimpleParameterLines) {
  // Each line becomes the second line of its prior text, after the section header. Letter case of
  // the distribution name is not checked: unif, uniform, LogUnif and LogUniform all pass, while
  // unif_log and log-unif do not. A text that is not wholly a number, such as 10x or 1x, is
  // refused. An integer prior such as 1e-6 to 1e-2, or 0.2 to 0.8, must hold at least one whole
  // number. A second [PARAMETERS] header is reported as out of order.
  LineCase const cases[] = {
      {"1 NPOP unif 100 1000 output", nullptr},
      {"0 T LogUnif 10 1e4", nullptr},
      {"0 X uniform 0 1", nullptr},
      {"0 X LogUniform 1 2", nullptr},
      {"0 X unif_log 1 2", "Incorrect value for distrType in parameter definition file (\"unif_log\""},
      {"0 X log-unif 1 2", "(\"log-unif\" on line 2; use unif or logunif)"},
      {"0\tTAB\t unif\t-5\t 5 \r", nullptr},
      {"0\xc2\xa0NBSP unif\xc2\xa0\xc2\xa0" "1 2 // \xc3\xa0 la ligne", nullptr},
      {"0 B unif 0 1 bounded reference", nullptr},
      {"0 B unif 0 1 paramInRange", nullptr},
      {"2 N unif 0 1", "Incorrect value for parameter isInt"},
      {"-1 N unif 0 1", "Incorrect value for parameter isInt"},
      {"1x N unif 0 1", "Incorrect value for parameter isInt"},
      {"0 N unif 0", "needs isInt, name, distribution, minimum and maximum"},
      {"0 N", "needs isInt, name, distribution, minimum and maximum"},
      {"0 N normal 0 1", "Incorrect value for distrType"},
      {"0 N unif abc 1", "Incorrect value for min in parameter definition file"},
      {"0 N unif 0 inf", "Incorrect value for max in parameter definition file"},
      {"0 N unif nan 1", "Incorrect value for min"},
      {"0 N unif 0 1e999", "Incorrect value for max"},
      {"0 N unif 0 10x", "Incorrect value for max"},
      {"0 N logunif 0 10", "needs a minimum above 0"},
      {"0 N logunif -1 10", "needs a minimum above 0"},
      {"1 MIG logunif 1e-6 1e-2", "Integer parameter MIG on line 2 has no whole number between "
                                  "its minimum 1e-06 and its maximum 0.01: write 0 as its first "
                                  "field for a real parameter"},
      {"1 N unif 0.2 0.8", "has no whole number"},
      {"0 N+1 unif 0 1", "Invalid parameter name \"N+1\""},
      {"0 T(a) unif 0 1", "Invalid parameter name"},
      {"0 A:B unif 0 1", "Invalid parameter name"},
      {"0 1e5 unif 0 1", "the name is a number"},
      {"0 N unif 0 1 outptu", "Unknown field \"outptu\""},
      {"1 NPOP unif 1000 10", "The prior of NPOP on line 2 is written backwards: its minimum 1000 "
                              "lies above its maximum 10"},
      {"0 R logunif 1e-2 1e-6", "is written backwards"},
      {"[PARAMETERS]", "The section header [PARAMETERS] on line 2 comes after [PARAMETERS] (line 1)"},
  };
  // The loop reads each case on its own, so one case cannot change the result of another.
  for (LineCase const& c : cases) {
    SCOPED_TRACE(c.line);
    // A fresh object for each case, so a name left from an earlier case cannot raise a
    // duplicate-name error.
    TSampleParameters p;
    std::string err;
    int ok = readPrior(p, std::string("[PARAMETERS]\n") + c.line + "\n", &err);
    if (!c.error) {
      // The report is printed only when a valid line is refused, to show why.
      EXPECT_EQ(ok, 1) << err;
      // A valid line adds exactly one simple parameter, whatever its trailing keywords or comment.
      EXPECT_EQ(p.numSimpleParams, 1);
      continue;
    }
    EXPECT_EQ(ok, 0);
    // Every refusal starts with the same heading, naming the file as test.est, then the "Error
    // message : " marker, then the case's own text.
    EXPECT_NE(err.find("Problem reading the parameter settings file \"test.est\""), std::string::npos) << err;
    EXPECT_NE(err.find("Error message : "), std::string::npos) << err;
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_NE(err.find("line 2"), std::string::npos) << err;
  }
}

// Text before the header is skipped, and a trailing // comment is cut before the fields are read.
TEST(PriorFile, FieldsAndKeywords) {
  // The flag is static and outlives this test, so it is cleared first to prove that the reference
  // field sets it.
  TSimSettings::isReferenceParameters = false;
  TSampleParameters p;
  ASSERT_EQ(readPrior(p, "ignored line\n[PARAMETERS]\n"
                         "1 NPOP unif 10 1000 // bounds\n"
                         "0 T LogUnif 10 1e4 hide output\n"
                         "0 THIDE unif 0 1\n"
                         "0 R unif 1 2 reference bounded\n"),
            1);
  // The skipped first line and the trailing comment add no parameter, so the four prior lines give
  // four parameters.
  ASSERT_EQ(p.numSimpleParams, 4);
  TParameter const& npop = p.paramArray[0];
  EXPECT_EQ(npop.isInt, 1);
  EXPECT_EQ(npop.min, 10);
  EXPECT_EQ(npop.max, 1000);
  // For a uniform prior the range is max minus min: 1000 - 10 = 990.
  EXPECT_EQ(npop.range, 990);
  EXPECT_TRUE(npop.output);
  // LogUnif, in any letter case, is stored as distrType 1.
  EXPECT_EQ(p.paramArray[1].distrType, 1);
  // The range of a log-uniform prior is on the log10 scale: log10(1e4) - log10(10) = 4 - 1 = 3.
  EXPECT_DOUBLE_EQ(p.paramArray[1].range, 3.0);
  // With "hide output" on the line, the parameter is still expected to be output.
  EXPECT_TRUE(p.paramArray[1].output);
  // THIDE names no keyword, and it is expected not to be output.
  EXPECT_FALSE(p.paramArray[2].output);
  EXPECT_TRUE(p.paramArray[3].isReference);
  EXPECT_TRUE(p.paramArray[3].isBounded);
  // A parameter marked reference turns on the global flag.
  EXPECT_TRUE(TSimSettings::isReferenceParameters);
  // Cleared again so later tests start without reference parameters.
  TSimSettings::isReferenceParameters = false;
}

TEST(PriorFile, DuplicateNameIsAnError) {
  TSampleParameters p;
  std::string err;
  EXPECT_EQ(readPrior(p, "[PARAMETERS]\n0 N unif 0 1\n0 N unif 0 2\n", &err), 0);
  EXPECT_NE(err.find("\"N\" on line 3 is already used"), std::string::npos) << err;
  err.clear();
  TSampleParameters q;
  // A complex parameter may not reuse the name of a simple one.
  EXPECT_EQ(readPrior(q, "[PARAMETERS]\n0 N unif 0 1\n[COMPLEX PARAMETERS]\n0 N = N*2\n", &err), 0);
  EXPECT_NE(err.find("already used"), std::string::npos) << err;
}

// The last line counts without a final line end, whatever the section.
TEST(PriorFile, LastLineWithoutLineEnd) {
  TSampleParameters a;
  // B has no line end after it, yet it still counts.
  ASSERT_EQ(readPrior(a, "[PARAMETERS]\n0 A unif 1 10\n0 B unif 1 10"), 1);
  EXPECT_EQ(a.numSimpleParams, 2);
  TSampleParameters b;
  // The rule A > B is the last text and has no line end, yet it is stored.
  ASSERT_EQ(readPrior(b, "[PARAMETERS]\n0 A unif 1 10\n0 B unif 1 10\n[RULES]\nA > B"), 1);
  EXPECT_EQ(b.ruleArray.numElems, 1);
  TSampleParameters c;
  ASSERT_EQ(readPrior(c, "[PARAMETERS]\n0 A unif 1 10\n[COMPLEX PARAMETERS]\n0 S = A*2"), 1);
  // One simple parameter (A) plus one complex parameter (S) gives 2.
  EXPECT_EQ(c.numParams(), 2);
}

// Lines may end in "\n", "\r\n" or a lone "\r"; line numbers count the same.
TEST(PriorFile, LineEnds) {
  // The same prior is written with each line-end style in turn.
  for (std::string const end : {"\n", "\r\n", "\r"}) {
    // Labels the trace by name, since the raw control characters would not show.
    SCOPED_TRACE(end == "\r" ? "CR" : end == "\n" ? "LF" : "CRLF");
    // Eight lines in all: comment, header, A, B, [RULES], the rule, the complex header and S.
    std::string const text = "// priors" + end + "[PARAMETERS]" + end + "0 A unif 1 10" + end +
                             "0 B unif 1 10" + end + "[RULES]" + end + "A > B" + end +
                             "[COMPLEX PARAMETERS]" + end + "0 S = A*2" + end;
    TSampleParameters p;
    std::string err;
    ASSERT_EQ(readPrior(p, text, &err), 1) << err;
    EXPECT_EQ(p.numSimpleParams, 2);
    EXPECT_EQ(p.ruleArray.numElems, 1);
    // Two simple parameters plus the complex S gives 3.
    EXPECT_EQ(p.numParams(), 3);
    TSampleParameters bad;
    // The bad complex line "0 T = A+" lacks its last term and is the ninth line. So "\r\n" must
    // count as one line end, not two, and a lone "\r" must count as one.
    EXPECT_EQ(readPrior(bad, text + "0 T = A+" + end, &err), 0);
    EXPECT_NE(err.find("on line 9"), std::string::npos) << err;
  }
}

// The parse expected for one rule line. The ids are indexes into paramArray, with -1 where that
// side is a number. The values hold the numbers, and 0 stands where a parameter is named.
struct RuleCase {
  char const* rule;
  int type, leftId, rightId;
  double leftValue, rightValue;
  char const* error;
};

// Terms are whole parameter names or complete numbers; comments are cut.
TEST(PriorFile, RuleLines) {
  RuleCase const cases[] = {
      {"N10 > N1", 0, 1, 0, 0, 0, nullptr},
      {"N1 >= N10 // older", 1, 0, 1, 0, 0, nullptr},
      {"10 < N10", 2, -1, 1, 10, 0, nullptr},
      {"N1 <= 1e5", 3, 0, -1, 0, 1e5, nullptr},
      {"e < 2.5e-3", 2, 2, -1, 0, 2.5e-3, nullptr},
      {"N2 > N1", 0, 0, 0, 0, 0, "unknown parameter \"N2\""},
      {"n10 > N1", 0, 0, 0, 0, 0, "unknown parameter \"n10\" (did you mean \"N10\"?)"},
      {"N1 > 1e5x", 0, 0, 0, 0, 0, "unknown parameter \"1e5x\""},
      {"N1 >", 0, 0, 0, 0, 0, "the term is missing"},
      {"10 < 20", 0, 0, 0, 0, 0, "does not contain any previously defined parameter"},
      {"N1 = N10", 0, 0, 0, 0, 0, "Parameter definition rule ill-defined on line 6"},
      {"N1 => N10", 0, 0, 0, 0, 0, "unknown parameter \"N1=\""},
      {"S > N1", 0, 0, 0, 0, 0, "Rule \"S>N1\" on line 6 names the complex parameter \"S\""},
      {"[PARAMETERS]", 0, 0, 0, 0, 0,
       "The section header [PARAMETERS] on line 6 comes after [RULES] (line 5): the sections "
       "come once each, in the order [PARAMETERS], [RULES], [COMPLEX PARAMETERS]"},
  };
  for (RuleCase const& c : cases) {
    SCOPED_TRACE(c.rule);
    TSampleParameters p;
    std::string err;
    // After the rule come a comment line and a blank line, which must be skipped. The complex S
    // follows, so a rule that names S can be checked.
    int ok = readPrior(p, std::string("[PARAMETERS]\n0 N1 unif 0 1\n0 N10 unif 0 1\n0 e unif 0 1\n"
                                      "[RULES]\n") + c.rule + "\n// a comment line\n\n"
                                      "[COMPLEX PARAMETERS]\n0 S = N1*2\n",
                       &err);
    if (c.error) {
      EXPECT_EQ(ok, 0);
      EXPECT_NE(err.find(c.error), std::string::npos) << err;
      EXPECT_NE(err.find("line 6"), std::string::npos) << err;
      continue;
    }
    ASSERT_EQ(ok, 1) << err;
    // The comment line and the blank line add no rule, so only one is stored.
    ASSERT_EQ(p.ruleArray.numElems, 1);
    TRules const& r = p.ruleArray[0];
    EXPECT_EQ(r.ruleType, c.type);
    EXPECT_EQ(r.leftParamId, c.leftId);
    EXPECT_EQ(r.rightParamId, c.rightId);
    EXPECT_DOUBLE_EQ(r.leftValue, c.leftValue);
    EXPECT_DOUBLE_EQ(r.rightValue, c.rightValue);
  }
}

// The echo prints the rules before the parameters and numbers both from 1. It strips the blanks
// from an equation, prints logunif as log10unif, and tells simple parameters from complex ones.
TEST(PriorFile, Echo) {
  TSampleParameters p;
  ASSERT_EQ(readPrior(p, "[PARAMETERS]\n1 N unif 10 100\n0 T logunif 1 1000 hide\n[RULES]\n"
                         "N > T\n[COMPLEX PARAMETERS]\n0 S = N / T output\n"),
            1);
  std::ostringstream os;
  p.write(os);
  EXPECT_EQ(os.str(),
            "[RULES]\nRule 1:\tN > T\n[PARAMETERS]\n"
            "Par. 1:\t1\tN\tunif\t10\t100\toutput\t(simple parameter)\n"
            "Par. 2:\t0\tT\tlog10unif\t1\t1000\thide\t(simple parameter)\n"
            "Par. 3:\t0\tS\t=\tN/T\toutput\t(complex parameter)\n");
  std::ostringstream empty;
  // A default-built object writes one line each for having no rules and no parameters.
  TSampleParameters().write(empty);
  EXPECT_EQ(empty.str(), "No rules defined\nNo parameters defined\n");
}

// H is marked hide, so it is left out of both the header and the value row.
TEST(PriorFile, ParameterRows) {
  TSampleParameters p;
  ASSERT_EQ(readPrior(p, "[PARAMETERS]\n0 A unif 0 1\n0 B unif 0 1\n0 C unif 0 1\n"
                         "1 N unif 0 100\n0 H unif 0 1 hide\n"),
            1);
  double const values[] = {2e4, 0.5, 1e-4, 12.9, 7};
  // paramArray keeps the file order A, B, C, N, H, so the values go on in that order.
  for (int i = 0; i < 5; ++i) p.paramArray[i].value = values[i];
  TSimSettings::isReferenceParameters = false;
  std::ostringstream head, row;
  // The first argument 3 shows as the Param# column. With true, true the header ends with
  // MaxEstLhood and MaxObsLhood.
  p.writeParameters(3, head, true, true);
  p.writeParameters(3, row, false, false);
  EXPECT_EQ(head.str(), "Param#\tA\tB\tC\tN\tMaxEstLhood\tMaxObsLhood");
  // With false, false the row has no likelihood columns. The integer N prints 12.9 truncated to
  // 12. Real values show in scientific or fixed form, as the expected text shows.
  EXPECT_EQ(row.str(), "3\t2.00000e+04\t0.5000000\t1.00000e-04\t12");
  TSimSettings::isReferenceParameters = true;
  p.rescalingFactor = 2;
  std::ostringstream refHead, refRow;
  // With the reference flag on and index -1, there is no Param# column, and Rescaling_Factor is
  // added after the parameters.
  p.writeParameters(-1, refHead, true, true);
  p.writeParameters(-1, refRow, false, false);
  // Reset at once, so a failed check cannot leave the static flag set for later tests.
  TSimSettings::isReferenceParameters = false;
  EXPECT_EQ(refHead.str(), "A\tB\tC\tN\tRescaling_Factor\tMaxEstLhood\tMaxObsLhood");
  EXPECT_EQ(refRow.str(), "2.00000e+04\t0.5000000\t1.00000e-04\t12\t2.00000e+00");
}

TEST(PriorFile, CopyKeepsParametersAndRules) {
  TSampleParameters p;
  ASSERT_EQ(readPrior(p, "[PARAMETERS]\n0 A unif 0 1\n0 B unif 0 1\n[RULES]\nA>B\n"
                         "[COMPLEX PARAMETERS]\n// A and B of [PARAMETERS]\n0 S = A+B\n"),
            1);
  p.rescalingFactor = 3;
  TSampleParameters q;
  // Assignment copies the parameters and the rules but is expected not to copy rescalingFactor,
  // which reads 1.0 rather than 3.
  q = p;
  EXPECT_EQ(q.numSimpleParams, 2);
  EXPECT_EQ(q.numParams(), 3);
  EXPECT_EQ(q.ruleArray.numElems, 1);
  EXPECT_EQ(q.rescalingFactor, 1.0);
  q.paramArray[0].value = 0.7;
  q.paramArray[1].value = 0.2;
  // The copy's equation S = A+B works on the copy's values: 0.7 + 0.2 = 0.9.
  q.computeComplexParameters();
  EXPECT_DOUBLE_EQ(q.paramArray[2].value, 0.9);
  // The source's S stays 0, so the copy does not share parameter storage with p.
  EXPECT_EQ(p.paramArray[2].value, 0);
}

TEST(PriorFile, MissingFile) {
  TSampleParameters p;
  // The report for a missing file goes to standard error, not to a string, so it is captured here.
  CerrCapture capture;
  EXPECT_EQ(p.readEstimationFile(my_string("/nonexistent/none.est")), 0);
  EXPECT_NE(capture.str().find("Parameter settings file \"/nonexistent/none.est\" cannot be found. "
                               "Aborting procedure."),
            std::string::npos);
}

// A misspelled or missing section header leaves no parameter: reported, not run with nothing.
TEST(PriorFile, NoParameterIsAnError) {
  // An empty text, a comment alone, a misspelled header and a header with only blank and comment
  // lines each leave no parameter.
  for (char const* text : {"", "// only a comment\n", "[PARAMETER]\n0 N unif 0 1\n",
                           "[PARAMETERS]\n\n// none\n"}) {
    TSampleParameters p;
    std::string err;
    EXPECT_EQ(readPrior(p, text, &err), 0) << text;
    EXPECT_NE(err.find("Problem reading the parameter settings file \"test.est\""),
              std::string::npos) << text;
    EXPECT_NE(err.find("defines no parameter"), std::string::npos) << text;
  }
}

}  // namespace
