// The journal records of the fiscal receipt's commands.
#include <stdio.h>
#include <string.h>

#include "commands/fiscal_commands_receipt.h"
#include "firmware/log_frame.h"
#include "journal/journal_payload_format.h"
#include "journal/journal_payload_writer.h"

using velqara::kAlways;
using velqara::kWhenNone;
using velqara::LogOwnFrame;

// An empty customer field still leaves its bar, so the three fields keep their places.
BOOL CmdAbreCupom::Log() {
  char parameters[160];
  snprintf(parameters, sizeof(parameters), "%s|%s|%s|", m_cCPF, m_cNomeCliente, m_cEndereco);
  return LogOwnFrame(this, kWhenNone, CMD_ABRE_CUPOM, parameters, -1, INIT_TIME_CMD);
}

// The compact item keeps the tax kind and its index together in one byte, made by the journal's
// payload encoder.
int CmdVendeItem::GetByteTipoSituacaoTrib(SSitTributaria* a_sSitTrib) {
  return velqara::EncodeTaxByte(a_sSitTrib->m_cTipo, a_sSitTrib->m_iIndice);
}

int CmdVendeItem::GetByteTipoCasas(int a_iTipoItem, char a_cTipoCalculo, int a_iCasasQuantidade,
                                   int a_iCasasValor) {
  return velqara::EncodeDecimalsByte(a_iTipoItem, a_cTipoCalculo, a_iCasasQuantidade,
                                     a_iCasasValor);
}

// Encodes the item into the caller's buffer, with a_iSize as the limit given to the encoder, and
// returns the encoder's size. Log() needs that size because the body is bytes, not a text to be
// measured.
int CmdVendeItem::PrepareItemString(char* a_strOutBuffer, unsigned int a_iSize) {
  // One byte longer than m_cTipo and zeroed, so the copy is terminated even when the kind fills
  // its whole array.
  char tax_kind[sizeof(m_sSitTrib.m_cTipo) + 1] = {};
  memcpy(tax_kind, m_sSitTrib.m_cTipo, sizeof(m_sSitTrib.m_cTipo));
  velqara::CompactItemFields item{m_cCodigo,     m_cDescricao,        m_cUnidMedida,
                                  m_Quantidade,  m_ValorUnitario,     tax_kind,
                                  m_sSitTrib.m_iIndice, m_iCasasQuant, m_iCasasValor,
                                  m_cTipoCalculo};
  return static_cast<int>(velqara::EncodeCompactItemBody(
      item, reinterpret_cast<unsigned char*>(a_strOutBuffer), a_iSize));
}

BOOL CmdVendeItem::Log() {
  char body[1024];
  int size = PrepareItemString(body, sizeof(body));
  // A received frame is replaced too: the record argument LOG_ITEM_COMPACTED_2 goes with the
  // compact body, not with the host's text form.
  return LogOwnFrame(this, kAlways, CMD_VENDE_ITEM, body, size, LOG_ITEM_COMPACTED_2);
}

BOOL CmdVendeItemDetalhado::Log() {
  char parameters[1100];
  // Tax kind and index share one field: kind "T" with index 1 gives "T01". Quantity and unit value
  // are cast to whole numbers, each followed by its number of decimals, so 1500 with m_iCasasQuant
  // 3 prints as "1500|3|". The arguments must stay in the order of the format.
  snprintf(parameters, sizeof(parameters),
           "%s|%s|%s%02d|%s|%d|%d|%d|%d|%c|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|", m_cCodigo,
           m_cDescricao, m_sSitTrib.m_cTipo, static_cast<int>(m_sSitTrib.m_iIndice),
           m_cUnidMedida, static_cast<int>(m_Quantidade), m_iCasasQuant,
           static_cast<int>(m_ValorUnitario), m_iCasasValor, m_cTipoCalculo, m_CodEAN13, m_NCM,
           m_CFOP, m_InfAdProd, m_Orig, m_CST_ICMS, m_CSOSN, m_cMUNFG, m_cListServ,
           m_cServTribMun, m_cNatOp, m_indIncFisc);
  return LogOwnFrame(this, kWhenNone, CMD_VENDE_ITEM_DETALHADO, parameters, -1,
                     BOTH_TIMES_CMD);
}

BOOL CmdEfetuaPagamento::Log() {
  // Zeroed first, so the %s below finds a terminated text even if the conversion writes nothing.
  char value[48] = {};
  m_Valor.ToStr(value, 'x', 3);
  char parameters[200];
  snprintf(parameters, sizeof(parameters), "%d|%s|%d|%s|%d|", m_iIndicePagto, value,
           m_iNrParcelas, m_cInfoAdic, m_iCodMeioPagtoCFe);
  return LogOwnFrame(this, kWhenNone, CMD_EFETUA_PAGAMENTO, parameters, -1, INIT_TIME_CMD);
}

BOOL CmdFechaCupom::Log() {
  char parameters[1100];
  // The two options are printed as numbers ahead of the message, which must be terminated text.
  snprintf(parameters, sizeof(parameters), "%d|%d|%s|", m_bImprimeCupomAdicional,
           m_bAcionaGuilhotina, reinterpret_cast<const char*>(m_cMsgPromocional));
  return LogOwnFrame(this, kWhenNone, CMD_FECHA_CUPOM, parameters, -1, EVENT_WITH_SIGNATURE);
}

BOOL CmdCancelaCupom::Log() {
  char parameters[16];
  // The longest int has 11 characters; with bar and terminator that is 13 of the 16 bytes.
  snprintf(parameters, sizeof(parameters), "%d|", m_iCOO);
  return LogOwnFrame(this, kWhenNone, CMD_CANCELA_CUPOM, parameters, -1, EVENT_WITH_SIGNATURE);
}

// Only the cancellation builds an empty frame when it has none; the commands after it journal what
// they received.
LOG_OWN_EMPTY_FRAME(CmdCancelaCupomFiscalNfEmEmissao, kWhenNone, CMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO, BOTH_TIMES_CMD)

LOG_RECEIVED_FRAME(CmdCancelaItem, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdEfetuaDescAcresItem, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdCancelaDescAcresItem, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdEfetuaDescAcresSubtotal, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdCancelaDescAcresSubtotal, BOTH_TIMES_CMD)
LOG_RECEIVED_FRAME(CmdIdentificacaoConsumidorRodape, BOTH_TIMES_CMD)
