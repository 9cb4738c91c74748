/*
 * A chip table with only Encrypt filled in is installed, to show that each call falls back to its
 * own stub when its entry is null, and that removing the table brings the Encrypt stub back.
 */
#include "platform/devices/hardware.h"

#include "gtest/gtest.h"
#include "platform/host/host_board.h"

namespace velqara {
namespace {

int AnswerSeven(int, CRYPTOCHIP_PACKAGE*) { return 7; }

TEST(CryptochipOpsTest, InstalledEntriesAnswerAndMissingOnesKeepTheStubs) {
  CRYPTOCHIP_OPS ops = {};
  ops.Encrypt = AnswerSeven;
  const CRYPTOCHIP_OPS* before = velqara::ChangeBoard(&velqara::Board::cryptochip, &ops);
  EXPECT_EQ(nullptr, before);
  unsigned char in[4] = {}, out[4] = {};
  CRYPTOCHIP_PACKAGE package = {2, 2, 4, in, 4, out, 0};
  EXPECT_EQ(7, CryptochipEncrypt(1, &package));
  EXPECT_EQ(CRYPTOCHIP_REFUSED, CryptochipDecrypt(1, &package));
  char status = 0;
  EXPECT_EQ(0, CryptochipStatus(1, &status));
  EXPECT_EQ(CRYPTOCHIP_STATUS_NORMAL, status);

  // The table is a local variable, so it has to be uninstalled before the test ends.
  EXPECT_EQ(&ops, velqara::ChangeBoard(&velqara::Board::cryptochip, nullptr));
  EXPECT_EQ(CRYPTOCHIP_REFUSED, CryptochipEncrypt(1, &package));
}

}  // namespace
}  // namespace velqara
