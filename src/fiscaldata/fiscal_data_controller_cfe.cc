// The controller's CF-e operations: the CF-e data of the model, the items'
// CF-e complements and the search key with its check digits.

#include <cstring>

#include "fiscaldata/chave_de_busca.h"
#include "fiscaldata/fiscal_data_controller.h"

namespace {

// The sizes compared with this constant are buffer sizes, not string lengths: a caller passes 45
// for a key of 44 characters.
constexpr int kChaveSize = CFeData::kChaveDeBuscaCFeSize;  // 44 and a NUL

}  // namespace

// Returns 0 in every case, so the result says nothing about success, unlike the setters below,
// where 0 is a refusal.
int FiscalDataController::CFe_CFeDataInit() {
  m_FiscalDataModel->GetCFeData()->Init();
  return 0;
}

// A null pointer asks for the number to be derived from the current COO counter, and the size
// argument is then ignored. A number supplied by the caller must have exactly the size of the
// field, or 0 is returned and the stored number stays as it was.
int FiscalDataController::CFe_SetRandomNumberCFe(const char* a_sRandomNumberCFe,
                                                 int a_iRandomNumberSize) {
  CFeData* cfe = m_FiscalDataModel->GetCFeData();
  if (a_sRandomNumberCFe == nullptr) {
    char numero[CFeData::m_nRandomNumberCFeSize];
    velqara::DocumentNumberFromCOO(Contador_Get(COUNTER_COO), numero);
    return cfe->SetRandomNumberCFe(numero, sizeof(numero));
  }
  if (a_iRandomNumberSize != CFeData::m_nRandomNumberCFeSize) return 0;
  return cfe->SetRandomNumberCFe(a_sRandomNumberCFe, a_iRandomNumberSize);
}

char* FiscalDataController::CFe_GetRandomNumberCFe(char* aux, int maxsize) {
  CFeData* cfe = m_FiscalDataModel->GetCFeData();
  return Suporte_GetInfo(aux, maxsize, cfe->GetRandomNumberCFe(),
                         cfe->GetRandomNumberCFeSize());
}

// Builds the key into the caller's buffer and does not store it; CFe_SetChaveDeBusca and
// Cupom_SetChaveDeBusca do that. The document number is read from the CF-e data, so
// CFe_SetRandomNumberCFe has to run first.
char* FiscalDataController::CFe_GenerateChaveDeBusca(char* a_sChaveDeBuscaCFe,
                                                     int a_iChaveDeBuscaCFeSize) {
  // The buffer must be exactly the key size; a larger one is refused with null as well.
  if (a_sChaveDeBuscaCFe == nullptr || a_iChaveDeBuscaCFeSize != kChaveSize) {
    return nullptr;
  }
  char serial[23];
  // Clearing the buffer gives the bytes the serial number does not fill a known value, so a
  // shorter serial is followed by NULs.
  std::memset(serial, 0, sizeof(serial));
  DadosECF_GetNrFabrECF(serial, sizeof(serial));
  char numero[CFeData::m_nRandomNumberCFeSize];
  CFe_GetRandomNumberCFe(numero, sizeof(numero));
  // The inputs are read from the controller at the moment of the call. The counter used here is
  // the CCF, while a derived document number comes from the COO, so the key should be built while
  // both still belong to the receipt being signed. The date is the opening date of the receipt,
  // not the current time.
  return velqara::BuildChaveDeBusca(a_sChaveDeBuscaCFe, serial,
                                    Contador_Get(COUNTER_CCF),
                                    Cupom_GetDataAberturaCupomFiscal(), numero);
}

int FiscalDataController::CFe_Modulo11(const char* String) {
  return velqara::Modulo11(String);
}

// The size is not compared with kChaveSize here but passed on for the check routine to judge.
int FiscalDataController::CFe_CheckDVChaveDeBusca(
    const char* a_sChaveDeBuscaCFe, int a_iChaveDeBuscaCFeSize) {
  return velqara::CheckChaveDeBusca(a_sChaveDeBuscaCFe, a_iChaveDeBuscaCFeSize);
}

