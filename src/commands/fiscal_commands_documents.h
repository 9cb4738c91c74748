// Command classes of the non-fiscal documents: the non-fiscal receipt with
// its items and payment reversals, cash withdrawal and change fund, the
// credit and debit voucher (CCD) with its reversal, second copy and reprint,
// the management report, and the small device commands that go with them
// (cash drawer, paper cut, application message, interruption of a reading).
//
// Parameter fields are filled by InitCheck; the default constructors clear
// them. CmdImprimeCCDGerencial, CmdFechaCCDGerencial and CmdAbreGerencial
// also have the constructors the firmware uses to build them itself. No
// class here acquires anything, so none replaces Destroy().
#ifndef VELQARA_COMMANDS_FISCAL_COMMANDS_DOCUMENTS_H_
#define VELQARA_COMMANDS_FISCAL_COMMANDS_DOCUMENTS_H_

#include "commands/fiscal_commands_declare.h"
#include "commands/fiscal_commands_enums.h"
#include "foundation/big_int.h"
#include "foundation/financial.h"

class CmdAbreGaveta : public Command {
 public:
  CmdAbreGaveta() = default;
  CMD_CLASS(CmdAbreGaveta);
  CMD_ASPECTS_BUT_DB_LOGGER;
};

class CmdAcionaGuilhotina : public Command {
 public:
  CmdAcionaGuilhotina() = default;
  CMD_CLASS(CmdAcionaGuilhotina);
  CMD_ASPECTS_BUT_DB_LOGGER;
};

class CmdImprimeSegundaViaCCD : public Command {
 public:
  CmdImprimeSegundaViaCCD() = default;
  CMD_CLASS(CmdImprimeSegundaViaCCD);
  CMD_ASPECTS_BUT_DB_LOGGER;
};

class CmdReimprimeCCD : public Command {
 public:
  CmdReimprimeCCD() = default;
  CMD_CLASS(CmdReimprimeCCD);
  CMD_ASPECTS_BUT_DB_LOGGER;
};

class CmdInterrompeLeituras : public Command {
 public:
  CmdInterrompeLeituras() = default;
  CMD_CLASS(CmdInterrompeLeituras);
  CMD_ASPECTS_BUT_DB_LOGGER;
};

class CmdAbreCCD : public Command {
 public:
  CmdAbreCCD() = default;
  CMD_CLASS(CmdAbreCCD);
  CMD_ALL_ASPECTS;

  int m_iSequenciaPagto = 0;
  int m_iIndiceMeioPagamento = 0;
  int m_iQtdParcelas = 0;
  int m_iNrParcela = 0;
  char m_cCPFConsumidor[15] = {};
  char m_cNome[31] = {};
  char m_cEndereco[80] = {};
};

// A block of text inside the open voucher or management report.
class CmdImprimeCCDGerencial : public Command {
 public:
  CmdImprimeCCDGerencial() = default;
  // Built by the firmware: modes MO and MIL, one parameter, valid, code
  // CMD_IMPRIME_CCD_GERENCIAL, sequence 0, the given origin; a_cTexto, when
  // not null, copied up to its terminator and at most 1023 bytes, with
  // m_iTamanhoTexto its length.
  CmdImprimeCCDGerencial(EOrigemCmd a_eOrigem, const char* a_cTexto);
  CMD_CLASS(CmdImprimeCCDGerencial);
  CMD_ASPECTS_BUT_DB_LOGGER;

  // Checks a QR-code print command that a line may begin with (the print
  // language's GS 'k' 'Q', its options and 16-bit data length, then the
  // data): 0 for an acceptable line (also one that holds no QR code), -22
  // for a null text or a QR code the printer cannot print or whose data
  // run past `a_Size` bytes.
  static int CheckQrCodeString(const unsigned char* a_Texto, int a_Size);

  unsigned char m_cTexto[1024] = {};
  int m_iTamanhoTexto = 0;
  int m_OrigemCmd = 0;
};

// Closes the open voucher or management report.
class CmdFechaCCDGerencial : public Command {
 public:
  CmdFechaCCDGerencial() = default;
  // Built by the firmware: code CMD_FECHA_CCD_GERENCIAL, already accepted,
  // the given origin.
  explicit CmdFechaCCDGerencial(EOrigemCmd a_eOrigem);
  CMD_CLASS(CmdFechaCCDGerencial);
  CMD_ALL_ASPECTS;

