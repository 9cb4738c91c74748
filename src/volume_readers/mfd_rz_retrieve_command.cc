/*
 * Copies the records of one journal file into print buffers in long form, with the item
 * description and the report text line blanked out. OpenCurFile finds the file by COO;
 * GetFiscalData then delivers the snapshot and GetNextCommand one command record per call.
 * MFDRZGetBuffer leaves the record's type, version, times, free space and signature in members,
 * and GetNextCommand writes them out around the frame, so the two must run as a pair.
 * GetNextCommand closes the file whenever it has no record to deliver, after which OpenCurFile is
 * needed again.
 */
#include "volume_readers/mfd_rz_retrieve_command.h"

#include <string.h>

#include "commands/command_codes.h"
#include "journal/journal_payload_format.h"
#include "command_records/command_record.h"
#include "volume_readers/journal_files.h"
#include "storage/component_logger.h"

using namespace velqara;

namespace {

const char kJournalRoot[] = "\\";
// Fields are counted from 1 and separated by a vertical bar.
const int kDescriptionField = 2;  // of a sale item
const int kTextLineField = 1;     // of a non-fiscal report line

// RemoveField over a text of a given length; the length written.
uint32_t BlankField(char* dest, const char* src, uint32_t length, int index) {
  // The chosen field shrinks to one space and the bars stay, so the other fields keep their
  // numbers. With index 2, "7|Cafe|2" becomes "7| |2", 8 characters down to 5. An empty field
  // stays empty. The result is not longer than the source, so dest needs length + 1 bytes.
  int field = 1;
  bool first_of_field = true;
  uint32_t out = 0;
  for (uint32_t i = 0; i < length; ++i) {
    char c = src[i];
    if (c == '|') {
      dest[out++] = c;
      ++field;
      first_of_field = true;
      continue;
    }
    if (field != index) {
      dest[out++] = c;
    } else if (first_of_field) {
      dest[out++] = ' ';
    }
    first_of_field = false;
  }
  dest[out] = '\0';
  return out;
}

void Append(uint8_t** at, const void* bytes, uint32_t n) {
  // The cursor moves on by n, so successive calls lay the parts end to end; n of 0 adds nothing.
  memcpy(*at, bytes, n);
  *at += n;
}

}  // namespace

MFDRZRetrieveCommand::MFDRZRetrieveCommand()
    : m_CmdType(0),
      m_CmdVersion(0),
      m_iSignatureSize(0),
      m_iCurrentFileHandle(-1),
      m_bCurrentFileEnd(0) {
  memset(m_sSignature, 0, sizeof(m_sSignature));
  memset(m_CmdExecStart, 0, sizeof(m_CmdExecStart));
  memset(m_CmdExecEnd, 0, sizeof(m_CmdExecEnd));
  memset(m_iMFDFreeSpace, 0, sizeof(m_iMFDFreeSpace));
  memset(m_CurrentFileName, 0, sizeof(m_CurrentFileName));
  // Long form here, where the printer's own retriever sets short form; the records written by
  // GetNextCommand have the same kind of head.
  m_Records.SetLongForm(true);
}

MFDRZRetrieveCommand::~MFDRZRetrieveCommand() { CloseCurFile(); }

void MFDRZRetrieveCommand::Init() {
  // Overwrites the handle without closing it, so this belongs before OpenCurFile. A value of 0
  // means that no file is open yet.
  m_iCurrentFileHandle = 0;
  m_bCurrentFileEnd = 0;
}

int MFDRZRetrieveCommand::OpenCurFile(int coo) {
  const JournalFiles& files = CurrentJournalFiles();
  CloseCurFile();
  m_bCurrentFileEnd = 0;
  SearchParameters params;
  // Both bounds are the one COO, and the first file the walk returns is the one used.
  if (files.set_search(hCOO, static_cast<uint32_t>(coo),
                       static_cast<uint32_t>(coo), &params) != 0) {
    return -1;
  }
  FilesIterator* walk =
      MfdSearchServices::findFiles(kJournalRoot, files.accept_any, 1, &params);
  if (walk == nullptr) return -1;
  walk->setOpenFileQuery(files.open_file);
  const char* found = walk->next();
  int handle = -1;
  // A path longer than the name's field is refused, never cut.
  if (found != nullptr && strlen(found) <= static_cast<size_t>(kMaxFileName)) {
    memcpy(m_CurrentFileName, found, strlen(found) + 1);
    handle = files.open_read(m_CurrentFileName);
  }
  // Deleted after the name has been copied, because found came from the walk, and before params,
  // which the walk was given, goes out of scope.
  delete walk;
  // No match, a name that is too long and a failed open all end as -1.
  m_iCurrentFileHandle = handle < 0 ? -1 : handle;
  return m_iCurrentFileHandle;
}

