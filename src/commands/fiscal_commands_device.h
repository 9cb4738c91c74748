// Command classes that configure the printer as a device and its CF-e
// defaults: logo packets and header, communication board, basic-software
// version, paper cut and paper-back settings, the RTD wait, print priority,
// the reset of the programmed tables, the month-and-year update, the
// default CF-e tax data of the items, the document-printing switch, and the
// state (UF) of a tax rate with its query.
//
// Only CmdConfiguraPlacaCom acquires resources (the board's device and two
// print buffers, while its aspects run); its Destroy() releases them and
// leaves the fields empty, so a second call releases nothing.
#ifndef VELQARA_COMMANDS_FISCAL_COMMANDS_DEVICE_H_
#define VELQARA_COMMANDS_FISCAL_COMMANDS_DEVICE_H_

#include <stdint.h>

#include "commands/fiscal_commands_declare.h"
#include "commands/fiscal_commands_enums.h"
#include "platform/devices/prn_buffer.h"

// One packet of a logo upload.
class CmdProgramaLogomarca : public Command {
 public:
  CmdProgramaLogomarca() = default;
  CMD_CLASS(CmdProgramaLogomarca);
  CMD_ASPECTS_BUT_DB_LOGGER;

  int m_iLogoCommand = 0;
  int m_iPacketNumber = 0;
  int m_iPacketQtd = 0;
  unsigned char m_sPacketContent[1024] = {};
};

// One step of the header programming.
class CmdProgramaCabecalho : public Command {
 public:
  CmdProgramaCabecalho() = default;
  CMD_CLASS(CmdProgramaCabecalho);
  CMD_ASPECTS_BUT_DB_LOGGER;

  int m_iCommand = 0;
  int m_iTipoCabecalho = 0;
};

// Configures the communication board, and relays the board's status to the
// host in packages of at most 4096 bytes (firmware/comm_board_relay.cc).
class CmdConfiguraPlacaCom : public Command {
 public:
  CmdConfiguraPlacaCom() = default;
  CMD_CLASS(CmdConfiguraPlacaCom);
  CMD_ASPECTS_BUT_DB_LOGGER;
  CMD_DESTROY;  // closes the device, releases both buffers
  CMD_FORGET_PREVIOUS_RUN;  // forgets the same, releasing nothing

  // Sends the board the status request for `spr` on `handle` and reads one
  // answer part into `buffer` (at most `bufferLen` bytes), waiting about a
  // second at most for it. On return `bytesRead` is the part's data length
  // (its header removed), `lastPacket` 1 when the board flagged the part as
  // its last one or the reads failed (the data is then the read-failure
  // text), and `offset` 0.
  void getStatusCommBoard(unsigned char spr, int& bytesRead, int& handle,
                          unsigned char* buffer, int bufferLen, int& lastPacket, int& offset);

  int dev_handle = -1;
  const int packetSize = 1056;
  int size = 0;
  int sizesent = 0;
  int sizeread = 0;
  int pageindex = 0;
  int respindex = 0;
  PRN_BUFFER* p_buff = nullptr;
  PRN_BUFFER* brs = nullptr;
  unsigned char m_cParametros[1025] = {};
  // 1 while the rest carried over to the next package ends the board's
  // last part: that package is the answer's last.
  int lastcarried = 0;
};

// Records a new basic-software version: code CMD_ALTERA_VERSAO_SB_INTERNO,
// valid, sequence 0, at most 8 characters of the version text (none for a
// null text).
class CmdAlteraVersaoSBInterno : public Command {
 public:
  explicit CmdAlteraVersaoSBInterno(const char* a_cVersao);
  CMD_CLASS(CmdAlteraVersaoSBInterno);
  CMD_ASPECTS_BUT_DB_LOGGER;

  char m_cVersao[9] = {};
};

class CmdProgramaCorte : public Command {
 public:
  CmdProgramaCorte() = default;
  CMD_CLASS(CmdProgramaCorte);
  CMD_ASPECTS_BUT_DB_LOGGER;

  uint8_t m_TipoCorte = 0;
};

