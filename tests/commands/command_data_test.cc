/*
 * Tests the command frame from its control bytes up to the typed parameter readers. Frames come
 * from BuildFrame, or from FrameOf where the control bytes themselves matter, and the tests then
 * read fields by index and compare result, output and error. Outputs are filled with marker values
 * beforehand, so a test can tell a written result from an untouched one. The checksum verdict is
 * stored in the frame by Validate, which has to run again after any byte is changed.
 */
#include "commands/command_data.h"

#include <string.h>

#include <string>
#include <vector>

#include "commands/frame_builder.h"
#include "foundation/big_int.h"
#include "foundation/financial.h"
#include "gtest/gtest.h"

using velqara_test::BuildFrame;

namespace {

CommandDataFisco FrameOf(const unsigned char (&ctrl)[6], const std::string& params) {
  CommandDataFisco frame;
  memcpy(frame.m_CtrlBuffer, ctrl, 6);
  // The length comes from the control bytes and not from params, so the caller must pass as many
  // bytes as bytes 4 and 5 announce, and no more than the buffer holds.
  frame.SetCommandLength(ctrl);
  memcpy(frame.m_CmdBuffer, params.data(), params.size());
  return frame;
}

TEST(CommandFrameTest, ControlBytesGiveCodeLengthAndChecksum) {
  struct Case {
    unsigned char ctrl[6];
    int code;
    uint32_t length;
  };
  // Byte 2 is the code unless it is 0xFF; then byte 3 is added, so 255 + 0x2D gives 300 and 255 +
  // 1 gives 256. Bytes 4 and 5 hold the length, low byte first: 0x00, 0x04 is 1024.
  const Case cases[] = {
      {{0x01, 0x07, 0xFF, 0x2D, 0x02, 0x00}, 300, 2},
      {{0x01, 0x07, 0xFF, 0x01, 0x02, 0x00}, 256, 2},
      {{0x01, 0x07, 0x02, 0x9C, 0x02, 0x00}, 2, 2},  // extension byte not in the code
      {{0x01, 0x07, 0x05, 0x00, 0x00, 0x01}, 5, 256},  // LEN is little-endian
      {{0x01, 0x00, 0x05, 0x00, 0x00, 0x04}, 5, 1024},
  };
  for (const Case& c : cases) {
    std::string params(c.length, 'x');
    if (c.length > 0) params[c.length - 1] = '|';
    CommandDataFisco frame = FrameOf(c.ctrl, params);
    EXPECT_EQ(c.code, frame.DecodeCommandCode());
    EXPECT_EQ(c.length, frame.m_CmdLength);

    unsigned sum = 0;
    // The sum starts at byte 1, leaving out the SOH. In the first row the control bytes give 7 +
    // 255 + 45 + 2 = 309 and "x|" gives 244; 553 modulo 256 is 41.
    for (int i = 1; i < 6; ++i) sum += c.ctrl[i];
    for (char b : params) sum += static_cast<unsigned char>(b);
    frame.RecalculateChecksum();
    EXPECT_EQ(static_cast<uint8_t>(sum), frame.m_Checksum) << c.code;
    frame.Validate();
    EXPECT_EQ(1, frame.m_CmdIsOK);

    // The extension byte is covered even where it is not part of the code.
    frame.m_CtrlBuffer[3] ^= 0x10;
    frame.Validate();
    EXPECT_EQ(0, frame.m_CmdIsOK);
    // The second flip restores the byte, so the next check fails for its own reason alone.
    frame.m_CtrlBuffer[3] ^= 0x10;

    // A sum that takes in the SOH byte is wrong.
    frame.m_Checksum = static_cast<uint8_t>(sum + c.ctrl[0]);
    frame.Validate();
    EXPECT_EQ(0, frame.m_CmdIsOK);
  }
}

TEST(CommandFrameTest, NewFrameIsEmptyAndUnchecked) {
  CommandDataFisco frame;
  EXPECT_EQ(nullptr, frame.m_CmdManager);
  EXPECT_EQ(PROT_ESC_FISCO, frame.m_Protocol);
  EXPECT_EQ(-2, frame.m_Cmd);
  // A frame counts as not OK until it has been validated.
  EXPECT_EQ(0, frame.m_CmdIsOK);
  EXPECT_EQ(0u, frame.m_CmdLength);
  EXPECT_EQ(0, frame.GetCountParameter());
}

TEST(CommandFrameTest, SequenceIsControlByteOne) {
  // A sequence with the high bit set must read as 229, not as a negative number.
  EXPECT_EQ(0xE5, BuildFrame(2, "", 0xE5).GetCmdSeq());
}

TEST(CommandFrameTest, ParametersAreCountedBySeparators) {
  struct Case {
    const char* params;
    int count;
  };
  // Only separators count, so text after the last one adds nothing: "A|B" is 1 and "||x" is 2.
  const Case cases[] = {{"", 0}, {"A|B|", 2}, {"A|B", 1}, {"|||", 3}, {"||x", 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.count, BuildFrame(2, c.params).GetCountParameter()) << c.params;
  }

  // The bytes after the last separator still read as a field.
  CommandDataFisco frame = BuildFrame(2, "A|B");
  unsigned char field[8];
  int length = -1;
  // Index 1 equals the count of this frame, and the field can still be read.
  ASSERT_EQ(1, frame.GetParameter(field, &length, 1, 1, 5));
  EXPECT_STREQ("B", reinterpret_cast<char*>(field));
  EXPECT_EQ(1, length);

  // Fields past the separators read empty.
  CommandDataFisco empty = BuildFrame(2, "");
  // A missing field behaves like an empty one: a minimum of 0 takes it with length 0, and a
  // minimum of 1 refuses it.
  EXPECT_EQ(1, empty.GetParameter(field, &length, 0, 0, 5));
  EXPECT_EQ(0, length);
  EXPECT_EQ(0, empty.GetParameter(field, &length, 3, 1, 5));
}

TEST(CommandFrameTest, CountChecksGiveTheirCodes) {
  struct Case {
    const char* params;
    int expected;
    BOOL ok;
    EErrorType error;
  };
  const Case cases[] = {
      {"1|2|3|4|", 3, 0, ERR_PAR_EXCESSO_PARAMETROS},
      {"1|2|", 3, 0, ERR_PAR_FALTA_PARAMETROS},
      {"1|2|3|", 3, 1, ERR_NO_ERROR},
      {"", 0, 1, ERR_NO_ERROR},
  };
  for (const Case& c : cases) {
    CommandDataFisco frame = BuildFrame(2, c.params);
    // Starting from ERR_UNKNOWN shows that a successful check also writes the error, as
    // ERR_NO_ERROR.
    EErrorType error = ERR_UNKNOWN;
    EXPECT_EQ(c.ok, frame.CheckQtParameters(c.expected, &error)) << c.params;
    EXPECT_EQ(c.error, error) << c.params;
  }
  // Pins the numbers as well as the names, since a reordered enumeration would pass the table
  // above.
  EXPECT_EQ(4, ERR_PAR_FALTA_PARAMETROS);
  EXPECT_EQ(5, ERR_PAR_EXCESSO_PARAMETROS);

  EErrorType error = ERR_UNKNOWN;
  CommandDataFisco frame = BuildFrame(2, "");
  EXPECT_EQ(1, frame.CheckNoParameters(&error));
  EXPECT_EQ(ERR_NO_ERROR, error);
  frame = BuildFrame(2, "x|");
  EXPECT_EQ(0, frame.CheckNoParameters(&error));
  EXPECT_EQ(ERR_PAR_EXCESSO_PARAMETROS, error);

  // A bad checksum is reported before the count, even without parameters.
  frame = BuildFrame(2, "");
  frame.m_Checksum ^= 1;
  // Changing the checksum is not enough by itself; Validate has to record the verdict.
  frame.Validate();
  EXPECT_EQ(0, frame.CheckNoParameters(&error));
  EXPECT_EQ(ERR_PRT_CHECKSUM_INVALIDO, error);
  EXPECT_EQ(85, error);
  // The count alone does not look at the checksum.
  EXPECT_EQ(1, frame.CheckQtParameters(0, &error));
}

enum Reader { kInteger, kUint32, kBoolean, kDouble, kFinancial, kBigInt, kString,
              kStringNumerico, kChar, kHex };

// One call of one reader. The boolean and character readers ignore max, and decimals matters just
// to the double and money readers. For booleans the result can also be -1.
struct ReaderCase {
  Reader reader;
  std::string field;
  int min;
  int max;
  int decimals;
  int result;
  std::string value;  // the output as text (raw value for money)
};

// Reads field 1 of "pre|<field>|post|" with the reader, its output as text.
int RunReader(const ReaderCase& c, std::string* value) {
  // The field stands between two others, so a reader that picks the wrong index or runs over a
  // separator returns foreign text.
  CommandDataFisco frame = BuildFrame(2, "pre|" + c.field + "|post|");
  char text[64];
  int result = 0;
  switch (c.reader) {
    case kInteger: {
      // The marker shows whether the reader wrote its output at all.
      int n = -77;
      result = frame.GetParameterINTEGER(&n, 1, c.min, c.max);
      *value = std::to_string(n);
      break;
    }
    case kUint32: {
      uint32_t n = 77;
      result = frame.GetParameterUINT32(&n, 1, c.min, c.max);
      *value = std::to_string(n);
      break;
    }
    case kBoolean: {
      int n = -77;
      result = frame.GetParameterBOOLEAN(&n, 1, c.min);
      *value = std::to_string(n);
      break;
    }
    case kDouble: {
      double d = -1;
      // The double is compared as a whole number of millionths, rounded, to avoid comparing text
      // of a fraction: 123.45 becomes 123450000.
      result = frame.GetParameterDOUBLE(&d, 1, c.min, c.max, c.decimals);
      *value = std::to_string(static_cast<int64_t>(d * 1000000 + 0.5));
      break;
    }
    case kFinancial: {
      Financial money(-77);
      // The raw value has four decimal places. "100" read with 2 decimals is 1.00 and gives 10000;
      // read with 0 decimals it is 100 and gives 1000000.
      result = frame.GetParameterFINANCIAL(&money, 1, c.min, c.max, c.decimals);
      *value = money.nr.ToStr(text);
      break;
    }
    case kBigInt: {
      BigInt number(-77);
      result = frame.GetParameterBIGINT(&number, 1, c.min, c.max);
      *value = number.ToStr(text);
      break;
    }
    case kString:
    case kStringNumerico: {
      // One byte more than max leaves room for the terminator.
      std::vector<char> out(static_cast<size_t>(c.max) + 1, '#');
      result = c.reader == kString
                   ? frame.GetParameterSTRING(out.data(), 1, c.min, c.max)
                   : frame.GetParameterSTRINGNumerico(out.data(), 1, c.min, c.max);
      *value = result ? std::string(out.data()) : std::string();
      break;
    }
    case kChar: {
      char ch = '#';
      result = frame.GetParameterCHAR(&ch, 1, c.min);
      *value = std::string(1, ch);
      break;
    }
    case kHex: {
      // The extra byte is there to be watched. The text is the field, a slash and the byte after
      // the field, so "/#" at the end shows that nothing was written behind the data.
      std::vector<unsigned char> out(static_cast<size_t>(c.max) + 1, '#');
      int length = -1;
      result = frame.GetParameterHEX(out.data(), 1, c.min, c.max, &length);
      *value = result ? std::string(out.begin(), out.begin() + length) + "/" +
                            static_cast<char>(out[static_cast<size_t>(length)])
                      : std::string();
      break;
    }
  }
  return result;
}

TEST(CommandFrameTest, TypedReadersAcceptAndRefuseByTheirRules) {
  // Bytes above 0x7F are accepted in text, while 0x1F and 0x7F themselves are refused in the rows
  // below.
  const std::string accented = "Cora\xE7\xE3o S\xC3O";
  // Digits must fill the whole field, without sign, space, point or comma. An empty number passes
  // as 0 when min is 0. Two decimals turn "12345" into 123.45, whereas a request for 7 decimals
  // leaves it at 12345.
  const ReaderCase cases[] = {
      {kInteger, "123", 1, 9, 0, 1, "123"},
      {kInteger, "000000007", 1, 9, 0, 1, "7"},
      {kInteger, "", 0, 9, 0, 1, "0"},
      {kInteger, "", 1, 9, 0, 0, ""},
      {kInteger, "-5", 1, 9, 0, 0, ""},
      {kInteger, "+5", 1, 9, 0, 0, ""},
      {kInteger, " 5", 1, 9, 0, 0, ""},
      {kInteger, "5.0", 1, 9, 0, 0, ""},
      {kInteger, "5,0", 1, 9, 0, 0, ""},
      {kInteger, "1234567890", 1, 9, 0, 0, ""},
      {kInteger, "12", 3, 9, 0, 0, ""},
      {kUint32, "99999999", 1, 8, 0, 1, "99999999"},
      {kUint32, "9x", 1, 8, 0, 0, ""},
      {kBoolean, "1", 0, 0, 0, 1, "1"},
      {kBoolean, "0", 1, 0, 0, 1, "0"},
      {kBoolean, "", 0, 0, 0, 0, "0"},
      {kBoolean, "", 1, 0, 0, -1, ""},
      {kBoolean, "2", 0, 0, 0, -1, ""},
      {kBoolean, "10", 0, 0, 0, -1, ""},
      {kDouble, "12345", 1, 9, 2, 1, "123450000"},
      {kDouble, "12345", 1, 9, 7, 1, "12345000000"},
      {kFinancial, "100", 1, 13, 2, 1, "10000"},
      {kFinancial, "1", 1, 13, 2, 1, "100"},
      {kFinancial, "12", 1, 13, 2, 1, "1200"},
      {kFinancial, "1234", 1, 13, 2, 1, "123400"},
      {kFinancial, "", 0, 13, 2, 1, "0"},
      {kFinancial, "100", 1, 13, 0, 1, "1000000"},
      {kFinancial, "1234567890123", 1, 13, 3, 1, "12345678901230"},
      {kFinancial, "1,5", 1, 13, 2, 0, ""},
      {kBigInt, "1234567890123", 1, 13, 0, 1, "1234567890123"},
      {kBigInt, "12 3", 1, 13, 0, 0, ""},
      {kString, std::string(30, 'a'), 1, 30, 0, 1, std::string(30, 'a')},
      {kString, std::string(31, 'a'), 1, 30, 0, 0, ""},
      {kString, "ab\x1F", 1, 30, 0, 0, ""},
      {kString, "ab\x7F", 1, 30, 0, 0, ""},
      {kString, accented, 1, 30, 0, 1, accented},
      {kString, "", 0, 30, 0, 1, ""},
      {kString, "", 1, 30, 0, 0, ""},
      {kStringNumerico, "0123", 4, 4, 0, 1, "0123"},
      {kStringNumerico, "01a3", 4, 4, 0, 0, ""},
      {kChar, "A", 1, 0, 0, 1, "A"},
      {kChar, "\xE7", 1, 0, 0, 1, "\xE7"},
      {kChar, "", 0, 0, 0, 0, "#"},
      {kChar, "\x1F", 1, 0, 0, 0, "#"},
      {kChar, "AB", 1, 0, 0, 0, "#"},
      {kHex, std::string("\x00\x0D\xFF", 3), 1, 3, 0, 1, std::string("\x00\x0D\xFF/#", 5)},
      {kHex, "abcd", 1, 3, 0, 0, ""},
  };
  for (const ReaderCase& c : cases) {
    std::string value;
    int result = RunReader(c, &value);
    EXPECT_EQ(c.result, result) << c.reader << " [" << c.field << "]";
    // The output of a refused field is compared just where the row names one, as for an omitted
    // boolean, which is set to 0, or a refused character, which stays '#'.
    if (c.result == 1 || !c.value.empty()) {
      EXPECT_EQ(c.value, value) << c.reader << " [" << c.field << "]";
    }
  }
}

TEST(CommandFrameTest, HexWithoutLengthIsTerminated) {
  // The length is given explicitly because the field starts with a zero byte, at which a plain
  // literal would end.
  CommandDataFisco frame = BuildFrame(2, std::string("\x00\x41|", 3));
  unsigned char out[3] = {'#', '#', '#'};
  // The third byte receives the terminator, so the destination needs max + 1 bytes when no length
  // is asked for.
  ASSERT_EQ(1, frame.GetParameterHEX(out, 0, 1, 2, nullptr));
  EXPECT_EQ(0x00, out[0]);
  EXPECT_EQ(0x41, out[1]);
  EXPECT_EQ(0x00, out[2]);
}

TEST(CommandFrameTest, RawReadersCopySeparatorsAndStopAtTheParameters) {
  CommandDataFisco frame = BuildFrame(2, "ab|c|12|3|");
  struct Case {
    int index;
    int length;
    std::string bytes;
  };
  // Field 2 begins at byte 5 of the 10, so asking for 10 bytes yields the remaining 5, separators
  // included. An index past the end or a negative length copies nothing and still returns 1.
  const Case cases[] = {
      {2, 10, "12|3|"}, {0, 3, "ab|"}, {1, 4, "c|12"}, {9, 4, ""}, {1, -3, ""},
  };
  for (const Case& c : cases) {
    unsigned char out[16];
    memset(out, '#', sizeof(out));
    int count = -1;
    EXPECT_EQ(1, frame.GetParameterBYTEPAR(out, c.index, c.length, &count));
    EXPECT_EQ(static_cast<int>(c.bytes.size()), count) << c.index;
    EXPECT_EQ(c.bytes, std::string(out, out + count)) << c.index;
  }
  unsigned char out[4];
  // The count output is optional.
  EXPECT_EQ(1, frame.GetParameterBYTEPAR(out, 1, 2, nullptr));
  EXPECT_EQ(0, memcmp(out, "c|", 2));

  // The whole-area copy never goes past the parameter buffer.
  std::vector<unsigned char> big(1100, '#');
  EXPECT_EQ(1, frame.GetParameterBYTE(big.data(), 1100));
  EXPECT_EQ(0, memcmp(big.data(), "ab|c|12|3|", 10));
  // The area is 1024 bytes long, so the byte at 1024 must keep its marker although 1100 were asked
  // for.
  EXPECT_EQ('#', big[1024]);
}

std::string DateTimeText(RtcAbsoluteTime t) {
  // The text takes 19 characters and a terminator. It is copied into the returned string before
  // the buffer goes out of scope.
  char text[24];
  return t.ToStrDateTime(text);
}

RtcAbsoluteTime MomentOf(int day, int month, int year, int hour, int minute, int second) {
  RtcAbsoluteTime t;
  // A moment that cannot be set fails the calling test here and not later in a puzzling
  // comparison.
  EXPECT_EQ(1, t.Set(day, month, year, hour, minute, second));
  return t;
}

TEST(CommandFrameTest, DateAndTimeFieldsReplaceTheirHalfOfTheStamp) {
  struct Case {
    std::string field;
    int min;
    int max;
    char tipo;
    BOOL ok;
    const char* moment;  // the stamp afterwards
  };
  const char* kStart = "01/01/2020 10:20:30";
  // A field shorter than the full 8 or 6 digits counts as omitted when min is 0, and is refused
  // when min is 1. Full-length fields must also exist in the calendar or on the clock: 29/02/2024
  // passes, 31/02/2024 does not. A tipo other than D or H is accepted without effect.
  const Case cases[] = {
      {"29022024", 8, 8, 'D', 1, "29/02/2024 10:20:30"},
      {"31022024", 8, 8, 'D', 0, kStart},
      {"00012024", 8, 8, 'D', 0, kStart},
      {"2502202x", 8, 8, 'D', 0, kStart},
      {"1234567", 0, 8, 'D', 1, kStart},  // an omitted optional date
      {"", 0, 8, 'D', 1, kStart},
      {"1234567", 1, 8, 'D', 0, kStart},  // too few digits to be a date
      {"235959", 6, 6, 'H', 1, "01/01/2020 23:59:59"},
      {"240000", 6, 6, 'H', 0, kStart},
      {"12345", 0, 6, 'H', 1, kStart},
      {"235959", 6, 6, 'X', 1, kStart},
  };
  for (const Case& c : cases) {
    // A new stamp for each row, since accepted fields change it. Refused ones must leave it
    // exactly as it was.
    RtcAbsoluteTime stamp = MomentOf(1, 1, 2020, 10, 20, 30);
    CommandDataFisco frame = BuildFrame(2, c.field + "|");
    EXPECT_EQ(c.ok, frame.GetParameterDATETIME(&stamp, 0, c.min, c.max, c.tipo)) << c.field;
    EXPECT_EQ(c.moment, DateTimeText(stamp)) << c.field;
  }
}

TEST(CommandFrameTest, DateThenTimeEqualsTimeThenDate) {
  CommandDataFisco frame = BuildFrame(2, "25122023|235959|");
  RtcAbsoluteTime date_first = MomentOf(3, 4, 2021, 5, 6, 7);
  // Both copies start equal, so a difference at the end can come just from the order of the reads.
  RtcAbsoluteTime time_first = date_first;
  ASSERT_EQ(1, frame.GetParameterDATETIME(&date_first, 0, 8, 8, 'D'));
  ASSERT_EQ(1, frame.GetParameterDATETIME(&date_first, 1, 6, 6, 'H'));
  ASSERT_EQ(1, frame.GetParameterDATETIME(&time_first, 1, 6, 6, 'H'));
  ASSERT_EQ(1, frame.GetParameterDATETIME(&time_first, 0, 8, 8, 'D'));
  EXPECT_EQ("25/12/2023 23:59:59", DateTimeText(date_first));
  EXPECT_EQ(date_first.s, time_first.s);
}

TEST(CommandFrameTest, TaxSituationGrammar) {
  struct Case {
    const char* field;
    BOOL ok;
    const char* tipo;  // null: not written
    int indice;        // -1: not written
  };
  // Output may be written even when the field is refused. An index out of range, as in T31 or NS4,
  // still stores letters and number; T1A stores the letter alone; an unknown letter, a lower-case
  // one or a field that is too long stores nothing. FS needs an index, and without digits it reads
  // as 0.
  const Case cases[] = {
      {"T30", 1, "T", 30},  {"S01", 1, "S", 1},   {"F1", 1, "F", 1},
      {"N3", 1, "N", 3},    {"NS3", 1, "NS", 3},  {"IS02", 1, "IS", 2},
      {"T31", 0, "T", 31},  {"T00", 0, "T", 0},   {"F4", 0, "F", 4},
      {"NS4", 0, "NS", 4},  {"FS", 0, "FS", 0},   {"S", 0, nullptr, -1},
      {"X1", 0, nullptr, -1}, {"T1A", 0, "T", -1}, {"T0030", 0, nullptr, -1},
      {"t01", 0, nullptr, -1},
  };
  for (const Case& c : cases) {
    CommandDataFisco frame = BuildFrame(2, std::string("x|") + c.field + "|");
    SSitTributaria st;
    // Three bytes are two marker characters and the terminator, which keeps m_cTipo printable if
    // the reader leaves it alone.
    memcpy(st.m_cTipo, "??", 3);
    st.m_iIndice = -1;
    EXPECT_EQ(c.ok, frame.GetParameterSitTributaria(&st, 1)) << c.field;
    EXPECT_STREQ(c.tipo ? c.tipo : "??", st.m_cTipo) << c.field;
    EXPECT_EQ(c.indice, st.m_iIndice) << c.field;
  }
}

TEST(CommandFrameTest, FieldsOfExactlyTheMaximumPassAndOneMoreFails) {
  for (int max : {0, 1, 9, 1022, 1023}) {
    for (int extra : {0, 1}) {
      std::string params = std::string(static_cast<size_t>(max + extra), 'z') + "|";
      // Field and separator share the 1024-byte area. With max 1023 the exact field just fits, and
      // the one that is longer by one would need 1025 bytes, so it is skipped.
      if (params.size() > 1024) continue;
      CommandDataFisco frame = BuildFrame(2, params);
      std::vector<char> out(static_cast<size_t>(max) + 1);
      // For max 0 the frame is a lone separator, whose empty field passes because min is 0.
      EXPECT_EQ(extra == 0 ? 1 : 0, frame.GetParameterSTRING(out.data(), 0, 0, max))
          << max << "+" << extra;
    }
  }
}

TEST(CommandFrameTest, LengthAbove1024CountsAs1024) {
  // 1023 letters and a separator fill the area completely, so nothing but the claimed length can
  // exceed it.
  CommandDataFisco frame = BuildFrame(2, std::string(1023, 'a') + "|");
  frame.RecalculateChecksum();
  uint8_t sum = frame.m_Checksum;
  for (uint32_t length : {1025u, 0xFFFFu, 0xFFFFFFFFu}) {
    // Just the stored length is forged. The control bytes stay the same, so the checksum must come
    // out as before if the extra length is ignored.
    frame.m_CmdLength = length;
    EXPECT_EQ(1, frame.GetCountParameter());
    frame.RecalculateChecksum();
    EXPECT_EQ(sum, frame.m_Checksum);
    // Exactly enough for 1023 characters and the terminator.
    char out[1024];
    EXPECT_EQ(1, frame.GetParameterSTRING(out, 0, 1, 1023));
    EXPECT_EQ(1023u, strlen(out));
  }
  // A separator-less area of 1024 bytes is a field too long to hold.
  frame = BuildFrame(2, std::string(1024, 'a'));
  std::vector<unsigned char> out(2000);
  int length = -1;
  // The maximum of 5000 would allow this field, so the refusal comes from the reader's own limit.
  EXPECT_EQ(0, frame.GetParameter(out.data(), &length, 0, 0, 5000));
}

}  // namespace
