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

#include "commands/command_codes.h"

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
  char text[64];
  snprintf(text, sizeof(text), "CAT %u RET0 %u", result.cat, result.ret[0]);
  return text;
}

}  // namespace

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
    std::string bytes;
    if (!Unescape(params, &bytes)) {
      *error = "broken escape in the parameters";
      return false;
    }
    CommandResult result = driver_->Execute(download.code, bytes);
    if (result.error()) {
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

bool DayScript::RunLine(const std::string& raw, std::string* error) {
  const std::string line = Trimmed(raw);
  if (line.empty() || line[0] == '#') return true;
  if (log_ != nullptr) {
    fprintf(log_, "%s\n", line.c_str());
    fflush(log_);
  }
  if (line[0] == '!') {
    if (!control_) {
      *error = "no control socket";
      return false;
    }
    std::string answer = control_(Trimmed(line.substr(1)));
    if (log_ != nullptr) fprintf(log_, "   control: %s\n", answer.c_str());
    if (answer.compare(0, 2, "ok") != 0) {
      *error = "control: " + answer;
      return false;
    }
    return true;
  }
  const size_t space = line.find(' ');
  const std::string word = line.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  if (word == "sync") {
    uint8_t seq = 0;
    if (driver_->Resynchronise(&seq)) return true;
    *error = "no SYN answer";
    return false;
  }
  if (word == "status") {
    CommandResult result = driver_->Status();
    if (result.replied) return true;
    *error = "status: " + result.failure;
    return false;
  }
  if (word == "download") {
    const size_t kind_end = rest.find(' ');
    return Download(rest.substr(0, kind_end),
                    kind_end == std::string::npos ? std::string() : rest.substr(kind_end + 1),
                    error);
  }
  const bool error_expected = word[0] == '-';
  const std::string digits = error_expected ? word.substr(1) : word;
  char* end = nullptr;
  long code = strtol(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0' || code < 1 || code > 255 + 255) {
    *error = "not a request: \"" + word + "\"";
    return false;
  }
  std::string params;
  if (!Unescape(rest, &params)) {
    *error = "broken escape in the parameters";
    return false;
  }
  CommandResult result = driver_->Execute(static_cast<int>(code), params);
  if (!result.replied || (result.cat != 0 && !error_expected)) {
    *error = Describe(result);
    return false;
  }
  return true;
}

int DayScript::Run(FILE* script, std::string* error) {
  char* line = nullptr;
  size_t capacity = 0;
  int number = 0;
  int failed = 0;
  while (getline(&line, &capacity, script) >= 0) {
    ++number;
    if (!RunLine(line, error)) {
      failed = number;
      break;
    }
  }
  free(line);
  return failed;
}

}  // namespace velqara_sim
