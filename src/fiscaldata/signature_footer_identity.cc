// The information footer's identity read from the printer's live model.

#include "fiscaldata/fiscal_data_controller.h"
#include "platform/services/signature.h"

// Reads each text through a controller initialised here for this call. Every getter receives the
// size of its own field, so a field resized in the record needs no change here. FileXML zeroes the
// record beforehand and forces the terminators afterwards.
void SignatureFooterIdentityFromLiveModel(SignatureFooterIdentity* out) {
  FiscalDataController controller;
  controller.Init(nullptr);
  controller.DadosECF_GetModelo(out->Modelo, sizeof(out->Modelo));
  controller.DadosECF_GetTipoECF(out->Tipo, sizeof(out->Tipo));
  controller.DadosECF_GetNrFabrECF(out->Fab, sizeof(out->Fab));
  controller.DadosECF_GetVersaoSB(out->VersaoSB, sizeof(out->VersaoSB));
  controller.DadosContribuinte_GetCNPJ(out->CNPJ, sizeof(out->CNPJ));
  controller.DadosContribuinte_GetIE(out->IE, sizeof(out->IE));
  controller.DadosContribuinte_GetIM(out->IM, sizeof(out->IM));
}
