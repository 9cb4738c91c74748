// A command channel for tests: it serves scripted bytes and silences one
// receive at a time and keeps what the printer sent and each input flush.
//
//   ScriptedChannel channel;
//   channel.Script({0x05, 0x2A, kSilence, 0x16});
//   manager.SetCommInterface(&channel);
//
// A receive takes the script's next entry: a byte (1), or kSilence (0, the
// channel's time-out). An empty script is silent. Sends are kept whole in
// `sent`. Not thread-safe: one scanner reads it.
#ifndef VELQARA_TESTS_COMMANDS_SCRIPTED_CHANNEL_H_
#define VELQARA_TESTS_COMMANDS_SCRIPTED_CHANNEL_H_

#include <stdint.h>

#include <deque>
#include <initializer_list>
#include <string>

#include "platform/devices/serial_interface.h"

namespace velqara_test {

constexpr int kSilence = -1;

class ScriptedChannel : public CSerialInterface {
 public:
  void Script(std::initializer_list<int> entries) { script.insert(script.end(), entries); }
  void ScriptBytes(const std::string& bytes) {
    for (char c : bytes) script.push_back(static_cast<uint8_t>(c));
  }
  void ScriptSilence() { script.push_back(kSilence); }

  using CSerialInterface::Open;
  BOOL Open(const char*) override { return 1; }
  BOOL Config(uint32_t) override { return 1; }
  void setDeviceOffset(int) override {}
  int Receive(uint8_t* buffer, int count) override {
    ++receives;
    if (count < 1 || script.empty()) return 0;
    int entry = script.front();
    script.pop_front();
    if (entry == kSilence) return 0;
    buffer[0] = static_cast<uint8_t>(entry);
    return 1;
  }
  int Send(const uint8_t* bytes, int count) override {
    sent.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    return count;
  }
  int Flush(BOOL input, BOOL) override {
    if (input) ++input_flushes;
    return 0;
  }

  std::deque<int> script;
  std::string sent;
  int receives = 0;
  int input_flushes = 0;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_COMMANDS_SCRIPTED_CHANNEL_H_
