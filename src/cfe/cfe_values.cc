// The value functions of the CF-e XML documents: what each node reads from
// the fiscal data controller and how its text is shaped. Item values are
// read at m_iItemNumber, payment values at m_iRegPagNumber. Every function
// writes a terminated text of at most a_iSize - 1 characters.

#include <float.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>

#include "cfe/cfe_controller.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/string_util.h"
#include "foundation/text_utils.h"

namespace {

// "CF-e-ECF", the prefix of the document's Id.
const char kIdPrefix[] = "CF-e-ECF";

// A null buffer or a size of zero or less is handed back untouched, so the formatters built on
// this need no check of their own.
char* CopyText(char* a_sbuffer, int a_iSize, const char* text) {
  if (a_sbuffer == nullptr || a_iSize <= 0) return a_sbuffer;
  return VyrObject::strzcpy(a_sbuffer, a_iSize, text);
}

}  // namespace

// ---- Formatters --------------------------------------------------------------

char* CFeController::IntToString(char* a_sbuffer, int a_iSize, int a_iSource) {
  // The longest int, "-2147483648", takes 11 characters and a terminator, so 16 bytes are enough.
  char text[16] = {};
  snprintf(text, sizeof(text), "%d", a_iSource);
  return CopyText(a_sbuffer, a_iSize, text);
}

char* CFeController::FinancialToString(char* a_sbuffer, int a_iSize, Financial a_Source) {
  // The number is shaped in a local area first, because ToStr is given no size; the caller's limit
  // is applied by CopyText.
  char scratch[41] = {};
  a_Source.ToStr(scratch, 'f', 0);
  return CopyText(a_sbuffer, a_iSize, scratch);
}

// "%f" in the C locale. Every double fits the scratch area, the largest
// with its 309 integer digits.
char* CFeController::DoubleToString(char* a_sbuffer, int a_iSize, double a_dSource) {
  // Adds up to 318 bytes: sign and point 2, integer digits 308 + 1, decimals 6, terminator 1.
  char scratch[2 + DBL_MAX_10_EXP + 1 + 6 + 1] = {};
  // to_chars writes no terminator, so the last byte is held back from it and the zeroed array ends
  // the text. 1.5 becomes "1.500000", with a point whatever the locale.
  std::to_chars(scratch, scratch + sizeof(scratch) - 1, a_dSource, std::chars_format::fixed, 6);
  return CopyText(a_sbuffer, a_iSize, scratch);
}

char* CFeController::DateToString(char* a_sbuffer, int a_iSize, RtcAbsoluteTime a_Source) {
  // The pattern gives 10 characters, which fit with their terminator.
  char text[16] = {};
  a_Source.ToStrDate("yyyy-mm-dd", text);
  return CopyText(a_sbuffer, a_iSize, text);
}

char* CFeController::TimeToString(char* a_sbuffer, int a_iSize, RtcAbsoluteTime a_Source) {
  char text[16] = {};
  a_Source.ToStrTime("hh:mm:ss", text);
  return CopyText(a_sbuffer, a_iSize, text);
}

// Escapes the five XML special characters in place: "A&B" becomes "A&amp;B". The callers fetch the
// raw text into the same buffer first, so the text is bounded by a_iSize twice, once raw and once
// escaped.
char* CFeController::FilterSpecialChars(char* a_sbuffer, int a_iSize) {
  if (a_sbuffer == nullptr || a_iSize <= 0) return a_sbuffer;
  // A second area is needed because the escaped text grows: writing it straight back would overrun
  // characters not read yet.
  char* scratch = static_cast<char*>(calloc(static_cast<size_t>(a_iSize), 1));
  if (scratch == nullptr) {
    // Unescaped text never reaches the document.
    a_sbuffer[0] = '\0';
    return a_sbuffer;
  }
  size_t length = 0;
  const size_t limit = static_cast<size_t>(a_iSize) - 1;
  for (const char* p = a_sbuffer; *p != '\0'; ++p) {
    // Taken as a signed byte: 0x80 to 0xFF count as control characters too.
    const signed char c = static_cast<signed char>(*p);
    // One control character, a tab for example, empties the whole text instead of being dropped
    // alone. Line feed and carriage return pass.
    if (c < 32 && c != '\n' && c != '\r') {
      a_sbuffer[0] = '\0';
      free(scratch);
      return a_sbuffer;
    }
    // An ordinary character is treated as a piece of length 1, so one length check serves both it
    // and the entities.
    char single[2] = {*p, '\0'};
    const char* piece = single;
    switch (c) {
      case '&': piece = "&amp;"; break;
      case '"': piece = "&quot;"; break;
      case '\'': piece = "&apos;"; break;
      case '<': piece = "&lt;"; break;
      case '>': piece = "&gt;"; break;
      default: break;
    }
    const size_t piece_length = strlen(piece);
    // Stops before a piece that does not fit, so an entity is never cut in half. The result has at
    // most a_iSize - 2 characters: with size 8, "A&B" gives "A&amp;" because the B would reach the
    // limit of 7.
    if (length + piece_length >= limit) break;
    memcpy(scratch + length, piece, piece_length);
    length += piece_length;
  }
  // The extra byte is a zero from calloc and ends the text, also when nothing was copied.
  memcpy(a_sbuffer, scratch, length + 1);
  free(scratch);
  return a_sbuffer;
}

