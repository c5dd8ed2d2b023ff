// Template substitution, value texts, definition files and the settings' template routes.
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "estimation/parameters.h"
#include "estimation/templates.h"
#include "model/simSettings.h"
#include "paramTestUtil.h"
#include "support/TException.h"
#include "support/UniqueRandom.h"
#include "model/globals.h"

namespace {

// A template, parallel lists of names and values, and the text expected after substitution.
struct SubstitutionCase {
  char const* text;
  std::vector<std::string> names, values;
  char const* expected;
};

TEST(Substitution, Cases) {
  // An inserted value is not searched again, so "e+e" stays as it is. Names match inside words as
  // well, as in xNy. An empty name is skipped and does not match everywhere.
  SubstitutionCase const cases[] = {
      // The longer name wins whatever the column order.
      {"N=NPOP NPOPX", {"NPOP", "NPOPX"}, {"1000", "5"}, "N=1000 5"},
      {"N=NPOP NPOPX", {"NPOPX", "NPOP"}, {"5", "1000"}, "N=1000 5"},
      // An inserted value is never searched again.
      {"T e\n", {"e", "T"}, {"2", "1.00000000e+03"}, "1.00000000e+03 2\n"},
      {"e", {"e"}, {"e+e"}, "e+e"},
      // Names match inside words and case-sensitively.
      {"xNy NN n", {"N"}, {"5"}, "x5y 55 n"},
      {"T1 T T10", {"T10", "T", "T1"}, {"c", "a", "b"}, "b a c"},
      {"A B", {"", "A"}, {"z", "1"}, "1 B"},
  };
  for (SubstitutionCase const& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case is checked on its own, labelled by its template.
    EXPECT_EQ(substituteParameters(c.text, c.names, c.values), c.expected);
  }
}

TEST(Substitution, LongTemplateIsNotTruncated) {
  std::string text;
  // 40000 copies of the 5-character "NPOP " make 200000 characters.
  for (int i = 0; i < 40000; ++i) text += "NPOP ";  // 200000 characters
  text += "END";
  std::string out = substituteParameters(text, {"NPOP"}, {"1.00000000e+03"});
  // Each NPOP grows from 4 to 14 characters, so each copy takes 15: 40000 * 15 + 3 for END.
  EXPECT_EQ(out.size(), 40000u * 15u + 3u);
  EXPECT_EQ(out.substr(out.size() - 18), "1.00000000e+03 END");
}

TEST(ValueTexts, IntegerAndRealFormats) {
  TParameter p;
  p.name = "N";
  p.isInt = 1;
  struct {
    double value;
    char const* text;
  } const ints[] = {{12.9, "12"}, {-3.7, "-3"}, {5e12, "5000000000000"}, {0, "0"}};
  for (auto const& c : ints) {
    p.value = c.value;
    // Integer values are cut toward zero, so -3.7 gives -3 and not -4. 5e12 is written out in
    // full, with no exponent.
    EXPECT_EQ(paramValueText(p), c.text);
  }
  // Values too large for an integer, and NaN, throw TException rather than giving a wrong text.
  for (double bad : {1e19, -1e300, std::nan("")}) {
    p.value = bad;
    EXPECT_THROW(paramValueText(p), TException);
  }
  p.isInt = 0;
  p.value = 0.5;
  // Real values are written with eight digits after the point, in exponent form.
  EXPECT_EQ(paramValueText(p), "5.00000000e-01");
  p.value = 2.5e-8;
  EXPECT_EQ(paramValueText(p), "2.50000000e-08");
}

// Reads a definition text and returns the TException message, or an empty string when it reads
// without error.
std::string readError(std::string const& def, bool recompute, TSampleParameters& params) {
  std::istringstream in(def);
  TDefinitionTable table;
  try {
    readDefinitionTable(in, "runs.def", recompute, params, table);
  } catch (TException& e) {
    return e.message.c_str();
  }
  return "";
}

// Rows as written, whether lines end in "\r\n" or a lone "\r", and after the
// byte-order mark of a file saved by a spreadsheet.
TEST(DefinitionFile, RowsAsWritten) {
  // The three texts use CRLF with no final line end, bare CR, and a byte-order mark. Blank and
  // whitespace-only lines are skipped.
  for (char const* text : {"A\tB\r\n1 2\r\n\n  \n3 4e-8", "A\tB\r1 2\r\r  \r3 4e-8\r",
                           "\xEF\xBB\xBF" "A\tB\r\n1 2\r\n3 4e-8\r\n"}) {
    std::istringstream in(text);
    TSampleParameters none;
    TDefinitionTable table;
    readDefinitionTable(in, "runs.def", false, none, table);
    ASSERT_EQ(table.names, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0].values[1], my_string("2"));
    EXPECT_EQ(table.rows[1].values[0], my_string("3"));
    // Values keep their text as written: 4e-8 is not reformatted.
    EXPECT_EQ(table.rows[1].values[1], my_string("4e-8"));
  }
}