  // Whether the paper is cut when the document closes.
  void SetaAcionamentoGuilhotina(BOOL a_bAciona) {
    m_bAcionaGuilhotina = a_bAciona;
  }
  BOOL IsGerencial() const { return m_bIsGerencial; }

  BOOL m_bAcionaGuilhotina = 0;
  BOOL m_bIsGerencial = 0;
};

class CmdAbreGerencial : public Command {
 public:
  CmdAbreGerencial() = default;
  // Built by the firmware: code CMD_ABRE_GERENCIAL, already accepted, the
  // given report index.
  explicit CmdAbreGerencial(BYTE a_iIndiceGerencial);
  CMD_CLASS(CmdAbreGerencial);
  CMD_ALL_ASPECTS;

  int m_iIndiceGerencial = 0;
};

class CmdAbreEstornoCCD : public Command {
 public:
  CmdAbreEstornoCCD() = default;
  CMD_CLASS(CmdAbreEstornoCCD);
  CMD_ALL_ASPECTS;

  // The COO the command refers to.
  int getCoo() const { return m_iCOO; }
  void setCoo(int coo) { m_iCOO = coo; }

  int m_iCOO = 0;
  char m_cCPF[21] = {};
  char m_cNome[31] = {};
  char m_cEndereco[80] = {};
  int m_iPagamento = 0;
  int m_iParcela = 0;
};

// Opens a non-fiscal receipt. Its constructor already sets the mode mask
// (MO), three parameters, valid, code CMD_ABRE_CUPOM_NF and sequence 0.
class CmdAbreCNF : public Command {
 public:
  CmdAbreCNF();
  CMD_CLASS(CmdAbreCNF);
  CMD_ALL_ASPECTS;

  char m_cCPF[15] = {};
  char m_cNome[31] = {};
  char m_cEndereco[80] = {};
};

// A non-fiscal item. The constructor sets mode MO, two parameters, valid,
// code CMD_VENDE_ITEM_NF and sequence 0.
class CmdVendeItemNF : public Command {
 public:
  CmdVendeItemNF();
  CMD_CLASS(CmdVendeItemNF);
  CMD_ALL_ASPECTS;

  int m_iIndiceTotalizadorNF = 0;
  BigInt m_Valor;
};

// Closes the non-fiscal receipt. The constructor sets version 2, mode MO,
// two parameters, valid, code CMD_FECHA_CUPOM_NF and sequence 0.
class CmdFechaCupomNF : public Command {
 public:
  CmdFechaCupomNF();
  CMD_CLASS(CmdFechaCupomNF);
  CMD_ALL_ASPECTS;

  BOOL m_bAcionaGuilhotina = 0;
  unsigned char m_cMensagemPromocional[1025] = {};
  int m_iTamanhoMensagemPromocional = 0;
};

// Moves an amount from one payment method to another.
class CmdEstornaMeioPagamento : public Command {
 public:
  CmdEstornaMeioPagamento() = default;
  CMD_CLASS(CmdEstornaMeioPagamento);
  CMD_ALL_ASPECTS;

  int m_iIndiceMeioEstornado = 0;
  int m_iIndiceMeioEfetivado = 0;
  Financial m_Valor;
  int m_iNrParcelasEfetivado = 0;
  unsigned char m_cMensagem[1025] = {};  // raw, not terminated
  int m_iTamanhoMensagem = 0;
};

// Cash withdrawal or change fund.
class CmdSangria : public Command {
 public:
  CmdSangria();  // version 2
  CMD_CLASS(CmdSangria);
  CMD_ALL_ASPECTS;

  ETipoOPNF m_eTipo = SANGRIA;
  BigInt m_Valor;
  unsigned char m_cMensagem[1025] = {};
  int m_iTamanhoMensagem = 0;
};

// The application's identification message.
class CmdMsgIdAplicativo : public Command {
 public:
  CmdMsgIdAplicativo() = default;
  CMD_CLASS(CmdMsgIdAplicativo);
  CMD_ASPECTS_BUT_DB_LOGGER;

  char m_cMensagem[85] = {};
};

#endif  // VELQARA_COMMANDS_FISCAL_COMMANDS_DOCUMENTS_H_
