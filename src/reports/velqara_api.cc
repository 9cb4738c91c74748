// The exported C functions: each forwards to its entry point in
// reports/entry_points.h. A function is defined here (and so exported)
// only once its pipeline works.
#include "velqara.h"

#include "reports/call_frame.h"
#include "reports/cfe_xml_export.h"
#include "reports/cotepe_manager.h"
#include "reports/entry_points.h"
#include "reports/sintegra_manager.h"
#include "reports/sped_manager.h"

namespace {

// The library's load and unload hooks.
__attribute__((constructor)) void velqara_init() {
  velqara::LogLibraryAttach();
}

__attribute__((destructor)) void velqara_finalize() {
  velqara::LogLibraryDetach();
}

// A type-E entry point run with the type-E record writer.
typedef int (*TipoEEntry)(const char*, const char*, const char*, const char*,
                          const char*, const char*, const char*,
                          velqara::TipoEWriter&);
int WithCotepeWriter(TipoEEntry entry, const char* mfd, const char* mf,
                     const char* report, const char* ini, const char* fin,
                     const char* cmd, const char* key) {
  velqara::CotepeWriter writer;
  return entry(mfd, mf, report, ini, fin, cmd, key, writer);
}

}  // namespace

extern "C" {

int VelqGetVersao(char* ver) { return velqara::api::GetVersao(ver); }

int VelqLeituraPDF417(const char* strPorta, const char* strMfdFileName) {
  return velqara::api::LeituraPDF417(strPorta, strMfdFileName);
}

int VelqValidate(const char* strMfdTdmFileName, const char* strKeyName) {
  return velqara::api::Validate(strMfdTdmFileName, strKeyName);
}

int VelqLeituraAssinaturaDoc(const char* strCodificada, const char* strModulo,
                             const char* strExpoente, char* strCnpj,
                             char* strCOO, char* strDataInicial,
                             char* strNrFab, char* strValorDoc) {
  return velqara::api::LeituraAssinaturaDoc(strCodificada, strModulo,
                                            strExpoente, strCnpj, strCOO,
                                            strDataInicial, strNrFab,
                                            strValorDoc);
}

int VelqGeraInfoArquivoMfdTdm(const char* strMfdTdmFileName,
                              const char* strReportFileName) {
  return velqara::api::GeraInfoArquivoMfdTdm(strMfdTdmFileName,
                                             strReportFileName);
}

int VelqGeraDiagnosticoFitaDetalhe(const char* strFDFileName,
                                   const char* strReportFileName) {
  return velqara::api::GeraDiagnosticoFitaDetalhe(strFDFileName,
                                                  strReportFileName);
}

int VelqGeraTxtTotal(const char* strMfdTdmFileName,
                     const char* strReportFileName, const char* printerKey) {
  return velqara::api::GeraTxtTotal(strMfdTdmFileName, strReportFileName,
                                    printerKey, velqara::LibraryTextReports());
}

int VelqGeraTxtPorCOO(const char* strMfdTdmFileName,
                      const char* strReportFileName, int initialCOO,
                      int finalCOO, const char* printerKey) {
  return velqara::api::GeraTxtPorCOO(strMfdTdmFileName, strReportFileName,
                                     initialCOO, finalCOO, printerKey,
                                     velqara::LibraryTextReports());
}

int VelqGeraTxtPorCRZ(const char* strMfdTdmFileName,
                      const char* strReportFileName, int initialCRZ,
                      int finalCRZ, const char* printerKey) {
  return velqara::api::GeraTxtPorCRZ(strMfdTdmFileName, strReportFileName,
                                     initialCRZ, finalCRZ, printerKey,
                                     velqara::LibraryTextReports());
}

int VelqGeraTxtPorData(const char* strMfdTdmFileName,
                       const char* strReportFileName, const char* initialDate,
                       const char* finalDate, const char* printerKey) {
  return velqara::api::GeraTxtPorData(strMfdTdmFileName, strReportFileName,
                                      initialDate, finalDate, printerKey,
                                      velqara::LibraryTextReports());
}

int VelqGeraTxtMFPorCRZ(const char* strMfFileName,
                        const char* strReportFileName, int initialCRZ,
                        int finalCRZ, int relType) {
  return velqara::api::GeraTxtMFPorCRZ(strMfFileName, strReportFileName,
                                       initialCRZ, finalCRZ, relType,
                                       velqara::LibraryTextReports());
}

int VelqGeraTxtMFPorData(const char* strMfFileName,
                         const char* strReportFileName,
                         const char* initialDate, const char* finalDate,
                         int relType) {
  return velqara::api::GeraTxtMFPorData(strMfFileName, strReportFileName,
                                        initialDate, finalDate, relType,
                                        velqara::LibraryTextReports());
}

int VelqFindDateDownloadCOO(const char* strMfdTdmFileName,
                            const char* initialCOO, const char* finalCOO,
                            char* initialDate, char* finalDate) {
  return velqara::api::FindDateDownloadCOO(strMfdTdmFileName, initialCOO,
                                           finalCOO, initialDate, finalDate,
                                           velqara::LibraryTextReports());
}

int VelqFindDateDownloadCRZ(const char* strMfdTdmFileName,
                            const char* initialCRZ, const char* finalCRZ,
                            char* initialDate, char* finalDate) {
  return velqara::api::FindDateDownloadCRZ(strMfdTdmFileName, initialCRZ,
                                           finalCRZ, initialDate, finalDate,
                                           velqara::LibraryTextReports());
}

int VelqGeraXmlCfePorCOO(const char* strMfdTdmFileName, const char* strFolder,
                         int initialCOO, int finalCOO, const char* printerKey) {
  return velqara::api::GeraXmlCfePorCOO(strMfdTdmFileName, strFolder,
                                        initialCOO, finalCOO, printerKey,
                                        velqara::LibraryCfeXmlExporter());
}

int VelqGeraXmlCfePorData(const char* strMfdTdmFileName, const char* strFolder,
                          const char* initialDate, const char* finalDate,
                          const char* printerKey) {
  return velqara::api::GeraXmlCfePorData(strMfdTdmFileName, strFolder,
                                         initialDate, finalDate, printerKey,
                                         velqara::LibraryCfeXmlExporter());
}

int VelqValidaCFe(const char* strXmlFileName, const char* strKeyName) {
  return velqara::api::ValidaCFe(strXmlFileName, strKeyName);
}

int VelqGeraSqliteDBTotal(const char* strMfdTdmFileName,
                          const char* strMfFileName,
                          const char* strReportFileName) {
  return velqara::api::GeraSqliteDBTotal(strMfdTdmFileName, strMfFileName,
                                         strReportFileName);
}

int VelqGeraSqliteDBPorCOO(const char* strMfdTdmFileName,
                           const char* strMfFileName,
                           const char* strReportFileName, int initialCOO,
                           int finalCOO) {
  return velqara::api::GeraSqliteDBPorCOO(strMfdTdmFileName, strMfFileName,
                                          strReportFileName, initialCOO,
                                          finalCOO);
}

int VelqGeraSpedFiscalECF(const char* strMfdTdmFileName,
                          const char* strReportFileName,
                          const char* initialDate, const char* finalDate,
                          const char* strPerfil, const char* strCfop,
                          const char* strCobs, const char* strPis,
                          const char* strCofins, const char* printerKey) {
  velqara::SpedFileWriter writer;
  return velqara::api::GeraSpedFiscalECF(
      strMfdTdmFileName, strReportFileName, initialDate, finalDate, strPerfil,
      strCfop, strCobs, strPis, strCofins, printerKey, writer);
}

int VelqGeraSpedFiscalCompleto(
    const char* strMfdTdmFileName, const char* strReportFileName,
    const char* initialDate, const char* finalDate, const char* strPerfil,
    const char* strCfop, const char* strCobs, const char* strPis,
    const char* strCofins, const char* strEmpresa, const char* strCodIBGE,
    const char* printerKey) {
  velqara::SpedFileWriter writer;
  return velqara::api::GeraSpedFiscalCompleto(
      strMfdTdmFileName, strReportFileName, initialDate, finalDate, strPerfil,
      strCfop, strCobs, strPis, strCofins, strEmpresa, strCodIBGE, printerKey,
      writer);
}

int VelqGeraRegistrosTipoE(const char* strMfdTdmFileName,
                           const char* strMfFileName,
                           const char* strReportFileName,
                           const char* strDataInicial,
                           const char* strDataFinal, const char* strCmd,
                           const char* printerKey) {
  return WithCotepeWriter(velqara::api::GeraRegistrosTipoE, strMfdTdmFileName,
                          strMfFileName, strReportFileName, strDataInicial,
                          strDataFinal, strCmd, printerKey);
}

int VelqGeraRegistrosTipoE_V2(const char* strMfdTdmFileName,
                              const char* strMfFileName,
                              const char* strReportFileName,
                              const char* strDataInicial,
                              const char* strDataFinal, const char* strCmd,
                              const char* printerKey) {
  return WithCotepeWriter(velqara::api::GeraRegistrosTipoE_V2,
                          strMfdTdmFileName, strMfFileName, strReportFileName,
                          strDataInicial, strDataFinal, strCmd, printerKey);
}

int VelqGeraRegistrosTipoE_CAT52(const char* strMfdTdmFileName,
                                 const char* strMfFileName,
                                 const char* strReportFileName,
                                 const char* strDataInicial,
                                 const char* strDataFinal, const char* strCmd,
                                 const char* printerKey) {
  return WithCotepeWriter(velqara::api::GeraRegistrosTipoE_CAT52,
                          strMfdTdmFileName, strMfFileName, strReportFileName,
                          strDataInicial, strDataFinal, strCmd, printerKey);
}

int VelqGeraRegistrosTipoE_CAT52_V2(const char* strMfdTdmFileName,
                                    const char* strMfFileName,
                                    const char* strReportFileName,
                                    const char* strDataInicial,
                                    const char* strDataFinal,
                                    const char* strCmd,
                                    const char* printerKey) {
  return WithCotepeWriter(velqara::api::GeraRegistrosTipoE_CAT52_V2,
                          strMfdTdmFileName, strMfFileName, strReportFileName,
                          strDataInicial, strDataFinal, strCmd, printerKey);
}

int VelqGeraSintegra(char* strMfdTdmFileName, char* strReportFileName,
                     int year, int month, char* strNomeContribuinte,
                     char* strLogradouro, int numero, char* strComplemento,
                     char* strBairro, char* strCEP, char* strMunicipio,
                     char* strTelefone, char* strFax, char* strNomeContato,
                     unsigned char relatorios) {
  velqara::SintegraFileWriter writer;
  return velqara::api::GeraSintegra(
      strMfdTdmFileName, strReportFileName, year, month, strNomeContribuinte,
      strLogradouro, numero, strComplemento, strBairro, strCEP, strMunicipio,
      strTelefone, strFax, strNomeContato, relatorios, writer);
}

}  // extern "C"

// Exported with C++ linkage, under its decorated name.
int VelqGeraSqliteDBPorData(const char* strMfdTdmFileName,
                            const char* strMfFileName,
                            const char* strReportFileName, const char* dataIni,
                            const char* dataFin) {
  return velqara::api::GeraSqliteDBPorData(strMfdTdmFileName, strMfFileName,
                                           strReportFileName, dataIni, dataFin);
}
