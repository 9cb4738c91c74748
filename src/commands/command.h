// Command: the base of every fiscal command class (the Cmd* classes, one per
// command code).
//
// A command object carries the state every command shares (code, sequence,
// validity, result and detail codes, queue progress, mode mask and default
// conditions, origin, instance type, execution times, document signature,
// the six execution flags) and splits its behaviour into aspects, the
// virtual operations below. Each aspect returns 1 on success and 0 on
// failure with the reason in m_eError (and, where a rule names one, a detail
// in m_eErrorDetailed).
//
// Byte images. A command is built on the stack (or as a function-static
// object) and then copied whole, with its class, into storage that outlives
// it: a kCommandSlotSize-byte queue slot, the reply slot or the replay
// buffer of MaxCmdSize() bytes. The copy is made with CopyInto, never with
// memcpy, and is then used as a live object of its class; Init() may be run
// on it to make it an empty command again without changing its class. Slot
// copies are reused, never destroyed. Storage is used as a Command only
// once a command was copied into it: a buffer whose first use is a member
// call (the replay's SetCmdVersion before Dispatch) is seeded with a copy of
// any command first. Therefore every command class:
//  - derives directly from Command, fits kCommandSlotSize bytes and needs no
//    stricter alignment than alignof(std::max_align_t);
//  - consists of plain fields, fixed arrays and embedded objects that stay
//    valid when copied (no pointer into the object itself);
//  - acquires nothing in its constructor or InitCheck: what its aspects
//    acquire while running is released by Destroy(), the raw frame by
//    Free(); no destructor of a command releases anything;
//  - puts COMMAND_IN_PLACE_COPY(ClassName) in its public section.
//
// Not owned by a command: its manager, its fiscal data controller, its
// printer device and the next command of its queue.
#ifndef VELQARA_COMMANDS_COMMAND_H_
#define VELQARA_COMMANDS_COMMAND_H_

#include <stddef.h>
#include <stdint.h>

#include <cstddef>
#include <initializer_list>
#include <new>
#include <type_traits>

#include "commands/command_codes.h"
#include "commands/command_lock.h"
#include "fiscaldata/error_types.h"
#include "foundation/financial.h"
#include "foundation/rtc_time.h"
#include "journal/journal_format.h"
#include "modes/mode_record.h"
#include "platform/devices/prn_buffer.h"
#include "platform/services/firmware_services.h"
#include "platform/services/signature.h"

class BaseContabil;
class BaseContabil_TotLMF;
class CommandDataFisco;
class CommandManager;
class FiscalDataController;
class MFFisco;
class PrinterDevice;
struct InitCheckRules;
struct ParamRow;
struct sqlite3;

typedef unsigned char BYTE;
enum EMidia : int;
enum ETipoDeCabecalho : int;
class Bitmap;

// Size of a command slot of the queues and the reply slot; every command
// class fits it.
constexpr uint32_t kCommandSlotSize = 2048;

// How a command object runs.
enum EInstanceType : int32_t {
  IT_EXEC_NORMAL = 0,  // live execution on the printer
  IT_REIMPRESSAO = 1,  // rebuilt from the journal for a reprint
  IT_DLL = 2,          // rebuilt from the journal by the library's replay
  IT_RECOVER_MFD = 3,  // rebuilt from the journal to recover the fiscal data
};

// Progress through admission and execution; the executor only raises it.
enum EStatus : int32_t {
  CMD_NEW = 0,
  CMD_NAK = 1,                 // refused at admission (frame fault)
  CMD_WAK = 2,                 // refused at admission (interface busy)
  CMD_ACK = 3,                 // queued
  CMD_INIT_OK = 4,             // parameters accepted
  CMD_LOG_OK = 5,
  CMD_FILL_REPLY_OK = 6,
  CMD_PRINT_OK = 7,
  CMD_END_EXEC_OK = 8,
  CMD_REPLY_ON_POWERFAIL = 9,
};

