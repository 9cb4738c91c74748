/*
 * Checks and runs a text script of printer requests, one line at a time. ParseLine turns raw text
 * into a ParsedLine, and the checker and the runner share it, so a line that passes the check
 * parses the same way when run. RunLine then picks a handler by kind; the handler talks to the
 * driver or the control callback and fills two texts, an answer for the report and an error for
 * the caller. The run, refusal and file counters add up as lines run and feed Summary, while
 * RunLines starts only the line number again. Beside the class, free functions put replies into
 * words, write files by rename and send one request over a control socket.
 */
#include "simulator/day_script.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <utility>

#include "commands/command.h"
#include "commands/command_codes.h"
#include "commands/frame_scanner.h"
#include "fiscaldata/error_types.h"
#include "foundation/durable_rename.h"
#include "simulator/printer_simulator.h"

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

// Text of nothing but white space returns early, because substr would throw on a begin of npos.
// Trimming "\r" lets scripts with CRLF line ends parse.
std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// The -1 must be tested before the value is used; Unescape does so for both digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The printer's error table's text of `code`; "" for a code without one
// of its own.
std::string TableText(EErrorType code) {
  // A code whose text equals that of ERR_UNKNOWN counts as having none, so that callers can put
  // their own words in its place.
  const char* unknown = ErrorTypeMessages::getError(ERR_UNKNOWN);
  const char* text = ErrorTypeMessages::getError(code);
  return code == ERR_UNKNOWN || strcmp(text, unknown) == 0 ? std::string() : std::string(text);
}

// The text of a detail, decoded as the printer codes it (the code 128 + N
// for N of 1 to 21; a storage error as kStorageDetailBase plus its code).
std::string DetailText(int detail) {
  // The negative case is caught before the cast, which would turn -1 into a huge unsigned detail.
  return detail < 0 ? std::string() : TableText(ErrorOfDetail(static_cast<unsigned>(detail)));
}

// Without a reply there is no CAT/RET pair to explain, so the driver's failure text stands in for
// it.
std::string Describe(const CommandResult& result) {
  if (!result.replied) return result.failure;
  return RefusalText(result.cat, result.ret);
}

// The request as the report shows it: printable ASCII as written (the
// script's own escapes included), other bytes as \xHH, at most 72
// characters.
std::string Shown(const std::string& text) {
  std::string shown;
  for (char byte : text) {
    // Where char is signed, a byte such as 0xE9 would otherwise widen to a negative int and print
    // as FFFFFFE9 instead of E9.
    const unsigned char c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7F) {
      shown.push_back(byte);
    } else {
      char escape[8];
      snprintf(escape, sizeof(escape), "\\x%02X", c);
      shown += escape;
    }
    if (shown.size() >= 72) return shown + "...";
  }
  return shown;
}

