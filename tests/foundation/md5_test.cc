/*
 * Checks two MD5 interfaces, the C functions and the class cMD5, against published digests and
 * against libcrypto. DigestInPieces feeds the same bytes to both, so one call covers the two and a
 * difference between them shows at once. The remaining tests look at the state around the final
 * step: what it clears, what a repeated call does and how an object starts again.
 */
#include "foundation/md5.h"

#include <openssl/evp.h>
#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

std::string DigestHex(const unsigned char* digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // High half of the byte first, so 0xd4 is written as "d4".
    out += kDigits[digest[i] >> 4];
    out += kDigits[digest[i] & 15];
  }
  return out;
}

const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Feeds `text` in pieces of `piece` bytes (0: all at once) through both
// implementations; returns {C functions, class}.
std::pair<std::string, std::string> DigestInPieces(const std::string& text,
                                                   size_t piece) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  cMD5 md5;
  // One more than the length, so a single pass takes everything and the piece size is never zero,
  // which would keep the loop from advancing.
  if (piece == 0) piece = text.size() + 1;
  size_t pos = 0;
  // The body runs before the test, so an empty text still makes one update of length 0.
  do {
    const size_t n = std::min(piece, text.size() - pos);
    MD5Update(&ctx, Bytes(text) + pos, static_cast<unsigned>(n));
    md5.update(Bytes(text) + pos, static_cast<unsigned>(n));
    pos += n;
  } while (pos < text.size());
  unsigned char digest[16];
  MD5Final(digest, &ctx);
  md5.final();
  return {DigestHex(digest), DigestHex(md5.getMD5())};
}

struct Vector {
  std::string text;
  const char* md5;
};

const Vector kRfc1321Vectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890"
     "1234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
};

TEST(Md5Test, Rfc1321VectorsInEveryPieceSize) {
  for (const Vector& v : kRfc1321Vectors) {
    // MD5 works on 64-byte blocks: 63 and 65 leave a partial block between calls, 64 leaves none.
    for (size_t piece : {0, 1, 63, 64, 65}) {
      if (piece == 1 && v.text.size() > 100000) continue;  // slow, no gain
      auto got = DigestInPieces(v.text, piece);
      EXPECT_EQ(got.first, v.md5) << "C functions, length " << v.text.size()
                                  << ", pieces of " << piece;
      EXPECT_EQ(got.second, v.md5) << "cMD5, length " << v.text.size()
                                   << ", pieces of " << piece;
    }
  }
}

// Every length around the padding boundaries, against the host's libcrypto.
TEST(Md5Test, EveryLengthUpTo200MatchesLibcrypto) {
  std::string text;
  for (int len = 0; len <= 200; ++len) {
    unsigned char want[16];
    unsigned int want_len = 0;
    EVP_Digest(text.data(), text.size(), want, &want_len, EVP_md5(), nullptr);
    // 7 does not divide 64, so longer texts have updates that straddle a block boundary.
    auto got = DigestInPieces(text, 7);
    EXPECT_EQ(got.first, DigestHex(want)) << "length " << len;
    EXPECT_EQ(got.second, DigestHex(want)) << "length " << len;
    // Added after the checks, so the text has exactly `len` bytes in each round.
    text += static_cast<char>(len * 37 + 11);
  }
}

TEST(Md5Test, FinalClearsTheWholeContext) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, Bytes("abc"), 3);
  unsigned char digest[16];
  MD5Final(digest, &ctx);
  const MD5_CTX zero = {};
  // Comparing the raw memory is sound only if the struct has no padding. The 88 bytes match four
  // 32-bit state words, a 64-bit count and a 64-byte block.
  EXPECT_EQ(memcmp(&ctx, &zero, sizeof(ctx)), 0);
  EXPECT_EQ(sizeof(MD5_CTX), 88u);
}

TEST(Md5Test, SecondFinalWithoutInputKeepsTheDigest) {
  cMD5 md5;
  md5.update(Bytes("abc"), 3);
  md5.final();
  // Hashing on from a cleared context would change the digest here.
  md5.final();
  EXPECT_EQ(DigestHex(md5.getMD5()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5Test, FreshObjectFinalGivesTheDigestOfNothing) {
  cMD5 md5;
  md5.final();
  EXPECT_EQ(DigestHex(md5.getMD5()), "d41d8cd98f00b204e9800998ecf8427e");
  // init makes the finished object ready for a new message; without it the earlier state could
  // leak into the digest of "a".
  md5.init()->update(Bytes("a"), 1);
  md5.final();
  EXPECT_EQ(DigestHex(md5.getMD5()), "0cc175b9c0f1b6a831c399e269772661");
}

}  // namespace
