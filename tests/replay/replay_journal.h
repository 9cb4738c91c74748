// Journals for the replay tests: sub-files of test commands whose
// parameters drive the replay counters, in a model-II container whose
// footer names its model.
#ifndef VELQARA_TESTS_REPLAY_REPLAY_JOURNAL_H_
#define VELQARA_TESTS_REPLAY_REPLAY_JOURNAL_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "commands/command.h"
#include "commands/command_data.h"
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

// The base of the replay tests' commands: its parameters are
// "tag|coo|crz|"; MoveCounters() moves the replay's COO and CRZ counters to
// the values given (0 leaves a counter alone). Each test's command adds
// what it records.
class TaggedReplayCommand : public Command {
 public:
  TaggedReplayCommand();
  BOOL InitCheck(CommandDataFisco* frame) override;

 protected:
  void MoveCounters();

  char m_cTag[16];
  int m_iCoo;
  int m_iCrz;
};

// The dispatcher of the replay: builds a T from the frame in the slot, with
// the slot's command version.
template <typename T>
void DispatchTagged(CommandDataFisco* frame, Command* slot) {
  T command;
  command.SetCmdVersion(slot->GetCmdVersion());
  command.InitCheck(frame);
  command.CopyInto(slot);
}

}  // namespace velqara_test

#endif  // VELQARA_TESTS_REPLAY_REPLAY_JOURNAL_H_
