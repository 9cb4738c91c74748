/*
 * Gives command classes their starting state and default aspects, so a class overrides just the
 * steps it needs; the defaults here report success. Init leaves the execution flags off until
 * SetExecutionFlags turns the chosen ones on. The second half handles the list of commands
 * permitted in MODE_MIL: one shared non-volatile list, whose checksum and membership are tested by
 * separate calls and which Reinit_CMD_List_MIL empties.
 */
#include "commands/command.h"

#include <string.h>

#include <type_traits>

#include "fiscaldata/fiscal_data_controller.h"
#include "platform/os/nonvolatile_section.h"
#include "platform/services/buffer_manager.h"
#include "printer/printer_device.h"
#include "storage/mf_settings_registers.h"

static_assert(std::is_trivially_copyable<MIL_CMD_List>::value,
              "the MIL list lives in power-fail-safe memory");

VELQARA_NONVOLATILE MIL_CMD_List nvram_MIL_CMD_List = {};

Command::Command() : m_dtExecStart(), m_dtExecEnd() { Init(); }

void Command::Init() {
  m_CmdManager = nullptr;
  FDController = nullptr;
  m_PrinterDevice = CurrentPrinterDevice();
  m_iCmdVersion = 1;
  // The pointer is dropped, not released: run Free() first on a command that still owns a frame.
  m_CmdRAW = nullptr;
  m_bSignedDoc = 0;
  m_bSizedDoc = 0;
  memset(m_sAssinaturaDigitalDocumento, 0, sizeof(m_sAssinaturaDigitalDocumento));
  m_State = CMD_LOST;
  m_bValidCmd = 0;
  m_eError = ERR_UNKNOWN;
  m_eErrorDetailed = ERR_DETALHE_FABRICANTE;
  m_eStatusCmd = CMD_NEW;
  m_iMode = 0;
  m_iQtParameters = 0;
  m_eCmdType = CMD_UNKNOWN;
  m_iCmdSeq = -1;
  m_iCondicoes = 0;
  m_iMFDFreeSpace = 0;
  m_eOrigem = CMD_EXTERNO;
  m_eInstanceType = IT_EXEC_NORMAL;
  m_dtExecStart = RtcAbsoluteTime();
  m_dtExecEnd = RtcAbsoluteTime();
  SetExecutionFlags(0, 0, 0, 0, 0, 0);
  m_Next = nullptr;
}

void Command::Free() {
  if (m_CmdRAW == nullptr) return;
  ReleaseNvramBuffer(m_CmdRAW);
  // Clearing the pointer makes a second call do nothing. A copy made by CopyInto holds the same
  // pointer, so only one of the two may release the frame.
  m_CmdRAW = nullptr;
}

void Command::Destroy() {}

void Command::ForgetPreviousRun() {
  FDController = nullptr;
  m_PrinterDevice = nullptr;
}

BOOL Command::FiscalCheck() {
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL Command::Fiscal() { return 1; }

BOOL Command::DBLogger(sqlite3* /*db*/) { return 1; }

BOOL Command::FiscalPostPrint() { return 1; }


BOOL Command::FillReply(BYTE /*spr*/) {
  FillReplyProtocolBuffer(0, 0, 0, nullptr, 1);
  return 1;
}

// All six arguments have the same type, so a swapped pair still compiles and sets the wrong flags.
void Command::SetExecutionFlags(BOOL bDoCheckFiscal, BOOL bDoFiscal, BOOL bDoPrint,
                                BOOL bDoFiscalPostPrint, BOOL bDoLog,
                                BOOL bDoFillReply) {
  m_bDoFiscalCheck = bDoCheckFiscal;
  m_bDoFiscal = bDoFiscal;
  m_bDoPrint = bDoPrint;
  m_bDoFiscalPostPrint = bDoFiscalPostPrint;
  m_bDoLog = bDoLog;
  m_bDoFillReply = bDoFillReply;
}

void Command::SetDefaultPrinterDevice() { m_PrinterDevice = CurrentPrinterDevice(); }

void Command::SetSignatureDoc(const char* signature) {
  if (signature == nullptr) return;
  memcpy(m_sAssinaturaDigitalDocumento, signature, sizeof(m_sAssinaturaDigitalDocumento));
  m_bSignedDoc = 1;
}

BOOL Command::isValidPointer(const void* pointer) { return pointer != nullptr ? 1 : 0; }

int Command::loadFiscoContentFromMf(MFFisco& fisco, FiscalDataController* FDController) {
  int count = FDController->Fisco_MFGetRegistersCount();
  // Registers are indexed from 0: with 3 stored, the newest is index 2.
  if (count > 0) return FDController->Fisco_MFLoad(&fisco, count - 1);
  fisco.setDefaultValues();
  return 0;
}

int32_t MILListKey(EEscCmd code) {
  if (code <= 255) return code;
  // Code 300 becomes 0xFF00 + 45 = 0xFF2D.
  return 0xFF00 + (code - 255);
}

namespace {

// The entries in use; a count beyond the array (a damaged list) reads no
// further than the array's end.
int MILListLength(const MIL_CMD_List& list) {
  // A negative Quantity is returned as it is, and the loops over the list then run zero times.
  return list.Quantity < static_cast<int>(MIL_CMD_LIST_MAX) ? list.Quantity
                                                            : static_cast<int>(MIL_CMD_LIST_MAX);
}

}  // namespace

uint16_t MILListChecksum(const MIL_CMD_List& list) {
  uint16_t sum = static_cast<uint16_t>(static_cast<uint32_t>(list.Valid) & 0xFFFFu);
  // Quantity enters the sum unclipped, and the sum wraps at 16 bits. Valid 1, Quantity 2 and
  // entries 0x10 and 0xFF01 add up to 0xFF14, so the checksum is 0x00EB.
  sum = static_cast<uint16_t>(sum + list.Quantity);
  int quantity = MILListLength(list);
  for (int i = 0; i < quantity; ++i) sum = static_cast<uint16_t>(sum + list.CMD[i]);
  return static_cast<uint16_t>(~sum);
}

BOOL Command::Verify_CMD_List_MIL_CheckSum() {
  if (GetFiscalMode() != MODE_MIL) return 1;
  // An all-zero list would call for checksum 0xFFFF, not 0, so an empty list is answered before
  // the comparison.
  if (nvram_MIL_CMD_List.Quantity == 0) return 1;
  return nvram_MIL_CMD_List.Checksum == MILListChecksum(nvram_MIL_CMD_List) ? 1 : 0;
}

BOOL Command::Verify_CMD_List_MIL() {
  if (GetFiscalMode() != MODE_MIL || nvram_MIL_CMD_List.Quantity == 0) return 1;
  int32_t key = MILListKey(m_eCmdType);
  int quantity = MILListLength(nvram_MIL_CMD_List);
  for (int i = 0; i < quantity; ++i) {
    if (nvram_MIL_CMD_List.CMD[i] == key) return 1;
  }
  return m_eCmdType == CMD_SAIDA_MIL ? 1 : 0;
}

BOOL Command::Reinit_CMD_List_MIL() {
  int mode = GetFiscalMode();
  // Emptying the list lifts the restriction, since both checks answer 1 for Quantity 0. In other
  // modes the list stays as it is and the answer is still 1.
  if (mode == MODE_MIL || mode == MODE_MNI) nvram_MIL_CMD_List = MIL_CMD_List();
  return 1;
}
