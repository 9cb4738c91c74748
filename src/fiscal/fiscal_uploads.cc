// The upload commands: a basic-software packet (CmdUploadSB) handed to the
// uploader, and a logo packet or activation (CmdProgramaLogomarca) through
// the upload buffer and the logo files of the journal volume.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "live_services/upload_buffer.h"
#include "live_services/uploader.h"
#include "fiscal/check_common.h"
#include "fiscal/fiscal_common.h"
#include "fiscal/logo_files.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "modes/mode_record.h"

namespace {

// ---- Basic software ----

// In MO or MBT a packet must come through the tax authority's port and may
// not end an upload.
bool UploadAllowedInMode(CmdUploadSB& cmd, FiscalCheckContext& check) {
  const int mode = GetFiscalMode();
  if (mode != MODE_MO && mode != MODE_MBT) return true;
  CommandManager* manager = cmd.GetCmdManager();
  // A command without a manager counts as not coming through that port and is refused in these
  // modes.
  const bool fisco = manager != nullptr && manager->GetInterfaceType() == _FISCO_;
  if (fisco && cmd.m_cTipoPacote != 2) return true;
  return check.Refuse(ERR_CON_NECESSITA_INTERVENCAO,
                      cmd.GetErrorDetailedMode(static_cast<EFiscalMode>(mode)));
}

// The last packet needs an upload in progress.
bool LastPacketNeedsUpload(CmdUploadSB& cmd, FiscalCheckContext& check) {
  // Fiscal sets this counter to the sequence number of each packet it writes, so a last packet
  // passes once the counter has moved off 0.
  if (cmd.m_cTipoPacote != 2 || Uploader::getInstance()->getPackCounter() != 0) return true;
  Uploader::getInstance()->setReturnCommand("FAIL|");
  return check.Refuse(ERR_INVALID_COMMAND);
}

// ---- Logo ----

constexpr int kLogoPacketBytes = 1016;

// Command 0 brings one packet of a logo, command 1 activates the logo gathered so far. The rule
// checks a packet against the buffer's state before Fiscal changes that state.
bool LogoPacketRule(CmdProgramaLogomarca& cmd, FiscalCheckContext& check) {
  UploadBuffer* buffer = UploadBuffer::getInstance();
  switch (cmd.m_iLogoCommand) {
    case 0: {
      if (cmd.m_iPacketNumber <= 0) return check.Refuse(ERR_PAR_INVALIDO);
      // Packet 1 is accepted whatever the buffer holds, because it starts a new upload; its header
      // must be readable, as Fiscal takes the buffer size from it.
      if (cmd.m_iPacketNumber == 1) {
        LogoHeader header;
        return ParseLogoHeader(cmd.m_sPacketContent, kLogoPacketBytes, &header) ||
               check.Refuse(ERR_PAR_INVALIDO);
      }
      // Packets come strictly in order: after packet 4 only 5 passes, so a repeat or a gap is
      // refused.
      return cmd.m_iPacketNumber == buffer->GetCurrentPacketNumber() + 1 ||
             check.Refuse(ERR_PAR_INVALIDO);
    }
    case 1: {
      if (cmd.m_iPacketNumber <= 0) return check.Refuse(ERR_PAR_INVALIDO);
      // The packet number, the command's own quantity and the buffer's must agree and the buffer
      // be complete. A reprint is spared this, since it loads the stored file and not the buffer.
      if (cmd.GetInstanceType() != IT_REIMPRESSAO &&
          (cmd.m_iPacketNumber != cmd.m_iPacketQtd || cmd.m_iPacketNumber != buffer->GetPacketQtd() ||
           !buffer->IsComplete())) {
        return check.Refuse(ERR_PAR_INVALIDO);
      }
      const unsigned char first = cmd.m_sPacketContent[0];
      return first == '0' || first == '1' || first == '2' || first == ' ' ||
             check.Refuse(ERR_PAR_INVALIDO);
    }
    default:
      return check.Refuse(ERR_PAR_INVALIDO);
  }
}

}  // namespace

FISCAL_CHECK_RULES(CmdUploadSB, UploadAllowedInMode, LastPacketNeedsUpload)
FISCAL_CHECK_RULES(CmdProgramaLogomarca, LogoPacketRule)