// ---- Identification ----------------------------------------------------------

char* CFeController::Get_versao(char* a_sbuffer, int a_iSize) {
  return m_FDController->CFe_GetVersaoLeiauteCFeNormal(a_sbuffer, a_iSize);
}

char* CFeController::Get_versao_canc(char* a_sbuffer, int a_iSize) {
  return m_FDController->CFe_GetVersaoLeiauteCFeCancelamento(a_sbuffer, a_iSize);
}

// Builds the Id from the prefix and the key of the CF-e; Get_chCanc uses the receipt's key
// instead.
char* CFeController::Get_Id(char* a_sbuffer, int a_iSize) {
  char key[60] = {};
  m_FDController->CFe_GetChaveDeBusca(key, sizeof(key));
  CopyText(a_sbuffer, a_iSize, kIdPrefix);
  // CopyText guards itself, but here a negative size would turn into a huge unsigned one, so it is
  // tested before the cast.
  if (a_iSize > 0) StringConcat(a_sbuffer, static_cast<unsigned>(a_iSize), key);
  return a_sbuffer;
}

char* CFeController::Get_chCanc(char* a_sbuffer, int a_iSize) {
  // sizeof counts the terminator, hence the 1 taken off: the prefix has 8 characters.
  const int prefix = static_cast<int>(sizeof(kIdPrefix)) - 1;
  // A size of 8 or less cannot hold the prefix and its terminator, and would leave a size of zero
  // or less for the key.
  if (a_iSize <= prefix) return CopyText(a_sbuffer, a_iSize, "");
  CopyText(a_sbuffer, a_iSize, kIdPrefix);
  // The attribute carries the receipt's key alone, after the prefix.
  return m_FDController->Cupom_GetChaveDeBusca(a_sbuffer + prefix, a_iSize - prefix);
}

char* CFeController::Get_indCFCanc(char* a_sbuffer, int a_iSize) {
  // Both kinds of cancellation, during the receipt and after it, give "S"; every other status
  // gives "N".
  const CURRENT_CUPOM_STATUS status = m_FDController->Cupom_GetStatusCupomAtual();
  const bool cancelled = status == CUPOM_STATUS_CANCELADO_POSTERIOR ||
                         status == CUPOM_STATUS_CANCELADO_EM_EMISSAO;
  return CopyText(a_sbuffer, a_iSize, cancelled ? "S" : "N");
}

char* CFeController::Get_marca(char* a_sbuffer, int a_iSize) {
  return m_FDController->DadosECF_GetMarca(a_sbuffer, a_iSize);
}

char* CFeController::Get_modelo(char* a_sbuffer, int a_iSize) {
  return m_FDController->DadosECF_GetModelo(a_sbuffer, a_iSize);
}

char* CFeController::Get_tipo(char* a_sbuffer, int a_iSize) {
  return m_FDController->DadosECF_GetTipoECF(a_sbuffer, a_iSize);
}

char* CFeController::Get_versaoSB(char* a_sbuffer, int a_iSize) {
  // The dots are removed in a local copy, so only the finished text is placed in the caller's
  // buffer.
  char version[12] = {};
  m_FDController->DadosECF_GetVersaoSB(version, sizeof(version));
  CharRemove(version, '.');
  return CopyText(a_sbuffer, a_iSize, version);
}

char* CFeController::Get_xUF(char* a_sbuffer, int a_iSize) {
  return m_FDController->DadosContribuinte_GetUF(a_sbuffer, a_iSize);
}

char* CFeController::Get_cNF(char* a_sbuffer, int a_iSize) {
  return m_FDController->CFe_GetRandomNumberCFe(a_sbuffer, a_iSize);
}