// Where the command object sits; the queues stamp it.
enum ECmdState : int32_t {
  CMD_LOST = 0,           // taken out of a queue
  CMD_FREE = 1,           // in the free queue of the host slot
  CMD_EXEC = 2,           // waiting in the execution queue
  CMD_TOREPLY = 3,        // in the reply slot
  CMD_INTERNAL_FREE = 4,  // in an internal free queue
  CMD_INTERNAL_EXEC = 5,  // waiting in an internal execution queue
  CMD_IN_EXECUTION = 6,
  CMD_PF_RECOVER = 7,     // resumed after a power failure
};

// Who built the command.
enum EOrigemCmd : int32_t {
  CMD_INTERNO = 0,  // the firmware itself
  CMD_EXTERNO = 1,  // a host
};

// Declares the in-place copy of a command class; put it in the class's
// public section.
#define COMMAND_IN_PLACE_COPY(ClassName)                   \
  Command* CopyInto(void* storage) const override {        \
    return ::new (storage) ClassName(*this);               \
  }

class Command {
 public:
  // Zero times, then Init().
  Command();

  // Sets every base field to its default: no manager, controller or frame,
  // the current printerDevice, version 1, not signed, signature zeroed,
  // CMD_LOST, not valid, ERR_UNKNOWN with detail ERR_DETALHE_FABRICANTE,
  // CMD_NEW, mode mask, parameter count and conditions 0, CMD_UNKNOWN,
  // sequence -1, journal free space 0, CMD_EXTERNO, IT_EXEC_NORMAL, zero
  // times, the six execution flags 0 and no next command. It leaves the
  // object's class alone, so it can be run on a slot holding a command.
  void Init();

  // Copy-constructs this command, with its class, into `storage`, which
  // must hold MaxCmdSize() bytes aligned for std::max_align_t (a slot of
  // kCommandSlotSize bytes does). Whatever image the storage held is
  // overwritten, not destroyed. Returns the copy.
  virtual Command* CopyInto(void* storage) const = 0;

  // The aspects, in this order.
  // Releases the raw frame (m_CmdRAW) to the NVRAM pool; harmless without
  // one and when called twice.
  virtual void Free();
  // Releases what the aspects acquired; the base has nothing to release.
  virtual void Destroy();
  // For a command kept in non-volatile memory across a restart, before
  // anything else uses it: what its pointers and handles held belonged to
  // the ended process, so they are set to "none" without being released.
  // The base forgets its fiscal data controller and its printer device
  // (both objects of the ended process, which may sit elsewhere in this
  // one: its user gives it this run's again); the raw frame (non-volatile
  // pool), the queue link and the manager stay. Classes whose Destroy()
  // releases something forget it here too.
  virtual void ForgetPreviousRun();
  // Reads and checks the frame's parameters; sets m_bValidCmd and m_eError.
  virtual BOOL InitCheck(CommandDataFisco* cmd_data) = 0;
  // Base: ERR_NO_ERROR, 1.
  virtual BOOL FiscalCheck();
  // Base: 1. Fiscal and FiscalPostPrint write the model: under its writers'
  // lock (the executor's, or an owner's on a model of its own: OwnModel).
  virtual BOOL Fiscal() REQUIRES(main_manager_lock);
  // Base: prints the notice that the command prints nothing on
  // m_PrinterDevice (null: prints nothing); 1.
  virtual BOOL Print();
  // Base: 1.
  virtual BOOL DBLogger(sqlite3* db);
  // Base: 1.
  virtual BOOL FiscalPostPrint() REQUIRES(main_manager_lock);
  // Base: CommandLogger(BOTH_TIMES_CMD).
  virtual BOOL Log() REQUIRES(main_manager_lock);
  // Base: an empty reply package flagged as the last one; 1.
  virtual BOOL FillReply(BYTE spr);

  // Execution flags, in this argument order.
  void SetExecutionFlags(BOOL bDoCheckFiscal, BOOL bDoFiscal, BOOL bDoPrint,
                         BOOL bDoFiscalPostPrint, BOOL bDoLog, BOOL bDoFillReply);
  BOOL DoFiscalCheck() const { return m_bDoFiscalCheck; }
  BOOL DoFiscal() const { return m_bDoFiscal; }
  BOOL DoPrint() const { return m_bDoPrint; }
  BOOL DoFiscalPostPrint() const { return m_bDoFiscalPostPrint; }
  BOOL DoLog() const { return m_bDoLog; }
  BOOL DoFillReply() const { return m_bDoFillReply; }
  void SetFillReply(BOOL bDoFillReply) { m_bDoFillReply = bDoFillReply; }

