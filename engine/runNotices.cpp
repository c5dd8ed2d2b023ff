/*
 * Counts how often each notice happens in each deme of a run. A caller asks first() before it
 * writes a notice, so the notice is written only once, and writeCounts() reports the totals at the
 * end of the run. reset() must come before either call, because it sizes the counters. The
 * counters are atomic, so threads can count the same notice at the same time.
 */
#include "engine/runNotices.h"

#include <string>

const char kCountedNotice[] =
    "(written once in this run for this deme; the end of the run says how often it happened)\n";

namespace {

// The notices are counted in the order of their enumerators, up to COUNT.
constexpr int kNumNotices = static_cast<int>(TNotice::COUNT);

// The message of a notice for a deme, as its first case writes it (without
// the details of that case).
std::string subjectOf(TNotice notice, int deme) {
  const std::string d = std::to_string(deme);
  switch (notice) {
    // This switch is keyed on the notice, and any notice without its own case gets the moved-nodes
    // message.
    case TNotice::SIZE_SET_TO_ONE:
      return "TDemeCollection::adjustDemeSizesCT: Sample size set to 1 in deme " + d;
    case TNotice::MIGRATION_TO_INACTIVE_DEME:
      return "Migration to an inactive deme (" + d + ")";
    case TNotice::ODD_INBRED_SAMPLE:
      return "Impossible to simulate inbreeding with odd number of genes in sample" + d;
    case TNotice::TIPS_MOVED_BEFORE_SAMPLING:
    default:
      return "Nodes from deme " + d + " have been moved before they were sampled";
  }
}

}  // namespace

void TRunNotices::reset(int numDemes) {
  numDemes_ = numDemes > 0 ? numDemes : 0;
  // The counters are notice-major, so index = notice * numDemes + deme. For example, with 3 demes,
  // notice 2 in deme 1 is slot 7.
  counts_ = std::make_unique<std::atomic<long>[]>(static_cast<size_t>(numDemes_) * kNumNotices);
  for (int k = 0; k < numDemes_ * kNumNotices; ++k) counts_[k] = 0;
}

bool TRunNotices::first(TNotice notice, int deme) {
  // A deme out of range is always treated as first and is never counted.
  if (deme < 0 || deme >= numDemes_) return true;
  const int k = static_cast<int>(notice) * numDemes_ + deme;
  // fetch_add returns the count before the increment, so exactly one caller sees 0.
  return counts_[k].fetch_add(1, std::memory_order_relaxed) == 0;
}

void TRunNotices::writeCounts(std::ostream& os) const {
  for (int n = 0; n < kNumNotices; ++n)
    for (int d = 0; d < numDemes_; ++d) {
      const long count = counts_[n * numDemes_ + d].load();
      // Only notices that occurred are listed, with a count of 1 written as "time".
      if (count > 0)
        os << subjectOf(static_cast<TNotice>(n), d) << ": " << count
           << (count == 1 ? " time" : " times") << " in this run\n";
    }
}
