#include "barcode/barcode.h"

#include <string.h>

#include <string>

#include "gtest/gtest.h"

namespace {

struct Encoded {
  int result;
  int error;
  std::string widths;
};

// The encoder's answer for a text on a full 640-dot row, module width 1.
Encoded Encode(Barcode_Encoder encoder, const std::string& text) {
  Barcode_Item* item = Barcode_Create(text.c_str());
  EXPECT_NE(nullptr, item);
  Barcode_Position(item, BARCODE_ROW_DOTS, 1, 0);
  Encoded e;
  e.result = encoder(item);
  e.error = item->error;
  e.widths = item->partial != nullptr ? item->partial : "";
  Barcode_Delete(item);
  return e;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool StartsWith(const std::string& s, const std::string& start) {
  return s.compare(0, start.size(), start) == 0;
}

// One row per example: the text, and either a refusal or the piece of the
// width string that shows the example (worked out from the standard's
// patterns), or another text whose symbol must be the same.
TEST(LinearBarcodeTest, EncodersByExample) {
  enum Check { REFUSED, ENDS, STARTS, WHOLE, SAME_AS };
  struct Case {
    const char* name;
    Barcode_Encoder encoder;
    std::string text;
    Check check;
    std::string expected;
    Barcode_Encoder same_as_encoder = nullptr;  // SAME_AS: another encoder
  } cases[] = {
      // Check digit 7: the last right-half digit (R code) before the guard.
      {"EAN-13 check", Barcode_ean13_encode, "590123412345", ENDS, "1312a1a"},
      // Add-on 12: 12 mod 4 = 0, both digits in the L code.
      {"EAN-13 + 2", Barcode_ean13_encode, "590123412345 12", ENDS,
       "1312a1a+9a1b2221112122"},
      // Add-on 51234: 3 x (5 + 2 + 4) + 9 x (1 + 3) = 69, parity LLGLG.
      {"EAN-13 + 5", Barcode_ean13_encode, "590123412345 51234", ENDS,
       "1312a1a+9a1b1231112221112212111411112311"},
      {"EAN-13 + 3", Barcode_ean13_encode, "590123412345 123", REFUSED, ""},
      {"EAN-13 13 digits", Barcode_ean13_encode, "5901234123457", REFUSED, ""},
      {"EAN-13 7 digits", Barcode_ean13_encode, "5901234", REFUSED, ""},
      // Check digit 4.
      {"EAN-8 check", Barcode_ean8_encode, "9638507", ENDS, "1132a1a"},
      {"EAN-8 12 digits", Barcode_ean8_encode, "963850712345", REFUSED, ""},
      {"UPC-A as EAN-13", Barcode_upca_encode, "03600029145", SAME_AS,
       "003600029145", Barcode_ean13_encode},
      {"UPC-A 6 digits", Barcode_upca_encode, "123456", REFUSED, ""},
      // 01200000345 has check digit 5: parity GLLGGL of 1 2 3 4 5 0.
      {"UPC-E 123450", Barcode_upce_encode, "123450", WHOLE,
       "0a1a1222212214112311132132111a1a1a"},
      // 01234500006 has check digit 5 too: 1 2 3 4 5 6 in GLLGGL.
      {"UPC-E 123456", Barcode_upce_encode, "123456", WHOLE,
       "0a1a1222212214112311132111141a1a1a"},
      {"UPC-E 11 digits", Barcode_upce_encode, "01234500006", REFUSED, ""},
      {"ISBN", Barcode_isbn_encode, "85-7522-085-X", SAME_AS, "789857522085",
       Barcode_ean13_encode},
      {"ISBN + 5", Barcode_isbn_encode, "857522085 51234", SAME_AS,
       "789857522085 51234", Barcode_ean13_encode},
      {"ISBN + 2", Barcode_isbn_encode, "857522085 12", REFUSED, ""},
      // A B C count 10 + 11 + 12 = 33: check X, then the gap and '*'.
      {"Code 39 check", Barcode_39_encode, "abc", ENDS,
       "1131131113" "1131131311"},
      {"Code 39 lower", Barcode_39_encode, "abc", SAME_AS, "ABC"},
      {"Code 39 mixed", Barcode_39_encode, "aBc", REFUSED, ""},
      {"Code 39 empty", Barcode_39_encode, "", REFUSED, ""},
      // Start, then (+) and K for a lower-case k.
      {"Code 93 pair", Barcode_93_encode, "k", STARTS,
       "0111141122211132111"},
      {"Code 93 byte", Barcode_93_encode, "\x80", REFUSED, ""},
      {"Code 128 set C", Barcode_128_encode, "1234", STARTS, "0211232"},
      {"Code 128 set B", Barcode_128_encode, "12A", STARTS, "0211214"},
      {"Code 128 set A", Barcode_128_encode, "A\tb", STARTS, "0211412"},
      {"Code 128 byte", Barcode_128_encode, "\xC5", REFUSED, ""},
      {"Codabar framed", Barcode_cbr_encode, "123", SAME_AS, "A123B"},
      {"Codabar inner", Barcode_cbr_encode, "12A3", REFUSED, ""},
      {"Codabar unclosed", Barcode_cbr_encode, "A123", REFUSED, ""},
      {"ITF odd", Barcode_i25_encode, "123", SAME_AS, "0123"},
      // Start, the pairs 01 and 23 (bars of the first digit), stop.
      {"ITF pairs", Barcode_i25_encode, "123", WHOLE,
       "01111" "1311313113" "1333111131" "311"},
      {"ITF letter", Barcode_i25_encode, "12a4", REFUSED, ""},
      {"MSI letter", Barcode_msi_encode, "12a4", REFUSED, ""},
      {"Plessey G", Barcode_pls_encode, "1G", REFUSED, ""},
      {"Plessey mixed", Barcode_pls_encode, "aB", REFUSED, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Encoded e = Encode(c.encoder, c.text);
    if (c.check == REFUSED) {
      EXPECT_EQ(-1, e.result);
      EXPECT_EQ(BARCODE_ERR_IN_INV, e.error);
      continue;
    }
    ASSERT_EQ(0, e.result);
    switch (c.check) {
      case ENDS: EXPECT_TRUE(EndsWith(e.widths, c.expected)) << e.widths; break;
      case STARTS: EXPECT_TRUE(StartsWith(e.widths, c.expected)) << e.widths; break;
      case WHOLE: EXPECT_EQ(c.expected, e.widths); break;
      case SAME_AS: {
        Barcode_Encoder other = c.same_as_encoder ? c.same_as_encoder : c.encoder;
        EXPECT_EQ(Encode(other, c.expected).widths, e.widths);
        break;
      }
      default: break;
    }
  }
}

// MSI and Plessey worked by hand from their definitions: a bit is a bar and
// a space, 1 wide-narrow ("31") and 0 narrow-wide ("13").
TEST(LinearBarcodeTest, MsiAndPlesseyWidths) {
  struct Case {
    Barcode_Encoder encoder;
    const char* text;
    const char* widths;
  } cases[] = {
      // 1234: Luhn sum 8 + 3 + 4 + 1 = 16, check 4; digits most significant
      // bit first between start (wide bar) and stop.
      {Barcode_msi_encode, "1234",
       "031" "13131331" "13133113" "13133131" "13311313" "13311313" "131"},
      // 9 doubled is 18, 1 + 8 = 9: check 1.
      {Barcode_msi_encode, "9", "031" "31131331" "13131331" "131"},
      // 1: bits 1000 (least significant first); x^11 mod
      // x^8 + x^7 + x^6 + x^5 + x^3 + 1 = x^7 + x^6 + x^5 + x^3 + x^2.
      {Barcode_pls_encode, "1",
       "0" "31311331" "31131313" "3131311331311313" "331311313"},
      // B: bits 1101; x^11 + x^10 + x^8 leaves x^6 + x^5 + x^4 + x + 1.
      {Barcode_pls_encode, "B",
       "0" "31311331" "31311331" "1331313113133131" "331311313"},
      {Barcode_pls_encode, "b",
       "0" "31311331" "31311331" "1331313113133131" "331311313"},
  };
  for (const Case& c : cases) {
    Encoded e = Encode(c.encoder, c.text);
    ASSERT_EQ(0, e.result) << c.text;
    EXPECT_EQ(c.widths, e.widths) << c.text;
  }
}

struct Row {
  int result;
  unsigned char dots[BARCODE_ROW_BYTES];
};

Row Draw(int (*entry)(const char*, int, int, int, unsigned char*),
         const char* text, int width, int ratio, int margin) {
  Row r;
  memset(r.dots, 0, sizeof r.dots);
  r.result = entry(text, width, ratio, margin, r.dots);
  return r;
}

int FirstDark(const Row& r) {
  for (int i = 0; i < BARCODE_ROW_DOTS; ++i) {
    if (r.dots[i / 8] & (0x80 >> (i % 8))) return i;
  }
  return -1;
}

int LastDark(const Row& r) {
  for (int i = BARCODE_ROW_DOTS - 1; i >= 0; --i) {
    if (r.dots[i / 8] & (0x80 >> (i % 8))) return i;
  }
  return -1;
}

TEST(LinearBarcodeTest, ModuleWidthIsClamped) {
  Row one = Draw(Code128, "1234", 640, 1, 0);
  Row zero = Draw(Code128, "1234", 640, 0, 0);
  Row six = Draw(Code128, "1234", 640, 6, 0);
  Row nine = Draw(Code128, "1234", 640, 9, 0);
  ASSERT_EQ(0, one.result);
  ASSERT_EQ(0, six.result);
  EXPECT_EQ(0, memcmp(one.dots, zero.dots, sizeof one.dots));
  EXPECT_EQ(0, memcmp(six.dots, nine.dots, sizeof six.dots));
  // Start C 105, 12, 34, check (105 + 12 + 68) mod 103 = 82, stop: 57
  // modules, the last a bar.
  EXPECT_EQ(56, LastDark(one));
  EXPECT_EQ(6 * 57 - 1, LastDark(six));
}

TEST(LinearBarcodeTest, SymbolMustBeNarrowerThanTheUsableWidth) {
  // EAN-8: 3 + 28 + 5 + 28 + 3 = 67 modules, with a margin of 3.
  const int modules = 67 + 3;
  for (int ratio : {1, 2, 3}) {
    Row exact = Draw(EAN8, "9638507", modules * ratio, ratio, 3);
    EXPECT_EQ(-1, exact.result) << ratio;
    EXPECT_EQ(BARCODE_ERR_IN_INV, Barcode_EntryError(3));
    Row fits = Draw(EAN8, "9638507", modules * ratio + 1, ratio, 3);
    EXPECT_EQ(0, fits.result) << ratio;
    EXPECT_EQ(modules * ratio - 1, LastDark(fits));
  }
}

TEST(LinearBarcodeTest, WideMarginIsCarriedWhole) {
  // 200 modules of margin: past a signed 8-bit count, still inside the row.
  Row one = Draw(EAN8, "9638507", 640, 1, 200);
  ASSERT_EQ(0, one.result);
  EXPECT_EQ(200, FirstDark(one));
  Row two = Draw(EAN8, "9638507", 640, 2, 200);
  ASSERT_EQ(0, two.result);
  EXPECT_EQ(400, FirstDark(two));
  // A margin that pushes the symbol past the row is refused, not wrapped.
  Row three = Draw(EAN8, "9638507", 640, 3, 200);
  EXPECT_EQ(-1, three.result);
  EXPECT_EQ(-1, FirstDark(three));
}

int texts_seen;
size_t last_length;

int CountingEncoder(Barcode_Item* item) {
  ++texts_seen;
  last_length = strlen(item->ascii);
  item->partial = new char[4];
  strcpy(item->partial, "011");
  return 0;
}

TEST(LinearBarcodeTest, TextsAbove127CharactersAreRefused) {
  unsigned char row[BARCODE_ROW_BYTES] = {};
  int error = BARCODE_ERR_NOT;
  texts_seen = 0;
  std::string text(127, '1');
  EXPECT_EQ(0, Barcode_Draw(CountingEncoder, 0, text.c_str(), 640, 1, 0, row,
                            &error));
  EXPECT_EQ(1, texts_seen);
  EXPECT_EQ(127u, last_length);
  text += '1';
  EXPECT_EQ(-1, Barcode_Draw(CountingEncoder, 0, text.c_str(), 640, 1, 0, row,
                             &error));
  EXPECT_EQ(BARCODE_ERR_IN_INV, error);
  EXPECT_EQ(1, texts_seen);  // never reached the encoder
  // Through an entry function too.
  EXPECT_EQ(-1, Code128(text.c_str(), 640, 1, 0, row));
  EXPECT_EQ(BARCODE_ERR_IN_INV, Barcode_EntryError(8));
}

TEST(LinearBarcodeTest, FailureLeavesTheRowAndRecordsTheError) {
  unsigned char row[BARCODE_ROW_BYTES];
  memset(row, 0x5A, sizeof row);
  EXPECT_EQ(-1, Code39("aBc", 640, 1, 0, row));
  EXPECT_EQ(BARCODE_ERR_IN_INV, Barcode_EntryError(4));
  for (unsigned char b : row) ASSERT_EQ(0x5A, b);
  EXPECT_EQ(-1, Code39("ABC", 640, 1, 0, nullptr));
  EXPECT_EQ(BARCODE_ERR_NOT, Barcode_EntryError(4));
  EXPECT_EQ(-1, Code39(nullptr, 640, 1, 0, row));
  EXPECT_EQ(BARCODE_ERR_MEMORY, Barcode_EntryError(4));
  EXPECT_EQ(0, Code39("ABC", 640, 1, 0, row));
}

TEST(LinearBarcodeTest, FixedCode128Forms) {
  // Set B of "Ab": start B 104, 33, 66; set C of "1234": start C 105, 12,
  // 34; raw values draw as given.
  EXPECT_EQ(Encode(Barcode_128raw_encode, "104 33 66").widths,
            Encode(Barcode_128b_encode, "Ab").widths);
  EXPECT_EQ(Encode(Barcode_128raw_encode, "105 12 34").widths,
            Encode(Barcode_128c_encode, "1234").widths);
  EXPECT_EQ(Encode(Barcode_128_encode, "1234").widths,
            Encode(Barcode_128c_encode, "1234").widths);
  EXPECT_EQ(-1, Encode(Barcode_128c_encode, "123").result);
  EXPECT_EQ(-1, Encode(Barcode_128b_encode, "A\tb").result);
  EXPECT_EQ(-1, Encode(Barcode_128raw_encode, "104 106").result);
  EXPECT_EQ(-1, Encode(Barcode_128raw_encode, "104 x").result);
}

// Hostile texts and settings: every answer is 0 or -1, and nothing is
// written past the 80-byte row.
TEST(LinearBarcodeTest, AnyInputStaysInsideTheRow) {
  int (*const entries[])(const char*, int, int, int, unsigned char*) = {
      UPCA, UPCE, EAN13, EAN8, Code39, I25, CodaBar, Code93, Code128, ISBN,
      MSI, Plessey};
  const char* const alphabets[] = {"0123456789", "0123456789 -Xx",
                                   "0123456789ABCDabcd$-*", nullptr};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  for (auto entry : entries) {
    int drawn = 0;
    for (int round = 0; round < 1500; ++round) {
      const char* alphabet = alphabets[next(4)];
      std::string text(next(2) ? next(16) : next(140), ' ');
      for (char& c : text) {
        c = alphabet ? alphabet[next(static_cast<uint32_t>(strlen(alphabet)))]
                     : static_cast<char>(1 + next(255));
      }
      unsigned char buffer[BARCODE_ROW_BYTES + 16];
      memset(buffer, 0xEE, sizeof buffer);
      int result = entry(text.c_str(), static_cast<int>(next(720)) - 20,
                         static_cast<int>(next(12)) - 2,
                         static_cast<int>(next(320)) - 10, buffer);
      ASSERT_TRUE(result == 0 || result == -1);
      if (result == 0) ++drawn;
      for (size_t i = BARCODE_ROW_BYTES; i < sizeof buffer; ++i) {
        ASSERT_EQ(0xEE, buffer[i]);
      }
    }
    EXPECT_GT(drawn, 0);  // the sweep reaches the drawing too
  }
}

}  // namespace
