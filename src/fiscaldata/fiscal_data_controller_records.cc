// The controller's access to the identification and configuration records:
// configuration, extension, taxpayer, re-print range, printer, point of
// sale, journal fill, GT coding word, flags and the last document kind.

#include <cstring>

#include "fiscaldata/fiscal_data_controller.h"

namespace {

// Character codes returned as int: 86 for 'V' and 32 for the space in ASCII.
constexpr int kFlagHorarioVerao = 'V';
constexpr int kFlagSemHorarioVerao = ' ';

// Only the exact value 1 selects the summer-time mark; another nonzero value, such as 2, gives the
// space.
int SummerTimeFlag(int a_bHorarioVerao) {
  return a_bHorarioVerao == 1 ? kFlagHorarioVerao : kFlagSemHorarioVerao;
}

// Copies min(maxsize, size) raw bytes without a terminator; the count.
int CopyRaw(char* aux, int maxsize, const unsigned char* raw, int size) {
  // With room for 10 bytes and a field of 40, 10 are copied and 10 is returned, so the caller
  // can't see from the count that the field was longer.
  int count = maxsize < size ? maxsize : size;
  // Zero and negative counts must leave before the cast below, where -1 would become an enormous
  // length for memcpy.
  if (aux == nullptr || count <= 0) return 0;
  std::memcpy(aux, raw, static_cast<size_t>(count));
  return count;
}

// Gives a null text the length 0 instead of handing it to strlen, which requires a valid string.
int TextLength(const char* text) {
  return text == nullptr ? 0 : static_cast<int>(std::strlen(text));
}

// This and the two helpers below serve both consumer records of the receipt, so the two sets of
// getters can't drift apart. They pass the field's fixed size as the source length, not the length
// of the text held.
char* CopyEndereco(DadosConsumidor* d, char* aux, int maxsize) {
  return FiscalDataController::Suporte_GetInfo(
      aux, maxsize, d->Getm_Endereco(), DadosConsumidor::m_Endereco_size);
}

char* CopyNome(DadosConsumidor* d, char* aux, int maxsize) {
  return FiscalDataController::Suporte_GetInfo(aux, maxsize, d->Getm_Nome(),
                                               DadosConsumidor::m_Nome_size);
}

char* CopyCPFCNPJ(DadosConsumidor* d, char* aux, int maxsize) {
  return FiscalDataController::Suporte_GetInfo(
      aux, maxsize, d->Getm_CNPJ_CPF(), DadosConsumidor::m_CNPJ_CPF_size);
}

// Replaces document number, name and address in one go. A null argument is still passed on, with
// length 0, so its setter runs as well. Mind the parameter order: address, name, document number,
// the reverse of the order they are stored in.
void SetConsumidor(DadosConsumidor* d, const char* a_sEndereco,
                   const char* a_sNome, const char* a_sCPFCNPJ) {
  d->Setm_CNPJ_CPF(a_sCPFCNPJ, TextLength(a_sCPFCNPJ));
  d->Setm_Nome(a_sNome, TextLength(a_sNome));
  d->Setm_Endereco(a_sEndereco, TextLength(a_sEndereco));
}

}  // namespace

// ---- Configuration ----

char* FiscalDataController::Conf_GetMoeda(char* a_sMoeda, int a_iSizeMoeda) {
  Config* config = m_FiscalDataModel->GetConfig();
  return Suporte_GetInfo(a_sMoeda, a_iSizeMoeda, config->Getm_SimboloMoeda(),
                         config->Getm_SimboloMoedaSize());
}

// A new currency symbol also runs ZeraGT. That happens only after the symbol was accepted; a
// refused one returns 0 before the total is touched.
int FiscalDataController::Conf_SetMoeda(const char* a_sMoeda) {
  if (!m_FiscalDataModel->GetConfig()->Setm_SimboloMoeda(a_sMoeda)) return 0;
  ZeraGT();
  return 1;
}

ETipoDeCabecalho FiscalDataController::Conf_GetTipoDeCabecalho() {
  return m_FiscalDataModel->GetConfig()->Get_TipoDeCabecalho();
}