void MFDRZRetrieveCommand::CloseCurFile() {
  // Neither 0 nor -1 is an open file. Leaving -1 behind makes GetNextCommand and GetFiscalData
  // return 0 at once.
  if (m_iCurrentFileHandle > 0) {
    CurrentJournalFiles().close_read(m_iCurrentFileHandle);
  }
  m_iCurrentFileHandle = -1;
}

int MFDRZRetrieveCommand::GetHeaderToPrint(PRN_BUFFER* buffer, int n,
                                           int pos) {
  // The codes tell the cases apart: -2 without an open file, -12 without a buffer, 0 when nothing
  // is asked for. Otherwise the result is that of the read. The buffer must have room for pos + n
  // bytes, and its m_Length is left to the caller.
  if (m_iCurrentFileHandle <= 0) return -2;
  if (buffer == nullptr || buffer->m_Data == nullptr) return -12;
  if (n <= 0 || pos < 0) return 0;
  return CurrentJournalFiles().read(
      m_iCurrentFileHandle,
      reinterpret_cast<unsigned char*>(buffer->m_Data) + pos, n);
}

int MFDRZRetrieveCommand::SetFileHandlePosition(int pos) {
  return CurrentJournalFiles().set_position(m_iCurrentFileHandle, pos, 0);
}

int MFDRZRetrieveCommand::GetFileSize() {
  return m_MFDService.mfdGetFileSize(m_iCurrentFileHandle);
}

int MFDRZRetrieveCommand::RemoveField(char* dest, const char* src, int index) {
  if (dest == nullptr || src == nullptr) return 0;
  uint32_t length = static_cast<uint32_t>(strlen(src));
  // Returns how many characters were taken out, not the new length: 3 for the 8-character text
  // that becomes 5.
  return static_cast<int>(length - BlankField(dest, src, length, index));
}

bool MFDRZRetrieveCommand::ReadRecord(JournalRecord* record) {
  if (m_iCurrentFileHandle <= 0) return false;
  JournalFileSource source(m_iCurrentFileHandle, 0, 0);
  if (m_Records.ReadNext(&source, record) == kRecordRead) return true;
  // The end, or a record that cannot be read whole (a read error included):
  // the file ends here.
  m_bCurrentFileEnd = 1;
  return false;
}

int MFDRZRetrieveCommand::MFDRZGetBuffer(CommandDataFisco* frame) {
  // Cleared before the read, so a failed read leaves no signature from an earlier record.
  memset(m_sSignature, 0, sizeof(m_sSignature));
  m_iSignatureSize = 0;
  JournalRecord record;
  if (frame == nullptr || !ReadRecord(&record)) return 0;
  m_CmdType = record.type;
  switch (record.type) {
    case TIMELESS_CMD: case INIT_TIME_CMD: case FINISH_TIME_CMD:
    case BOTH_TIMES_CMD: case EVENT_WITH_SIGNATURE: case EVENT_MFDSIZE:
      break;
    default:
      // This 0 does not set m_bCurrentFileEnd, yet GetNextCommand closes the file on it as well. A
      // record of another type therefore ends the copying.
      return 0;  // not a command
  }
  // Kept as big-endian bytes, ready to be appended. GetNextCommand writes just the ones that the
  // record's type carries.
  WriteBigEndian32(record.start_time, m_CmdExecStart);
  WriteBigEndian32(record.finish_time, m_CmdExecEnd);
  WriteBigEndian32(record.free_space, m_iMFDFreeSpace);
  m_iSignatureSize = record.signature_size;
  if (record.signature_size > 0) {
    memcpy(m_sSignature, record.signature, record.signature_size);
  }
  if (!DecodeCommandPayload(record.body, record.body_length, true, frame,
                            &m_CmdVersion)) {
    // A payload that does not decode ends the file; nothing after it is read.
    m_bCurrentFileEnd = 1;
    return 0;
  }
  int field = frame->m_Cmd == CMD_VENDE_ITEM             ? kDescriptionField
              : frame->m_Cmd == CMD_IMPRIME_CCD_GERENCIAL ? kTextLineField
                                                          : 0;
  if (field != 0) {
    // One byte more than the longest parameter text, for the zero that BlankField writes at the
    // end.
    char blanked[host_frame::kMaxParameters + 1];
    uint32_t length = BlankField(
        blanked, reinterpret_cast<const char*>(frame->m_CmdBuffer),
        frame->m_CmdLength, field);
    if (length != frame->m_CmdLength) {
      // Text, length and checksum have to change together or the frame would contradict itself. A
      // new length of 300 is stored as 0x2C in the low byte and 0x01 in the high byte;
      // SetCommandLength then takes it from there. The checksum is computed last, over the final
      // bytes.
      memcpy(frame->m_CmdBuffer, blanked, length);
      memset(frame->m_CmdBuffer + length, 0, frame->m_CmdLength - length);
      frame->m_CtrlBuffer[host_frame::kLengthLow] = static_cast<uint8_t>(length & 0xFF);
      frame->m_CtrlBuffer[host_frame::kLengthHigh] = static_cast<uint8_t>(length >> 8);
      frame->SetCommandLength(frame->m_CtrlBuffer);
      frame->RecalculateChecksum();
    }
  }
  return 1;
}