  BOOL IsValid() const { return m_bValidCmd; }
  EErrorType GetError() const { return m_eError; }
  void SetError(EErrorType error) { m_eError = error; }
  EErrorType GetErrorDetailed() const { return m_eErrorDetailed; }
  // The verdict as before any check (not valid, ERR_UNKNOWN, no detail),
  // for a command about to be judged again.
  void ForgetVerdict() {
    m_bValidCmd = 0;
    m_eError = ERR_UNKNOWN;
    m_eErrorDetailed = ERR_DETALHE_FABRICANTE;
  }
  EStatus GetStatus() const { return m_eStatusCmd; }
  void SetStatus(EStatus status) { m_eStatusCmd = status; }
  ECmdState GetState() const { return m_State; }
  void SetState(ECmdState state) { m_State = state; }
  EEscCmd GetCmdType() const { return m_eCmdType; }
  int GetSequenceCmd() const { return m_iCmdSeq; }
  unsigned char GetCmdVersion() const { return m_iCmdVersion; }
  void SetCmdVersion(unsigned char version) { m_iCmdVersion = version; }
  EInstanceType GetInstanceType() const { return m_eInstanceType; }
  void SetInstanceType(EInstanceType type) { m_eInstanceType = type; }
  EOrigemCmd GetOrigem() const { return m_eOrigem; }
  int GetMode() const { return m_iMode; }
  int GetQtParameters() const { return m_iQtParameters; }
  int GetCondicoes() const { return m_iCondicoes; }
  unsigned GetMFDFreeSpace() const { return m_iMFDFreeSpace; }

  RtcAbsoluteTime GetExecStart() const { return m_dtExecStart; }
  void SetExecStart(RtcAbsoluteTime start) { m_dtExecStart = start; }
  RtcAbsoluteTime GetExecEnd() const { return m_dtExecEnd; }
  void SetExecEnd(RtcAbsoluteTime end) { m_dtExecEnd = end; }

  Command* SetFDController(FiscalDataController* controller) {
    FDController = controller;
    return this;
  }
  FiscalDataController* GetFDController() const { return FDController; }
  void SetCmdManager(CommandManager* manager) { m_CmdManager = manager; }
  CommandManager* GetCmdManager() const { return m_CmdManager; }
  // Takes ownership of the raw frame; Free() releases it.
  void SetCmdRAW(PRN_BUFFER* raw) { m_CmdRAW = raw; }
  PRN_BUFFER* GetCmdRAW() const { return m_CmdRAW; }
  void SetPrinterDevice(PrinterDevice* device) { m_PrinterDevice = device; }
  PrinterDevice* GetPrinterDevice() const { return m_PrinterDevice; }
  // m_PrinterDevice = the current printerDevice.
  void SetDefaultPrinterDevice();

  // Copies exactly 32 bytes (`signature` must point at 32 readable bytes)
  // and marks the command signed; a null signature changes nothing.
  void SetSignatureDoc(const char* signature);
  // The 32-byte signature buffer itself.
  char* GetSignatureDoc() { return m_sAssinaturaDigitalDocumento; }
  BOOL IsSignedDoc() const { return m_bSignedDoc; }
  BOOL IsSizedDoc() const { return m_bSizedDoc; }

  // Queue link; the queues own the order, not the commands.
  Command* GetNext() const { return m_Next; }
  void SetNext(Command* next) { m_Next = next; }

  // Lock and unlock the printer's keys around a printout.
  void BloqueiaTeclado();
  void DesbloqueiaTeclado();

  // 1 when `pointer` may be released: it is not null.
  static BOOL isValidPointer(const void* pointer);

  // Tells the manager that a reply part is ready; nothing without one.
  void SetReplyReady();

  // Loads the newest tax-authority register of the fiscal memory into
  // `fisco` and returns Fisco_MFLoad's result (0 read, 1 failure, 2 empty);
  // with none stored, sets `fisco` to its defaults and returns 0.
  static int loadFiscoContentFromMf(MFFisco& fisco, FiscalDataController* FDController);