void FiscalDataController::Conf_SetTipoDeCabecalho(ETipoDeCabecalho a_eTipo) {
  m_FiscalDataModel->GetConfig()->Set_TipoDeCabecalho(a_eTipo);
}

// The setting as stored, for callers that need the number; Conf_GetFlagHorarioVerao turns the same
// setting into its printable mark.
int FiscalDataController::Conf_GetHorarioVerao() {
  return m_FiscalDataModel->GetConfig()->Get_HorarioVerao();
}

void FiscalDataController::Conf_SetHorarioVerao(int a_bHorarioVerao) {
  m_FiscalDataModel->GetConfig()->Set_HorarioVerao(a_bHorarioVerao);
}

int FiscalDataController::Conf_IsBitmapEnabled() {
  return m_FiscalDataModel->GetConfig()->isBitmapHabilitado();
}

void FiscalDataController::Conf_EnableBitmap(int a_bHabilita) {
  m_FiscalDataModel->GetConfig()->setBitmapHabilitado(a_bHabilita);
}

int FiscalDataController::Conf_GetFlagHorarioVerao() {
  return SummerTimeFlag(Conf_GetHorarioVerao());
}

// Gathers item defaults from different places under one call: CRT and CREGTRIBISSQN belong to the
// taxpayer record, CINDRATISSQN is fixed, and the rest come from the configuration. Both setters
// below use the same split for the two taxpayer values, so a parameter moved here must be moved
// there too.
char* FiscalDataController::Conf_GetParDefaultItemCFe(EParItemCFe a_eParametro,
                                                      char* aux, int maxsize) {
  DadosContribuinte* contrib = m_FiscalDataModel->GetDadosContribuinte();
  Config* config = m_FiscalDataModel->GetConfig();
  switch (a_eParametro) {
    case CRT:
      return Suporte_GetInfo(aux, maxsize, contrib->Get_CRT(),
                             contrib->Get_CRT_Size());
    case CREGTRIBISSQN:
      return Suporte_GetInfo(aux, maxsize, contrib->Get_cRegTribISSQN(),
                             contrib->Get_cRegTribISSQN_Size());
    case CINDRATISSQN:
      // A constant answer; neither record is consulted.
      return Suporte_GetInfo(aux, maxsize, "S", 1);
    default: {
      char* value = config->GetParDefaultItemCFe(a_eParametro);
      // The configuration may have no value for a parameter. Null is then returned with aux left
      // unwritten, so callers must test the result before using the buffer.
      if (value == nullptr) return nullptr;
      return Suporte_GetInfo(aux, maxsize, value,
                             config->GetParDefaultItemCFeSize(a_eParametro));
    }
  }
}

// Text form. The two taxpayer parameters report 1 whatever the text was; for the others the result
// is the configuration's own, so only there can a refusal be seen.
int FiscalDataController::Conf_SetParDefaultItemCFe(EParItemCFe a_eParametro,
                                                    const char* a_sParametro) {
  DadosContribuinte* contrib = m_FiscalDataModel->GetDadosContribuinte();
  switch (a_eParametro) {
    case CRT:
      contrib->Set_CRT(a_sParametro);
      return 1;
    case CREGTRIBISSQN:
      contrib->Set_cRegTribISSQN(a_sParametro);
      return 1;
    default:
      return m_FiscalDataModel->GetConfig()->SetParDefaultItemCFe(a_eParametro,
                                                                  a_sParametro);
  }
}

// Number form, with the same routing and results as the text form. Overload resolution picks this
// one for a literal 0 and the text form for nullptr.
int FiscalDataController::Conf_SetParDefaultItemCFe(EParItemCFe a_eParametro,
                                                    int a_iParametro) {
  DadosContribuinte* contrib = m_FiscalDataModel->GetDadosContribuinte();
  switch (a_eParametro) {
    case CRT:
      contrib->Set_CRT(a_iParametro);
      return 1;
    case CREGTRIBISSQN:
      contrib->Set_cRegTribISSQN(a_iParametro);
      return 1;
    default:
      return m_FiscalDataModel->GetConfig()->SetParDefaultItemCFe(a_eParametro,
                                                                  a_iParametro);
  }
}