int MFDRZRetrieveCommand::GetNextCommand(PRN_BUFFER* out) {
  if (m_iCurrentFileHandle < 0) return 0;
  if (m_bCurrentFileEnd || out == nullptr || out->m_Data == nullptr) {
    CloseCurFile();
    return 0;
  }
  CommandDataFisco frame;
  if (!MFDRZGetBuffer(&frame)) {
    CloseCurFile();
    return 0;
  }
  frame.Validate();
  uint8_t* start = reinterpret_cast<uint8_t*>(out->m_Data);
  uint8_t* at = start;
  *at++ = m_CmdType;
  // The length is known only once everything has been written, so its place is skipped and filled
  // at the end.
  at += kTimeFieldSize;  // the length, set below
  switch (m_CmdType) {
    case INIT_TIME_CMD:
      Append(&at, m_CmdExecStart, kTimeFieldSize);
      break;
    case FINISH_TIME_CMD:
      Append(&at, m_CmdExecEnd, kTimeFieldSize);
      break;
    case BOTH_TIMES_CMD:
      Append(&at, m_CmdExecStart, kTimeFieldSize);
      Append(&at, m_CmdExecEnd, kTimeFieldSize);
      break;
    case EVENT_WITH_SIGNATURE:
    case EVENT_MFDSIZE:
      Append(&at, m_CmdExecStart, kTimeFieldSize);
      Append(&at, m_CmdExecEnd, kTimeFieldSize);
      // The free space stands between the times and the signature size, and in this type alone.
      if (m_CmdType == EVENT_MFDSIZE) {
        Append(&at, m_iMFDFreeSpace, kTimeFieldSize);
      }
      *at++ = static_cast<uint8_t>(m_iSignatureSize);
      Append(&at, m_sSignature, static_cast<uint32_t>(m_iSignatureSize));
      break;
    // A record without times goes straight from its head to the version byte.
    default:
      break;
  }
  *at++ = m_CmdVersion;
  Append(&at, frame.m_CtrlBuffer, host_frame::kControlBytes);
  Append(&at, frame.m_CmdBuffer, frame.m_CmdLength);
  *at++ = frame.m_Checksum;
  uint32_t total = static_cast<uint32_t>(at - start);
  // The stated length leaves out the head itself, that is, the type byte and the length field.
  WriteBigEndian32(total - kLongRecordHeadSize, start + 1);
  out->m_Length = total;
  return 1;
}

int MFDRZRetrieveCommand::MFDRZGetComponentFiscalData(
    ComponentLogger* component) {
  JournalRecord record;
  if (component == nullptr || !ReadRecord(&record)) return 0;
  // The record has been consumed by now, so a further call looks at the one after it.
  if (record.type != FISCAL_DATA) return 0;
  PRN_BUFFER* text =
      AllocatePrnBuffer(kLongRecordHeadSize + record.payload_length);
  if (text == nullptr) return 0;
  uint8_t* at = reinterpret_cast<uint8_t*>(text->m_Data);
  at[0] = record.type;
  WriteBigEndian32(record.payload_length, at + 1);
  memcpy(at + kLongRecordHeadSize, record.payload, record.payload_length);
  text->m_Length = kLongRecordHeadSize + record.payload_length;
  // The buffer is handed to the component and is not released here.
  component->SetComponentBuffer(text);
  return 1;
}

int MFDRZRetrieveCommand::GetFiscalData(ComponentLogger* component) {
  if (m_iCurrentFileHandle < 0) return 0;
  while (!m_bCurrentFileEnd) {
    // On success the file stays open just after the snapshot, so GetNextCommand can continue with
    // the records that follow.
    if (MFDRZGetComponentFiscalData(component)) return 1;
    // A record of another type is passed whole; try the next one.
  }
  CloseCurFile();
  return 0;
}
