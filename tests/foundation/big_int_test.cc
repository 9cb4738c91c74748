/*
 * Checks signed 96-bit two's complement arithmetic kept in three 32-bit words, lowest word first.
 * Values enter as words or through FromText and leave as decimal text through Text, so a fault in
 * parsing or printing also shows up in the arithmetic tests built on them. Fixed tables cover the
 * edges: wrapping at 2^95, carries between words, zero divisors and shifts past the width. A last
 * run feeds pseudo-random values to the same operators and compares them with 128-bit compiler
 * integers, or is skipped where those do not exist.
 */
#include "foundation/big_int.h"

#include <stdint.h>
#include <string.h>

#include <string>

#include "gtest/gtest.h"

namespace {

// The buffer fits the longest value exactly: a minus, 29 digits and the terminator. ToStr returns
// the buffer it was given, so the text must be copied into the string before the function ends.
std::string Text(const BigInt& n) {
  char buf[31];
  return n.ToStr(buf);
}

BigInt FromText(const char* text) {
  BigInt n;
  n = text;
  return n;
}

// Words go in lowest first, so the sign bit is the top bit of the third argument.
const BigInt kMax(0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFFFFu);  // 2^95 - 1
const BigInt kMin(0u, 0u, 0x80000000u);                     // -2^95

TEST(BigIntTest, ToStrOfExtremesAndZero) {
  EXPECT_EQ("39614081257132168796771975167", Text(kMax));
  EXPECT_EQ("-39614081257132168796771975167", Text(-kMax));
  EXPECT_EQ("-39614081257132168796771975168", Text(kMin));
  EXPECT_EQ("0", Text(BigInt()));
  EXPECT_EQ("-1", Text(BigInt(-1)));
  // The text of -(2^95 - 1) is exactly 31 characters with its terminator.
  char buf[40];
  // The filler shows where ToStr stops: 30 characters and the terminator use buf[0] to buf[30], so
  // buf[31] must still hold '#'.
  memset(buf, '#', sizeof(buf));
  char* r = (-kMax).ToStr(buf);
  EXPECT_EQ(buf, r);
  EXPECT_EQ(30u, strlen(buf));
  EXPECT_EQ('#', buf[31]);
}

TEST(BigIntTest, ConstructorsExtendBySignedness) {
  // Unsigned arguments fill the upper words with zeros, signed ones with copies of the sign bit.
  // The same -1 therefore gives 2^32 - 1 as an unsigned int but 96 one bits as an int.
  EXPECT_EQ(BigInt(0xFFFFFFFFu, 0u, 0u), BigInt(static_cast<unsigned int>(-1)));
  EXPECT_EQ(BigInt(0xFFFFu, 0u, 0u), BigInt(static_cast<unsigned short>(-1)));
  EXPECT_EQ(BigInt(0xFFu, 0u, 0u), BigInt(static_cast<unsigned char>(-1)));
  const BigInt all_ones(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_EQ(all_ones, BigInt(-1));
  EXPECT_EQ(all_ones, BigInt(static_cast<short>(-1)));
  EXPECT_EQ(all_ones, BigInt(static_cast<signed char>(-1)));
}

TEST(BigIntTest, LoadReadsDigitsAndLeadingMinus) {
  EXPECT_EQ("123", Text(FromText("123")));
  EXPECT_EQ("-4500", Text(FromText("-4500")));
  EXPECT_EQ("39614081257132168796771975167",
            Text(FromText("39614081257132168796771975167")));
  BigInt n;
  // The second argument limits how many characters are read, so "98765" with 3 gives 987.
  n.Load("98765", 3);
  EXPECT_EQ("987", Text(n));
  // A size beyond the text stops at its terminator.
  const signed char s[] = {'4', '2', 0, '9', '9'};
  n.Load(s, 5);
  EXPECT_EQ("42", Text(n));
  // A null pointer (also the literal 0) loads 0.
  n = 7;
  // The 7 assigned just before makes a load that leaves the object alone fail here.
  n = static_cast<const char*>(nullptr);
  EXPECT_EQ(BigInt(), n);
}

// Snapshot texts are not trusted: whatever a field holds, the value is the
// one that taking its characters one at a time gives.
TEST(BigIntTest, LoadOfAnyTextEqualsTheValueCharacterByCharacter) {
  const std::string cases[] = {
      "",
      "-",
      "0000000000000000000000000000000000000000000000000001",
      "123456789",
      "1234567890",
      "-12345678901234567890",
      "99999999999999999999999999999999999999",  // wraps
      "-99999999999999999999999999999999999999",
      "79228162514264337593543950335",            // 2^96 - 1
      "12-34 5,67",                               // stray characters
      std::string("9\xC3\xA7\xFF" "8888888888\x80"),
      std::string(300, '7'),
  };
  for (const std::string& text : cases) {
    // Each text is read at every length from 0 to one past its end, so cuts fall between any two
    // digits and the last size also covers the terminator.
    for (size_t size = 0; size <= text.size() + 1; ++size) {
      BigInt expected;
      bool negative = false;
      for (size_t i = 0; i < size && i < text.size(); ++i) {
        // Only a minus in first place is a sign. A later one counts like any other character: in
        // "12-34" the value 12 becomes 12 * 10 + (45 - 48) = 117 before the 3 is read.
        if (i == 0 && text[i] == '-') {
          negative = true;
          continue;
        }
        // The cast keeps the signedness of plain char, so where char is signed the byte 0xC3 adds
        // -61 - 48 = -109. A faster Load that handles several digits at once must still give this
        // sum, modulo 2^96.
        expected = expected * BigInt(10) +
                   BigInt(static_cast<int>(text[i]) - '0');
      }
      if (negative) expected = -expected;
      // Starts from 5 so that digits added to an old value, or an empty text that leaves it in
      // place, are noticed.
      BigInt loaded(5);
      loaded.Load(text.c_str(), static_cast<unsigned short>(size));
      EXPECT_EQ(expected, loaded) << '"' << text << "\" size " << size;
    }
  }
}

TEST(BigIntTest, AdditionAndSubtractionWrap) {
  EXPECT_EQ(kMin, kMax + BigInt(1));
  EXPECT_EQ(kMax, kMin - BigInt(1));
  // -2^95 has no positive counterpart in 96 bits, so negating it gives the same value back.
  EXPECT_EQ(kMin, -kMin);
  EXPECT_EQ(BigInt(-1), BigInt() - BigInt(1));
  // Carry and borrow across the words.
  EXPECT_EQ(BigInt(0u, 1u, 0u), BigInt(0xFFFFFFFFu) + BigInt(1));
  EXPECT_EQ(BigInt(0u, 0u, 1u), BigInt(0xFFFFFFFFu, 0xFFFFFFFFu, 0u) + BigInt(1));
  EXPECT_EQ(BigInt(0xFFFFFFFFu, 0xFFFFFFFFu, 0u), BigInt(0u, 0u, 1u) - BigInt(1));
}

TEST(BigIntTest, IncrementAndDecrementCarryAcrossWords) {
  BigInt n(0xFFFFFFFFu, 0xFFFFFFFFu, 0u);
  EXPECT_EQ(BigInt(0u, 0u, 1u), ++n);
  // The postfix forms return the value from before the change, which is why the new value is
  // checked on the following line.
  EXPECT_EQ(BigInt(0u, 0u, 1u), n--);
  EXPECT_EQ(BigInt(0xFFFFFFFFu, 0xFFFFFFFFu, 0u), n);
  EXPECT_EQ(BigInt(0xFFFFFFFFu, 0xFFFFFFFFu, 0u), n++);
  EXPECT_EQ(BigInt(0xFFFFFFFFu, 0xFFFFFFFFu, 0u), --n);
  BigInt m = kMax;
  EXPECT_EQ(kMin, ++m);
}

TEST(BigIntTest, MultiplicationWraps) {
  EXPECT_EQ("-56088", Text(BigInt(-123) * BigInt(456)));
  EXPECT_EQ("1000000000000000000000000000",
            Text(FromText("1000000000000000") * FromText("1000000000000")));
  // 2^95 * 2 wraps to 0; (2^95 - 1) * 2 wraps to -2.
  EXPECT_EQ(BigInt(), kMin * BigInt(2));
  EXPECT_EQ(BigInt(-2), kMax * BigInt(2));
  BigInt n(0u, 1u, 0u);  // 2^32
  // The operand is the object itself, so the product must not read words it has already
  // overwritten. 2^32 squared is 2^64, which still fits.
  n *= n;
  n *= BigInt(0u, 1u, 0u);  // 2^96 is lost
  EXPECT_EQ(BigInt(), n);
}

// One division, given and expected as decimal text. The remainder column has no sign, whatever the
// signs of the operands.
struct DivisionCase {
  const char* dividend;
  const char* divisor;
  const char* quotient;
  const char* remainder;
};

// The quotient drops its fraction and the remainder is the magnitude of what is left. For -7 / 2
// that is -3 and 1, so quotient * divisor + remainder does not rebuild a negative dividend: -3 * 2
// + 1 is -5. A zero divisor gives quotient 0 and the dividend's magnitude as remainder.
TEST(BigIntTest, DivisionTruncatesTowardZeroWithMagnitudeRemainder) {
  const DivisionCase cases[] = {
      {"7", "2", "3", "1"},
      {"-7", "2", "-3", "1"},
      {"7", "-2", "-3", "1"},
      {"-7", "-2", "3", "1"},
      {"6", "3", "2", "0"},
      {"1", "3", "0", "1"},
      {"123", "0", "0", "123"},
      {"-123", "0", "0", "123"},
      {"0", "5", "0", "0"},
      // Two-word and three-word divisors.
      {"99999999999999999900", "12345678901", "8100000073", "665440127"},
      {"39614081257132168796771975167", "99999999999999999900",
       "396140812", "57132168836386056367"},
      {"-39614081257132168796771975167", "18446744073709551616",
       "-2147483647", "18446744073709551615"},
      {"-39614081257132168796771975168", "1",
       "-39614081257132168796771975168", "0"},
      {"-39614081257132168796771975168", "-39614081257132168796771975168", "1",
       "0"},
  };
  for (const DivisionCase& c : cases) {
    SCOPED_TRACE(std::string(c.dividend) + " / " + c.divisor);
    // The 77 proves that the remainder is written even when it is 0.
    BigInt q = FromText(c.dividend), r(77);
    // The call replaces the dividend with the quotient and puts the remainder in its second
    // argument. The operators / and /= are then held to the same quotient.
    q.DivisaoComResto(FromText(c.divisor), r);
    EXPECT_EQ(c.quotient, Text(q));
    EXPECT_EQ(c.remainder, Text(r));
    EXPECT_EQ(c.quotient, Text(FromText(c.dividend) / FromText(c.divisor)));
    BigInt d = FromText(c.dividend);
    d /= FromText(c.divisor);
    EXPECT_EQ(c.quotient, Text(d));
  }
}

TEST(BigIntTest, ShiftsAreLogicalAndLoseBits) {
  BigInt n(1);
  n <<= 95;
  EXPECT_EQ(kMin, n);
  n <<= 1;
  EXPECT_EQ(BigInt(), n);
  BigInt m(0x80000001u, 0u, 0u);
  // Bit 31 moves to bit 64 and bit 0 to bit 33, which gives 1 in the top word and 2 in the middle
  // one. The count is above 32, so a whole word and one more bit are moved.
  m <<= 33;
  EXPECT_EQ(BigInt(0u, 2u, 1u), m);
  BigInt neg(-1);
  neg >>= 1;  // zeros enter at the top
  EXPECT_EQ(kMax, neg);
  BigInt w(0u, 0u, 3u);
  w >>= 33;
  EXPECT_EQ(BigInt(0x80000000u, 1u, 0u), w);
  BigInt all(-1);
  // Counts of 96 and more must clear the value. C++ leaves shifting a 32-bit word by 32 or more
  // undefined, so such counts cannot simply be passed on to the word shifts.
  all >>= 96;
  EXPECT_EQ(BigInt(), all);
  all = -1;
  all <<= 200;
  EXPECT_EQ(BigInt(), all);
}

TEST(BigIntTest, BitwiseOperations) {
  BigInt n(0x0Fu, 0u, 0xF0u);
  EXPECT_EQ(BigInt(0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFF0Fu), ~n);
  EXPECT_EQ(BigInt(0x0Fu, 0u, 0xF0u), n);  // ~ leaves the object alone
  n |= BigInt(0xF0u, 1u, 0u);
  EXPECT_EQ(BigInt(0xFFu, 1u, 0xF0u), n);
  n &= BigInt(0x3Cu, 0u, 0x30u);
  EXPECT_EQ(BigInt(0x3Cu, 0u, 0x30u), n);
  BigInt b;
  BigInt::SetBit(b, 0);
  // Bit 40 is bit 8 of the middle word, hence 0x100 there.
  BigInt::SetBit(b, 40);
  BigInt::SetBit(b, 95);
  BigInt::SetBit(b, 96);  // out of range: nothing
  EXPECT_EQ(BigInt(1u, 0x100u, 0x80000000u), b);
}

TEST(BigIntTest, SignedComparisons) {
  // The values are in ascending order, so comparing two indexes gives the expected answer for each
  // pair. Changing the order or adding a duplicate would break the test.
  const BigInt ordered[] = {kMin, FromText("-18446744073709551616"), BigInt(-2),
                            BigInt(-1), BigInt(), BigInt(1),
                            BigInt(0xFFFFFFFFu), BigInt(0u, 1u, 0u), kMax};
  const int count = sizeof(ordered) / sizeof(ordered[0]);
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) {
      SCOPED_TRACE(Text(ordered[i]) + " vs " + Text(ordered[j]));
      EXPECT_EQ(i < j, ordered[i] < ordered[j]);
      EXPECT_EQ(i <= j, ordered[i] <= ordered[j]);
      EXPECT_EQ(i > j, ordered[i] > ordered[j]);
      EXPECT_EQ(i >= j, ordered[i] >= ordered[j]);
      EXPECT_EQ(i == j, ordered[i] == ordered[j]);
      EXPECT_EQ(i != j, ordered[i] != ordered[j]);
    }
  }
}

