// Identifiers shared by every component of the fiscal data model.
//
// Each saved component writes its part of the fiscal-data snapshot as a run
// of fields that begins with one of these identifiers; its Load refuses a
// part whose first field is not its own identifier.

#ifndef VELQARA_FISCALDATA_FISCAL_DATA_COMPONENTS_H_
#define VELQARA_FISCALDATA_FISCAL_DATA_COMPONENTS_H_

enum FISCALDATACOMPONENTS {
  FDC_FISCALDATA = 0,
  FDC_CONFIG = 1,
  FDC_DADOS_ECF = 2,
  FDC_DADOS_CONTRIB = 3,
  FDC_BASE_FP = 4,
  FDC_FORMAS_PAGTO = 5,
  FDC_INDICADORES = 6,
  FDC_JORNADA = 7,
  FDC_CONTADORES = 8,
  FDC_BASE_CONTABIL = 9,
  FDC_BASE_IMPOSTO = 10,
  FDC_TOTALIZADORES = 11,
  FDC_BASE_RG = 12,
  FDC_INFO_USUARIO = 13,
  FDC_REL_GERENCIAL = 14,
  FDC_CODIFICACAO_GT = 15,
  FDC_DADOS_PDV = 16,
  FDC_INFO_MFD = 17,
  FDC_DADOS_REIMP = 18,
  FDC_EXT = 19
};

// Presentation kind of a counter or an indicator; stored and saved, never
// interpreted.
enum Format : int { ALPHANUMERIC = 0, NUMERIC = 1, TIME_HOUR = 2 };

#endif  // VELQARA_FISCALDATA_FISCAL_DATA_COMPONENTS_H_