// Malformed definition files: the message names the file, the line and, for a
// value, its row and column, before any model is generated from it.
struct BadDefinition {
  char const* def;
  // When part is false, the whole message must match exactly.
  char const* error;  // the whole message, or a part of it when `part`
  bool part;
};

class DefinitionFileErrors : public ::testing::TestWithParam<BadDefinition> {};

TEST_P(DefinitionFileErrors, NameTheFileAndPlace) {
  TSampleParameters none;
  std::string const error = readError(GetParam().def, false, none);
  if (GetParam().part)
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
  else
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefinitionFileErrors,
    ::testing::Values(
        BadDefinition{"A B\n1 2\n3\n",
                      "Definition file \"runs.def\", line 3: 1 value(s) for 2 column(s)", false},
        BadDefinition{"A B\n\n1 2 3\n",
                      "Definition file \"runs.def\", line 3: 3 value(s) for 2 column(s)", false},
        BadDefinition{"A B A\n1 2 3\n", "\"A\" appears twice", true},
        BadDefinition{"\n\n", "holds no column names", true},
        BadDefinition{"A B\n1 2\n\n3 abc\n",
                      "Definition file \"runs.def\", line 4: value row 2, column 2 (B): the value "
                      "\"abc\" is not a finite number",
                      false},
        BadDefinition{"A B\n1,5 2\n", "line 2: value row 1, column 1 (A): the value \"1,5\"",
                      true},
        BadDefinition{"A B\n1 nan\n", "column 2 (B): the value \"nan\" is not a finite number",
                      true},
        BadDefinition{"A B\n1e999 2\n", "column 1 (A): the value \"1e999\" is not a finite",
                      true}));

class RecomputeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three simple parameters (A, B, M) and four complex ones. R divides by B, and K is an integer
    // product.
    ASSERT_EQ(readPrior(params, "[PARAMETERS]\n0 A unif 0 10\n1 B unif 0 10\n0 M logunif 1e-9 1e-7\n"
                                "[COMPLEX PARAMETERS]\n0 S = A+B\n0 R = A/B\n0 MU = M*2.5\n"
                                "1 K = A*B\n"),
              1);
  }
  TSampleParameters params;
};

// Columns map to parameters by name; complex values are recomputed and written "%.8e".
TEST_F(RecomputeTest, ComplexParametersRecomputed) {
  // The columns come in any order, and a complex column given in the file (S = 99) is replaced by
  // its recomputed value.
  std::istringstream in("B M A S\n2 1e-8 1 99\n4 2e-9 3.5 0\n");
  TDefinitionTable table;
  readDefinitionTable(in, "runs.def", true, params, table);
  // The table takes the prior order, simple parameters and then complex ones, not the column order
  // of the file.
  ASSERT_EQ(table.names, (std::vector<std::string>{"A", "B", "M", "S", "R", "MU", "K"}));
  ASSERT_EQ(table.rows.size(), 2u);
  // For A=1, B=2, M=1e-8: S = 3, R = 0.5, MU = 2.5e-8 and the integer K = 2. Simple values keep
  // their text as written.
  char const* const first[] = {"1", "2", "1e-8", "3.00000000e+00", "5.00000000e-01",
                               "2.50000000e-08", "2"};
  // For A=3.5, B=4: S = 7.5, R = 0.875, MU = 5e-9 and K = 14.
  char const* const second[] = {"3.5", "4", "2e-9", "7.50000000e+00", "8.75000000e-01",
                                "5.00000000e-09", "14"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(table.rows[0].values[i], my_string(first[i])) << i;
    EXPECT_EQ(table.rows[1].values[i], my_string(second[i])) << i;
  }
  // paramArray[3] is S, so the last row read leaves 3.5 + 4 = 7.5 in it.
  EXPECT_DOUBLE_EQ(params.paramArray[3].value, 7.5);  // values of the last row stay
  // A run of the first row starts from its values, an integer one truncated.
  table.rows[0].values[1] = "2.7";
  params.takeRowValues(table.rows[0]);
  double const start[] = {1, 2, 1e-8, 3, 0.5, 2.5e-8, 2};
  for (int i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(params.paramArray[i].value, start[i]) << i;
}

// B = 0 makes R = A/B infinite. 1e10 * 1e10 = 1e20 is too large for the integer K.
TEST_F(RecomputeTest, Errors) {
  struct {
    char const* def;
    char const* error;
  } const cases[] = {
      {"A B\n1 2\n", "line 1: no column for the simple parameter M"},
      {"A B M X\n1 2 3 4\n", "line 1: the column \"X\" names no parameter of the prior file"},
      {"A B M\n1 x 3\n", "line 2: value row 1, column 2 (B): the value \"x\" is not a finite number"},
      {"A B M\n1 0 1e-8\n", "line 2: the complex parameter R = A/B is inf, not a finite number"},
      {"A B M\n1 2\n", "line 2: 2 value(s) for 3 column(s)"},
      {"A B M\n1e10 1e10 1e-8\n", "line 2: Value 1e+20 of integer parameter K"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.def);
    // readError runs a second time only to print the full message when the check fails.
    EXPECT_NE(readError(c.def, true, params).find(c.error), std::string::npos)
        << readError(c.def, true, params);
  }
}

// The settings' routes, with files in a fresh folder.
class SettingsRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new folder for each test, so files from other tests cannot be read here.
    dir = freshTempDir();
    consoleOutput = false;
  }
  std::string write(std::string const& name, std::string const& text) {
    std::string path = dir + "/" + name;
    // Binary mode keeps the text's line ends as they are.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string read(std::string const& path) {
    std::string text;
    EXPECT_TRUE(readTextFile(path, text));
    return text;
  }
  std::string dir;
};

