// Equations of complex parameters: each operation, conditionals, whole-name operands,
// and the errors of equations that cannot be read in full.
#include <cmath>

#include "estimation/parameters.h"
#include "paramTestUtil.h"
#include "support/TException.h"

namespace {

// Fixture reading five simple parameters in the order N1, N2, e, N10, Z, so their paramArray
// indices are 0 to 4; each test builds a complex parameter "S" and evaluates it against that
// array.
class EquationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // readPrior returns 1 on success. N10 starts with the name N1 and "e" looks like an exponent,
    // so the cases can check that operands are matched as whole names.
    ASSERT_EQ(readPrior(params, "[PARAMETERS]\n0 N1 unif 1 100\n0 N2 unif 1 100\n"
                                "0 e unif 1 2\n0 N10 unif 1 2000\n0 Z unif -1 1\n"),
              1);
    // By index: N1 = 10, N2 = 5, e = 2, N10 = 1000, Z = 0. Z = 0 gives the division by zero and
    // log of zero in NonFiniteResultsAreStored.
    double const values[] = {10, 5, 2, 1000, 0};
    for (int i = 0; i < 5; ++i) params.paramArray[i].value = values[i];
  }
  // isInt set to 1 makes the result an integer: "N1/3" gives 10 / 3 = 3.33, stored as 3.
  TParameter complexParam(char const* equation, int isInt = 0) {
    TParameter p;
    p.name = "S";
    p.isComplex = true;
    p.isInt = isInt;
    p.equation = equation;
    return p;
  }
  TSampleParameters params;
};

struct EquationCase {
  char const* equation;
  double value;
  int isInt;
};

// Worked examples: "N1%min%N2" is min(10, 5) = 5, "e*2" is 2 * 2 = 4 because e names a parameter,
// and "N1--2" is 10 - (-2) = 12.
TEST_F(EquationTest, Values) {
  EquationCase const cases[] = {
      {"N1+N2", 15, 0},          {"N1*N2", 50, 0},          {"N1/2", 5, 0},
      {"2/N1", 0.2, 0},          {"N1-N2", 5, 0},           {"-N1", -10, 0},
      {"log10(N1)", 1, 0},       {"log(N1)", std::log(10.0), 0},
      {"pow10(N2)", 1e5, 0},     {"exp(N2)", std::exp(5.0), 0},
      {"abs(-2.5)", 2.5, 0},     {"N1%min%N2", 5, 0},       {"N1%max%3", 10, 0},
      {"N1<N2?N1:N2", 5, 0},     {"N1>7?1:0", 1, 0},        {"N1!=10?1:0", 0, 0},
      {"N1>0?N1:-1", 10, 0},     {"N1/3", 3, 1},
      {"N10+N1", 1010, 0},       {"1e+5+N1", 100010, 0},    {"N1*1e-5", 1e-4, 0},
      {"e*2", 4, 0},             {"N1 * 2.5E+1", 250, 0},   {"N1--2", 12, 0},
      {"-0.5*N1", -5, 0},        {"-1e3+N1", -990, 0},      {"-2<N1?1:0", 1, 0},
  };
  for (EquationCase const& c : cases) {
    SCOPED_TRACE(c.equation);
    TParameter p = complexParam(c.equation, c.isInt);
    // No dissectEquation call comes first. The result must match both the returned value and the
    // value stored in p.value.
    EXPECT_DOUBLE_EQ(p.calcEquation(params.paramArray), c.value);
    EXPECT_DOUBLE_EQ(p.value, c.value);
  }
}

// The operand ids are indices into paramArray: N10 is 3 and N1 is 0. The lower-case name comes
// from "S".
TEST_F(EquationTest, OperandsAndSeesCurrentValues) {
  TParameter p = complexParam("N10/N1");
  p.dissectEquation(params.paramArray);
  EXPECT_EQ(p.leftParamId, 3);
  EXPECT_EQ(p.rightParamId, 0);
  EXPECT_TRUE(p.hasKnownParam);
  EXPECT_EQ(p.lowerName, my_string("s"));
  // N1 is changed after dissection and the result is 1000 / 4 = 250, so calcEquation reads the
  // current values through the ids rather than values taken at dissection.
  params.paramArray[0].value = 4;
  EXPECT_DOUBLE_EQ(p.calcEquation(params.paramArray), 250);
  TParameter numbers = complexParam("3*4");
  numbers.dissectEquation(params.paramArray);
  // A purely numeric equation dissects but has no parameter operand. The prior reader refuses this
  // case (see ReaderChecks).
  EXPECT_FALSE(numbers.hasKnownParam);
}

struct ErrorCase {
  char const* equation;
  char const* error;
};

