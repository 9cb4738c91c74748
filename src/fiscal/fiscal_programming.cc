// Fiscal effects of the programming commands: tax rates and the fixed
// totalizers, payment methods, non-fiscal operations, report kinds, the
// taxpayer's registrations and data, the authorised-document quota, the
// tax authority's key and address, the device's identity, the shop, the
// operator, the currency and the grand-total coding word.
//
// The model changes on every road; the fiscal-memory registers are written
// on the live road only. A failed register write never undoes the model
// change made before it.
#include <stdio.h>
#include <string.h>

#include "commands/fiscal_commands.h"
#include "fiscal/fiscal_common.h"
#include "fiscal/rule_programa_cnpj_ie_im.h"
#include "fiscaldata/dados_contribuinte.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "modes/mode_requests.h"
#include "platform/services/signature.h"
#include "storage/mf_registers.h"
#include "storage/mf_settings_registers.h"

namespace {

// The fixed non-taxed totalizers a selection value picks: 2 the second and
// 3 the third of the kind starting at `first` (F1 30, I1 33, N1 36).
int SelectedNaoTributado(int selection, int first) {
  // With `first` 33, selection 2 gives 34 and selection 3 gives 35. Every other value gives -1,
  // which the caller skips, so the first totalizer of a kind is never picked here.
  if (selection == 2) return first + 1;
  if (selection == 3) return first + 2;
  return -1;
}

// Enables (value 1) or disables (0) the F2/F3, I2/I3 and N2/N3 totalizers
// selected, in the ICMS table when an IE is programmed and in the ISSQN
// table when an IM is; 1 when every call was done.
BOOL HabilitaNaoTributados(FiscalDataController* fdc, BOOL value, int st_icms, int isento_icms,
                           int nao_incid_icms, int st_issqn, int isento_issqn,
                           int nao_incid_issqn) REQUIRES(main_manager_lock) {
  // Starts at 1, so a selection that picks nothing, or a taxpayer with neither registration
  // programmed, counts as success.
  BOOL result = 1;
  const int icms[3] = {SelectedNaoTributado(st_icms, 30), SelectedNaoTributado(isento_icms, 33),
                       SelectedNaoTributado(nao_incid_icms, 36)};
  // The same indexes 30 to 38 serve both taxes; the method called below decides which table they
  // address.
  const int issqn[3] = {SelectedNaoTributado(st_issqn, 30),
                        SelectedNaoTributado(isento_issqn, 33),
                        SelectedNaoTributado(nao_incid_issqn, 36)};
  if (fdc->DadosContribuinte_GetIEProgramado() == 1) {
    for (int index : icms) {
      // The call stands to the left of `&&` so that it runs even after an earlier one failed.
      // Swapped round, the first failure would leave the remaining totalizers untouched.
      if (index >= 0) result = fdc->Totalizador_HabilitaICMS_NaoTributados(index, value) && result;
    }
  }
  if (fdc->DadosContribuinte_GetIMProgramado() == 1) {
    for (int index : issqn) {
      if (index >= 0) result = fdc->Totalizador_HabilitaISSQN_NaoTributados(index, value) && result;
    }
  }
  return result;
}

// Copies a NUL-terminated register field into a command field of `size`
// bytes, never beyond either.
void CopyField(char* dest, int size, const char* src, int src_size) {
  // The smaller of the two sizes bounds both the read and the write. A source that fills the whole
  // field loses its last byte to the terminator set below; a shorter one relies on its own NUL, as
  // the bytes after the copy keep their old content.
  int n = src_size < size ? src_size : size;
  memcpy(dest, src, static_cast<size_t>(n));
  dest[size - 1] = 0;
}

}  // namespace

