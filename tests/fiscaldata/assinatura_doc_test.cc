/*
 * Checks the document signature step by step: the receipt's fields become a text of 69 digits or
 * blanks, the text is packed into a 32-byte block, the crypto chip signs the block, and the
 * signature is turned into bar code numbers and Base64 for output. The earlier tests feed each
 * step by hand from the sample in Dados. The last one runs the whole path from a controller and
 * opens the signature again to compare it with the block built from the same fields.
 */
#include "fiscaldata/assinatura_doc.h"

#include <string.h>

#include <openssl/evp.h>

#include <memory>
#include <string>

#include "fiscaldata/contador.h"
#include "fiscaldata/cupom.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "gtest/gtest.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/services/signature.h"

namespace velqara {
namespace {

// Reads `width` bits of the block from bit position `position`.
unsigned Bits(const unsigned char* block, int position, int width) {
  // Bit 0 is the top bit of byte 0. Reading 10 bits at position 16 takes all of byte 2 and the two
  // top bits of byte 3. Position plus width must not exceed the block's bits, as nothing here
  // checks it.
  unsigned value = 0;
  for (int i = 0; i < width; ++i) {
    int p = position + i;
    value = (value << 1) | ((block[p / 8] >> (7 - p % 8)) & 1u);
  }
  return value;
}

AssinaturaDigitalDados Dados() {
  AssinaturaDigitalDados d = {};
  strcpy(d.CNPJ, "12345678000195");
  d.COO = 123;
  d.DataHora.Set(5, 3, 2024, 14, 7, 9);
  strcpy(d.NrFabr, "VQ000000000000000001");
  d.CupomStatus = CUPOM_STATUS_FECHADO;
  // Money carries four decimals, while the digit text keeps two and cuts the rest, so 12,3456
  // appears there as 1234.
  d.ValorTotal = Financial(123456);  // raw: 12,3456
  d.HorarioVerao = 0;
  return d;
}

std::string Digits(const AssinaturaDigitalDados& d) {
  char text[ASSINATURA_DOC_DIGITS_SIZE + 1];
  AssinaturaDigital_TextoDigitos(d, text);
  return text;
}

// Each four bytes become one ten-digit number padded with zeros, four numbers per text. Bytes 18,
// 52, 86, 154 are 0x1234569A, that is 305419930. The leading "x" survives because the digits are
// appended, so both buffers must hold a valid string before the call. Bytes of 128 and above must
// not be taken as negative, or the high words would come out wrong.
TEST(AssinaturaDocTest, BarCodeNumbersAreBigEndianUnsignedWords) {
  char block[32] = {};
  block[0] = 18, block[1] = 52, block[2] = 86, block[3] = static_cast<char>(154);
  memset(block + 28, 0xFF, 4);
  char text1[64] = "", text2[64] = "x";
  EXPECT_EQ(0, AssinaturaDigital_GetCodigoBarras(text1, text2, block));
  EXPECT_EQ(std::string("0305419930") + std::string(30, '0'), text1);
  EXPECT_EQ("x" + std::string(30, '0') + "4294967295", std::string(text2));
  EXPECT_EQ(305419930u, AssinaturaDigital_CharToInt2(18, 52, 86, 154));
  EXPECT_EQ(0x80FF0001u, AssinaturaDigital_CharToInt2(128, 255, 0, 1));
}

TEST(AssinaturaDocTest, Base64IsTheStandardEncoding) {
  char zeros[32] = {};
  char out[64];
  // Zeroing the buffer ends the text after its 44 characters whether or not the function writes a
  // terminator.
  memset(out, 0, sizeof(out));
  EXPECT_EQ(0, AssinaturaDigital_GetBase64(out, zeros));
  // 32 bytes are 256 bits, which fill 42 characters of 6 bits and part of a 43rd; one "="
  // completes the last group of four.
  EXPECT_EQ(std::string(43, 'A') + "=", std::string(out));

  char block[32];
  // Mixes low and high byte values, so sign extension of a char would show up as a difference from
  // OpenSSL's encoding.
  for (int i = 0; i < 32; ++i) block[i] = static_cast<char>(i * 37 + 250);
  memset(out, 0, sizeof(out));
  AssinaturaDigital_GetBase64(out, block);
  unsigned char standard[64] = {};
  ASSERT_EQ(44, EVP_EncodeBlock(standard,
                                reinterpret_cast<unsigned char*>(block), 32));
  EXPECT_STREQ(reinterpret_cast<char*>(standard), out);
}

// Leading white space is skipped, a sign is accepted, and reading stops at the first character
// that is not a digit: "9Q1" gives 9 and "VQ0" gives 0. Blanks in a padded serial number therefore
// count as nothing when groups are packed.
TEST(AssinaturaDocTest, CharToIntReadsLikeAtoi) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"123", 123}, {"007", 7},  {" 12", 12}, {"  5", 5},
               {"1 2", 1},   {"   ", 0},  {"VQ0", 0},  {"9Q1", 9},
               {"-12", -12}, {"+45", 45}, {"\t89", 89}};
  for (const Case& c : cases)
    EXPECT_EQ(c.value, AssinaturaDigital_CharToInt(c.text[0], c.text[1], c.text[2]))
        << c.text;
}

