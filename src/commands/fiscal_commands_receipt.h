// Command classes of the fiscal receipt: opening, items, discounts and
// surcharges, payments, closing and cancellation, and the consumer
// identification in the footer.
//
// Their parameter fields are filled by InitCheck from a frame; the default
// constructors clear them. Only CmdCancelaCupom and
// CmdCancelaCupomFiscalNfEmEmissao are also built by the firmware itself,
// already accepted. No class here acquires anything, so none replaces
// Destroy().
#ifndef VELQARA_COMMANDS_FISCAL_COMMANDS_RECEIPT_H_
#define VELQARA_COMMANDS_FISCAL_COMMANDS_RECEIPT_H_

#include <stdint.h>

#include "commands/command_data.h"
#include "commands/fiscal_commands_declare.h"
#include "commands/fiscal_commands_enums.h"
#include "foundation/big_int.h"
#include "foundation/financial.h"

class CmdAbreCupom : public Command {
 public:
  CmdAbreCupom() = default;
  CMD_CLASS(CmdAbreCupom);
  CMD_ALL_ASPECTS;

  char m_cCPF[15] = {};
  char m_cNomeCliente[31] = {};
  char m_cEndereco[80] = {};
};

class CmdVendeItem : public Command {
 public:
  CmdVendeItem() = default;
  CMD_CLASS(CmdVendeItem);
  CMD_ALL_ASPECTS;

  // m_bICMS_nISSQN from the tax situation's letters (1 ICMS, 0 ISSQN); 0
  // with ERR_TOT_NAO_PROGRAMADO for letters of no tax kind.
  int DecodeTipoImposto();

  // The compact journal body of the item (journal/journal_payload_writer.h)
  // in a_strOutBuffer: its length (at most 262), 0 for a null or too small
  // buffer. The tax byte and the decimals byte of that body.
  int PrepareItemString(char* a_strOutBuffer, unsigned int a_iSize);
  int GetByteTipoSituacaoTrib(SSitTributaria* a_sSitTrib);
  int GetByteTipoCasas(int a_iTipoItem, char a_cTipoCalculo, int a_iCasasQuantidade,
                       int a_iCasasValor);

  BOOL m_bItemDetalhado = 0;
  char m_cCodigo[15] = {};
  char m_cDescricao[234] = {};
  SSitTributaria m_sSitTrib = {};
  BOOL m_bICMS_nISSQN = 0;
  char m_cUnidMedida[4] = {};
  uint32_t m_Quantidade = 0;
  int m_iCasasQuant = 0;
  uint32_t m_ValorUnitario = 0;
  int m_iCasasValor = 0;
  char m_cTipoCalculo = 0;
};

// A sale item with the CF-e detail fields. It repeats the fields of
// CmdVendeItem (it does not derive from it).
class CmdVendeItemDetalhado : public Command {
 public:
  // Longest text of each detail field; each array holds one more byte for
  // the terminator.
  static constexpr int m_CodEAN13_Size = 14;
  static constexpr int m_NCM_Size = 8;
  static constexpr int m_CFOP_Size = 4;
  static constexpr int m_InfAdProd_Size = 500;
  static constexpr int m_Orig_Size = 1;
  static constexpr int m_CST_ICMS_Size = 2;
  static constexpr int m_CSOSN_Size = 3;
  static constexpr int m_cMUNFG_Size = 7;
  static constexpr int m_cListServ_Size = 5;
  static constexpr int m_cServTribMun_Size = 20;
  static constexpr int m_cNatOp_Size = 2;
  static constexpr int m_indIncFisc_Size = 1;

  CmdVendeItemDetalhado() = default;
  CMD_CLASS(CmdVendeItemDetalhado);
  CMD_ALL_ASPECTS;

  char m_cCodigo[15] = {};
  char m_cDescricao[234] = {};
  SSitTributaria m_sSitTrib = {};
  BOOL m_bICMS_nISSQN = 0;
  char m_cUnidMedida[4] = {};
  uint32_t m_Quantidade = 0;
  int m_iCasasQuant = 0;
  uint32_t m_ValorUnitario = 0;
  int m_iCasasValor = 0;
  char m_cTipoCalculo = 0;
  char m_CodEAN13[m_CodEAN13_Size + 1] = {};
  char m_NCM[m_NCM_Size + 1] = {};
  char m_CFOP[m_CFOP_Size + 1] = {};
  char m_InfAdProd[m_InfAdProd_Size + 1] = {};
  char m_Orig[m_Orig_Size + 1] = {};
  char m_CST_ICMS[m_CST_ICMS_Size + 1] = {};
  char m_CSOSN[m_CSOSN_Size + 1] = {};
  char m_cMUNFG[m_cMUNFG_Size + 1] = {};
  char m_cListServ[m_cListServ_Size + 1] = {};
  char m_cServTribMun[m_cServTribMun_Size + 1] = {};
  char m_cNatOp[m_cNatOp_Size + 1] = {};
  char m_indIncFisc[m_indIncFisc_Size + 1] = {};
};

