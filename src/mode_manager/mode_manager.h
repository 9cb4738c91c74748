// The operating-mode manager: the state machine that keeps the printer's
// mode record (modes/mode_record.h), saves it to its two stores, rebuilds
// its causes once a second from the printer's condition, moves the printer
// between its eight modes and queues the internal commands of each move.
//
// Everything here runs on the mode manager's thread (started by the
// firmware, never by the library) or, at start-up, before that thread
// exists; the record and the flags below are written by that thread only
// and read by others without a lock. One object holds the flags of one
// power-on: a new object is a restart (the record, the stores, the queue
// and the exported globals are process-wide and survive it).
//
// Stores: the fiscal-memory register MFMode (through the controller
// g_FDController, bound to the live model) and one file per saved record
// on the journal volume, "\MODE\M<seven digits>.MOD". Internal commands go
// to the internal execution queue of cmdPafManager, each followed by
// the seal of the areas unless the executor runs a command (its own seals
// take the change in: SealUnlessExecuting); a full queue simply drops the
// command. Notices print on the global printerDevice and are skipped while
// it is absent or cannot print. Devices: the bridge (bridge_command), "crypto0",
// "spiflash0", the fiscal-memory volume and the keyboard, through the
// platform calls.
//
// While the platform reports a hardware failure the transition steps change
// nothing and answer MODE_MBT (8).
#ifndef VELQARA_MODE_MANAGER_MODE_MANAGER_H_
#define VELQARA_MODE_MANAGER_MODE_MANAGER_H_

#include <stdint.h>

#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/rtc_time.h"
#include "modes/mode_record.h"
#include "modes/mode_requests.h"

class Command;
class CommandManager;
class MFMode;

// The controller of the mode manager and its checks, bound to the live
// fiscal data model.
extern FiscalDataController g_FDController;

// The last tick at which the printer was in service; 0 when it is not.
extern RtcAbsoluteTime g_OpTime;
// Serial-flash markers found and not yet handled: CTMFlag holds
// kCTMMarker, UpdateOKFlag kUpdateMarker, else 0.
extern uint32_t CTMFlag;
extern uint32_t UpdateOKFlag;
constexpr uint32_t kCTMMarker = 0x0C74F1A5u;
constexpr uint32_t kUpdateMarker = 0x172DA7EDu;
// 1 while a firmware upload is under way; the tamper sensor is not read
// meanwhile.
extern int g_flagUploadSb;

// The byte address of the serial flash whose page holds the markers (byte 0
// the CTM marker, byte 1 the update marker; 0 means set).
constexpr uint32_t kMarkerAddress = 0x83DF00u;
// Free-space limits: the fiscal memory is full at 5120 bytes or less, the
// journal volume at 98147 bytes or less.
constexpr uint32_t kMFFullBytes = 5120;
constexpr uint32_t kMFDFullBytes = 98147;
// Crypto-chip status of a ready chip.
constexpr int kCryptoReady = 7;
// The definitive-block and temperature, battery, OF sensor bits of the
// tamper state.
constexpr int kTamperMBDMask = 0x6C;
constexpr int kTamperMIT = 0x02;

// Codes of the definitive-block notice.
enum ErrDescrMBD {
  ERR_DESCRIPTION_MBD_UNKNOWN = 0,
  ERR_DESCRIPTION_MBD_TAMPER = 1,
  ERR_DESCRIPTION_MBD_DATA_CORRUPTED = 2,
  ERR_DESCRIPTION_MBD_COUNTER_UNDERFLOW = 3,
  ERR_DESCRIPTION_MBD_WRITE_ERROR = 4,
  ERR_DESCRIPTION_MBD_READ_ERROR = 5,
  ERR_DESCRIPTION_MBD_MF_MFD_FULL = 6,
  ERR_DESCRIPTION_MBD_TIMESTAMP_UNDERFLOW = 7,
  ERR_DESCRIPTION_MBD_OF = 8,
  ERR_DESCRIPTION_MBD_CRYPTOCHIP_DISABLED = 9,
  ERR_DESCRIPTION_MBD_BATTERY = 10,
  ERR_DESCRIPTION_MBD_TEMPERATURE = 11,
};

enum ETamper { TAMPER_MIT = 0, TAMPER_MBD = 1 };

class ModeManager {
 public:
  // A power-on: every flag clear; the record is the process's.
  ModeManager();
  ModeManager(const ModeManager&) = delete;
  ModeManager& operator=(const ModeManager&) = delete;

  // ---- Record and persistence (mode_persistence.cc) ----
  // Start-up: binds and checks the controller, loads the fiscal memory,
  // loads the newest stored record or the defaults; always 0.
  int do_Init();
  int do_IsValid();
  // The defaults (MPF, causes 0x06000001) saved as an entering record.
  void do_SetDefaults();
  // The newest stored record, moved on past an exit record; 1 when found.
  int do_Load();
  // Recomputes the checksum; with savemode 1 also saves the record with
  // the entering flag. 0.
  int do_Save(int savemode, int entering);
  // Writes the register to both stores (skipping one as the extended
  // causes say); 1 when either store took it.
  int SaveMode(MFMode* reg);
  // The newest stored copy; 1 when found.
  int ReadMode(MFMode* reg);
  int MFDReadMode(MFMode* reg);
  int MFDStoreMode(MFMode* reg);
  // The last entry of "\MODE" (created when missing) into name, zero-filled
  // first; nothing for a null name.
  static void FindLastModeMFD(char* a_strModeName, int a_iModeNameSize);
  // The only change of m_Mode: refused into MPF, out of MBD, into MNI from
  // any mode but MPF. Returns the mode in force.
  unsigned SetMode(EFiscalMode newMode);

