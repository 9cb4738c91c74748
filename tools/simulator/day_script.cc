#include "simulator/day_script.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <utility>

#include "commands/command.h"
#include "commands/command_codes.h"
#include "commands/frame_scanner.h"
#include "fiscaldata/error_types.h"

namespace velqara_sim {

namespace {

struct DownloadKind {
  const char* name;
  int code;
  const char* file;
};
const DownloadKind kDownloads[] = {
    {"mf", CMD_DOWNLOAD_MF, "sample.mf"},
    {"mfd", CMD_DOWNLOAD_MFD, "sample.mfd"},
    {"tdm", CMD_DOWNLOAD_TDM, "sample.tdm"},
};

std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Describe(const CommandResult& result) {
  if (!result.replied) return result.failure;
  return RefusalText(result.cat, result.ret);
}

// The message of the printer's error table for `code`; "" for a code
// without one of its own.
std::string TableText(EErrorType code) {
  const char* unknown = ErrorTypeMessages::getError(ERR_UNKNOWN);
  const char* text = ErrorTypeMessages::getError(code);
  return code == ERR_UNKNOWN || strcmp(text, unknown) == 0 ? std::string() : std::string(text);
}

// The readings a host may take as data, and the names of their files.
struct ReadingKind {
  int code;
  const char* name;
};
const ReadingKind kReadings[] = {
    {CMD_LEITURA_X, "reading_x"},
    {CMD_LEITURA_MF, "reading_mf"},
};

// One line, parsed: what RunLine runs, or why it cannot.
struct ParsedLine {
  enum Kind { kNothing, kControl, kSync, kStatus, kDownload, kCommand } kind = kNothing;
  std::string text;  // the line, trimmed
  std::string control;
  const DownloadKind* download = nullptr;
  int code = 0;
  bool error_expected = false;
  std::string params;  // escapes resolved
};

bool ParseLine(const std::string& raw, ParsedLine* parsed, std::string* error) {
  parsed->text = Trimmed(raw);
  const std::string& line = parsed->text;
  if (line.empty() || line[0] == '#') return true;
  if (line[0] == '!') {
    parsed->kind = ParsedLine::kControl;
    parsed->control = Trimmed(line.substr(1));
    if (parsed->control.empty()) {
      *error = "an empty control request";
      return false;
    }
    return true;
  }
  const size_t space = line.find(' ');
  const std::string word = line.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  if (word == "sync" || word == "status") {
    parsed->kind = word == "sync" ? ParsedLine::kSync : ParsedLine::kStatus;
    if (!Trimmed(rest).empty()) {
      *error = word + " takes no parameters";
      return false;
    }
    return true;
  }
  if (word == "download") {
    const size_t kind_end = rest.find(' ');
    const std::string kind = rest.substr(0, kind_end);
    for (const DownloadKind& download : kDownloads) {
      if (kind == download.name) parsed->download = &download;
    }
    if (parsed->download == nullptr) {
      *error = "unknown download \"" + kind + "\"";
      return false;
    }
    parsed->kind = ParsedLine::kDownload;
    if (!Unescape(kind_end == std::string::npos ? std::string() : rest.substr(kind_end + 1),
                  &parsed->params)) {
      *error = "broken escape in the parameters";
      return false;
    }
    return true;
  }
  parsed->error_expected = word[0] == '-';
  const std::string digits = parsed->error_expected ? word.substr(1) : word;
  char* end = nullptr;
  const long code = strtol(digits.c_str(), &end, 10);
  if (digits.empty() || digits[0] < '0' || digits[0] > '9' || *end != '\0' || code < 1 ||
      code > 255 + 255) {
    *error = "not a request: \"" + word + "\"";
    return false;
  }
  const bool known = code <= 255 ? code != 0xFF && IsScannedOneByteCode(static_cast<uint8_t>(code))
                                 : IsScannedExtensionByte(static_cast<uint8_t>(code - 255));
  if (!known && !parsed->error_expected) {
    *error = "not a command of the printer: " + digits + " (a line that expects the error, -" +
             digits + ", sends it)";
    return false;
  }
  parsed->kind = ParsedLine::kCommand;
  parsed->code = static_cast<int>(code);
  if (!Unescape(rest, &parsed->params)) {
    *error = "broken escape in the parameters";
    return false;
  }
  return true;
}

}  // namespace

std::string RefusalText(uint8_t cat, const uint8_t ret[4]) {
  std::string text = "CAT " + std::to_string(cat) + " RET0 " + std::to_string(ret[0]);
  const std::string words = TableText(ErrorOfCatRet(cat, ret[0]));
  if (!words.empty()) text += ": " + words;
  const int detail = ret[2] | (ret[3] << 8);
  if (detail != 0) {
    text += "; detail " + std::to_string(detail);
    const std::string detail_words = TableText(ErrorOfDetail(static_cast<unsigned>(detail)));
    if (!detail_words.empty()) text += ": " + detail_words;
  }
  return text;
}

bool ReadScript(FILE* script, std::vector<std::string>* lines, std::string* error) {
  lines->clear();
  char* line = nullptr;
  size_t capacity = 0;
  ssize_t size;
  while ((size = getline(&line, &capacity, script)) >= 0) {
    std::string text(line, static_cast<size_t>(size));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lines->push_back(text);
  }
  free(line);
  if (ferror(script)) {
    *error = std::string("cannot be read: ") + strerror(errno);
    return false;
  }
  return true;
}

std::string CheckLine(const std::string& line) {
  ParsedLine parsed;
  std::string error;
  return ParseLine(line, &parsed, &error) ? std::string() : error;
}

std::vector<ScriptProblem> CheckScript(const std::vector<std::string>& lines) {
  std::vector<ScriptProblem> problems;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string error = CheckLine(lines[i]);
    if (!error.empty()) problems.push_back({static_cast<int>(i + 1), error});
  }
  return problems;
}

