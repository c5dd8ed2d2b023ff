#pragma once
// Messages that a model can cause at every tree or event (a deme shrinking to
// one gene at each growth step, an event that sends no lineage anywhere):
// each is written the first time it happens in a run for a deme and then only
// counted; the counts are written at the end of the run. The batches of a
// run, on any thread, share the run's notices.
#include <atomic>
#include <iostream>
#include <memory>

enum class TNotice { SIZE_SET_TO_ONE, MIGRATION_TO_INACTIVE_DEME, ODD_INBRED_SAMPLE,
                     TIPS_MOVED_BEFORE_SAMPLING, COUNT };

class TRunNotices {
 public:
  // No case counted yet, for demes 0 .. numDemes - 1.
  void reset(int numDemes);
  // Counts one case; true when it is the run's first of this notice for
  // this deme (a deme outside the range is never counted: always true).
  bool first(TNotice notice, int deme);
  // One line per notice and deme that happened: its message and how often.
  void writeCounts(std::ostream& os) const;

 private:
  int numDemes_ = 0;
  std::unique_ptr<std::atomic<long>[]> counts_;
};

// The line added to the first message of a notice that the run counts.
extern const char kCountedNotice[];

// Writes the message of a case (write(os) writes it), unless the run's
// notices have had it for this deme; without notices every case is written.
template <class Write>
void writeNotice(TRunNotices* notices, TNotice notice, int deme, Write write) {
  if (notices && !notices->first(notice, deme)) return;
#pragma omp critical
  {
    write(std::cerr);
    if (notices) std::cerr << kCountedNotice;
    std::cerr.flush();
  }
}
