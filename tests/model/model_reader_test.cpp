// Reading model texts into the settings, and refusing impossible models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "modelTexts.h"

namespace {

// Migration rates are stored multiplied by this unit and event times are stored divided by it as
// timeCT, so the checks below scale their expected values with it.
constexpr double kCT = TDemeCollection::CTTimeUnit;

TEST(ModelReader, ReadsTheTwoDemeModel) {
  TSimSettings s;
  // parseModel returns the reader's result, 1 for a model read without error.
  ASSERT_EQ(parseModel(s, ModelFile().text()).result, 1);
  EXPECT_EQ(s.numDemes, 2);
  EXPECT_EQ(s.demeSizes[1], 20000);
  EXPECT_EQ(s.sampleSizes[1], 8);
  // 18 is the sum of the two sample sizes, 10 and 8; the "300" on deme 1's sample line becomes its
  // sample age, not part of its size.
  EXPECT_EQ(s.totalSampleSize, 18);
  EXPECT_DOUBLE_EQ(s.sampleAges[1], 300);
  EXPECT_DOUBLE_EQ(s.growthRates[1], -0.001);
  ASSERT_EQ(s.migrationMatrices.numElems, 2);
  // The rate read as 0.001 is kept as 0.001 times the unit, and the off-diagonal entries keep
  // their row and column.
  EXPECT_DOUBLE_EQ(s.migrationMatrices[0].elems[0][1], 0.001 * kCT);
  EXPECT_DOUBLE_EQ(s.migrationMatrices[0].elems[1][0], 0.002 * kCT);

  // The activation event of the ancient sample comes before the event line of the same time.
  ASSERT_EQ(s.numHistoricalEvents, 2);
  // The sample age of 300 adds an activation event. The event line is also at 300, yet the
  // activation must sort first, so lineages are active before the event moves them.
  EXPECT_TRUE(s.historicalEvents[0].activateLineages);
  EXPECT_DOUBLE_EQ(s.historicalEvents[0].timeCT, 300 / kCT);
  EXPECT_FALSE(s.historicalEvents[1].activateLineages);
  // The seventh field of the event line, 1, selects the second matrix, which is all zeros.
  EXPECT_EQ(s.historicalEvents[1].newMigMatrix, 1);

  ASSERT_EQ(s.numChromStructures, 1);
  ASSERT_EQ(s.numBlocks[0], 2);
  const TBlock& dna = s.blocks[0][0];
  const TBlock& msat = s.blocks[0][1];
  EXPECT_EQ(dna.dataType, DataType::DNA);
  EXPECT_DOUBLE_EQ(dna.transitionRate, 0.33);
  EXPECT_EQ(msat.dataType, DataType::MICROSAT);
  EXPECT_EQ(msat.rangeConstraint, 2);
  // No fifth or sixth field names a transition rate for the MICROSAT block, so it takes the
  // default 0.333; the DNA block reads its 0.33 from the line. The sixth value, 2, is the range
  // constraint.
  EXPECT_DOUBLE_EQ(msat.transitionRate, 0.333);
  // Loci are numbered across the blocks of a structure from 0: the DNA block holds 0 to 999, so
  // the three microsatellites are 1000 to 1002, 1003 loci in all.
  EXPECT_EQ(msat.firstLocus, 1000);
  EXPECT_EQ(msat.lastLocus, 1002);
  EXPECT_EQ(s.lociPerBlock[0][1], 3);
  EXPECT_EQ(s.totalNumLoci[0], 1003);
  // The DNA block has rate 0 and the link to the previous block uses that rate, so only the two
  // gaps between the three microsatellites count: 2 × 0.001.
  EXPECT_DOUBLE_EQ(s.totalRecRate[0], 2 * 0.001);
  // The total mutation rate is loci times rate summed over blocks: 1000 × 2.5e-8 + 3 × 0.0005.
  EXPECT_DOUBLE_EQ(s.totalMutRate[0], 1000 * 2.5e-8 + 3 * 0.0005);
  EXPECT_TRUE(s.mixedDataTypes[0]);
  EXPECT_EQ(s.dataType, DataType::MICROSAT);
}

TEST(ModelReader, WindowsLineEndsAndReparsing) {
  std::string text = ModelFile().text(), crlf;
  // Every "\n" of the model becomes "\r\n", so each line ends in a carriage return the reader must
  // drop.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  TSimSettings s;
  ASSERT_EQ(parseModel(s, crlf).result, 1);
  ASSERT_EQ(parseModel(s, crlf).result, 1);  // a second parse starts from empty arrays
  // A second parse into the same settings must not append: arrays end with the counts of one
  // parse, two deme sizes, not four.
  EXPECT_EQ(s.demeSizes.numElems, 2);
  // Two events: the event line and the activation event of deme 1's sample at age 300.
  EXPECT_EQ(s.numHistoricalEvents, 2);
  EXPECT_EQ(s.migrationMatrices.numElems, 2);
  EXPECT_EQ(s.blocks[0].numElems, 2);
  EXPECT_DOUBLE_EQ(s.blocks[0][0].transitionRate, 0.33);
}

TEST(ModelReader, SampleLines) {
  struct Case {
    const char* line;
    double age, inbreeding;
    // The number of activation events the sample line must add: one when the age is non-zero, none
    // when it is 0.
    int events;
  } cases[] = {{"10", 0, 0, 0},
               {"10 500", 500, 0, 1},
               {"10   500  // ancient", 500, 0, 1},
               {"10 0 0.2", 0, 0.2, 0},
               {"10\t25.5\t0.1", 25.5, 0.1, 1}};
  // Each case is a one-deme model with no matrices and no events, so every event counted comes
  // from the sample line.
  for (const Case& c : cases) {
    ModelFile m;
    m.demes = "1";
    m.sizes = "1000";
    m.samples = c.line;
    m.growth = "0";
    m.matrices = "0";
    m.events = "0";
    TSimSettings s;
    ASSERT_EQ(parseModel(s, m.text()).result, 1) << c.line;
    EXPECT_DOUBLE_EQ(s.sampleAges[0], c.age) << c.line;
    EXPECT_DOUBLE_EQ(s.inbreedingCoefs[0], c.inbreeding) << c.line;
    ASSERT_EQ(s.numHistoricalEvents, c.events) << c.line;
    if (c.events) {
      // An activation event's time is the sample age cut to a whole number: 25.5 gives 25.
      EXPECT_EQ(s.historicalEvents[0].time, static_cast<long>(c.age)) << c.line;
    }
  }
}

TEST(ModelReader, NoMigrationMatrixGivesOneZeroMatrix) {
  ModelFile m;
  m.matrices = "0";
  m.events = "0";
  TSimSettings s;
  ASSERT_EQ(parseModel(s, m.text()).result, 1);
  // With a count of 0 the settings keep 0 as the number of matrices, yet hold one zero matrix of
  // deme count size for the simulation.
  EXPECT_EQ(s.numMigrationMatrices, 0);
  ASSERT_EQ(s.migrationMatrices.numElems, 1);
  EXPECT_EQ(s.migrationMatrices[0].size, 2);
  EXPECT_EQ(s.migrationMatrices[0].elems[1][0], 0);
  // Deme 1 still has its sample at age 300, so its activation event is the one event left.
  EXPECT_EQ(s.numHistoricalEvents, 1);  // the activation event only
}

TEST(ModelReader, KeywordsInNumberPositionsStayKeywords) {
  ModelFile m;
  // The events at 500, 100 and 100, with the activation at 300, sort to 100 (source 0), 100
  // (source 1), 300 and then 500, ties kept in input order. KEEP, keep and nomig in the growth and
  // matrix positions must be read as keywords, not as 0.
  m.events = "3\n500 1 0 1 1 KEEP keep\n100 0 1 0.5 2 keep nomig\n100 1 1 0 1 -0.01 0";
  // A lower-case "freq" type and "outexp" in the place of the fourth value are read as keywords
  // too.
  m.structures = "//blocks\n1\n//per block\nfreq 1 0 2.5e-8 outexp";
  TSimSettings s;
  ParseResult r = parseModel(s, m.text());
  ASSERT_EQ(r.result, 1) << r.errors;
  // Sorted by time; the activation event at 300 sits between the two times.
  ASSERT_EQ(s.numHistoricalEvents, 4);
  EXPECT_EQ(s.historicalEvents[0].source, 0);
  EXPECT_TRUE(s.historicalEvents[0].noMigration);
  // "keep nomig": keep sets the growth flag, and nomig in the matrix position switches migration
  // off.
  EXPECT_TRUE(s.historicalEvents[0].keepGrowthRate);
  EXPECT_DOUBLE_EQ(s.historicalEvents[1].newGrowthRate, -0.01);
  EXPECT_TRUE(s.historicalEvents[2].activateLineages);
  EXPECT_TRUE(s.historicalEvents[3].keepMigMatrix);
  // "keep" in the matrix position leaves the index at -1, so no matrix is selected.
  EXPECT_EQ(s.historicalEvents[3].newMigMatrix, -1);
  EXPECT_EQ(s.dataType, DataType::FREQ);
  // outexp on a FREQ block line turns on the expected-SFS output for the whole run.
  EXPECT_TRUE(s.outputExpSFS);
}

TEST(ModelReader, NegativeEventTimeIsReadAsZero) {
  ModelFile m;
  m.events = "1\n-100 1 0 1 1 0 1";
  TSimSettings s;
  ASSERT_EQ(parseModel(s, m.text()).result, 1);
  EXPECT_EQ(s.historicalEvents[0].time, 0);
  // The event read at -100 sorts to time 0, before the activation event at 300, so index 0 is the
  // event line itself.
  EXPECT_FALSE(s.historicalEvents[0].activateLineages);
}

// A negative event time is read as 0 all the same, but not silently: the
// warning names the model and the line of the event.
TEST(ModelReader, NegativeEventTimeIsReported) {
  struct Case {
    const char* events;  // the event lines begin at line 22 of the model
    const char* warning;  // empty: none
  };
  const Case cases[] = {
      {"1\n-100 1 0 1 1 0 1",
       "Warning in model file \"m.par\", line 22: the time of historical event 0 is negative "
       "(-100); the event is moved to time 0, the present\n"},
      {"2\n300 1 0 1 1 0 1\n-2.5e3 0 1 0 1 0 0 // early",
       "Warning in model file \"m.par\", line 23: the time of historical event 1 is negative "
       "(-2.5e3); the event is moved to time 0, the present\n"},
      {"1\n0 1 0 1 1 0 1", ""},
      {"1\n100 1 0 1 1 0 1", ""},
  };
  for (const Case& c : cases) {
    ModelFile m;
    m.events = c.events;
    TSimSettings s;
    // The file name set here is the one the warning names.
    s.parFileName = "m.par";
    const ParseResult r = parseModel(s, m.text());
    // A negative time gives a warning, not an error: the model is still read.
    ASSERT_EQ(r.result, 1) << r.errors;
    EXPECT_EQ(r.errors, c.warning);
    // Every event, activation events included, must end at time 0 or later.
    for (int e = 0; e < s.historicalEvents.numElems; ++e)
      EXPECT_GE(s.historicalEvents[e].time, 0);
  }
}

TEST(ModelReader, BlockLines) {
  struct Case {
    // Several lines give several blocks; blank and "//" lines between them are skipped and not
    // counted.
    const char* lines;  // the block lines of one structure
    int block;          // the block checked
    DataType type;
    double recRate, mutRate, transitionRate, geometric, minFreq;
    // The expected transition rate is 0.33 for DNA and 0.333 for the other types; the fifth value
    // is the minimum frequency for SNP and the geometric parameter for MICROSAT, and the sixth is
    // the microsatellite range.
    int range;
  } cases[] = {
      {"dna 1000 0 2.5e-8", 0, DataType::DNA, 0, 2.5e-8, 0.33, 0, 0, 0},
      {"SNP 10 1e-8 2e-8", 0, DataType::SNP, 1e-8, 2e-8, 0.333, 0, 0, 0},
      {"SNP 10 1e-8 2e-8 0.1", 0, DataType::SNP, 1e-8, 2e-8, 0.333, 0, 0.1, 0},
      {"MICROSAT 4 0 0.0005 0.2 1", 0, DataType::MICROSAT, 0, 0.0005, 0.333, 0.2, 0, 0},
      {"SNPDNA 10 0 1e-8", 0, DataType::DNA, 0, 1e-8, 0.33, 0, 0, 0},
      {"RFLP 10 0 1e-8 // restriction sites", 0, DataType::RFLP, 0, 1e-8, 0.333, 0, 0, 0},
      // Values missing at the end of a line keep those of the line before.
      {"DNA 5 1e-8 2e-8 0.4\nDNA 10", 1, DataType::DNA, 1e-8, 2e-8, 0.33, 0, 0, 0},
      // A rate per site and generation may reach 1; frequency blocks have no such bound.
      {"STANDARD 5 1 1", 0, DataType::STANDARD, 1, 1, 0.333, 0, 0, 0},
      {"FREQ 1 0 3", 0, DataType::FREQ, 0, 3, 0.333, 0, 0, 0},
      // OUTEXP kept from a FREQ line where the fourth value belongs: that value
      // left out, its default taken (a blank line and a "//" line between the
      // block lines are skipped).
      {"DNA 1000 0 5.8e-09 OUTEXP", 0, DataType::DNA, 0, 5.8e-9, 0.33, 0, 0, 0},
      {"DNA 10 0 1e-8 0.5\n\n// DNA 10 0 1e-8 0.9\nDNA 10 0 1e-8 outexp", 1, DataType::DNA, 0, 1e-8,
       0.33, 0, 0, 0},
      {"SNP 10 0 1e-8 OUTEXP", 0, DataType::SNP, 0, 1e-8, 0.333, 0, 0, 0},
      {"MICROSAT 4 0 0.0005 OUTEXP 5", 0, DataType::MICROSAT, 0, 0.0005, 0.333, 0, 0, 5},
      {"DNA 1000 0 5.8e-09 0.4 OUTEXP", 0, DataType::DNA, 0, 5.8e-9, 0.4, 0, 0, 0},
      // A tab ends the type word as a blank does; a type word in a comment names no type.
      {"DNA\t1000\t0\t2.5e-8\t0.4", 0, DataType::DNA, 0, 2.5e-8, 0.4, 0, 0, 0},
      {"DNA\t10 1e-8 2e-8", 0, DataType::DNA, 1e-8, 2e-8, 0.33, 0, 0, 0},
      {"SNP 10 0 2e-8 0.05 // called from DNA reads", 0, DataType::SNP, 0, 2e-8, 0.333, 0, 0.05, 0},
      {"FREQ 1 0 3 OUTEXP // was DNA 1000 0 2.5e-8", 0, DataType::FREQ, 0, 3, 0.333, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ModelFile m;
    std::string lines = c.lines;
    // The block count is one more than the index checked, so each case's lines fill the declared
    // count exactly.
    int n = c.block + 1;
    m.structures = "//blocks\n" + std::to_string(n) + "\n//per block\n" + lines;
    TSimSettings s;
    ParseResult r = parseModel(s, m.text());
    ASSERT_EQ(r.result, 1) << c.lines << r.errors;
    // Only structure 0 exists, since the loci line stays "1 0".
    const TBlock& b = s.blocks[0][c.block];
    EXPECT_EQ(b.dataType, c.type) << c.lines;
    EXPECT_DOUBLE_EQ(b.recRate, c.recRate) << c.lines;
    EXPECT_DOUBLE_EQ(b.mutRate, c.mutRate) << c.lines;
    EXPECT_DOUBLE_EQ(b.transitionRate, c.transitionRate) << c.lines;
    EXPECT_DOUBLE_EQ(b.geometricParam, c.geometric) << c.lines;
    EXPECT_DOUBLE_EQ(b.minFreq, c.minFreq) << c.lines;
    EXPECT_EQ(b.rangeConstraint, c.range) << c.lines;
  }
}

TEST(ModelReader, TotalsOfTwoLinkedBlocks) {
  ModelFile m;
  m.structures = "//blocks\n2\n//per block\nDNA 10 1e-8 0\nDNA 5 0 0";
  TSimSettings s;
  ASSERT_EQ(parseModel(s, m.text()).result, 1);
  // Ten loci at 1e-8 give 9 gaps, 9e-8, and the link between the blocks adds the first block's
  // 1e-8, so 1e-7 in all.
  EXPECT_DOUBLE_EQ(s.totalRecRate[0], 1e-7);  // 9 x 1e-8 within, 1e-8 to the next block
  EXPECT_DOUBLE_EQ(s.blocks[0][1].recRateToPrevious, 1e-8);
  // The second block takes loci 10 to 14, after loci 0 to 9 of the first.
  EXPECT_EQ(s.blocks[0][1].firstLocus, 10);
  EXPECT_EQ(s.blocks[0][1].lastLocus, 14);
  EXPECT_EQ(s.totalNumLoci[0], 15);
  // Both blocks are DNA, so the structure holds no mixed data types.
  EXPECT_FALSE(s.mixedDataTypes[0]);
}

TEST(ModelReader, OneStructurePerChromosome) {
  struct Case {
    const char* loci;
    int structures;
  } cases[] = {{"3 1", 3}, {"3", 1}, {"3 0", 1}, {"3 0 // same structure", 1},
               {"3\t0 independent chromosomes", 1}};
  for (const Case& c : cases) {
    ModelFile m;
    m.loci = c.loci;
    m.structures.clear();
    for (int k = 0; k < c.structures; ++k)
      m.structures += (k ? "\n" : "") + std::string("//blocks\n1\n//per block\nSNP ") +
                      std::to_string(k + 1) + " 0 1e-8";
    TSimSettings s;
    ParseResult r = parseModel(s, m.text());
    ASSERT_EQ(r.result, 1) << c.loci << r.errors;
    EXPECT_EQ(s.numIndependentLoci, 3);
    ASSERT_EQ(s.numChromStructures, c.structures) << c.loci;
    for (int k = 0; k < c.structures; ++k) EXPECT_EQ(s.totalNumLoci[k], k + 1);
  }
}

TEST(ModelReader, ModelTextInMemory) {
  TSimSettings s;
  s.modelText = kOneDemeModel;
  bool console = consoleOutput;
  consoleOutput = false;
  // The text in modelText is read as a model file would be; the call returns 1 on success.
  EXPECT_EQ(s.readParFileFromString(true, 0), 1);
  consoleOutput = console;
  EXPECT_EQ(s.numIndependentLoci, 3);
  // Fifteen loci: the SNP block's 10 and the STANDARD block's 5 in the one shared structure.
  EXPECT_EQ(s.totalNumLoci[0], 15);
}

TEST(ModelReader, FailedStreamReadsNothing) {
  TSimSettings s;
  std::istringstream is(kOneDemeModel);
  is.setstate(std::ios::failbit);
  // A stream already failed makes the reader return 0 before it reads anything, so the deme sizes
  // stay empty.
  EXPECT_EQ(s.readInputFile(is, true, 0, false), 0);
  EXPECT_EQ(s.demeSizes.numElems, 0);
}

// Model files as their users write them: extra titles and blank lines,
// commented-out values, words after the seventh field of an event line. Each
// case must read as the two-deme model itself, with what the case changes.
TEST(ModelReader, PublishedLayoutsReadAsMeant) {
  struct Case {
    const char* name;
    // edit changes the model in place; check adds tests of what the case changes, beyond the
    // fields compared with the reference model.
    void (*edit)(ModelFile&);
    const char* prefix;  // lines before the model
    void (*check)(const TSimSettings&);
  };
  // For cases whose model must equal the reference in every field compared.
  auto same = [](const TSimSettings&) {};
  const Case cases[] = {
      {"a title line above the first", [](ModelFile&) {}, "// Model 01\n", same},
      // The first line is the title whatever it holds: numbers written by
      // another program, or a title that begins with a year.
      {"a title of numbers", [](ModelFile&) {},
       "250000  0 3 0.2 1 0 0 //Parameters of the simulation\n", same},
      {"a title that begins with a number", [](ModelFile&) {}, "\n2024 model run 3\n", same},
      {"blank lines after values and before titles",
       [](ModelFile& m) {
         m.demes = "2\n";
         // Blank lines and lines holding only "\r" between values must be skipped, and "\r\n" must
         // end a value as "\n" does.
         m.sizes = "10000\n\n20000\r\n\r";
         m.events = "1 historical event\n\n300 1 0 1 1 0 1\n";
       },
       "", same},
      {"commented-out values where values are expected",
       [](ModelFile& m) {
         m.demes = "// 3\n2";
         // A line whose first non-blank characters are "//", even indented, is skipped where a
         // value is expected.
         m.sizes = "//5000\n10000\n  // 4000\n20000";
         m.samples = "10\n// 6\n8 300";
         m.growth = "0\n//0.01\n-0.001";
         m.events = "1 historical event\n//100 0 1 1 1 0 0\n300 1 0 1 1 0 1";
       },
       "", same},
      {"comment lines above the first row of a matrix, text and comments after the model",
       [](ModelFile& m) {
         // A comment and a blank line between a matrix heading and its first row are skipped, so
         // the rows still give 0.001 and 0.002.
         m.matrices = "2\n//Migration matrix 0\n// to: deme 0, deme 1\n\n0 0.001\n0.002 0\n"
                      "//Migration matrix 1\n0 0\n0 0";
         // Text after the last block line of the last structure is left unread and gives no error.
         m.structures += "\n\n// end of the model\nThe model of figure 2\n2 demes, 18 genes\n";
       },
       "",
       [](const TSimSettings& s) {
         EXPECT_DOUBLE_EQ(s.migrationMatrices[0].elems[0][1], 0.001 * TDemeCollection::CTTimeUnit);
         EXPECT_DOUBLE_EQ(s.migrationMatrices[0].elems[1][0], 0.002 * TDemeCollection::CTTimeUnit);
       }},
      {"a Windows line end after absoluteResize, numbers in the words after a count",
       [](ModelFile& m) {
         // Only the first number on a count line is read; the numbers in the words after it are
         // ignored.
         m.demes = "2 samples to simulate: 1 modern, 1 ancient";
         // Sorted, the events are the activation at 300, the event line at 300 and the resize at
         // 500, so the resize is at index 2; the "\r" must not be taken as a word after
         // absoluteResize.
         m.events = "2 historical events\r\n300 1 0 1 1 0 1\r\n500 0 0 0 3000 0 0 absoluteResize\r";
       },
       "",
       [](const TSimSettings& s) {
         ASSERT_EQ(s.numHistoricalEvents, 3);
         EXPECT_TRUE(s.historicalEvents[2].absoluteSize);
         EXPECT_DOUBLE_EQ(s.historicalEvents[2].newSize, 3000);
       }},
      {"absoluteResize (any case), nomig and a comment after the seventh field",
       [](ModelFile& m) {
         // Words after the seventh field may come in any order and case; the size 3000.9 is cut to
         // 3000 genes, and the comment is ignored.
         m.events = "2 historical events\n300 1 0 1 1 0 1\n"
                    "500 0 0 0 3000.9 0 0 nomig AbsoluteResize // the ancestral size";
       },
       "",
       [](const TSimSettings& s) {
         ASSERT_EQ(s.numHistoricalEvents, 3);
         const THistoricalEvent& e = s.historicalEvents[2];
         EXPECT_TRUE(e.absoluteSize);
         EXPECT_TRUE(e.noMigration);
         EXPECT_DOUBLE_EQ(e.newSize, 3000);
         // The keyword sets the absolute flag only on its own event, not on the event line at 300.
         EXPECT_FALSE(s.historicalEvents[1].absoluteSize);
       }},
  };
  const ModelFile plain;
  TSimSettings reference;
  // The reference is read once from the unedited model; every case must match it in demes, samples
  // and growth.
  ASSERT_EQ(parseModel(reference, plain.text()).result, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelFile m;
    c.edit(m);
    TSimSettings s;
    // The prefix goes above the model's own first heading, so the reader must take the first line
    // as a title whatever it holds.
    const ParseResult r = parseModel(s, c.prefix + m.text());
    ASSERT_EQ(r.result, 1) << r.errors;
    // An empty error stream shows that no layout here gives even a warning.
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(s.numDemes, 2);
    for (int d = 0; d < 2; ++d) {
      EXPECT_EQ(s.demeSizes[d], reference.demeSizes[d]);
      EXPECT_EQ(s.sampleSizes[d], reference.sampleSizes[d]);
      EXPECT_DOUBLE_EQ(s.sampleAges[d], reference.sampleAges[d]);
      EXPECT_DOUBLE_EQ(s.growthRates[d], reference.growthRates[d]);
    }
    ASSERT_GE(s.numHistoricalEvents, 2);
    // Index 1 is the event line at 300, after the activation event at the same time.
    EXPECT_EQ(s.historicalEvents[1].time, 300);
    EXPECT_EQ(s.blocks[0].numElems, 2);
    c.check(s);
  }
}

// Each case changes one part of the valid model and names the message it must give.
struct Malformed {
  // The name labels the instance of the parameterized test and must be a valid test name.
  const char* name;
  void (*edit)(ModelFile&);
  // Only a part of the expected error text, matched as a substring of what the reader writes.
  const char* message;
};

const Malformed kMalformed[] = {
    {"NoDeme", [](ModelFile& m) { m.demes = "0"; }, "line 2: no deme"},
    {"NegativeDemeSize", [](ModelFile& m) { m.sizes = "-5\n20000"; },
     "line 4: deme 0 has a negative size (-5)"},
    {"NoSampledGene", [](ModelFile& m) { m.samples = "0\n0"; }, "no sampled gene"},
    {"NegativeSampleSize", [](ModelFile& m) { m.samples = "-3\n8"; },
     "line 7: deme 0 has a negative sample size (-3)"},
    {"NegativeSampleAge", [](ModelFile& m) { m.samples = "10\n8 -300"; },
     "line 8: deme 1 has a negative sample age (-300)"},
    {"InbreedingAboveOne", [](ModelFile& m) { m.samples = "10\n8 0 1.7"; },
     "line 8: the inbreeding coefficient of deme 1 (1.7) is not between 0 and 1"},
    {"MissingSampleSize", [](ModelFile& m) { m.samples = "10\n"; },
     "line 11: \"-0.001\" stands where a heading line was expected: above it, a line of values "
     "is one too many or a heading is left out (or a line of values is missing: line 9, which "
     "begins with \"//\", was skipped where a value was expected)"},
    {"EventSourceOutside", [](ModelFile& m) { m.events = "1\n300 2 0 1 1 0 1"; },
     "\"2\" is out of range for the source deme of historical event 0 (0 to 1)"},
    {"EventSinkOutside", [](ModelFile& m) { m.events = "1\n300 1 -1 1 1 0 1"; },
     "the sink deme of historical event 0"},
    {"EventMatrixPastMatrices", [](ModelFile& m) { m.events = "1\n300 1 0 1 1 0 2"; },
     "\"2\" is out of range for the migration matrix index of historical event 0 (0 to 1)"},
    {"EventTooFewValues", [](ModelFile& m) { m.events = "1\n300 1 0"; },
     "historical event 0 needs at least five values"},
    {"EmptyEventLine", [](ModelFile& m) { m.events = "1\n"; },
     "historical event 0 needs at least five values"},
    {"NegativeMatrixCount", [](ModelFile& m) { m.matrices = "-1"; },
     "negative number of migration matrices (-1)"},
    {"MatrixRowTooLong", [](ModelFile& m) { m.matrices = "1\n//M\n0 0.001 0.5\n0.002 0"; },
     "line 15: migration matrix 0 has the wrong size: row 0 holds more than 2 values"},
    {"MatrixRowTooShort", [](ModelFile& m) { m.matrices = "1\n//M\n0 0.001\n0.002"; },
     "migration matrix 0 has the wrong size: row 1 holds 1 values where 2 were expected"},
    // A short first row must not be read as a long one from the values of the next.
    {"MatrixFirstRowTooShort", [](ModelFile& m) { m.matrices = "1\n//M\n0\n0.002 0"; },
     "line 15: migration matrix 0 has the wrong size: row 0 holds 1 values where 2 were "
     "expected"},
    {"ShortRowOfASecondMatrix",
     [](ModelFile& m) { m.matrices = "2\n//M\n0 0\n0 0\n//M\n0\n0.002 0"; },
     "line 18: migration matrix 1 has the wrong size: row 0 holds 1 values where 2 were "
     "expected"},
    {"MatrixTooManyRows", [](ModelFile& m) { m.matrices = "1\n//M\n0 0\n0 0\n0 0"; },
     "migration matrix 0 has the wrong size: more than 2 rows"},
    {"MatrixTooFewRows", [](ModelFile& m) { m.matrices = "2\n//M\n0 0\n0 0\n//M\n0 0"; },
     "migration matrix 1 has the wrong size: 1 rows where 2 were expected"},
    {"NegativeMigrationRate", [](ModelFile& m) { m.matrices = "1\n//M\n0 -0.001\n0.002 0"; },
     "negative migration rate (-0.001) from deme 0 to deme 1 in migration matrix 0"},
    {"NoChromosome", [](ModelFile& m) { m.loci = "0 0"; }, "no chromosome"},
    {"NoLinkageBlock", [](ModelFile& m) { m.structures = "//blocks\n0\n//per block\n"; },
     "structure 1 has no linkage block"},
    {"BlockWithNoLoci",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nDNA 0 0 2.5e-8"; },
     "a block with no loci (0)"},
    {"BlockWithoutLociCount", [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nDNA"; },
     "the block line gives no number of loci"},
    {"BlockWithoutType", [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nXYZ 10 0 0"; },
     "no data type in the block line"},
    {"NegativeMutationRate",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nDNA 1000 0 -2.5e-8"; },
     "negative mutation rate (-2.5e-08)"},
    {"NegativeRecombinationRate",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nSNP 10 -1e-8 2.5e-8"; },
     "negative recombination rate (-1e-08)"},
    {"NegativeMicrosatRange",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nMICROSAT 4 0 0.0005 0 -3"; },
     "negative range constraint of the block (-3)"},
    {"NaNDemeSize", [](ModelFile& m) { m.sizes = "nan\n20000"; },
     "line 4: \"nan\" is not a finite number (the size of deme 0)"},
    {"InfiniteGrowthRate", [](ModelFile& m) { m.growth = "0\n-inf"; },
     "\"-inf\" is not a finite number (the growth rate of deme 1)"},
    {"OverflowingMutationRate",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nDNA 10 0 1e999"; },
     "\"1E999\" is not a finite number"},
    {"InfiniteEventSize", [](ModelFile& m) { m.events = "1\n300 1 0 1 inf 0 1"; },
     "\"inf\" is not a finite number (the new size of historical event 0)"},
    // What an unsubstituted template parameter looks like.
    {"WordForDemeSize", [](ModelFile& m) { m.sizes = "NPOP\n20000"; },
     "line 4: \"NPOP\" is not a number (the size of deme 0 expected)"},
    {"WordForSampleAge", [](ModelFile& m) { m.samples = "10\n8 TANC"; },
     "line 8: \"TANC\" is not a number (the sample age of deme 1 expected)"},
    {"WordForEventTime", [](ModelFile& m) { m.events = "1\nTDIV 1 0 1 1 0 1"; },
     "\"TDIV\" is not a number (the time of historical event 0 expected)"},
    {"WordForGrowthInEvent", [](ModelFile& m) { m.events = "1\n300 1 0 1 1 GR 1"; },
     "\"GR\" is not a number (the new growth rate of historical event 0 expected)"},
    {"WordForMutationRate",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nDNA 1000 0 MUTRATE"; },
     "\"MUTRATE\" is not a number (the mutation rate of the block expected)"},
    {"WordForDemeCount", [](ModelFile& m) { m.demes = "NDEMES"; },
     "line 2: \"NDEMES\" is not a number (the number of demes expected)"},
    {"FractionalDemeCount", [](ModelFile& m) { m.demes = "2.5"; }, "is not a whole number"},
    {"WordForStructureFlag", [](ModelFile& m) { m.loci = "1 FLAG"; },
     "\"FLAG\" is not a number (the flag of one structure per chromosome expected)"},
    {"ModelEndsEarly", [](ModelFile& m) { m.loci = ""; m.structures = ""; },
     "the model ends where the number of independent loci was expected"},
    {"FewerStructuresThanDeclared", [](ModelFile& m) { m.loci = "5 1"; },
     "fewer than the 5 chromosome structures it declares"},
    // Numbers beyond what their integer type holds (1e30, 2^63) never reach a conversion.
    {"DemeCount1e30", [](ModelFile& m) { m.demes = "1e30"; },
     "line 2: \"1e30\" is out of range for the number of demes"},
    {"DemeSize1e30", [](ModelFile& m) { m.sizes = "1e30\n20000"; },
     "line 4: the size of deme 0 is too large"},
    {"DemeSize2To63", [](ModelFile& m) { m.sizes = "10000\n9223372036854775808"; },
     "line 5: the size of deme 1 is too large"},
    {"SampleSize1e30", [](ModelFile& m) { m.samples = "1e30\n8"; },
     "line 7: the sample sizes are too large"},
    {"SampleSize2To63", [](ModelFile& m) { m.samples = "10\n9223372036854775808"; },
     "line 8: the sample sizes are too large"},
    {"SampleSizesAddingBeyond32Bits", [](ModelFile& m) { m.samples = "2000000000\n200000000"; },
     "line 8: the sample sizes are too large"},
    {"SampleAge1e30", [](ModelFile& m) { m.samples = "10\n8 1e30"; },
     "line 8: the sample age of deme 1 is too large"},
    {"MatrixCount2To63", [](ModelFile& m) { m.matrices = "9223372036854775808"; },
     "line 13: \"9223372036854775808\" is out of range for the number of migration matrices"},
    {"EventCount1e30", [](ModelFile& m) { m.events = "1e30 historical events"; },
     "line 21: \"1e30\" is out of range for the number of historical events"},
    {"EventTime1e30", [](ModelFile& m) { m.events = "1\n1e30 1 0 1 1 0 1"; },
     "line 22: the time of historical event 0 is too large"},
    {"EventTime2To63", [](ModelFile& m) { m.events = "1\n9223372036854775808 1 0 1 1 0 1"; },
     "line 22: the time of historical event 0 is too large"},
    {"EventSource2To63", [](ModelFile& m) { m.events = "1\n300 9223372036854775808 0 1 1 0 1"; },
     "is out of range for the source deme of historical event 0 (0 to 1)"},
    {"EventMatrix1e30", [](ModelFile& m) { m.events = "1\n300 1 0 1 1 0 1e30"; },
     "\"1e30\" is out of range for the migration matrix index of historical event 0"},
    {"Chromosomes1e30", [](ModelFile& m) { m.loci = "1e30 0"; },
     "line 24: \"1e30\" is out of range for the number of independent loci"},
    {"StructureFlag2To63", [](ModelFile& m) { m.loci = "1 9223372036854775808"; },
     "line 24: \"9223372036854775808\" is out of range for the flag of one structure per "
     "chromosome"},
    {"BlockCount1e30", [](ModelFile& m) { m.structures = "//blocks\n1e30\n//per block\nDNA 10 0 0"; },
     "line 26: \"1e30\" is out of range for the number of linkage blocks of structure 1"},
    {"Loci1e30", [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nDNA 1e30 0 0"; },
     "line 28: the number of loci of the block is too large"},
    {"Loci2To63",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nSNP 9223372036854775808 0 0"; },
     "line 28: the number of loci of the block is too large"},
    {"LociAddingBeyond32Bits",
     [](ModelFile& m) {
       m.structures = "//blocks\n2\n//per block\nDNA 2000000000 0 0\nDNA 200000000 0 0";
     },
     "line 29: the blocks of structure 1 hold more than 2147483647 loci"},
    {"MicrosatRange1e30",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nMICROSAT 4 0 0.0005 0 1e30"; },
     "line 28: \"1E30\" is out of range for the range constraint of the block"},
    // A rate per site (or locus) and generation above 1 is a typing error.
    {"RecombinationRate17",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nDNA 500 17 1e-6 0.33"; },
     "line 28: the recombination rate of block 1 is 17: a rate per site and generation is at "
     "most 1"},
    {"RecombinationRateJustAboveOne",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nDNA 500 1.33"; },
     "line 28: the recombination rate of block 1 is 1.33: a rate per site and generation"},
    {"RecombinationRate2To31OfSecondBlock",
     [](ModelFile& m) {
       // The rate of the second block, 2147483648, is 2^31; the message counts blocks from 1, so
       // it names block 2.
       m.structures = "//blocks\n2\n//per block\nSNP 10 0 1e-8\nRFLP 5 2147483648 1e-8";
     },
     "line 29: the recombination rate of block 2 is 2147483648: a rate per site and generation "
     "is at most 1"},
    {"MutationRate13",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nSNP 500 0 13"; },
     "line 28: the mutation rate of block 1 is 13: a rate per site and generation is at most 1"},
    {"MicrosatMutationRate1e6",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nMICROSAT 10 0 1e6 0 11"; },
     "line 28: the mutation rate of block 1 is 1000000: a rate per site and generation"},
    {"StandardMutationRate1e20",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nSTANDARD 10 0 1e20"; },
     "line 28: the mutation rate of block 1 is 1e+20: a rate per site and generation"},
    // Words after the seventh field of an event line other than absoluteResize
    // and nomig; an absolute size below 0.
    {"EventWordInstbot", [](ModelFile& m) { m.events = "1\n300 1 0 1 1 0 1 instbot"; },
     "line 22: \"instbot\" after the seventh field of historical event 0 is no word of an event "
     "line (absoluteResize, nomig, or a comment after //)"},
    {"EventWordAfterAbsoluteResize",
     [](ModelFile& m) { m.events = "1\n300 1 0 1 1000 0 1 absoluteResize 7"; },
     "line 22: \"7\" after the seventh field of historical event 0 is no word"},
    {"EventAbsoluteSizeNegative",
     [](ModelFile& m) { m.events = "1\n300 1 0 1 -5 0 1 absoluteResize"; },
     "line 22: the new size of historical event 0 is negative (-5 genes)"},
    // A line of values where a title belongs: one value line too many, or a
    // title left out.
    {"OneDemeSizeTooMany", [](ModelFile& m) { m.sizes = "10000\n20000\n30000"; },
     "line 6: \"30000\" stands where a heading line was expected"},
    // A value commented out and not replaced: the title after it is skipped
    // as a comment, and the message names the line commented out.
    {"DemeSizeCommentedOut", [](ModelFile& m) { m.sizes = "10000\n// 20000"; },
     "line 8: \"8\" stands where a heading line was expected: above it, a line of values is one "
     "too many or a heading is left out; line 5 (\"// 20000\") is a value commented out and no "
     "new value follows it, so the values below it were read one place early"},
    {"SampleSizeCommentedOut", [](ModelFile& m) { m.samples = "10\n//8 300"; },
     "line 11: \"-0.001\" stands where a heading line was expected: above it, a line of values is "
     "one too many or a heading is left out; line 8 (\"//8 300\") is a value commented out and no "
     "new value follows it, so the values below it were read one place early"},
    // Values a line has no place for, which reading would drop.
    {"SecondValueOnADemeSizeLine", [](ModelFile& m) { m.sizes = "10000 20000\n20000"; },
     "line 4: \"20000\" follows the size of deme 0 on its line"},
    {"SecondValueOnAGrowthLine", [](ModelFile& m) { m.growth = "0 0\n-0.001"; },
     "line 10: \"0\" follows the growth rate of deme 0 on its line"},
    {"SecondValueOnTheEventCount", [](ModelFile& m) { m.events = "1 2\n300 1 0 1 1 0 1"; },
     "line 21: \"2\" follows the number of historical events on its line"},
    {"SnpMinimumFrequencyAboveOne",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nSNP 10 0 0 1.5"; },
     "line 28: the minimum frequency of block 1 is 1.5: it is a share of the sample, from 0 to 1"},
    {"SecondValueAfterTheStructureFlag", [](ModelFile& m) { m.loci = "3 0 1"; },
     "line 24: \"1\" follows the flag of one structure per chromosome on its line"},
    {"FourthValueOnASampleLine", [](ModelFile& m) { m.samples = "10 0 0 1\n8 300"; },
     "line 7: \"1\" follows the inbreeding coefficient of deme 0"},
    {"ValueAfterTheFieldsOfABlock",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nDNA 1000 1e-8 2.5e-8 0.33 0.5"; },
     "line 28: \"0.5\" after the last field of a DNA block line is no value of it"},
    {"FreqFieldThatIsNotOutexp",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nFREQ 1 0 2.5e-8 0.33 OUTEXP"; },
     "line 28: \"0.33\" after the last field of a FREQ block line"},
    {"BlockLineBeyondTheCount",
     [](ModelFile& m) {
       m.structures = "//blocks\n1\n//per block\nDNA 1000 0 2.5e-8 0.33\n\nMICROSAT 3 0 5e-4";
     },
     "line 30: \"MICROSAT\" stands after the 1 block line of structure 1: a line of values too many"},
    {"LineOfNumbersAfterTheModel",
     [](ModelFile& m) { m.structures = "//blocks\n1\n//per block\nDNA 1000 0 2.5e-8\n1000 0 1e-8"; },
     "line 29: \"1000\" stands after the 1 block line of structure 1"},
    {"BlockLineBeyondTheCountOfAnEarlierStructure",
     [](ModelFile& m) {
       m.loci = "2 1";
       // Structure 1 declares one block but has two lines, so the SNP line at 29 is too many even
       // though another structure follows it.
       m.structures = "//blocks\n1\n//per block\nDNA 100 0 2.5e-8\nSNP 10 0 0\n"
                      "//blocks\n1\n//per block\nDNA 100 0 2.5e-8";
     },
     "line 29: \"SNP\" stands after the 1 block line of structure 1"},
    {"FreqBesideGeneticDataOfAnotherChromosome",
     [](ModelFile& m) {
       m.loci = "2 1";
       m.structures = "//blocks\n1\n//per block\nSNP 10 0 0\n"
                      "//blocks\n1\n//per block\nFREQ 1 0 2.5e-8";
     },
     "line 32: a FREQ block and a SNP block (line 28) in one model"},
    {"MigrantsBelowZero", [](ModelFile& m) { m.events = "1\n300 1 0 -0.2 1 0 1"; },
     "line 22: the migrants of historical event 0 (-0.2) are a proportion"},
    {"NegativeSizeFactor", [](ModelFile& m) { m.events = "1\n300 1 0 1 -2 0 1"; },
     "line 22: the new size of historical event 0 is negative (-2)"},
    {"LineagesMovedIntoADemeOfSizeZero", [](ModelFile& m) { m.events = "1\n300 1 0 1 0 0 1"; },
     "line 22: historical event 0 moves lineages into deme 0 and gives it a size of 0"},
    {"SampledDemeOfSizeZero", [](ModelFile& m) { m.sizes = "0\n20000"; },
     "line 7: deme 0 has 10 genes sampled today but a size of 0 genes"},
    // A rate above 1 could only come from a FREQ line, and a FREQ block
    // beside blocks of genetic data is refused.
    {"FreqBesideGeneticData",
     [](ModelFile& m) { m.structures = "//blocks\n2\n//per block\nFREQ 1 0 3\nDNA 10"; },
     "line 29: a DNA block and a FREQ block (line 28) in one model"},
};

// Runs one test per entry of kMalformed, each with a fresh two-deme model.
class MalformedModel : public testing::TestWithParam<Malformed> {};

// The edit is applied to an otherwise valid model, so the error can come only from the part it
// changes.
TEST_P(MalformedModel, IsRefusedWithItsMessage) {
  ModelFile m;
  GetParam().edit(m);
  TSimSettings s;
  ParseResult r = parseModel(s, m.text());
  EXPECT_EQ(r.result, 0);
  // The settings name no file, so the message names the source as the model stream.
  EXPECT_NE(r.errors.find("Error in model stream"), std::string::npos) << r.errors;
  // Only the case's part of the message must appear, so one case can check a line number and
  // another only the wording.
  EXPECT_NE(r.errors.find(GetParam().message), std::string::npos) << r.errors;
}

INSTANTIATE_TEST_SUITE_P(Models, MalformedModel, testing::ValuesIn(kMalformed),
                         [](const testing::TestParamInfo<Malformed>& info) {
                           // Each case is named after its entry, so a failure reports, for
                           // example, Models/MalformedModel.IsRefusedWithItsMessage/NoDeme.
                           return std::string(info.param.name);
                         });

}  // namespace