  // ---- Causes and transitions (mode_transitions.cc) ----
  unsigned do_CheckMode();
  // The business day's status as the model's writer (the executor) left
  // it, taken for the day the ticks last read: a tick that cannot read the
  // model while another thread holds its writers' lock goes on from this
  // day instead of the one before the move. A value outside
  // JORNADA_STATUS_INDEX changes nothing.
  void SeeBusinessDay(int day);
  unsigned SetNextMode(unsigned causes, unsigned ext_causes);
  void do_CheckCmbdErrors();
  int GetTamperState();
  void do_CheckTamper();
  void do_EnterMBD(int breg);
  void do_EnterMIT(int breg);
  int do_EnterMNI();
  int do_EnterMIL(unsigned Timeout);
  int do_ExitMIL();
  int do_ExitMIT();
  int do_ReTrigger();
  void do_CheckTimeoutMIL();
  unsigned do_SetCause(unsigned cause, unsigned value, unsigned ext_cause);
  unsigned do_SetExtCause(unsigned ext_cause, unsigned value);
  int do_SetEntradaMBD();
  int do_SetEntradaMIT();
  int do_SetMPFPhase2();

  // ---- Device checks (mode_checks.cc) ----
  // 0 programmed, 1 a field missing, 2 the model's digest is bad; -1,
  // nothing read, while a command holds the model's writers' lock (tried,
  // never waited for).
  int CheckConfigManufacture();
  // 1 when a taxpayer is programmed (CNPJ and the IE or the IM).
  int CheckUser();
  int CheckCryptoChip_MPF();
  void CheckCryptochipStatus();
  static int Is_MF_Full();
  static int Is_MFD_Full();
  // 0; -5 device or identification failure; -11 after clearing a marker.
  static int do_GetFlags(uint32_t* FlagCTM, uint32_t* FlagUpdateOK);
  // Stores the software version in the fiscal memory when it changed and
  // writes the model (invalidated after an update, else the version set
  // and sealed) under the executor's lock, taken only when free: false,
  // nothing done, while the executor holds it (the next check tries again).
  bool Check_SB_Version(int update);
  int do_WritePublicKey();
  int do_WriteHardwareFlags();
  void do_SaveOpTime();

  // ---- State of one power-on, public for the service thread and tests ----
  ModeManagerDataStruct& m_Data;
  BOOL m_IsFiscalDataOK = 0;
  BOOL m_RecoveryBlocked = 0;
  BOOL bSavingMode = 0;
  BOOL show_crypto = 0;
  BOOL show_mpf_event = 0;
  BOOL show_mbd_mit_event = 0;
  BOOL show_mni_event = 0;
  BOOL show_mil_event = 0;
  BOOL show_tamper_event = 0;
  BOOL cmd_sent = 0;
  BOOL bCMBD_ErrorChecked = 0;
  BOOL show_mpf_nrserie = 0;
  BOOL show_mpf_battery = 0;
  BOOL status_mpf_phase2 = 0;
  BOOL show_write_key_fail = 0;
  BOOL m_SB_Checked = 0;
  BOOL check_optime = 1;

 private:
  // The factory checks of a tick in MPF: 1 ends the tick, 0 goes on with
  // `flags` completed.
  int FactoryChecks(unsigned* flags);
  // Step 1 of a transition out of any mode but MPF and MBD: 1 when it
  // decided (the answer in *mode).
  int DefinitiveBlockStep(unsigned causes, unsigned ext_causes, unsigned* mode);
  // Step 2: 1 when it decided.
  int PreBlockStep(unsigned causes, unsigned ext_causes, unsigned* mode);
  unsigned FactoryStep(unsigned causes);
  // The steps of the technical intervention (MIT), of the printer not yet
  // initialised (MNI) and of the logical intervention (MIL): the next mode.
  unsigned TechnicalInterventionStep(unsigned causes);
  unsigned UninitialisedStep(unsigned causes);
  unsigned LogicalInterventionStep(unsigned causes);
  void PrintDefinitiveBlockNotice();
  void PrintTechnicalInterventionNotice();
  void RecordEventTime(uint32_t seconds);
  // The intervention (CTM) and update markers of the serial flash: the CTM
  // counter counted and stored, the version checked after an update. A
  // marker whose model write finds the executor's lock held stays for the
  // next check.
  void CheckMarkers();
  void SaveIfChanged(uint32_t before_causes, uint32_t before_ext);

  // The model as the tick last read it (TryReadModel). The tick reads the
  // model holding its writers' lock, which it only tries: while a command
  // holds it these answers stand (the day as the executor last told it, if
  // it told one since) and the next tick reads again.
  struct ModelSeen {
    bool read = false;
    int user = 0;
    BOOL document_open = 0;
    JORNADA_STATUS_INDEX day = JORNADA_STATUS_INVALIDO;
  };
  // Under the writers' lock, only when it is free (else false, nothing
  // read): binds the controller when unbound, proves the digest (until
  // proved once) and reads the taxpayer, the open document and the
  // business day's status into m_Seen.
  bool TryReadModel();
  ModelSeen m_Seen;
};

// The manager of the firmware (its service thread's).
extern ModeManager g_ModeManager;

// The exported checks, on g_ModeManager.
int Is_MF_Full();
void CheckCryptochipStatus();

#endif  // VELQARA_MODE_MANAGER_MODE_MANAGER_H_
