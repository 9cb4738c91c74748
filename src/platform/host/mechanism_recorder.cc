/*
 * Records what is sent to the print mechanism and plays back scripted answers. Calls arrive
 * through a table of plain functions that forward to the one live recorder. Accepted bytes go into
 * a flat stream, from which whole rows are cut and logged as runs, while cuts and settings log
 * events of their own. Tests set the answers beforehand and read copies of the record, all under
 * one mutex. The picture is encoded by hand from such a copy, with zlib for compression and
 * checksums.
 */
#include "platform/host/mechanism_recorder.h"
#include "platform/host/host_board.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <zlib.h>

namespace velqara {

namespace {

MechanismRecorder* g_recorder = nullptr;

int OpsOpen(unsigned access) { return g_recorder->Open(access); }
int OpsWrite(int fd, const void* data, uint32_t size) {
  return g_recorder->Write(fd, data, size);
}
int OpsPartialCut(int fd, uint32_t option) {
  return g_recorder->PartialCut(fd, option);
}
int OpsFullCut(int fd) { return g_recorder->FullCut(fd); }
int OpsGetState(int fd, MECHANISM_STATUS* status) {
  return g_recorder->GetState(fd, status);
}
int OpsNearEnd(int fd, int action) {
  return g_recorder->NearEndConfig(fd, action);
}
int OpsControl(int fd, int mode) { return g_recorder->ControlMode(fd, mode); }
int OpsDirection(int fd, int direction) {
  return g_recorder->Direction(fd, direction);
}

const MECHANISM_OPS kRecorderOps = {OpsOpen,     OpsWrite,    OpsPartialCut,
                                    OpsFullCut,  OpsGetState, OpsNearEnd,
                                    OpsControl,  OpsDirection};

// Most significant byte first, the order PNG uses for its integers: 640 becomes 00 00 02 80.
void PutBig32(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v >> 24));
  out->push_back(static_cast<char>(v >> 16));
  out->push_back(static_cast<char>(v >> 8));
  out->push_back(static_cast<char>(v));
}

// The length counts the data alone, while the checksum covers type and data. A chunk without data,
// such as IEND, therefore still takes 12 bytes. `type` must hold at least four characters.
void PutChunk(std::string* out, const char* type, const std::string& data) {
  PutBig32(out, static_cast<uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  out->append(body);
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()),
                          static_cast<uInt>(body.size()));
  PutBig32(out, static_cast<uint32_t>(crc));
}

}  // namespace

MechanismRecorder::MechanismRecorder() {
  g_recorder = this;
  previous_ = velqara::ChangeBoard(&velqara::Board::mechanism, &kRecorderOps);
}

MechanismRecorder::~MechanismRecorder() {
  // The earlier table goes back before the pointer is cleared, so no new call is forwarded through
  // a null pointer.
  velqara::ChangeBoard(&velqara::Board::mechanism, previous_);
  g_recorder = nullptr;
}

void MechanismRecorder::SetOpenResult(int handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_result_ = handle;
}

void MechanismRecorder::SetStatus(const MECHANISM_STATUS& status) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
}

void MechanismRecorder::SetStateResult(int result) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_result_ = result;
}

// Replaces whatever is left of an earlier script; an empty list brings the standing answer back at
// once.
void MechanismRecorder::ScriptWrites(const std::vector<int>& answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.assign(answers.begin(), answers.end());
}

void MechanismRecorder::SetWriteAnswer(int answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  write_answer_ = answer;
}

size_t MechanismRecorder::RowCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rows_.size();
}

std::vector<MechanismRecorder::Row> MechanismRecorder::Rows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rows_;
}

std::string MechanismRecorder::RowsText(size_t first, size_t count, int x0,
                                        int x1) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, kRowDots);
  for (size_t r = first; r < first + count && r < rows_.size(); ++r) {
    for (int x = x0; x < x1; ++x) {
      // The leftmost dot is the top bit of its byte: dot 10 is tested in byte 1 with mask 0x20.
      text.push_back((rows_[r][x / 8] & (0x80 >> (x % 8))) ? '#' : '.');
    }
    text.push_back('\n');
  }
  return text;
}

std::vector<MechanismRecorder::Event> MechanismRecorder::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