TEST(AssinaturaDocTest, ConvertToNBitsWritesMostSignificantFirst) {
  char block[32] = {};
  EXPECT_EQ(8u, AssinaturaDigital_ConvertToNBits(block, 0, 'V', 8));
  // The return value is the next free bit position, 8 + 10 = 18, so calls can be chained. The ten
  // ones fill byte 1 and the two top bits of byte 2, hence 0xC0.
  EXPECT_EQ(18u, AssinaturaDigital_ConvertToNBits(block, 8, 0x3FF, 10));
  EXPECT_EQ('V', block[0]);
  EXPECT_EQ(static_cast<char>(0xFF), block[1]);
  EXPECT_EQ(static_cast<char>(0xC0), block[2]);
  // Bits past the block are dropped.
  EXPECT_EQ(266u, AssinaturaDigital_ConvertToNBits(block, 256, 0x3FF, 10));
}

// The parts follow each other at fixed offsets: CNPJ at 0 (14), COO at 14 (9), date and time at 23
// (14), serial characters 3 to 20 at 37 (18), value at 55 (14). A short CNPJ is filled with zeros
// on the right, a short serial with blanks on the left. The value is written as zeros when the
// receipt is paid, absent or cancelled.
TEST(AssinaturaDocTest, DigitTextLayout) {
  AssinaturaDigitalDados d = Dados();
  EXPECT_EQ(std::string("12345678000195") + "000000123" + "05032024140709" +
                "000000000000000001" + "00000000001234",
            Digits(d));

  struct Case {
    const char* name;
    const char* cnpj;
    const char* serial;
    int status;
    const char* cnpj_part;
    const char* serial_part;
    const char* value_part;
  } cases[] = {
      {"empty cnpj", "", "VQ000000000000000001", CUPOM_STATUS_ABERTO_SEM_ITENS,
       "00000000000000", "000000000000000001", "00000000001234"},
      {"short cnpj filled", "1234567890123", "VQ000000000000000001",
       CUPOM_STATUS_TOTALIZADO, "12345678901230", "000000000000000001",
       "00000000001234"},
      {"15-character cnpj cut", "123456789012345", "VQ000000000000000001",
       CUPOM_STATUS_FECHADO, "12345678901234", "000000000000000001",
       "00000000001234"},
      {"short serial", "12345678000195", "VQ12", CUPOM_STATUS_FECHADO,
       "12345678000195", "              VQ12", "00000000001234"},
      {"paid receipt", "12345678000195", "VQ000000000000000001", CUPOM_STATUS_PAGO,
       "12345678000195", "000000000000000001", "00000000000000"},
      {"no receipt", "12345678000195", "VQ000000000000000001", CUPOM_STATUS_NULL,
       "12345678000195", "000000000000000001", "00000000000000"},
      {"cancelled", "12345678000195", "VQ000000000000000001",
       CUPOM_STATUS_CANCELADO_POSTERIOR, "12345678000195",
       "000000000000000001", "00000000000000"},
  };
  for (const Case& c : cases) {
    AssinaturaDigitalDados x = Dados();
    strcpy(x.CNPJ, c.cnpj);
    strcpy(x.NrFabr, c.serial);
    x.CupomStatus = c.status;
    std::string text = Digits(x);
    ASSERT_EQ(69u, text.size()) << c.name;
    EXPECT_EQ(c.cnpj_part, text.substr(0, 14)) << c.name;
    EXPECT_EQ(c.serial_part, text.substr(37, 18)) << c.name;
    EXPECT_EQ(c.value_part, text.substr(55, 14)) << c.name;
  }
}

// The first two serial characters take 8 bits each; then every three digits of the text take 10
// bits, so the digit at index i lies in the group at bit 16 + 10 * (i / 3). The 69 digits make 23
// groups and end at bit 246, where the summer-time group completes the 256 bits. Groups cross
// field borders: at bit 56, "95" of the CNPJ and "0" of the COO read as 950.
TEST(AssinaturaDocTest, BlockGroupsAroundTheCoo) {
  AssinaturaDigitalDados d = Dados();
  unsigned char block[32];
  AssinaturaDigital_MontaBloco(d, block);
  EXPECT_EQ('V', block[0]);
  EXPECT_EQ('Q', block[1]);
  struct Group {
    int bit;
    unsigned value;
  } groups[] = {
      {16, 123}, {26, 456}, {36, 780}, {46, 1},   // CNPJ 1-12
      {56, 950},                                  // CNPJ 13-14 and COO 1
      {66, 0},   {76, 1},                         // COO 2-4, 5-7
      {86, 230},                                  // COO 8-9 and date 1
      {96, 503}, {106, 202}, {116, 414}, {126, 70},  // date 2-13
      {136, 900},                                 // date 14, serial 3-4
      {186, 0},  {196, 100},                      // serial 17-19, 20 + value
      {236, 234},                                 // value 12-14
      {246, 0},                                   // no summer time
  };
  for (const Group& g : groups)
    EXPECT_EQ(g.value, Bits(block, g.bit, 10)) << "bit " << g.bit;
}

