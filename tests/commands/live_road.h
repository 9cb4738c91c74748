// The firmware's live road in a test process: kernel threads, the
// non-volatile buffer pool, and the two interface managers over their own
// slot areas.
//
//   ASSERT_TRUE(velqara_test::StartBufferPool());
//   ASSERT_TRUE(velqara_test::RunOnKernelThread([&] { Dispatch(&frame, nullptr); }));
//
// The pool's service, once started, serves the rest of the process; it
// answers kernel threads only (platform/os/kernel_thread_runner.h), so a raw
// frame is taken and given back on one. RunOnKernelThreads waits for its
// bodies to end, at most ten seconds (a bound, never a pause: it returns as
// soon as they end).
#ifndef VELQARA_TESTS_COMMANDS_LIVE_ROAD_H_
#define VELQARA_TESTS_COMMANDS_LIVE_ROAD_H_

#include <functional>
#include <string>
#include <vector>

#include "commands/command_manager.h"
#include "gtest/gtest.h"
#include "platform/os/kernel_thread_runner.h"
#include "platform/scoped_firmware_services.h"
#include "printer/recording_printer_device.h"

namespace velqara_test {

// The printer's answers to a frame: ACK; NAK of a bad checksum; WAK of a
// command that passed its checks (CAT 0, last package, ready printer).
const std::string kACK = "\x06";
const std::string kNakChecksum("\x15\x0F\x02\x00\x00\x00", 6);
const std::string kWakReady("\x11\x00\x01\x00\x00\x00", 6);

// Starts the buffer service once (thread lookups without pauses) and
// initialises its non-volatile table; false when it cannot start.
bool StartBufferPool();

// Runs each body on a kernel thread of its own, all at once, and waits for
// all of them within the same bound; false when one cannot start or end.
bool RunOnKernelThreads(const std::vector<std::function<void()>>& bodies);

// Rebuilds both interface managers (cmdPafManager, cmdFiscoManager) over
// their slot areas with their interface numbers and the given channels.
void ResetInterfaceManagers(CSerialInterface* paf, CSerialInterface* fisco);

// Gives back the raw frame of every command in the execution queues of both
// interfaces (on a kernel thread), then rebuilds the managers without
// channels.
void ClearInterfaceManagers();

// A fixture on the live road: the buffer pool started, the executor's lock
// and cancel flags installed, a ready printer installed, the fiscal mode
// MO; afterwards the queues are cleared, the cancel flags lowered and the
// library's answers put back.
class LiveRoadTest : public ::testing::Test {
 protected:
  LiveRoadTest() : installed_(&printer_) {}
  void SetUp() override;
  void TearDown() override;

  RecordingPrinterDevice printer_;
  ScopedPrinterDevice installed_;
  ScopedFirmwareServices services_;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_COMMANDS_LIVE_ROAD_H_
