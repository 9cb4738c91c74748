/*
 * Answers the exported calls for the version, the signature check of a journal, the decoding of a
 * document's signature code and two reports. The calls that touch files or decode a code first
 * take the exported-call lock and log their arguments, then refuse bad ones before any work that
 * depends on them. The two report calls write through WriteStaged into a temporary, so a non-zero
 * code from the pipeline leaves a former report as it was. The version and PDF417 calls take no
 * lock and log nothing.
 */
#include "reports/entry_points.h"

#include <string.h>

#include "foundation/log.h"
#include "foundation/version.h"
#include "replay/cvelqara.h"
#include "reports/call_frame.h"
#include "reports/decod_cod_barras.h"
#include "reports/entry_point_steps.h"
#include "reports/validate_mfd_file.h"

namespace velqara {
namespace api {

// Copies the terminator too, hence the + 1. The buffer's size is not passed in, so the caller must
// provide room for the whole text.
int GetVersao(char* ver) {
  if (ver == nullptr) return 9;
  memcpy(ver, kLibraryVersion, strlen(kLibraryVersion) + 1);
  return 0;
}

int LeituraPDF417(const char*, const char*) { return 0; }

// A false answer of validateMFD becomes 10 whatever its cause; 9 is kept for arguments missing
// before the validator runs.
int Validate(const char* strMfdTdmFileName, const char* strKeyName) {
  std::lock_guard<std::recursive_mutex> lock(ExportedCallLock());
  LogExportedCall(kEntryValidate, LogText(strMfdTdmFileName),
                  LogText(strKeyName));
  if (RefuseMissing(strMfdTdmFileName, "strMfdTdmFileName")) return 9;
  if (RefuseMissing(strKeyName, "strKeyName")) return 9;
  ValidateMFDFile validator;
  return validator.validateMFD(strMfdTdmFileName, strKeyName) ? 0 : 10;
}

// The code text is turned into a signed block, the block is opened with the modulus and exponent,
// and GetInfo splits the result into the five texts. The checks are spread along these steps, so
// with several bad arguments the earliest step decides the code.
int LeituraAssinaturaDoc(const char* strCodificada, const char* strModulo,
                         const char* strExpoente, char* strCnpj, char* strCOO,
                         char* strDataInicial, char* strNrFab,
                         char* strValorDoc) {
  std::lock_guard<std::recursive_mutex> lock(ExportedCallLock());
  // The output buffers are the caller's to fill: their content is not read.
  LogExportedCall(kEntryLeituraAssinaturaDoc, LogText(strCodificada),
                  LogText(strModulo), LogText(strExpoente), "", "", "", "", "");

  DecodCodBarras decoder;
  unsigned char signed_doc[DOC_BLOCK_SIZE] = {};
  unsigned char document[DOC_BLOCK_SIZE] = {};
  char* signed_text = reinterpret_cast<char*>(signed_doc);
  // A null code counts as length 0, so it falls to the else branch and is answered with 3.
  size_t length = strCodificada != nullptr ? strlen(strCodificada) : 0;
  // Length alone picks the form: 44 characters are read as Base64, 80 as bar code digits, and a
  // text of 45 is refused with 3.
  if (strCodificada != nullptr && length == DOC_BASE64_LENGTH) {
    // 44 Base64 characters are 11 groups of 4, or 33 bytes; a single closing '=' takes one off,
    // leaving the 32 bytes of a 256-bit block.
    if (strCodificada[DOC_BASE64_LENGTH - 1] != '=') {
      Velqara_GravaLog(
          "VelqLeituraAssinaturaDoc - Ultimo Caracter n\xE3o \xE9 '='");
      return 3;
    }
    if (!decoder.Base64ToDoc(strCodificada, signed_text)) {
      Velqara_GravaLog(
          "VelqLeituraAssinaturaDoc - Erro ao Converter de Base64 para ASCII");
      return 11;
    }
  } else {
    if (strCodificada == nullptr || length != DOC_BARCODE_LENGTH) {
      Velqara_GravaLog(
          "VelqLeituraAssinaturaDoc - Tamanho da String Codificada errado!");
      return 3;
    }
    if (!decoder.CodigoBarrasToDoc(strCodificada, signed_text)) {
      Velqara_GravaLog(
          "VelqLeituraAssinaturaDoc - Erro ao Converter de Codigo de Barras "
          "para ASCII");
      return 11;
    }
  }
  // Tested after the conversion: an undecodable code with a null modulus answers 11, not 3.
  if (strModulo == nullptr) {
    Velqara_GravaLog("VelqLeituraAssinaturaDoc - Modulo passado \xE9 inv\xE1lido");
    return 3;
  }
  if (strExpoente == nullptr) {
    Velqara_GravaLog(
        "VelqLeituraAssinaturaDoc - Expoente passado \xE9 inv\xE1lido");
    return 3;
  }
  if (!decoder.RSA_Decrypt(signed_doc, document, strModulo, strExpoente)) {
    Velqara_GravaLog(
        "VelqLeituraAssinaturaDoc - Erro ao decodificar a String Codificada");
    return 11;
  }
  const struct {
    char* buffer;
    const char* name;
  } outputs[] = {{strCnpj, "strCnpj"},
                 {strCOO, "strCOO"},
                 {strDataInicial, "strDataInicial"},
                 {strNrFab, "strNrFab"},
                 {strValorDoc, "strValorDoc"}};
  // Must stay ahead of GetInfo, which is handed these pointers. Only the first null one, in table
  // order, is logged.
  for (const auto& output : outputs) {
    if (output.buffer == nullptr) {
      LogInvalidParameter(output.name);
      return 9;
    }
  }
  if (!decoder.GetInfo(document, strCnpj, strCOO, strDataInicial, strNrFab,
                       strValorDoc)) {
    Velqara_GravaLog(
        "VelqLeituraAssinaturaDoc - Erro ao extrair as informa\xE7\xF5" "es da "
        "String Decodificada");
    return 11;
  }
  return 0;
}

int GeraInfoArquivoMfdTdm(const char* strMfdTdmFileName,
                          const char* strReportFileName) {
  std::lock_guard<std::recursive_mutex> lock(ExportedCallLock());
  LogExportedCall(kEntryGeraInfoArquivoMfdTdm, LogText(strMfdTdmFileName),
                  LogText(strReportFileName));
  if (RefuseMissing(strMfdTdmFileName, "strMfdTdmFileName")) return 9;
  if (RefuseMissing(strReportFileName, "strReportFileName")) return 9;
  if (RefuseReportOverInput(strReportFileName, "strReportFileName",
                            {strMfdTdmFileName}))
    return 9;
  // The last argument, 1, asks for the snapshot totals as well. An unreadable input still gets a
  // title written, but its code 6 makes WriteStaged drop that temporary.
  return WriteStaged(strReportFileName, 4, [&](const char* report) {
    return g_Velqara.GeraRelatorioArquivoMfdTdm(strMfdTdmFileName, report, 1);
  });
}

int GeraDiagnosticoFitaDetalhe(const char* strFDFileName,
                               const char* strReportFileName) {
  std::lock_guard<std::recursive_mutex> lock(ExportedCallLock());
  LogExportedCall(kEntryGeraDiagnosticoFitaDetalhe, LogText(strFDFileName),
                  LogText(strReportFileName));
  if (RefuseMissing(strFDFileName, "strFDFileName")) return 9;
  if (RefuseMissing(strReportFileName, "strReportFileName")) return 9;
  if (RefuseReportOverInput(strReportFileName, "strReportFileName",
                            {strFDFileName}))
    return 9;
  // Both parts get the same temporary path, so a failure in the CCF part also discards the
  // finished COO part.
  return WriteStaged(strReportFileName, 4, [&](const char* report) {
    int coo = g_Velqara.GeraDiagSegundaViaCOO(strFDFileName, report);
    // The CCF part appends to the COO part's report: after a failed COO
    // part there is no report to complete (none was created, it was
    // removed, or the input cannot be read, which fails the CCF part
    // alike).
    if (coo != 0) return coo;
    return g_Velqara.GeraDiagSegundaViaCCF(strFDFileName, report);
  });
}

}  // namespace api
}  // namespace velqara