// ---- Extension ----

int FiscalDataController::Ext_GetImpressaoDocumentos() {
  return m_FiscalDataModel->GetExtension()->GetImpressaoDocumentos();
}

void FiscalDataController::Ext_SetImpressaoDocumentos(int a_bImprime) {
  m_FiscalDataModel->GetExtension()->SetImpressaoDocumentos(a_bImprime);
}

// ---- Consumer ----

char* FiscalDataController::DadosConsumidor_GetEndereco(char* aux,
                                                        int maxsize) {
  // The consumer belongs to the current receipt, not to the model, so the consumer methods below
  // need a receipt to exist: the pointer is followed without a test.
  return CopyEndereco(m_FiscalDataModel->GetCupom()->GetDadosConsumidor(), aux,
                      maxsize);
}

char* FiscalDataController::DadosConsumidor_GetNome(char* aux, int maxsize) {
  return CopyNome(m_FiscalDataModel->GetCupom()->GetDadosConsumidor(), aux,
                  maxsize);
}

char* FiscalDataController::DadosConsumidor_GetCPFCNPJ(char* aux,
                                                       int maxsize) {
  return CopyCPFCNPJ(m_FiscalDataModel->GetCupom()->GetDadosConsumidor(), aux,
                     maxsize);
}

int FiscalDataController::DadosConsumidor_GetProgramado() {
  return m_FiscalDataModel->GetCupom()
      ->GetDadosConsumidor()
      ->GetDados_Consumidor_Programado();
}

int FiscalDataController::DadosConsumidor_GetImprimeCabecalho() {
  return m_FiscalDataModel->GetCupom()
      ->GetDadosConsumidor()
      ->GetDados_Consumidor_ImprimeCabecalho();
}

// Takes no value: it can only be asked to set the mark that DadosConsumidor_GetImprimeCabecalho
// reads.
void FiscalDataController::DadosConsumidor_SetImprimeCabecalho() {
  m_FiscalDataModel->GetCupom()
      ->GetDadosConsumidor()
      ->SetDados_Consumidor_ImprimeCabecalho();
}

// The three texts are replaced together; to change one, pass the other two again. The 1 returned
// doesn't depend on what was given.
int FiscalDataController::DadosConsumidor_Set(const char* a_sEndereco,
                                              const char* a_sNome,
                                              const char* a_sCPFCNPJ) {
  SetConsumidor(m_FiscalDataModel->GetCupom()->GetDadosConsumidor(),
                a_sEndereco, a_sNome, a_sCPFCNPJ);
  return 1;
}

// Returns 0, while the consumer setters return 1, so this result must not be tested the way theirs
// are.
int FiscalDataController::DadosConsumidorCCD_Init() {
  m_FiscalDataModel->GetCupom()->GetDadosConsumidorCCD()->Init();
  return 0;
}

// The CCD methods work on the receipt's second consumer record, reached through
// GetDadosConsumidorCCD. Using the wrong accessor here would compile, as both records have the
// same type.
char* FiscalDataController::DadosConsumidorCCD_GetEndereco(char* aux,
                                                           int maxsize) {
  return CopyEndereco(m_FiscalDataModel->GetCupom()->GetDadosConsumidorCCD(),
                      aux, maxsize);
}

char* FiscalDataController::DadosConsumidorCCD_GetNome(char* aux,
                                                       int maxsize) {
  return CopyNome(m_FiscalDataModel->GetCupom()->GetDadosConsumidorCCD(), aux,
                  maxsize);
}

char* FiscalDataController::DadosConsumidorCCD_GetCPFCNPJ(char* aux,
                                                          int maxsize) {
  return CopyCPFCNPJ(m_FiscalDataModel->GetCupom()->GetDadosConsumidorCCD(),
                     aux, maxsize);
}

int FiscalDataController::DadosConsumidorCCD_GetProgramado() {
  return m_FiscalDataModel->GetCupom()
      ->GetDadosConsumidorCCD()
      ->GetDados_Consumidor_Programado();
}

