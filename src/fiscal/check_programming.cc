// Pre-execution checks of the programming commands: tax rates and their
// state codes, the substitution, exempt and non-incidence totalizers,
// payment methods, non-fiscal totalizers, management report types, the
// taxpayer's name and registrations, the authority's document quota, the
// GT coding, the serial number, the CF-e defaults, the header, and the
// settings that only need no document open. None passes the business-day
// gate. Each class's check is its table of rules, in order.
#include <ctype.h>
#include <string.h>
#include <strings.h>

#include "commands/fiscal_commands.h"
#include "fiscal/check_common.h"
#include "fiscal/rule_programa_cnpj_ie_im.h"
#include "fiscaldata/dados_contribuinte.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "modes/mode_record.h"
#include "platform/services/signature.h"

namespace {

// The command is allowed in normal operation and the printer is in it.
bool InMO(const Command& command) {
  // The AND keeps only the mode bits that the command's mask and the current mode share, so a
  // command whose mask leaves out normal operation gets false here even while the printer is in
  // it. Rules that use this then take their path for the other modes.
  return (command.GetMode() & GetFiscalMode()) == MODE_MO;
}

// Letters A to Z and a to z among the first `size` bytes of a text.
int LettersIn(const char* text, size_t size) {
  // Counting stops at the first NUL or at `size`, so a field filled to its last byte is never read
  // past its end. Digits, spaces and accented letters do not count: "Vale 10" has four letters,
  // not six.
  int letters = 0;
  for (size_t i = 0; i < size && text[i] != 0; ++i) {
    char c = text[i];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++letters;
  }
  return letters;
}
// The array size is deduced from the field itself, so callers cannot pass a wrong length; a plain
// pointer will not compile here. The bound is strict: with `least` 3, "Vale" passes and "Pix" is
// refused.
template <size_t N>
bool MoreLettersThan(const char (&text)[N], int least) {
  return LettersIn(text, N) > least;
}

constexpr int kTaxBaseFiscal = 0;  // the fiscal tax table
// Every tax other than ICMS maps to row 1. The result is the second index of each fiscal totalizer
// lookup below.
int TaxBase(EImposto tax) { return tax == ICMS ? 0 : 1; }

// ---- Tax rates ----

bool RateNotNegative(CmdInsereAliquota& rate, FiscalCheckContext& check) {
  // Zero is accepted; only a negative percentage is refused.
  return rate.m_nValorPercentual >= 0 || check.Refuse(ERR_PAR_INVALIDO);
}

// ISSQN depends on the IM registration and any other tax on the IE. Both cases refuse with the
// same error, so the caller cannot tell from it which one is lacking.
bool RegistrationOfTheTax(CmdInsereAliquota& rate, FiscalCheckContext& check) {
  int programmed = rate.m_eImposto == ISSQN ? check.fdc->DadosContribuinte_GetIMProgramado()
                                            : check.fdc->DadosContribuinte_GetIEProgramado();
  return programmed != 0 || check.Refuse(ERR_INT_MF_SEM_CNPJ_IE_IM);
}

// A rate is programmed once in normal operation, and never over a totalizer
// that accumulated sales.
bool RateTotalizerFree(CmdInsereAliquota& rate, FiscalCheckContext& check) {
  // Picked once because both refusals below report it: a rate already programmed and a total
  // already in use look the same to the caller.
  EErrorType taken =
      rate.m_eImposto == ISSQN ? ERR_PRG_IALIQ_ISSQN_JA_EXISTE : ERR_PRG_IALIQ_ICMS_JA_EXISTE;
  int base = TaxBase(rate.m_eImposto);
  // Command indexes count from 1 and the table from 0, so index 1 reads entry 0. Outside normal
  // operation this test is skipped, and a programmed rate may be replaced as long as the total
  // test below passes.
  if (InMO(rate) &&
      check.fdc->Totalizador_GetTotProgramado(kTaxBaseFiscal, base, rate.m_iIndice - 1) == 1) {
    return check.Refuse(taken);
  }
  // This holds in every mode. The total is compared with a default-constructed Financial, and only
  // a greater one refuses.
  return !(check.fdc->Totalizador_GetTot(kTaxBaseFiscal, base, rate.m_iIndice - 1) >
           Financial()) ||
         check.Refuse(taken);
}

bool StateCodeLetters(CmdProgramaUFAliquota& uf, FiscalCheckContext& check) {
  // An empty code is accepted as it is. Otherwise the first two characters are put in upper case
  // inside the command itself, so later steps see the changed text: "sp" becomes "SP" and passes,
  // while "S" and "SPX" are refused. The cast to unsigned char matters because toupper is
  // undefined for negative values, which accented bytes would give where char is signed.
  char* code = uf.m_cUFAliquota;
  if (code[0] == 0) return true;
  for (int i = 0; i < 2; ++i) code[i] = static_cast<char>(toupper(static_cast<unsigned char>(code[i])));
  bool letters = code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z' &&
                 code[2] == 0;
  return letters || check.Refuse(ERR_PAR_INVALIDO);
}

// Only live execution and recovery from the MFD are tested; other instance types pass without
// reading the totalizers. The rate must already be programmed before it can take a state code, and
// in normal operation that code can be set only once.
bool StateCodeTotalizer(CmdProgramaUFAliquota& uf, FiscalCheckContext& check) {
  EInstanceType type = uf.GetInstanceType();
  if (type != IT_EXEC_NORMAL && type != IT_RECOVER_MFD) return true;
  int base = TaxBase(uf.m_eImposto);
  if (check.fdc->Totalizador_GetTotProgramado(kTaxBaseFiscal, base, uf.m_iIndice - 1) == 0) {
    return check.Refuse(ERR_TOT_NAO_PROGRAMADO);
  }
  return !(InMO(uf) &&
           check.fdc->Totalizador_GetTotUFProgramado(kTaxBaseFiscal, base, uf.m_iIndice - 1) ==
               1) ||
         check.Refuse(ERR_PRG_IALIQ_ICMS_JA_EXISTE);
}

// Totalizers of a tax need its registration, unless none of them is named.
template <class Cmd>
bool RegistrationsOfTheTotalizers(Cmd& command, FiscalCheckContext& check) {
  // An index of -1 means the totalizer is not named. With no IE programmed, a command whose three
  // ICMS indexes are -1 still passes, but setting m_iIsentoICMS to 2 refuses it. The ISSQN indexes
  // depend on the IM in the same way, and both halves must hold.
  bool no_icms = command.m_iSubstTributariaICMS == -1 && command.m_iIsentoICMS == -1 &&
                 command.m_iNaoIncidenciaICMS == -1;
  bool no_issqn = command.m_iSubstTributariaISSQN == -1 && command.m_iIsentoISSQN == -1 &&
                  command.m_iNaoIncidenciaISSQN == -1;
  bool allowed = (check.fdc->DadosContribuinte_GetIEProgramado() != 0 || no_icms) &&
                 (check.fdc->DadosContribuinte_GetIMProgramado() != 0 || no_issqn);
  return allowed || check.Refuse(ERR_INT_MF_SEM_CNPJ_IE_IM);
}

// ---- Payment methods, non-fiscal totalizers, report types ----

// Programmed once in normal operation; outside it, never over the first.
template <class Cmd>
bool NotYetProgrammed(Cmd& command, bool programmed, int first_free, EErrorType taken,
                      FiscalCheckContext& check) {
  // In normal operation only `programmed` decides and the index is not compared. In other modes
  // only the index decides: with `first_free` 2, index 1 is refused and index 2 accepted even if
  // it is already programmed.
  bool free = InMO(command) ? !programmed : command.m_iIndice >= first_free;
  return free || check.Refuse(taken);
}

bool PaymentMethodFree(CmdInsereMeiosPagamento& method, FiscalCheckContext& check) {
  return NotYetProgrammed(
      method,
      check.fdc->BaseFormasPagamento_GetMeioPagamentoProgramado(method.m_iIndice - 1) == 1, 2,
      ERR_PRG_IMP_JA_EXISTE, check);
}

// A name that fills its field without a terminator is cut to 15
// characters; it needs more than three letters and may be neither cash nor
// the name of a method already programmed.
bool PaymentMethodName(CmdInsereMeiosPagamento& method, FiscalCheckContext& check) {
  char* name = method.m_cNome;
  // The cut is made in the command's own field and must come before the comparisons below, since
  // strcasecmp needs a terminated text.
  if (FieldLength(name, sizeof(method.m_cNome)) >= sizeof(method.m_cNome)) {
    name[sizeof(method.m_cNome) - 1] = 0;
  }
  if (!MoreLettersThan(method.m_cNome, 3) || strcasecmp(name, "Dinheiro") == 0) {
    return check.Refuse(ERR_PAR_INVALIDO);
  }
  // Case is ignored, so "VALE" collides with an existing "Vale". The entry being programmed is not
  // left out of the search, so repeating its own current name is refused as well.
  int methods = check.fdc->BaseFormasPagamento_GetNumeroDeFormasDePagamento();
  for (int i = 0; i < methods; ++i) {
    char existing[32] = {};
    check.fdc->BaseFormasPagamento_GetMeioPagamento(i, existing, sizeof(existing));
    if (strcasecmp(name, existing) == 0) return check.Refuse(ERR_PAR_INVALIDO);
  }
  return true;
}

// With 3 as the first free index, entries 1 and 2 cannot be replaced outside normal operation.
bool NonFiscalTotalizerFree(CmdInsereRegOpeNF& totalizer, FiscalCheckContext& check) {
  return NotYetProgrammed(
      totalizer,
      check.fdc->Totalizador_GetTotNFProgramado(BC_IND_NAO_FISCAL, totalizer.m_iIndice - 1) == 1,
      3, ERR_PRG_INF_JA_EXISTE, check);
}
bool NonFiscalTotalizerFields(CmdInsereRegOpeNF& totalizer, FiscalCheckContext& check) {
  // The direction must be a capital 'E' or 'S'; lower case is refused, not converted.
  bool valid = MoreLettersThan(totalizer.m_cNome, 3) &&
               (totalizer.m_cEntradaSaida == 'E' || totalizer.m_cEntradaSaida == 'S');
  return valid || check.Refuse(ERR_PAR_INVALIDO);
}

bool ReportTypeFree(CmdInsereRelGerencial& report, FiscalCheckContext& check) {
  return NotYetProgrammed(
      report, check.fdc->BaseRelGerencial_GetTipoRGProgramado(report.m_iIndice - 1) == 1, 2,
      ERR_PRG_IGER_JA_EXISTE, check);
}
bool ReportTypeName(CmdInsereRelGerencial& report, FiscalCheckContext& check) {
  return MoreLettersThan(report.m_cNome, 3) || check.Refuse(ERR_PAR_INVALIDO);
}

// ---- Taxpayer ----

bool TaxpayerTexts(CmdProgramaUsuario& user, FiscalCheckContext& check) {
  // The company name needs at least six letters and the address at least four.
  return (MoreLettersThan(user.m_cRazaoSocial, 5) && MoreLettersThan(user.m_cEndereco, 3)) ||
         check.Refuse(ERR_PAR_INVALIDO);
}

// The printer's serial number as a terminated text of at most 20
// characters.
struct Serial {
  // The initializer of `text` runs before the constructor's body, so the buffer is already zeroed
  // when the controller fills it.
  explicit Serial(FiscalDataController* fdc) { fdc->DadosECF_GetNrFabrECF(text, sizeof(text)); }
  char text[21] = {};
};

bool QuotaAuthorised(CmdProgramaQtDocAutorizados& quota, FiscalCheckContext& check) {
  // The printer's own serial number is put into the command first, then handed to the signature
  // service. The service also gets the addresses of the COO and both dates, so QuotaFields must
  // judge those fields after this call, not before.
  check.fdc->DadosECF_GetNrFabrECF(quota.m_sNrFabECF, sizeof(quota.m_sNrFabECF));
  return CSignature::ProgramaQtDocAutorizados(quota.m_cParametrosEnc, quota.m_sNrFabECF,
                                              &quota.m_iCOO, &quota.m_Datahora_inicial,
                                              &quota.m_Datahora_final) != 0 ||
         check.Refuse(ERR_ASSINATURA_ARQUIVO);
}

// Exclusive limit: the largest quota accepted is 999999999.
constexpr int kMaxCooQuota = 1000000000;

bool QuotaFields(CmdProgramaQtDocAutorizados& quota, FiscalCheckContext& check) {
  Serial serial(check.fdc);
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  // Both ends of the period are included, since a clock equal to either date passes.
  bool valid = strncmp(quota.m_sNrFabECF, serial.text, 20) == 0 &&
               !(now < quota.m_Datahora_inicial) && !(now > quota.m_Datahora_final) &&
               quota.m_iCOO >= 0 && quota.m_iCOO < kMaxCooQuota;
  return valid || check.Refuse(ERR_PAR_INVALIDO);
}

bool TaxpayerChangeAuthorised(CmdProgramaCNPJ_IE_IM& change, FiscalCheckContext& check) {
  Serial serial(check.fdc);
  // A failed signature is reported as an invalid parameter; only the detail tells it apart from
  // the other refusals of this command.
  return CSignature::Manufacturer_CNPJ_IE_IM(change.m_cAssinaturaDigital, serial.text,
                                             change.m_cCNPJ, change.m_cIE, change.m_cIM,
                                             change.m_cUF, change.m_cMunicipio,
                                             change.m_eTipoUsuario) != 0 ||
         check.Refuse(ERR_PAR_INVALIDO, ERR_ASSINATURA_PROGRAMAR_CNPJ_IE_IM);
}

bool TaxpayerChangeAllowed(CmdProgramaCNPJ_IE_IM& change, FiscalCheckContext& check) {
  DadosContribuinte proposal(change.m_cCNPJ, change.m_cIE, change.m_cIM, change.m_cUF,
                             change.m_flags);
  // The rule judges the proposed data against the controller's and the current mode. Its own
  // detailed error goes out as the detail, so the reason for a refusal is not lost.
  RuleProgramaCNPJ_IE_IM rule(&proposal, change.m_flags, check.fdc,
                              static_cast<EFiscalMode>(GetFiscalMode()));
  return rule.CheckCnpjIeIm() != 0 || check.Refuse(ERR_PAR_INVALIDO, rule.getErrorTypeDetailed());
}

bool TaxpayerCnpjGiven(CmdProgramaCNPJ_IE_IM& change, FiscalCheckContext& check) {
  return change.m_cCNPJ[0] != 0 || check.Refuse(ERR_CPF_CNPJ_INVALIDO);
}

// ---- GT coding, serial number, CF-e defaults, header ----

bool GtCodingVersion(CmdProgramaCodificacaoGT& coding, FiscalCheckContext& check) {
  return coding.GetCmdVersion() <= 1 || check.Refuse(ERR_UNKNOWN);
}
bool GtCodingNotProgrammed(CmdProgramaCodificacaoGT&, FiscalCheckContext& check) {
  return check.fdc->CodificacaoGT_GetProgramado() != 1 || check.Refuse(ERR_CODIFICACAOGT_JA_PROGR);
}
bool GtCodingDistinct(CmdProgramaCodificacaoGT& coding, FiscalCheckContext& check) {
  const char* word = coding.m_cCodificacaoGT;
  // Each pair among the ten positions is compared once, 45 in all, so "ABCDEFGHIA" fails on its
  // first and last characters. No terminator is looked for: two zero bytes count as a repeat.
  for (int i = 0; i < 10; ++i) {
    for (int j = i + 1; j < 10; ++j) {
      if (word[i] == word[j]) return check.Refuse(ERR_PAR_INVALIDO);
    }
  }
  return true;
}

bool SerialNotProgrammed(CmdProgramaNrSerie&, FiscalCheckContext& check) {
  return check.fdc->DadosECF_GetDadosECFProgramado() != 1 || check.Refuse(ERR_PRG_MAX_QTDE);
}

bool OneOf(int value, std::initializer_list<int> allowed) {
  for (int a : allowed) {
    if (value == a) return true;
  }
  return false;
}

bool CfeDefaults(CmdProgramaDefaultCFe& d, FiscalCheckContext& check) {
  // Codes with gaps are tested as lists and continuous ones as ranges: a CST of 20 passes and 30
  // does not. One bad field refuses the whole command, with an error that does not name it.
  bool valid = OneOf(d.m_iCRT, {1, 3}) && d.m_iCRegTribIssqn >= 1 && d.m_iCRegTribIssqn <= 5 &&
               d.m_iOrig >= 0 && d.m_iOrig <= 2 &&
               OneOf(d.m_iCSTICMS, {0, 20, 40, 41, 50, 51, 60, 90}) &&
               OneOf(d.m_iCSOSN, {102, 300, 500, 900}) && d.m_iCNatOp >= 1 && d.m_iCNatOp <= 8 &&
               OneOf(d.m_iIndIncFisc, {1, 2});
  return valid || check.Refuse(ERR_PAR_INVALIDO);
}

bool HeaderFields(CmdProgramaCabecalho& header, FiscalCheckContext& check) {
  bool valid = (header.m_iCommand == 0 || header.m_iCommand == 1) &&
               header.m_iTipoCabecalho >= 0 && header.m_iTipoCabecalho <= 2;
  return valid || check.Refuse(ERR_PAR_INVALIDO);
}

}  // namespace

