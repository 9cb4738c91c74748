// Command classes that enter and leave the intervention modes (logical MIL,
// technical MIT) and the blocked mode MBD, set the clock and daylight
// saving time, the maintenance commands (maker's status, cutter test,
// memory read-write test, MBD confirmation, memory filling), and the
// internal commands the firmware builds itself: the internal halves of the
// mode changes, the fiscal-day status change, the reprint-data record, the
// fiscal-data recovery and its error record, the power-failure return and
// the operating-time record.
//
// Constructors with arguments build a command that bypasses the frame; the
// dispatcher uses them too, with the arguments it documents. No class here
// acquires anything, so none replaces Destroy().
#ifndef VELQARA_COMMANDS_FISCAL_COMMANDS_INTERVENTIONS_H_
#define VELQARA_COMMANDS_FISCAL_COMMANDS_INTERVENTIONS_H_

#include <stdint.h>

#include "commands/fiscal_commands_declare.h"
#include "commands/fiscal_commands_enums.h"
#include "fiscaldata/jornada.h"
#include "foundation/rtc_time.h"

// Enters logical intervention (MIL).
class CmdEntradaMIL : public Command {
 public:
  CmdEntradaMIL() = default;
  CMD_CLASS(CmdEntradaMIL);
  CMD_ASPECTS_BUT_DB_LOGGER;

  RtcAbsoluteTime m_DataHora;
  BOOL m_bHorarioVerao = 0;
  BOOL m_bAtualiza_DataHora = 0;
  char m_cAssinaturaDigital[257] = {};
  RtcAbsoluteTime m_DataHora_Timeout;
  char m_VersaoSB[3] = {};
};

// Internal half of entering MIL: version 2, the sequence and time-out
// given, the three software-version bytes (0xFF each when a_VersaoSB is
// null) and the 257-byte authorisation (zeros when a_cAssinatura is null).
// Code and validity come from its InitCheck.
class CmdEntradaMILInterno : public Command {
 public:
  CmdEntradaMILInterno(int a_iSeq, uint32_t a_Timeout, const char* a_VersaoSB,
                       const char* a_cAssinatura);
  CMD_CLASS(CmdEntradaMILInterno);
  CMD_ALL_ASPECTS;

  uint32_t m_Timeout = 0;
  char m_cAssinaturaDigital[257] = {};
  char m_VersaoSB[3] = {};
};

// Leaves logical intervention: code CMD_SAIDA_MIL, valid, the sequence (and
// origin) given.
class CmdSaidaMIL : public Command {
 public:
  explicit CmdSaidaMIL(int a_iSeq);
  CmdSaidaMIL(int a_iSeq, EOrigemCmd a_eOrigem);
  CMD_CLASS(CmdSaidaMIL);
  CMD_ASPECTS_BUT_DB_LOGGER;
};

// Internal half of leaving MIL: the sequence given, m_DoExitMIL 1.
class CmdSaidaMILInterno : public Command {
 public:
  explicit CmdSaidaMILInterno(int a_iSeq);
  CMD_CLASS(CmdSaidaMILInterno);
  CMD_ALL_ASPECTS;

  BOOL m_DoExitMIL = 1;
};

// Leaves technical intervention.
class CmdSaidaMIT : public Command {
 public:
  CmdSaidaMIT() = default;
  CMD_CLASS(CmdSaidaMIT);
  CMD_ASPECTS_BUT_DB_LOGGER;

  RtcAbsoluteTime m_DataHora;
  BOOL m_bHorarioVerao = 0;
  char m_cNrFabricacao[21] = {};
  int m_iCRO = 0;
  char m_cAssinaturaDigital[257] = {};
  BOOL m_bAtualiza_DataHora = 0;
};

// Enters MBD: code CMD_ENTRADA_MBD, valid, the sequence (and origin) given.
class CmdEntradaMBD : public Command {
 public:
  explicit CmdEntradaMBD(int a_iSeq);
  CmdEntradaMBD(int a_iSeq, EOrigemCmd a_eOrigem);
  CMD_CLASS(CmdEntradaMBD);
  CMD_ASPECTS_BUT_DB_LOGGER;
};

