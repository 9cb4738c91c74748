/*
 * Pins down the text format and reading rules of ComponentLogger, a record kept as one string in
 * which a pipe closes each field and field 0 is the identifier. Tests build a record with Init and
 * SetField or adopt a ready text, then compare the text or the typed readers' answers with known
 * values; a record that got a buffer is freed at the end. Readers share one position: index -1
 * takes the next field, an index of 0 or more jumps, and both leave the position after the field
 * read. ReferenceReader repeats these rules by plain scanning, so random texts can be checked
 * against it.
 */
#include "storage/component_logger.h"
#include "storage/record_text.h"

#include <string.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "foundation/c_conversions.h"
#include "foundation/fiscal_values.h"

namespace {

using velqara::test::AdoptText;
using velqara::test::RecordText;

TEST(ComponentLoggerTest, InitThenFieldsBuildThePipeSeparatedText) {
  ComponentLogger record;
  // Init writes the identifier as field 0, which is why three SetField calls give four fields.
  // m_Length counts the ten characters of "7|1|-2|R$|" without the terminator.
  ASSERT_EQ(record.Init(7, 128), 1);
  record.SetField(1);
  record.SetField(-2);
  record.SetField("R$");
  EXPECT_EQ(RecordText(record), "7|1|-2|R$|");
  EXPECT_EQ(record.GetNrOfFields(), 4);
  EXPECT_EQ(record.GetComponentBuffer()->m_Length, 10u);
  EXPECT_EQ(record.GetID(), 7);
  record.Free();
}

TEST(ComponentLoggerTest, InitIsRefusedOnceUsedAndForNegativeIdentifiers) {
  ComponentLogger record;
  // A refused identifier leaves the record unused, so the next Init still works. Once a text
  // exists, Init returns 0 and leaves it untouched. After Free the identifier and the count are 0
  // but Init stays refused, so a record object can be initialised only once.
  EXPECT_EQ(record.Init(-1, 128), 0);
  ASSERT_EQ(record.Init(3, 128), 1);
  record.SetField(9);
  EXPECT_EQ(record.Init(4, 128), 0);
  EXPECT_EQ(RecordText(record), "3|9|");
  record.Free();
  EXPECT_EQ(record.GetID(), 0);
  EXPECT_EQ(record.GetNrOfFields(), 0);
  EXPECT_EQ(record.Init(3, 128), 0);

  ComponentLogger adopted;
  AdoptText(&adopted, "5|1|");
  // An adopted text counts as use too, even when Init passes the identifier the text already has.
  EXPECT_EQ(adopted.Init(5, 128), 0);
  adopted.Free();
}

// One way of writing a single field: write gets a record holding just "2|", and field is the text
// expected between that and the closing pipe.
struct WriteCase {
  const char* name;
  std::function<void(ComponentLogger*)> write;
  const char* field;
};

TEST(ComponentLoggerTest, EveryFieldFormWritesItsText) {
  // The 0x00 must come out as "00", since byte fields go by their length and not by a terminator.
  // A lambda below captures this array by reference, so it has to outlive the cases.
  const unsigned char bytes[] = {0x0A, 0xFF, 0x00};
  // Doubles are rounded and money is cut. 0.0625 is an exact binary tie and goes to the even
  // digit, 0.062, while 1234,5678 gives 1.234,56 even with four decimals asked for. A negative
  // amount cut to zero keeps its sign, "-0,00".
  const std::vector<WriteCase> cases = {
      {"int", [](ComponentLogger* r) { r->SetField(-2147483647 - 1); }, "-2147483648"},
      {"int zero", [](ComponentLogger* r) { r->SetField(0); }, "0"},
      {"int largest", [](ComponentLogger* r) { r->SetField(2147483647); }, "2147483647"},
      {"unsigned", [](ComponentLogger* r) { r->SetField(4000000000u); }, "4000000000"},
      {"unsigned largest", [](ComponentLogger* r) { r->SetField(4294967295u); }, "4294967295"},
      {"double rounds to three decimals", [](ComponentLogger* r) { r->SetField(3.14159); }, "3.142"},
      {"double keeps a point", [](ComponentLogger* r) { r->SetField(-1.0); }, "-1.000"},
      {"double half rounds as printf", [](ComponentLogger* r) { r->SetField(0.0625); }, "0.062"},
      {"string", [](ComponentLogger* r) { r->SetField("Par\xE2metros"); }, "Par\xE2metros"},
      {"string with count", [](ComponentLogger* r) { r->SetField("abcdef", 3); }, "abc"},
      {"string with count stops at terminator",
       [](ComponentLogger* r) { r->SetField("ab\0cd", 5); }, "ab"},
      {"bytes", [&](ComponentLogger* r) { r->SetField(bytes, 3); }, "0AFF00"},
      {"money keeps two decimals", [](ComponentLogger* r) { r->SetField(Money("1234,5678"), 4); }, "1.234,56"},
      {"money zero", [](ComponentLogger* r) { r->SetField(Financial(), 2); }, "0,00"},
      {"money tiny negative", [](ComponentLogger* r) { r->SetField(Money("-0,0050"), 2); }, "-0,00"},
      {"money millions", [](ComponentLogger* r) { r->SetField(Money("1000000"), 2); }, "1.000.000,00"},
      {"moment", [](ComponentLogger* r) { r->SetField(Moment(1000000000)); }, "1000000000"},
      {"moment after 2038", [](ComponentLogger* r) { r->SetField(Moment(2147483648ul)); }, "2147483648"},
      {"last moment of 2099", [](ComponentLogger* r) { r->SetField(Moment(kRtcMaxTime)); }, "4102444799"},
      {"longest duration", [](ComponentLogger* r) { r->SetField(RtcRelativeTime(kRtcMaxTime)); }, "4102444799"},
      {"duration", [](ComponentLogger* r) { r->SetField(RtcRelativeTime(90061)); }, "90061"},
      {"empty field", [](ComponentLogger* r) { r->AddPipe(); }, ""},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    ComponentLogger record;
    ASSERT_EQ(record.Init(2, 16), 1);
    c.write(&record);
    EXPECT_EQ(RecordText(record), std::string("2|") + c.field + "|");
    // The identifier plus one: each form closes exactly one field, including AddPipe alone, which
    // leaves an empty one.
    EXPECT_EQ(record.GetNrOfFields(), 2);
    record.Free();
  }
}

TEST(ComponentLoggerTest, FieldsReadBackInWritingOrder) {
  const unsigned char bytes[] = {0x0A, 0xFF, 0x00, 0x7F};
  ComponentLogger writer;
  ASSERT_EQ(writer.Init(11, 8), 1);
  writer.SetField(-42);
  writer.SetField(3000000000u);
  writer.SetField(2.5);
  writer.SetField("texto");
  writer.SetField(bytes, 4);
  writer.SetField(Money("1234,5678"), 2);
  writer.SetField(Money("-0,0050"), 2);
  writer.SetField(Moment(1000000000));
  writer.SetField(Moment(3000000000ul));
  writer.SetField(RtcRelativeTime(93600));
  writer.SetField(1);
  writer.SetField(2147483647);
  const std::string text = RecordText(writer);
  writer.Free();

  ComponentLogger reader;
  AdoptText(&reader, text);
  EXPECT_EQ(reader.GetID(), 11);
  EXPECT_EQ(reader.GetNrOfFields(), 13);
  // The first read with -1 gives the identifier, and the twelve written fields follow. The text
  // stores no types, so a skipped or extra read here would shift every later one.
  EXPECT_EQ(reader.GetFieldInteger(-1), 11);
  EXPECT_EQ(reader.GetFieldInteger(-1), -42);
  // Unsigned values of 2^31 and more come back as 2147483647.
  EXPECT_EQ(reader.GetFieldUnsignedInt(-1), 2147483647u);
  EXPECT_EQ(reader.GetFieldDouble(-1), 2.5);
  char string[16];
  // The length passed leaves out the terminator, so the array must be one byte larger: 15 for an
  // array of 16.
  EXPECT_STREQ(reader.GetFieldString(string, sizeof(string) - 1, -1), "texto");
  unsigned char decoded[8] = {0};
  EXPECT_EQ(reader.GetFieldBYTE(decoded, sizeof(decoded), -1), 4);
  EXPECT_EQ(memcmp(decoded, bytes, 4), 0);
  // Writing with two decimals cut 1234,5678 to 1.234,56, so the lost digits do not return;
  // likewise -0,0050 became -0,00, which equals zero.
  EXPECT_TRUE(reader.GetFieldFinancial(-1) == Money("1234,56"));
  EXPECT_TRUE(reader.GetFieldFinancial(-1) == Financial());
  EXPECT_EQ(reader.GetFieldDate(-1).Seconds(), 1000000000u);
  // A moment after 2038 reads back as written.
  EXPECT_EQ(reader.GetFieldDate(-1).Seconds(), 3000000000u);
  EXPECT_EQ(reader.GetFieldTime(-1).Seconds(), 93600u);
  EXPECT_EQ(reader.GetFieldBOOL(-1), 1);
  EXPECT_EQ(reader.GetFieldInteger(-1), 2147483647);
  // Past the last field: an empty text.
  EXPECT_EQ(reader.GetFieldInteger(-1), 0);
  reader.Free();
}

TEST(ComponentLoggerTest, SignedTimesOfOlderRecordsReadAsTheirMoments) {
  // Older records wrote the moments from 2038-01-19 03:14:08 on as their
  // signed 32-bit reading; they read as those moments up to the end of
  // 2099. Other negative texts are no time.
  const struct {
    const char* field;
    uint32_t seconds;
  } cases[] = {
      {"-2147483648", 2147483648u},  // 19/01/2038 03:14:08
      {"-2147483647", 2147483649u},
      {"-192522497", kRtcMaxTime},   // 31/12/2099 23:59:59
      {"-192522496", 0u},            // 01/01/2100: past the type's last day
      {"-2147483649", 0u},           // no signed 32-bit reading
      {"-5", 0u},
      {"-0", 0u},
      {"--5", 0u},
      {"5-", 0u},
      {"-", 0u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    ComponentLogger reader;
    AdoptText(&reader, std::string("3|") + c.field + "|");
    EXPECT_EQ(reader.GetFieldDate(1).Seconds(), c.seconds);
    // Durations follow the same rule as moments, so a negative text in this range reads as a large
    // positive duration.
    EXPECT_EQ(reader.GetFieldTime(1).Seconds(), c.seconds);
    reader.Free();
  }
}

TEST(ComponentLoggerTest, UnsignedFieldsOf2To31AndMoreReadAs2147483647) {
  ComponentLogger reader;
  AdoptText(&reader, "1|2147483647|2147483648|4294967295|99999999999|12345678901234567890|");
  EXPECT_EQ(reader.GetFieldUnsignedInt(1), 2147483647u);
  EXPECT_EQ(reader.GetFieldUnsignedInt(2), 2147483647u);
  EXPECT_EQ(reader.GetFieldUnsignedInt(3), 2147483647u);
  EXPECT_EQ(reader.GetFieldInteger(2), 2147483647);
  EXPECT_EQ(reader.GetFieldInteger(3), 2147483647);
  // Times read back whole up to 2^32 - 1; a larger number is no time.
  EXPECT_EQ(reader.GetFieldDate(3).Seconds(), 4294967295u);
  EXPECT_EQ(reader.GetFieldTime(2).Seconds(), 2147483648u);
  EXPECT_EQ(reader.GetFieldDate(4).Seconds(), 0u);
  EXPECT_EQ(reader.GetFieldTime(5).Seconds(), 0u);
  // More than ten characters is not an unsigned field.
  EXPECT_EQ(reader.GetFieldUnsignedInt(4), 0u);
  // A field longer than the work text is cut to its first 14 digits.
  EXPECT_EQ(reader.GetFieldInteger(5), 2147483647);
  reader.Free();
}

// What each reader makes of the same field text, placed at index 1. A single character outside a
// reader's set turns the whole field into zero, so "12a" is 0 and not 12.
struct ReadCase {
  const char* field;
  int as_integer;
  uint32_t as_unsigned;
  // The point is a decimal point here, and parsing stops where the number ends: "1.2.3" gives 1.2.
  double as_double;
  // Points only group digits and the comma marks the decimals, so "3.142" is 3142 as money but
  // 3.142 as a double.
  const char* as_money;
  // Stricter than as_integer: a '-' after the digits makes the time 0, where the integer reader
  // still takes the 5 of "5-".
  uint32_t as_date;
  // 1 only where the integer reading is exactly 1; "12" gives 0.
  int as_bool;
};

TEST(ComponentLoggerTest, ReadersAcceptOnlyTheirCharacters) {
  const std::vector<ReadCase> cases = {
      {"12", 12, 12, 12.0, "12", 12, 0},
      {"1", 1, 1, 1.0, "1", 1, 1},
      {"-5", -5, 0, -5.0, "-5", 0, 0},
      {"12a", 0, 0, 0.0, "0", 0, 0},
      {"", 0, 0, 0.0, "0", 0, 0},
      {"1.234,5", 0, 0, 0.0, "1234,5", 0, 0},
      {"3.142", 0, 0, 3.142, "3142", 0, 0},
      {"1.2.3", 0, 0, 1.2, "123", 0, 0},
      {" 7", 0, 0, 0.0, "0", 0, 0},
      {"+7", 0, 0, 0.0, "0", 0, 0},
      // A '-' after the digits passes the money check; the parser decides.
      {"5-", 5, 0, 5.0, "5-", 0, 0},
      {"-", 0, 0, 0.0, "0", 0, 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.field);
    ComponentLogger reader;
    AdoptText(&reader, std::string("3|") + c.field + "|");
    EXPECT_EQ(reader.GetFieldInteger(1), c.as_integer);
    EXPECT_EQ(reader.GetFieldUnsignedInt(1), c.as_unsigned);
    EXPECT_EQ(reader.GetFieldDouble(1), c.as_double);
    EXPECT_TRUE(reader.GetFieldFinancial(1) == Money(c.as_money));
    EXPECT_EQ(reader.GetFieldDate(1).Seconds(), c.as_date);
    EXPECT_EQ(reader.GetFieldTime(1).Seconds(), c.as_date);
    EXPECT_EQ(reader.GetFieldBOOL(1), c.as_bool);
    reader.Free();
  }
}

TEST(ComponentLoggerTest, ByteFieldsDecodeOnlyUpperCaseHexadecimal) {
  ComponentLogger reader;
  AdoptText(&reader, "4|0aff00|0A1|ZZ|C3A9|");
  unsigned char bytes[4];
  memset(bytes, 0x55, sizeof(bytes));
  // The result counts whole pairs of characters, valid or not: six characters give 3 bytes, and
  // "ZZ" further down still gives one byte, 0x00.
  EXPECT_EQ(reader.GetFieldBYTE(bytes, 4, 1), 3);
  EXPECT_EQ(bytes[0], 0x00);  // 'a' counts as 0 in the high position
  EXPECT_EQ(bytes[1], 0x00);  // 'f' adds nothing, 'f' counts as 0
  EXPECT_EQ(bytes[2], 0x00);
  EXPECT_EQ(reader.GetFieldBYTE(bytes, 4, 2), 1);  // the lone last digit is left
  EXPECT_EQ(bytes[0], 0x0A);
  EXPECT_EQ(reader.GetFieldBYTE(bytes, 4, 3), 1);
  EXPECT_EQ(bytes[0], 0x00);
  // At most bufferLength bytes are stored.
  memset(bytes, 0x55, sizeof(bytes));
  EXPECT_EQ(reader.GetFieldBYTE(bytes, 1, 4), 1);
  EXPECT_EQ(bytes[0], 0xC3);
  EXPECT_EQ(bytes[1], 0x55);
  reader.Free();
}

TEST(ComponentLoggerTest, SequentialAndIndexedReadsMoveTheReadPosition) {
  ComponentLogger reader;
  AdoptText(&reader, "5|12|abc|");
  EXPECT_EQ(reader.GetID(), 5);
  EXPECT_EQ(reader.GetNrOfFields(), 3);
  EXPECT_EQ(reader.GetFieldInteger(-1), 5);
  EXPECT_EQ(reader.GetFieldInteger(-1), 12);
  // A field that fails its reader's check still moves the position: "abc" reads as 0 here, and the
  // next field in order would be index 3.
  EXPECT_EQ(reader.GetFieldInteger(-1), 0);
  char text[11];
  EXPECT_STREQ(reader.GetFieldString(text, 10, 2), "abc");
  // The fill shows that a read past the last field writes an empty text instead of leaving the
  // caller's buffer as it was.
  memset(text, 'x', sizeof(text));
  EXPECT_STREQ(reader.GetFieldString(text, 10, -1), "");
  // Re-reading an earlier field moves the position back after it.
  EXPECT_EQ(reader.GetFieldInteger(0), 5);
  EXPECT_EQ(reader.GetFieldInteger(-1), 12);
  reader.Free();
}

TEST(ComponentLoggerTest, FieldsReadInAnyOrderAndAfterChangesMatchTheirText) {
  // Reads resume from the field located last: going back, jumping, reading
  // bytes (one character shorter limit) and appending must not lose track.
  ComponentLogger record;
  ASSERT_EQ(record.Init(2, 16), 1);
  for (int i = 0; i < 40; ++i) record.SetField(i * 7);
  record.SetField("0A0B");
  // Steps forward, backward, repeated and to the last field. Index 41 is "0A0B", read as bytes
  // with the limit that leaves out the final pipe; the reads that follow it must not be misled by
  // the place it located.
  const std::vector<int> order = {5, 6, 6, 3, 40, 0, 39, 41, 1, 41, 2, 38, 10, 9};
  for (int index : order) {
    SCOPED_TRACE(index);
    // Field 0 is the identifier 2 and field n up to 40 holds (n - 1) * 7, so index 6 gives 35.
    const int expected = index == 0 ? 2 : index <= 40 ? (index - 1) * 7 : 0;
    if (index == 41) {
      unsigned char bytes[2] = {0, 0};
      EXPECT_EQ(record.GetFieldBYTE(bytes, 2, index), 2);
      EXPECT_EQ(bytes[1], 0x0B);
    } else {
      EXPECT_EQ(record.GetFieldInteger(index), expected);
    }
  }
  // Locates a field just before the append. The fields then read at 42 and 11 must be found in the
  // new buffer, not at an address kept from the old one.
  EXPECT_EQ(record.GetFieldInteger(10), 63);
  record.SetField(-5);  // the text moves to a larger buffer
  EXPECT_EQ(record.GetFieldInteger(42), -5);
  EXPECT_EQ(record.GetFieldInteger(11), 70);
  record.Free();

  ComponentLogger adopted;
  AdoptText(&adopted, "9|1|2|3|");
  EXPECT_EQ(adopted.GetFieldInteger(3), 3);
  AdoptText(&adopted, "8|44|");  // a shorter text: the old place is gone
  EXPECT_EQ(adopted.GetFieldInteger(3), 0);
  EXPECT_EQ(adopted.GetFieldInteger(1), 44);
  adopted.Free();
}

TEST(ComponentLoggerTest, StringReadsAreCutToTheCallersLength) {
  ComponentLogger reader;
  AdoptText(&reader, "6|0123456789|");
  // GetFieldString takes the room without the terminator, 4 for this array of 5, while
  // GetTextField takes the full size, 5, and returns the characters copied. Mixing the two up
  // writes one byte past the array or loses a character.
  char text[5];
  memset(text, 'x', sizeof(text));
  reader.GetFieldString(text, 4, 1);
  EXPECT_EQ(std::string(text, 4), "0123");
  EXPECT_EQ(text[4], '\0');
  char scanned[5];
  EXPECT_EQ(reader.GetTextField(scanned, 5, 1), 4);
  EXPECT_STREQ(scanned, "0123");
  reader.Free();
}

TEST(ComponentLoggerTest, HostileTextsNeverReadPastTheBuffer) {
  const std::vector<std::string> texts = {
      "", "|", "||||", "12", "12|34", "abc", "9|" + std::string(5000, '7'),
      "1|" + std::string(300, '|'), std::string(60, '-'), "0|FFFFFFFFFFFFFFFFFFFFF"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    ComponentLogger reader;
    AdoptText(&reader, text);
    for (int index = 0; index < 8; ++index) {
      // The number readers' results are not compared here: a read outside the buffer would show
      // only as a crash or under a memory checker.
      reader.GetFieldInteger(index);
      reader.GetFieldUnsignedInt(index);
      reader.GetFieldDouble(index);
      reader.GetFieldFinancial(index);
      reader.GetFieldDate(index);
      reader.GetFieldTime(index);
      unsigned char bytes[64];
      EXPECT_LE(reader.GetFieldBYTE(bytes, sizeof(bytes), index), 64);
      char string[32];
      EXPECT_LE(strlen(reader.GetFieldString(string, 31, index)), 31u);
    }
    // An index far beyond the text has to stop at the text's end and give 0, as a missing field
    // does.
    EXPECT_EQ(reader.GetFieldInteger(1000000), 0);
    reader.Free();
  }
}

// The field readers as first written, kept as the definition the record's
// readers must answer as: a field is found by a scan from the text's
// start, copied into a zeroed work text and checked character by
// character against its reader's set.
class ReferenceReader {
 public:
  explicit ReferenceReader(const std::string& text) : text_(text) {}

  // Turns a reader's index argument into a field number. The position advances before the field is
  // looked up or checked, so missing and rejected fields count as read too.
  int Next(int index) {
    if (index == -1) return position_++;
    position_ = index + 1;
    return index;
  }
  // Finds a field by passing as many pipes as its index, looking at no more than limit characters.
  // In "5|12|abc|" index 2 passes the pipes at 1 and 4, so start is 5 and len is 3.
  bool Locate(int index, uint32_t limit, uint32_t* start, uint32_t* len) const {
    if (index < 0) return false;
    if (limit > text_.size()) limit = static_cast<uint32_t>(text_.size());
    int field = 0;
    uint32_t i = 0;
    while (field < index && i < limit) {
      if (text_[i] == '|') field++;
      i++;
    }
    // Running out of text with pipes still to pass means there is no such field. In "5|12|abc|"
    // index 3 is found, empty, right after the last pipe, but index 4 is not.
    if (field < index) return false;
    *start = i;
    while (i < limit && text_[i] != '|') i++;
    *len = i - *start;
    return true;
  }
  // Here max counts the terminator, so at most max - 1 characters are copied and the rest is
  // dropped. The text is emptied before the search, so a missing field leaves an empty string.
  int TextField(char* text, int max, int index) const {
    if (max <= 0) return 0;
    text[0] = '\0';
    uint32_t start = 0;
    uint32_t len = 0;
    if (!Locate(index, static_cast<uint32_t>(text_.size()), &start, &len)) return 0;
    if (len > static_cast<uint32_t>(max - 1)) len = static_cast<uint32_t>(max - 1);
    memcpy(text, text_.data() + start, len);
    text[len] = '\0';
    return static_cast<int>(len);
  }
  // Fetches a field cut to width characters and tells whether all of them are in the accepted set;
  // work needs width + 1 bytes. An empty or missing field passes, leaving the zero result to the
  // conversion. The check ends at the first terminator, so a field "12\0a" counts as "12".
  bool Scan(int index, char* work, int width, const char* accepted) {
    memset(work, 0, static_cast<size_t>(width) + 1);
    TextField(work, width + 1, Next(index));
    for (const char* p = work; *p != '\0'; ++p) {
      if (strchr(accepted, *p) == nullptr) return false;
    }
    return true;
  }
  int Integer(int index) {
    char work[15];
    return Scan(index, work, 14, "0123456789-") ? velqara::Atoi32(work) : 0;
  }
  uint32_t Unsigned(int index) {
    char work[15];
    unsigned value = 0;
    if (!Scan(index, work, 14, "0123456789-") || atoui(work, &value) < 0) return 0;
    return value;
  }
  double Double(int index) {
    char work[40];
    double value = 0.0;
    if (Scan(index, work, 39, "0123456789.-")) {
      // from_chars leaves value as it was when nothing can be parsed, so "-" or an empty text
      // gives 0.0. It also ignores the locale, so the point keeps its meaning everywhere.
      std::from_chars(work, work + strlen(work), value, std::chars_format::fixed);
    }
    return value;
  }
  Financial Money(int index) {
    char work[40];
    Financial value;
    if (Scan(index, work, 39, "0123456789,.-")) value = static_cast<const char*>(work);
    return value;
  }
  // Times: unsigned up to 2^32 - 1; an older record's signed reading of a
  // moment from 2038 to the end of 2099 is that moment; else 0.
  uint32_t Seconds(int index) {
    char work[15];
    if (!Scan(index, work, 14, "0123456789-")) return 0;
    const std::string text(work);
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    // After this check only digits are left, at most 14 of them, so stoll can neither throw nor
    // overflow.
    if (digits.empty() || digits.find('-') != std::string::npos) return 0;
    const long long value = std::stoll(digits);
    if (!negative) return value <= 0xFFFFFFFFLL ? static_cast<uint32_t>(value) : 0;
    // Both bounds below are needed: "-5" has a value in range, but its moment would be 4294967291,
    // past kRtcMaxTime, so it reads as 0.
    const long long moment = 0x100000000LL - value;
    return value >= 1 && value <= 0x80000000LL && moment <= kRtcMaxTime
               ? static_cast<uint32_t>(moment)
               : 0;
  }
  std::string String(int max, int index) {
    std::vector<char> text(static_cast<size_t>(max) + 1, 'q');
    TextField(text.data(), max + 1, Next(index));
    return std::string(text.data());
  }
  std::string Bytes(int capacity, int index) {
    index = Next(index);
    uint32_t limit = static_cast<uint32_t>(text_.size());
    // The byte reader sees one character less than the text has. A final pipe costs nothing, but a
    // last field without one loses its last character: "0|ABCD" leaves the pair AB and a lone C,
    // so one byte.
    if (limit > 0) limit--;
    uint32_t start = 0;
    uint32_t len = 0;
    std::string bytes;
    if (!Locate(index, limit, &start, &len)) return bytes;
    auto hex = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return 0;
    };
    for (uint32_t i = 0; i + 2 <= len && static_cast<int>(bytes.size()) < capacity; i += 2) {
      bytes += static_cast<char>((hex(text_[start + i]) << 4) | hex(text_[start + i + 1]));
    }
    return bytes;
  }

 private:
  std::string text_;
  int position_ = 0;
};

// Random texts of short and long fields, read by random readers in order,
// out of order and past the end: every reader answers as the reference
// does, for values and read positions alike.
TEST(ComponentLoggerTest, ReadersAnswerAsTheFirstWrittenReadersForAnyText) {
  // The fixed seed repeats the same texts and reads in each run, so the round number in the trace
  // is enough to find a failure again.
  std::mt19937 random(20261215u);
  // Repeating a character raises its chance: digits and pipes dominate, so many fields are
  // readable numbers, while the rarer characters make some readers reject them.
  const char kAlphabet[] = "0123456789012345678901234567890123456789||||||"
                           "---,,,...+ AFaxz\xFF\x80";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 160);
    for (int i = 0; i < length; ++i) {
      const unsigned pick = random() % 100;
      if (pick == 0) {
        // A terminator inside the text must not end the search for later fields, though it does
        // end the field's own text once copied.
        text += '\0';
      } else if (pick == 1) {
        // Runs of up to 60 equal digits exceed the work texts of 14 and 39 characters, so the
        // cutting is compared as well.
        text += std::string(1 + random() % 60, static_cast<char>('0' + random() % 10));
      } else {
        text += kAlphabet[random() % (sizeof(kAlphabet) - 1)];
      }
    }
    SCOPED_TRACE(round);
    ComponentLogger reader;
    AdoptText(&reader, text);
    ReferenceReader reference(text);
    for (int read = 0; read < 40; ++read) {
      // Two thirds of the reads take the next field; the rest jump to an index from 0 to 29, which
      // may lie past the end. Each case calls both sides once with the same index, so a position
      // that drifts apart shows in later reads.
      const int index = random() % 3 != 0 ? -1 : static_cast<int>(random() % 30);
      switch (random() % 9) {
        case 0:
          ASSERT_EQ(reference.Integer(index), reader.GetFieldInteger(index));
          break;
        case 1:
          ASSERT_EQ(reference.Unsigned(index), reader.GetFieldUnsignedInt(index));
          break;
        case 2:
          ASSERT_EQ(reference.Double(index), reader.GetFieldDouble(index));
          break;
        case 3: {
          const Financial expected = reference.Money(index);
          const Financial got = reader.GetFieldFinancial(index);
          // Compares the stored bytes instead of using ==, so two forms of an equal value would
          // count as different.
          ASSERT_EQ(0, memcmp(expected.nr.number, got.nr.number, sizeof(got.nr.number)))
              << text;
          break;
        }
        case 4:
          ASSERT_EQ(reference.Seconds(index), reader.GetFieldDate(index).Seconds());
          break;
        case 5:
          ASSERT_EQ(reference.Seconds(index), reader.GetFieldTime(index).Seconds());
          break;
        case 6: {
          const int max = static_cast<int>(random() % 50);
          std::vector<char> got(static_cast<size_t>(max) + 1, 'q');
          reader.GetFieldString(got.data(), max, index);
          ASSERT_EQ(reference.String(max, index), std::string(got.data()));
          break;
        }
        case 7: {
          const int capacity = 1 + static_cast<int>(random() % 20);
          unsigned char got[20];
          const int stored = reader.GetFieldBYTE(got, capacity, index);
          ASSERT_EQ(reference.Bytes(capacity, index),
                    std::string(reinterpret_cast<char*>(got), static_cast<size_t>(stored)));
          break;
        }
        default:
          ASSERT_EQ(reference.Integer(index) == 1 ? 1 : 0, reader.GetFieldBOOL(index));
          break;
      }
    }
    reader.Free();
  }
}

