/*
 * Checks how a THistoricalEvent is read from one line of a model file with operator>> and written
 * back as text with operator<<. A table of input lines and the field values each must give drives
 * the reading test. A second test adds parsed events to a MY_TSArrayAsVector and expects them
 * ordered by time, with ties kept in input order. The writing tests compare the text produced: the
 * words for kept values, for migration switched off and for absolute sizes, and whether writing
 * leaves the caller's float format as it was.
 */
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

#include "model/histEvent.h"
#include "support/containers.h"

namespace {

// One input line with every field the read event must hold; absolute defaults to false, so only
// the absoluteResize cases set it.
struct EventLineCase {
  const char* line;
  long time;
  int source, sink;
  double migrants, newSize, growth;
  bool keepGrowth;
  int matrix;
  bool keepMatrix, noMig;
  bool absolute = false;
};

// Traced cases: "-100" gives time 0 and "250.9" is cut to 250. KEEP or keep sets the keep flag,
// leaving growth at 0.0 or the matrix at -1. A line of five values leaves growth and matrix at 0,
// and text after "//" is dropped. A word in a number position reads as 0, so "abc x 1 y 1 z 2"
// gives source 0, sink 1, migrants 0 and matrix 2. An empty line leaves every field at 0, new size
// included.
const EventLineCase kEventLines[] = {
    {"1000 0 1 1 2 0.001 1", 1000, 0, 1, 1.0, 2.0, 0.001, false, 1, false, false},
    {"-100 1 0 0 1 0 0", 0, 1, 0, 0.0, 1.0, 0.0, false, 0, false, false},
    {"250.9 1 0 0.5 1 KEEP keep", 250, 1, 0, 0.5, 1.0, 0.0, true, -1, true, false},
    {"300 0 1 0.5 1 -0.01 NoMig", 300, 0, 1, 0.5, 1.0, -0.01, false, 0, false, true},
    {"300 0 1 0.5 1 0 keepnomig", 300, 0, 1, 0.5, 1.0, 0.0, false, -1, true, true},
    {"100 0 1 0.5 3", 100, 0, 1, 0.5, 3.0, 0.0, false, 0, false, false},
    {"  200\t\t1   0 1  2\t0 1   // 999 9 9", 200, 1, 0, 1.0, 2.0, 0.0, false, 1, false, false},
    {"200 1 0 1 2 0 3 extra 7 tokens", 200, 1, 0, 1.0, 2.0, 0.0, false, 3, false, false},
    {"abc x 1 y 1 z 2", 0, 0, 1, 0.0, 1.0, 0.0, false, 2, false, false},
    {"100 0 1 1 1 0 2\r", 100, 0, 1, 1.0, 1.0, 0.0, false, 2, false, false},
    {"", 0, 0, 0, 0.0, 0.0, 0.0, false, 0, false, false},
    // Words after the seventh field: the new size in genes (truncated like a
    // deme size), migration switched off, and a comment.
    {"100 0 0 0 1000.7 0 0 absoluteResize", 100, 0, 0, 0.0, 1000.0, 0.0, false, 0, false, false,
     true},
    {"100 0 1 1 2 0 1 ABSOLUTERESIZE // size in genes", 100, 0, 1, 1.0, 2.0, 0.0, false, 1, false,
     false, true},
    {"100 0 1 1 0.5 0 0 nomig", 100, 0, 1, 1.0, 0.5, 0.0, false, 0, false, true},
    {"100 0 1 1 3000 keep 0 NoMig absoluteresize", 100, 0, 1, 1.0, 3000.0, 0.0, true, 0, false,
     true, true},
    // The last word of a line with a Windows line end.
    {"6000 1 0 1 40000 0 2 absoluteResize\r", 6000, 1, 0, 1.0, 40000.0, 0.0, false, 2, false,
     false, true},
    {"100 0 1 1 2 0 1 nomig \r", 100, 0, 1, 1.0, 2.0, 0.0, false, 1, false, true},
};

TEST(HistoricalEventLine, ReadsTheSevenTokens) {
  for (const EventLineCase& c : kEventLines) {
    SCOPED_TRACE(std::string("line: \"") + c.line + "\"");
    // The newline is appended so that each case ends as a line of a file does, which matters for
    // the cases ending in "\r".
    std::istringstream is(std::string(c.line) + "\n");
    THistoricalEvent e;
    is >> e;
    EXPECT_EQ(e.time, c.time);
    EXPECT_EQ(e.source, c.source);
    EXPECT_EQ(e.sink, c.sink);
    EXPECT_DOUBLE_EQ(e.migrants, c.migrants);
    EXPECT_DOUBLE_EQ(e.newSize, c.newSize);
    EXPECT_DOUBLE_EQ(e.newGrowthRate, c.growth);
    EXPECT_EQ(e.keepGrowthRate, c.keepGrowth);
    EXPECT_EQ(e.newMigMatrix, c.matrix);
    EXPECT_EQ(e.keepMigMatrix, c.keepMatrix);
    EXPECT_EQ(e.noMigration, c.noMig);
    EXPECT_EQ(e.absoluteSize, c.absolute);
    // Reading never sets timeCT or activateLineages; converting to the time unit and making
    // activation events happen in the model reader.
    EXPECT_EQ(e.timeCT, 0.0);
    EXPECT_FALSE(e.activateLineages);
  }
}

TEST(HistoricalEventLine, ConsecutiveLinesAreSortedStablyByTime) {
  // The times are 500, 100, 100, so the two events at 100 must keep their input order (source 1
  // before source 2), and the comment on the third line must not be read as another event.
  std::istringstream is("500 0 1 0 1 0 0\n100 1 0 0 1 0 0\n100 2 0 0 1 0 0 // second at 100\n");
  MY_TSArrayAsVector<THistoricalEvent> events(1, 10);
  for (int i = 0; i < 3; ++i) {
    THistoricalEvent e;
    is >> e;
    events.Add(e);
  }
  // Add places each event by its time, so the event at 500, added first, still ends last.
  ASSERT_EQ(events.numElems, 3);
  EXPECT_EQ(events[0].time, 100);
  EXPECT_EQ(events[0].source, 1);
  EXPECT_EQ(events[1].time, 100);
  EXPECT_EQ(events[1].source, 2);
  EXPECT_EQ(events[2].time, 500);
}

TEST(HistoricalEventText, WritesActivationAndOrdinaryEvents) {
  THistoricalEvent activation;
  activation.time = 250;
  activation.source = activation.sink = 1;
  activation.activateLineages = true;
  std::ostringstream a;
  a << activation;
  // An activation event is written as one comment line that gives only its deme and its time, not
  // the seven fields.
  EXPECT_EQ(a.str(), "\n#Make lineages of deme 1 active at time 250\n");

  std::istringstream is("1000 0 1 0.5 2 keep keep\n");
  THistoricalEvent e;
  is >> e;
  std::ostringstream o;
  o << e;
  // With "keep keep" both the growth rate and the matrix are written as "kept", in place of a
  // number or an index.
  EXPECT_EQ(o.str(),
            "\n#Time             : 1000\n#Source           : 0\n#Sink             : 1"
            "\n#Migrants         : 0.5\n#New size         : 2\n#New growth rate  : kept"
            "\n#New migr. matrix : kept\n");

  // An absolute size is said in genes, whatever the stream's number format.
  std::istringstream abs("100 0 0 0 1000 0 0 absoluteResize\n");
  THistoricalEvent resize;
  abs >> resize;
  std::ostringstream r;
  // Fixed notation with seven decimals would print 1000 as 1000.0000000, so the expected "1000
  // genes" shows the size is written as a whole count.
  r << std::fixed << std::setprecision(7) << resize;
  EXPECT_NE(r.str().find("\n#New size         : 1000 genes\n"), std::string::npos) << r.str();
}

// The new growth rate and matrix say what the event does, whatever the
// stream's number format (here that of the matrices before the events).
TEST(HistoricalEventText, SaysWhatGrowthAndMigrationBecome) {
  // Each case pairs an event line with the text expected after the growth rate heading and after
  // the matrix heading.
  const struct {
    const char* line;
    const char* growth;
    const char* matrix;
  } cases[] = {
      {"1000 0 1 1 2 0.001 1", "0.001", "1"},
      {"1000 0 1 1 2 0 0", "0", "0"},
      {"300 0 1 0.5 1 -0 nomig", "0", "no migration"},
      {"300 0 1 0.5 1 -1e-9 NoMig", "-1e-09", "no migration"},
      {"300 0 1 0.5 1 -0.0005 keepnomig", "-0.0005", "no migration"},
      {"250 1 0 0.5 1 KEEP keep", "kept", "kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::istringstream is(std::string(c.line) + "\n");
    THistoricalEvent e;
    is >> e;
    std::ostringstream o;
    // With this format 0.001 would print as 0.0010000; the expected texts show "0.001", "-0" as
    // "0" and "-1e-09", and "no migration" wins over a matrix index or keep.
    o << std::fixed << std::setprecision(7);
    o << e;
    const std::string text = o.str();
    EXPECT_NE(text.find(std::string("\n#New growth rate  : ") + c.growth + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(std::string("\n#New migr. matrix : ") + c.matrix + "\n"),
              std::string::npos)
        << text;
    // The event's text must give the stream back its float format, so fixed is still set for
    // whatever the caller writes next.
    EXPECT_EQ(o.flags() & std::ios::floatfield, std::ios::fixed);
  }
}

}  // namespace
