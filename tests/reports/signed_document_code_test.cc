/*
 * Checks the reading of signed document codes: a 32-byte signed block, printed as bar code digits
 * or as Base64, is turned back into the receipt's fields. The fixture tests go the whole way:
 * MakeCode signs a known receipt and exports the key, then LeituraAssinaturaDoc gets the code and
 * key as text and must give back the same fields, or a result number and log line for the failing
 * stage. They rely on the fixture's software chip and fixed clock standing while MakeCode runs.
 * The DecodCodBarras tests need no chip or key, since they feed hand-made blocks and digit strings
 * straight to the decoder.
 */
#include "reports/decod_cod_barras.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "fiscaldata/assinatura_doc.h"
#include "fiscaldata/cupom.h"
#include "foundation/clock.h"
#include "foundation/hex.h"
#include "platform/host/host_env.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/services/signature.h"
#include "reports/entry_points.h"
#include "reports/report_fixtures.h"

namespace {

std::string Hex(const unsigned char* bytes, int n) {
  // Two digits a byte plus the terminator, so n may be at most 128; the calls here pass 32 and 4.
  char text[2 * 128 + 1];
  bin2hex(bytes, n, text, sizeof(text));
  return text;
}

// A document's code signed by the software chip's document key, in both
// printed forms, and that key as the host passes it.
struct SignedCode {
  std::string barcode;  // 80 digits
  std::string base64;   // 44 characters
  std::string modulus;  // hexadecimal
  std::string exponent;
};

SignedCode MakeCode(const char* serial, bool summer_time) {
  AssinaturaDigitalDados dados = {};
  strcpy(dados.CNPJ, "12345678000195");
  dados.COO = 4321;
  dados.DataHora.Set(5, 3, 2024, 14, 7, 9);
  strcpy(dados.NrFabr, serial);
  dados.CupomStatus = CUPOM_STATUS_FECHADO;
  // Financial counts ten-thousandths here, while the decoder prints cents: 1234500 comes back as
  // "00000000012345".
  dados.ValorTotal = Financial(1234500);  // 123,45
  dados.HorarioVerao = summer_time ? 1 : 0;
  char signed_block[ASSINATURA_DOC_SIZE] = {};
  // EXPECT, not ASSERT, because gtest's fatal assertions need a function returning void.
  EXPECT_EQ(1, AssinaturaDigital_Assina(dados, signed_block));
  SignedCode code;
  // The first buffer has room for all 80 digits and a terminator, the second for one half of 40.
  char first[41 + 40] = {}, second[41] = {};
  AssinaturaDigital_GetCodigoBarras(first, second, signed_block);
  code.barcode = std::string(first) + second;
  char base64[ASSINATURA_DOC_BASE64_SIZE + 1] = {};
  AssinaturaDigital_GetBase64(base64, signed_block);
  code.base64 = base64;
  RSA_KEY key;
  EXPECT_EQ(1, CSignature::Export_Document_Key(&key));
  code.modulus = Hex(key.Modulo, 32);
  code.exponent = Hex(key.Expoente, 4);
  return code;
}

class SignedDocumentCodeTest : public ::testing::Test {
 protected:
  SignedDocumentCodeTest() : clock_(5, 3, 2024, 14, 7, 9) {}

