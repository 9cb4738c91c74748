/*
 * Checks zlib_compress and zlib_decompress, which return a byte count on success and a negative
 * code on failure. SampleText makes repeatable input and Compress packs it into a vector of the
 * exact size; the tests then shorten, extend or damage that stream, or shrink the output buffer.
 * Decompression is lenient about missing input and small buffers but not about bad data, so a
 * count alone does not prove that the whole text came back.
 */
#include "foundation/compression.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

// Text that compresses well but not to nothing: a register-like record
// repeated with a changing counter.
std::vector<unsigned char> SampleText(size_t size) {
  std::vector<unsigned char> text;
  unsigned counter = 0;
  while (text.size() < size) {
    std::string line = "MFReducaoZ|" + std::to_string(counter++) + "|1.234,56|T01|";
    text.insert(text.end(), line.begin(), line.end());
  }
  // Cuts the last record short so that the text has exactly the requested size.
  text.resize(size);
  return text;
}

std::vector<unsigned char> Compress(const std::vector<unsigned char>& plain) {
  // The extra 1024 bytes leave room for the header and trailer, since a one-byte input grows when
  // compressed.
  std::vector<unsigned char> out(plain.size() + 1024);
  int size = zlib_compress(plain.data(), static_cast<uint32_t>(plain.size()),
                           out.data(), static_cast<uint32_t>(out.size()));
  // An ASSERT macro cannot be used in a function that returns a value. A failure therefore gives
  // an empty vector, which callers can test for.
  EXPECT_GT(size, 0);
  out.resize(size > 0 ? size : 0);
  return out;
}

TEST(CompressionTest, NullPointersAndZeroSizesAreRefusedWithMinusOne) {
  unsigned char in[4] = {1, 2, 3, 4};
  unsigned char out[64];
  struct Case {
    const unsigned char* in;
    uint32_t insize;
    unsigned char* out;
    uint32_t outsize;
  } cases[] = {
      {nullptr, 4, out, sizeof(out)},
      {in, 0, out, sizeof(out)},
      {in, 4, nullptr, sizeof(out)},
      {in, 4, out, 0},
  };
  for (const Case& c : cases) {
    // Refilled for each case, so the check of out[0] shows that a refused call wrote nothing
    // there.
    memset(out, 0xAA, sizeof(out));
    EXPECT_EQ(-1, zlib_compress(c.in, c.insize, c.out, c.outsize));
    EXPECT_EQ(-1, zlib_decompress(c.in, c.insize, c.out, c.outsize));
    EXPECT_EQ(0xAA, out[0]);
  }
}

TEST(CompressionTest, RoundTripGivesExactlyTheOriginal) {
  // The sizes run from a single byte to well past the 32K window, where matches can no longer
  // reach back to the start.
  for (size_t size : {1u, 17u, 8192u, 300000u}) {
    std::vector<unsigned char> plain = SampleText(size);
    std::vector<unsigned char> packed = Compress(plain);
    ASSERT_FALSE(packed.empty());
    // The zlib format: CMF 0x78 (deflate, 32K window) at the default level.
    EXPECT_EQ(0x78, packed[0]);
    // The second header byte carries the level and makes the pair a multiple of 31: 0x789C is
    // 30876, or 31 * 996.
    EXPECT_EQ(0x9C, packed[1]);

    std::vector<unsigned char> back(size);
    EXPECT_EQ(static_cast<int>(size),
              zlib_decompress(packed.data(), static_cast<uint32_t>(packed.size()),
                              back.data(), static_cast<uint32_t>(back.size())));
    EXPECT_EQ(plain, back);
  }
}

TEST(CompressionTest, CompressingIntoTooSmallABufferGivesMinusFour) {
  std::vector<unsigned char> plain = SampleText(5000);
  std::vector<unsigned char> packed = Compress(plain);
  const uint32_t exact = static_cast<uint32_t>(packed.size());

  // A buffer of exactly the packed size must be enough, and one byte less must fail. This fixes
  // the limit on both sides.
  std::vector<unsigned char> out(exact);
  EXPECT_EQ(static_cast<int>(exact),
            zlib_compress(plain.data(), 5000, out.data(), exact));
  EXPECT_EQ(packed, out);
  EXPECT_EQ(-4, zlib_compress(plain.data(), 5000, out.data(), exact - 1));
  EXPECT_EQ(-4, zlib_compress(plain.data(), 5000, out.data(), 1));
}