// Internal half of entering MBD: code CMD_ENTRADA_MBD_INTERNO, valid, the
// sequence given, origin CMD_INTERNO.
class CmdEntradaMBDInterno : public Command {
 public:
  explicit CmdEntradaMBDInterno(int a_iSeq);
  CMD_CLASS(CmdEntradaMBDInterno);
  CMD_ASPECTS_BUT_DB_LOGGER;
};

// Enters MIT: code CMD_ENTRADA_MIT, valid, the sequence (and origin) given.
class CmdEntradaMIT : public Command {
 public:
  explicit CmdEntradaMIT(int a_iSeq);
  CmdEntradaMIT(int a_iSeq, EOrigemCmd a_eOrigem);
  CMD_CLASS(CmdEntradaMIT);
  CMD_ASPECTS_BUT_DB_LOGGER;
};

// Internal half of entering MIT: code CMD_ENTRADA_MIT_INTERNO, valid, the
// sequence given.
class CmdEntradaMITInterno : public Command {
 public:
  explicit CmdEntradaMITInterno(int a_iSeq);
  CMD_CLASS(CmdEntradaMITInterno);
  CMD_ALL_ASPECTS;
};

// Internal half of leaving MIT: the sequence given.
class CmdSaidaMITInterno : public Command {
 public:
  explicit CmdSaidaMITInterno(int a_iSeq);
  CMD_CLASS(CmdSaidaMITInterno);
  CMD_ALL_ASPECTS;
};

// Recovery of the fiscal data from the journal; only the firmware builds
// it, never the dispatcher.
class CmdRecuperaFiscalDataInterno : public Command {
 public:
  CmdRecuperaFiscalDataInterno() = default;
  CMD_CLASS(CmdRecuperaFiscalDataInterno);
  CMD_ASPECTS_BUT_DB_LOGGER;

  // Follows the replayed receipts (tCmd null at the end of the replay:
  // queues the CF-e signature record still owed).
  void CheckCFXmlSignatureCommand(Command* tCmd);
  // The notice that the working memory is being rebuilt from the journal.
  void PrintRecuperaDadosNVRAM();

  int m_iLastCFCoo = -1;
  int m_iGenerateCmdRecoverCFXmlSignature = -1;
};

// The record the journal readers yield for a journal record they cannot
// read (codes 275 for a command record, 288 for a fiscal-data record); never
// dispatched.
class CmdErroRecuperandoDadosMFD : public Command {
 public:
  // Message cleared, code = a_eCmd, valid.
  explicit CmdErroRecuperandoDadosMFD(EEscCmd a_eCmd);
  COMMAND_IN_PLACE_COPY(CmdErroRecuperandoDadosMFD)
  // Never dispatched; its check writes nothing and accepts.
  BOOL InitCheck(CommandDataFisco*) override { return 1; }
  CMD_ASPECTS_BUT_DB_LOGGER;

  // Clears the message, then copies the text, at most its first 1024
  // characters. A null text leaves the message empty.
  void SetMsgErro(const char* a_sMsg);
  const char* GetMsgErro() const { return m_sMsgErro; }

  char m_sMsgErro[1025] = {};
};

// Internal record of the reprint data.
class CmdGravaDadosReimpressaoInterno : public Command {
 public:
  CmdGravaDadosReimpressaoInterno() = default;
  // Code CMD_GRAVA_DADOS_REIMPRESSAO_INTERNO, the sequence given, valid,
  // ERR_NO_ERROR.
  explicit CmdGravaDadosReimpressaoInterno(BYTE a_iSeq);
  CMD_CLASS(CmdGravaDadosReimpressaoInterno);
  CMD_ASPECTS_BUT_DB_LOGGER_POST_PRINT;
};

// Internal change of the fiscal-day status.
class CmdAlteraStatusJornada : public Command {
 public:
  CmdAlteraStatusJornada() = default;
  CMD_CLASS(CmdAlteraStatusJornada);
  CMD_ASPECTS_BUT_DB_LOGGER;

  void SetStatusJornada(JORNADA_STATUS_INDEX a_iStatus) {
    m_iStatusJornada = a_iStatus;
  }

  JORNADA_STATUS_INDEX m_iStatusJornada = JORNADA_STATUS_INVALIDO;
};

