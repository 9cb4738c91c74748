// Journals for the replay tests: sub-files of test commands whose
// parameters drive the replay counters, in a model-II container whose
// footer names its model.
#ifndef VELQARA_TESTS_REPLAY_REPLAY_JOURNAL_H_
#define VELQARA_TESTS_REPLAY_REPLAY_JOURNAL_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "replay/journal_fixture.h"

namespace velqara_test {

// One command record: its code, its parameters and its execution time
// (start and end alike).
struct ReplayStep {
  int code;
  std::string params;
  uint32_t start;
};

// One sub-file: header (opening time, CRZ, first COO), a snapshot of a new
// model whose COO counter is `coo`, then the commands.
struct ReplaySubFile {
  uint32_t open_time;
  uint32_t crz;
  uint32_t coo;
  std::vector<ReplayStep> steps;
};

// A footer long enough to be searched, naming model II.
std::string ModelFooter();

// The model-II journal of those sub-files, with ModelFooter().
Bytes ReplayJournal(const std::vector<ReplaySubFile>& sub_files);

// A moment of March 2014.
RtcAbsoluteTime March2014(int day, int hour, int minute = 0, int second = 0);

}  // namespace velqara_test

#endif  // VELQARA_TESTS_REPLAY_REPLAY_JOURNAL_H_
