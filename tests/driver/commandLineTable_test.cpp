// The program's answers to command lines: each case gives the arguments, the
// files present in a fresh folder, lines expected (in order, whole lines) on the
// standard output and the standard error stream, lines that must not appear on
// the error stream, whether the usage text is shown, and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cliRunner.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// One row of the table, filled in field order by the braced rows of kCases: label, arguments,
// files, expected stdout lines, expected stderr lines, the usage flag and the exit status. The
// optional list of forbidden stderr text comes last. notInErr has a default, so most rows leave it
// off and end at the status.
struct CliCase {
  // Passed to runProgram, printed by PrintTo, and returned by the instantiation's name generator
  // as the test's name. Each label must therefore be unique and use only letters, digits and
  // underscores, as gtest requires of parameter names.
  char const* label;
  // The arguments after the program name. Rows that give none, such as NoRunFile and the RunFile
  // rows, expect the program to look for brv_run.txt instead.
  std::vector<std::string> args;
  // Pairs of a relative path and its contents, written into the fresh folder before the run. A
  // path may hold a subfolder, as "sub/m.par" does for the run file rows whose first line names
  // "sub".
  Files files;
  std::vector<std::string> out;  // "{exe}" and "{dir}" are replaced
  // Matched the same way as out: whole lines, in order, with gaps allowed and the same
  // placeholders expanded. NoRunFile relies on this to expect the run's own folder through
  // "{dir}". An empty string matches an empty line.
  std::vector<std::string> err;
  // When true, stdout must hold exactly one line equal to "Usage:". When false, it must hold none.
  bool usage;
  // Compared exactly with the run's exit status. Most rows expect 1, because even an accepted
  // command line ends at the unreadable placeholder model.
  int status;
  // Substrings, not whole lines, that no stderr line may contain. NumSimsCheckedBeforeFiles uses
  // {"Unable to open"} to show that the -n check stops the run before the missing file is opened.
  // PriorWithZeroCount uses {"Unable"} to show that the run never reached kAccepted.
  std::vector<std::string> notInErr = {};
};

// gtest finds this overload through argument-dependent lookup in the same namespace. It uses it
// when it prints a parameter, so a failing row is shown by its label rather than as a byte dump of
// the struct.
void PrintTo(CliCase const& c, std::ostream* os) { *os << c.label; }

// The command line was accepted and the run began: the placeholder model files
// cannot be read as models.
char const* const kAccepted = "Unable to read input files. Exit program.";
// The version line expected on stdout for -v and --version, with exit status 0. VersionLongName
// shows that "-n x" after it does not turn the run into a refusal.
char const* const kVersion = "Brimvane2 (ver 2.0.0 - 10.12.2026)";
// The last line of a refusal of unknown options and stray arguments.
char const* const kRefused = "Aborting program: nothing was run (brimvane -h lists the options)";
// Expected on stderr for -h or --help given alone, with status 1. HelpThenVersion, where -v
// follows -h, ends with status 0 and no such line.
char const* const kNeedTemplate = "Need to specify parameter file name or template file name";

// A model file whose contents the program cannot read as a model. A command line that passes every
// check therefore ends at kAccepted with status 1, which separates acceptance from each refusal
// message.
Files const kModel{{"m.par", "model\n"}};
// A template, an estimation file with one parameter line, and a definition file. Their names match
// the -t, -e and -f/-F arguments the template rows use, so only the file a row renames (no.tpl,
// no.def, no.est) is absent.
Files const kTemplate{{"t.tpl", "tpl\n"}, {"p.est", "[PARAMETERS]\n1 N unif 10 100\n"},
                      {"d.def", "N\n20\n"}};

// 199 characters, one over the 198 that GenericNameTooLong expects as the limit. The "dir/" folder
// and ".par" extension in that row do not count toward it.
std::string const kLongStem(199, 'g');
// Exactly 198 characters. GenericNameLongest expects this stem plus ".par" to be accepted.
std::string const kStem198(198, 'g');

// Takes text by value and edits that copy. Example: "{exe} -i m.par -n 5 " becomes the
// BRIMVANE_EXE path followed by " -i m.par -n 5 ", which is how the echoed command line is
// matched.
std::string expand(std::string text, std::string const& dir) {
  // The braced list builds a temporary initializer list of pairs that lasts for the whole loop.
  // "{exe}" is handled before "{dir}", and the structured binding names each pair's key and value.
  for (auto const& [key, value] :
       {std::pair<std::string, std::string>{"{exe}", BRIMVANE_EXE}, {"{dir}", dir}}) {
    // Each search starts again at the beginning of text after a replacement, so every occurrence
    // of the key is replaced. The loop ends when find returns npos.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key))
      text.replace(at, key.size(), value);
  }
  // Text with neither placeholder comes back unchanged, so most expected lines pass through as
  // written.
  return text;
}

