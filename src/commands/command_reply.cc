// How a command answers the host: the coding of its outcome into the CAT
// and RET bytes, the reply package it stores, and the ACK, NAK and WAK
// answers of the admission. All of them go through the reply protocol of
// the command's manager; without a manager nothing is stored or sent.
#include <string.h>

#include "commands/command.h"
#include "commands/command_manager.h"
#include "commands/reply_protocol.h"
#include "modes/mode_record.h"
#include "printer/printer_device.h"

namespace {

// (CAT, RET0) of the error codes, by runs of consecutive codes whose RET0
// counts up from `first_ret0`. Codes without a run give kOtherCat and
// kOtherRet0.
struct ErrorCodeRun {
  int32_t first;
  int32_t last;
  BYTE cat;
  BYTE first_ret0;
};

const ErrorCodeRun kErrorCodeRuns[] = {
    {ERR_UNKNOWN, ERR_UNKNOWN, 1, 1},
    {ERR_INVALID_COMMAND, ERR_INVALID_COMMAND, 1, 1},
    {ERR_PAR_INVALIDO, ERR_PAR_DATAI_MAIOR_DATAF, 2, 1},
    {ERR_CAP_TOTALIZADOR, ERR_CAP_TOTALIZADOR, 3, 1},
    {ERR_CON_NECESSITA_INTERVENCAO, ERR_CON_NAO_REMOTO, 4, 1},
    {ERR_CF_CF_ABERTO, ERR_CF_CONSUMIDOR_NO_CLICHE, 5, 1},
    {ERR_CNF_CF_ABERTO, ERR_CNF_CONSUMIDOR_NO_CLICHE, 6, 1},
    {ERR_GER_CF_ABERTO, ERR_GER_CCD_FECHADO, 7, 1},
    {ERR_RZ, ERR_RZ, 8, 1},
    {ERR_INT_MF_OUTRO_ECF, ERR_INT_RECUPERACAO_MFD, 9, 1},
    {ERR_SEM_PAPEL, ERR_SEM_PAPEL, 12, 1},
    {ERR_REL_ALT_NAO_PERMITIDA, ERR_REL_DH_INVALIDA, 13, 1},
    {ERR_PRG_IALIQ_ICMS_JA_EXISTE, ERR_PRG_MAX_QTDE, 14, 1},
    {ERR_PRT_CONTROLE_INVALIDO, ERR_PRT_CHECKSUM_INVALIDO, 15, 1},
    {ERR_UPL_PACOTE_FORA_SEQUENCIA, ERR_CHAVE_BUSCA_CFE_INVALIDA, 16, 1},
    {ERR_CANC_NAO_IMEDIATAMENTE_APOS, ERR_CANC_NAO_IMEDIATAMENTE_APOS, 16, 37},
    {ERR_ESTORNO_NAO_PERMITIDO, ERR_MF_MAX_REGISTROS, 16, 38},
};
constexpr BYTE kOtherCat = 16;
constexpr BYTE kOtherRet0 = 255;

void CodeError(EErrorType error, BYTE* cat, BYTE* ret0) {
  for (const ErrorCodeRun& run : kErrorCodeRuns) {
    if (error >= run.first && error <= run.last) {
      *cat = run.cat;
      *ret0 = static_cast<BYTE>(run.first_ret0 + (error - run.first));
      return;
    }
  }
  *cat = kOtherCat;
  *ret0 = kOtherRet0;
}

}  // namespace

EErrorType ErrorOfCatRet(BYTE cat, BYTE ret0) {
  if (cat == 0) return ERR_NO_ERROR;
  for (const ErrorCodeRun& run : kErrorCodeRuns) {
    if (run.cat != cat || run.first == ERR_UNKNOWN || ret0 < run.first_ret0 ||
        ret0 - run.first_ret0 > run.last - run.first) {
      continue;
    }
    return static_cast<EErrorType>(run.first + (ret0 - run.first_ret0));
  }
  return ERR_UNKNOWN;
}

namespace {

// The storage errors a refusal carries as its detail.
constexpr EErrorType kStorageDetails[] = {ERR_INT_GRAVACAO_MF, ERR_INT_GRAVACAO_MFD,
                                          ERR_INT_RECUPERACAO_MF, ERR_INT_RECUPERACAO_MFD,
                                          ERR_HASH_NVRAM};
// The highest detail code there is.
constexpr int kLastDetail = ERR_SEM_CF_NA_FAIXA_DE_BUSCA;

bool IsStorageDetail(int code) {
  for (EErrorType storage : kStorageDetails) {
    if (code == storage) return true;
  }
  return false;
}

}  // namespace

