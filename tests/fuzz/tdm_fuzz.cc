// Identifying an input file and cutting a TDM container: the type, the
// model and the information footer read from the file, then the split into
// its fiscal-memory and journal sections. Input: the file.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "replay/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velqara_fuzz::WritePrivateFile(data, size);
  const char* path = velqara_fuzz::PrivateFile().c_str();
  GetFileType(path);
  DetectModelFromFile(path);
  LoadXMLDadosECF(path);
  if (strlen(g_Modelo) >= sizeof(g_Modelo) ||
      strlen(g_Serial) >= sizeof(g_Serial) ||
      strlen(g_Marca) >= sizeof(g_Marca) ||
      strlen(g_VersaoSB) >= sizeof(g_VersaoSB)) {
    abort();
  }
  if (FILE* file = fopen(path, "rb")) {
    char value[31];
    FindXmlKey("Modelo", value, sizeof(value), file);
    FindXmlKey("Assinatura", value, sizeof(value), file);
    fclose(file);
  }
  static const std::string mf = velqara_fuzz::PrivatePath("part.mf");
  static const std::string mfd = velqara_fuzz::PrivatePath("part.mfd");
  ProcessTDMFile(path, mf.c_str(), mfd.c_str());
  velqara_fuzz::ClearPrivateOutputs();
  // What a report call starts from: footer globals of no earlier input.
  g_Modelo[0] = g_Serial[0] = g_Marca[0] = g_VersaoSB[0] = g_Tipo[0] = '\0';
  return 0;
}
