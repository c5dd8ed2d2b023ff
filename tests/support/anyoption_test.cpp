/*
 * Exercises the AnyOption parser of command arguments and option files, mostly through
 * parameterized tables. For each row, the words become an owned argument vector and the
 * driver-like sample options are registered. processCommandArgs then runs once, and the values,
 * flags and records of unknown options, positional words, a missing value and stray words are
 * compared with the row. Other tests cover options accepted in only one place, many registrations,
 * the mode without POSIX, usage printing and "name : value" option files.
 */
#include "tests/support/scratchFolders.h"
#include "support/anyoption.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// An argument vector that owns its texts.
struct Args {
  // The program name goes first because element 0 is the program, as in main's argv; no table row
  // ever sees "prog" among positional words. Pointers are taken only after the insert, which could
  // move the strings, and a null pointer closes the list as argv does.
  explicit Args(std::vector<std::string> words) : texts(std::move(words)) {
    texts.insert(texts.begin(), "prog");
    for (auto& t : texts) pointers.push_back(&t[0]);
    pointers.push_back(nullptr);
  }
  // Counts the program name but not the closing null, so {"-n", "5"} gives 3.
  int argc() const { return static_cast<int>(texts.size()); }
  char** argv() { return pointers.data(); }
  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

// The registrations the driver's options look like.
void registerSample(AnyOption& opt) {
  // The digit '0' is registered as a flag letter, so later rows can check that "-0" is read as
  // this flag and not as a value.
  opt.setFlag("dsfs", 'd');
  opt.setFlag("quiet", 'q');
  opt.setOption("numsims", 'n');
  opt.setFlag("removeZeroSFS", '0');
}

// The sample registrations parsed once over an argument vector that lives
// as long as the values read from it.
struct SampleParse {
  // Members are built in declaration order, so args exists before its pointers reach
  // processCommandArgs and outlives opt.
  explicit SampleParse(std::vector<std::string> words) : args(std::move(words)) {
    registerSample(opt);
    opt.processCommandArgs(args.argc(), args.argv());
  }
  Args args;
  AnyOption opt;
};

struct ParseCase {
  std::vector<std::string> args;
  char const* n;  // expected value of -n, null when unset
  bool d;
  bool q;
};

class ParseForms : public testing::TestWithParam<ParseCase> {};

// Reading -n and -d both by letter and by name checks that either spelling reaches the same entry.
TEST_P(ParseForms, GiveExpectedValuesAndFlags) {
  ParseCase const& c = GetParam();
  SampleParse parse(c.args);
  AnyOption& opt = parse.opt;
  char const* n = opt.getValue('n');
  if (c.n == nullptr) {
    EXPECT_EQ(n, nullptr);
  } else {
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n, c.n);
    EXPECT_STREQ(opt.getValue("numsims"), c.n);  // letter and name share a slot
  }
  EXPECT_EQ(opt.getFlag('d'), c.d);
  EXPECT_EQ(opt.getFlag("dsfs"), c.d);
  EXPECT_EQ(opt.getFlag('q'), c.q);
}

// Traced rows: "-dn50q" gives n "50q" with q unset, since the rest of a cluster after a
// value-taking letter is its value. "--numsims=" sets an empty value, while a bare "--numsims"
// leaves it null. Repeating -n keeps the last value, 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseForms,
    testing::Values(
        ParseCase{{"-n", "1000"}, "1000", false, false},
        ParseCase{{"-n1000"}, "1000", false, false},
        ParseCase{{"-n=1000"}, "1000", false, false},
        ParseCase{{"-n= =7"}, "7", false, false},  // blanks and '=' skipped
        ParseCase{{"--numsims", "1000"}, "1000", false, false},
        ParseCase{{"--numsims=1000"}, "1000", false, false},
        ParseCase{{"-dqn", "50"}, "50", true, true},
        ParseCase{{"-dn50q"}, "50q", true, false},
        ParseCase{{"--numsims="}, "", false, false},
        ParseCase{{"--numsims"}, nullptr, false, false},
        ParseCase{{"-n"}, nullptr, false, false},
        ParseCase{{"-n", "-d"}, nullptr, true, false},  // an option is never a value
        ParseCase{{"--numsims", "--quiet"}, nullptr, false, true},
        ParseCase{{"-n", "-5"}, "-5", false, false},  // a negative number is a value
        ParseCase{{"--quiet=no"}, nullptr, false, true},
        ParseCase{{"--foo", "-x", "-d"}, nullptr, true, false},
        ParseCase{{"-", "--", "=", "-q"}, nullptr, false, true},
        ParseCase{{"--=numsims", "5"}, nullptr, false, false},
        ParseCase{{"--NUMSIMS=5"}, nullptr, false, false},  // case-sensitive
        ParseCase{{"-n", "1", "-n", "2"}, "2", false, false},
        ParseCase{{"pos1", "-q", "pos2"}, nullptr, false, true},
        // A long name after one dash is not read as its letters (-q -u -i et).
        ParseCase{{"-quiet", "-n", "5"}, "5", false, false},
        ParseCase{{"-numsims=5"}, nullptr, false, false}));