// Shares SetConsumidor with DadosConsumidor_Set, so null texts and field order behave the same for
// both records.
int FiscalDataController::DadosConsumidorCCD_Set(const char* a_sEndereco,
                                                 const char* a_sNome,
                                                 const char* a_sCPFCNPJ) {
  SetConsumidor(m_FiscalDataModel->GetCupom()->GetDadosConsumidorCCD(),
                a_sEndereco, a_sNome, a_sCPFCNPJ);
  return 1;
}

// ---- Taxpayer ----

char* FiscalDataController::DadosContribuinte_GetCNPJ(char* aux, int maxsize) {
  // The taxpayer's data is split in two: registration numbers and state come from
  // DadosContribuinte, while address and names further down come from InfoUsuario.
  DadosContribuinte* d = m_FiscalDataModel->GetDadosContribuinte();
  return Suporte_GetInfo(aux, maxsize, d->Getm_CNPJ(), d->Getm_CNPJ_size());
}

char* FiscalDataController::DadosContribuinte_GetIE(char* aux, int maxsize) {
  DadosContribuinte* d = m_FiscalDataModel->GetDadosContribuinte();
  return Suporte_GetInfo(aux, maxsize, d->Getm_IE(), d->Getm_IE_size());
}

char* FiscalDataController::DadosContribuinte_GetIM(char* aux, int maxsize) {
  DadosContribuinte* d = m_FiscalDataModel->GetDadosContribuinte();
  return Suporte_GetInfo(aux, maxsize, d->Getm_IM(), d->Getm_IM_size());
}

char* FiscalDataController::DadosContribuinte_GetUF(char* aux, int maxsize) {
  DadosContribuinte* d = m_FiscalDataModel->GetDadosContribuinte();
  return Suporte_GetInfo(aux, maxsize, d->getUF(), d->getUF_size());
}

int FiscalDataController::DadosContribuinte_GetCNPJProgramado() {
  return m_FiscalDataModel->GetDadosContribuinte()->GetCNPJProgramado();
}

int FiscalDataController::DadosContribuinte_GetIEProgramado() {
  return m_FiscalDataModel->GetDadosContribuinte()->GetIEProgramado();
}

int FiscalDataController::DadosContribuinte_GetIMProgramado() {
  return m_FiscalDataModel->GetDadosContribuinte()->GetIMProgramado();
}

char* FiscalDataController::DadosContribuinte_GetEndereco(char* aux,
                                                          int maxsize) {
  // Read from InfoUsuario, so a change made by ProgramaCnpjIeIm does not pass through here;
  // DadosContribuinte_SetInfo is the call that writes it.
  InfoUsuario* info = m_FiscalDataModel->GetInfoUsuario();
  return Suporte_GetInfo(aux, maxsize, info->GetEndereco(),
                         info->GetEnderecoSize());
}

char* FiscalDataController::DadosContribuinte_GetNomeFantasia(char* aux,
                                                              int maxsize) {
  InfoUsuario* info = m_FiscalDataModel->GetInfoUsuario();
  return Suporte_GetInfo(aux, maxsize, info->GetNomeFantasia(),
                         info->GetNomeFantasiaSize());
}

char* FiscalDataController::DadosContribuinte_GetRazaoSocial(char* aux,
                                                             int maxsize) {
  InfoUsuario* info = m_FiscalDataModel->GetInfoUsuario();
  return Suporte_GetInfo(aux, maxsize, info->GetRazaoSocial(),
                         info->GetRazaoSocialSize());
}

// The raw getters return a byte count, not a pointer. The bytes carry no added terminator, so the
// caller must keep the count and not treat the buffer as text. A null buffer or a size of zero or
// less gives 0.
int FiscalDataController::DadosContribuinte_GetRawEndereco(char* aux,
                                                           int maxsize) {
  InfoUsuario* info = m_FiscalDataModel->GetInfoUsuario();
  return CopyRaw(aux, maxsize, info->GetRawEndereco(),
                 info->GetRawEnderecoSize());
}

