#include "replay/replay_journal.h"

namespace velqara_test {

std::string ModelFooter() {
  return "<InfoArquivo><Pad>" + std::string(1300, 'p') +
         "</Pad><Modelo>VQ-7100 RX SZ II</Modelo></InfoArquivo>";
}

Bytes ReplayJournal(const std::vector<ReplaySubFile>& sub_files) {
  MfdContainerBuilder mfd(VQ7100RXSZ_II);
  for (const ReplaySubFile& sf : sub_files) {
    JournalFileBuilder file;
    file.Header(sf.open_time, sf.crz, sf.coo, 1)
        .Snapshot(SnapshotWithCounter(COUNTER_COO, sf.coo));
    for (const ReplayStep& step : sf.steps) {
      file.Event(BOTH_TIMES_CMD,
                 CommandEvent(step.code, step.params, step.start, step.start));
    }
    mfd.SubFile(file.content());
  }
  mfd.Signature(ModelFooter());
  return mfd.bytes();
}

RtcAbsoluteTime March2014(int day, int hour, int minute, int second) {
  RtcAbsoluteTime t;
  t.Set(day, 3, 2014, hour, minute, second);
  return t;
}

}  // namespace velqara_test