// "N THING" or "N THINGs".
std::string Counted(int n, const std::string& thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// The report's words for a reply written whole into a file.
std::string Wrote(const CommandResult& result, const std::string& path) {
  // With 3 packages and 1200 bytes this reads "3 packages: wrote PATH (1200 bytes)"; a power cut
  // adds its note before the colon.
  return Counted(result.packages, "package") + (result.cut ? " (after a power cut)" : "") +
         ": wrote " + path + " (" + Counted(static_cast<int>(result.data.size()), "byte") + ")";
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
  // Beyond text, a kind uses only its own fields: control for kControl; download and params for
  // kDownload; code, error_expected and params for kCommand. Blank lines and # comments stay
  // kNothing.
  enum Kind { kNothing, kControl, kSync, kStatus, kDownload, kCommand } kind = kNothing;
  std::string text;  // the line, trimmed
  std::string control;
  // Points into the static kDownloads table, so it is not owned and stays valid after parsing.
  const DownloadKind* download = nullptr;
  int code = 0;
  bool error_expected = false;
  std::string params;  // escapes resolved
};

// Expects a freshly made *parsed, since fields are not reset: a download left from an earlier line
// would hide an unknown kind. On false, *error says why and *parsed may be half filled.
bool ParseLine(const std::string& raw, ParsedLine* parsed, std::string* error) {
  parsed->text = Trimmed(raw);
  const std::string& line = parsed->text;
  if (line.empty() || line[0] == '#') return true;
  if (line[0] == '!') {
    parsed->kind = ParsedLine::kControl;
    // The request is passed on as written: escapes are not resolved and its words are not checked
    // here.
    parsed->control = Trimmed(line.substr(1));
    if (parsed->control.empty()) {
      *error = "an empty control request";
      return false;
    }
    return true;
  }
  // Only the first space separates the word from the parameters, so "12  AB" gives the word "12"
  // and the parameters " AB". The end of the line was trimmed already, so a parameter that ends in
  // a space has to write it as \x20.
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
  // word[0] exists because the trimmed line is not empty and does not begin with a space. A
  // leading minus marks a command whose refusal does not stop the script.
  parsed->error_expected = word[0] == '-';
  const std::string digits = parsed->error_expected ? word.substr(1) : word;
  char* end = nullptr;
  // strtol alone would accept a sign or leading spaces, hence the test that the first character is
  // a digit; *end rejects a tail as in "12a". A number too large for long comes back as LONG_MAX
  // and fails the upper bound.
  const long code = strtol(digits.c_str(), &end, 10);
  if (digits.empty() || digits[0] < '0' || digits[0] > '9' || *end != '\0' || code < 1 ||
      code > 255 + 255) {
    *error = "not a request: \"" + word + "\"";
    return false;
  }
  // Script codes 1 to 254 are one-byte commands and 256 to 510 stand for the extension byte code -
  // 255, so 300 means extension byte 45. 255 is neither and counts as unknown.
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

// CAT and RET0 together name the error, while RET2 and RET3 carry the detail; RET1 is not shown.
// The result keeps the error table's encoding, so callers pass it through Utf8 before it reaches
// the log or an answer.
std::string RefusalText(uint8_t cat, const uint8_t ret[4]) {
  std::string text = "CAT " + std::to_string(cat) + " RET0 " + std::to_string(ret[0]) + ": ";
  // Low byte first: RET2 = 2 and RET3 = 1 give 2 + 256 = 258.
  const int detail = ret[2] | (ret[3] << 8);
  const EErrorType code = ErrorOfCatRet(cat, ret[0]);
  // The first two branches below replace whatever the table said; the last one only fills in when
  // the table had nothing.
  std::string words = TableText(code);
  if (cat == 16 && ret[0] == 255) {
    // One pair for every code past the neutral detail: the detail tells it.
    words = detail != 0 ? "a code told by its detail" : "a code told by its detail, none given";
  } else if (code == ERR_PAR_INVALIDO) {
    words = "a parameter of the wrong form or out of its bounds";
  } else if (words.empty()) {
    words = "a pair the printer's error table does not know";
  }
  text += words;
  // A detail of 0 means none was given, so nothing is appended.
  if (detail != 0) {
    const std::string detail_words = DetailText(detail);
    text += "; detail " + std::to_string(detail) + ": " +
            (detail_words.empty() ? "a detail the printer's error table does not know"
                                  : detail_words);
  }
  return text;
}

// Bytes from 0xA0 up equal their Unicode code points, so only 0x80-0x9F needs the table. 0xE9
// becomes C3 A9, and 0x80 maps to 0x20AC and becomes E2 82 AC. Three bytes suffice, as no table
// entry goes beyond 0xFFFF. Convert a text once only: a second pass would encode each byte of the
// first result again.
std::string Utf8(const std::string& windows1252) {
  // 0x80-0x9F of Windows-1252 (0: no character, shown as '?').
  static const uint16_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  for (char byte : windows1252) {
    const unsigned char c = static_cast<unsigned char>(byte);
    unsigned code = c < 0x80 ? c : c < 0xA0 ? kHigh[c - 0x80] : c;
    if (code == 0) code = '?';
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

std::string AnswerText(const CommandResult& result) {
  char head[96];
  snprintf(head, sizeof(head), "seq=%u cmd=%d cat=%u ret=%u,%u,%u,%u tbr=%zu", result.sequence,
           result.code, result.cat, result.ret[0], result.ret[1], result.ret[2], result.ret[3],
           result.data.size());
  // RET0 has two meanings: with CAT 0 it is a set of status bits, otherwise it is half of an error
  // pair, so the bits below must not be read from a refusal.
  if (result.cat != 0) return std::string(head) + ": " + Utf8(RefusalText(result.cat, result.ret));
  // The status bits of a success.
  static const struct {
    uint8_t mask;
    const char* meaning;
  } kBits[] = {{0x01, "last package"},
               {0x02, "paper near its end"},
               {0x04, "in intervention (MIT or MIL)"},
               {0x08, "cover open"},
               {0x10, "no paper"}};
  std::string text = std::string(head) + ":";
  const char* separator = " ";
  // RET0 = 0x05 gives "last package, in intervention (MIT or MIL)". RET0 = 0x04 gives "in
  // intervention (MIT or MIL), more packages to come", since a clear lowest bit is worth telling
  // too.
  for (const auto& bit : kBits) {
    if ((result.ret[0] & bit.mask) == 0) continue;
    text += separator;
    text += bit.meaning;
    separator = ", ";
  }
  if ((result.ret[0] & 0x01) == 0) text += std::string(separator) + "more packages to come";
  return text + "; package " + std::to_string(result.ret[2]);
}

// Blank lines and comments are kept, so that index i is always line i + 1 of the script. A last
// line without a newline is kept as well.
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
  // getline allocates and regrows one buffer over the whole loop, so it is freed once here, also
  // when reading failed.
  free(line);
  // getline returns -1 both at the end of the file and on an error; ferror tells the two apart.
  if (ferror(script)) {
    *error = std::string("cannot be read: ") + strerror(errno);
    return false;
  }
  return true;
}

// An empty result means the line is good, so each false return of ParseLine has to set a text that
// is not empty.
std::string CheckLine(const std::string& line) {
  ParsedLine parsed;
  std::string error;
  return ParseLine(line, &parsed, &error) ? std::string() : error;
}

// Goes on past the first bad line, so a caller can show all problems of a script at once; line
// numbers count from 1.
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
    // i + 3 < size makes sure both digits exist: "\x4" has size 3 and fails. The step of 3 plus
    // the loop's own increment passes over the four characters.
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

// The bytes go to a temporary file beside the target and are renamed over it only when complete,
// so a failed write leaves an earlier file as it was. Being in the same folder keeps the rename
// within one file system.
bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".partXXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // A short write goes on from where it stopped and an interrupted one is repeated. A return of
    // 0 counts as failure, or the loop might never end.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // Flushed before the rename and its folder after: kept across a host's
  // power loss when the call answers.
  ok = ok && velqara::RenameDurably(temp, path, fd);
  // close comes first in the condition so that the descriptor is released even when ok is already
  // false.
  ok = close(fd) == 0 && ok;
  if (!ok) unlink(temp.c_str());
  return ok;
}

namespace {

// The simulator answers within PrinterSimulator::kLongestAnswerMs; a client
// queued behind another one's request waits for that one too.
static_assert(kControlAnswerWaitMs > PrinterSimulator::kLongestAnswerMs,
              "a control client waits longer than the simulator's slowest answer");

// Reads one line (without its newline) from `fd` within
// kControlAnswerWaitMs: "" when it came whole, else why not.
std::string ReadAnswerLine(int fd, std::string* answer) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole line, so a peer that sends a byte now and then cannot stretch
  // the wait. The steady clock keeps it independent of changes to the system time.
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(kControlAnswerWaitMs);
  constexpr size_t kLongest = 1 << 22;  // the simulator's answers are shorter
  for (;;) {
    const int64_t left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    struct pollfd p = {fd, POLLIN, 0};
    // Polling before each one-byte read keeps read from blocking past the deadline. Once no time
    // is left, 0 stands for a timeout.
    const int ready = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 1) {
      return "no answer within " + std::to_string(kControlAnswerWaitMs / 1000) + " s";
    }
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // An end of the connection before the newline is a failure even if some bytes came;
    // ControlRequest then drops the partial answer.
    if (n != 1) return "the connection ended without an answer";
    if (c == '\n') return "";
    // Keeps a peer that never sends a newline from filling memory until the deadline.
    if (answer->size() >= kLongest) {
      return "an answer longer than " + std::to_string(kLongest) + " bytes";
    }
    answer->push_back(c);
  }
}

}  // namespace

