/*
 * Checks a small configuration record and the digest that guards it. Each setter limits its value,
 * stores it and then has the hash service refresh l_HashDigest; CheckHash compares the record with
 * that digest. The digest is one global shared by all NVRamConfig objects, so the fixture saves
 * and restores it around each test. Tests that need a real digest run on a registered kernel
 * thread.
 */
#include "platform/services/nvram_config.h"

#include <string.h>

#include <atomic>
#include <functional>

#include "foundation/murmur_hash3.h"
#include "gtest/gtest.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel.h"
#include "platform/os/kernel_thread_runner.h"
#include "platform/services/hash_monitor.h"

namespace {

// Keeps the process-wide digest as the test found it.
class NVRamConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { memcpy(saved_, l_HashDigest, sizeof(saved_)); }
  void TearDown() override { memcpy(l_HashDigest, saved_, sizeof(saved_)); }

 private:
  unsigned char saved_[16];
};

TEST_F(NVRamConfigTest, LoadedRecordIsZero) {
  EXPECT_EQ(0, nvramConfig.GetPaperCutType());
  EXPECT_EQ(0, nvramConfig.GetPaperBackConfig());
  unsigned char mes_ano[8];
  memset(mes_ano, 0xEE, sizeof(mes_ano));
  nvramConfig.GetMesAnoAtual(mes_ano);
  for (unsigned char b : mes_ano) EXPECT_EQ(0, b);
}

// A value out of range becomes 0, not the nearest limit. The cut type accepts 0 to 2 and the back
// setting 0 to 1, so an input of 2 is kept as cut type but stored as 0 for the back setting.
TEST_F(NVRamConfigTest, SettersClampOutOfRangeValuesToZero) {
  NVRamConfig config;
  struct Case {
    unsigned char in;
    unsigned char cut;
    unsigned char back;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 0}, {3, 0, 0}, {7, 0, 0}, {255, 0, 0}};
  for (const Case& c : cases) {
    config.SetPaperCutType(c.in);
    config.SetPaperBackConfig(c.in);
    EXPECT_EQ(c.cut, config.GetPaperCutType()) << int(c.in);
    EXPECT_EQ(c.back, config.GetPaperBackConfig()) << int(c.in);
  }
}

// The field has 8 bytes and the last stays zero, so "ABCDEFGHIJ" with size 10 is stored as
// "ABCDEFG". The size rules over the text: "2024" with size 2 keeps "20". A null text clears the
// field.
TEST_F(NVRamConfigTest, MesAnoKeepsAtMostSevenCharacters) {
  struct Case {
    const char* text;
    unsigned char size;
    const char* stored;  // 8 bytes
  } cases[] = {
      {"202403", 6, "202403\0\0"},
      {"ABCDEFGHIJ", 10, "ABCDEFG\0"},
      {"ABCDEFGH", 8, "ABCDEFG\0"},
      {"2024", 2, "20\0\0\0\0\0\0"},
      {nullptr, 6, "\0\0\0\0\0\0\0\0"},
  };
  NVRamConfig config;
  unsigned char out[8];
  for (const Case& c : cases) {
    // Fills the field first, so that characters left over from a longer earlier value would show.
    config.SetMesAnoAtual(reinterpret_cast<const unsigned char*>("9999999"), 7);
    config.SetMesAnoAtual(reinterpret_cast<const unsigned char*>(c.text), c.size);
    config.GetMesAnoAtual(out);
    EXPECT_EQ(0, memcmp(out, c.stored, 8)) << (c.text ? c.text : "null");
  }

  config.SetMesAnoAtual(reinterpret_cast<const unsigned char*>("202403"), 6);
  config.Init();
  config.GetMesAnoAtual(out);
  EXPECT_EQ(0, memcmp(out, "\0\0\0\0\0\0\0\0", 8));
}

// From an unregistered thread the hash service never answers: the fields
// change, the digest stays, and the record cannot be shown intact.
TEST_F(NVRamConfigTest, WithoutTheHashServiceSettersReturnMinus19) {
  memset(l_HashDigest, 0xAA, sizeof(l_HashDigest));
  NVRamConfig config;
  EXPECT_EQ(-19, config.SetPaperCutType(1));
  EXPECT_EQ(-19, config.SetPaperBackConfig(1));
  EXPECT_EQ(-19, config.SetMesAnoAtual(reinterpret_cast<const unsigned char*>("202401"), 6));
  EXPECT_EQ(-19, config.UpdateHash());
  EXPECT_EQ(1, config.GetPaperCutType());
  EXPECT_EQ(1, config.GetPaperBackConfig());
  for (unsigned char b : l_HashDigest) ASSERT_EQ(0xAA, b);
  // Init returns 1 even though no digest could be made; CheckHash is what reports the record as
  // not intact.
  EXPECT_EQ(1, config.Init());
  for (unsigned char b : l_HashDigest) ASSERT_EQ(0xAA, b);
  EXPECT_EQ(0, config.CheckHash());
}

// Runs `body` on a registered kernel thread and waits until it has left
// the table.
void RunOnNvramThread(const std::function<void()>& body) {
  // ASSERT_TRUE needs a function returning void, and a failure here leaves this helper, not the
  // calling test.
  ASSERT_TRUE(velqara_test::RunOnKernelThread(body, "NvramTestClient"));
}

TEST_F(NVRamConfigTest, DigestCoversTheSixteenByteRecordImage) {
  velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kShortLookupPause);
  int started = StartHashMonitor();
  // The service may already run in this process, in which case -17 is as good as 0.
  ASSERT_TRUE(started == 0 || started == -17) << started;

  int update = 1, intact = -1, after_change = -1, restored = -1;
  NVRamConfig config;
  RunOnNvramThread([&] {
    config.SetPaperCutType(2);
    config.SetPaperBackConfig(1);
    // The setter refreshes the digest itself: CheckHash passes next without a call to UpdateHash.
    update = config.SetMesAnoAtual(reinterpret_cast<const unsigned char*>("202405"), 6);
    intact = config.CheckHash();
    NVRamConfig other;  // another record with another cut type
    // This setter overwrites the shared digest with that of the other record, so config fails its
    // check until UpdateHash puts its own digest back.
    other.SetMesAnoAtual(reinterpret_cast<const unsigned char*>("202405"), 6);
    after_change = config.CheckHash();
    config.UpdateHash();
    restored = config.CheckHash();
  });
  EXPECT_EQ(0, update);
  EXPECT_EQ(1, intact);
  EXPECT_EQ(0, after_change);
  EXPECT_EQ(1, restored);

  // Byte 0 is the cut type, bytes 1 to 8 the month text with its zeros, byte 9 the back setting,
  // and the last six bytes are zero.
  const unsigned char image[16] = {2, '2', '0', '2', '4', '0', '5', 0, 0, 1,
                                   0, 0, 0, 0, 0, 0};
  unsigned char want[16];
  MurmurHash3_128_bits(want, image, sizeof(image));
  EXPECT_EQ(0, memcmp(want, l_HashDigest, 16));
  velqara::ChangeEnv(&velqara::Env::pacing, nullptr);
}

}  // namespace