// What a parse ignores or leaves incomplete is recorded for the caller; the
// values are those of the table above.
struct IgnoredCase {
  std::vector<std::string> args;
  std::vector<std::string> unknown;  // "option|argument"
  std::vector<std::string> positional;
  // The option as written in the argument, "-n" even for the cluster "-dn", or "" when none lacks
  // its value.
  char const* withoutValue;
};

class IgnoredArguments : public testing::TestWithParam<IgnoredCase> {};

TEST_P(IgnoredArguments, AreRecorded) {
  IgnoredCase const& c = GetParam();
  SampleParse parse(c.args);
  AnyOption& opt = parse.opt;
  std::vector<std::string> unknown;
  // An unknown letter in a cluster is reported with the whole word it came from, so "-qZdY" yields
  // "-Z|-qZdY" and "-Y|-qZdY".
  for (auto const& u : opt.unknownOptions()) unknown.push_back(u.option + "|" + u.argument);
  EXPECT_EQ(unknown, c.unknown);
  std::vector<std::string> positional;
  for (int i = 0; i < opt.getArgc(); ++i) positional.push_back(opt.getArgv(i));
  EXPECT_EQ(positional, c.positional);
  EXPECT_EQ(opt.optionWithoutValue(), c.withoutValue);
}

// "--numsims=" counts as given with an empty value, so nothing is missing, while "-q", "-n"
// records "-n" because the vector ends there; the misspelt "--dfs" and single-dash long names are
// kept whole as unknown.
INSTANTIATE_TEST_SUITE_P(
    Table, IgnoredArguments,
    testing::Values(
        IgnoredCase{{"-n", "5", "-q"}, {}, {}, ""},
        IgnoredCase{{"--dfs", "--foo=bar", "-n", "5"}, {"--dfs|--dfs", "--foo=bar|--foo=bar"}, {},
                    ""},
        IgnoredCase{{"-qZdY"}, {"-Z|-qZdY", "-Y|-qZdY"}, {}, ""},
        IgnoredCase{{"-dn5Z"}, {}, {}, ""},  // the Z belongs to the value 5Z
        IgnoredCase{{"-", "--", "--=numsims"}, {"-|-", "--|--", "--=numsims|--=numsims"}, {}, ""},
        IgnoredCase{{"a", "-n", "1", "b"}, {}, {"a", "b"}, ""},
        IgnoredCase{{"-q", "-n"}, {}, {}, "-n"},
        IgnoredCase{{"-dn"}, {}, {}, "-n"},
        IgnoredCase{{"--numsims"}, {}, {}, "--numsims"},
        IgnoredCase{{"--numsims", "-q"}, {}, {}, "--numsims"},  // -q is not its value
        IgnoredCase{{"--numsims="}, {}, {}, ""},
        IgnoredCase{{"-quiet", "-DSFS", "-numsims=5"},
                    {"-quiet|-quiet", "-DSFS|-DSFS", "-numsims=5|-numsims=5"}, {}, ""}));

// An option of the program is never taken as another option's value, and an
// optional value (-M here) is taken only when it is a number: each case gives
// the values of -M and -n ("-" for unset), the flags -0 and -q, the option left
// without its value with the option after it, and the arguments that are no
// option's value ("text|after|what it follows").
struct ValueCase {
  std::vector<std::string> args;
  char const* M;
  char const* n;
  bool zero;
  bool q;
  char const* withoutValue;
  // The option text standing where the missing value was expected, such as "-0" after "-n".
  char const* follower;
  std::vector<std::string> strays;
};