char* CFeController::Get_mod(char* a_sbuffer, int a_iSize) {
  return m_FDController->CFe_GetCodigoModeloDocFiscal(a_sbuffer, a_iSize);
}

char* CFeController::Get_nserie(char* a_sbuffer, int a_iSize) {
  return m_FDController->DadosECF_GetNrFabrECF(a_sbuffer, a_iSize);
}

char* CFeController::Get_nCFe(char* a_sbuffer, int a_iSize) {
  // Written without leading zeros: 42 is "42".
  return IntToString(a_sbuffer, a_iSize, m_FDController->Cupom_GetCCF_GNF());
}

char* CFeController::Get_dRef(char* a_sbuffer, int a_iSize) {
  // This date belongs to the Jornada and not to the receipt, so it need not equal the one from
  // Get_dEmi.
  return DateToString(a_sbuffer, a_iSize, m_FDController->Jornada_GetDataMovimento());
}

char* CFeController::Get_nCRZ(char* a_sbuffer, int a_iSize) {
  return IntToString(a_sbuffer, a_iSize, m_FDController->Contador_Get(COUNTER_CRZ));
}

char* CFeController::Get_dEmi(char* a_sbuffer, int a_iSize) {
  // Get_hEmi formats the same opening time, so date and hour describe one moment.
  return DateToString(a_sbuffer, a_iSize, m_FDController->Cupom_GetDataAberturaCupomFiscal());
}

char* CFeController::Get_hEmi(char* a_sbuffer, int a_iSize) {
  return TimeToString(a_sbuffer, a_iSize, m_FDController->Cupom_GetDataAberturaCupomFiscal());
}

char* CFeController::Get_dEmi_canc(char* a_sbuffer, int a_iSize) {
  // The cancellation has its own time stamp, shared with Get_hEmi_canc; the opening time is not
  // used for it.
  return DateToString(a_sbuffer, a_iSize, m_FDController->Cupom_GetDataCancCupomFiscal());
}

char* CFeController::Get_hEmi_canc(char* a_sbuffer, int a_iSize) {
  return TimeToString(a_sbuffer, a_iSize, m_FDController->Cupom_GetDataCancCupomFiscal());
}

char* CFeController::Get_hVerao(char* a_sbuffer, int a_iSize) {
  // Only the value 1 gives "S"; any other result counts as no.
  return CopyText(a_sbuffer, a_iSize, m_FDController->Conf_GetHorarioVerao() == 1 ? "S" : "N");
}

char* CFeController::Get_cDV(char* a_sbuffer, int a_iSize) {
  char key[60] = {};
  m_FDController->CFe_GetChaveDeBusca(key, sizeof(key));
  // The key's last two characters, its check digits (a shorter key whole).
  const size_t length = strlen(key);
  // A key ending in "37" gives "37". The length test keeps the pointer from moving before the
  // start of a key with fewer than two characters.
  return CopyText(a_sbuffer, a_iSize, length >= 2 ? key + length - 2 : key);
}

char* CFeController::Get_IdPAF(char* a_sbuffer, int a_iSize) {
  // The text is fetched and then escaped in the same buffer; the filter's result is what the
  // document gets. A new function for free text should follow this pattern, since the plain
  // getters return their text unescaped.
  m_FDController->DadosPDV_GetIdAplicativo(a_sbuffer, a_iSize);
  return FilterSpecialChars(a_sbuffer, a_iSize);
}

// ---- Issuer and consumer -----------------------------------------------------

char* CFeController::Get_CNPJ_emit(char* a_sbuffer, int a_iSize) {
  return m_FDController->DadosContribuinte_GetCNPJ(a_sbuffer, a_iSize);
}

char* CFeController::Get_xNome_emit(char* a_sbuffer, int a_iSize) {
  m_FDController->DadosContribuinte_GetRazaoSocial(a_sbuffer, a_iSize);
  return FilterSpecialChars(a_sbuffer, a_iSize);
}

char* CFeController::Get_xFant(char* a_sbuffer, int a_iSize) {
  m_FDController->DadosContribuinte_GetNomeFantasia(a_sbuffer, a_iSize);
  return FilterSpecialChars(a_sbuffer, a_iSize);
}

char* CFeController::Get_xEndereco_emit(char* a_sbuffer, int a_iSize) {
  m_FDController->DadosContribuinte_GetEndereco(a_sbuffer, a_iSize);
  return FilterSpecialChars(a_sbuffer, a_iSize);
}

