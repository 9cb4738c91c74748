// Names the replay tests share: the opening time of their journal files,
// the code of a plain command, and short forms of replay_journal.h's
// journal and time builders.
#ifndef VELQARA_TESTS_REPLAY_REPLAY_SHORTHANDS_H_
#define VELQARA_TESTS_REPLAY_REPLAY_SHORTHANDS_H_

#include <stdint.h>

#include <vector>

#include "replay/replay_journal.h"

namespace velqara_test {

// The opening time of the tests' journal files.
const uint32_t kOpen = 1400000000;

// Any command that is not a programming command.
const int kSale = 21;

// ReplayJournal(sub_files).
inline Bytes Journal(const std::vector<ReplaySubFile>& sub_files) {
  return ReplayJournal(sub_files);
}

// March2014(day, hour, minute, second).
inline RtcAbsoluteTime At(int day, int hour, int minute = 0, int second = 0) {
  return March2014(day, hour, minute, second);
}

}  // namespace velqara_test

#endif  // VELQARA_TESTS_REPLAY_REPLAY_SHORTHANDS_H_