int FiscalDataController::DadosContribuinte_GetRawNomeFantasia(char* aux,
                                                               int maxsize) {
  InfoUsuario* info = m_FiscalDataModel->GetInfoUsuario();
  return CopyRaw(aux, maxsize, info->GetRawNomeFantasia(),
                 info->GetRawNomeFantasiaSize());
}

int FiscalDataController::DadosContribuinte_GetRawRazaoSocial(char* aux,
                                                              int maxsize) {
  InfoUsuario* info = m_FiscalDataModel->GetInfoUsuario();
  return CopyRaw(aux, maxsize, info->GetRawRazaoSocial(),
                 info->GetRawRazaoSocialSize());
}

// All three parameters have the same type, so swapped arguments compile. The legal name comes
// before the trade name here, and each text goes to its own save call.
int FiscalDataController::DadosContribuinte_SetInfo(const char* Endereco,
                                                     const char* RazaoSocial,
                                                     const char* NomeFantasia) {
  InfoUsuario* info = m_FiscalDataModel->GetInfoUsuario();
  info->SaveEndereco(Endereco);
  info->SaveRazaoSocial(RazaoSocial);
  info->SaveNomeFantasia(NomeFantasia);
  return 1;
}

// The raw setters refuse only a null buffer, with 0. The size goes on as given, so it must match
// the bytes that buf really holds.
int FiscalDataController::DadosContribuinte_SetRawEndereco(
    const unsigned char* buf, int bufsize) {
  if (buf == nullptr) return 0;
  m_FiscalDataModel->GetInfoUsuario()->SaveRawEndereco(buf, bufsize);
  return 1;
}

int FiscalDataController::DadosContribuinte_SetRawRazaoSocial(
    const unsigned char* buf, int bufsize) {
  // Returns before InfoUsuario is asked for anything, so a null buffer leaves the stored name as
  // it was.
  if (buf == nullptr) return 0;
  m_FiscalDataModel->GetInfoUsuario()->SaveRawRazaoSocial(buf, bufsize);
  return 1;
}

int FiscalDataController::DadosContribuinte_SetRawNomeFantasia(
    const unsigned char* buf, int bufsize) {
  if (buf == nullptr) return 0;
  m_FiscalDataModel->GetInfoUsuario()->SaveRawNomeFantasia(buf, bufsize);
  return 1;
}

int FiscalDataController::DadosContribuinte_SetLogomarca(const char* a_sLogo) {
  return m_FiscalDataModel->GetInfoUsuario()->SetLogomarca(a_sLogo);
}

// Hands on the pointer that InfoUsuario returns; unlike the text getters, there is no caller
// buffer and no size to go by.
char* FiscalDataController::DadosContribuinte_GetLogomarca() {
  return m_FiscalDataModel->GetInfoUsuario()->GetLogomarca();
}

// The argument is the destination: it is filled from the model's record and must not be null.
// ProgramaCnpjIeIm uses the same Set in the opposite direction.
int FiscalDataController::DadosContribuinte_Get(
    DadosContribuinte* dadosContribuinte) {
  dadosContribuinte->Set(m_FiscalDataModel->GetDadosContribuinte());
  return 1;
}

// Builds a complete record from the five texts and sets it in one call, so the fields change as a
// group and none can be left out.
int FiscalDataController::ProgramaCnpjIeIm(const char* cnpj, const char* ie,
                                           const char* im, const char* uf,
                                           const char* flgs) {
  // Lives only until this method returns, so Set has to take the contents and must never keep the
  // pointer.
  const DadosContribuinte novo(cnpj, ie, im, uf, flgs);
  m_FiscalDataModel->GetDadosContribuinte()->Set(&novo);
  return 1;
}

// ---- Re-print range ----

int FiscalDataController::DadosReimpressao_GetCOOInicial() {
  return m_FiscalDataModel->GetDadosReimpressao()->GetCOOInicial();
}

int FiscalDataController::DadosReimpressao_GetCOOFinal() {
  return m_FiscalDataModel->GetDadosReimpressao()->GetCOOFinal();
}