// Order matters in these tables. QuotaAuthorised has to precede QuotaFields, and StateCodeLetters
// changes the command's text before the document test is made. A new rule that reads a field must
// come after the one that fills or normalises it.
FISCAL_CHECK_RULES(CmdInsereAliquota, NoDocumentOpen<kProbeAsIs>, RateNotNegative,
                   RegistrationOfTheTax, RateTotalizerFree)
FISCAL_CHECK_RULES(CmdProgramaUFAliquota, StateCodeLetters, NoDocumentOpen<kProbeAsIs>,
                   StateCodeTotalizer)
FISCAL_CHECK_RULES(CmdHabilitaTotalizadores, NoDocumentOpen<kProbeAsIs>,
                   RegistrationsOfTheTotalizers)
FISCAL_CHECK_RULES(CmdDesabilitaTotalizadores, NoDocumentOpen<kProbeAsIs>,
                   RegistrationsOfTheTotalizers)
FISCAL_CHECK_RULES(CmdInsereMeiosPagamento, PaymentMethodFree, PaymentMethodName)
FISCAL_CHECK_RULES(CmdInsereRegOpeNF, NoDocumentOpen<kProbeAsIs>, NonFiscalTotalizerFree,
                   NonFiscalTotalizerFields)
FISCAL_CHECK_RULES(CmdInsereRelGerencial, NoDocumentOpen<kProbeAsReportOrCcd>, ReportTypeFree,
                   ReportTypeName)