// Opens one connection for one request. `line` must not contain a newline, since that ends the
// request. On failure the result is "" with *error set; an empty answer line also gives "" but
// leaves *error alone, so a caller that must tell them apart clears *error first.
std::string ControlRequest(const std::string& socket_path, const std::string& line,
                           std::string* error) {
  struct sockaddr_un address;
  memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, because one byte must remain for the ending zero
  // that memset put there. On Linux, with 108 bytes, the longest path is 107.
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
  // MSG_NOSIGNAL turns a connection closed by the peer into a failed send instead of a SIGPIPE,
  // which would end the process by default.
  const bool sent = send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(request.size());
  // One answer line; a bound keeps a silent peer from holding the script.
  std::string answer;
  const std::string why = ReadAnswerLine(fd, &answer);
  close(fd);
  if (!sent || !why.empty()) {
    *error = !sent ? "control request not sent" : socket_path + ": " + why;
    answer.clear();
  }
  return answer;
}

// The driver is used through a plain pointer and must outlive the script. An empty `control` makes
// control lines fail, and a null log or report switches that output off.
DayScript::DayScript(PosDriver* driver, std::function<std::string(const std::string&)> control,
                     const std::string& download_dir, FILE* log, FILE* report)
    : driver_(driver),
      control_(std::move(control)),
      download_dir_(download_dir),
      log_(log),
      report_(report) {}