RtcAbsoluteTime FiscalDataController::DadosReimpressao_GetData() {
  return m_FiscalDataModel->GetDadosReimpressao()->GetData();
}

int FiscalDataController::DadosReimpressao_GetHorarioVerao() {
  return m_FiscalDataModel->GetDadosReimpressao()->GetHorarioVerao();
}

// The two ends of the range are set by separate calls. Between them the record pairs a new start
// with the previous end, so set both before the range is used.
void FiscalDataController::DadosReimpressao_SetCOOInicial(int a_iCOO) {
  m_FiscalDataModel->GetDadosReimpressao()->SetCOOInicial(a_iCOO);
}

void FiscalDataController::DadosReimpressao_SetCOOFinal(int a_iCOO) {
  m_FiscalDataModel->GetDadosReimpressao()->SetCOOFinal(a_iCOO);
}

// Date and summer-time setting travel together because the flag describes that date, not the
// present configuration. Conf_SetHorarioVerao has no part in it.
void FiscalDataController::DadosReimpressao_SetData(RtcAbsoluteTime a_Data,
                                                    int a_bHorarioVerao) {
  m_FiscalDataModel->GetDadosReimpressao()->SetData(a_Data, a_bHorarioVerao);
}

// Same mark as Conf_GetFlagHorarioVerao, but taken from the setting saved with the re-print date.
int FiscalDataController::DadosReimpressao_GetFlagHorarioVerao() {
  return SummerTimeFlag(DadosReimpressao_GetHorarioVerao());
}

// ---- Printer ----

char* FiscalDataController::DadosECF_GetMarca(char* aux, int maxsize) {
  // The printer getters pair each field with the size its own accessor reports. When adding one,
  // take both from the same field, since a mismatched size would still compile.
  DadosECF* d = m_FiscalDataModel->GetDadosECF();
  return Suporte_GetInfo(aux, maxsize, d->Getm_sMarca(), d->Getm_sMarcaSize());
}

char* FiscalDataController::DadosECF_GetModelo(char* aux, int maxsize) {
  DadosECF* d = m_FiscalDataModel->GetDadosECF();
  return Suporte_GetInfo(aux, maxsize, d->Getm_sModelo(),
                         d->Getm_sModeloSize());
}

char* FiscalDataController::DadosECF_GetTipoECF(char* aux, int maxsize) {
  DadosECF* d = m_FiscalDataModel->GetDadosECF();
  return Suporte_GetInfo(aux, maxsize, d->Getm_sTipo(), d->Getm_sTipoSize());
}

char* FiscalDataController::DadosECF_GetNrFabrECF(char* aux, int maxsize) {
  DadosECF* d = m_FiscalDataModel->GetDadosECF();
  return Suporte_GetInfo(aux, maxsize, d->Getm_sNumSerie(),
                         d->Getm_sNumSerieSize());
}

char* FiscalDataController::DadosECF_GetVersaoSB(char* aux, int maxsize) {
  DadosECF* d = m_FiscalDataModel->GetDadosECF();
  return Suporte_GetInfo(aux, maxsize, d->Getm_sVersao(),
                         d->Getm_sVersaoSize());
}

char* FiscalDataController::DadosECF_GetNrOrdemSeq(char* aux, int maxsize) {
  DadosECF* d = m_FiscalDataModel->GetDadosECF();
  return Suporte_GetInfo(aux, maxsize, d->Getm_sNrOrdemSeq(),
                         d->Getm_sNrOrdemSeqSize());
}

// The printer setters pass a fixed field size, not the length of the text, so the size says
// nothing about how long the caller's text is. They return 1 in every case.
int FiscalDataController::DadosECF_SetMarca(const char* a_sMarca) {
  m_FiscalDataModel->GetDadosECF()->Setm_sMarca(a_sMarca, SIZE_FAB_MARCA);
  return 1;
}

int FiscalDataController::DadosECF_SetModelo(const char* a_sModelo) {
  m_FiscalDataModel->GetDadosECF()->Setm_sModelo(a_sModelo, SIZE_FAB_MODELO);
  return 1;
}

