// The library's stand-in for the operating-mode manager until that
// subsystem exists.
//
// The mode manager is a firmware thread that never runs inside the library:
// the mode record stays as loaded (all zero), so the direct reads answer 0
// (or the hardware-failure answers, which this platform never gives), every
// request that has to reach the manager answers -3 and changes nothing, and
// gbMBD_mode stays 0.
#ifndef VELQARA_PLATFORM_STAND_INS_MODE_MANAGER_H_
#define VELQARA_PLATFORM_STAND_INS_MODE_MANAGER_H_

#include <stdint.h>

// Operating modes; a command carries the mask of those it may run in.
enum EFiscalMode {
  MODE_MPF = 1,
  MODE_MNI = 2,
  MODE_MO = 4,
  MODE_MBT = 8,
  MODE_MIT = 16,
  MODE_MIL = 32,
  MODE_CMBD = 64,
  MODE_MBD = 128,
};

// Mode-cause bits.
enum EModeCause : uint32_t {
  MC_MBD_MF_MFD_FULL = 0x80000u,
  MC_MBD_MF_MFD_WRITE_ERROR = 0x100000u,
  MC_MBD_MF_MFD_READ_ERROR = 0x200000u,
  MC_MBT_NVRAM_ERROR = 0x10000000u,
  MC_FAIL_CRITICAL_HARDWARE = 0x40000000u,
  MC_FAIL_NO_CRITICAL_HARDWARE = 0x80000000u,
};

// Extended-cause bits.
enum EExtendedModeCause : uint32_t {
  EMC_CMBD_MFD_WRITE_ERROR = 1,
  EMC_CMBD_MFD_READ_ERROR = 2,
  EMC_CMBD_MFD_WRONG_DATA_LOGGED = 4,
  EMC_CMBD_MFD_WRONG_NR_OF_BYTES_LOGGED = 8,
  EMC_CMBD_MF_WRITE_ERROR = 128,
  EMC_CMBD_MF_READ_ERROR = 256,
  EMC_CMBD_MF_DECOMPRESS_ERROR = 1024,
  EMC_CMBD_MF_OPEN_FILE_ERROR = 8192,
};

// The operating-mode record, as the mode register of the fiscal memory
// copies it.
struct ModeManagerDataStruct {
  uint32_t m_Checksum;
  EFiscalMode m_Mode;
  uint32_t m_Causes;
  uint32_t m_ExtCauses;
  int32_t m_Forced;  // BOOL
  uint32_t m_Date_Event;
  uint8_t m_Summer_Flag_Event;
  uint8_t m_Retry_Event;
  uint32_t m_Timeout_MIL_MIT;
};
typedef ModeManagerDataStruct ModeManagerData;

// 1 while the manager holds the printer in MODE_MBD; 0 here.
extern int gbMBD_mode;

// The current mode (0 here: the record is never loaded), or MODE_MBT when
// the platform reports a hardware failure.
int GetFiscalMode();
// The current cause bits; only MC_FAIL_CRITICAL_HARDWARE or
// MC_FAIL_NO_CRITICAL_HARDWARE when the platform reports a hardware failure.
unsigned GetFlagFiscalMode();
unsigned GetExtendedFlagFiscalMode();
// i for 1, 2, 8, 16, 32, 64 and 128; MODE_MO for any other value.
EFiscalMode IntToMode(unsigned int i);
// 1 in the printer's first logical-intervention mode; 0 here, since the
// mode is never MODE_MIL.
int FirstMIL();

// Requests to the manager thread: -3 (the thread does not run).
int SetMfdReadError(EExtendedModeCause cause);
int ClearMfdReadError();
int SetMFReadError(EExtendedModeCause cause);
int ClearMfReadError();
int SetMFWriteError(EExtendedModeCause cause);
int ClearMfWriteError();
int SetMFMaxRZError();

// Clears the five test-error flags of the data-corruption test mode.
void CmbdTestReset();

namespace velqara {

// Test hooks, never called by the library itself: the number of
// SetMFMaxRZError requests made so far (each still answers -3), and a cause
// word for GetFlagFiscalMode to report (a platform hardware failure still
// takes precedence).
int MFMaxRZErrorRequestsForTest();
void SetModeCausesForTest(uint32_t causes);

}  // namespace velqara

#endif  // VELQARA_PLATFORM_STAND_INS_MODE_MANAGER_H_