// Flushed at each call, so the log already names the request in progress if the process hangs or
// dies.
void DayScript::Log(const char* format, ...) {
  if (log_ == nullptr) return;
  va_list args;
  va_start(args, format);
  vfprintf(log_, format, args);
  va_end(args);
  fflush(log_);
}

// Fails on silence, on a refusal or on a file that cannot be written, and sets both *answer and
// *error in each case. Only a refusal adds to refused_, and downloads_ grows only once the file is
// in place. File names are fixed, so a repeated download goes to the same path.
bool DayScript::Download(const std::string& kind, const std::string& params, std::string* answer,
                         std::string* error) {
  for (const DownloadKind& download : kDownloads) {
    if (kind != download.name) continue;
    CommandResult result = driver_->Execute(download.code, params);
    if (result.error()) {
      *error = "download " + kind + ": " + Describe(result);
      if (!result.replied) {
        *answer = "no reply: " + result.failure;
        return false;
      }
      ++refused_;
      LogRefusal(result);
      *answer = "refused: " + Utf8(Describe(result));
      return false;
    }
    std::string path = download_dir_ + "/" + download.file;
    if (!WriteWholeFile(path, result.data)) {
      *error = path + ": cannot be written";
      *answer = "ok, but " + *error;
      return false;
    }
    ++downloads_;
    Log("   %s: %zu bytes\n", path.c_str(), result.data.size());
    *answer = "ok, " + Wrote(result, path);
    return true;
  }
  *error = "unknown download \"" + kind + "\"";
  *answer = *error;
  return false;
}

bool DayScript::SaveReading(int code, const std::string& text, std::string* path,
                            std::string* error) {
  path->clear();
  for (const ReadingKind& reading : kReadings) {
    if (reading.code != code || text.empty()) continue;
    *path = download_dir_ + "/" + reading.name + "_" + std::to_string(lines_run_) + ".txt";
    if (!WriteWholeFile(*path, text)) {
      *error = *path + ": cannot be written";
      return false;
    }
    ++documents_;
    Log("   %s: %zu bytes\n", path->c_str(), text.size());
  }
  return true;
}

void DayScript::LogRefusal(const CommandResult& result) {
  Log("   refused: %s\n", Utf8(RefusalText(result.cat, result.ret)).c_str());
}

// Success is an answer that begins with "ok", whatever follows. An empty answer is a failure;
// compare handles it without throwing.
bool DayScript::RunControl(const std::string& request, std::string* answer, std::string* error) {
  if (!control_) {
    *error = "no control socket";
    *answer = *error;
    return false;
  }
  *answer = control_(request);
  Log("   control: %s\n", answer->c_str());
  if (answer->compare(0, 2, "ok") == 0) return true;
  *error = "control: " + *answer;
  return false;
}

// The wait in the message is in whole seconds; the division drops the rest, so 2500 ms would show
// as 2 s.
bool DayScript::RunSync(std::string* answer, std::string* error) {
  uint8_t seq = 0;
  if (driver_->Resynchronise(&seq)) {
    *answer = "SYN " + std::to_string(seq) + " (the frame the printer holds)";
    return true;
  }
  *error = "no SYN answer within " + std::to_string(driver_->limits().sync_wait_ms / 1000) +
           " s: the printer is silent or answers something else (off, or no simulator on the"
           " port?)";
  *answer = *error;
  return false;
}

