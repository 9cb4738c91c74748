// The controller's access to the document signature code: the block is
// built from the bound model and signed by the signature service.
#include "fiscaldata/assinatura_doc.h"
#include "fiscaldata/fiscal_data_controller.h"

BOOL FiscalDataController::AssinaturaDigital_Get(char* a_cBufferOut,
                                                 RtcAbsoluteTime a_dtExecStart,
                                                 Financial a_valorTotal) {
  const int status = static_cast<int>(m_FiscalDataModel->GetCupom()->GetStatus());
  return ::AssinaturaDigital_Get(this, status, a_cBufferOut, a_dtExecStart,
                                 a_valorTotal);
}

int FiscalDataController::AssinaturaDigital_GetCodigoBarras(
    char* a_cCodBarras1, char* a_cCodBarras2, const char* a_cAssinaturaDigital) {
  return ::AssinaturaDigital_GetCodigoBarras(a_cCodBarras1, a_cCodBarras2,
                                             a_cAssinaturaDigital);
}

int FiscalDataController::AssinaturaDigital_GetBase64(
    char* a_cBufferOut, const char* a_cAssinaturaDigital) {
  return ::AssinaturaDigital_GetBase64(a_cBufferOut, a_cAssinaturaDigital);
}
