/*
 * Decides whether a proposed CNPJ, IE and IM may replace the stored ones by turning the proposal
 * into a new flag word and comparing it with the old one. The constructor settles the mode, which
 * selects the first-programming path or the intervention path in CheckCnpjIeIm. That method reads
 * the current record from the controller, advances the flag of each registration added or changed,
 * and lets the regra functions judge the pair of words. Nothing is written to the controller: the
 * outcome is the return value, newFlag and errorTypeDetailed.
 */
#include "fiscal/rule_programa_cnpj_ie_im.h"

#include <string.h>

#include "fiscaldata/dados_contribuinte.h"
#include "fiscaldata/fiscal_data_controller.h"

namespace {

constexpr int kFlagChars = DadosContribuinte::kFlagSize;

bool IsSetOnceOrTwice(char c) { return c == 'A' || c == 'B'; }

bool FlagsDiffer(const char* n, const char* o) { return memcmp(n, o, kFlagChars) != 0; }

// The registration's flag character after a proposal: advanced when the
// registration is set for the first time or changed.
void Advance(char* c) { *c = static_cast<char>(*c + 1); }

}  // namespace

RuleProgramaCNPJ_IE_IM::RuleProgramaCNPJ_IE_IM(DadosContribuinte* a_newDadosContribuinte,
                                               char* a_newFlag,
                                               FiscalDataController* a_fiscalDataController,
                                               EFiscalMode a_actualMode)
    : newDadosContribuinte(a_newDadosContribuinte),
      newFlag(a_newFlag),
      fiscalDataController(a_fiscalDataController),
      fiscalMode(a_actualMode),
      errorTypeDetailed(ERR_UNKNOWN) {
  // The proposal is dereferenced here, so with MODE_MPF it must already carry its flags when the
  // rule is built.
  if (a_actualMode == MODE_MPF) {
    fiscalMode = memcmp(newDadosContribuinte->getFlag(), "@@@", kFlagChars) == 0 ? MODE_MNI
                                                                                 : MODE_MIL;
  }
}

RuleProgramaCNPJ_IE_IM::~RuleProgramaCNPJ_IE_IM() {
  newDadosContribuinte = nullptr;
  newFlag = nullptr;
  fiscalDataController = nullptr;
  fiscalMode = MODE_MPF;
}

bool RuleProgramaCNPJ_IE_IM::isCnpjEmpty() const { return newDadosContribuinte->Getm_CNPJ()[0] == 0; }
bool RuleProgramaCNPJ_IE_IM::isIeEmpty() const { return newDadosContribuinte->Getm_IE()[0] == 0; }
bool RuleProgramaCNPJ_IE_IM::isImEmpty() const { return newDadosContribuinte->Getm_IM()[0] == 0; }

bool RuleProgramaCNPJ_IE_IM::isCnpjDifferent(DadosContribuinte* a_current) const {
  return strncmp(newDadosContribuinte->Getm_CNPJ(), a_current->Getm_CNPJ(),
                 DadosContribuinte::m_CNPJ_size) != 0;
}
// All bytes of the field count, including those after the terminator, so equal texts with
// different padding are different; the CNPJ comparison stops at the terminator.
bool RuleProgramaCNPJ_IE_IM::isIeDifferent(DadosContribuinte* a_current) const {
  return memcmp(newDadosContribuinte->Getm_IE(), a_current->Getm_IE(),
                DadosContribuinte::m_IE_size) != 0;
}
bool RuleProgramaCNPJ_IE_IM::isImDifferent(DadosContribuinte* a_current) const {
  return memcmp(newDadosContribuinte->Getm_IM(), a_current->Getm_IM(),
                DadosContribuinte::m_IM_size) != 0;
}

bool RuleProgramaCNPJ_IE_IM::regra2aAlterarIeIm(const char* n, const char* o) {
  return n[0] == o[0] && n[1] == 'B' && n[2] == 'B';
}
bool RuleProgramaCNPJ_IE_IM::regra2bAlterarIm(const char* n, const char* o) {
  return n[0] == o[0] && n[1] == o[1] && IsSetOnceOrTwice(n[2]);
}
// 'A' is accepted as well as 'B', so the rule covers an IE added ('@' to 'A') and one changed ('A'
// to 'B').
bool RuleProgramaCNPJ_IE_IM::regra2cAlterarIe(const char* n, const char* o) {
  return n[0] == o[0] && IsSetOnceOrTwice(n[1]) && n[2] == o[2];
}
// The IM character is not compared: from "AAA" both "BAA" and "BAB" match.
bool RuleProgramaCNPJ_IE_IM::regra2dAlterarCnpj(const char* n, const char* o) {
  return n[0] == 'B' && n[1] == o[1];
}
bool RuleProgramaCNPJ_IE_IM::regra4AdicionarIm(const char* n, const char* o) {
  return o[2] == '@' && n[2] != '@';
}
bool RuleProgramaCNPJ_IE_IM::regra5AdicionarIe(const char* n, const char* o) {
  return o[1] == '@' && n[1] != '@';
}
void RuleProgramaCNPJ_IE_IM::noChangesFlag(char* n, const char* o) { memcpy(n, o, kFlagChars); }