  velqara::SoftwareCryptoChip chip_;
  velqara::ScopedFixedClock clock_;
};

TEST_F(SignedDocumentCodeTest, EntryPointAnswersEveryFormOfCode) {
  const SignedCode good = MakeCode("QX101100000000012345", false);
  // Signed as validly as the good code, so decoding succeeds and only the check of the serial's
  // prefix can refuse it.
  const SignedCode foreign = MakeCode("AB101100000000012345", false);
  std::string not_last_equals = good.base64;
  // 32 bytes make 44 Base64 characters, the last one padding. Replacing it keeps the length right,
  // so the case gets past the length check.
  not_last_equals[43] = 'A';
  std::string url_alphabet = good.base64;
  // Length and final '=' stay correct, which leaves the conversion itself to reject the '-'.
  url_alphabet[5] = '-';
  const std::string long_modulus = "01" + good.modulus;  // 33 bytes

  struct Case {
    const char* name;
    std::string code;
    const char* modulus;
    const char* exponent;
    int result;
    const char* last_log;  // null: no line after the call frame
  };
  // Accented letters are single Latin-1 bytes, as logged. The literal is split after \xF5 because
  // the "e" that follows is a hexadecimal digit and would be read as part of the escape.
  const Case cases[] = {
      {"Base64", good.base64, good.modulus.c_str(), good.exponent.c_str(), 0,
       nullptr},
      {"bar code", good.barcode, good.modulus.c_str(), good.exponent.c_str(), 0,
       nullptr},
      {"44th not '='", not_last_equals, good.modulus.c_str(),
       good.exponent.c_str(), 3,
       "VelqLeituraAssinaturaDoc - Ultimo Caracter n\xE3o \xE9 '='"},
      {"45 characters", good.base64 + "A", good.modulus.c_str(),
       good.exponent.c_str(), 3,
       "VelqLeituraAssinaturaDoc - Tamanho da String Codificada errado!"},
      {"outside the alphabet", url_alphabet, good.modulus.c_str(),
       good.exponent.c_str(), 11,
       "VelqLeituraAssinaturaDoc - Erro ao Converter de Base64 para ASCII"},
      {"null modulus", good.base64, nullptr, good.exponent.c_str(), 3,
       "VelqLeituraAssinaturaDoc - Modulo passado \xE9 inv\xE1lido"},
      {"null exponent", good.barcode, good.modulus.c_str(), nullptr, 3,
       "VelqLeituraAssinaturaDoc - Expoente passado \xE9 inv\xE1lido"},
      {"33-byte modulus", good.base64, long_modulus.c_str(),
       good.exponent.c_str(), 11,
       "VelqLeituraAssinaturaDoc - Erro ao decodificar a String Codificada"},
      {"serial without QX1", foreign.base64, foreign.modulus.c_str(),
       foreign.exponent.c_str(), 11,
       "VelqLeituraAssinaturaDoc - Erro ao extrair as informa\xE7\xF5" "es da "
       "String Decodificada"},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the line counts below from including earlier calls.
    velqara_test::LogCapture log;
    // Each size is the field's fixed width plus a terminator: 14, 9, 15, 20 and 14 characters.
    char cnpj[15], coo[10], date[16], serial[21], value[15];
    int result = velqara::api::LeituraAssinaturaDoc(
        c.code.c_str(), c.modulus, c.exponent, cnpj, coo, date, serial, value);
    EXPECT_EQ(c.result, result) << c.name;
    std::vector<std::string> lines = log.Lines();
    // Fatal, since lines[0] and lines.back() are read next and an empty log would make that
    // undefined.
    ASSERT_GE(lines.size(), 3u) << c.name;
    EXPECT_EQ(std::string(103, '='), lines[0]);
    if (c.last_log == nullptr) {
      EXPECT_EQ(3u, lines.size()) << c.name;
    } else {
      EXPECT_EQ(c.last_log, lines.back()) << c.name;
    }
    if (result == 0) {
      EXPECT_STREQ("12345678000195", cnpj) << c.name;
      EXPECT_STREQ("000004321", coo) << c.name;
      // Day, month, year and time take 14 characters; the 15th is the summer time flag, blank here
      // and 'V' when set.
      EXPECT_STREQ("05032024140709 ", date) << c.name;
      EXPECT_STREQ("QX101100000000012345", serial) << c.name;
      EXPECT_STREQ("00000000012345", value) << c.name;
    }
  }
}

TEST_F(SignedDocumentCodeTest, NullOutputBufferIsRefused) {
  const SignedCode good = MakeCode("QX101100000000012345", true);
  char cnpj[15], coo[10], date[16], serial[21];
  EXPECT_EQ(9, velqara::api::LeituraAssinaturaDoc(
                   good.base64.c_str(), good.modulus.c_str(),
                   good.exponent.c_str(), cnpj, coo, date, serial, nullptr));
  char value[15];
  // The same call with only the missing buffer supplied succeeds, so the 9 above comes from the
  // null pointer alone.
  EXPECT_EQ(0, velqara::api::LeituraAssinaturaDoc(
                   good.base64.c_str(), good.modulus.c_str(),
                   good.exponent.c_str(), cnpj, coo, date, serial, value));
  EXPECT_EQ('V', date[14]);  // summer time
}

TEST(DecodCodBarrasTest, UnpacksZeroAndFlagBlocks) {
  DecodCodBarras decoder;
  unsigned char document[32] = {};
  char cnpj[15], coo[10], date[16], serial[21], value[15];
  EXPECT_EQ(0, decoder.GetInfo(document, cnpj, coo, date, serial, value));
  EXPECT_STREQ("00000000000000", cnpj);
  EXPECT_STREQ("000000000", coo);
  EXPECT_STREQ("00000000000000 ", date);
  // Compared as bytes because the serial begins with two NULs, where a string comparison would
  // stop. The split literal keeps the zeros after \0 from joining its octal escape.
  EXPECT_EQ(0, memcmp(serial, "\0\0" "000000000000000000", 20));
  EXPECT_STREQ("00000000000000", value);

  // Group 24 (the last 10 bits) of 1023, and group 1 of 1023 ("102").
  document[30] = 0x03;
  // The block is read high bit first: 16 leading bits, then 24 groups of 10 bits, 16 + 240 = 256.
  // Bytes 30 and 31 thus fill group 24, and bytes 2 and 3 fill bits 16 to 25, group 1.
  document[31] = 0xFF;
  document[2] = 0xFF;
  document[3] = 0xC0;
  decoder.GetInfo(document, cnpj, coo, date, serial, value);
  EXPECT_EQ('V', date[14]);
  EXPECT_EQ(0, strncmp(cnpj, "102", 3));
}

TEST(DecodCodBarrasTest, ReadsBarcodeGroupsAndBase64Bits) {
  DecodCodBarras decoder;
  // Eight groups of ten digits each become four bytes, high byte first. 4294967296 is one more
  // than 32 bits can hold and is expected to stop at FF FF FF FF; leading blanks are skipped, so
  // the last group reads as 12, or 0x0C.
  std::string barcode = "4294967296" + std::string(60, '0') + "      0012";
  char block[32] = {};
  EXPECT_EQ(1, decoder.CodigoBarrasToDoc(barcode.c_str(), block));
  EXPECT_EQ(0, memcmp(block, "\xFF\xFF\xFF\xFF", 4));
  EXPECT_EQ(0, memcmp(block + 28, "\x00\x00\x00\x0C", 4));

  // The two low bits of the 43rd character are not part of the block.
  unsigned char bytes[32];
  // The cast keeps the value modulo 256 (i = 7 gives 260, stored as 4); as 37 is odd, all 32 bytes
  // differ and a misplaced one shows.
  for (int i = 0; i < 32; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 1);
  char text[45] = {};
  DocToBase64(reinterpret_cast<char*>(bytes), text);
  std::string with_low_bits(text);
  with_low_bits[42] = with_low_bits[42] == 'A' ? 'D' : with_low_bits[42] | 3;
  for (const std::string& code : {std::string(text), with_low_bits}) {
    char decoded[32] = {};
    ASSERT_EQ(1, decoder.Base64ToDoc(code.c_str(), decoded)) << code;
    EXPECT_EQ(0, memcmp(bytes, decoded, 32)) << code;
  }
}

}  // namespace