// Maps an unset value to "-" so it compares with a table string and still differs from a set but
// empty value "".
std::string describe(char const* value) { return value == nullptr ? "-" : value; }

// Any other Follows value reads as "nothing", which the table expects for the final x of its row,
// with an empty after text.
std::string followsName(AnyOption::Follows f) {
  switch (f) {
    case AnyOption::Follows::FLAG: return "flag";
    case AnyOption::Follows::OPTIONAL_VALUE: return "optional";
    case AnyOption::Follows::UNKNOWN_OPTION: return "unknown";
    default: return "nothing";
  }
}

class OptionalValues : public testing::TestWithParam<ValueCase> {};

TEST_P(OptionalValues, TakeOnlyWhatIsMeantForThem) {
  ValueCase const& c = GetParam();
  Args args(c.args);
  AnyOption opt;
  registerSample(opt);
  opt.setOption("maxlhood", 'M');
  opt.setOption("maxnumloops", 'L');
  // Makes -M take a value only when one is offered; -L keeps a required value.
  opt.setValueOptional('M');
  opt.processCommandArgs(args.argc(), args.argv());
  EXPECT_EQ(describe(opt.getValue('M')), c.M);
  EXPECT_EQ(describe(opt.getValue('n')), c.n);
  EXPECT_EQ(opt.getFlag('0'), c.zero);
  EXPECT_EQ(opt.getFlag('q'), c.q);
  EXPECT_EQ(opt.optionWithoutValue(), c.withoutValue);
  EXPECT_EQ(opt.optionAfterMissingValue(), c.follower);
  std::vector<std::string> strays;
  for (auto const& s : opt.strayArguments())
    strays.push_back(s.text + "|" + s.after + "|" + followsName(s.follows));
  EXPECT_EQ(strays, c.strays);
}

// In "-M", "-L", "40", M is "" because -L is an option. "-M", "-0" sets the zero flag and leaves M
// "". "-Mq" reads q as the flag, yet "-M=x" takes any attached text. In "-n", "-X", "-q", "-n",
// the record names the first -n and its follower -X, not the -n that ends the vector.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionalValues,
    testing::Values(
        ValueCase{{"-M", "-L", "40"}, "", "-", false, false, "", "", {}},
        ValueCase{
            {"-n100000", "-d", "-M", "-L", "50", "-q"}, "", "100000", false, true, "", "", {}},
        ValueCase{{"-q", "-M"}, "", "-", false, true, "", "", {}},
        ValueCase{{"-M", "--quiet"}, "", "-", false, true, "", "", {}},
        ValueCase{{"-M", "0.001"}, "0.001", "-", false, false, "", "", {}},
        ValueCase{{"-M", "-0"}, "", "-", true, false, "", "", {}},
        ValueCase{{"-M", "-1e-3"}, "-1e-3", "-", false, false, "", "", {}},
        ValueCase{{"-M0.01"}, "0.01", "-", false, false, "", "", {}},
        ValueCase{{"-Mq"}, "", "-", false, true, "", "", {}},
        ValueCase{{"-qM", "5"}, "5", "-", false, true, "", "", {}},
        ValueCase{{"-M=x"}, "x", "-", false, false, "", "", {}},
        ValueCase{{"--maxlhood", "7"}, "7", "-", false, false, "", "", {}},
        ValueCase{{"--maxlhood=abc"}, "abc", "-", false, false, "", "", {}},
        ValueCase{{"-M", "abc"}, "", "-", false, false, "", "", {"abc|-M|optional"}},
        ValueCase{{"-n", "-0"}, "-", "-", true, false, "-n", "-0", {}},
        ValueCase{{"-n", "-0.5"}, "-", "-0.5", false, false, "", "", {}},
        ValueCase{{"-n", "-"}, "-", "-", false, false, "", "", {}},
        ValueCase{{"-n", "-X", "-q", "-n"}, "-", "-", false, true, "-n", "-X", {}},
        ValueCase{{"-d", "1", "-Z", "0.5", "-n", "5", "x"}, "-", "5", false, false, "", "",
                  {"1|-d|flag", "0.5|-Z|unknown", "x||nothing"}},
        ValueCase{{"--quiet", "on", "--foo", "bar"}, "-", "-", false, true, "", "",
                  {"on|--quiet|flag", "bar|--foo|unknown"}}));

