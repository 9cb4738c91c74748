// The reader of a document's printed signature code: the 80-digit and the
// Base64 forms, the host's key texts and the unpacking of the recovered
// block. Input: the code, a zero byte, the modulus text, a zero byte, the
// exponent text.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "reports/decod_cod_barras.h"
#include "velqara.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = velqara_fuzz::SplitInput(data, size, 3);
  // Outputs of exactly the documented sizes.
  char cnpj[15], coo[10], date[16], serial[21], value[15];
  VelqLeituraAssinaturaDoc(parts[0].c_str(), parts[1].c_str(),
                           parts[2].c_str(), cnpj, coo, date, serial, value);

  // The unpacking of any block, and both code forms read into blocks.
  DecodCodBarras reader;
  unsigned char block[DOC_BLOCK_SIZE] = {};
  memcpy(block, parts[0].data(),
         parts[0].size() < sizeof(block) ? parts[0].size() : sizeof(block));
  reader.GetInfo(block, cnpj, coo, date, serial, value);
  if (parts[0].size() >= DOC_BARCODE_LENGTH) {
    char signed_block[DOC_BLOCK_SIZE];
    reader.CodigoBarrasToDoc(parts[0].c_str(), signed_block);
  }
  if (parts[0].size() >= DOC_BASE64_LENGTH) {
    char decoded[DOC_BLOCK_SIZE] = {};
    reader.Base64ToDoc(parts[0].c_str(), decoded);
  }
  return 0;
}
