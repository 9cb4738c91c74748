// The print engine on the test thread, printing into a mechanism recorder,
// with a macro store in memory and sleeps counted instead of slept.
#ifndef VELQARA_TESTS_PRINT_ENGINE_ENGINE_FIXTURE_H_
#define VELQARA_TESTS_PRINT_ENGINE_ENGINE_FIXTURE_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/host/mechanism_recorder.h"
#include "print_engine/executer.h"

namespace velqara {

// A macro store of plain heap buffers, at most `capacity`.
class MemoryMacroStore : public MacroStore {
 public:
  explicit MemoryMacroStore(size_t capacity = 2048) : capacity_(capacity) {}
  ~MemoryMacroStore() override { Clear(); }
  int Append(PRN_BUFFER* buffer) override;
  void Clear() override;
  PRN_BUFFER* First() override;
  PRN_BUFFER* Next() override;
  size_t Count() const { return buffers_.size(); }

 private:
  size_t capacity_;
  std::vector<PRN_BUFFER*> buffers_;
  size_t next_ = 0;
};

// A message as the printer device builds it; the data gets a terminator.
PRN_BUFFER* Message(uint32_t code, uint32_t p0 = 0, uint32_t p1 = 0,
                    uint32_t p2 = 0, const std::string& data = std::string());

// Milliseconds the engine asked to sleep since the last ResetSleeps.
uint64_t SleptMs();
int SleepCalls();
void ResetSleeps();
void CountSleep(unsigned ms);

class EngineTest : public ::testing::Test {
 protected:
  EngineTest();

  // Executes one message and releases it unless the engine kept it.
  void Run(uint32_t code, uint32_t p0 = 0, uint32_t p1 = 0, uint32_t p2 = 0,
           const std::string& data = std::string());
  void Text(const std::string& text) { Run(CMD_PRINT_STRING, 0, 0, 0, text); }
  void Feed() { Run(CMD_LINE_FEED); }
  size_t Rows() const { return mec_.RowCount(); }
  // Rows [first, first + count), dots [x0, x1).
  std::string Raster(size_t first, size_t count, int x0 = 0,
                     int x1 = 640) const {
    return mec_.RowsText(first, count, x0, x1);
  }

  MechanismRecorder mec_;
  MemoryMacroStore store_;
  CExecuter engine_;
};

// Raster text helpers: one string per row.
std::vector<std::string> Lines(const std::string& raster);
// Leftmost and one past the rightmost column with a dot ('#'); -1 when none.
int FirstDot(const std::string& raster);
int EndDot(const std::string& raster);

}  // namespace velqara

#endif  // VELQARA_TESTS_PRINT_ENGINE_ENGINE_FIXTURE_H_
