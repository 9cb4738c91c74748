// Journal record payloads for replay fixtures, made by the journal writer's
// own encoders (journal/journal_payload_writer.h).
//
// They produce what the printer writes into its journal for an executed
// command: the command frame, the payload that prefixes it with the layout
// version, and the compact body of a sale item with its tax and decimals
// bytes. Together with the container builder (storage/journal_builder.h)
// they make whole journals:
//
//   JournalFileBuilder journal;
//   journal.Header(open_time, crz, coo, ccf)
//          .Snapshot(SnapshotWithCounter(COUNTER_COO, 10))
//          .Event(BOTH_TIMES_CMD, CommandEvent(21, "1|", start, end))
//          .RawRecord(LOG_ITEM_COMPACTED_2, CompactItemPayload(item));
//
// Nothing is checked, so tests can also encode values the printer never
// writes.

#ifndef VELQARA_BUILDERS_REPLAY_JOURNAL_FIXTURE_H_
#define VELQARA_BUILDERS_REPLAY_JOURNAL_FIXTURE_H_

#include <stdint.h>

#include <string>

#include "fiscaldata/contador.h"
#include "replay/mfd_file_retrieve_command.h"
#include "storage/journal_builder.h"

namespace velqara_test {

// The command frame of an executed command: 0x01, sequence 1, the code
// (0xFF and code + 1 modulo 256 for codes above 254), the parameter length
// low byte first, the parameters and the 8-bit sum of bytes 1 to the last
// parameter.
Bytes CommandFrame(int code, const std::string& parameters);
// A command payload: the layout version, then the frame.
Bytes CommandPayload(const Bytes& frame, uint8_t version = 1);
// A command record's fields: the payload of CommandFrame(code, parameters)
// with the given times, free space and signature.
JournalEvent CommandEvent(int code, const std::string& parameters,
                          uint32_t start_time = 0, uint32_t finish_time = 0,
                          const Bytes& signature = Bytes(),
                          uint32_t free_space = 0);

// The fields of a sale item that its compact body carries.
struct CompactItem {
  std::string code;         // at most 14 characters are kept
  std::string description;  // at most 233
  std::string unit;         // 3 bytes, NUL-filled
  uint32_t quantity;        // in units of 10^-quantity_decimals
  uint32_t unit_value;      // in units of 10^-value_decimals
  std::string tax_kind;     // "T", "S", "I", "F", "N", "IS", "FS", "NS"
  int tax_index;
  int quantity_decimals;
  int value_decimals;
  char calculation;         // 'T' truncate, else 'A'
};

// The tax byte: kinds "S" 1, "I" 2, "F" 3, "N" 4 and any other one-letter
// kind 0; "IS" 5, "FS" 6, "NS" 7 and any other longer kind 5; in bits 7-5,
// the index in bits 4-0.
uint8_t TaxByte(const std::string& kind, int index);
// The decimals byte: item type in bit 7, 0x40 for 'T', quantity decimals in
// bits 5-3, value decimals in bits 2-0.
uint8_t DecimalsByte(int item_type, char calculation, int quantity_decimals,
                     int value_decimals);
// The compact body (at most 262 bytes): a numeric code (at most 14 digits)
// as descriptor 0x10 | L and a 48-bit big-endian value, any other code as
// descriptor L and its characters (cut to 14); then the description length
// and text, the 3 unit bytes, the quantity and unit value as variable-length
// integers, the tax byte and the decimals byte.
Bytes CompactItemBody(const CompactItem& item);
// A compact-item payload: version, the control bytes of a sale-item frame
// whose length is the body's, the body and the frame checksum.
Bytes CompactItemPayload(const CompactItem& item, uint8_t version = 1);

// The snapshot text of a new model whose counter has the given value.
std::string SnapshotWithCounter(FISCALDATA_COUNTER_INDEX counter,
                                uint32_t value);

// A small command for replay tests that need no command class: it
// accepts a frame whose checksum holds and whose code is not
// kRefusedProbeCode, and keeps the frame's first parameter (at most 15
// characters) as its tag.
class ProbeCommand : public Command {
 public:
  COMMAND_IN_PLACE_COPY(ProbeCommand)
  ProbeCommand();
  BOOL InitCheck(CommandDataFisco* frame) override;
  std::string tag() const { return m_cTag; }

 private:
  char m_cTag[16];
};
const int kRefusedProbeCode = 99;
// Builds a ProbeCommand in the slot as Dispatch builds a command: with the
// slot's version, then its parameter check.
void ProbeDispatch(CommandDataFisco* frame, Command* slot);

// A retriever that tests drive record by record: it opens a journal on its
// first sub-file (past the header), steps into later sub-files as the
// retriever does, and shows what the last record left behind.
class RecordProbe : public MfdFileFiscoRetrieveCommand {
 public:
  // Opens the file and reads past the first sub-file's header.
  bool OpenJournal(const char* path, MODELO_ECF model);
  // Moves to the next sub-file and enters it (its snapshot loaded into the
  // replay model); true when records can be read from it.
  bool EnterNextSubFile();

  // Builds commands with `dispatch` instead of Dispatch.
  void UseDispatch(DispatchFunction dispatch) { SetDispatch(dispatch); }

  uint8_t version() const { return m_iVersion; }
  uint32_t start_time() const { return m_CmdExecStart.Seconds(); }
  uint32_t finish_time() const { return m_CmdExecEnd.Seconds(); }
  uint32_t free_space() const { return m_iMFDFreeSpace; }
  Bytes signature() const { return Bytes(m_sSignature, m_sSignature + 32); }
};

}  // namespace velqara_test

#endif  // VELQARA_BUILDERS_REPLAY_JOURNAL_FIXTURE_H_
