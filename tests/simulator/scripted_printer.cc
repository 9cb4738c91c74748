/*
 * Builds reply packages by running the reply protocol over a channel that keeps what is sent, and
 * plays a script: a write queues the next answer, and reads drain it piecemeal.
 */
#include "simulator/scripted_printer.h"

#include "commands/command_lock.h"
#include "commands/reply_protocol.h"
#include "commands/scripted_channel.h"

namespace velqara_test {

std::string Package(uint8_t seq, int cmd, uint8_t cat, uint8_t ret0, uint8_t spr,
                    const std::string& data) {
  const uint8_t ret[4] = {ret0, 0, spr, 0};
  return Package(seq, cmd, cat, ret, data);
}

std::string Package(uint8_t seq, int cmd, uint8_t cat, const uint8_t ret[4],
                    const std::string& data) {
  ScriptedChannel channel;
  ProtocoloRespostaFisco reply;
  CommandLock lock;  // as the firmware builds and sends a package
  reply.SetCommInterface(&channel);
  reply.SetPackageBuffer(seq, cmd, cat, ret, static_cast<int>(data.size()),
                         reinterpret_cast<const BYTE*>(data.data()));
  reply.SetReady();
  reply.SendReplyPackage();
  return channel.sent;
}

bool ScriptedPrinter::Write(const std::string& bytes) {
  requests.push_back(bytes);
  // Answers are appended, so unread bytes of an earlier one come out first; once the script runs
  // out, a write adds nothing.
  if (!answers_.empty()) {
    waiting_ += answers_.front();
    answers_.pop_front();
  }
  return true;
}

std::string ScriptedPrinter::Read(size_t count, int timeout_ms) {
  // A short read costs no time: with 3 bytes waiting, Read(5, 100) returns those 3 and leaves
  // silent_ms alone.
  if (waiting_.empty()) silent_ms += timeout_ms;
  std::string bytes = waiting_.substr(0, count);
  waiting_.erase(0, bytes.size());
  return bytes;
}

}  // namespace velqara_test