TEST(AssinaturaDocTest, SummerTimeSetsTheLastTenBitsTo512) {
  AssinaturaDigitalDados d = Dados();
  d.HorarioVerao = 1;
  unsigned char block[32];
  AssinaturaDigital_MontaBloco(d, block);
  EXPECT_EQ(512u, Bits(block, 246, 10));
  // 512 has only its top bit set, which falls on bit 246 of the block: byte 30, mask 0x02.
  EXPECT_EQ(0x02, block[30] & 0x03);
  EXPECT_EQ(0, block[31]);
  d.HorarioVerao = 2;  // only 1 counts as on
  AssinaturaDigital_MontaBloco(d, block);
  EXPECT_EQ(0u, Bits(block, 246, 10));
}

TEST(AssinaturaDocTest, ShortSerialPutsBlanksInFront) {
  AssinaturaDigitalDados d = Dados();
  strcpy(d.NrFabr, "VQ1234");
  unsigned char block[32];
  AssinaturaDigital_MontaBloco(d, block);
  EXPECT_EQ(' ', block[0]);
  EXPECT_EQ(' ', block[1]);
  // Serial characters 15-20 are "VQ1234": the group of characters 14-16
  // (" VQ") reads as 0, 17-19 as 123, and 20 with the first two value
  // digits as 400.
  EXPECT_EQ(0u, Bits(block, 176, 10));
  EXPECT_EQ(123u, Bits(block, 186, 10));
  EXPECT_EQ(400u, Bits(block, 196, 10));
}

TEST(AssinaturaDocTest, SigningFailsClosedWithoutAChip) {
  char out[32];
  // The filler shows that a failed signing overwrites the output with zeros instead of leaving old
  // bytes there.
  memset(out, 0x33, sizeof(out));
  EXPECT_EQ(0, AssinaturaDigital_Assina(Dados(), out));
  char zeros[32] = {};
  EXPECT_EQ(0, memcmp(zeros, out, 32));
}

TEST(AssinaturaDocTest, SignedFromTheControllerOpensToTheBlock) {
  OwnModel own;
  // The chip has to exist through both the signing and the verification below.
  SoftwareCryptoChip chip;
  std::unique_ptr<FiscalDataModel> model(new FiscalDataModel());
  FiscalDataController fd;
  fd.Init(model.get());
  // The CNPJ, serial number and COO set here must match Dados, since the expected block is built
  // from that sample; date and amount are passed in directly.
  fd.ProgramaCnpjIeIm("12345678000195", "111222", "98765", "SP", "000");
  fd.DadosECF_SetNrFabrECF("VQ000000000000000001");
  fd.Contador_Set(COUNTER_COO, 123);
  fd.Conf_SetHorarioVerao(1);

  AssinaturaDigitalDados expected = Dados();
  expected.HorarioVerao = 1;
  unsigned char unsigned_block[32];
  AssinaturaDigital_MontaBloco(expected, unsigned_block);

  char signed_block[32] = {};
  ASSERT_EQ(1, AssinaturaDigital_Get(&fd, CUPOM_STATUS_FECHADO, signed_block,
                                     expected.DataHora, expected.ValorTotal));
  unsigned char opened[32];
  // Verification recovers the signed block itself, so the comparison covers each field and not
  // just the validity of the signature.
  ASSERT_EQ(1, CSignature::Verify_Document(
                   reinterpret_cast<unsigned char*>(signed_block), opened));
  EXPECT_EQ(0, memcmp(unsigned_block, opened, 32));

  // Through the controller the receipt status comes from the bound model.
  expected.CupomStatus = static_cast<int>(model->GetCupom()->GetStatus());
  AssinaturaDigital_MontaBloco(expected, unsigned_block);
  ASSERT_EQ(1, fd.AssinaturaDigital_Get(signed_block, expected.DataHora,
                                        expected.ValorTotal));
  ASSERT_EQ(1, CSignature::Verify_Document(
                   reinterpret_cast<unsigned char*>(signed_block), opened));
  EXPECT_EQ(0, memcmp(unsigned_block, opened, 32));

  // The bar code texts start empty because digits are appended; 40 digits or 44 Base64 characters
  // plus a terminator fit in 48 bytes.
  char text1[48] = "", text2[48] = "", base64[48] = {};
  FiscalDataController::AssinaturaDigital_GetCodigoBarras(text1, text2, signed_block);
  FiscalDataController::AssinaturaDigital_GetBase64(base64, signed_block);
  EXPECT_EQ(40u, strlen(text1));
  EXPECT_EQ(40u, strlen(text2));
  EXPECT_EQ(44u, strlen(base64));
}

}  // namespace
}  // namespace velqara