class CmdCancelaItem : public Command {
 public:
  CmdCancelaItem() = default;
  CMD_CLASS(CmdCancelaItem);
  CMD_ALL_ASPECTS;

  int m_iSeqItem = 0;
};

class CmdEfetuaPagamento : public Command {
 public:
  CmdEfetuaPagamento();  // version 2
  CMD_CLASS(CmdEfetuaPagamento);
  CMD_ALL_ASPECTS;

  int m_iIndicePagto = 0;
  Financial m_Valor;
  int m_iNrParcelas = 0;
  char m_cInfoAdic[85] = {};
  int m_iCodMeioPagtoCFe = 0;
};

class CmdFechaCupom : public Command {
 public:
  CmdFechaCupom();  // version 2
  CMD_CLASS(CmdFechaCupom);
  CMD_ALL_ASPECTS;

  BOOL m_bImprimeCupomAdicional = 0;
  BOOL m_bAcionaGuilhotina = 0;
  unsigned char m_cMsgPromocional[1025] = {};
  int m_iTamanhoMsgPromocional = 0;
};

class CmdCancelaCupom : public Command {
 public:
  // Version 2, code CMD_CANCELA_CUPOM, already accepted: the firmware
  // builds one to ask whether the current receipt may be cancelled.
  CmdCancelaCupom();
  CMD_CLASS(CmdCancelaCupom);
  CMD_ALL_ASPECTS;

  // The COO the command refers to.
  int getCoo() const { return m_iCOO; }
  void setCoo(int coo) { m_iCOO = coo; }

  int m_iCOO = 0;
  char m_cCPFConsumidor[15] = {};
};

class CmdEfetuaDescAcresItem : public Command {
 public:
  CmdEfetuaDescAcresItem() = default;
  CMD_CLASS(CmdEfetuaDescAcresItem);
  CMD_ALL_ASPECTS;

  EOperacao m_eOperacao = DESCONTO;
  ETipoValor m_eTipo = VALOR;
  BigInt m_Valor;
  int m_iNrItem = 0;
};

class CmdCancelaDescAcresItem : public Command {
 public:
  CmdCancelaDescAcresItem() = default;
  CMD_CLASS(CmdCancelaDescAcresItem);
  CMD_ALL_ASPECTS;

  EOperacao m_eOperacao = DESCONTO;
  int m_iNrItem = 0;
};

class CmdEfetuaDescAcresSubtotal : public Command {
 public:
  CmdEfetuaDescAcresSubtotal() = default;
  CMD_CLASS(CmdEfetuaDescAcresSubtotal);
  CMD_ALL_ASPECTS;

  EOperacao m_eOperacao = DESCONTO;
  ETipoValor m_eTipo = VALOR;
  BigInt m_Valor;
};

class CmdCancelaDescAcresSubtotal : public Command {
 public:
  CmdCancelaDescAcresSubtotal() = default;
  CMD_CLASS(CmdCancelaDescAcresSubtotal);
  CMD_ALL_ASPECTS;

  EOperacao m_eOperacao = DESCONTO;
};

// Cancels the fiscal or non-fiscal receipt being issued.
class CmdCancelaCupomFiscalNfEmEmissao : public Command {
 public:
  CmdCancelaCupomFiscalNfEmEmissao() = default;
  // Built by the firmware on behalf of another command: carries that
  // command's code, and its sequence when a_iSeq is 0 or more (else the
  // base's -1); already accepted, with the given origin.
  CmdCancelaCupomFiscalNfEmEmissao(EOrigemCmd a_eOrigem, EEscCmd a_eCmd,
                                   int a_iSeq);
  CMD_CLASS(CmdCancelaCupomFiscalNfEmEmissao);
  CMD_ALL_ASPECTS;
};

// The consumer's identification printed in the receipt's footer.
class CmdIdentificacaoConsumidorRodape : public Command {
 public:
  CmdIdentificacaoConsumidorRodape() = default;
  CMD_CLASS(CmdIdentificacaoConsumidorRodape);
  CMD_ASPECTS_BUT_DB_LOGGER;

  char m_cCPF[15] = {};
  char m_cNomeCliente[31] = {};
  char m_cEndereco[80] = {};
};

#endif  // VELQARA_COMMANDS_FISCAL_COMMANDS_RECEIPT_H_