struct OptionTextCase {
  char const* text;
  bool option;
};

// A dash before something that reads as a number ("-5", "-0.5", "-1e3", "-.5") is not option text.
// "-0", "-0dn5", unregistered "-X", "--x" and a bare "--" are option text, while a lone dash and
// empty text are not.
TEST(AnyOption, TellsOptionsFromValues) {
  AnyOption opt;
  registerSample(opt);
  for (OptionTextCase const& c :
       {OptionTextCase{"-d", true}, {"-X", true}, {"--x", true}, {"--", true}, {"-0", true},
        {"-0dn5", true}, {"-5", false}, {"-0.5", false}, {"-1e3", false}, {"-", false},
        {"", false}, {"abc", false}, {"-.5", false}})
    EXPECT_EQ(opt.isOptionText(c.text), c.option) << c.text;
}

// The unknown --dfs and the trailing -n of the first parse are gone after the second, so the
// records describe only the latest call.
TEST(AnyOption, EachParseStartsItsOwnRecord) {
  AnyOption opt;
  registerSample(opt);
  Args first({"--dfs", "-n"});
  opt.processCommandArgs(first.argc(), first.argv());
  ASSERT_EQ(opt.unknownOptions().size(), 1u);
  Args second({"-n", "3"});
  opt.processCommandArgs(second.argc(), second.argv());
  EXPECT_TRUE(opt.unknownOptions().empty());
  EXPECT_EQ(opt.optionWithoutValue(), "");
}

// Unregistered lookups give null and false; after the parse, the unset flag name "dsfs" also gives
// a null value.
TEST(AnyOption, LookupsOfUnknownOrUnsetGiveNothing) {
  AnyOption empty;
  EXPECT_EQ(empty.getValue('n'), nullptr);
  EXPECT_FALSE(empty.getFlag("quiet"));

  AnyOption opt;
  registerSample(opt);
  Args a({"-n", "true"});
  opt.processCommandArgs(a.argc(), a.argv());
  EXPECT_TRUE(opt.getFlag('n'));  // a value "true" reads as a set flag
  EXPECT_EQ(opt.getValue('z'), nullptr);
  EXPECT_EQ(opt.getValue("dsfs"), nullptr);
  EXPECT_TRUE(opt.hasOptions());
}

// With nothing registered, even the word "pos" is not recorded, yet hasOptions reports true.
TEST(AnyOption, NoRegistrationRecordsNothing) {
  AnyOption opt;
  Args a({"-n", "5", "pos"});
  opt.processCommandArgs(a.argc(), a.argv());
  EXPECT_EQ(opt.getArgc(), 0);
  EXPECT_EQ(opt.getValue('n'), nullptr);
  EXPECT_TRUE(opt.hasOptions());
}

// The third argument caps recorded positional words at 2, so "c" is dropped and getArgv(2) gives
// null.
TEST(AnyOption, PositionalArgumentsAreRecordedUpToTheLimit) {
  AnyOption opt;
  registerSample(opt);
  Args a({"a", "-q", "b", "c"});
  opt.processCommandArgs(a.argc(), a.argv(), 2);
  ASSERT_EQ(opt.getArgc(), 2);
  EXPECT_STREQ(opt.getArgv(0), "a");
  EXPECT_STREQ(opt.getArgv(1), "b");
  EXPECT_EQ(opt.getArgv(2), nullptr);
}

// Letters run upward from '!' in ASCII, so '!' + 20 is '5' and the last check reads --opt20 by
// letter. names is filled before any c_str is taken, so later growth cannot move the registered
// texts.
TEST(AnyOption, TablesGrowPastTheirInitialCapacity) {
  std::vector<std::string> names;
  for (int i = 0; i < 45; ++i) names.push_back("opt" + std::to_string(i));
  AnyOption opt;
  for (int i = 0; i < 45; ++i) opt.setOption(names[i].c_str(), static_cast<char>('!' + i));
  for (int i = 0; i < 7; ++i) opt.addUsage("line");
  Args a({"--opt44=last", "-!first", "--opt20", "mid"});
  opt.processCommandArgs(a.argc(), a.argv());
  EXPECT_STREQ(opt.getValue("opt44"), "last");
  EXPECT_STREQ(opt.getValue("opt0"), "first");
  EXPECT_STREQ(opt.getValue(static_cast<char>('!' + 20)), "mid");
}