  // The commands a logical intervention permits (nvram_MIL_CMD_List). Outside
  // MODE_MIL, or with an empty list, both checks answer 1.
  // 1 when the list's checksum holds.
  BOOL Verify_CMD_List_MIL_CheckSum();
  // 1 when the list holds this command's wire code, or for CMD_SAIDA_MIL.
  BOOL Verify_CMD_List_MIL();
  // In MODE_MIL or MODE_MNI clears the whole list; 1.
  BOOL Reinit_CMD_List_MIL();

  // The journal record of an executed command (src/firmware/
  // command_logger.cc). CommandLogger journals the command with the record
  // type its argument selects (a signed document as type 5, or 6 with the
  // journal's free space), opening, completing or replacing the journal file
  // so that it follows the fiscal day: 1 written (or nothing to write: any
  // instance but IT_EXEC_NORMAL), 0 not written with m_eError
  // ERR_INT_GRAVACAO_MFD (or ERR_INT_MF_OUTRO_ECF after an opening answered
  // -17), also 0 without a raw frame.
  BOOL CommandLogger(int LoggerType) REQUIRES(main_manager_lock);
  // Opens the current period's journal file and writes its snapshot record:
  // 0, -1 when the model cannot be saved, else the failing step's code.
  int CmdOpenLogger();
  // Before the effects of a command that will be journaled: when the fiscal
  // day's movement is open and no journal file is, opens it now, and when
  // the open file lacks its snapshot (its opening was cut), writes the
  // snapshot now, so that the snapshot is the state the command starts from
  // (one written by CommandLogger after the effects would hold them twice
  // on replay). 0 when there was nothing to do or it was done, else the
  // failing step's code (CommandLogger then tries again). A command that
  // is not being resumed also forgets the record a cut command left in
  // flight (see WriteRecord).
  int OpenJournalBeforeEffects();
  // Opens the .REC (type 2, commands only) or .REF (type 3, with a snapshot)
  // twin of the named journal file: 0, -22 for a null name, -1 when the
  // model cannot be saved, else the failing step's code.
  int CmdOpenRecoverLogger(int a_RecoveryFileType, char* a_CurrentLoggerFileName);
  // Replaces m_CmdRAW by a frame of `cmd` around the parameters, built by
  // this firmware (sequence 1); the frame, or null when no non-volatile
  // buffer can be had (m_CmdRAW is then null).
  const void* CreateLogBuffer(EEscCmd cmd, char* parBuffer, int parBufferSize);
  // Stores a reply package on the manager's reply protocol: the low byte
  // of m_iCmdSeq, the code iCmd, the CAT and RET of DecodeCatRet(spr,
  // lastPackage) and the tbr bytes at brs (null: none). Nothing without a
  // manager. Takes the command lock (commands/command_lock.h).
  void FillReplyProtocolBuffer(int iCmd, unsigned char spr, int tbr, BYTE* brs,
                               int lastPackage) EXCLUDES(CmdManagerMutex);

  // Members whose behaviour belongs to other parts of the system; each is
  // defined in the file of the aspect it serves.
  int CheckMode();
  unsigned CheckDefault();
  EErrorType GetErrorDetailedMode(EFiscalMode fiscalMode);
  void AssinaDocumento(RtcAbsoluteTime a_dtExecStart, Financial valorTotal);
  void AssinaDocumento(Financial valorTotal);
  void DecodeRet3Ret4Fabricante(unsigned char* cat, unsigned char* ret, unsigned char spr,
                                int lastPackage);
  // The outcome as the reply's CAT byte and four RET bytes (commands/
  // command_reply.cc). Success: CAT 0, RET0 the status bits (last package,
  // the paper and cover of m_PrinterDevice unless the command is a software
  // upload or has no device,
  // an intervention mode), RET2 the spr. Failure: the (CAT, RET0) of
  // m_eError, RET2-RET3 the detail (ReplyDetail of m_eErrorDetailed).
  void DecodeCatRet(BYTE* cat, BYTE* ret, BYTE spr, int lastPackage);
  // The admission's answers on the manager's reply protocol: 1 when sent, 0
  // without a manager or when the channel took less. ReplyACK sends nothing
  // for synchronisation and status (1); NAK and WAK carry CAT and RET0 of
  // DecodeCatRet(0, 1).
  int ReplyACK();
  int ReplyNAK();
  int ReplyWAK();

