// MFDRZRetrieveCommand: reads the one journal file that holds a COO, in the
// long form (5-byte record heads with 32-bit lengths), and hands out each
// command record again in the long form, with the description of an item
// sale and the text line of a non-fiscal report line each replaced by one
// blank. It also hands out the file's plain snapshot record and raw bytes
// of the file (its header, for instance).
//
// Records are hostile: a length above its kind's limit or past the end of
// the file, or fields that do not fit the payload, end the file as damaged;
// nothing is allocated for a stated length and nothing is read past a
// payload. A short-form file therefore ends as damaged.
//
// Calling order: construct; Init; OpenCurFile; GetHeaderToPrint and
// GetFiscalData as wanted; GetNextCommand until 0 (the file is then
// closed); Free. All file access goes through velqara::CurrentJournalFiles()
// and the volume layer. One thread.
#ifndef VELQARA_VOLUME_READERS_MFD_RZ_RETRIEVE_COMMAND_H_
#define VELQARA_VOLUME_READERS_MFD_RZ_RETRIEVE_COMMAND_H_

#include <stdint.h>

#include "commands/command_data.h"
#include "journal/journal_record.h"
#include "journal_volume/mfd_service.h"
#include "platform/devices/prn_buffer.h"
#include "protocol/host_frame.h"

class ComponentLogger;

class MFDRZRetrieveCommand {
 public:
  // The longest record GetNextCommand writes: head, times, free space,
  // signature, version, the longest frame (control bytes, 1024 parameter
  // bytes, checksum).
  static constexpr uint32_t kMaxRecordOut = 5 + 12 + 1 + 32 + 1 + host_frame::kMaxFrameSize;
  // Longest path of the file read.
  static constexpr int kMaxFileName = 24;

  MFDRZRetrieveCommand();
  ~MFDRZRetrieveCommand();
  MFDRZRetrieveCommand(const MFDRZRetrieveCommand&) = delete;
  MFDRZRetrieveCommand& operator=(const MFDRZRetrieveCommand&) = delete;

  void Init();  // handle 0, end flag 0
  void Free() {}

  // Finds the journal file of the COO (any journal file whose header range
  // holds it, first in walk order) and opens it: the handle; -1 when none
  // is found, its path is longer than kMaxFileName or it does not open.
  int OpenCurFile(int coo);
  // Closes the file; later reads give nothing.
  void CloseCurFile();
  int GetCurrentFileHandle() const { return m_iCurrentFileHandle; }

  // Reads n content bytes of the file into buffer->m_Data + pos (which the
  // caller sizes): the bytes read; -2 without a file; -12 for a null buffer.
  int GetHeaderToPrint(PRN_BUFFER* buffer, int n, int pos);
  // The next command record, rebuilt into out (whose data holds
  // kMaxRecordOut bytes): 1; 0 at the end, for a record that is not a
  // command or a damaged file (the file is then closed).
  int GetNextCommand(PRN_BUFFER* out);
  // The file's plain snapshot record (type 4, head included) as the
  // component's text: 1; 0 at the end (the file is then closed).
  int GetFiscalData(ComponentLogger* component);
  int MFDRZGetComponentFiscalData(ComponentLogger* component);
  // Reads one record into frame (cleared by the caller): 1 for a command
  // record (types 0-3, 5, 6), 0 otherwise.
  int MFDRZGetBuffer(CommandDataFisco* frame);

  // Copies the '|'-separated text src into dest (as long as src plus one),
  // the first character of field index (from 1) a blank and its others
  // dropped; an empty field stays empty. The characters dropped.
  static int RemoveField(char* dest, const char* src, int index);

  int SetFileHandlePosition(int pos);
  int GetFileSize();

 private:
  // Reads the next record; false, the file ended, when there is none whole.
  bool ReadRecord(velqara::JournalRecord* record);

  uint8_t m_CmdType;
  uint8_t m_CmdVersion;
  int m_iSignatureSize;
  char m_sSignature[32];
  uint8_t m_CmdExecStart[4];
  uint8_t m_CmdExecEnd[4];
  uint8_t m_iMFDFreeSpace[4];
  char m_CurrentFileName[kMaxFileName + 1];
  int m_iCurrentFileHandle;
  BOOL m_bCurrentFileEnd;
  MFDService m_MFDService;
  velqara::JournalRecordReader m_Records;
};

#endif  // VELQARA_VOLUME_READERS_MFD_RZ_RETRIEVE_COMMAND_H_