// Every expected line appears as a whole line, in this order.
void expectLinesInOrder(std::vector<std::string> const& actual,
                        std::vector<std::string> const& expected, std::string const& dir,
                        char const* stream) {
  // Index of the first actual line not yet consumed. It only grows, and that is what makes the
  // expected lines match in order.
  size_t next = 0;
  // For each expected line, the loop scans forward from next, skipping unrelated output. Example:
  // expected {"A", "C"} against actual {"A", "B", "C"} passes, while {"C", "A"} fails on "A"
  // because its scan starts after "C".
  for (std::string const& raw : expected) {
    // Expanded for each line so that "{dir}" becomes this run's own folder, which differs from run
    // to run.
    std::string const line = expand(raw, dir);
    while (next < actual.size() && actual[next] != line) ++next;
    // Reaching the end means the line does not appear after the previous match, even if it appears
    // earlier.
    if (next == actual.size()) {
      // A non-fatal failure, so the test body goes on to check the other stream, the usage count
      // and the forbidden text.
      ADD_FAILURE() << stream << " lacks, in order, the line \"" << line << "\"";
      // Stops after the first absent line. next is already at the end, so every later expected
      // line would only be reported absent as well.
      return;
    }
    // Steps past the matched line, so an expected line listed twice needs two occurrences.
    // HelpThenVersion relies on this for its two version lines and its two empty lines.
    ++next;
  }
}

// Joins the lines, each ending in a newline, for the trace message. An empty vector gives an empty
// string, so the trace still shows both headers.
std::string joined(std::vector<std::string> const& lines) {
  std::string text;
  for (auto const& l : lines) text += l + "\n";
  return text;
}

// Has no members of its own. It exists so that TEST_P and INSTANTIATE_TEST_SUITE_P have a suite
// type whose parameter is CliCase.
class CommandLineTable : public testing::TestWithParam<CliCase> {};

// Runs once for each row of kCases. Each comparison below is an EXPECT, so one run reports every
// way the row differs.
TEST_P(CommandLineTable, Answers) {
  CliCase const& c = GetParam();
  // The label, arguments and files go to runProgram. It returns the status, stdout and stderr as
  // vectors of lines, and the folder it ran in, which expectLinesInOrder uses for "{dir}".
  ProgramRun const run = runProgram(c.label, c.args, c.files);
  // Attaches the whole captured output to every failure in this test, so a mismatch shows what the
  // program actually printed.
  SCOPED_TRACE("stdout:\n" + joined(run.out) + "stderr:\n" + joined(run.err));
  EXPECT_EQ(run.status, c.status);
  expectLinesInOrder(run.out, c.out, run.folder, "stdout");
  expectLinesInOrder(run.err, c.err, run.folder, "stderr");
  // Counts "Usage:" lines instead of just searching for one, so the check fails if the usage text
  // is printed twice as well as if it is absent.
  int usageLines = 0;
  for (auto const& l : run.out) usageLines += l == "Usage:";
  // For HelpThenVersion, where "Usage:" is also an expected stdout line, this still requires
  // exactly one such line.
  EXPECT_EQ(usageLines, c.usage ? 1 : 0);
  // Each forbidden substring is checked against each stderr line, and the offending line is
  // streamed into the message. Because this is a substring test, "-N" in
  // ToleranceWithoutEstimation rejects any stderr line that mentions -N at all.
  for (auto const& absent : c.notInErr)
    for (auto const& l : run.err) EXPECT_EQ(l.find(absent), std::string::npos) << l;
}