class CmdProgramaCortePaperBack : public Command {
 public:
  CmdProgramaCortePaperBack() = default;
  CMD_CLASS(CmdProgramaCortePaperBack);
  CMD_ASPECTS_BUT_DB_LOGGER;

  uint8_t m_PaperBack = 0;
};

// How long a Z reduction waits for the RTD transmission.
class CmdProgramaTimeoutRtd : public Command {
 public:
  CmdProgramaTimeoutRtd() = default;
  CMD_CLASS(CmdProgramaTimeoutRtd);
  CMD_FISCAL_CHECK;
  CMD_FISCAL;
  CMD_PRINT;
  CMD_FILL_REPLY;

  int m_TimeoutRtdSecs = 0;
};

class CmdProgramaPrioridadeImpressora : public Command {
 public:
  CmdProgramaPrioridadeImpressora() = default;
  CMD_CLASS(CmdProgramaPrioridadeImpressora);
  CMD_ASPECTS_BUT_DB_LOGGER;

  int m_Priority = 0;
};

// Clears programmed tables; the constructor asks for all four.
class CmdZeraConfiguracoes : public Command {
 public:
  CmdZeraConfiguracoes() = default;
  CMD_CLASS(CmdZeraConfiguracoes);
  CMD_ASPECTS_BUT_DB_LOGGER_POST_PRINT;

  BOOL m_bZeraConfAliquotas = 1;
  BOOL m_bZeraConfMeiosPagamento = 1;
  BOOL m_bZeraConfTotalizadoresNF = 1;
  BOOL m_bZeraConfRelGerenciais = 1;
};

// Internal update of the current month and year: code
// CMD_ATUALIZA_MES_ANO_ATUAL, valid, ERR_NO_ERROR.
class CmdAtualizaMesAnoAtual : public Command {
 public:
  CmdAtualizaMesAnoAtual();
  CMD_CLASS(CmdAtualizaMesAnoAtual);
  CMD_ASPECTS_BUT_DB_LOGGER_POST_PRINT;
};

// Default CF-e tax data of the items.
class CmdProgramaDefaultCFe : public Command {
 public:
  CmdProgramaDefaultCFe() = default;
  CMD_CLASS(CmdProgramaDefaultCFe);
  CMD_ASPECTS_BUT_DB_LOGGER;

  int m_iCRT = 0;
  int m_iCRegTribIssqn = 0;
  int m_iOrig = 0;
  int m_iCSTICMS = 0;
  int m_iCSOSN = 0;
  char m_cCMUNFG[8] = {};
  char m_cListServ[6] = {};
  char m_cServTribMun[21] = {};
  int m_iCNatOp = 0;
  int m_iIndIncFisc = 0;
};

// Switches the printing of documents: code
// CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS, valid, printing on, execution flags
// fiscal, print, post-print and log.
class CmdProgramaImpressaoDocumentos : public Command {
 public:
  CmdProgramaImpressaoDocumentos();
  CMD_CLASS(CmdProgramaImpressaoDocumentos);
  CMD_ASPECTS_BUT_DB_LOGGER_POST_PRINT;

  int m_iImpressaoDocumentos = 1;
};

// The state (UF) of a tax rate: code CMD_PROGRAMA_UF_ALIQUOTA.
class CmdProgramaUFAliquota : public Command {
 public:
  CmdProgramaUFAliquota();
  CMD_CLASS(CmdProgramaUFAliquota);
  CMD_ASPECTS_BUT_DB_LOGGER_POST_PRINT;

  int m_iIndice = 0;
  EImposto m_eImposto = ICMS;
  char m_cUFAliquota[3] = {};
};

// Query of the state of a tax rate: code CMD_RETORNA_UF_ALIQUOTA.
class CmdRetornaUFAliquota : public Command {
 public:
  CmdRetornaUFAliquota();
  CMD_CLASS(CmdRetornaUFAliquota);
  CMD_FISCAL_CHECK;
  CMD_PRINT;
  CMD_FILL_REPLY;

  int m_iIndice = 0;
  EImposto m_eImposto = ICMS;
};

#endif  // VELQARA_COMMANDS_FISCAL_COMMANDS_DEVICE_H_