// Includes the bytes of an unfinished row: after 200 accepted bytes this answers 200 while
// RowCount answers 2.
uint64_t MechanismRecorder::BytesAccepted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_.size();
}

int MechanismRecorder::WriteCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return write_calls_;
}

std::vector<uint8_t> MechanismRecorder::Bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

bool MechanismRecorder::WritePng(const std::string& path) const {
  // Rows takes the lock itself and returns a copy, so compressing and writing the file do not hold
  // up a printing thread.
  std::vector<Row> rows = Rows();
  if (rows.empty()) return false;
  // Filter byte 0 before each row; a PNG grey level of 1 is white.
  std::string raw;
  raw.reserve(rows.size() * (kRowBytes + 1));
  for (const Row& row : rows) {
    raw.push_back(0);
    // A set bit is a printed dot and must come out black, so each byte is inverted: 0xF0 is stored
    // as 0x0F.
    for (uint8_t b : row) raw.push_back(static_cast<char>(~b));
  }
  // The buffer starts at zlib's worst case; compress2 then sets packed_size to the length really
  // used, and the string is cut to it.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packed_size,
                reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 9) != Z_OK) {
    return false;
  }
  packed.resize(packed_size);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutBig32(&header, kRowDots);
  PutBig32(&header, static_cast<uint32_t>(rows.size()));
  // The explicit length keeps the zero bytes, the first of which would otherwise end the string.
  header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey
  PutChunk(&png, "IHDR", header);
  PutChunk(&png, "IDAT", packed);
  PutChunk(&png, "IEND", std::string());

  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose comes first in the test so that the file is closed even after a short write. Its result
  // counts too, because buffered bytes may fail to reach the file only then.
  return fclose(f) == 0 && ok;
}

int MechanismRecorder::Open(unsigned) {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_result_;
}

int MechanismRecorder::Write(int, const void* data, uint32_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++write_calls_;
  int answer = write_answer_;
  if (!script_.empty()) {
    // Each call uses up one scripted answer, even when it is refused or brings null data.
    answer = script_.front();
    script_.pop_front();
  }
  if (answer < 0) return answer;
  if (data == nullptr) return 0;
  const uint32_t taken = std::min<uint32_t>(size, static_cast<uint32_t>(answer));
  // Whole rows are counted before and after the append, so bytes left over from earlier calls
  // complete a row. With 100 bytes held and 70 taken, the count goes from 1 to 2: bytes 80-159
  // become a row and 10 wait.
  const size_t before = bytes_.size() / kRowBytes;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + taken);
  const size_t after = bytes_.size() / kRowBytes;
  for (size_t r = before; r < after; ++r) {
    Row row;
    memcpy(row.data(), &bytes_[r * kRowBytes], kRowBytes);
    rows_.push_back(row);
  }
  if (after > before) {
    const int added = static_cast<int>(after - before);
    // Rows that follow rows extend the last event, so the log does not depend on how the writes
    // were split. Any other event in between starts a new run.
    if (!events_.empty() && events_.back().kind == EventKind::kRows) {
      events_.back().value += added;
    } else {
      events_.push_back({EventKind::kRows, added});
    }
  }
  return static_cast<int>(taken);
}

// Takes the lock, which is not recursive, so a caller must not already hold it.
void MechanismRecorder::AddEvent(EventKind kind, int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back({kind, value});
}

int MechanismRecorder::PartialCut(int, uint32_t option) {
  AddEvent(EventKind::kPartialCut, static_cast<int>(option));
  return 0;
}

int MechanismRecorder::FullCut(int) {
  AddEvent(EventKind::kFullCut, 0);
  return 0;
}

int MechanismRecorder::GetState(int, MECHANISM_STATUS* status) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_result_ < 0) return state_result_;
  if (status != nullptr) *status = status_;
  return state_result_;
}

int MechanismRecorder::NearEndConfig(int, int action) {
  AddEvent(EventKind::kNearEndConfig, action);
  return 0;
}

int MechanismRecorder::ControlMode(int, int mode) {
  AddEvent(EventKind::kControlMode, mode);
  return 0;
}

int MechanismRecorder::Direction(int, int direction) {
  AddEvent(EventKind::kDirection, direction);
  return 0;
}

}  // namespace velqara