// The processor time this thread has used, in nanoseconds: what a piece
// of work costs, whatever else the machine runs; -1 where the clock cannot
// be read.
int64_t ThreadCpuNs() {
  struct timespec now;
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return -1;
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A snapshot of `fields` fields ("1|7|7|...|"), read field after field in
// order: the least processor time of three readings; `sum` the fields'.
int64_t ReadEveryFieldInOrder(int fields, int* sum) {
  std::string text = "1|";
  for (int i = 1; i < fields; ++i) text += "7|";
  int64_t least = INT64_MAX;
  for (int reading = 0; reading < 3; ++reading) {
    ComponentLogger reader;
    AdoptText(&reader, text);
    *sum = 0;
    // Only the reads are timed; building and adopting the text stay outside.
    const int64_t start = ThreadCpuNs();
    for (int i = 0; i < fields; ++i) *sum += reader.GetFieldInteger(-1);
    const int64_t end = ThreadCpuNs();
    // -1 is below any measured time, so one failed clock reading makes the whole result -1, which
    // the caller takes as a reason to skip.
    least = std::min(least, start < 0 || end < 0 ? int64_t{-1} : end - start);
    reader.Free();
  }
  return least;
}

// A snapshot is read field after field: that costs one pass over its text,
// not one pass per field (a record of 200000 fields read in order would
// otherwise take minutes). Ten times the fields cost about ten times the
// processor time, never the hundred times of a pass per field.
TEST(ComponentLoggerTest, ReadingEveryFieldInOrderIsOnePassOverTheText) {
  const int kFields = 200000;
  int small_sum = 0, sum = 0;
  const int64_t small = ReadEveryFieldInOrder(kFields / 10, &small_sum);
  const int64_t whole = ReadEveryFieldInOrder(kFields, &sum);
  // Checked before the skip below, so the values are tested even where time cannot be measured.
  // The sum is the identifier 1 and a 7 for each other field: 1 + 7 * 19999 = 139994.
  EXPECT_EQ(small_sum, 1 + 7 * (kFields / 10 - 1));
  EXPECT_EQ(sum, 1 + 7 * (kFields - 1));
  if (small <= 0 || whole <= 0) {
    GTEST_SKIP() << "cannot measure in this build: the thread's processor-time clock "
                 << (small < 0 || whole < 0 ? "cannot be read" : "stood still");
  }
  // The factor 40 allows a single pass four times its expected ratio of 10 and still fails a ratio
  // near 100.
  EXPECT_LT(whole, 40 * small)
      << whole << " ns for " << kFields << " fields, " << small << " ns for a tenth of them";
}

// Each field is added where the last one ended; a text adopted with a
// terminator inside still ends at its first terminator.
TEST(ComponentLoggerTest, FieldsAreAddedAtTheEndOfTheText) {
  ComponentLogger written;
  ASSERT_EQ(written.Init(1, 4), 1);
  for (int i = 0; i < 1000; ++i) written.SetField(i % 10);
  written.SetField("ab\0cd", 5);
  written.SetField(7);
  const PRN_BUFFER* buffer = written.GetComponentBuffer();
  // m_Length has to match strlen even after "ab\0cd", of which only "ab" is kept. Counting all
  // five characters would put the later fields behind a terminator, where string functions do not
  // see them.
  EXPECT_EQ(strlen(buffer->m_Data), buffer->m_Length);
  EXPECT_EQ(written.GetNrOfFields(), 1003);
  EXPECT_EQ(RecordText(written).substr(buffer->m_Length - 11), "7|8|9|ab|7|");
  written.Free();

  ComponentLogger adopted;
  // The explicit count keeps the characters after the terminator in the std::string; without it
  // the adopted text would be just "ab".
  AdoptText(&adopted, std::string("ab\0cd", 5));
  adopted.SetField(4);
  adopted.SetField(5);
  EXPECT_EQ(RecordText(adopted), "ab|4|5|");
  adopted.Free();
}

TEST(ComponentLoggerTest, TextsGrowPastTheFirstCapacity) {
  // A snapshot reaches 65000 characters; registers ask for as little as 128.
  const std::string long_text(65000, 'Q');
  ComponentLogger writer;
  ASSERT_EQ(writer.Init(1, 8), 1);
  // This header pointer stays the same while the text grows, but the data behind it may be
  // replaced, so m_Data has to be fetched again after a write.
  PRN_BUFFER* header = writer.GetComponentBuffer();
  writer.SetField(long_text.c_str());
  for (int i = 0; i < 500; ++i) writer.SetField(i);
  EXPECT_EQ(writer.GetComponentBuffer(), header);
  EXPECT_EQ(writer.GetNrOfFields(), 502);
  EXPECT_EQ(strlen(writer.GetComponentBuffer()->m_Data),
            writer.GetComponentBuffer()->m_Length);
  const std::string text = RecordText(writer);
  writer.Free();

  ComponentLogger reader;
  AdoptText(&reader, text);
  std::vector<char> read(70000);
  reader.GetFieldString(read.data(), 69999, 1);
  EXPECT_EQ(std::string(read.data()), long_text);
  // Index 0 is the identifier and 1 the long text, so the loop's value i sits at i + 2 and 499 is
  // found at 501.
  EXPECT_EQ(reader.GetFieldInteger(501), 499);
  reader.Free();
}

TEST(ComponentLoggerTest, AppendingToAnAdoptedTextClosesItsFirstField) {
  ComponentLogger record;
  AdoptText(&record, "abc");
  // Only closed fields are counted, and "abc" has no pipe. The append adds one to that count, so
  // the result is 1 although the text then has two pipes.
  EXPECT_EQ(record.GetNrOfFields(), 0);
  record.SetField(4);
  EXPECT_EQ(RecordText(record), "abc|4|");
  EXPECT_EQ(record.GetNrOfFields(), 1);
  record.Free();

  ComponentLogger empty;
  AdoptText(&empty, "");
  // Even an empty text has its first field closed, so the 4 lands at index 1 and the identifier's
  // place stays empty.
  empty.SetField(4);
  EXPECT_EQ(RecordText(empty), "|4|");
  empty.Free();
}

TEST(ComponentLoggerTest, WritesWithoutABufferDoNothing) {
  // Neither Init nor an adopted text comes first, so there is no buffer: writes are dropped and
  // reads give 0.
  ComponentLogger record;
  record.SetField(1);
  record.SetField("x");
  EXPECT_EQ(record.GetComponentBuffer(), nullptr);
  EXPECT_EQ(record.GetFieldInteger(-1), 0);
  EXPECT_EQ(record.CountNrOfFields(), 0);
}

TEST(FiscalDataLoggerQueueTest, HandsRecordsBackInArrivalOrder) {
  FiscalDataLoggerQueue queue;
  ComponentLogger first;
  ComponentLogger second;
  EXPECT_EQ(queue.GetComponent(), nullptr);
  queue.AddComponent(&first);
  queue.AddComponent(&second);
  EXPECT_EQ(queue.GetComponent(), &first);
  // The link is cleared as the record leaves, so first no longer leads to second, which is still
  // queued at that moment.
  EXPECT_EQ(first.m_Next, nullptr);
  EXPECT_EQ(queue.GetComponent(), &second);
  EXPECT_EQ(queue.GetComponent(), nullptr);
}

}  // namespace
