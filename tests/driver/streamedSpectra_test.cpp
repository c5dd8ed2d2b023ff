// Without bootstraps a data set's sites go into its spectra as each
// chromosome is made; with bootstraps they are kept and counted after the
// data set. Bootstraps draw after the data set is made, so the data set's own
// rows must be the same both ways: for every kind of spectrum, with a limit
// of sites that falls inside a later batch, under SNP ascertainment, with
// multi-allelic sites, over threads that run several batches.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "runFolder.h"

namespace {

using Args = std::vector<std::string>;

// Three demes of 6 genes, 400 chromosomes of 100 bp: about 1,700
// polymorphic sites a data set, 150 a batch.
const char kModel[] =
    "//demes\n3\n//sizes\n10000\n10000\n10000\n//samples\n6\n6\n6\n//growth\n0\n0\n0\n"
    "//matrices\n1\n//matrix 0\n0 0.0002 0.0002\n0.0002 0 0.0002\n0.0002 0.0002 0\n"
    "//events\n0 events\n//chromosomes\n400 0\n//blocks\n1\n//block\nDNA 100 0 2e-7 0.33\n";

const int kDataSets = 2;

bool isNumber(const std::string& field) {
  return !field.empty() && (std::isdigit(static_cast<unsigned char>(field[0])) || field == "nan");
}

size_t fieldsOf(const std::string& line) {
  size_t n = 1;
  for (char c : line) n += c == '\t' ? 1 : 0;
  return n;
}

// The rows of numbers of a spectrum file (a joint table's rows start with
// their name; the header lines and the sample sizes of a multi-dimensional
// spectrum, of other widths, are left out), in one block per data set or
// replicate.
std::vector<std::vector<std::string>> blocksOf(const std::string& text, int blocks) {
  std::vector<std::string> rows;
  for (const std::string& line : linesOf(text)) {
    if (line.find("observations") != std::string::npos) continue;
    const size_t tab = line.find('\t');
    const std::string second = tab == std::string::npos ? "" : line.substr(tab + 1, 1);
    if (isNumber(line.substr(0, 1)) || isNumber(second)) rows.push_back(line);
  }
  std::vector<std::string> data;
  for (const std::string& row : rows)
    if (fieldsOf(row) == fieldsOf(rows.back())) data.push_back(row);
  std::vector<std::vector<std::string>> out(blocks);
  const size_t per = data.size() / blocks;
  for (int b = 0; b < blocks; ++b)
    out[b].assign(data.begin() + b * per, data.begin() + (b + 1) * per);
  return out;
}

class StreamedSpectra : public testing::TestWithParam<Args> {};

TEST_P(StreamedSpectra, DataSetRowsAreThoseCountedAfterTheDataSet) {
  RunFolder streamed("streamed_spectra"), kept("kept_spectra");
  Args args = {"-i", "three.par", "-n", std::to_string(kDataSets), "-x", "-q", "-r", "5", "-c", "3"};
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  Args withBootstrap = args;
  withBootstrap.insert(withBootstrap.end(), {"-b", "1"});
  for (const RunFolder* f : {&streamed, &kept}) f->write("three.par", kModel);
  const RunOutput a = streamed.run(args), b = kept.run(withBootstrap);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(a.err, b.err);
  int compared = 0;
  for (const auto& [name, text] : streamed.files()) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".obs") continue;
    const auto own = blocksOf(text, kDataSets);
    ASSERT_EQ(own[0].size() * 2 * kDataSets, blocksOf(kept.read(name), 1)[0].size()) << name;
    const auto both = blocksOf(kept.read(name), 2 * kDataSets);
    ASSERT_FALSE(own[0].empty()) << name;
    for (int k = 0; k < kDataSets; ++k) EXPECT_EQ(own[k], both[2 * k]) << name << ", data set " << k;
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StreamedSpectra,
    testing::Values(Args{"-d", "-m", "-s", "0", "-I"}, Args{"-d", "-m", "-s", "700", "-I"},
                    Args{"-d", "-m", "-u", "-s", "0", "-I"}, Args{"-d", "-m", "-P", "-s", "0"},
                    Args{"-d", "-m", "-u", "-s", "500"}, Args{"-d", "-s", "0", "--foldedSFS"},
                    Args{"-d", "-m", "-s", "0", "-a", "0", "-A", "4"},
                    Args{"-d", "-m", "-s", "300", "-a", "0", "-A", "4"}));

}  // namespace