bool Unescape(const std::string& text, std::string* bytes) {
  bytes->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes->push_back(text[i]);
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      bytes->push_back('\\');
      ++i;
      continue;
    }
    if (i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
        HexDigit(text[i + 3]) >= 0) {
      bytes->push_back(static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3])));
      i += 3;
      continue;
    }
    return false;
  }
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".partXXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

std::string ControlRequest(const std::string& socket_path, const std::string& line,
                           std::string* error) {
  struct sockaddr_un address;
  memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof(address.sun_path)) {
    *error = "control socket path too long";
    return std::string();
  }
  memcpy(address.sun_path, socket_path.c_str(), socket_path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) != 0) {
    *error = socket_path + ": " + strerror(errno);
    if (fd >= 0) close(fd);
    return std::string();
  }
  std::string request = line + "\n";
  bool sent = send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
              static_cast<ssize_t>(request.size());
  std::string answer;
  char c = 0;
  // One answer line; a bound keeps a silent peer from holding the script.
  while (sent && answer.size() < 4096) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 120000) != 1 || read(fd, &c, 1) != 1 || c == '\n') break;
    answer.push_back(c);
  }
  close(fd);
  if (!sent) *error = "control request not sent";
  return answer;
}

DayScript::DayScript(PosDriver* driver, std::function<std::string(const std::string&)> control,
                     const std::string& download_dir, FILE* log)
    : driver_(driver), control_(std::move(control)), download_dir_(download_dir), log_(log) {}

bool DayScript::Download(const std::string& kind, const std::string& params, std::string* error) {
  for (const DownloadKind& download : kDownloads) {
    if (kind != download.name) continue;
    CommandResult result = driver_->Execute(download.code, params);
    if (result.error()) {
      if (result.replied) LogRefusal(result);
      *error = "download " + kind + ": " + Describe(result);
      return false;
    }
    std::string path = download_dir_ + "/" + download.file;
    if (!WriteWholeFile(path, result.data)) {
      *error = path + ": cannot be written";
      return false;
    }
    if (log_ != nullptr) fprintf(log_, "   %s: %zu bytes\n", path.c_str(), result.data.size());
    return true;
  }
  *error = "unknown download \"" + kind + "\"";
  return false;
}

bool DayScript::SaveReading(int code, const std::string& text, std::string* error) {
  for (const ReadingKind& reading : kReadings) {
    if (reading.code != code || text.empty()) continue;
    const std::string path = download_dir_ + "/" + reading.name + "_" +
                             std::to_string(lines_run_) + ".txt";
    if (!WriteWholeFile(path, text)) {
      *error = path + ": cannot be written";
      return false;
    }
    if (log_ != nullptr) fprintf(log_, "   %s: %zu bytes\n", path.c_str(), text.size());
  }
  return true;
}

void DayScript::LogRefusal(const CommandResult& result) {
  if (log_ == nullptr) return;
  fprintf(log_, "   refused: %s\n", RefusalText(result.cat, result.ret).c_str());
  fflush(log_);
}

bool DayScript::RunLine(const std::string& raw, std::string* error) {
  ++lines_run_;
  ParsedLine line;
  if (!ParseLine(raw, &line, error)) return false;
  if (line.kind == ParsedLine::kNothing) return true;
  if (log_ != nullptr) {
    fprintf(log_, "%s\n", line.text.c_str());
    fflush(log_);
  }
  switch (line.kind) {
    case ParsedLine::kControl: {
      if (!control_) {
        *error = "no control socket";
        return false;
      }
      std::string answer = control_(line.control);
      if (log_ != nullptr) fprintf(log_, "   control: %s\n", answer.c_str());
      if (answer.compare(0, 2, "ok") != 0) {
        *error = "control: " + answer;
        return false;
      }
      return true;
    }
    case ParsedLine::kSync: {
      uint8_t seq = 0;
      if (driver_->Resynchronise(&seq)) return true;
      *error = "no SYN answer within " + std::to_string(driver_->limits().sync_wait_ms / 1000) +
               " s: the printer is silent (off, or no simulator on the port?)";
      return false;
    }
    case ParsedLine::kStatus: {
      CommandResult result = driver_->Status();
      if (result.replied) return true;
      *error = "status: " + result.failure;
      return false;
    }
    case ParsedLine::kDownload:
      return Download(line.download->name, line.params, error);
    case ParsedLine::kCommand: {
      CommandResult result = driver_->Execute(line.code, line.params);
      if (result.replied && result.cat != 0) LogRefusal(result);
      if (!result.replied || (result.cat != 0 && !line.error_expected)) {
        *error = Describe(result);
        return false;
      }
      return result.cat != 0 || SaveReading(line.code, result.data, error);
    }
    case ParsedLine::kNothing:
      break;
  }
  return true;
}

int DayScript::RunLines(const std::vector<std::string>& lines, std::string* error) {
  const std::vector<ScriptProblem> problems = CheckScript(lines);
  if (!problems.empty()) {
    *error = problems.front().error;
    return problems.front().line;
  }
  lines_run_ = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!RunLine(lines[i], error)) return static_cast<int>(i + 1);
  }
  return 0;
}

int DayScript::Run(FILE* script, std::string* error) {
  std::vector<std::string> lines;
  if (!ReadScript(script, &lines, error)) return -1;
  return RunLines(lines, error);
}

}  // namespace velqara_sim
