// Parameter checks of the fiscal receipt commands.
#include <string.h>

#include <array>
#include <iterator>

#include "commands/command_data.h"
#include "commands/fiscal_commands_enums.h"
#include "commands/fiscal_commands_receipt.h"
#include "commands/init_check.h"
#include "modes/mode_record.h"

namespace {

// Turns the parameters of the receipt commands into command fields and decides whether a command
// may go on. An InitCheck builds a table of rows, which tie a parameter's position to its
// destination field and limits, and hands it to StandardInitCheck with the conditions and the
// parameter count. Tests that depend on a field already read, such as the tax situation of a sale,
// come after that call succeeds and refuse with their own error. The two sale commands share one
// row table and one tax classification.
const ChoiceDigit kOperacaoDigits[] = {{0, DESCONTO}, {1, ACRESCIMO}};
// The digit 0 asks for a percentage and 1 for an amount.
const ChoiceDigit kTipoValorDigits[] = {{0, PERCENTUAL}, {1, VALOR}};
const char kTiposCalculo[] = "AT";

// The tax kind of a tax situation: 1 ICMS, 0 ISSQN, -1 none.
int TaxKindOf(const SSitTributaria& situation) {
  const char* tipo = situation.m_cTipo;
  // The whole string is compared, so the trailing S decides: "F" gives 1 but "FS" gives 0.
  if (strcmp(tipo, "T") == 0 || strcmp(tipo, "F") == 0 || strcmp(tipo, "I") == 0 ||
      strcmp(tipo, "N") == 0) {
    return 1;
  }
  if (strcmp(tipo, "S") == 0 || strcmp(tipo, "FS") == 0 || strcmp(tipo, "IS") == 0 ||
      strcmp(tipo, "NS") == 0) {
    return 0;
  }
  // Any other text, the empty string included, ends here. Both callers test for a negative kind
  // before storing it, so m_bICMS_nISSQN receives just 0 or 1.
  return -1;
}

// Parameters 0 to 8 of a sale item, each number's decimals read before it.
template <class Item>
std::array<ParamRow, 9> ItemRows(Item* item) {
  // The first argument is the position in the frame, not the place in the array: the fifth row
  // reads parameter 5 and the sixth reads parameter 4. The rows point into the item, so they must
  // not outlive it.
  return {{
      Text<3, 14>(0, item->m_cCodigo),
      Text<1, 233>(1, item->m_cDescricao),
      Tax(2, &item->m_sSitTrib),
      Text<1, 3>(3, item->m_cUnidMedida),
      IntIn(5, &item->m_iCasasQuant, 1, 1, 0, 6),
      Uint(4, &item->m_Quantidade, 1, 7),
      IntIn(7, &item->m_iCasasValor, 1, 1, 0, 6),
      Uint(6, &item->m_ValorUnitario, 1, 8),
      Char(8, &item->m_cTipoCalculo, 1, kTiposCalculo),
  }};
}

}  // namespace

BOOL CmdAbreCupom::InitCheck(CommandDataFisco* cmd_data) {
  const auto rows = ConsumerRows(0, m_cCPF, m_cNomeCliente, m_cEndereco);
  return StandardInitCheck(cmd_data, Rules(kConditionsPrinting, 3), rows.data(), rows.size());
}

// Works from m_sSitTrib, so the item rows must have been read first. On failure m_bICMS_nISSQN
// keeps its earlier value.
int CmdVendeItem::DecodeTipoImposto() {
  int kind = TaxKindOf(m_sSitTrib);
  if (kind < 0) {
    m_eError = ERR_TOT_NAO_PROGRAMADO;
    return 0;
  }
  m_bICMS_nISSQN = kind;
  return 1;
}

BOOL CmdVendeItem::InitCheck(CommandDataFisco* cmd_data) {
  const auto rows = ItemRows(this);
  if (!StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 9), rows.data(), rows.size())) {
    return 0;
  }
  if (!DecodeTipoImposto()) return RefuseParameters(ERR_TOT_NAO_PROGRAMADO);
  return 1;
}

BOOL CmdVendeItemDetalhado::InitCheck(CommandDataFisco* cmd_data) {
  const auto item = ItemRows(this);
  // The count covers the whole frame although these rows read 9 parameters: 9 here plus the 12
  // detail rows below make 21.
  if (!StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 21), item.data(), item.size())) {
    return 0;
  }
  int kind = TaxKindOf(m_sSitTrib);
  if (kind < 0) return RefuseParameters(ERR_TOT_NAO_PROGRAMADO);
  m_bICMS_nISSQN = kind;
  // The lower limit 0 lets a detail be empty; m_CFOP has equal limits and must come at its full
  // length.
  const ParamRow detail[] = {
      Text<0, m_CodEAN13_Size>(9, m_CodEAN13),
      Text<0, m_NCM_Size>(10, m_NCM),
      Text<m_CFOP_Size, m_CFOP_Size>(11, m_CFOP),
      Text<0, m_InfAdProd_Size>(12, m_InfAdProd),
      Text<0, m_Orig_Size>(13, m_Orig),
      Text<0, m_CST_ICMS_Size>(14, m_CST_ICMS),
      Text<0, m_CSOSN_Size>(15, m_CSOSN),
      Text<0, m_cMUNFG_Size>(16, m_cMUNFG),
      Text<0, m_cListServ_Size>(17, m_cListServ),
      Text<0, m_cServTribMun_Size>(18, m_cServTribMun),
      Text<0, m_cNatOp_Size>(19, m_cNatOp),
      Text<0, m_indIncFisc_Size>(20, m_indIncFisc),
  };
  // By now the sale fields are already filled, so a refusal here leaves them set.
  if (!ReadParameters(cmd_data, detail)) return RefuseParameters(ERR_PAR_INVALIDO);
  return 1;
}

