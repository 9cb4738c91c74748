/*
 * Checks the free text helpers: reading dates, cleaning and padding characters, appending to
 * bounded buffers, and the string statics of VyrObject. Many of the helpers change the caller's
 * buffer and return it, so the cases pass writable arrays, and several go on with the text that
 * the step before left behind. Reordering the lines within such a test changes what the later ones
 * should expect.
 */
#include "foundation/text_utils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/date_time_text.h"
#include "foundation/string_util.h"
#include "foundation/vyr_object.h"

namespace {

using velqara_test::DateTimeText;

// The number of digits picks the form: 6 for a two-digit year, to which 2000 is added, 8 for a
// full year, 14 for date and time. The text may have 6 to 19 characters, separators included.
TEST(StrToDateTest, TakesSixEightOrFourteenDigits) {
  struct Case {
    const char* text;
    const char* expected;  // nullptr: 0
  } cases[] = {
      {"01/05/2016", "01/05/2016 00:00:00"},
      {"01052016", "01/05/2016 00:00:00"},
      {"010516", "01/05/2016 00:00:00"},
      {"01/05/16", "01/05/2016 00:00:00"},
      {"01052016102030", "01/05/2016 10:20:30"},
      {"01/05/2016 10:20:30", "01/05/2016 10:20:30"},
      {"31/12/99", "31/12/2099 00:00:00"},
      // Twelve digits are neither form, whatever the separators.
      {"01/05/16 10:20:30", nullptr},
      {"29/02/2017", nullptr},
      {"29/02/2016", "29/02/2016 00:00:00"},
      {"00/05/2016", nullptr},
      {"01/13/2016", nullptr},
      {"01/05/2016 24:00:00", nullptr},
      {"0105201", nullptr},
      {"01/5/16", nullptr},         // 5 digits
      {"01/05", nullptr},           // shorter than 6 characters
      {"01/05/2016 10:20:30x", nullptr},  // 20 characters
      {"ab/cd/efgh", nullptr},
      {"", nullptr},
      // The zero moment itself, a date all the same.
      {"01/01/1970", "01/01/1970 00:00:00"},
  };
  for (const Case& c : cases) {
    RtcAbsoluteTime t = StrToDate(c.text);
    RtcAbsoluteTime read;
    // Only this form can tell failure from 01/01/1970, since both give 0 seconds. The two forms
    // must agree on the value in each case.
    const bool valid = StrToDate(c.text, &read);
    EXPECT_EQ(t.Seconds(), read.Seconds()) << c.text;
    if (c.expected == nullptr) {
      EXPECT_EQ(0u, t.Seconds()) << c.text;
      EXPECT_FALSE(valid) << c.text;
    } else {
      EXPECT_EQ(c.expected, DateTimeText(t)) << c.text;
      EXPECT_TRUE(valid) << c.text;
    }
  }
  EXPECT_EQ(0u, StrToDate(nullptr).Seconds());
  std::string long_text(5000, '1');
  EXPECT_EQ(0u, StrToDate(long_text.c_str()).Seconds());
}

TEST(RemoveTempFileTest, RemovesOrReportsFailure) {
  // An array and not a pointer to a literal, because mkstemp writes the chosen name over the six
  // X's.
  char name[] = "/tmp/velqara_remove_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(1, RemoveTempFile(name));
  // The file is already gone, so the second removal reports failure.
  EXPECT_EQ(0, RemoveTempFile(name));
}

TEST(CharFunctionsTest, CleanInPlace) {
  char digits[32];
  // Keeps the digits alone and writes them to a second buffer; the source is a literal and could
  // not be changed in place.
  RetiraCaracter("12.345.678/0001-90", digits);
  EXPECT_STREQ("12345678000190", digits);

  char text[] = "a;b;;c";
  EXPECT_STREQ("a,b,,c", CharReplace(text, ';', ','));
  EXPECT_STREQ("abc", CharRemove(text, ','));

  // Only spaces are trimmed, and only at the ends: a leading tab stays, and so does a space inside
  // the text.
  struct Trim {
    const char* in;
    const char* out;
  } trims[] = {{"  ab c  ", "ab c"}, {"", ""}, {"   ", ""}, {"\tx ", "\tx"}};
  for (const Trim& t : trims) {
    char buf[16];
    strcpy(buf, t.in);
    EXPECT_STREQ(t.out, CharTrim(buf)) << "[" << t.in << "]";
  }

  // Case changes touch ASCII letters only; the byte C7 stays the same both ways.
  char mixed[] = "Ab\xC7z9";
  EXPECT_STREQ("ab\xC7z9", StrToLower(mixed));
  EXPECT_STREQ("AB\xC7Z9", StrToUpper(mixed));
}

// The last argument chooses the side, 0 before and 1 after, and the result is the final length.
// Text longer than the width is not cut. Width 40 would need 39 fill characters for "x", but
// filling stops at 20, giving 21.
TEST(PreencheComCharTest, PadsBeforeOrAfterUpToTwenty) {
  char out[64];
  EXPECT_EQ(6, PreencheComChar("42", out, 6, '0', 0));
  EXPECT_STREQ("000042", out);
  EXPECT_EQ(6, PreencheComChar("42", out, 6, ' ', 1));
  EXPECT_STREQ("42    ", out);
  EXPECT_EQ(3, PreencheComChar("abc", out, 2, '*', 0));
  EXPECT_STREQ("abc", out);
  EXPECT_EQ(21, PreencheComChar("x", out, 40, '.', 0));
  EXPECT_EQ(std::string(20, '.') + "x", out);
}

// An addition goes in whole or not at all, and the terminator counts towards the size.
TEST(StringConcatTest, DropsWhatDoesNotFit) {
  char buf[8] = "abc";
  StringConcat(buf, sizeof(buf), "defg");  // 7 characters: fits
  EXPECT_STREQ("abcdefg", buf);
  StringConcat(buf, sizeof(buf), "h");  // 8 characters: dropped
  EXPECT_STREQ("abcdefg", buf);

  char line[16] = "";
  StringPrintf(line, sizeof(line), "%d-%s", 12, "ab");
  EXPECT_STREQ("12-ab", line);
  // StringPrintf appends: 5 characters present plus 11 new ones make 16, which leaves no room for
  // the terminator in 16 bytes.
  StringPrintf(line, sizeof(line), "%s", "01234567890");
  EXPECT_STREQ("12-ab", line);

  char big[400] = "";
  std::string longer(300, 'z');
  StringPrintf(big, sizeof(big), "%s", longer.c_str());
  // The formatted piece is cut to 249 characters even though the target has room for all 300.
  EXPECT_EQ(249u, strlen(big));

  EXPECT_EQ(5, StringLength(line));
  EXPECT_EQ(0, StringClear(line, -1));
  EXPECT_EQ(16, StringClear(line, 16));
  EXPECT_EQ(0, StringLength(line));
}

TEST(VyrObjectTest, StringStatics) {
  EXPECT_STREQ("mfd.bin", VyrObject::basename("C:\\dados\\mfd.bin"));
  // A backslash in first position is not taken as a separator, so the name comes back with it.
  EXPECT_STREQ("\\raiz", VyrObject::basename("\\raiz"));
  EXPECT_STREQ("sem_barra", VyrObject::basename("sem_barra"));

  // The copy belongs to the caller and is given back through VyrObject::free. A count past the end
  // copies just the text.
  char* copy = VyrObject::strndup("abcdef", 3);
  EXPECT_STREQ("abc", copy);
  VyrObject::free(copy);
  copy = VyrObject::strndup("ab", 10);
  EXPECT_STREQ("ab", copy);
  VyrObject::free(copy);

  // Negative positions count from the end, so -1 in five characters is 4. Results are held between
  // 0 and the length, where getat reads the terminator.
  EXPECT_EQ(4, VyrObject::offset("abcde", -1));
  EXPECT_EQ('e', VyrObject::getat("abcde", -1));
  EXPECT_EQ(5, VyrObject::offset("abcde", 9));
  EXPECT_EQ(0, VyrObject::offset("abcde", -9));
  EXPECT_EQ('\0', VyrObject::getat("abcde", 9));

  char text[] = "abcde";
  // The result is -1 whether or not a character was removed, so only the text shows what happened.
  EXPECT_EQ(-1, VyrObject::remove(text, 1));
  EXPECT_STREQ("acde", text);
  EXPECT_EQ(-1, VyrObject::remove(text, -1));
  EXPECT_STREQ("acd", text);
  EXPECT_EQ(-1, VyrObject::remove(text, 10));
  EXPECT_STREQ("acd", text);

  const char* cursor = "xy";
  // getxc moves the cursor on, which is why the next read gives y.
  EXPECT_EQ('x', VyrObject::getxc(&cursor));
  EXPECT_EQ('y', VyrObject::_IO_getc(cursor));
  EXPECT_EQ(1, VyrObject::setc(text, 'z'));
  EXPECT_STREQ("zcd", text);
  EXPECT_EQ(3, VyrObject::strsize(text));
  EXPECT_EQ(4, VyrObject::strsizez(text));
  EXPECT_STREQ("ZCD", VyrObject::strupr(text));

  char dest[4];
  memset(dest, 'X', sizeof(dest));
  // The size includes the terminator: size 1 leaves room for an empty string only, and the byte
  // after it must stay untouched.
  EXPECT_STREQ("", VyrObject::strzcpy(dest, 1, "abc"));
  EXPECT_EQ('X', dest[1]);
  EXPECT_STREQ("abc", VyrObject::strzcpy(dest, 4, "abcdef"));
}

class Allocated : public VyrObject {
 public:
  // Finding 7 after new, and in the last array element, shows that the constructors ran on the
  // memory received.
  int value = 7;
};

TEST(VyrObjectTest, AllocatesThroughMalloc) {
  Allocated* one = new Allocated;
  ASSERT_NE(nullptr, one);
  EXPECT_EQ(7, one->value);
  delete one;
  Allocated* many = new Allocated[3];
  ASSERT_NE(nullptr, many);
  EXPECT_EQ(7, many[2].value);
  delete[] many;
}

}  // namespace

// Any character other than '0' within the width counts, digit or not: "00 " and "A" give 1. "0001"
// gives 0 at width 3, which ends before the 1, and 1 at width 4. Null, empty text and width 0 give
// 0.
TEST(CheckFieldValidTest, OnlyADigitOtherThanZeroWithinTheWidthCounts) {
  struct Case {
    const char* field;
    int width;
    int valid;
  } const cases[] = {
      {"000", 3, 0}, {"0001", 3, 0}, {"0001", 4, 1}, {"", 5, 0},
      {"00 ", 3, 1}, {"A", 1, 1},    {"10", 0, 0},   {nullptr, 4, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.valid, CheckFieldValid(c.field, c.width)) << (c.field ? c.field : "null");
  }
}
