/*
 * Checks the hash service from both sides of its start. Without it MurmurHash3_128 fails; once it
 * runs, a kernel thread requests a digest and the test compares it with the one from
 * MurmurHash3_128_bits. Results travel in a HashClient, which the test reads after done is set.
 */
#include "platform/services/hash_monitor.h"

#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/murmur_hash3.h"
#include "gtest/gtest.h"
#include "platform/host/host_env.h"
#include "platform/os/kernel.h"
#include "wait_bound.h"

namespace {

// The result codes start at 1, which no check accepts, so a call that never stored its result
// cannot pass.
struct HashClient {
  const unsigned char* key = nullptr;
  unsigned len = 0;
  unsigned char out[16];
  int rc = 1;
  int unknown_status = 0;
  int unknown_rc = 1;
  std::atomic<bool> done{false};
};

void HashClientThread(uintptr_t arg, uintptr_t) {
  HashClient* c = reinterpret_cast<HashClient*>(arg);
  c->rc = MurmurHash3_128(c->out, c->key, c->len);
  VYR_MSG msg;
  memset(&msg, 0, sizeof(msg));
  msg.command = 7;
  c->unknown_rc = VyrSendMessage(VyrGetThreadId("HashMonitor"), &msg);
  c->unknown_status = static_cast<int>(static_cast<intptr_t>(msg.param[1]));
  // Set last: this atomic store makes the plain fields written before it visible to the polling
  // test.
  c->done = true;
  VyrKillMe();
}

// The service, once started, lives for the rest of the process: both states
// are checked here in order.
TEST(HashMonitorTest, AbsentServiceAnswersMinus19ThenStartedServiceHashes) {
  velqara::ChangeEnv(&velqara::Env::pacing, &velqara::kShortLookupPause);
  const unsigned char key[] = "modelo de dados fiscais";
  unsigned char out[16];
  memset(out, 0xAA, sizeof(out));
  EXPECT_EQ(MurmurHash3_128(out, key, 23), -19);
  // A failed call leaves the output buffer untouched.
  for (unsigned char b : out) EXPECT_EQ(b, 0xAA);

  ASSERT_EQ(StartHashMonitor(), 0);
  EXPECT_EQ(StartHashMonitor(), -17);
  HashClient c;
  c.key = key;
  c.len = 23;
  TID tid = 0;
  ASSERT_EQ(VyrCreateThread("KtHashClient", 3, 0, 0, &tid, HashClientThread,
                            reinterpret_cast<uintptr_t>(&c), 0),
            0);
  const auto deadline =
      std::chrono::steady_clock::now() + velqara_test::kWaitBound;
  while (!c.done && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(c.done);
  EXPECT_EQ(c.rc, 0);
  unsigned char want[16];
  MurmurHash3_128_bits(want, key, 23);
  EXPECT_EQ(memcmp(c.out, want, 16), 0);
  // An unknown command is still delivered, so the send returns 0; the refusal, -40, arrives in
  // param[1].
  EXPECT_EQ(c.unknown_rc, 0);
  EXPECT_EQ(c.unknown_status, -40);
  velqara::ChangeEnv(&velqara::Env::pacing, nullptr);
}

}  // namespace