bool DayScript::RunStatus(std::string* answer, std::string* error) {
  // Taken before the poll, because the hint below is about what the driver had read earlier, not
  // about the state this poll leaves.
  const bool knew_ready_package = driver_->read_a_package();
  CommandResult result = driver_->Status();
  // Any reply is a success here, even one with a CAT other than 0: the line asks for the printer's
  // state, so refused_ is not touched.
  if (result.replied) {
    *answer = AnswerText(result);
    return true;
  }
  *error = "status: " + result.failure;
  // A reply of several packages that another program read leaves the
  // printer holding its last package, which a poll of SPR 0 does not ask.
  if (!knew_ready_package) *error += " (the last reply was read by another program?)";
  *answer = "no reply: " + result.failure;
  return false;
}

// Silence fails the line even when an error was expected. An expected refusal lets the script go
// on, yet it still adds to refused_.
bool DayScript::RunCommand(int code, bool error_expected, const std::string& params,
                           std::string* answer, std::string* error) {
  CommandResult result = driver_->Execute(code, params);
  const std::string after_cut = result.cut ? " (after a power cut)" : "";
  if (!result.replied) {
    *error = Describe(result);
    *answer = "no reply: " + result.failure;
    return false;
  }
  if (result.cat != 0) {
    ++refused_;
    LogRefusal(result);
    *answer = std::string(error_expected ? "refused, as expected" : "refused") + after_cut +
              ": " + Utf8(Describe(result));
    if (error_expected) return true;
    *error = Describe(result);
    return false;
  }
  std::string path;
  if (!SaveReading(code, result.data, &path, error)) {
    *answer = "ok, but " + *error;
    return false;
  }
  // A path means the data went into a file and the answer names that file; otherwise any data is
  // shown in the answer itself.
  if (!path.empty()) {
    *answer = "ok, " + Wrote(result, path);
  } else {
    *answer = "ok" + after_cut + (result.data.empty() ? "" : ": " + LogText(result.data, 96));
  }
  return true;
}

bool DayScript::RunLine(const std::string& raw, std::string* error) {
  // Counted before parsing, so blank lines and comments keep the number in step with the script;
  // requests_run_ below leaves them out.
  ++lines_run_;
  ParsedLine line;
  if (!ParseLine(raw, &line, error)) return false;
  if (line.kind == ParsedLine::kNothing) return true;
  ++requests_run_;
  // Logged before the request runs, so that a long wait can be matched to its line.
  Log("%s\n", line.text.c_str());
  std::string answer;
  bool ok = false;
  switch (line.kind) {
    case ParsedLine::kControl:
      ok = RunControl(line.control, &answer, error);
      break;
    case ParsedLine::kSync:
      ok = RunSync(&answer, error);
      break;
    case ParsedLine::kStatus:
      ok = RunStatus(&answer, error);
      break;
    case ParsedLine::kDownload:
      ok = Download(line.download->name, line.params, &answer, error);
      break;
    case ParsedLine::kCommand:
      ok = RunCommand(line.code, line.error_expected, line.params, &answer, error);
      break;
    case ParsedLine::kNothing:
      ok = true;
      break;
  }
  // Written for failed requests too, so the report ends with the line that stopped the run. A line
  // that does not parse has returned earlier and gets no entry.
  if (report_ != nullptr) {
    fprintf(report_, "%d: %s -> %s\n", lines_run_, Shown(line.text).c_str(), answer.c_str());
    fflush(report_);
  }
  return ok;
}

// The count of lines leaves out blank lines and comments, the refusals include the expected ones,
// and the documents are the saved readings.
std::string DayScript::Summary() const {
  return Counted(requests_run_, "line") + " run, " + std::to_string(refused_) + " refused, " +
         Counted(documents_, "document") + " written, " + Counted(downloads_, "download") +
         " written";
}

// Returns 0 when all lines ran, else the number, from 1, of the first line that failed, and runs
// nothing after it.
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

// Returns -1 for a script that cannot be read, which stays apart from 0 for success and from the
// line numbers of RunLines.
int DayScript::Run(FILE* script, std::string* error) {
  std::vector<std::string> lines;
  if (!ReadScript(script, &lines, error)) return -1;
  return RunLines(lines, error);
}

}  // namespace velqara_sim
