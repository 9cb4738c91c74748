/*
 * Checks the byte-level and document-number helpers of Util: the variable-length integer form, the
 * CPF and CNPJ check digits and masks, zero tests and hex conversion. Encoded integers are decoded
 * again in the same loop, so the two directions confirm each other. Buffers and results are filled
 * with marker values beforehand, which shows both writes past the end and changes made by a call
 * that fails.
 */
#include "foundation/util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The bytes must be unsigned: a negative signed char would widen to an int and print as eight
// digits.
std::string Hex(const unsigned char* bytes, unsigned count) {
  std::string text;
  char pair[4];
  for (unsigned i = 0; i < count; ++i) {
    snprintf(pair, sizeof(pair), "%02X", bytes[i]);
    text += pair;
  }
  return text;
}

// The lead bits give the length: 0 for one byte, 101 for two, 110 for three, 111 for four, leaving
// 7, 13, 21 and 29 bits for the value. So 128 is A0 80 and 8192 is C0 20 00. From 2^29 on nothing
// fits and the result is 0.
TEST(EncodeIntTest, PicksTheShortestFormAtEveryBoundary) {
  struct Case {
    unsigned value;
    const char* bytes;
  } cases[] = {
      {0, "00"},          {127, "7F"},           {128, "A080"},
      {8191, "BFFF"},     {8192, "C02000"},      {2097151, "DFFFFF"},
      {2097152, "E0200000"}, {536870911, "FFFFFFFF"}, {536870912, ""},
      {0xFFFFFFFFu, ""},
  };
  for (const Case& c : cases) {
    unsigned char buf[8];
    memset(buf, 0x55, sizeof(buf));
    unsigned n = Util::EncodeInt(c.value, buf, sizeof(buf));
    EXPECT_EQ(c.bytes, Hex(buf, n)) << c.value;
    EXPECT_EQ(0x55, buf[n]) << c.value;  // nothing beyond the form
    // A refused value has no bytes to decode.
    if (n == 0) continue;
    unsigned value = 0;
    EXPECT_EQ(n, Util::DecodeInt(&value, buf, n)) << c.value;
    EXPECT_EQ(c.value, value);
  }
}

TEST(EncodeIntTest, RefusesBuffersTooShortForTheForm) {
  unsigned char buf[4] = {0x55, 0x55, 0x55, 0x55};
  EXPECT_EQ(0u, Util::EncodeInt(8192, buf, 2));
  EXPECT_EQ(0u, Util::EncodeInt(536870911, buf, 3));
  EXPECT_EQ(0u, Util::EncodeInt(1, buf, 0));
  EXPECT_EQ(0u, Util::EncodeInt(1, nullptr, 4));
  // Looked at after all the refusals: none of them may leave a partly written form behind.
  EXPECT_EQ(0x55, buf[0]);
  EXPECT_EQ(1u, Util::EncodeInt(127, buf, 1));
}

// The result is the number of bytes used, so bytes after the form are ignored, and 0 means refusal
// with the output left alone. The 99 makes that visible.
TEST(DecodeIntTest, ReadsEveryFormAndRefusesBadOnes) {
  struct Case {
    std::vector<unsigned char> bytes;
    unsigned used;
    unsigned value;  // 99 when untouched
  } cases[] = {
      {{0xA0, 0x05}, 2, 5},            // a longer form than needed is read
      {{0x80, 0x00}, 0, 99},           // 100xxxxx
      {{0xC0, 0x20}, 0, 99},           // three-byte form, two bytes given
      {{0xE0, 0x20, 0x00}, 0, 99},
      {{0x7F, 0xFF}, 1, 127},
      {{0xDF, 0xFF, 0xFF, 0x01}, 3, 2097151},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 4, 536870911},
  };
  for (const Case& c : cases) {
    unsigned value = 99;
    EXPECT_EQ(c.used, Util::DecodeInt(&value, c.bytes.data(),
                                      static_cast<unsigned>(c.bytes.size())));
    EXPECT_EQ(c.value, value);
  }
  unsigned value = 99;
  unsigned char one = 1;
  EXPECT_EQ(0u, Util::DecodeInt(&value, &one, 0));
  EXPECT_EQ(0u, Util::DecodeInt(&value, nullptr, 4));
  EXPECT_EQ(99u, value);
}

// Each check digit is 11 minus the weighted sum modulo 11, with 10 and 11 turned into 0. For
// 529982247 the sum is 295, the remainder 9 and the digit 2. All zeros would satisfy this
// arithmetic, so they need a refusal of their own.
TEST(ValidateCpfTest, ChecksDigitsAndLength) {
  struct Case {
    const char* cpf;
    bool valid;
  } cases[] = {
      {"52998224725", true},
      {"12345678909", true},   // first check 11 - 1 = 10 becomes 0
      {"98765432100", true},   // 11 becomes 0
      {"11111111111", true},   // repeated digits pass when they check
      {"00000000000", false},
      {"52998224726", false},  // second check digit changed
      {"52998224715", false},  // first check digit changed
      {"529982247250", false}, // 12 characters
      {"5299822472", false},   // 10 characters
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.valid, Util::ValidateCpf(c.cpf)) << c.cpf;
  EXPECT_FALSE(Util::ValidateCpf(nullptr));
}