  // The document frame shared by every Print() (src/documents/
  // document_frame.cc): header, identification blocks and footer, written
  // through m_PrinterDevice and read from FDController. Each returns 1, or
  // 0 where its definition says (a missing logo, a register the fiscal
  // memory lacks); callers carry on after a 0. Without a device or a
  // controller they print nothing and return 0.
  int PrintHeader(EMidia a_eMidia);
  int PrintCabecalho(ETipoDeCabecalho a_eTipo, EMidia a_eMidia);
  int PrintHeaderReimpressao();
  int PrintLogoLeft(EMidia a_eMidia);
  // The logo store when a logo is configured and loaded, else null.
  Bitmap* GetLogomarcaHeader();
  int PrintCabecalhoFromMF();
  int PrintConsumerId();
  int PrintConsumerCCDId();
  int PrintIdPafEcf();
  // a_bCupomFiscal: print the CF-e search key; corte: cut a live document.
  int PrintFooter(int a_bCupomFiscal, int corte);
  int PrintFooterFromMF();
  // The Z reduction report from the totals just closed, with the RTD
  // text (`rtd`, `rtdLength` bytes; none when null or empty) before its
  // footer; a live report then sends the reduction's notice. Returns 1.
  int PrintZ(const char* rtd, int rtdLength);

  // The tax and non-fiscal summaries of the day and fiscal-memory reports
  // (src/documents/tax_summaries.cc).
  void BaseImpostoPrintResumo(int a_BCIndex, int a_BIIndex, int a_bCodificado);
  void TotNFPrintResumo(int a_BCIndex, int a_BIIndex);
  void BaseImpostoPrintResumoLMF(const BaseContabil* a_BC);
  void BaseImpostoPrintResumoLMF(BaseContabil_TotLMF* a_BC);

 protected:
  Command(const Command&) = default;
  Command& operator=(const Command&) = default;
  ~Command() = default;

  // CommandLogger's write of the decided record, repeated while the writer
  // asks for it. A resumed command (CMD_PF_RECOVER) whose record reached the
  // journal before the cut, as the non-volatile mark kept before each write
  // shows, does not write it again and counts it written.
  BOOL WriteRecord(int LoggerType) REQUIRES(main_manager_lock);
  // The record type WriteRecord writes for CommandLogger's argument: a
  // signed document's own (5, or 6 with the journal's free space).
  int RecordType(int LoggerType) const;

  // The standard parameter check of a class (commands/init_check.h): its
  // rules, then its parameter rows; returns m_bValidCmd.
  BOOL StandardInitCheck(CommandDataFisco* cmd_data, const InitCheckRules& rules,
                         const ParamRow* rows, size_t count);
  // Refuses the command with `error` after the standard check; returns 0.
  BOOL RefuseParameters(EErrorType error);
  // The check shared by the downloads of the fiscal memory and of the
  // journal's snapshots (init_check_readings.cc): the search mode (1 dates,
  // 2 CRZ, 3 everything) into *mode and its range into the dates or CRZ;
  // StandardInitCheck's answer, or the refusal of an unreadable range.
  BOOL CrzDownloadInitCheck(CommandDataFisco* cmd_data, EModoParametro* mode,
                            RtcAbsoluteTime* first_date,
                            RtcAbsoluteTime* last_date, int* first_crz,
                            int* last_crz);

