// The objects some command classes acquire while they run: the printer-side
// journal retriever (defined above the command classes, since it dispatches
// frames), the journal file walk FilesIterator (defined with the journal
// search, journal_volume/mfd_search.h) and the raw fiscal-memory
// exporter MF_PhysExport (its records are written with the firmware's
// replies, firmware/phys_dump.cc). The command classes hold all three by
// pointer, null until one of their aspects creates the object; their
// Destroy() releases it.
#ifndef VELQARA_COMMANDS_COMMAND_RESOURCES_H_
#define VELQARA_COMMANDS_COMMAND_RESOURCES_H_

#include "platform/devices/mffs.h"
#include "platform/devices/prn_buffer.h"

// Reads the printer's own journal back as commands
// (volume_readers/mfd_printer_retrieve_command.h); the command
// classes hold it by pointer and release it with ReleaseRetriever.
class MfdFiscoPrinterRetrieveCommand;

// One walk over the journal files of a search; the walk's owner deletes it.
class FilesIterator;

// The raw fiscal-memory exporter: a page-by-page image of the fiscal-memory
// flash "mfflash0" as XML text, one record at a time: first the chip's
// information, then one record per page with its bytes in hexadecimal. Each
// record is at most REPLY_BUFFER_SIZE bytes with its terminator.
//
// Init opens the device and takes the two buffers; the object owns both and
// the device handle until its destructor, which releases them. The device is
// also closed once the last page has been read. Not thread-safe; the owner
// (the physical download command) is used by one thread at a time.
class MF_PhysExport {
 public:
  enum { REPLY_BUFFER_SIZE = 4096 };

  MF_PhysExport();
  ~MF_PhysExport();
  MF_PhysExport(const MF_PhysExport&) = delete;
  MF_PhysExport& operator=(const MF_PhysExport&) = delete;

  // 0; -5 when the device does not open, its description or the
  // file-system information cannot be read, or its page size is 0 or too
  // large for a page record; -12 without memory for the buffers. After a
  // failure nothing is held and every GetData answers -1.
  int Init();
  // The next record (information, then page 0, 1...) into the record
  // buffer; nothing once the handle is negative.
  void GetNextData();
  void MountInfoData();
  void MountPageData(char* content, int error);
  // GetNextData, then: -1 when there is no further record; 0 when `size`
  // cannot hold it; else copies the record (no terminator) and returns its
  // length.
  int GetData(char* buffer, int size);

  int m_Handle;
  PRN_BUFFER* m_ReplyBuffer;
  PRN_BUFFER* m_PageBuffer;
  int m_CurrentPage;
  MFFS_INFO m_MFFS_Info;
  SERIAL_FLASH_ID m_MF_FlashId;
  int m_ReplySize;

 private:
  void CloseDevice();
};

#endif  // VELQARA_COMMANDS_COMMAND_RESOURCES_H_