TEST_F(SettingsRoutes, DefinitionFileToModelFiles) {
  std::string est = write("m.est", "[PARAMETERS]\n1 NPOP unif 10 100\n0 T unif 1 2\n"
                                   "[COMPLEX PARAMETERS]\n0 HALF = NPOP/2\n");
  std::string def = write("m.def", "T NPOP\n1.5 40\n2 60\n");
  std::string tpl = write("m.tpl", "//FREQ model\nsize NPOP half HALF time T\n");
  TSimSettings s;
  ASSERT_EQ(s.readEstimationFile(my_string(est.c_str())), 1);
  CerrCapture quiet;
  // The third argument asks for the complex parameters to be recomputed, so HALF is added as a
  // third column.
  ASSERT_TRUE(s.readDefinitionFile(my_string(def.c_str()), my_string(tpl.c_str()), true));
  EXPECT_EQ(s.numParamColumns, 3);
  EXPECT_EQ(s.numValueRows, 2);
  std::ostringstream head, row;
  s.writeParametersFromDef(head, -1);
  // Row 1 is the second data row: NPOP 60 and T 2, so HALF = 60/2 = 30 in %.8e form.
  s.writeParametersFromDef(row, 1);
  EXPECT_EQ(head.str(), "NPOP\tT\tHALF");
  EXPECT_EQ(row.str(), "60\t2\t3.00000000e+01");
  // The model of a row is made in memory, from the template text read once.
  ASSERT_TRUE(s.createParFileFromTemplateFile(my_string(tpl.c_str()), 0));
  EXPECT_EQ(s.modelText, "//FREQ model\nsize 40 half 2.00000000e+01 time 1.5\n");
  // Only rows 0 and 1 exist, so row 2 is refused.
  EXPECT_FALSE(s.createParFileFromTemplateFile(my_string(tpl.c_str()), 2));
  TSimSettings missing;
  EXPECT_FALSE(missing.createParFileFromTemplateFile(my_string((dir + "/none.tpl").c_str()), 0));
  // The static flag is cleared before and after, so it shows only what scanning a template with a
  // FREQ line sets.
  TSimSettings::isFREQData = false;
  s.scanTplFile(tpl.c_str());
  EXPECT_TRUE(TSimSettings::isFREQData);
  TSimSettings::isFREQData = false;
}