  CommandManager* m_CmdManager;
  FiscalDataController* FDController;
  PrinterDevice* m_PrinterDevice;
  uint8_t m_iCmdVersion;            // parameter layout version
  PRN_BUFFER* m_CmdRAW;             // the received frame; owned
  BOOL m_bSignedDoc;
  BOOL m_bSizedDoc;
  char m_sAssinaturaDigitalDocumento[32];  // raw bytes, not terminated
  ECmdState m_State;
  BOOL m_bValidCmd;
  EErrorType m_eError;
  EErrorType m_eErrorDetailed;      // ERR_DETALHE_FABRICANTE: no detail
  EStatus m_eStatusCmd;
  int32_t m_iMode;                  // EFiscalMode bits it may run in
  int32_t m_iQtParameters;
  EEscCmd m_eCmdType;
  int32_t m_iCmdSeq;                // the frame's sequence byte
  int32_t m_iCondicoes;             // default conditions checked first
  uint32_t m_iMFDFreeSpace;
  EOrigemCmd m_eOrigem;
  EInstanceType m_eInstanceType;
  RtcAbsoluteTime m_dtExecStart;    // zero: not started
  RtcAbsoluteTime m_dtExecEnd;      // zero: not finished
  BOOL m_bDoFiscalCheck;
  BOOL m_bDoFiscal;
  BOOL m_bDoPrint;
  BOOL m_bDoFiscalPostPrint;
  BOOL m_bDoLog;
  BOOL m_bDoFillReply;
  Command* m_Next;
};

// The size of the largest command class: the library's replay buffer holds
// one command of any class. Defined beside the list of command classes
// (command_sizes.cc), computed with LargestCommandSize.
unsigned MaxCmdSize();

// The largest sizeof of the given command classes. Refuses to compile
// unless each derives from Command, fits a slot and needs no stricter
// alignment than a slot or a heap buffer gives.
template <class... Classes>
constexpr size_t LargestCommandSize() {
  static_assert(sizeof...(Classes) > 0, "at least one command class");
  static_assert((std::is_base_of<Command, Classes>::value && ...),
                "command classes derive from Command");
  static_assert(((sizeof(Classes) <= kCommandSlotSize) && ...),
                "every command class fits a slot");
  static_assert(((alignof(Classes) <= alignof(std::max_align_t)) && ...),
                "slots and heap buffers are aligned for std::max_align_t");
  size_t largest = 0;
  for (size_t size : {sizeof(Classes)...}) largest = size > largest ? size : largest;
  return largest;
}

// The commands permitted during a logical intervention (MIL_CMD_List, in
// wire form: a one-byte code as itself, an extended code as
// 0xFF00 + (code - 255)). Its Checksum is the bitwise NOT of the 16-bit sum
// of the low 16 bits of Valid, Quantity and the first Quantity entries of
// CMD.
// The list of the current intervention, kept in power-fail-safe memory.
extern MIL_CMD_List nvram_MIL_CMD_List;

// The wire form of a command code in the MIL list (a code below 0 has none
// and matches no entry).
int32_t MILListKey(EEscCmd code);
// The checksum the list's current contents call for.
uint16_t MILListChecksum(const MIL_CMD_List& list);

// The result code whose refusal a reply carries as (CAT, RET0), as
// Command::DecodeCatRet codes it: ERR_NO_ERROR for CAT 0; ERR_INVALID_COMMAND
// for CAT 1 RET0 1 (which ERR_UNKNOWN shares); ERR_UNKNOWN for a pair that
// no single code gives (CAT 16 RET0 255 stands for every code outside the
// runs). A host reads the message with ErrorTypeMessages::getError.
EErrorType ErrorOfCatRet(BYTE cat, BYTE ret0);

// The 16-bit manufacturer detail a refusal carries in RET2 (low byte) and
// RET3 for the detail code `detailed`: the code less ERR_DETALHE_FABRICANTE
// for a code above it (1 to 21); for a storage error carried under another
// refusal (ERR_INT_GRAVACAO_MF, ERR_INT_GRAVACAO_MFD, ERR_INT_RECUPERACAO_MF,
// ERR_INT_RECUPERACAO_MFD, ERR_HASH_NVRAM: a printer blocked by its
// memories) kStorageDetailBase plus the code; 0 for any other. ErrorOfDetail
// reads it back: the detail code, or ERR_UNKNOWN for 0 and values no code
// gives.
const unsigned kStorageDetailBase = 0x100;
unsigned ReplyDetail(EErrorType detailed);
EErrorType ErrorOfDetail(unsigned detail);

#endif  // VELQARA_COMMANDS_COMMAND_H_