// The file-only option is ignored on the command line in long and letter form, while the
// command-only flag is accepted.
TEST(AnyOption, KindsLimitWhereAnOptionIsAccepted) {
  AnyOption opt;
  opt.setFileOption("fileonly", 'f');
  opt.setCommandFlag("cmdflag", 'c');
  Args a({"--fileonly=3", "-f", "4", "-c"});
  opt.processCommandArgs(a.argc(), a.argv());
  EXPECT_EQ(opt.getValue('f'), nullptr);
  EXPECT_TRUE(opt.getFlag("cmdflag"));
}

TEST(AnyOption, WithoutPosixASingleDashIntroducesALongName) {
  AnyOption opt;
  opt.noPOSIX();
  opt.setOption("numsims", 'n');
  Args a({"-numsims", "9", "-n", "3"});
  opt.processCommandArgs(a.argc(), a.argv());
  EXPECT_STREQ(opt.getValue("numsims"), "9");
  EXPECT_EQ(opt.getValue('n'), nullptr);  // the letter was never registered
}

// Expected: a leading newline, each usage line, the empty one as a blank line, and a final
// newline; the second call prints nothing.
TEST(AnyOption, UsageIsPrintedOnce) {
  AnyOption opt;
  opt.addUsage("first");
  opt.addUsage("");
  opt.addUsage("second");
  opt.addUsage("third");
  testing::internal::CaptureStdout();
  opt.printUsage();
  opt.printUsage();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nfirst\n\nsecond\nthird\n\n");
}

// The file mixes named and letter lines, a '#' comment, a padded name, an unregistered name, a
// command-only option and a last line without a line break. Blanks around names and values are
// trimmed, but "x y" keeps its inner blank.
TEST(AnyOption, OptionFileLinesSetValuesAndFlags) {
  std::string const path = scratchPath("anyoption_file_test");
  {
    std::ofstream out(path);
    out << "# a comment : ignored\n"
        << "numsims : 250\n"
        << "n : 260\n"
        << "  quiet  \n"
        << "unknown : 1\n"
        << "d\n"
        << "fileopt : x y \n"
        << "cmdonly : 5\n"
        << "tail";  // no line break: not read
  }
  AnyOption opt;
  opt.setOption("numsims");
  opt.setOption('n');
  opt.setFlag("quiet", 'q');
  opt.setFlag("dsfs", 'd');
  opt.setFileOption("fileopt");
  opt.setFlag("tail");
  opt.setCommandOption("cmdonly");
  ASSERT_TRUE(opt.processFile(path.c_str()));
  EXPECT_TRUE(opt.FileSet());
  EXPECT_STREQ(opt.getValue("numsims"), "250");
  EXPECT_STREQ(opt.getValue('n'), "260");
  EXPECT_TRUE(opt.getFlag('q'));
  EXPECT_TRUE(opt.getFlag("dsfs"));  // set by the letter line "d"
  EXPECT_STREQ(opt.getValue("fileopt"), "x y");
  EXPECT_EQ(opt.getValue("cmdonly"), nullptr);
  EXPECT_FALSE(opt.getFlag("tail"));
  std::remove(path.c_str());
  EXPECT_FALSE(opt.processFile("/nonexistent/folder/options.txt"));
}

}  // namespace

namespace {

// A late registration must not reach past the value table.
TEST(AnyOption, RegistrationAfterTheFirstLookupGetsASlot) {
  AnyOption opt;
  opt.setFlag("quiet", 'q');
  EXPECT_FALSE(opt.getFlag('q'));  // creates the value table
  // Registered after the value table exists; -l must still get its own entry.
  opt.setOption("late", 'l');
  Args a({"-q", "-l", "7"});
  opt.processCommandArgs(a.argc(), a.argv());
  EXPECT_TRUE(opt.getFlag("quiet"));
  EXPECT_STREQ(opt.getValue("late"), "7");
}

}  // namespace