FISCAL_CHECK_RULES(CmdProgramaUsuario, NoDocumentOpen<kProbeAsIs>, TaxpayerTexts)
FISCAL_CHECK_RULES(CmdProgramaQtDocAutorizados, QuotaAuthorised, NoDocumentOpen<kProbeAsIs>,
                   QuotaFields)
FISCAL_CHECK_RULES(CmdProgramaCNPJ_IE_IM, TaxpayerChangeAuthorised, TaxpayerChangeAllowed,
                   TaxpayerCnpjGiven)
FISCAL_CHECK_RULES(CmdProgramaCodificacaoGT, GtCodingVersion, NoDocumentOpen<kProbeAsIs>,
                   GtCodingNotProgrammed, GtCodingDistinct)
FISCAL_CHECK_RULES(CmdProgramaNrSerie, SerialNotProgrammed)
FISCAL_CHECK_RULES(CmdProgramaDefaultCFe, CfeDefaults)
FISCAL_CHECK_RULES(CmdProgramaCabecalho, HeaderFields)
FISCAL_CHECK_RULES(CmdProgramaChavePublicaFisco, NoDocumentOpen<kProbeAsIs>)
FISCAL_CHECK_RULES(CmdProgramaEndTransEletronica, NoDocumentOpen<kProbeAsIs>)
FISCAL_CHECK_RULES(CmdProgramaLoja, NoDocumentOpen<kProbeAsIs>)
FISCAL_CHECK_RULES(CmdProgramaSequenciaECF, NoDocumentOpen<kProbeAsIs>)
FISCAL_CHECK_RULES(CmdProgramaMoeda, NoDocumentOpen<kProbeAsIs>)
FISCAL_CHECK_RULES(CmdProgramaOperador, NoDocumentOpen<kProbeAsIs>)