BOOL CmdInsereAliquota::Fiscal() {
  // Any tax other than ICMS lands in the ISSQN table. The command numbers its slots from 1 and the
  // model from 0, hence the `- 1`.
  if (m_eImposto != ICMS) {
    FDController->Totalizador_SetISSQN(m_iIndice - 1, m_nValorPercentual, 0);
  } else {
    FDController->Totalizador_SetICMS(m_iIndice - 1, m_nValorPercentual, 0);
  }
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdHabilitaTotalizadores::Fiscal() {
  // The result is 0 when at least one selected totalizer was refused; those already switched stay
  // switched, and `m_eError` is left as it was.
  return HabilitaNaoTributados(FDController, 1, m_iSubstTributariaICMS, m_iIsentoICMS,
                               m_iNaoIncidenciaICMS, m_iSubstTributariaISSQN, m_iIsentoISSQN,
                               m_iNaoIncidenciaISSQN);
}

BOOL CmdDesabilitaTotalizadores::Fiscal() {
  return HabilitaNaoTributados(FDController, 0, m_iSubstTributariaICMS, m_iIsentoICMS,
                               m_iNaoIncidenciaICMS, m_iSubstTributariaISSQN, m_iIsentoISSQN,
                               m_iNaoIncidenciaISSQN);
}

BOOL CmdInsereMeiosPagamento::Fiscal() {
  const BOOL linkable = m_eVinculacaoCCD != SEM_CCD ? 1 : 0;
  // The length is bounded by the field's size, so a name that fills it without a terminator is not
  // read past its end.
  const int name_size = static_cast<int>(strnlen(m_cNome, sizeof(m_cNome)));
  FDController->BaseFormasPagamento_SetMeioPagamento(m_iIndice - 1, linkable, m_cNome, name_size,
                                                     1);
  // The model call above takes the 0-based index, but the register takes the command's 1-based
  // one. On the other roads the short circuit skips the register and the command succeeds.
  if (IsLive(m_eInstanceType) &&
      FDController->MeioPagamento_MFStore(m_iIndice, m_cNome, name_size, linkable) == 0) {
    m_eError = ERR_INT_GRAVACAO_MF;
    return 0;
  }
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdInsereRegOpeNF::Fiscal() {
  const int index = m_iIndice - 1;
  // An operation already programmed can be replaced only while unused: a counter or a total above
  // zero refuses the change, so amounts already registered never end up under a new name.
  if (FDController->Totalizador_GetTotNFProgramado(1, index) != 0) {
    if (FDController->Totalizador_GetCON(1, index) > 0 ||
        FDController->Totalizador_GetTotalNF(1, index) > Financial()) {
      m_eError = ERR_TOT_VACUM;
      return 0;
    }
    // The old slot is reset before the new name and direction are stored in it.
    FDController->Totalizador_ReSetTotNF(index);
  }
  FDController->Totalizador_SetTotNF(index, m_cNome, m_cEntradaSaida);
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdInsereRelGerencial::Fiscal() {
  FDController->BaseRelGerencial_SetTipoRG(m_iIndice - 1, m_cNome, 16);
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdProgramaChavePublicaFisco::Fiscal() {
  // The key goes to the signature service and not to the model, so the other roads have nothing to
  // repeat and just report success.
  if (!IsLive(m_eInstanceType)) return 1;
  // Zero means success here, the reverse of the register stores in this file, where 0 is the
  // failure.
  if (CSignature::Program_Fisco_Key(m_cModulo, static_cast<unsigned>(strnlen(m_cModulo, sizeof(m_cModulo))),
                                    m_cExpoente,
                                    static_cast<unsigned>(strnlen(m_cExpoente, sizeof(m_cExpoente)))) != 0) {
    m_eError = ERR_GRAVAR_CHAVE_FISCO;
    return 0;
  }
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdProgramaEndTransEletronica::Fiscal() {
  return ChangeFiscoRecord(FDController, m_eInstanceType, m_cEndEletronico, 0, &m_eError);
}

BOOL CmdProgramaLoja::Fiscal() {
  FDController->DadosPDV_SetNumeroLoja(
      m_cIdentificacaoLoja,
      static_cast<int>(strnlen(m_cIdentificacaoLoja, sizeof(m_cIdentificacaoLoja))));
  return 1;
}

BOOL CmdProgramaSequenciaECF::Fiscal() {
  char text[10];
  // Pads to at least three digits: 7 becomes "007", while 1234 stays "1234".
  snprintf(text, sizeof(text), "%03d", m_iNrSequenciaECF);
  FDController->DadosECF_SetNrOrdemSeq(text);
  return 1;
}

BOOL CmdProgramaOperador::Fiscal() {
  FDController->DadosPDV_SetNomeOperador(m_cTexto,
                                         static_cast<int>(strnlen(m_cTexto, sizeof(m_cTexto))));
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdProgramaMoeda::Fiscal() {
  // A refused symbol ends the command before the register is touched, so the fiscal memory gets
  // only a currency the model accepted.
  if (FDController->Conf_SetMoeda(m_cSimboloMoeda) == 0) {
    m_eError = ERR_SMBL_JA_EXISTE;
    return 0;
  }
  if (IsLive(m_eInstanceType) && FDController->Moeda_MFStore() == 0) {
    m_eError = ERR_INT_GRAVACAO_MF;
    return 0;
  }
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdProgramaUsuario::Fiscal() {
  FDController->DadosContribuinte_SetInfo(m_cEndereco, m_cRazaoSocial, m_cNomeFantasia);
  // The raw forms travel with explicit sizes, since they are not handled as terminated text like
  // the three strings above.
  FDController->DadosContribuinte_SetRawEndereco(m_RawEndereco, m_RawEnderecoSize);
  FDController->DadosContribuinte_SetRawRazaoSocial(m_RawRazaoSocial, m_RawRazaoSocialSize);
  FDController->DadosContribuinte_SetRawNomeFantasia(m_RawNomeFantasia, m_RawNomeFantasiaSize);
  return 1;
}

BOOL CmdProgramaQtDocAutorizados::Fiscal() {
  if (!FDController->Contador_InsereQtdCOOAutorizados(m_iCOO)) {
    m_eError = ERR_PAR_INVALIDO;
    return 0;
  }
  // The overflow state is cleared only when the new quota leaves room. If the documents already
  // issued still reach it, the state stays.
  if (FDController->Contador_QtMaximaDocAtingida() == 0) ClearCooOverflow();
  return 1;
}

BOOL CmdProgramaCNPJ_IE_IM::Fiscal() {
  if (m_eInstanceType == IT_RECOVER_MFD) {
    // The values the live run stored: the user register written while the
    // command ran.
    const int count = FDController->DadosContribuinte_MFGetRegistersCount();
    // With no user register at all, the recovery fails before the model is changed.
    if (count == 0) return 0;
    for (int i = 0; i < count; ++i) {
      MFDadosUsuario reg;
      const int read = FDController->DadosContribuinte_MFLoad(&reg, i);
      // An answer of 1 abandons the recovery; any other non-zero answer skips just that register
      // and the search goes on.
      if (read == 1) return 0;
      if (read != 0) continue;
      const RtcAbsoluteTime t = reg.Get_timeStamp().timeStamp;
      // Both ends of the execution window count, and the first register inside it wins. When none
      // matches, the command keeps the values it came with.
      if (m_dtExecStart <= t && t <= m_dtExecEnd) {
        CopyField(m_cCNPJ, sizeof(m_cCNPJ), reg.Get_CNPJ(), 15);
        CopyField(m_cIE, sizeof(m_cIE), reg.Get_IE(), 21);
        CopyField(m_cIM, sizeof(m_cIM), reg.Get_IM(), 21);
        CopyField(m_cUF, sizeof(m_cUF), reg.Get_UF(), 3);
        CopyField(m_flags, sizeof(m_flags), reg.Get_Flags(), 4);
        break;
      }
    }
  }
  if (m_eInstanceType == IT_DLL || m_eInstanceType == IT_REIMPRESSAO) {
    // The flags are recomputed from the model's, as the printer judged the
    // change; only the flags the rule leaves count.
    DadosContribuinte current;
    FDController->DadosContribuinte_Get(&current);
    memcpy(m_flags, current.getFlag(), DadosContribuinte::kFlagSize);
    // The copy above brings exactly `kFlagSize` bytes and no terminator, so one is added before
    // the flags are used as text.
    m_flags[DadosContribuinte::kFlagSize] = 0;
    DadosContribuinte proposal(m_cCNPJ, m_cIE, m_cIM, m_cUF, m_flags);
    RuleProgramaCNPJ_IE_IM rule(&proposal, m_flags, FDController, MODE_MPF);
    rule.CheckCnpjIeIm();
  }
  // Must come before the store, which receives only the user type and so takes the registrations
  // from the model, and before the two queries below, which must see the new state.
  FDController->ProgramaCnpjIeIm(m_cCNPJ, m_cIE, m_cIM, m_cUF, m_flags);
  if (IsLive(m_eInstanceType) && FDController->DadosContribuinte_MFStore(m_eTipoUsuario) == 0) {
    m_eError = ERR_INT_GRAVACAO_MF;
    return 0;
  }
  const BOOL ie = FDController->DadosContribuinte_GetIEProgramado() == 1 ? 1 : 0;
  const BOOL im = FDController->DadosContribuinte_GetIMProgramado() == 1 ? 1 : 0;
  // These are the first totalizers of each kind, which follow the registrations; the second and
  // third are switched by the enable and disable commands. With an IE but no IM, 30, 33 and 36 are
  // enabled for ICMS and disabled for ISSQN.
  for (int index : {30, 33, 36}) {
    FDController->Totalizador_HabilitaICMS_NaoTributados(index, ie);
    FDController->Totalizador_HabilitaISSQN_NaoTributados(index, im);
  }
  FDController->Ext_SetImpressaoDocumentos(m_iHabilitaImpressaoDocumentos);
  return 1;
}

BOOL CmdProgramaCodificacaoGT::Fiscal() {
  // Refused before any change, so a command version above 1 leaves the coding word in force.
  if (m_iCmdVersion > 1) {
    m_eError = ERR_UNKNOWN;
    return 0;
  }
  FDController->CodificacaoGT_SetCodificacaoGT(m_cCodificacaoGT, 10);
  if (IsLive(m_eInstanceType) && FDController->CodGT_MFStore() == 0) {
    m_eError = ERR_INT_GRAVACAO_MF;
    return 0;
  }
  m_eError = ERR_NO_ERROR;
  return 1;
}

BOOL CmdProgramaNrSerie::Fiscal() {
  // Set in advance so that each early return below reports it; only the full path to the end
  // clears it.
  m_eError = ERR_INT_GRAVACAO_MF;
  char back[100];
  FiscalDataController* fdc = FDController;
  memset(back, 0, sizeof(back));
  fdc->DadosECF_SetMarca(m_cMarca);
  // Each field is read back and compared at its full fixed width, bytes after a terminator
  // included. A mismatch stops here, with the fields set so far left in the model.
  if (memcmp(fdc->DadosECF_GetMarca(back, sizeof(back)), m_cMarca, 15) != 0) return 0;
  // Cleared before each reading so that leftovers of the previous field cannot take part in the
  // comparison.
  memset(back, 0, sizeof(back));
  fdc->DadosECF_SetModelo(m_cModelo);
  if (memcmp(fdc->DadosECF_GetModelo(back, sizeof(back)), m_cModelo, 20) != 0) return 0;
  memset(back, 0, sizeof(back));
  fdc->DadosECF_SetTipoECF(m_cTipo);
  if (memcmp(fdc->DadosECF_GetTipoECF(back, sizeof(back)), m_cTipo, 7) != 0) return 0;
  memset(back, 0, sizeof(back));
  fdc->DadosECF_SetNrFabrECF(m_cSerial);
  if (memcmp(fdc->DadosECF_GetNrFabrECF(back, sizeof(back)), m_cSerial, 20) != 0) return 0;
  // The register is written once, after all four fields have been read back equal, so a mismatch
  // never reaches the fiscal memory.
  if (IsLive(m_eInstanceType) && fdc->DadosECF_MFStore() == 0) return 0;
  m_eError = ERR_NO_ERROR;
  return 1;
}