TEST_F(SettingsRoutes, DefinitionFileWithoutPriorsAndErrors) {
  std::string def = write("plain.def", "A B\n1 2\n\n3 4\n");
  TSimSettings s;
  // Without a template name or recomputing, the columns are taken as they stand, and the blank
  // line is skipped.
  ASSERT_TRUE(s.readDefinitionFile(my_string(def.c_str()), my_string(""), false));
  EXPECT_EQ(s.numParamColumns, 2);
  EXPECT_EQ(s.numValueRows, 2);
  std::string bad = write("bad.def", "A B\n1 2\n3 4 5\n");
  TSimSettings t;
  CerrCapture capture;
  EXPECT_FALSE(t.readDefinitionFile(my_string(bad.c_str()), my_string(""), false));
  // The report names the file by the path it was given and the line of the three-value row.
  EXPECT_NE(capture.str().find("Error message : Definition file \"" + bad + "\", line 3"),
            std::string::npos)
      << capture.str();
  EXPECT_FALSE(t.readDefinitionFile(my_string((dir + "/none.def").c_str()), my_string(""), false));
}

// In memory and with the best values on disk, the template given by an absolute path.
TEST_F(SettingsRoutes, InMemoryRoute) {
  // 250000 characters before NPOP, to check that a large template is not cut short.
  std::string tpl = write("big.tpl", std::string(250000, 'x') + " NPOP\n");
  TSimSettings s;
  s.tplFileName = tpl.c_str();
  s.tplParFileName = (dir + "/big.par").c_str();
  // The settings are filled in directly, in place of reading a prior file and a definition file.
  s.paramNames.edit().Add(my_string("NPOP"));
  s.numParamColumns = 1;
  TParamValues row(1);
  row.values[0] = "123";
  ASSERT_EQ(s.createParFileFromTemplateFileNew(row, false), 1);
  // Replacing " NPOP\n" (6 characters) with " 123\n" (5) gives 250005.
  EXPECT_EQ(s.modelText.size(), 250000u + 5u);
  EXPECT_EQ(s.modelText.substr(250000), " 123\n");
  row.values[0] = "7";
  ASSERT_EQ(s.createParFileFromTemplateFileNew(row, false), 1);  // template kept in memory
  EXPECT_EQ(s.modelText.substr(250000), " 7\n");
  // The expected name drops the folder and puts _maxL before .par.
  EXPECT_EQ(maxLParFileName(s.tplParFileName.c_str()), "big_maxL.par");
  TSimSettings missing;
  missing.tplFileName = (dir + "/none.tpl").c_str();
  EXPECT_EQ(missing.createParFileFromTemplateFileNew(row, false), 0);
}

TEST_F(SettingsRoutes, DrawnRows) {
  std::string est = write("d.est", "[PARAMETERS]\n1 N unif 10 100\n0 T logunif 1 10\n");
  TSimSettings s;
  // With no parameters read, drawing has no columns to fill and fails.
  EXPECT_FALSE(s.drawParametersFromDistributions());  // no columns yet
  s.numValueRows = 3;
  // numValueRows is set to 3, yet one drawn row is expected.
  ASSERT_EQ(s.readEstimationFile(my_string(est.c_str())), 1);
  auto g = std::make_unique<GlobalRandom>();
  // A fixed seed, so the draw is the same on every run.
  g->InitializeGenerator(11);
  s.demeCollection.randomGenerator = g.get();
  ASSERT_TRUE(s.drawParametersFromDistributions());
  ASSERT_EQ(s.paramValueRows->numElems, 1);
  TParamValues const& row = *s.paramValueRows->elems[0];
  ASSERT_EQ(row.size(), 2);
  // Each drawn value is stored as the same text paramValueText gives for that parameter.
  EXPECT_EQ(row.values[0], my_string(paramValueText(s.parameters.paramArray[0]).c_str()));
  EXPECT_EQ(row.values[1], my_string(paramValueText(s.parameters.paramArray[1]).c_str()));
  // g is declared after s, so it is destroyed first. Clearing the pointer keeps s from holding a
  // pointer to a freed generator.
  s.demeCollection.randomGenerator = nullptr;
}

}  // namespace

namespace {

// Terms are evaluated left to right without precedence; unknown terms are errors.
TEST(ComputeParamValue, LeftToRight) {
  MY_TArrayAsVector<my_string> names;
  names.Add(my_string("A"));
  names.Add(my_string("B"));
  // Index 2 holds an expression over the named columns. Index 3 names C, which has no value.
  names.Add(my_string("[=A+B*2]"));
  names.Add(my_string("[=A+C]"));
  my_string texts[] = {my_string("2"), my_string("3")};
  // A=2 and B=3. Read left to right, (2+3)*2 = 10; with precedence it would be 8.
  EXPECT_EQ(computeParamValue(names, 2, texts, 2), my_string("1.00000000e+01"));
  // C is not among the two columns with values, so its term is unknown and throws.
  EXPECT_THROW(computeParamValue(names, 3, texts, 2), TException);
}

}  // namespace