char* CFeController::Get_IE(char* a_sbuffer, int a_iSize) {
  return m_FDController->DadosContribuinte_GetIE(a_sbuffer, a_iSize);
}

char* CFeController::Get_IM(char* a_sbuffer, int a_iSize) {
  return m_FDController->DadosContribuinte_GetIM(a_sbuffer, a_iSize);
}

char* CFeController::Get_CRT(char* a_sbuffer, int a_iSize) {
  // Gives the stored text as it is. PrintItems reads the same parameter but works with 3 when the
  // value is neither 1 nor 3.
  return m_FDController->Conf_GetParDefaultItemCFe(CRT, a_sbuffer, a_iSize);
}

char* CFeController::Get_cRegTribISSQN(char* a_sbuffer, int a_iSize) {
  return m_FDController->Conf_GetParDefaultItemCFe(CREGTRIBISSQN, a_sbuffer, a_iSize);
}

char* CFeController::Get_indRatISSQN(char* a_sbuffer, int a_iSize) {
  return m_FDController->Conf_GetParDefaultItemCFe(CINDRATISSQN, a_sbuffer, a_iSize);
}

namespace {

// The consumer's document when it has exactly `length` characters, else "".
char* ConsumerDocument(FiscalDataController* fdc, char* a_sbuffer, int a_iSize, size_t length) {
  // The fetch, strlen and memset below all need a real buffer, so this test has to come first.
  if (a_sbuffer == nullptr || a_iSize <= 0) return a_sbuffer;
  fdc->DadosConsumidor_GetCPFCNPJ(a_sbuffer, a_iSize);
  // Only the length is compared, not the characters. Clearing the whole area keeps a document of
  // the other kind from being printed under the wrong tag.
  if (strlen(a_sbuffer) != length) memset(a_sbuffer, 0, static_cast<size_t>(a_iSize));
  return a_sbuffer;
}

}  // namespace

char* CFeController::Get_CNPJ_dest(char* a_sbuffer, int a_iSize) {
  // Needs a buffer of at least 15 bytes for 14 characters and the terminator.
  return ConsumerDocument(m_FDController, a_sbuffer, a_iSize, 14);
}

// No text has both 11 and 14 characters, so at most one of this function and Get_CNPJ_dest gives a
// value. PrintConsumerDocument relies on an empty result here to choose the CNPJ child.
char* CFeController::Get_CPF(char* a_sbuffer, int a_iSize) {
  return ConsumerDocument(m_FDController, a_sbuffer, a_iSize, 11);
}

char* CFeController::Get_xNome_dest(char* a_sbuffer, int a_iSize) {
  m_FDController->DadosConsumidor_GetNome(a_sbuffer, a_iSize);
  return FilterSpecialChars(a_sbuffer, a_iSize);
}

char* CFeController::Get_xEndereco_dest(char* a_sbuffer, int a_iSize) {
  m_FDController->DadosConsumidor_GetEndereco(a_sbuffer, a_iSize);
  return FilterSpecialChars(a_sbuffer, a_iSize);
}

// ---- Items -------------------------------------------------------------------

char* CFeController::Get_nItem(char* a_sbuffer, int a_iSize) {
  // The printed number is asked from the controller by index and is not the index itself.
  return IntToString(a_sbuffer, a_iSize, m_FDController->Cupom_GetNumeroItem(m_iItemNumber));
}

char* CFeController::Get_cProd(char* a_sbuffer, int a_iSize) {
  return m_FDController->Cupom_GetItemCodigo(m_iItemNumber, a_sbuffer, a_iSize);
}

// Each use defines one value function that reads a single parameter of the current item. The cast
// is there because m_iItemNumber is passed as an unsigned index.
#define CFE_ITEM_PARAMETER(function, parameter)                                        \
  char* CFeController::function(char* a_sbuffer, int a_iSize) {                        \
    return m_FDController->Cupom_GetParItemCFe(static_cast<uint32_t>(m_iItemNumber),   \
                                               parameter, a_sbuffer, a_iSize);         \
  }