BOOL CmdUploadSB::Fiscal() {
  // An instance that is not live succeeds without touching the uploader.
  if (!IsLive(m_eInstanceType)) return 1;
  Uploader* uploader = Uploader::getInstance();
  // Sequence number 0 begins an upload, so the uploader is set up before the counter and the bytes
  // reach it.
  if (m_iSequenciaPacote == 0) uploader->init();
  uploader->setPackCounter(m_iSequenciaPacote);
  // A negative size would turn into a huge one in the unsigned cast below: -1 would become
  // 4294967295.
  const int size = m_iTamanhoBuffer < 0 ? 0 : m_iTamanhoBuffer;
  uploader->writePacket(m_cBuffer, static_cast<uint32_t>(size));
  if (m_cTipoPacote == 2) uploader->finish();
  return 1;
}

BOOL CmdProgramaLogomarca::Fiscal() {
  UploadBuffer* buffer = UploadBuffer::getInstance();
  if (m_iLogoCommand == 0) {
    if (m_iPacketNumber == 1) {
      // Drops an upload left partway, so the new one starts on its own buffer.
      if (buffer->GetCurrentPacketNumber() > 0) buffer->ReleaseBuffer();
      LogoHeader header;
      if (!ParseLogoHeader(m_sPacketContent, kLogoPacketBytes, &header)) {
        m_eError = ERR_PAR_INVALIDO;
        return 0;
      }
      if (!buffer->AllocateBuffer(header.total_size, kLogoPacketBytes)) {
        m_eError = ERR_FALHA_HARDWARE;
        return 0;
      }
    }
    // The last packet carries just the remainder. A 200 x 100 logo with the header "200 100 "
    // takes 8 + 2500 = 2508 bytes: two packets of 1016, then 476.
    const int size = m_iPacketNumber == buffer->GetPacketQtd()
                         ? buffer->GetBufferSize() % kLogoPacketBytes
                         : kLogoPacketBytes;
    if (!buffer->AddPacket(m_iPacketNumber, size, m_sPacketContent)) {
      m_eError = ERR_FALHA_HARDWARE;
      return 0;
    }
    return 1;
  }
  if (m_iLogoCommand != 1) {
    m_eError = ERR_PAR_INVALIDO;
    return 0;
  }
  char current[kLogoNameSize] = {};
  // Reprint and recovery count on from the name in the model, because the folder may already hold
  // later logos. With LOGO003 in the model this loads LOGO004, even if the folder goes up to
  // LOGO007. Other instances count on from the newest file.
  if (m_eInstanceType == IT_REIMPRESSAO || m_eInstanceType == IT_RECOVER_MFD) {
    const char* name = FDController != nullptr ? FDController->DadosContribuinte_GetLogomarca()
                                               : nullptr;
    snprintf(current, sizeof current, "%s", name != nullptr ? name : "");
  } else {
    FindLastLogoMFD(current, sizeof current);
  }
  char next[kLogoNameSize] = {};
  if (!NextLogoName(current, next, sizeof next)) {
    m_eError = ERR_INT_GRAVACAO_MFD;
    return 0;
  }
  char path[kLogoPathSize];
  LogoPath(next, path, sizeof path);
  switch (m_eInstanceType) {
    case IT_EXEC_NORMAL: {
      // The buffer is released only after the file is stored, so a failed store leaves the upload
      // in place.
      if (!buffer->IsComplete()) {
        m_eError = ERR_FALHA_HARDWARE;
        return 0;
      }
      CheckPowerFail("Fiscal");
      const EErrorType stored =
          StoreLogoFile(path, buffer->GetBufferData(), buffer->GetBufferSize());
      if (stored != ERR_NO_ERROR) {
        m_eError = stored;
        return 0;
      }
      LoadLogoBitmap(buffer->GetBufferData(), buffer->GetBufferSize());
      buffer->ReleaseBuffer();
      if (FDController != nullptr) FDController->InfoMFD_RefreshPercentualLivreMFD();
      break;
    }
    case IT_REIMPRESSAO:
    case IT_RECOVER_MFD: {
      const EErrorType loaded = LoadLogoFile(path);
      if (loaded != ERR_NO_ERROR) {
        // In recovery the 0 alone is the signal: the replay loop turns it into its own error and
        // cause.
        if (m_eInstanceType == IT_REIMPRESSAO) m_eError = loaded;
        return 0;
      }
      if (m_eInstanceType == IT_RECOVER_MFD && FDController != nullptr) {
        FDController->InfoMFD_RefreshPercentualLivreMFD();
      }
      break;
    }
    // Neither stores nor loads a file; just the next name goes into the model.
    case IT_DLL:
      break;
    default:
      m_eError = ERR_UNKNOWN;
      return 0;
  }
  // The name is recorded last, so a store or load that fails leaves the model with its previous
  // logo name.
  if (FDController == nullptr || FDController->DadosContribuinte_SetLogomarca(next) == 0) {
    m_eError = ERR_INT_GRAVACAO_MF;
    return 0;
  }
  return 1;
}