BOOL CmdCancelaItem::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {Int(0, &m_iSeqItem, 1, 3)};
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 1), rows, std::size(rows));
}

BOOL CmdEfetuaPagamento::InitCheck(CommandDataFisco* cmd_data) {
  // Layout 2 added the CF-e payment-method code; older payments mean 7.
  const bool with_cfe_code = m_iCmdVersion >= 2;
  // IntIn takes digit limits, then value limits: the payment index has one or two digits and lies
  // within 1 to 20.
  const ParamRow rows[] = {
      IntIn(0, &m_iIndicePagto, 1, 2, 1, 20),
      Money(1, &m_Valor, 1, 13, 2),
      IntIn(2, &m_iNrParcelas, 1, 2, 1, 99),
      Text<0, 84>(3, m_cInfoAdic),
      Int(4, &m_iCodMeioPagtoCFe, 0, 2),
  };
  // One number serves as both the expected parameters and the rows read, so an older layout never
  // reaches the fifth row.
  const size_t count = with_cfe_code ? 5 : 4;
  if (!StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, static_cast<int32_t>(count)),
                         rows, count)) {
    return 0;
  }
  if (!with_cfe_code) m_iCodMeioPagtoCFe = 7;
  return 1;
}

BOOL CmdFechaCupom::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {
      IntIn(0, &m_bImprimeCupomAdicional, 1, 1, 0, 1),
      IntIn(1, &m_bAcionaGuilhotina, 1, 1, 0, 1),
      Block<1022>(2, m_cMsgPromocional, &m_iTamanhoMsgPromocional),
  };
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 3, kCountExcessTolerated),
                           rows, std::size(rows));
}

BOOL CmdCancelaCupom::InitCheck(CommandDataFisco* cmd_data) {
  // Layout 1 carried the consumer's CPF; layout 0 carried a second
  // parameter that is not read; layout 2 has the COO alone.
  const int parameters = m_iCmdVersion <= 1 ? 2 : 1;
  const ParamRow rows[] = {
      Int(0, &m_iCOO, 1, 9),
      Text<11, 14>(1, m_cCPFConsumidor),
  };
  // Version 0 expects 2 parameters and reads 1, version 1 expects and reads 2, and version 2
  // expects and reads 1.
  const size_t count = m_iCmdVersion == 1 ? 2 : 1;
  return StandardInitCheck(cmd_data, Rules(kConditionsPrinting, parameters), rows, count);
}

BOOL CmdEfetuaDescAcresItem::InitCheck(CommandDataFisco* cmd_data) {
  // The value is read the same way for a percentage and an amount; m_eTipo must be consulted to
  // interpret it.
  const ParamRow rows[] = {
      Choice(0, &m_eOperacao, kOperacaoDigits),
      Choice(1, &m_eTipo, kTipoValorDigits),
      Big(2, &m_Valor, 1, 13),
      Int(3, &m_iNrItem, 1, 3),
  };
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 4), rows, std::size(rows));
}

BOOL CmdCancelaDescAcresItem::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {
      Choice(0, &m_eOperacao, kOperacaoDigits),
      Int(1, &m_iNrItem, 1, 3),
  };
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 2), rows, std::size(rows));
}

BOOL CmdEfetuaDescAcresSubtotal::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {
      Choice(0, &m_eOperacao, kOperacaoDigits),
      Choice(1, &m_eTipo, kTipoValorDigits),
      Big(2, &m_Valor, 1, 13),
  };
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 3), rows, std::size(rows));
}

BOOL CmdCancelaDescAcresSubtotal::InitCheck(CommandDataFisco* cmd_data) {
  const ParamRow rows[] = {Choice(0, &m_eOperacao, kOperacaoDigits)};
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 1), rows, std::size(rows));
}

BOOL CmdCancelaCupomFiscalNfEmEmissao::InitCheck(CommandDataFisco* cmd_data) {
  // No parameters means no rows, hence the null table. The modes are named here, while the other
  // receipt checks keep the default of Rules.
  return StandardInitCheck(cmd_data,
                           Rules(kConditionsNoCounter, 0, kCountNone, MODE_MO | MODE_MBT),
                           nullptr, 0);
}

BOOL CmdIdentificacaoConsumidorRodape::InitCheck(CommandDataFisco* cmd_data) {
  // Same consumer rows as CmdAbreCupom, but under kConditionsNoCounter instead of
  // kConditionsPrinting.
  const auto rows = ConsumerRows(0, m_cCPF, m_cNomeCliente, m_cEndereco);
  return StandardInitCheck(cmd_data, Rules(kConditionsNoCounter, 3), rows.data(), rows.size());
}