// These go out without escaping, unlike Get_xProd and Get_infAdProd, which read the same way but
// filter the result. CST_ICMS, CSOSN and CMUNFG are also what PrintItems tests, so the group it
// opens and the values inside come from the same source.
CFE_ITEM_PARAMETER(Get_cEAN, CODEAN13)
CFE_ITEM_PARAMETER(Get_NCM, NCM)
CFE_ITEM_PARAMETER(Get_CFOP, CFOP)
CFE_ITEM_PARAMETER(Get_Orig, ORIG)
CFE_ITEM_PARAMETER(Get_CST, CST_ICMS)
CFE_ITEM_PARAMETER(Get_CSOSN, CSOSN)
CFE_ITEM_PARAMETER(Get_cMunFG, CMUNFG)
CFE_ITEM_PARAMETER(Get_cListServ, CLISTSERV)
CFE_ITEM_PARAMETER(Get_cServTribMun, CSERVTRIBMUN)
CFE_ITEM_PARAMETER(Get_cNatOp, CNATOP)
CFE_ITEM_PARAMETER(Get_indIncFisc, INDINCFISC)

#undef CFE_ITEM_PARAMETER

char* CFeController::Get_xProd(char* a_sbuffer, int a_iSize) {
  // Written out instead of using the macro because the description has to pass through the filter,
  // where a "<" becomes "&lt;".
  m_FDController->Cupom_GetParItemCFe(static_cast<uint32_t>(m_iItemNumber), DESCRICAO, a_sbuffer,
                                      a_iSize);
  return FilterSpecialChars(a_sbuffer, a_iSize);
}

char* CFeController::Get_infAdProd(char* a_sbuffer, int a_iSize) {
  // An item with no such text leaves nothing to escape, and the filter returns an empty text as it
  // is.
  m_FDController->Cupom_GetParItemCFe(static_cast<uint32_t>(m_iItemNumber), INFADPROD, a_sbuffer,
                                      a_iSize);
  return FilterSpecialChars(a_sbuffer, a_iSize);
}

char* CFeController::Get_uCom(char* a_sbuffer, int a_iSize) {
  return m_FDController->Cupom_GetItemUnidMedida(m_iItemNumber, a_sbuffer, a_iSize);
}

char* CFeController::Get_qCom(char* a_sbuffer, int a_iSize) {
  return m_FDController->Cupom_GetItemQtdeStr(m_iItemNumber, a_sbuffer, a_iSize);
}

char* CFeController::Get_qCancCom(char* a_sbuffer, int a_iSize) {
  // A cancelled item reports its whole quantity as cancelled, the same text as Get_qCom; any other
  // item reports "0".
  if (m_FDController->Cupom_GetItemStatus(m_iItemNumber) == ITEM_CANCELADO) {
    return m_FDController->Cupom_GetItemQtdeStr(m_iItemNumber, a_sbuffer, a_iSize);
  }
  return IntToString(a_sbuffer, a_iSize, 0);
}

char* CFeController::Get_vUnCom(char* a_sbuffer, int a_iSize) {
  return m_FDController->Cupom_GetItemValorUnitarioStr(m_iItemNumber, a_sbuffer, a_iSize);
}

char* CFeController::Get_vProd(char* a_sbuffer, int a_iSize) {
  // Discount and surcharge have functions of their own below, so each amount reaches the document
  // separately.
  return FinancialToString(a_sbuffer, a_iSize,
                           m_FDController->Cupom_GetItemValorBrutoSemAcr(m_iItemNumber));
}

char* CFeController::Get_indRegra(char* a_sbuffer, int a_iSize) {
  return m_FDController->Cupom_GetItemTipoCalculo(m_iItemNumber, a_sbuffer, a_iSize);
}

char* CFeController::Get_vDesc_item(char* a_sbuffer, int a_iSize) {
  return FinancialToString(a_sbuffer, a_iSize,
                           m_FDController->Cupom_GetItemValorDesc(m_iItemNumber));
}

char* CFeController::Get_vAcres_item(char* a_sbuffer, int a_iSize) {
  return FinancialToString(a_sbuffer, a_iSize,
                           m_FDController->Cupom_GetItemValorAcr(m_iItemNumber));
}

char* CFeController::Get_vCancAcres(char* a_sbuffer, int a_iSize) {
  return FinancialToString(a_sbuffer, a_iSize,
                           m_FDController->Cupom_GetItemValorCanceladoAcr(m_iItemNumber));
}

char* CFeController::Get_pICMS(char* a_sbuffer, int a_iSize) {
  // The rate in hundredths of a percent: 1800 is "18,00", 700 "07,00".
  const int rate = m_FDController->Cupom_GetPercTribItemFiscal(m_iItemNumber);
  char text[32] = {};
  // Quotient and remainder by 100 are each padded to two digits: 1234 gives "12,34", 5 gives
  // "00,05" and 10000 gives "100,00". The comma is written directly and does not depend on the
  // locale.
  snprintf(text, sizeof(text), "%02d%c%02d", rate / 100, ',', rate % 100);
  return CopyText(a_sbuffer, a_iSize, text);
}

