// The operating-mode record: the printer's current fiscal mode, the cause
// bits that put it there and the events of the last entry into MIT or MBD.
//
// The mode manager's thread owns the one record of the process and is its
// only writer; any thread reads it without a lock through the direct reads
// below (one 32-bit read is the unit of consistency). Inside the library the
// manager never starts, so the record stays all zero: the direct reads
// answer 0, unless the platform reports a hardware failure.
#ifndef VELQARA_MODES_MODE_RECORD_H_
#define VELQARA_MODES_MODE_RECORD_H_

#include <stdint.h>

// Operating modes, one bit each; a command carries the mask of those it may
// run in.
enum EFiscalMode : int32_t {
  MODE_MPF = 1,     // factory mode; the mode of a new record
  MODE_MNI = 2,     // not initialised: no taxpayer registered yet
  MODE_MO = 4,      // normal operation
  MODE_MBT = 8,     // blocked while a printer, Z or counter condition lasts
  MODE_MIT = 16,    // technical intervention
  MODE_MIL = 32,    // logical intervention
  MODE_CMBD = 64,   // storage or data errors under test
  MODE_MBD = 128,   // definitive block; never left
};

// Cause bits of the record (m_Causes).
enum EModeCause : uint32_t {
  MC_NO_SERIAL = 0x1u,
  MC_CRYPTOCHIP_DISABLED = 0x2u,
  MC_NO_USER = 0x4u,
  MC_USER_REGISTERED = 0x8u,
  MC_ENTER_MIL_COMMAND = 0x10u,
  MC_MIT_TAMPER = 0x20u,
  MC_NO_PAPER = 0x40u,
  MC_COVER_OPEN = 0x80u,
  MC_CUTTER_ERROR = 0x100u,
  MC_HEAD_OVERHEAT = 0x200u,
  MC_HEAD_LOW_VOLTAGE = 0x400u,
  MC_DISCONNECTED = 0x800u,
  MC_WAITING_Z = 0x1000u,
  MC_Z_BLOCKED = 0x2000u,
  MC_COO_OVERFLOW = 0x4000u,
  MC_FAIL_DATE_RTC = 0x8000u,
  MC_MBD_DATA_CORRUPTED = 0x10000u,
  MC_MBD_TAMPER = 0x20000u,
  MC_MBD_COUNTER_UNDERFLOW = 0x40000u,
  MC_MBD_MF_MFD_FULL = 0x80000u,
  MC_MBD_MF_MFD_WRITE_ERROR = 0x100000u,
  MC_MBD_MF_MFD_READ_ERROR = 0x200000u,
  MC_MBD_TIMESTAMP_UNDERFLOW = 0x400000u,
  MC_EXIT_MIL_COMMAND = 0x800000u,
  MC_EXIT_MIT_COMMAND = 0x1000000u,
  MC_MPF_TAMPER_NOT_INITIALIZED = 0x2000000u,
  MC_RTC_NOT_INITIALIZED = 0x4000000u,
  MC_MBD_OF = 0x8000000u,
  MC_MBT_NVRAM_ERROR = 0x10000000u,
  MC_MPF_PHASE2 = 0x20000000u,
  MC_FAIL_CRITICAL_HARDWARE = 0x40000000u,     // reported, never stored
  MC_FAIL_NO_CRITICAL_HARDWARE = 0x80000000u,  // reported, never stored
};

// Extended cause bits of the record (m_ExtCauses): which store failed and
// how.
enum EExtendedModeCause : uint32_t {
  EMC_CMBD_MFD_WRITE_ERROR = 0x1u,
  EMC_CMBD_MFD_READ_ERROR = 0x2u,
  EMC_CMBD_MFD_WRONG_DATA_LOGGED = 0x4u,
  EMC_CMBD_MFD_WRONG_NR_OF_BYTES_LOGGED = 0x8u,
  EMC_CMBD_FD_LOAD_ERROR = 0x10u,
  EMC_CMBD_FD_RECOVER_CMD_ERROR = 0x20u,
  EMC_CMBD_FD_FISCAL_CMD_ERROR = 0x40u,
  EMC_CMBD_MF_WRITE_ERROR = 0x80u,
  EMC_CMBD_MF_READ_ERROR = 0x100u,
  EMC_CMBD_MF_LOAD_DATA_ERROR = 0x200u,
  EMC_CMBD_MF_DECOMPRESS_ERROR = 0x400u,
  EMC_MBD_MODE_CONFIRM = 0x800u,
  EMC_CMBD_MFD_OPEN_FILE_ERROR = 0x1000u,
  EMC_CMBD_MF_OPEN_FILE_ERROR = 0x2000u,
  EMC_MBD_BATTERY = 0x4000u,
  EMC_MBD_TEMPERATURE = 0x8000u,
};