// The reason is not cleared on entry, so a second call on the same object can still show the first
// call's reason.
int RuleProgramaCNPJ_IE_IM::CheckCnpjIeIm() {
  DadosContribuinte current;
  fiscalDataController->DadosContribuinte_Get(&current);
  const char* o = current.getFlag();
  char* n = newFlag;

  if (fiscalMode == MODE_MNI) {
    // Written before the completeness test: a proposal with only a CNPJ is refused but leaves
    // "A@@" in the caller's flag word.
    memcpy(n, "@@@", kFlagChars);
    if (!isCnpjEmpty()) n[0] = 'A';
    if (!isIeEmpty()) n[1] = 'A';
    if (!isImEmpty()) n[2] = 'A';
    if (isCnpjEmpty() || (isIeEmpty() && isImEmpty())) {
      errorTypeDetailed = ERR_FALTA_UMA_DAS_INSCRICOES;
      return 0;
    }
    return 1;
  }

  if (fiscalMode == MODE_MIL) {
    if (isCnpjEmpty() || (isIeEmpty() && isImEmpty())) {
      errorTypeDetailed = ERR_FALTA_UMA_DAS_INSCRICOES;
      return 0;
    }
    // Starting from the old word keeps '@', 'A' or 'B' for each registration that is not touched
    // below.
    noChangesFlag(n, o);
    // Which registrations were programmed before: IE only (2), IM only (1),
    // both or neither (3).
    int kind = 3;
    if (o[2] == '@' && o[1] != '@') kind = 2;
    if (o[1] == '@' && o[2] != '@') kind = 1;

    if (o[0] == '@' || isCnpjDifferent(&current)) Advance(&n[0]);
    if (!isIeEmpty()) {
      if (o[1] == '@' || isIeDifferent(&current)) Advance(&n[1]);
    } else if (isIeDifferent(&current)) {
      // The proposal is empty but the record is not, so accepting it would erase the IE.
      errorTypeDetailed = ERR_FALTA_UMA_DAS_INSCRICOES;
      return 0;
    }
    if (!isImEmpty()) {
      if (o[2] == '@' || isImDifferent(&current)) Advance(&n[2]);
    } else if (isImDifferent(&current)) {
      errorTypeDetailed = ERR_FALTA_UMA_DAS_INSCRICOES;
      return 0;
    }

    bool allowed = false;
    if (kind == 3) {
      // From "AAA" a new IE gives "ABA", which regra2c accepts. Another old word of this kind,
      // such as "ABA", is refused outright.
      allowed = memcmp(o, "AAA", kFlagChars) == 0 &&
                (regra2aAlterarIeIm(n, o) || regra2bAlterarIm(n, o) || regra2cAlterarIe(n, o) ||
                 regra2dAlterarCnpj(n, o));
    } else if (kind == 2) {
      // From "AA@" adding the IM is enough, whatever else changes. From "AB@" both rules must
      // hold, so only "ABA" passes.
      allowed = memcmp(o, "AA@", kFlagChars) == 0
                    ? (regra2cAlterarIe(n, o) || regra2dAlterarCnpj(n, o) || regra4AdicionarIm(n, o))
                    : (regra4AdicionarIm(n, o) && regra2bAlterarIm(n, o));
    } else {
      allowed = memcmp(o, "A@A", kFlagChars) == 0
                    ? (regra2aAlterarIeIm(n, o) || regra2bAlterarIm(n, o) ||
                       regra2cAlterarIe(n, o) || regra5AdicionarIe(n, o))
                    : (regra5AdicionarIe(n, o) && regra2cAlterarIe(n, o));
    }
    if (!allowed) {
      errorTypeDetailed = ERR_NAO_PERMITIDA_ALTERACAO_USUARIO;
      // Undoes the advances, so the comparison below yields 0 for a refused change.
      noChangesFlag(n, o);
    }
    return FlagsDiffer(n, o) ? 1 : 0;
  }

  // In the remaining modes newFlag is compared just as the caller filled it.
  return FlagsDiffer(n, o) ? 1 : 0;
}