char* CFeController::Get_vAliq(char* a_sbuffer, int a_iSize) {
  // Both nodes show the same rate, so a change to the format in Get_pICMS changes this one too.
  return Get_pICMS(a_sbuffer, a_iSize);
}

// ---- Payments, totals and the rest -------------------------------------------

char* CFeController::Get_cMP(char* a_sbuffer, int a_iSize) {
  // PrintCFeNormal moves m_iRegPagNumber on only after a payment is printed, so code, text and
  // value describe the same payment.
  return IntToString(a_sbuffer, a_iSize, m_FDController->Cupom_GetRPCodPagtoCFe(m_iRegPagNumber));
}

char* CFeController::Get_xMP(char* a_sbuffer, int a_iSize) {
  return m_FDController->Cupom_GetRPStrPagtoCFe(m_iRegPagNumber, a_sbuffer, a_iSize);
}

char* CFeController::Get_vMP(char* a_sbuffer, int a_iSize) {
  return FinancialToString(a_sbuffer, a_iSize, m_FDController->Cupom_GetValorRP(m_iRegPagNumber));
}

char* CFeController::Get_vDesc_subtotal(char* a_sbuffer, int a_iSize) {
  return FinancialToString(a_sbuffer, a_iSize, m_FDController->Cupom_GetTotalDesc());
}

char* CFeController::Get_vAcres_subtotal(char* a_sbuffer, int a_iSize) {
  return FinancialToString(a_sbuffer, a_iSize, m_FDController->Cupom_GetTotalAcr());
}

char* CFeController::Get_vCFe(char* a_sbuffer, int a_iSize) {
  return FinancialToString(a_sbuffer, a_iSize, m_FDController->Cupom_GetSubTotal());
}

char* CFeController::Get_vDescSubtot(char* a_sbuffer, int a_iSize) {
  // The controller keeps one amount for both subtotal discount and surcharge, and the applied flag
  // tells which it is. With only the discount flag at 1, the amount appears here and
  // Get_vAcresSubtot gives a default Financial.
  const Financial value =
      m_FDController->Cupom_GetSTDescAplicado() == 1 ? m_FDController->Cupom_GetSTValorDescAcr()
                                                      : Financial();
  return FinancialToString(a_sbuffer, a_iSize, value);
}

char* CFeController::Get_vAcresSubtot(char* a_sbuffer, int a_iSize) {
  // The mirror of Get_vDescSubtot: the same amount, chosen by the surcharge flag.
  const Financial value =
      m_FDController->Cupom_GetSTAcrAplicado() == 1 ? m_FDController->Cupom_GetSTValorDescAcr()
                                                     : Financial();
  return FinancialToString(a_sbuffer, a_iSize, value);
}

char* CFeController::Get_vCancAcresSubtot(char* a_sbuffer, int a_iSize) {
  // Read without testing a flag, unlike the two functions above.
  return FinancialToString(a_sbuffer, a_iSize, m_FDController->Cupom_GetSTValorCanceladoDescAcr());
}

char* CFeController::Get_infCpl(char* a_sbuffer, int a_iSize) {
  // The promotional message is free text, so it has to be escaped before it enters the document.
  m_FDController->Cupom_GetMsgPromocional(a_sbuffer, a_iSize);
  return FilterSpecialChars(a_sbuffer, a_iSize);
}

char* CFeController::GetNewSig_Algoritmo(char* a_sbuffer, int a_iSize) {
  return CopyText(a_sbuffer, a_iSize, "RSA");
}

char* CFeController::GetNewSig_Versao(char* a_sbuffer, int a_iSize) {
  return CopyText(a_sbuffer, a_iSize, "0001");
}

char* CFeController::GetNewSig_ExtensaoChave(char* a_sbuffer, int a_iSize) {
  // A key of 1024 bits gives a signature of 128 bytes, which are the 256 hex digits SignCFe
  // inserts; the two must change together.
  return CopyText(a_sbuffer, a_iSize, "1024");
}

char* CFeController::GetNewSig_Hash(char* a_sbuffer, int a_iSize) {
  // Names the digest that CalculeHashAndSign computes, so it must change if that digest does.
  return CopyText(a_sbuffer, a_iSize, "MD5");
}

// Left empty: the signature goes in when the document is complete.
char* CFeController::GetNewSig_Assinatura(char* a_sbuffer, int /*a_iSize*/) { return a_sbuffer; }