// Takes the base by value, appends more after it, and returns the copy, so kPlain and kEstimate
// stay unchanged for the other rows. Example: with(kPlain, {"-B", "0"}) gives -i m.par -n 5 -B 0.
std::vector<std::string> with(std::vector<std::string> args, std::vector<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The shortest command line these rows pair with kModel to reach kAccepted. Options added through
// with() come after -n 5.
std::vector<std::string> const kPlain{"-i", "m.par", "-n", "5"};
// Gives -e without -E, and -M without -d or -m. EstimationWithoutSpectrum expects this alone to be
// refused. Rows that add -d or -m, such as EstimationDefaults, expect it accepted, unlike
// PriorWithoutCount, which has no -M.
std::vector<std::string> const kEstimate{"-t", "t.tpl", "-e", "p.est", "-n", "5", "-M", "0.01"};

// Rows are grouped by the comments inside the table, and later groups check that refusals come
// from the option parser itself. Worked limit: DataSetsBeyond32Bits expects 100000 simulations
// with 30000 bootstraps to give 100000 × 30001 = 3000100000 data sets, above 2147483647.
// DataSetsAtTheLimit gives 1 × 2147483647, exactly the largest accepted.
CliCase const kCases[] = {
    // Start, run file, echo, help and version.
    {"EchoAndHandOver", kPlain, kModel,
     {"brimvane was invoked with the following command line arguments:",
      "{exe} -i m.par -n 5 "},
     {kAccepted}, false, 1},
    {"NoRunFile", {}, {},
     {"brv was launched without any argument: attempting to read file \"brv_run.txt\""},
     {"Unable to find file \"brv_run.txt\" in current directory({dir})"}, true, 1},
    {"RunFileValid", {}, {{"brv_run.txt", "sub\n-i m.par   -qn\t5\n"}, {"sub/m.par", "x\n"}},
     {"\"brv_run.txt\" contains", "   Path: sub", "   Command line options: -i m.par   -qn\t5",
      "brimvane was invoked with the following command line arguments:",
      "{exe} -i m.par -qn 5 "},
     {kAccepted}, false, 1},
    {"RunFileEmptyPath", {}, {{"brv_run.txt", "\n-n 5\n"}}, {"   Path: "},
     {"  No path specified in file \"brv_run.txt\""}, true, 1},
    {"RunFileMissingFolder", {}, {{"brv_run.txt", "nowhere\n-n 5\n"}}, {},
     {"", "Unable to find path ", "nowhere ", " specified in file \"brv_run.txt\""}, false, 1},
    {"RunFileCarriageReturnInPath", {},
     {{"brv_run.txt", "sub\r\n-i m.par -n 5\r\n"}, {"sub/m.par", "x\n"}},
     {"   Path: sub", "{exe} -i m.par -n 5 "}, {kAccepted}, false, 1},
    {"RunFileByteOrderMark", {},
     {{"brv_run.txt", "\xEF\xBB\xBF" "sub\r\n-i m.par -n 5\r\n"}, {"sub/m.par", "x\n"}},
     {"   Path: sub", "{exe} -i m.par -n 5 "}, {kAccepted}, false, 1},
    {"RunFileBlanksAfterPath", {}, {{"brv_run.txt", "sub \t\n-i m.par -n 5\n"}, {"sub/m.par", "x\n"}},
     {"   Path: sub", "{exe} -i m.par -n 5 "}, {kAccepted}, false, 1},
    {"RunFileNoOptions", {}, {{"brv_run.txt", "sub\n\n"}, {"sub/x", ""}}, {},
     {"No options specified on command line"}, true, 1},
    {"RunFileOptionsEndInCarriageReturn", {},
     {{"brv_run.txt", "sub\n-i m.par -n 5\r\n"}, {"sub/m.par", "x\n"}},
     {"{exe} -i m.par -n 5 "}, {kAccepted}, false, 1},
    {"RunFileOptionsOnALaterLine", {},
     {{"brv_run.txt", "sub\n-i m.par -n 5\n\n-L 40 -q\n"}, {"sub/m.par", "x\n"}}, {},
     {"Line 4 of \"brv_run.txt\" holds \"-L 40 -q\": the options must all stand on line 2, the "
      "only line of options read"},
     false, 1, {kAccepted}},
    {"RunFileBlankLinesAfterTheOptions", {},
     {{"brv_run.txt", "sub\n-i m.par -n 5\n\n \t\r\n"}, {"sub/m.par", "x\n"}},
     {"{exe} -i m.par -n 5 "}, {kAccepted}, false, 1},
    {"HelpAlone", {"-h"}, {}, {"Usage:"}, {kNeedTemplate}, true, 1},
    {"HelpLongName", {"--help"}, {}, {}, {kNeedTemplate}, true, 1},
    {"Version", {"-v"}, {}, {kVersion, ""}, {}, false, 0},
    {"VersionLongName", {"--version", "-n", "x"}, {}, {kVersion}, {}, false, 0},
    {"HelpThenVersion", {"-h", "-v"}, {}, {"", kVersion, "", "Usage:", kVersion}, {}, true, 0},

    // Input route.
    {"ModelWinsOverTemplate", with(kPlain, {"-t", "bad"}), kModel, {}, {kAccepted}, false, 1},
    {"TemplateWithoutExtension", {"-t", "model.txt", "-n", "5"}, {}, {},
     {"Invalid template file name \"model.txt\". Lack of \".tpl\" extension. Exiting program."},
     false, 1},
    {"TemplateAlone", {"-t", "t.tpl", "-n", "5"}, kTemplate, {},
     {"Need to specify parameter a definition file name (-d *.def) or", "",
      "a parameter estimation file (-e *.est) if template input file is used"},
     true, 1},
    {"DefinitionAndPrior", {"-t", "t.tpl", "-f", "d.def", "-e", "p.est", "-E", "2", "-n", "5"},
     kTemplate,
     {},
     {"Cannot define both a parameter definition file name (-d *.def) and ", "",
      "a parameter estimation file (-e *.est) if template input file is used",
      "You need to specify how parameters are substituted into template file"},
     true, 1},
    {"RecomputedDefinitionAndPrior", {"-t", "t.tpl", "-F", "d.def", "-e", "p.est", "-n", "5"},
     kTemplate, {}, {kAccepted}, false, 1},
    {"PriorWithoutExtension", {"-t", "t.tpl", "-e", "p.txt", "-n", "5"}, kTemplate, {},
     {"Invalid estimation file name \"p.txt\". Lack of \".est\" extension. Exiting program."},
     false, 1},
    {"PriorWithoutCount", {"-t", "t.tpl", "-e", "p.est", "-n", "5"}, kTemplate, {},
     {"Need to specify how many estimations to perform (-E numest) when option -e is "
      "activated"},
     true, 1},
    {"PriorWithCount", {"-t", "t.tpl", "-e", "p.est", "-E", "3", "-n", "5"}, kTemplate, {},
     {kAccepted}, false, 1},
    {"PriorWithZeroCount", {"-t", "t.tpl", "-e", "p.est", "-E", "0", "-n", "5"}, kTemplate,
     {}, {}, false, 0, {"Unable"}},
    {"PriorWithCountNotANumber", {"-t", "t.tpl", "-e", "p.est", "-E", "abc", "-n", "5"},
     kTemplate, {}, {"Invalid value (abc) after -E option: it is not a number. Aborting program"},
     false, 1},
    {"NegativeEstimations", {"-t", "t.tpl", "-e", "p.est", "-E", "-2", "-n", "5"}, kTemplate,
     {}, {"Invalid value (-2) after -E option: it must be at least 0. Aborting program"}, true,
     1},
    {"HugeEstimations", {"-t", "t.tpl", "-e", "p.est", "-E", "1e12", "-n", "5"}, kTemplate, {},
     {"Invalid value (1e12) after -E option: it does not fit in a 32-bit integer. Aborting "
      "program"},
     true, 1},
    {"GenericNameTooLong", {"-i", "dir/" + kLongStem + ".par", "-n", "5"}, {}, {},
     {"Input file name \"dir/" + kLongStem +
      ".par\" is too long: without folder and extension it may have at most 198 characters. "
      "Exiting program."},
     false, 1},
    {"GenericNameLongest", {"-i", kStem198 + ".par", "-n", "5"}, {{kStem198 + ".par", "x"}},
     {}, {kAccepted}, false, 1},
    {"GenericNameEmpty", {"-i", ".par", "-n", "5"}, {{".par", "x"}}, {},
     {"Invalid input file name \".par\": it gives an empty name to the output folder. Exiting "
      "program."},
     false, 1},
    {"GenericNameDot", {"-i", "..par", "-n", "5"}, {{"..par", "x"}}, {},
     {"Invalid input file name \"..par\": it gives the name \".\" to the output folder. "
      "Exiting program."},
     false, 1},
    {"GenericNameDotDot", {"-i", "...par", "-n", "5"}, {{"...par", "x"}}, {},
     {"Invalid input file name \"...par\": it gives the name \"..\" to the output folder. "
      "Exiting program."},
     false, 1},
    {"GenericNameWithATab", {"-i", "a\tb.par", "-n", "5"}, {{"a\tb.par", "x"}}, {},
     {"Invalid input file name \"a\tb.par\": its name holds a control character (a tab, a "
      "line end), which the names of its outputs and their list cannot hold. Exiting program."},
     false, 1},
    {"GenericNameWithALineEnd", {"-i", "a\nb.par", "-n", "5"}, {{"a\nb.par", "x"}}, {},
     {"b.par\": its name holds a control character (a tab, a line end), which the names of its "
      "outputs and their list cannot hold. Exiting program."},
     false, 1},
    {"TemplateGenericNameDot", {"-t", "..tpl", "-f", "d.def", "-n", "5"}, {{"..tpl", "x"}}, {},
     {"Invalid input file name \"..tpl\": it gives the name \".\" to the output folder. "
      "Exiting program."},
     false, 1},
    {"DefinitionGenericNameDotDot", {"-t", "t.tpl", "-f", "...def", "-n", "5"}, kTemplate, {},
     {"Invalid input file name \"...def\": it gives the name \"..\" to the output folder. "
      "Exiting program."},
     false, 1},

    // Number of simulations and the other options, in the order they are checked.
    {"NoSimulations", {"-i", "m.par"}, kModel, {},
     {"Need to specify how many simulations to perform using -n option"}, true, 1},
    {"SimulationsNotInteger", {"-i", "m.par", "-n", "1.5"}, kModel, {},
     {"Need to specify how many simulations to perform after -n option"}, true, 1},
    {"SimulationsText", {"-i", "m.par", "-n", "abc"}, kModel, {},
     {"Need to specify how many simulations to perform after -n option"}, true, 1},
    {"ZeroSimulations", {"-i", "m.par", "-n", "0"}, kModel, {},
     {"Invalid number of simulation to be performed after -n option. Aborting program"}, false,
     1},
    {"NegativeSimulations", {"-i", "m.par", "-n", "-4"}, kModel, {},
     {"Invalid number of simulation to be performed after -n option. Aborting program"}, false,
     1},
    {"HugeSimulations", {"-i", "m.par", "-n", "99999999999"}, kModel, {},
     {"Invalid value (99999999999) after -n option: it does not fit in a 32-bit integer. "
      "Aborting program"},
     false, 1},
    {"NumSimsCheckedBeforeFiles", {"-i", "missing.par", "-n", "0"}, {}, {},
     {"Invalid number of simulation to be performed after -n option. Aborting program"}, false,
     1, {"Unable to open"}},
    {"HugeAscertainedDeme", with(kPlain, {"-a", "99999999999"}), kModel, {},
     {"Invalid value (99999999999) after -a option: it does not fit in a 32-bit integer. "
      "Aborting program"},
     false, 1},
    {"SnpCountNotInteger", with(kPlain, {"-s", "many"}), kModel, {},
     {"Unspecified number of SNPs to output after -s option. Aborting program."}, true, 1},
    {"NegativeSitesInMemory", with(kPlain, {"-k", "-1"}), kModel, {},
     {"Invalid value (-1) after -k option: it must be at least 0. Aborting program"}, false, 1},
    {"HugeSitesInMemory", with(kPlain, {"-k", "1e10"}), kModel, {},
     {"Invalid value (1e10) after -k option: it does not fit in a 32-bit integer. Aborting "
      "program"},
     false, 1},
    {"SitesInMemoryNotFinite", with(kPlain, {"-k", "nan"}), kModel, {},
     {"Invalid value (nan) after -k option: it is not a finite number. Aborting program"},
     false, 1},
    {"ZeroBatches", with(kPlain, {"-B", "0"}), kModel, {},
     {"Chosen no. of batches is zero, setting it to 1", kAccepted}, false, 1},
    {"NegativeBatches", with(kPlain, {"-B", "-7"}), kModel, {},
     {"Chosen no. of batches (-7) is negative, setting it to 1", kAccepted}, false, 1,
     {"zero"}},
    {"TooManyBatches", with(kPlain, {"-B", "500"}), kModel, {},
     {"Chosen no. of batches (500) is too large, setting it to maximum allowed value of 100",
      kAccepted},
     false, 1},
    {"BatchesNotInteger", with(kPlain, {"-B", "x"}), kModel, {},
     {"Invalid number of batches (x), setting it to default value of 12", kAccepted}, false,
     1},
    {"BatchesWithTrailingLetters", with(kPlain, {"-B", "12abc"}), kModel, {},
     {"Invalid number of batches (12abc), setting it to default value of 12", kAccepted},
     false, 1},
    {"HugeBatches", with(kPlain, {"-B", "3000000000"}), kModel, {},
     {"Invalid value (3000000000) after -B option: it does not fit in a 32-bit integer. "
      "Aborting program"},
     false, 1},
    {"ThreadsAboveBatches", with(kPlain, {"-c", "16"}), kModel, {},
     {"Adjusting number of threads (16) to number of defined  batches (12)", kAccepted}, false,
     1},
    {"ThreadsAboveRepairedBatches", with(kPlain, {"-c", "16", "-B", "500"}), kModel, {},
     {"Chosen no. of batches (500) is too large, setting it to maximum allowed value of 100",
      kAccepted},
     false, 1, {"Adjusting"}},
    {"ThreadsAboveChosenBatches", with(kPlain, {"--cores=9", "--numBatches", "4"}), kModel, {},
     {"Adjusting number of threads (9) to number of defined  batches (4)"}, false, 1},
    {"NegativeThreads", with(kPlain, {"-c", "-1"}), kModel, {},
     {"Invalid value (-1) after -c option: it must be at least 0. Aborting program"}, false, 1},
    {"NegativeBootstraps", with(kPlain, {"-b", "-1"}), kModel, {},
     {"Invalid value (-1) after -b option: it must be at least 0. Aborting program"}, false, 1},
    {"HugeBootstraps", with(kPlain, {"-b", "3000000000"}), kModel, {},
     {"Invalid value (3000000000) after -b option: it does not fit in a 32-bit integer. "
      "Aborting program"},
     false, 1},
    {"DataSetsBeyond32Bits", {"-i", "m.par", "-n", "100000", "-b", "30000"}, kModel, {},
     {"Invalid numbers of simulations (-n 100000) and bootstraps (-b 30000): they give "
      "3000100000 data sets, more than the 2147483647 allowed. Aborting program"},
     false, 1},
    {"DataSetsAtTheLimit", {"-i", "m.par", "-n", "1", "-b", "2147483646"}, kModel, {}, {kAccepted},
     false, 1},
    {"HugeSeed", with(kPlain, {"-r", "1e30"}), kModel, {},
     {"Invalid value (1e30) after -r option: it is too large for a seed (at most "
      "9200000000000000000). Aborting program"},
     false, 1},
    {"SeedBeyond32Bits", with(kPlain, {"-r", "-5000000000"}), kModel, {}, {kAccepted}, false,
     1},
    {"SeedWithAFraction", with(kPlain, {"-r", "13.7"}), kModel, {},
     {"Invalid value (13.7) after -r option: it is not an integer. Aborting program"}, false,
     1},
    {"SeedInExponentForm", with(kPlain, {"-r", "1e3"}), kModel, {}, {kAccepted}, false, 1,
     {"Invalid"}},

    // Input files.
    {"MissingModel", {"-i", "missing.par", "-n", "5"}, {}, {},
     {"Unable to open input file (missing.par)"}, false, 1},
    {"MissingTemplate", {"-t", "no.tpl", "-f", "d.def", "-n", "5"}, kTemplate, {},
     {"Unable to open input file (no.tpl). Exiting program."}, false, 1},
    {"MissingTemplateAndDefinition", {"-t", "no.tpl", "-f", "no.def", "-n", "5"}, {}, {},
     {"Unable to open input file (no.tpl). Exiting program.",
      "Unable to open input file (no.def). Exiting program."},
     false, 1},
    {"RecomputeWithoutPrior", {"-t", "t.tpl", "-F", "d.def", "-n", "5"}, kTemplate, {},
     {"Need an est file to be able to recompute complex parameters from def file"}, false, 1},
    {"MissingPrior", {"-t", "t.tpl", "-e", "no.est", "-E", "2", "-n", "5"}, kTemplate, {},
     {"Unable to open input file (no.est)"}, false, 1},
    {"MissingDefinition", {"-t", "t.tpl", "-f", "no.def", "-n", "5"}, kTemplate, {},
     {"Unable to open input file (no.def). Exiting program."}, false, 1},

    // Estimation and repetitions.
    {"EstimationWithoutTemplate", with(kPlain, {"-M", "0.01", "-d"}), kModel, {},
     {"Brent minimization procedure requires the presence of \"est\" and \"tpl\" files,",
      " which are not found here"},
     false, 1},
    {"EstimationWithoutSpectrum", kEstimate, kTemplate, {},
     {"Brent minimization procedure (-M) requires the computation of a derived (-d) or minor "
      "(-m) allele frequency spectrum, and neither option is given"},
     false, 1},
    {"EstimationDefaults", with(kEstimate, {"-d"}), kTemplate, {},
     {"Unspecified maximum number of simulation to perform. Setting it to -n option",
      "Unspecified maximum number of loops to perform. Setting it to 20", kAccepted},
     false, 1, {"Unspecified number of loops"}},
    {"EstimationRepairs",
     with(kEstimate, {"-m", "-w", "0.5", "-N", "0", "-l", "0", "-L", "4"}), kTemplate, {},
     {"Warning: parameter -w set to too large value. Resetting it to max value of 0.1",
      "Invalid maximum number of simulation to perform. Setting it to -n option",
      "Unspecified number of loops to perform. Setting it to 10",
      "Maximum number of loops is smaller than minimum number of loops. Setting max to min",
      kAccepted},
     false, 1},
    {"EstimationSmallTolerance", with(kEstimate, {"-d", "-w", "1e-9", "-L", "30"}), kTemplate,
     {},
     {"Warning: parameter -w set to too small value. Resetting it to min value of 1e-5",
      kAccepted},
     false, 1},
    {"NegativeMaxSimulations", with(kEstimate, {"-d", "-N", "-1"}), kTemplate, {},
     {"Invalid value (-1) after -N option: it must be at least 0. Aborting program"}, false, 1},
    {"ToleranceWithoutEstimation", with(kPlain, {"-w", "0.5", "-N", "-1"}), kModel, {},
     {kAccepted}, false, 1, {"Warning", "-N"}},
    {"Repetitions", with(kPlain, {"-R", "3"}), kModel, {}, {kAccepted}, false, 1},
    {"ZeroRepetitions", with(kPlain, {"-R", "0"}), kModel, {},
     {"Invalid value (0) after -R option: it must be at least 1. Aborting program"}, false, 1},
    {"RepetitionsOnTemplate", {"-t", "t.tpl", "-f", "d.def", "-n", "5", "-R", "0"}, kTemplate,
     {"Cannot use the -R option when -t option or -d options are used. Use -E option in that "
      "case"},
     {kAccepted}, false, 1},

    // Parser forms on the real command line.
    {"GluedValue", {"-i", "m.par", "-n5"}, kModel, {}, {kAccepted}, false, 1},
    {"ValueAfterEquals", {"-i", "m.par", "-n=5"}, kModel, {}, {kAccepted}, false, 1},
    {"LongNameEquals", {"--ifile=m.par", "--numsims=5"}, kModel, {}, {kAccepted}, false, 1},
    {"LongNameNextArgument", {"--ifile", "m.par", "--numsims", "5"}, kModel, {}, {kAccepted},
     false, 1},
    {"Cluster", {"-i", "m.par", "-qdn", "5"}, kModel, {}, {kAccepted}, false, 1},
    {"ClusterSwallowsRest", {"-i", "m.par", "-qn5d"}, kModel, {},
     {"Need to specify how many simulations to perform after -n option"}, true, 1},
    {"UnknownOptionsRefused", {"-i", "m.par", "--bogus", "-Z", "extra", "-n", "5"}, kModel, {},
     {"Unknown option --bogus: the program has no such option",
      "Unknown option -Z: the program has no such option",
      "Unexpected argument \"extra\" after the unknown option -Z", kRefused},
     false, 1, {"Unable"}},
    {"ValueAtTheEnd", {"-i", "m.par", "-n"}, kModel, {},
     {"Missing value after -n option: it is the last argument. Aborting program"}, false, 1},

    // Arguments a user mistypes: unknown ones and arguments that are no option's
    // value are refused before anything else; a value that is missing or not a
    // number is refused naming the option.
    {"UnknownLongOptionEvenWhenQuiet", with(kPlain, {"-q", "--dfs", "--foo=3"}), kModel, {},
     {"Unknown option --dfs (did you mean --dsfs?): the program has no such option",
      "Unknown option --foo in --foo=3: the program has no such option", kRefused},
     false, 1, {"Unable"}},
    {"UnknownLetterInCluster", {"-i", "m.par", "-qZn", "5"}, kModel, {},
     {"Unknown option -Z in -qZn: the program has no such option", kRefused}, false, 1,
     {"Unable"}},
    {"LoneDashes", with(kPlain, {"-", "--"}), kModel, {},
     {"Unknown option -: the program has no such option",
      "Unknown option --: the program has no such option", kRefused},
     false, 1, {"Unable"}},
    {"UnknownOptionInRunFile", {}, {{"brv_run.txt", "sub\n-i m.par --dfs -n 5 x\n"},
                                    {"sub/m.par", "x\n"}},
     {}, {"Unknown option --dfs (did you mean --dsfs?): the program has no such option",
          "Unexpected argument \"x\": it is the value of no option", kRefused},
     false, 1, {"Unable"}},
    {"UnknownOptionWithVersion", {"--dfs", "-v"}, {}, {},
     {"Unknown option --dfs (did you mean --dsfs?): the program has no such option"}, false, 1},
    {"StopCriterionLeftOutBeforeAnOption", with(kEstimate, {"-d", "-M", "-L", "40"}), kTemplate,
     {}, {"Unspecified maximum number of simulation to perform. Setting it to -n option",
          kAccepted},
     false, 1, {"Missing", "Unspecified maximum number of loops"}},
    {"SimulationsTakenByTheNextOption", {"-i", "m.par", "-n", "-d"}, kModel, {},
     {"Missing value after -n option: it is followed by the option -d. Aborting program"},
     false, 1},
    {"BatchesTakenByTheNextOption", with(kPlain, {"-B", "--cores", "2"}), kModel, {},
     {"Missing value after -B option: it is followed by the option --cores. Aborting program"},
     false, 1, {"Invalid number of batches", "follows no option"}},
    {"UnknownOptionWithAMissingValue", {"-i", "m.par", "-Z", "-n"}, kModel, {},
     {"Unknown option -Z: the program has no such option", kRefused}, false, 1, {"Missing"}},
    {"LongNameAtTheEnd", {"-i", "m.par", "-n", "5", "--numboot"}, kModel, {},
     {"Missing value after --numboot option: it is the last argument. Aborting program"}, false,
     1},
    {"ClusterAtTheEnd", {"-i", "m.par", "-qn"}, kModel, {},
     {"Missing value after -n option: it is the last argument. Aborting program"}, false, 1},
    {"TextOptionAtTheEnd", with(kPlain, {"-o"}), kModel, {},
     {"Missing value after -o option: it is the last argument. Aborting program"}, false, 1},
    {"EmptyValue", with(kPlain, {"--seed="}), kModel, {},
     {"Missing value after -r option: its value is empty. Aborting program"}, false, 1},
    {"TrailingGarbage", with(kPlain, {"-b", "10x"}), kModel, {},
     {"Invalid value (10x) after -b option: it is not a number. Aborting program"}, false, 1},
    {"NumberTrailingGarbage", with(kPlain, {"-k", "100k"}), kModel, {},
     {"Invalid value (100k) after -k option: it is not a number. Aborting program"}, false, 1},
    {"IntegerOptionGivenAFraction", with(kEstimate, {"-d", "-l", "2.5"}), kTemplate, {},
     {"Invalid value (2.5) after -l option: it is not an integer. Aborting program"}, false, 1},
    {"ThreadsNotANumber", with(kPlain, {"-c", "x"}), kModel, {},
     {"Invalid value (x) after -c option: it is not a number. Aborting program"}, false, 1},
    {"StopCriterionNotANumber", with(kEstimate, {"-d", "--maxlhood=tiny"}), kTemplate, {},
     {"Invalid value (tiny) after -M option: it is not a number. Aborting program"}, false, 1},
    {"WordAfterStopCriterionLeftOut", with(kEstimate, {"-d", "-M", "tiny"}), kTemplate, {},
     {"Unexpected argument \"tiny\" after -M, whose value can only be a number", kRefused},
     false, 1},
    {"ToleranceNotFinite", with(kEstimate, {"-d", "-w", "nan"}), kTemplate, {},
     {"Invalid value (nan) after -w option: it is not a finite number. Aborting program"}, false,
     1},
    {"UnusedOptionStillChecked", with(kPlain, {"-w", "0.0l"}), kModel, {},
     {"Invalid value (0.0l) after -w option: it is not a number. Aborting program"}, false, 1},
    {"NegativeSeedIsAValue", with(kPlain, {"-r", "-5"}), kModel, {}, {kAccepted}, false, 1,
     {"Warning", "Missing"}},
    {"NegativeSnpCountIsAValue", with(kPlain, {"-s", "-3"}), kModel, {}, {kAccepted}, false, 1,
     {"Warning", "Missing"}},
    {"SimulationsWithGarbageKeepTheirMessage", {"-i", "m.par", "-n", "10x"}, kModel, {},
     {"Need to specify how many simulations to perform after -n option"}, true, 1},
};

// Registers one Answers test per row under the prefix "Cases", named by the lambda below. A
// failing row is therefore reported as Cases/CommandLineTable.Answers/<label>.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTable, testing::ValuesIn(kCases),
                         [](testing::TestParamInfo<CliCase> const& info) {
                           // gtest requires the name generator to return std::string, so the row's
                           // char pointer label is copied into one.
                           return std::string(info.param.label);
                         });

}  // namespace