int FiscalDataController::CFe_SetChaveDeBusca(const char* a_sChave,
                                              int a_iSize) {
  // Tests the pointer and the size and nothing else; the check digits are the business of
  // CFe_CheckDVChaveDeBusca.
  if (a_sChave == nullptr || a_iSize != kChaveSize) return 0;
  return m_FiscalDataModel->GetCFeData()->SetChaveDeBuscaCFe(a_sChave, a_iSize);
}

char* FiscalDataController::CFe_GetChaveDeBusca(char* aux, int maxsize) {
  CFeData* cfe = m_FiscalDataModel->GetCFeData();
  return Suporte_GetInfo(aux, maxsize, cfe->GetChaveDeBuscaCFe(),
                         cfe->GetChaveDeBuscaSize());
}

// The receipt holds a key of its own, apart from the one in the CF-e data. Setting one here does
// not set the other, so a caller who needs both must make both calls.
int FiscalDataController::Cupom_SetChaveDeBusca(const char* a_sChave,
                                                int a_iSize) {
  if (a_sChave == nullptr || a_iSize != kChaveSize) return 0;
  return m_FiscalDataModel->GetCupom()->SetChaveDeBusca(a_sChave, a_iSize);
}

char* FiscalDataController::Cupom_GetChaveDeBusca(char* aux, int maxsize) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  return Suporte_GetInfo(aux, maxsize, cupom->GetChaveDeBusca(),
                         cupom->GetChaveDeBuscaSize());
}

char* FiscalDataController::CFe_GetVersaoLeiauteCFeNormal(char* aux,
                                                          int maxsize) {
  CFeData* cfe = m_FiscalDataModel->GetCFeData();
  return Suporte_GetInfo(aux, maxsize, cfe->GetVersaoLeiauteCFeNormal(),
                         cfe->GetVersaoLeiauteCFeNormalSize());
}

char* FiscalDataController::CFe_GetVersaoLeiauteCFeCancelamento(char* aux,
                                                                int maxsize) {
  CFeData* cfe = m_FiscalDataModel->GetCFeData();
  return Suporte_GetInfo(aux, maxsize, cfe->GetVersaoLeiauteCFeCancelamento(),
                         cfe->GetVersaoLeiauteCFeCancelamentoSize());
}

char* FiscalDataController::CFe_GetCodigoModeloDocFiscal(char* aux,
                                                         int maxsize) {
  CFeData* cfe = m_FiscalDataModel->GetCFeData();
  return Suporte_GetInfo(aux, maxsize, cfe->GetCodigoModeloDocFiscal(),
                         cfe->GetCodigoModeloDocFiscalSize());
}

// The item index and the content go to the receipt untested, and its result is returned as it is.
int FiscalDataController::Cupom_SetParItemCFe(uint32_t a_nIndex,
                                              EParItemCFe a_eParItemCFe,
                                              const char* a_sContent) {
  return m_FiscalDataModel->GetCupom()->SetParItemCFe(a_nIndex, a_eParItemCFe,
                                                      a_sContent);
}

char* FiscalDataController::Cupom_GetParItemCFe(uint32_t a_nIndex,
                                                EParItemCFe a_eParItemCFe,
                                                char* a_sContent, int size) {
  Cupom* cupom = m_FiscalDataModel->GetCupom();
  const char* field = cupom->GetParItemCFe(a_nIndex, a_eParItemCFe);
  // When the receipt has no such field for the item, the width is taken as 0 and the size is not
  // asked for, so a null field is never paired with a nonzero width.
  int width = field == nullptr ? 0
                               : cupom->GetParItemCFeSize(a_nIndex, a_eParItemCFe);
  return Suporte_GetInfo(a_sContent, size, field, width);
}

void FiscalDataController::Cupom_InitItemComplementoCfe() {
  m_FiscalDataModel->GetCupom()->InitItemComplementoCfe();
}

// This overload hands the receipt a complement supplied by the caller, while the one without
// arguments leaves the choice to the receipt.
void FiscalDataController::Cupom_InitItemComplementoCfe(
    ItemComplementoCfe* a_iCompl) {
  m_FiscalDataModel->GetCupom()->InitItemComplementoCfe(a_iCompl);
}

// Reads the flag kept by the receipt; the controller holds no copy of it.
int FiscalDataController::Cupom_ItemComplementoCfeIsReady() {
  return m_FiscalDataModel->GetCupom()->Getm_ItemComplementoCfeIsReady();
}