int FiscalDataController::DadosECF_SetTipoECF(const char* a_sTipo) {
  m_FiscalDataModel->GetDadosECF()->Setm_sTipo(a_sTipo, SIZE_FAB_TIPO);
  return 1;
}

int FiscalDataController::DadosECF_SetNrFabrECF(const char* a_sNrFabr) {
  m_FiscalDataModel->GetDadosECF()->Setm_sNumSerie(a_sNrFabr, SIZE_FAB_SERIE);
  return 1;
}

// The exception among the printer setters: here the caller supplies the size.
int FiscalDataController::DadosECF_SetVersaoSB(const char* a_sVersaoSB,
                                               int a_iSize) {
  m_FiscalDataModel->GetDadosECF()->Setm_sVersao(a_sVersaoSB, a_iSize);
  return 1;
}

int FiscalDataController::DadosECF_SetNrOrdemSeq(const char* a_sNrOrdemSeq) {
  m_FiscalDataModel->GetDadosECF()->Setm_sNrOrdemSeq(a_sNrOrdemSeq,
                                                     SIZE_FAB_ORD_SEQ);
  return 1;
}

int FiscalDataController::DadosECF_GetDadosECFProgramado() {
  return m_FiscalDataModel->GetDadosECF()->Getm_bDadosECFProgramado();
}

// ---- Point of sale ----

char* FiscalDataController::DadosPDV_GetLoja(char* aux, int maxsize) {
  // The point-of-sale record fills the caller's buffer itself, so these getters don't go through
  // Suporte_GetInfo and the returned pointer is whatever the record gives back.
  return m_FiscalDataModel->GetDadosPDV()->Getm_sNrLoja(aux, maxsize);
}

char* FiscalDataController::DadosPDV_GetIdAplicativo(char* aux, int maxsize) {
  return m_FiscalDataModel->GetDadosPDV()->Getm_sIdentificacaoAplicativo(
      aux, maxsize);
}

char* FiscalDataController::DadosPDV_GetNomeOperador(char* aux, int maxsize) {
  return m_FiscalDataModel->GetDadosPDV()->Getm_sNomeOperador(aux, maxsize);
}

// The point-of-sale setters take the size from the caller and report 1 without looking at the
// text.
int FiscalDataController::DadosPDV_SetNumeroLoja(const char* a_sLoja,
                                                 int a_iSize) {
  m_FiscalDataModel->GetDadosPDV()->Setm_sNrLoja(a_sLoja, a_iSize);
  return 1;
}

int FiscalDataController::DadosPDV_SetNomeOperador(const char* a_sNome,
                                                   int a_iSize) {
  m_FiscalDataModel->GetDadosPDV()->Setm_sNomeOperador(a_sNome, a_iSize);
  return 1;
}

int FiscalDataController::DadosPDV_SetIdAplicativo(const char* a_sId,
                                                   int a_iSize) {
  m_FiscalDataModel->GetDadosPDV()->Setm_sIdentificacaoAplicativo(a_sId,
                                                                  a_iSize);
  return 1;
}

// ---- Journal fill ----

uint32_t FiscalDataController::InfoMFD_GetTamanhoMFD() {
  return m_FiscalDataModel->GetInfoMFD()->GetSizeMFD();
}

uint32_t FiscalDataController::InfoMFD_GetEspacoLivreMFD() {
  return m_FiscalDataModel->GetInfoMFD()->GetFreeSpaceMFD();
}

// The percentage is kept as a whole number of hundredths: a stored 5025 reads as 50.25. Dividing
// by 100.0 and not 100 is what keeps the decimals.
double FiscalDataController::InfoMFD_GetPercentualLivreMFD() {
  return m_FiscalDataModel->GetInfoMFD()->GetFreePercentage() / 100.0;
}

void FiscalDataController::InfoMFD_SetPercentualLivreMFD(double a_dPercentual) {
  const double hundredths = a_dPercentual * 100.0;
  // Out-of-range values would make the conversion undefined.
  const uint32_t stored =
      hundredths > 0.0 && hundredths < 4294967295.0
          ? static_cast<uint32_t>(hundredths)
          : 0;
  m_FiscalDataModel->GetInfoMFD()->SetFreePercentage(stored);
}

