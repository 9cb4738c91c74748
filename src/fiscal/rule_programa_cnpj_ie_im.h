// The rules under which the taxpayer's registrations (CNPJ, IE, IM) may be
// programmed: first while the device has no user (MODE_MNI), then changed
// only during a logical intervention (MODE_MIL), each registration changed
// once, an IE or IM added once, a programmed one never erased.
//
// The flag word (three characters, CNPJ, IE, IM) records how often each was
// set: '@' never, then 'A', 'B', ... A rule object judges one proposal
// against the controller's current taxpayer record and writes the new flag
// word into the caller's three characters. It owns nothing: the proposal,
// the flag word and the controller must outlive it. Built with MODE_MPF it
// infers the mode from the proposal's flags ("@@@" MNI, else MIL), as the
// journal replay asks.
#ifndef VELQARA_FISCAL_RULE_PROGRAMA_CNPJ_IE_IM_H_
#define VELQARA_FISCAL_RULE_PROGRAMA_CNPJ_IE_IM_H_

#include "fiscaldata/error_types.h"
#include "modes/mode_record.h"

class DadosContribuinte;
class FiscalDataController;

class RuleProgramaCNPJ_IE_IM {
 public:
  RuleProgramaCNPJ_IE_IM(DadosContribuinte* a_newDadosContribuinte, char* a_newFlag,
                         FiscalDataController* a_fiscalDataController,
                         EFiscalMode a_actualMode);
  virtual ~RuleProgramaCNPJ_IE_IM();

  // 1 when the proposal is accepted and changes the flags (in MNI: when it
  // is complete); 0 otherwise, the reason (130 incomplete or erasing, 129
  // change not allowed, 0 nothing changed) in getErrorTypeDetailed().
  int CheckCnpjIeIm();

  EErrorType getErrorTypeDetailed() const { return errorTypeDetailed; }
  void setErrorTypeDetailed(EErrorType a_eError) { errorTypeDetailed = a_eError; }
  EFiscalMode getFiscalMode() const { return fiscalMode; }

  // The proposal's registrations: empty when the first character is NUL.
  bool isCnpjEmpty() const;
  bool isIeEmpty() const;
  bool isImEmpty() const;
  // The proposal against a current record: CNPJ as a 14-character string,
  // IE and IM as 20 bytes.
  bool isCnpjDifferent(DadosContribuinte* a_current) const;
  bool isIeDifferent(DadosContribuinte* a_current) const;
  bool isImDifferent(DadosContribuinte* a_current) const;

  // The rules over a new flag word n and the current one o.
  static bool regra2aAlterarIeIm(const char* n, const char* o);
  static bool regra2bAlterarIm(const char* n, const char* o);
  static bool regra2cAlterarIe(const char* n, const char* o);
  static bool regra2dAlterarCnpj(const char* n, const char* o);
  static bool regra4AdicionarIm(const char* n, const char* o);
  static bool regra5AdicionarIe(const char* n, const char* o);
  static void noChangesFlag(char* n, const char* o);

 private:
  DadosContribuinte* newDadosContribuinte;
  char* newFlag;
  FiscalDataController* fiscalDataController;
  EFiscalMode fiscalMode;
  EErrorType errorTypeDetailed;
};

#endif  // VELQARA_FISCAL_RULE_PROGRAMA_CNPJ_IE_IM_H_
