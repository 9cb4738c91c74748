/*
 * Builds journal containers in memory and holds the command base that reads them back. Each step's
 * code, parameters and time become one event record; InitCheck turns those parameters into
 * members, and MoveCounters passes them on to the controller, so InitCheck has to run first.
 */
#include "replay/replay_journal.h"

#include <stdlib.h>
#include <string.h>

#include "fiscaldata/fiscal_data_controller.h"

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

TaggedReplayCommand::TaggedReplayCommand() : m_iCoo(0), m_iCrz(0) { memset(m_cTag, 0, sizeof m_cTag); }

BOOL TaggedReplayCommand::InitCheck(CommandDataFisco* frame) {
  m_eCmdType = frame->m_Cmd;
  // The zeroed buffers and the lengths of one byte less keep a terminator for atoi. "A|120|0|"
  // gives COO 120 and CRZ 0, and MoveCounters then sets COO alone.
  char coo[12] = {0}, crz[12] = {0};
  frame->GetParameter(reinterpret_cast<unsigned char*>(m_cTag), nullptr, 0, 0,
                      sizeof m_cTag - 1);
  frame->GetParameter(reinterpret_cast<unsigned char*>(coo), nullptr, 1, 0, sizeof coo - 1);
  frame->GetParameter(reinterpret_cast<unsigned char*>(crz), nullptr, 2, 0, sizeof crz - 1);
  m_iCoo = atoi(coo);
  m_iCrz = atoi(crz);
  // No frame is refused: text that is not a number becomes 0 and moves nothing.
  m_bValidCmd = 1;
  m_eError = ERR_NO_ERROR;
  return 1;
}

void TaggedReplayCommand::MoveCounters() {
  OwnModel own;  // the replay's model, as the library's replay owns it
  FiscalDataController* fd = GetFDController();
  if (m_iCoo > 0) fd->Contador_Set(COUNTER_COO, m_iCoo);
  if (m_iCrz > 0) fd->Contador_Set(COUNTER_CRZ, m_iCrz);
}

}  // namespace velqara_test