// Works out the free share from fresh readings and stores it for InfoMFD_GetPercentualLivreMFD,
// which only returns the stored figure. Until this runs again, that figure does not follow the
// journal.
void FiscalDataController::InfoMFD_RefreshPercentualLivreMFD() {
  InfoMFD* info = m_FiscalDataModel->GetInfoMFD();
  // Without the journal logger service both read 4294967277 (-19).
  const uint32_t size = info->ReadSizeMFD();
  const uint32_t free_space = info->ReadFreeSpaceMFD();
  if (size == 0) {
    // A volume of no size has no free percentage (no division by zero).
    info->SetFreePercentage(0);
    return;
  }
  // Both operands are converted before the division, since whole-number division would give 0
  // whenever free space is below the size. With 1000 free of 4000 the result is 25.0, stored as
  // 2500.
  InfoMFD_SetPercentualLivreMFD(static_cast<double>(free_space) /
                                static_cast<double>(size) * 100.0);
}

// ---- GT coding word ----

char* FiscalDataController::CodificacaoGT_GetGTcodificado(
    char* a_sGTCodificado, int a_iSizeGTCodificado) {
  // The total is fetched at the moment of the call, so the coded text reflects the GT as it stands
  // now and not as it was when the coding word was set.
  return m_FiscalDataModel->GetCodificacaoGT()->Getm_sGTCodificado(
      Totalizador_GetGT(), a_sGTCodificado, a_iSizeGTCodificado);
}

// Codes a value the caller supplies, where CodificacaoGT_GetGTcodificado codes the running total.
// The result is the caller's own output pointer, whatever the coding call did, so it can't be used
// to detect a failure.
char* FiscalDataController::CodificacaoGT_GetValorCodificado(
    const char* a_sValor, int a_iSizeValor, char* a_sValorCodificado,
    int a_iSizeValorCodificado) {
  m_FiscalDataModel->GetCodificacaoGT()->Getm_sValorCodificado(
      a_sValor, a_iSizeValor, a_sValorCodificado, a_iSizeValorCodificado);
  return a_sValorCodificado;
}

char* FiscalDataController::CodificacaoGT_GetCodificacaoGT(char* a_sOut,
                                                           int a_iSize) {
  return m_FiscalDataModel->GetCodificacaoGT()->Getm_sCodificacaoGT(a_sOut,
                                                                    a_iSize);
}

// Passes the record's own result back, unlike many setters above that answer 1 regardless, so it
// is worth testing.
int FiscalDataController::CodificacaoGT_SetCodificacaoGT(const char* a_sValor,
                                                         int a_iSize) {
  return m_FiscalDataModel->GetCodificacaoGT()->Setm_sCodificacaoGT(a_sValor,
                                                                    a_iSize);
}

RtcAbsoluteTime FiscalDataController::CodificacaoGT_GetDataHoraGravacao() {
  return m_FiscalDataModel->GetCodificacaoGT()->Getm_DataHoraGravacao();
}

int FiscalDataController::CodificacaoGT_GetProgramado() {
  return m_FiscalDataModel->GetCodificacaoGT()->Getm_bGTProgramado();
}

// ---- Flags and the last document ----

int FiscalDataController::SetFlag(FISCALDATA_FLAG_INDEX a_Flag, int a_Value) {
  // Flags and the last document kind are held by the model directly, with no record in between.
  // The result is the model's own.
  return m_FiscalDataModel->SetFlag(a_Flag, a_Value);
}

int FiscalDataController::GetFlag(FISCALDATA_FLAG_INDEX a_Flag) {
  return m_FiscalDataModel->GetFlag(a_Flag);
}

void FiscalDataController::SetTipoUltimoDocumentoImpresso(
    TIPO_DOCUMENTO a_Tipo) {
  m_FiscalDataModel->SetTipoUltimoDocumento(a_Tipo);
}

TIPO_DOCUMENTO FiscalDataController::GetTipoUltimoDocumentoImpresso() {
  return m_FiscalDataModel->GetTipoUltimoDocumento();
}
