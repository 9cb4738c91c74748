#include "fiscaldata/chave_de_busca.h"

#include <string.h>

#include <string>

#include "gtest/gtest.h"

namespace {

using velqara::BuildChaveDeBusca;
using velqara::CheckChaveDeBusca;
using velqara::DocumentNumberFromCOO;
using velqara::Modulo11;

RtcAbsoluteTime Date(int day, int month, int year) {
  RtcAbsoluteTime t;
  t.Set(day, month, year, 10, 30, 0);
  return t;
}

TEST(Modulo11Test, WeightsFromTheRight) {
  struct Case {
    const char* text;
    int digit;
  } cases[] = {
      {"000000000000000000000000000000000000000000", 0},
      {"1", 9},   // 2 x 1 = 2; 20 mod 11 = 9
      {"6", 0},   // 12; 120 mod 11 = 10 gives 0
      {"10", 8},  // 1 x 3 + 0 x 2 = 3; 30 mod 11 = 8
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.digit, Modulo11(c.text)) << c.text;
  }
  // The weight keeps growing past 9: a 1 in the tenth place from the right
  // weighs 11, which leaves the digit at 0.
  EXPECT_EQ(0, Modulo11("1000000000"));
  // A non-digit counts as its code minus 48 modulo 256: '/' is 255.
  EXPECT_EQ((10 * 255 * 2) % 11, Modulo11("/"));
}

TEST(ChaveDeBuscaTest, DocumentNumberIsTheLastThreeDigitsOfTheCOO) {
  char number[4];
  DocumentNumberFromCOO(1234567, number);
  EXPECT_STREQ("567", number);
  DocumentNumberFromCOO(5, number);
  EXPECT_STREQ("005", number);
  DocumentNumberFromCOO(-123, number);  // fits its 4 bytes
  EXPECT_STREQ("-12", number);
}

TEST(ChaveDeBuscaTest, GeneratedKeyHasItsPiecesAndPassesTheCheck) {
  char key[45];
  BuildChaveDeBusca(key, "VQ123456789012345678", 42, Date(5, 3, 2016),
                    "567");
  std::string text(key);
  ASSERT_EQ(44u, text.size());
  EXPECT_EQ("2116", text.substr(0, 4));  // 'V' - 'A', 'Q' - 'A'
  EXPECT_EQ("123456789012345678", text.substr(4, 18));
  EXPECT_EQ("000000042", text.substr(22, 9));
  EXPECT_EQ("05032016", text.substr(31, 8));
  EXPECT_EQ("567", text.substr(39, 3));
  EXPECT_EQ(Modulo11(text.substr(0, 42).c_str()), text[42] - '0');
  EXPECT_EQ(Modulo11(text.substr(0, 43).c_str()), text[43] - '0');

  EXPECT_EQ(1, CheckChaveDeBusca(key, 44));
  EXPECT_EQ(0, CheckChaveDeBusca(key, 45));
  EXPECT_EQ(0, CheckChaveDeBusca(key, 43));
  EXPECT_EQ(0, CheckChaveDeBusca(nullptr, 44));
}

// The key with one digit replaced.
std::string Changed(const char* key, int pos, char digit) {
  std::string text(key);
  text[static_cast<size_t>(pos)] = digit;
  return text;
}

// Positions whose weight under the first check digit (43 - position) is a
// multiple of 11: that digit cannot see a change there.
bool ElevenWeighted(int pos) { return pos < 42 && (43 - pos) % 11 == 0; }

TEST(ChaveDeBuscaTest, AnySingleDigitChangeFailsTheCheck) {
  char key[45];
  BuildChaveDeBusca(key, "VQ123456789012345678", 42, Date(5, 3, 2016),
                    "567");
  ASSERT_EQ(1, CheckChaveDeBusca(key, 44));
  for (int pos = 0; pos < 44; ++pos) {
    if (ElevenWeighted(pos)) continue;
    for (char digit = '0'; digit <= '9'; ++digit) {
      if (digit == key[pos]) continue;
      EXPECT_EQ(0, CheckChaveDeBusca(Changed(key, pos, digit).c_str(), 44))
          << "position " << pos << " digit " << digit;
    }
  }
}

// At the three positions weighted 11, 22 and 33 only the second check
// digit guards the key, and it maps two residues to 0: of the nine other
// digits at such a position at most one passes.
TEST(ChaveDeBuscaTest, ElevenWeightedPositionsRestOnTheSecondDigit) {
  char key[45];
  BuildChaveDeBusca(key, "VQ123456789012345678", 42, Date(5, 3, 2016),
                    "567");
  for (int pos : {10, 21, 32}) {
    ASSERT_TRUE(ElevenWeighted(pos));
    int passing = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
      if (digit == key[pos]) continue;
      std::string text = Changed(key, pos, digit);
      EXPECT_EQ(key[42] - '0', Modulo11(text.substr(0, 42).c_str()));
      passing += CheckChaveDeBusca(text.c_str(), 44);
    }
    EXPECT_LE(passing, 1) << "position " << pos;
  }
}

TEST(ChaveDeBuscaTest, KeyMustEndAfterItsFortyFourthCharacter) {
  char key[46];
  BuildChaveDeBusca(key, "VQ123456789012345678", 42, Date(5, 3, 2016),
                    "567");
  key[44] = '7';
  key[45] = '\0';
  EXPECT_EQ(0, CheckChaveDeBusca(key, 44));
}

TEST(ChaveDeBuscaTest, OversizedPiecesNeverOverrunTheKey) {
  // A forged counter of ten digits and an over-long serial: the key is cut
  // at 44 characters and fails the check.
  char key[46];
  memset(key, 'x', sizeof(key));
  BuildChaveDeBusca(key, "VQ1234567890123456789999", 2147483647,
                    Date(5, 3, 2016), "567");
  EXPECT_EQ('\0', key[44]);
  EXPECT_EQ('x', key[45]);
  EXPECT_EQ(44u, strlen(key));
  // Two-digit pieces keep their first two characters: lower-case letters
  // are above 25, a missing serial gives -65.
  const char kNoSerial[3] = {0, 0, 0};
  BuildChaveDeBusca(key, kNoSerial, 1, Date(5, 3, 2016), "001");
  EXPECT_EQ(std::string("-6-6"), std::string(key, 4));
}

}  // namespace