TEST(BigIntTest, ZeroAndSignTests) {
  // The ! operator answers 1 for zero and the call operator 1 for non-zero; the second pair of
  // parentheses in BigInt()() is that call. A value set only in its top word checks that all three
  // words are looked at. Signal answers 1 for zero and positive values, 0 for negative ones.
  EXPECT_EQ(1, !BigInt());
  EXPECT_EQ(0, BigInt()());
  EXPECT_EQ(0, !BigInt(0u, 0u, 1u));
  EXPECT_EQ(1, BigInt(0u, 0u, 1u)());
  EXPECT_EQ(1, BigInt().Signal());
  EXPECT_EQ(1, kMax.Signal());
  EXPECT_EQ(0, BigInt(-1).Signal());
  EXPECT_EQ(0, kMin.Signal());
}

// The digits field is the number of low decimal digits to clear. A null rounded text leaves
// Arredonda out for that row.
struct DigitsCase {
  const char* value;
  unsigned digits;
  const char* truncated;
  const char* rounded;
};

// Trunca clears the low digits; Arredonda also rounds positive values, with an exact half going to
// the even digit. Clearing 4 digits of 123455000 drops exactly 5000, and 12345 is odd, so it goes
// up to 12346; 123465000 keeps its even 12346. At 29 digits the largest value becomes 0, because
// 10^29 is above 2^95, while the rows for 30 and 31 leave 987 unchanged.
TEST(BigIntTest, TruncaAndArredonda) {
  const DigitsCase cases[] = {
      {"25", 1, "20", "20"},    // exact half, 2 is even
      {"35", 1, "30", "40"},    // exact half, 3 is odd
      {"26", 1, "20", "30"},
      {"24", 1, "20", "20"},
      {"-25", 1, "-20", "-20"},  // negatives are only truncated
      {"-29", 1, "-20", "-20"},
      {"123456789", 4, "123450000", "123460000"},
      {"123455000", 4, "123450000", "123460000"},
      {"123465000", 4, "123460000", "123460000"},
      {"5", 0, "5", "5"},
      {"987", 30, "987", "987"},
      {"987", 31, "987", "987"},
      {"12345678901234567890123456789", 28, "10000000000000000000000000000",
       "10000000000000000000000000000"},
      {"15000000000000000000000000000", 28, "10000000000000000000000000000",
       "20000000000000000000000000000"},
      {"1234567890123456789", 14, "1234500000000000000",
       "1234600000000000000"},
      {"39614081257132168796771975167", 29, "0", nullptr},
  };
  for (const DigitsCase& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " / " + std::to_string(c.digits));
    BigInt t = FromText(c.value);
    EXPECT_EQ(c.truncated, Text(t.Trunca(c.digits)));
    if (c.rounded != nullptr) {
      BigInt r = FromText(c.value);
      EXPECT_EQ(c.rounded, Text(r.Arredonda(c.digits)));
      // Arredonda changes the object as well as returning the result.
      EXPECT_EQ(c.rounded, Text(r));
    }
  }
}

