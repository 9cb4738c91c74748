/*
 * Builds the intervention, clock and maintenance commands with their admission fields preset. Most
 * constructors set a code and mark the command valid; those given a sequence number store it too.
 * Overloads taking an origin delegate to the simpler constructor first, then record who issued the
 * command.
 */
#include "commands/fiscal_commands_interventions.h"

#include <string.h>

CmdEntradaMILInterno::CmdEntradaMILInterno(int a_iSeq, uint32_t a_Timeout,
                                           const char* a_VersaoSB,
                                           const char* a_cAssinatura) {
  m_iCmdVersion = 2;
  m_iCmdSeq = a_iSeq;
  m_Timeout = a_Timeout;
  if (a_VersaoSB != nullptr) {
    // Copies the whole field without stopping at a terminator, so a non-null argument must point
    // to at least that many readable bytes. The signature below follows the same rule.
    memcpy(m_VersaoSB, a_VersaoSB, sizeof(m_VersaoSB));
  } else {
    // With no version given, every byte becomes 0xFF, so the field then holds no terminator and
    // must not be read as a C string.
    memset(m_VersaoSB, 0xFF, sizeof(m_VersaoSB));
  }
  if (a_cAssinatura != nullptr) {
    memcpy(m_cAssinaturaDigital, a_cAssinatura, sizeof(m_cAssinaturaDigital));
  }
}

// The internal commands that carry only a fixed code, validity and the
// sequence they are given.
#define CMD_SEQUENCED(code) \
  do {                      \
    m_eCmdType = (code);    \
    m_bValidCmd = 1;        \
    m_iCmdSeq = a_iSeq;     \
  } while (0)

// The macro reads a_iSeq by name, so a constructor using it must call its parameter exactly that.
CmdSaidaMIL::CmdSaidaMIL(int a_iSeq) { CMD_SEQUENCED(CMD_SAIDA_MIL); }

CmdSaidaMIL::CmdSaidaMIL(int a_iSeq, EOrigemCmd a_eOrigem) : CmdSaidaMIL(a_iSeq) {
  m_eOrigem = a_eOrigem;
}

// Stores just the sequence; code and validity are not set here.
CmdSaidaMILInterno::CmdSaidaMILInterno(int a_iSeq) { m_iCmdSeq = a_iSeq; }

CmdEntradaMBD::CmdEntradaMBD(int a_iSeq) { CMD_SEQUENCED(CMD_ENTRADA_MBD); }

CmdEntradaMBD::CmdEntradaMBD(int a_iSeq, EOrigemCmd a_eOrigem)
    : CmdEntradaMBD(a_iSeq) {
  m_eOrigem = a_eOrigem;
}

CmdEntradaMBDInterno::CmdEntradaMBDInterno(int a_iSeq) {
  CMD_SEQUENCED(CMD_ENTRADA_MBD_INTERNO);
  m_eOrigem = CMD_INTERNO;
}

CmdEntradaMIT::CmdEntradaMIT(int a_iSeq) { CMD_SEQUENCED(CMD_ENTRADA_MIT); }

CmdEntradaMIT::CmdEntradaMIT(int a_iSeq, EOrigemCmd a_eOrigem)
    : CmdEntradaMIT(a_iSeq) {
  m_eOrigem = a_eOrigem;
}

CmdEntradaMITInterno::CmdEntradaMITInterno(int a_iSeq) {
  CMD_SEQUENCED(CMD_ENTRADA_MIT_INTERNO);
}

CmdSaidaMITInterno::CmdSaidaMITInterno(int a_iSeq) { m_iCmdSeq = a_iSeq; }

CmdErroRecuperandoDadosMFD::CmdErroRecuperandoDadosMFD(EEscCmd a_eCmd) {
  m_eCmdType = a_eCmd;
  m_bValidCmd = 1;
}

void CmdErroRecuperandoDadosMFD::SetMsgErro(const char* a_sMsg) {
  // Clearing first keeps the tail of a longer earlier message from showing after a shorter one,
  // and makes a null argument erase the text.
  memset(m_sMsgErro, 0, sizeof(m_sMsgErro));
  if (a_sMsg == nullptr) return;
  memcpy(m_sMsgErro, a_sMsg, strnlen(a_sMsg, sizeof(m_sMsgErro) - 1));
}

CmdGravaDadosReimpressaoInterno::CmdGravaDadosReimpressaoInterno(BYTE a_iSeq) {
  CMD_SEQUENCED(CMD_GRAVA_DADOS_REIMPRESSAO_INTERNO);
  m_eError = ERR_NO_ERROR;
}

CmdRetornoFaltaEnergia::CmdRetornoFaltaEnergia() {
  m_eCmdType = CMD_RETORNO_FALTA_ENERGIA;
  CMD_SET_ACCEPTED_STATE();
  // Takes the time when the object is built, not when the command executes.
  m_DateTime.GetCurrentDateTime();
}

CmdHorarioVerao::CmdHorarioVerao() {
  m_eCmdType = CMD_ENTRADA_SAIDA_HOR_VERAO;
  CMD_SET_ACCEPTED_STATE();
}

void CmdAjustaRelogio::SetDataHora(RtcAbsoluteTime a_DataHora,
                                   int a_bHorarioVerao) {
  // Also resets the sequence to 0, so a caller needing another number must assign it after this
  // call.
  CMD_SET_PRESET_ADMISSION(MODE_MPF | MODE_MNI | MODE_MIL, 3,
                           CMD_AJUSTA_RELOGIO);
  m_DataHora = a_DataHora;
  m_bHorarioVerao = a_bHorarioVerao;
}

CmdTestMfMfdReadWrite::CmdTestMfMfdReadWrite(int a_iMemory, int a_iAction) {
  iMemory = a_iMemory;
  iAction = a_iAction;
  CMD_SET_CHECKED(CMD_TEST_MF_MFD_READ_WRITE);
}

CmdConfirmaMBD::CmdConfirmaMBD() {
  CMD_SET_CHECKED(CMD_CONFIRMA_MBD);
  m_bDoPrint = 0;
}

CmdTesteDeGuilhotina::CmdTesteDeGuilhotina() {
  m_eCmdType = CMD_TESTE_DE_GUILHOTINA;
}