// Same modulo 11 scheme over 12 digits and then 13: 112223330001 sums to 102, remainder 3, digit
// 8. The failing cases change the second digit, then the first, then use zeros, 15 and 13
// characters.
TEST(ValidateCnpjTest, ChecksDigitsAndLength) {
  struct Case {
    const char* cnpj;
    bool valid;
  } cases[] = {
      {"11222333000181", true},   {"11222333000182", false},
      {"11222333000191", false},  {"00000000000000", false},
      {"112223330001810", false}, {"1122233300018", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.valid, Util::ValidateCnpj(c.cnpj)) << c.cnpj;
  }
  EXPECT_FALSE(Util::ValidateCnpj(nullptr));
}

// The number of digits picks the mask, 11 for a CPF and 14 for a CNPJ. A size below 18 is refused
// even for a CPF, whose mask needs only 15 bytes with its terminator.
TEST(MaskTest, InsertsSeparators) {
  char mask[19];
  memset(mask, 'X', sizeof(mask));
  EXPECT_EQ(0, Util::GetMask_CPF_CNPJ(mask, 19, "52998224725"));
  EXPECT_STREQ("529.982.247-25", mask);
  memset(mask, 'X', sizeof(mask));
  EXPECT_EQ(0, Util::GetMask_CPF_CNPJ(mask, 19, "11222333000181"));
  EXPECT_STREQ("11.222.333/0001-81", mask);
  EXPECT_EQ(-22, Util::GetMask_CPF_CNPJ(mask, 19, "1122233300018"));
  EXPECT_EQ('\0', mask[0]);  // cleared
  EXPECT_EQ(-22, Util::GetMask_CPF_CNPJ(mask, 17, "52998224725"));
  EXPECT_EQ(0, Util::GetMask_CPF_CNPJ(mask, 18, "52998224725"));
  // An 18-byte mask cannot hold the CNPJ mask and its terminator.
  char small[19];
  // The array is one byte longer than the size passed, so a write past the stated end lands on an
  // X that is checked.
  memset(small, 'X', sizeof(small));
  EXPECT_EQ(-22, Util::GetMask_CPF_CNPJ(small, 18, "11222333000181"));
  EXPECT_EQ('X', small[18]);
}

TEST(IsZeroTest, Cases) {
  unsigned char zeros[3] = {0, 0, 0};
  unsigned char mixed[3] = {0, 1, 0};
  EXPECT_EQ(1, Util::IsZero(zeros, 3));
  // A count of 0 passes whatever the bytes are, while a negative count or a null pointer gives 0.
  EXPECT_EQ(1, Util::IsZero(mixed, 0));
  EXPECT_EQ(0, Util::IsZero(mixed, 3));
  EXPECT_EQ(0, Util::IsZero(zeros, -1));
  EXPECT_EQ(0, Util::IsZero(nullptr, 3));
  EXPECT_TRUE(Util::IsEmpty(nullptr));
  EXPECT_TRUE(Util::IsEmpty(""));
  EXPECT_FALSE(Util::IsEmpty(" "));
}

TEST(HexTest, ConvertsBothWays) {
  unsigned char out[4] = {0, 0, 0, 0};
  // Conversion works in pairs and stops at the first bad one: 0A is stored, 1G is not, and the
  // result counts the bytes written. An odd or zero length is refused outright.
  EXPECT_EQ(1, Util::Hex2Bin("0A1G", 4, out, 4));
  EXPECT_EQ(0x0A, out[0]);
  EXPECT_EQ(2, Util::Hex2Bin("fF7e", 4, out, 2));
  EXPECT_EQ(0xFF, out[0]);
  EXPECT_EQ(0x7E, out[1]);
  EXPECT_EQ(-22, Util::Hex2Bin("0A1", 3, out, 4));
  EXPECT_EQ(-22, Util::Hex2Bin("", 0, out, 4));
  EXPECT_EQ(-12, Util::Hex2Bin("0A1B", 4, out, 1));

  const unsigned char bytes[2] = {0xAB, 0x01};
  char text[5];
  // Two bytes need four digits and a terminator, so size 4 is too small. The result leaves the
  // terminator out.
  EXPECT_EQ(-12, Util::Bin2Hex(bytes, 2, text, 4));
  EXPECT_EQ(4, Util::Bin2Hex(bytes, 2, text, 5));
  EXPECT_STREQ("AB01", text);
  EXPECT_EQ(-22, Util::Bin2Hex(bytes, 0, text, 5));
  EXPECT_EQ(-22, Util::Bin2Hex(nullptr, 2, text, 5));
}

}  // namespace
