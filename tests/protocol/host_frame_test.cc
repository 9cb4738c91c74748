#include "protocol/host_frame.h"

#include <stdint.h>

#include "gtest/gtest.h"

namespace {

// Every code the protocol carries travels in two bytes and reads back as
// itself: the one-byte codes, 255 at the seam, and the extended codes.
TEST(HostFrameTest, CodesTravelAndReadBack) {
  struct Case {
    int32_t code;
    uint8_t code_byte, extension;
  } cases[] = {
      {0, 0x00, 0x00},   {1, 0x01, 0x00},   {254, 0xFE, 0x00}, {255, 0xFF, 0x00},
      {256, 0xFF, 0x01}, {300, 0xFF, 0x2D}, {510, 0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    uint8_t code_byte = 0xAA, extension = 0xAA;
    host_frame::EncodeCode(c.code, &code_byte, &extension);
    EXPECT_EQ(c.code_byte, code_byte) << c.code;
    EXPECT_EQ(c.extension, extension) << c.code;
    EXPECT_EQ(c.code, host_frame::DecodeCode(code_byte, extension)) << c.code;
  }
}

// A frame as a host sends it: the length read from its control bytes and
// the checksum over every byte after SOH.
TEST(HostFrameTest, LengthAndChecksumOfAFrame) {
  // Code 300 with the three parameter bytes "1|2".
  const uint8_t frame[] = {host_frame::kSOH, 0x07, 0xFF, 0x2D, 0x03, 0x00, '1', '|', '2', 0x00};
  const size_t checksum_at = sizeof(frame) - 1;
  EXPECT_EQ(3u, host_frame::ParameterCount(frame));
  EXPECT_EQ(host_frame::kFraming + 3u, sizeof(frame));
  const uint8_t sum = host_frame::SumBytes(frame + host_frame::kSequence,
                                           checksum_at - host_frame::kSequence);
  EXPECT_EQ(static_cast<uint8_t>(0x07 + 0xFF + 0x2D + 0x03 + '1' + '|' + '2'), sum);
  // The length's high byte counts 256.
  const uint8_t longest[host_frame::kControlBytes] = {host_frame::kSOH, 0, 0, 0, 0x00, 0x04};
  EXPECT_EQ(host_frame::kMaxParameters, host_frame::ParameterCount(longest));
}

}  // namespace