// A call's output depends on its input alone: the same bytes as the first
// call of a new thread, after other inputs and after a call that failed.
TEST(CompressionTest, EachCallGivesTheBytesOfAFirstCall) {
  const std::vector<unsigned char> text = SampleText(20000);
  std::vector<unsigned char> first;
  // A new thread starts with fresh thread-local state, so this is a true first call even if
  // earlier tests have compressed on the main thread. The join has to come before the result is
  // read.
  std::thread([&] { first = Compress(text); }).join();
  ASSERT_FALSE(first.empty());

  EXPECT_EQ(first, Compress(text));
  EXPECT_FALSE(Compress(SampleText(70000)).empty());
  EXPECT_EQ(first, Compress(text)) << "after a longer input";
  unsigned char small[16];
  // Asserted because the next check means something only if this call really failed partway, with
  // 16 bytes of room.
  ASSERT_EQ(-4, zlib_compress(text.data(), static_cast<uint32_t>(text.size()), small,
                              sizeof(small)));
  EXPECT_EQ(first, Compress(text)) << "after a failed call";
  const std::vector<unsigned char> tiny = {'a'};
  std::vector<unsigned char> tiny_first;
  std::thread([&] { tiny_first = Compress(tiny); }).join();
  // Leftovers of the 20000-byte text could offer matches to the one-byte input and change its
  // output.
  EXPECT_EQ(tiny_first, Compress(tiny)) << "a short input after a long one";
}

TEST(CompressionTest, SmallOutputCapacityYieldsThatManyBytesAsSuccess) {
  std::vector<unsigned char> plain = SampleText(4000);
  std::vector<unsigned char> packed = Compress(plain);

  std::vector<unsigned char> half(2000, 0);
  // The result equals the capacity and is no error, though 2000 more bytes were waiting. A caller
  // that needs the whole text has to know its size beforehand.
  EXPECT_EQ(2000, zlib_decompress(packed.data(), static_cast<uint32_t>(packed.size()),
                                  half.data(), 2000));
  EXPECT_TRUE(std::equal(half.begin(), half.end(), plain.begin()));
}

TEST(CompressionTest, TruncatedStreamReturnsWhatItsPresentPartHolds) {
  std::vector<unsigned char> plain = SampleText(60000);
  std::vector<unsigned char> packed = Compress(plain);
  std::vector<unsigned char> out(plain.size(), 0);

  const uint32_t cut = static_cast<uint32_t>(packed.size() / 2);
  int produced = zlib_decompress(packed.data(), cut, out.data(),
                                 static_cast<uint32_t>(out.size()));
  // Asserted because the count is used as an iterator offset below, where a negative value would
  // give an invalid range.
  ASSERT_GT(produced, 0);
  EXPECT_LT(produced, static_cast<int>(plain.size()));
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + produced, plain.begin()));

  // Only the two header bytes: nothing produced, still no error.
  EXPECT_EQ(0, zlib_decompress(packed.data(), 2, out.data(),
                               static_cast<uint32_t>(out.size())));
  // The stream without its Adler-32 trailer: all the data, no error.
  EXPECT_EQ(static_cast<int>(plain.size()),
            zlib_decompress(packed.data(), static_cast<uint32_t>(packed.size() - 4),
                            out.data(), static_cast<uint32_t>(out.size())));
}

TEST(CompressionTest, BytesAfterTheEndOfTheStreamAreIgnored) {
  std::vector<unsigned char> plain = SampleText(1000);
  std::vector<unsigned char> packed = Compress(plain);
  // The tail includes the two bytes of a zlib header, so a decoder that went on to a second stream
  // would be caught.
  packed.insert(packed.end(), {'<', 'M', 'F', 'D', '>', 0x78, 0x9C, 0xFF});

  // Twice the size needed, so decoding stops at the end of the stream and not at the end of the
  // buffer.
  std::vector<unsigned char> out(2000, 0);
  EXPECT_EQ(1000, zlib_decompress(packed.data(), static_cast<uint32_t>(packed.size()),
                                  out.data(), static_cast<uint32_t>(out.size())));
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
}

TEST(CompressionTest, DataThatIsNotAValidStreamGivesMinusThree) {
  // Each row fails at a different point. The low four bits of 'M' (0x4D) are 13, while deflate
  // needs 8. After a good header, the low bits of 0xFF select block type 3. The header 0x78BB
  // passes the multiple-of-31 check but has the dictionary bit 0x20 set.
  const std::vector<std::vector<unsigned char>> bad = {
      {'M', 'F', 'E', 'X', '0', '3'},      // wrong header
      {0x78, 0x9C, 0xFF, 0xFF, 0x00},      // reserved deflate block type
      {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00},  // asks for a dictionary
  };
  unsigned char out[256];
  for (const auto& input : bad) {
    EXPECT_EQ(-3, zlib_decompress(input.data(), static_cast<uint32_t>(input.size()),
                                  out, sizeof(out)));
  }

  // A damaged checksum at the end of an otherwise complete stream.
  std::vector<unsigned char> plain = SampleText(500);
  std::vector<unsigned char> packed = Compress(plain);
  // The last four bytes are the Adler-32 of the text, so this flip leaves the data decodable and
  // only the comparison fails. A wrong checksum is an error, whereas a missing one is accepted.
  packed.back() ^= 0x01;
  std::vector<unsigned char> back(500);
  EXPECT_EQ(-3, zlib_decompress(packed.data(), static_cast<uint32_t>(packed.size()),
                                back.data(), 500 + 1));
}

}  // namespace
