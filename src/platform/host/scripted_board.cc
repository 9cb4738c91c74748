/*
 * Plays both sides of a serial line over one socket pair, with no thread of its own. Write passes
 * the printer's bytes through the pair, drains them at the board's end and sorts them into
 * requests and other writes. For a request, Answer takes the next step and sends its bytes back
 * before Write returns, so they already wait when Read is called. The step's kind stays in reads_
 * and steers Read until the next request.
 */
#include "platform/host/scripted_board.h"

#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velqara {

namespace {

constexpr char kDeviceName[] = "etp1";
constexpr char kRequestStart[] = "{\"class\":";
constexpr int kNoData = -11;
constexpr int kReadFailure = -5;
constexpr int kOpenRefused = -19;
constexpr int kCloseRefused = -5;

}  // namespace

ScriptedBoard::ScriptedBoard() {
  int printer_fd = -1;
  if (!OpenHostSocketPair(&printer_fd, &board_fd_)) return;
  printer_end_.reset(new HostSerialPort(printer_fd, false));
  bound_ = BindSerialDevice(kDeviceName, this);
}

ScriptedBoard::~ScriptedBoard() {
  if (bound_) BindSerialDevice(kDeviceName, nullptr);
  if (board_fd_ >= 0) ::close(board_fd_);
}

std::string ScriptedBoard::Part(const std::string& data, bool last) {
  // 300 data bytes give 303, or 0x012F, sent as 2F 01; from 65533 data bytes on the length wraps
  // past zero.
  const size_t whole = data.size() + 3;
  std::string part;
  part += static_cast<char>(last ? 1 : 0);
  part += static_cast<char>(whole & 0xFF);
  part += static_cast<char>((whole >> 8) & 0xFF);
  return part + data;
}

void ScriptedBoard::AddRaw(const std::string& bytes) {
  script_.push_back(Step{Kind::kBytes, bytes});
}
void ScriptedBoard::AddSilence() { script_.push_back(Step{Kind::kSilence, std::string()}); }
void ScriptedBoard::AddReadFailure() {
  script_.push_back(Step{Kind::kReadFailure, std::string()});
}
void ScriptedBoard::AddZeroReads() { script_.push_back(Step{Kind::kZeroReads, std::string()}); }

int ScriptedBoard::Write(const void* buffer, unsigned len) {
  // bound_ is set only after printer_end_ exists, so this test also guards the pointer used below.
  if (!bound_ || fail_writes_) return 0;
  int written = printer_end_->Write(buffer, len);
  if (written <= 0) return written;
  // What the board received, whole: the pair carries it at once.
  std::string received;
  char chunk[1024];
  for (;;) {
    ssize_t n = ::recv(board_fd_, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (n <= 0) break;
    received.append(chunk, static_cast<size_t>(n));
  }
  if (received.compare(0, strlen(kRequestStart), kRequestStart) == 0) {
    requests_.push_back(received);
    Answer();
  } else {
    other_writes_.push_back(received);
  }
  return written;
}

void ScriptedBoard::Answer() {
  if (script_.empty()) {
    // Bytes left unread from an earlier answer are still delivered, as FlushQueue drops nothing.
    reads_ = Kind::kSilence;
    return;
  }
  Step step = script_.front();
  script_.pop_front();
  reads_ = step.kind;
  size_t sent = 0;
  while (sent < step.bytes.size()) {
    ssize_t n = ::send(board_fd_, step.bytes.data() + sent, step.bytes.size() - sent,
                       MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
}

int ScriptedBoard::Read(void* buffer, unsigned len) {
  if (!bound_) return kReadFailure;
  if (reads_ == Kind::kReadFailure) return kReadFailure;
  if (reads_ == Kind::kZeroReads) return 0;
  if (read_limit_ > 0 && len > read_limit_) len = read_limit_;
  int n = printer_end_->Read(buffer, len);
  // An empty or failed read of the pair becomes -11, so only the script can produce -5 here.
  return n > 0 ? n : kNoData;
}

int ScriptedBoard::GetAttr(TERMIOS*) { return 0; }
int ScriptedBoard::SetAttr(int, const TERMIOS*) { return 0; }
int ScriptedBoard::FlushQueue(int) { return 0; }

int ScriptedBoard::Open(unsigned) {
  if (fail_open_) return kOpenRefused;
  ++opens_;
  return 0;
}

int ScriptedBoard::Close() {
  ++closes_;
  return fail_close_ ? kCloseRefused : 0;
}

}  // namespace velqara