#if defined(__SIZEOF_INT128__)
// Cross-check against the compiler's 128-bit integers where they exist.
__int128 Wide(const BigInt& n) {
  unsigned __int128 u = (static_cast<unsigned __int128>(n.number[2]) << 64) |
                        (static_cast<unsigned __int128>(n.number[1]) << 32) |
                        n.number[0];
  // Copies the sign bit into bits 96 to 127; without this a negative value would arrive as a large
  // positive one.
  if (n.number[2] >> 31) u |= ~static_cast<unsigned __int128>(0) << 96;
  return static_cast<__int128>(u);
}

// Keeps the low 96 bits only, which is the same wrapping that BigInt arithmetic does, so results
// too wide for BigInt can still be compared.
BigInt Narrow(__int128 v) {
  unsigned __int128 u = static_cast<unsigned __int128>(v);
  return BigInt(static_cast<uint32_t>(u), static_cast<uint32_t>(u >> 32),
                static_cast<uint32_t>(u >> 64));
}

TEST(BigIntTest, ArithmeticMatchesWideIntegers) {
  // A fixed start repeats the sequence on each run. It must not be zero, since shifts and
  // exclusive-ors of zero stay zero.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 16);
  };
  auto random_value = [&]() {
    // Vary the width so that one-, two- and three-word values all occur.
    BigInt n(next(), next(), next());
    // A shift of 0 to 95 leaves at least one random bit. Zeros enter at the top, so the negation
    // below is what keeps negative values frequent.
    n >>= static_cast<unsigned short>(next() % 96);
    if (next() & 1) n = -n;
    return n;
  };
  for (int i = 0; i < 20000; ++i) {
    const BigInt a = random_value(), b = random_value();
    const __int128 wa = Wide(a), wb = Wide(b);
    ASSERT_EQ(Narrow(wa + wb), a + b);
    ASSERT_EQ(Narrow(wa - wb), a - b);
    // The full product can need more than 128 bits, and overflow is undefined for signed integers.
    // Unsigned multiplication wraps and has the same low 96 bits.
    ASSERT_EQ(Narrow(static_cast<__int128>(static_cast<unsigned __int128>(wa) *
                                           static_cast<unsigned __int128>(wb))),
              a * b);
    ASSERT_EQ(wa < wb, a < b);
    // Division by zero is undefined for the compiler's integers, so the table above covers it
    // instead.
    if (wb != 0) {
      BigInt q = a, r;
      q.DivisaoComResto(b, r);
      ASSERT_EQ(Narrow(wa / wb), q);
      // The compiler's remainder takes the sign of the dividend, BigInt's has none, so the sign is
      // removed before comparing.
      __int128 rem = wa % wb;
      ASSERT_EQ(Narrow(rem < 0 ? -rem : rem), r);
    }
  }
}
#else
TEST(BigIntTest, ArithmeticMatchesWideIntegers) {
  GTEST_SKIP() << "no 128-bit integers to compare with in this build";
}
#endif

}  // namespace
