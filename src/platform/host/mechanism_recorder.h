// MechanismRecorder: a host stand-in for the thermal print mechanism.
//
// While it lives it is installed through the platform's mechanism seam
// (the Board's `mechanism`): dev_open("mec") answers its handle and every
// Mechanism* call reaches it. It keeps every 80-byte dot row it accepts, in
// order, and a log of events (runs of rows, cuts, motor direction,
// paper-near-end and control-mode settings); it reports a scripted status
// and accepts writes as scripted. Its rows can be read back as text ('#' a
// dot, '.' none) or written as a PNG picture.
//
// One recorder at a time; it must outlive every thread that prints through
// it. Every call is serialised by an internal mutex, so the print task and
// a watcher thread may use it at once.
#ifndef VELQARA_PLATFORM_HOST_MECHANISM_RECORDER_H_
#define VELQARA_PLATFORM_HOST_MECHANISM_RECORDER_H_

#include <stdint.h>

#include <array>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/hardware.h"

namespace velqara {

class MechanismRecorder {
 public:
  static constexpr int kRowBytes = 80;
  static constexpr int kRowDots = 640;
  using Row = std::array<uint8_t, kRowBytes>;

  enum class EventKind {
    kRows,              // value: rows accepted in a run of writes
    kPartialCut,        // value: the cut option
    kFullCut,           // value: 0
    kDirection,         // value: motor direction (0 backward, 1 forward)
    kNearEndConfig,     // value: the paper-near-end behaviour
    kControlMode,       // value: the control mode
  };
  struct Event {
    EventKind kind;
    int value;
    bool operator==(const Event& o) const {
      return kind == o.kind && value == o.value;
    }
  };

  // Answer of a write call: kAcceptAll takes every byte; n >= 0 takes up to
  // n bytes; a negative value refuses with that result.
  static constexpr int kAcceptAll = 0x7fffffff;

  MechanismRecorder();
  ~MechanismRecorder();
  MechanismRecorder(const MechanismRecorder&) = delete;
  MechanismRecorder& operator=(const MechanismRecorder&) = delete;

  // What dev_open("mec") answers (3 by default; negative: the open fails).
  void SetOpenResult(int handle);
  // The status GetState reports, and its result (0 by default; negative:
  // the read fails and the record is not written).
  void SetStatus(const MECHANISM_STATUS& status);
  void SetStateResult(int result);
  // Answers of the next write calls, in order; then the standing answer.
  void ScriptWrites(const std::vector<int>& answers);
  void SetWriteAnswer(int answer);

  // Rows accepted so far (bytes beyond the last whole row wait).
  size_t RowCount() const;
  std::vector<Row> Rows() const;
  // `count` rows from `first`, dots [x0, x1) of each, one line per row
  // ending in '\n'.
  std::string RowsText(size_t first, size_t count, int x0, int x1) const;
  std::vector<Event> Events() const;
  // Bytes accepted, and write calls made, in total.
  uint64_t BytesAccepted() const;
  int WriteCalls() const;
  // All accepted bytes in order.
  std::vector<uint8_t> Bytes() const;

  // The rows as a 640-dot-wide 1-bit PNG (black dots on white); false when
  // there is no row or the file cannot be written.
  bool WritePng(const std::string& path) const;

  // The seam's entries.
  int Open(unsigned access);
  int Write(int fd, const void* data, uint32_t size);
  int PartialCut(int fd, uint32_t option);
  int FullCut(int fd);
  int GetState(int fd, MECHANISM_STATUS* status);
  int NearEndConfig(int fd, int action);
  int ControlMode(int fd, int mode);
  int Direction(int fd, int direction);

 private:
  void AddEvent(EventKind kind, int value);

  mutable std::mutex mutex_;
  const MECHANISM_OPS* previous_;
  int open_result_ = 3;
  MECHANISM_STATUS status_{};
  int state_result_ = 0;
  std::deque<int> script_;
  int write_answer_ = kAcceptAll;
  std::vector<uint8_t> bytes_;
  std::vector<Row> rows_;
  std::vector<Event> events_;
  int write_calls_ = 0;
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_HOST_MECHANISM_RECORDER_H_