// The causes that hold the printer in CMBD, the extended causes of CMBD, and
// the printer-status causes of MBT.
constexpr uint32_t causes_CMBD_Mask = 0x10750000u;
constexpr uint32_t ext_causes_CMBD_Mask = 0x3FFFu;
constexpr uint32_t causes_MBT_Mask = 0xFFC0u;

// The mode record. m_Checksum covers the 28-byte image of the fields after
// it (ModeRecordChecksum).
struct ModeManagerDataStruct {
  uint32_t m_Checksum;
  EFiscalMode m_Mode;
  uint32_t m_Causes;             // EModeCause bits
  uint32_t m_ExtCauses;          // EExtendedModeCause bits
  int32_t m_Forced;              // BOOL; saved and loaded, never set
  uint32_t m_Date_Event;         // last entry into MIT or MBD; 0 when none
  uint8_t m_Summer_Flag_Event;   // summer time at that entry
  uint8_t m_Retry_Event;         // 0-3 attempts of the entry commands; 4 done
  uint32_t m_Timeout_MIL_MIT;    // when MIL ends by itself; 0 for never
};
typedef ModeManagerDataStruct ModeManagerData;

// The bitwise complement of the 32-bit sum of `size` bytes.
uint32_t CalcCS(const unsigned char* buffer, unsigned size);
// CalcCS of the record's image after the checksum: m_Mode, m_Causes,
// m_ExtCauses, m_Forced and m_Date_Event (4 bytes each, least significant
// first), m_Summer_Flag_Event, m_Retry_Event, two zero bytes and
// m_Timeout_MIL_MIT. An all-zero record gives 0xFFFFFFFF, so it is never
// valid.
uint32_t ModeRecordChecksum(const ModeManagerDataStruct& record);

// The process's mode record. The mode manager's threads write it.
ModeManagerDataStruct& ModeManagerRecord();

// The mode and the two cause words are read by every thread without a
// lock (the direct reads below): each is one word standing alone, stored
// and loaded atomically (relaxed) on both sides, so a reader sees the old
// word or the new one. The bits of a cause word are set and cleared in one
// atomic step, as two threads (the manager and its watchdog) change them.
void PublishMode(ModeManagerDataStruct* record, EFiscalMode mode);
void PublishCauses(ModeManagerDataStruct* record, uint32_t causes);
void SetCauseBits(ModeManagerDataStruct* record, uint32_t bits);
void ClearCauseBits(ModeManagerDataStruct* record, uint32_t bits);
void PublishExtCauses(ModeManagerDataStruct* record, uint32_t ext_causes);
void SetExtCauseBits(ModeManagerDataStruct* record, uint32_t bits);

// The value itself for 1, 2, 8, 16, 32, 64 and 128; MODE_MO for any other
// value.
EFiscalMode IntToMode(unsigned int i);
// "MPF", "MNI", "MO", "MBT", "MIT", "MIL", "CMBD" or "MBD"; "_x_" for a value
// that is not one of the eight modes.
const char* GetModeName(EFiscalMode mode);

// Direct reads of the record.
// The current mode, or MODE_MBT while the platform reports a hardware
// failure.
int GetFiscalMode();
// The cause bits; on a hardware failure only MC_FAIL_CRITICAL_HARDWARE or
// MC_FAIL_NO_CRITICAL_HARDWARE, as the platform calls it.
unsigned GetFlagFiscalMode();
// The extended cause bits.
unsigned GetExtendedFlagFiscalMode();
// The mode and the cause bits as the record holds them, whatever the
// platform reports.
EFiscalMode RecordedMode();
unsigned RecordedCauses();

#endif  // VELQARA_MODES_MODE_RECORD_H_