unsigned ReplyDetail(EErrorType detailed) {
  if (detailed > ERR_DETALHE_FABRICANTE) {
    return static_cast<unsigned>(detailed - ERR_DETALHE_FABRICANTE);
  }
  return IsStorageDetail(detailed) ? kStorageDetailBase + static_cast<unsigned>(detailed) : 0u;
}

EErrorType ErrorOfDetail(unsigned detail) {
  if (detail >= 1 && detail <= static_cast<unsigned>(kLastDetail - ERR_DETALHE_FABRICANTE)) {
    return static_cast<EErrorType>(ERR_DETALHE_FABRICANTE + static_cast<int>(detail));
  }
  if (detail > kStorageDetailBase && IsStorageDetail(static_cast<int>(detail - kStorageDetailBase))) {
    return static_cast<EErrorType>(detail - kStorageDetailBase);
  }
  return ERR_UNKNOWN;
}

namespace {

// NAK or WAK with the CAT and RET0 of the command's outcome as a last
// package.
int SendRefusal(Command* cmd, BOOL (ProtocoloRespostaFisco::*send)(BYTE, const BYTE*)) {
  CommandManager* manager = cmd->GetCmdManager();
  if (manager == nullptr) return 0;
  BYTE cat = 0;
  BYTE ret[4];
  cmd->DecodeCatRet(&cat, ret, 0, 1);
  return (manager->GetReplyProtocol()->*send)(cat, ret) == 1 ? 1 : 0;
}

}  // namespace

void Command::DecodeCatRet(BYTE* cat, BYTE* ret, BYTE spr, int lastPackage) {
  using namespace reply_format;
  memset(ret, 0, 4);
  if (m_eError != ERR_NO_ERROR) {
    CodeError(m_eError, cat, &ret[0]);
    // 16 bits, low byte first.
    const unsigned detail = ReplyDetail(m_eErrorDetailed);
    ret[2] = static_cast<BYTE>(detail & 0xFFu);
    ret[3] = static_cast<BYTE>((detail >> 8) & 0xFFu);
    return;
  }
  *cat = 0;
  // The command's own printer answers; during a software upload it is not
  // asked.
  const bool read_status = m_eCmdType != CMD_UPLOAD_SB && m_PrinterDevice != nullptr;
  PrinterStatus status;
  memset(&status, 0, sizeof(status));
  if (read_status) status = m_PrinterDevice->GetStatus();
  const int mode = GetFiscalMode();
  BYTE ret0 = 0;
  if (lastPackage == 1) ret0 |= kStatusLastPackage;
  if (read_status && status.paperNearEnd == 1) ret0 |= kStatusPaperNearEnd;
  if (read_status && status.paperPresent == 0) ret0 |= kStatusNoPaper;
  if ((mode & (MODE_MIT | MODE_MIL)) != 0) ret0 |= kStatusIntervention;
  if (read_status && status.coverOpen == 1) ret0 |= kStatusCoverOpen;
  ret[0] = ret0;
  ret[2] = spr;
}

void Command::FillReplyProtocolBuffer(int iCmd, unsigned char spr, int tbr, BYTE* brs,
                                      int lastPackage) {
  if (m_CmdManager == nullptr) return;
  BYTE cat = 0;
  BYTE ret[4];
  DecodeCatRet(&cat, ret, spr, lastPackage);
  CommandLock lock;
  m_CmdManager->GetReplyProtocol()->SetPackageBuffer(static_cast<BYTE>(m_iCmdSeq & 0xFF), iCmd,
                                                      cat, ret, tbr, brs);
}

int Command::ReplyACK() {
  if (m_eCmdType == CMD_SYNC || m_eCmdType == CMD_STATUS) return 1;
  if (m_CmdManager == nullptr) return 0;
  return m_CmdManager->GetReplyProtocol()->SendACK() == 1 ? 1 : 0;
}

int Command::ReplyNAK() { return SendRefusal(this, &ProtocoloRespostaFisco::SendNAK); }

int Command::ReplyWAK() { return SendRefusal(this, &ProtocoloRespostaFisco::SendWAK); }