// Every equation here must throw a TException whose message contains the given fragment. An
// equation that dissects without throwing is recorded as a failure.
TEST_F(EquationTest, Errors) {
  ErrorCase const cases[] = {
      {"N1+", "the operator '+' has no operand after it"},
      {"+N1", "the operator '+' has no left operand"},
      {"*", "no left operand"},
      {"log10(N1", "missing ')'"},
      {"log10N1", "unknown parameter \"log10N1\""},
      {"log10()", "'(' has no operand after it"},
      {"N1<N2?N1", "missing ':'"},
      {"N1<N2", "missing '?'"},
      {"N1<N2?N1:", "':' has no operand after it"},
      {"N1<=N2?1:0", "\"<=\" is not supported"},
      {"N1>=N2?1:0", "\">=\" is not supported"},
      {"N1+N2+N1", "exactly one operation"},
      {"-N1/3", "exactly one operation, and a leading minus before a parameter is the "
                "operation 0 - it)"},
      {"N1^2", "unknown parameter \"N1^2\" (there is no power operator: write A*A, or pow10 and "
               "log10)"},
      {"exp(-N1)", "-N1 after '(' negates a parameter inside an operation; define the negation "
                   "first as a complex parameter of its own (0 NEG = -N1)"},
      {"N2*-N1", "-N1 after the operator '*' negates a parameter"},
      {"N3+N1", "unknown parameter \"N3\""},
      {"$n10$*2", "unknown parameter \"$n10$\" (did you mean \"N10\"?)"},
      {"N1N2", "unknown parameter \"N1N2\""},
      {"N1+inf", "unknown parameter \"inf\""},
      {"N1+nan", "unknown parameter \"nan\""},
      {"N1+0x10", "unknown parameter \"0x10\""},
      {"N1+1e999", "out of range"},
      {"N1=N2", "unexpected '='"},
      {"N1!N2", "'!' is not followed by '='"},
      {"N1%mod%N2", "unknown operator"},
      {"N1 N2", "unknown parameter \"N1N2\""},
      {"(N1+N2)", "'(' must follow a function name"},
      {"", "Equation for parameter S is empty "},
  };
  for (ErrorCase const& c : cases) {
    SCOPED_TRACE(c.equation);
    TParameter p = complexParam(c.equation);
    CerrCapture quiet;
    try {
      p.dissectEquation(params.paramArray);
      ADD_FAILURE() << "no exception";
    } catch (TException& e) {
      EXPECT_NE(std::string(e.message.c_str()).find(c.error), std::string::npos) << e.message;
    }
  }
}

// With Z = 0, N1/Z gives +inf and log(Z) gives -inf. Neither throws, and both are kept as the
// result.
TEST_F(EquationTest, NonFiniteResultsAreStored) {
  TParameter div = complexParam("N1/Z");
  EXPECT_TRUE(std::isinf(div.calcEquation(params.paramArray)));
  TParameter lg = complexParam("log(Z)");
  EXPECT_TRUE(std::isinf(lg.calcEquation(params.paramArray)));
}

// Complex-parameter lines of a prior file.
TEST(ComplexLines, ReaderChecks) {
  struct {
    char const* line;
    char const* error;
  } const cases[] = {
      {"0 S = N1", "Equation N1 does not involve any previously defined parameter. Aborting "
                   "computations (on line 4; a parameter alone holds no operation: write N1*1)"},
      {"0 S = 3*4", "Equation 3*4 does not involve any previously defined parameter"},
      {"0 S N1+N1", "Missing \"=\" assignement of complex parameter  on line 4"},
      {"2 S = N1*2", "Incorrect value for isInt in parameter definition file "},
      {"0 S = N1+", "has no operand after it on line 4"},
      {"0 S =", "Equation for parameter S is empty  on line 4"},
      {"0 S-1 = N1*2", "Invalid parameter name \"S-1\""},
      {"0 S T = N1*2", "Invalid parameter name \"S T\" on line 4: the name contains a blank"},
      {"0 =N1*2", "has no name before \"=\""},
      {"0 S = N1*2 bounded", "\"bounded\" in the complex parameter definition on line 4: it "
                             "applies to simple parameters; a complex parameter takes output or hide"},
      {"0 S = N1*2 paramInRange", "\"paramInRange\" in the complex parameter definition on line 4"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.line);
    TSampleParameters p;
    std::string err;
    EXPECT_EQ(readPrior(p, std::string("[PARAMETERS]\n0 N1 unif 1 10\n[COMPLEX PARAMETERS]\n") +
                               c.line + "\n", &err),
              0);
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_NE(err.find("line 4"), std::string::npos) << err;
  }
}

// "output" and "hide" are whole fields; a name or equation holding them stays intact.
TEST(ComplexLines, KeywordsAreWholeFields) {
  // "OUTPUTN" and "NHIDE" contain the keywords only as parts of names, and "// comment" trails the
  // T line. The leading 1 makes OUTPUTN an integer, and "hide" turns its output off.
  TSampleParameters p;
  ASSERT_EQ(readPrior(p, "[PARAMETERS]\n0 NHIDE unif 1 10\n[COMPLEX PARAMETERS]\n"
                         "1 OUTPUTN = NHIDE/2 hide\n0 T =NHIDE*3 // comment\n"
                         "0 U=NHIDE*2 output\n0 V= NHIDE+1\n0 W =NHIDE-1\n"),
            1);
  TParameter const& a = p.paramArray[1];
  EXPECT_EQ(a.name, my_string("OUTPUTN"));
  EXPECT_EQ(a.equation, my_string("NHIDE/2"));
  EXPECT_FALSE(a.output);
  EXPECT_EQ(a.isInt, 1);
  EXPECT_EQ(p.paramArray[2].equation, my_string("NHIDE*3"));
  // The "=" may be glued to the name, to the equation or to both.
  char const* const glued[][2] = {{"U", "NHIDE*2"}, {"V", "NHIDE+1"}, {"W", "NHIDE-1"}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(p.paramArray[3 + k].name, my_string(glued[k][0]));
    EXPECT_EQ(p.paramArray[3 + k].equation, my_string(glued[k][1]));
  }
  // T has no keyword, yet it is output.
  EXPECT_TRUE(p.paramArray[2].output);
  p.paramArray[0].value = 7;
  // With NHIDE = 7, OUTPUTN = 7 / 2 = 3.5 is truncated to 3 as an integer parameter, and T = 7 * 3
  // = 21.
  p.computeComplexParameters();
  EXPECT_EQ(p.paramArray[1].value, 3);
  EXPECT_EQ(p.paramArray[2].value, 21);
}

}  // namespace