// Record of the return from a power failure: code
// CMD_RETORNO_FALTA_ENERGIA, already accepted, stamped with the current
// date and time.
class CmdRetornoFaltaEnergia : public Command {
 public:
  CmdRetornoFaltaEnergia();
  CMD_CLASS(CmdRetornoFaltaEnergia);
  CMD_ASPECTS_BUT_DB_LOGGER;

  void SetaAcionaGuilhotina(BOOL a_bAciona) { m_bAcionaGuilhotina = a_bAciona; }

  RtcAbsoluteTime m_DateTime;
  BOOL m_bAcionaGuilhotina = 0;
};

// Record of the printer's operating time.
class CmdSetaTempoOperacional : public Command {
 public:
  CmdSetaTempoOperacional() = default;
  CMD_CLASS(CmdSetaTempoOperacional);
  CMD_ASPECTS_BUT_DB_LOGGER;

  RtcAbsoluteTime m_Timestamp;
};

// Switches daylight saving time: code CMD_ENTRADA_SAIDA_HOR_VERAO, already
// accepted.
class CmdHorarioVerao : public Command {
 public:
  CmdHorarioVerao();
  CMD_CLASS(CmdHorarioVerao);
  CMD_ASPECTS_BUT_DB_LOGGER;

  BOOL isHorarioVerao() const { return m_bHorarioVerao; }
  void setHorarioVerao(BOOL a_bHorarioVerao) { m_bHorarioVerao = a_bHorarioVerao; }

  BOOL m_bHorarioVerao = 0;
};

// Sets the clock.
class CmdAjustaRelogio : public Command {
 public:
  CmdAjustaRelogio() = default;
  CMD_CLASS(CmdAjustaRelogio);
  CMD_ASPECTS_BUT_DB_LOGGER;

  // Makes it the firmware's own clock setting: modes MPF, MNI and MIL,
  // three parameters, valid, code CMD_AJUSTA_RELOGIO, sequence 0, the time
  // and daylight-saving flag given.
  void SetDataHora(RtcAbsoluteTime a_DataHora, int a_bHorarioVerao);

  RtcAbsoluteTime m_DataHora;
  BOOL m_bHorarioVerao = 0;
};

// Maker's status query.
class CmdStatusFabricante : public Command {
 public:
  CmdStatusFabricante() = default;
  CMD_CLASS(CmdStatusFabricante);
  CMD_ASPECTS_BUT_DB_LOGGER;
};

// Read-write test of the fiscal memory and the journal: the memory and test
// given, code CMD_TEST_MF_MFD_READ_WRITE, valid, ERR_NO_ERROR.
class CmdTestMfMfdReadWrite : public Command {
 public:
  CmdTestMfMfdReadWrite(int a_iMemory, int a_iAction);
  CMD_CLASS(CmdTestMfMfdReadWrite);
  CMD_FISCAL;
  CMD_PRINT;
  CMD_LOG;

  int iMemory = 0;
  int iAction = 0;
};

// Confirms the entry into MBD: code CMD_CONFIRMA_MBD, valid, ERR_NO_ERROR,
// printing off.
class CmdConfirmaMBD : public Command {
 public:
  CmdConfirmaMBD();
  CMD_CLASS(CmdConfirmaMBD);
  CMD_FISCAL;
  CMD_LOG;
  CMD_FILL_REPLY;
};

// Fills the fiscal memory and the journal for tests (always refused).
class CmdAcionaPreenchimentoMF_MFD : public Command {
 public:
  CmdAcionaPreenchimentoMF_MFD() = default;
  CMD_CLASS(CmdAcionaPreenchimentoMF_MFD);
  CMD_ASPECTS_BUT_DB_LOGGER;

  int m_iTipo = 0;
  int m_iCondicaoParadaMF = 70;
  double m_fCondicaoParadaMFD = 0.0;
};

// Cutter test.
class CmdTesteDeGuilhotina : public Command {
 public:
  CmdTesteDeGuilhotina();  // code CMD_TESTE_DE_GUILHOTINA
  CMD_CLASS(CmdTesteDeGuilhotina);
  CMD_ASPECTS_BUT_DB_LOGGER_POST_PRINT;

  uint8_t m_TipoCorteTeste = 0;
  int m_Repeticoes = 0;
  int m_WaitMiliSeconds = 0;
};

#endif  // VELQARA_COMMANDS_FISCAL_COMMANDS_INTERVENTIONS_H_
