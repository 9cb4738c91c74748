#include "simulator/pos_driver.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

#include "commands/command_codes.h"
#include "commands/frame_builder.h"
#include "commands/reply_protocol.h"

namespace velqara_sim {

namespace rf = reply_format;

namespace {

constexpr char kEnq = 0x05;
constexpr int kHeaderAfterSoh = rf::kData - 1;  // SEQ to TBR

}  // namespace

void PrinterPort::PauseUs(int us) { Pause((us + 999) / 1000); }

int64_t PrinterPort::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool DescriptorPort::Write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      struct pollfd p = {fd_, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string DescriptorPort::Read(size_t count, int timeout_ms) {
  struct pollfd p = {fd_, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready == 1 && (p.revents & POLLIN) != 0) {
    std::string bytes(count, '\0');
    ssize_t n = read(fd_, &bytes[0], count);
    if (n > 0) {
      bytes.resize(static_cast<size_t>(n));
      return bytes;
    }
  }
  // A side that hangs up answers at once: still a silence of timeout_ms.
  if (ready == 1) Pause(timeout_ms);
  return std::string();
}

void DescriptorPort::Discard() {
  char sink[256];
  struct pollfd p = {fd_, POLLIN, 0};
  while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0 && read(fd_, sink, sizeof(sink)) > 0) {
  }
}

void DescriptorPort::Pause(int ms) { PauseUs(ms * 1000); }

void DescriptorPort::PauseUs(int us) {
  struct timespec ts = {us / 1000000, (us % 1000000) * 1000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

int OpenRawTerminal(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct termios settings;
  if (tcgetattr(fd, &settings) == 0) {
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);
  }
  return fd;
}

std::string LogText(const std::string& bytes, size_t limit) {
  std::string text;
  size_t shown = bytes.size() < limit ? bytes.size() : limit;
  for (size_t i = 0; i < shown; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      text.push_back(static_cast<char>(c));
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      text += "\\x";
      text.push_back(kHex[c >> 4]);
      text.push_back(kHex[c & 15]);
    }
  }
  if (shown < bytes.size()) text += "...(" + std::to_string(bytes.size()) + " bytes)";
  return text;
}

PosDriver::PosDriver(PrinterPort* port, FILE* log, const Limits& limits)
    : port_(port), log_(log), limits_(limits) {}

void PosDriver::Log(const char* format, ...) {
  if (log_ == nullptr) return;
  va_list args;
  va_start(args, format);
  vfprintf(log_, format, args);
  va_end(args);
  fputc('\n', log_);
  fflush(log_);
}

bool PosDriver::ReadPackage(CommandResult* result) {
  std::string package(1, static_cast<char>(rf::kSOH));
  auto read_exactly = [&](size_t count) {
    size_t wanted = package.size() + count;
    while (package.size() < wanted) {
      std::string more = port_->Read(wanted - package.size(), limits_.byte_timeout_ms);
      if (more.empty()) return false;
      package += more;
    }
    return true;
  };
  if (!read_exactly(kHeaderAfterSoh)) {
    Log("<- cut package %s", LogText(package).c_str());
    return false;
  }
  const uint8_t* p = reinterpret_cast<const uint8_t*>(package.data());
  const int tbr = p[rf::kTbr] | (p[rf::kTbr + 1] << 8);
  if (tbr > rf::kMaxData) {
    Log("<- package with TBR %d", tbr);
    return false;
  }
  if (!read_exactly(static_cast<size_t>(tbr) + 1)) {
    Log("<- cut package %s", LogText(package).c_str());
    return false;
  }
  p = reinterpret_cast<const uint8_t*>(package.data());
  uint8_t sum = 0;
  for (size_t i = 1; i + 1 < package.size(); ++i) sum = static_cast<uint8_t>(sum + p[i]);
  const int code = p[rf::kCmd] == 0xFF ? 255 + p[rf::kExt] : p[rf::kCmd];
  std::string data = package.substr(rf::kData, static_cast<size_t>(tbr));
  if (sum != p[package.size() - 1]) {
    Log("<- package seq=%u cmd=%d with a wrong checksum", p[rf::kSeq], code);
    return false;
  }
  Log("<- package seq=%u cmd=%d cat=%u ret=%u,%u,%u,%u tbr=%d %s", p[rf::kSeq], code, p[rf::kCat],
      p[rf::kRet], p[rf::kRet + 1], p[rf::kRet + 2], p[rf::kRet + 3], tbr, LogText(data).c_str());
  result->cat = p[rf::kCat];
  result->sequence = p[rf::kSeq];
  result->code = code;
  for (int i = 0; i < 4; ++i) result->ret[i] = p[rf::kRet + i];
  result->data = data;
  ready_spr_ = p[rf::kCat] == 0 ? p[rf::kRet + 2] : 0;
  read_a_package_ = true;
  return true;
}

PosDriver::Answer PosDriver::ReadAnswer(int timeout_ms, CommandResult* result) {
  std::string first = port_->Read(1, timeout_ms);
  if (first.empty()) {
    Log("<- no answer");
    return Answer::kSilence;
  }
  const uint8_t byte = static_cast<uint8_t>(first[0]);
  if (byte == rf::kACK) {
    Log("<- ACK");
    return Answer::kAck;
  }
  if (byte == rf::kNAK || byte == rf::kWAK) {
    std::string rest;
    while (rest.size() < rf::kRefusalSize - 1) {
      std::string more = port_->Read(rf::kRefusalSize - 1 - rest.size(), limits_.byte_timeout_ms);
      if (more.empty()) break;
      rest += more;
    }
    const char* name = byte == rf::kNAK ? "NAK" : "WAK";
    if (rest.size() < rf::kRefusalSize - 1) {
      Log("<- cut %s %s", name, LogText(rest).c_str());
      return Answer::kNoise;
    }
    Log("<- %s cat=%u ret0=%u", name, static_cast<uint8_t>(rest[0]), static_cast<uint8_t>(rest[1]));
    if (byte == rf::kNAK) return Answer::kNak;
    wak_cat_ = static_cast<uint8_t>(rest[0]);
    wak_ret0_ = static_cast<uint8_t>(rest[1]);
    return Answer::kWak;
  }
  if (byte == rf::kSOH) return ReadPackage(result) ? Answer::kPackage : Answer::kNoise;
  if (byte == rf::kSYN) {
    std::string seq = port_->Read(1, limits_.byte_timeout_ms);
    Log("<- SYN %s (unasked)", LogText(seq).c_str());
    return Answer::kNoise;
  }
  Log("<- noise %s", LogText(first).c_str());
  return Answer::kNoise;
}

bool PosDriver::Sync(uint8_t* seq) { return SyncWithin(seq, limits_.answer_timeout_ms); }

bool PosDriver::SyncWithin(uint8_t* seq, int answer_timeout_ms) {
  port_->Discard();
  Log("-> SYN");
  if (!port_->Write(std::string(1, static_cast<char>(rf::kSYN)))) return false;
  std::string first = port_->Read(1, answer_timeout_ms);
  if (first.empty() || static_cast<uint8_t>(first[0]) != rf::kSYN) {
    Log(first.empty() ? "<- no answer" : "<- %s instead of SYN", LogText(first).c_str());
    return false;
  }
  std::string byte = port_->Read(1, limits_.byte_timeout_ms);
  if (byte.empty()) {
    Log("<- SYN without its byte");
    return false;
  }
  *seq = static_cast<uint8_t>(byte[0]);
  Log("<- SYN %u", *seq);
  return true;
}

bool PosDriver::Resynchronise(uint8_t* seq) {
  const int64_t start = port_->NowMs();
  for (int attempt = 0; attempt < limits_.sync_attempts; ++attempt) {
    const int64_t left = limits_.sync_wait_ms - (port_->NowMs() - start);
    if (left <= 0) break;
    if (SyncWithin(seq, static_cast<int>(
                            left < limits_.answer_timeout_ms ? left : limits_.answer_timeout_ms))) {
      return true;
    }
    port_->Pause(limits_.sync_pause_ms);
  }
  Log("   no SYN answer: the printer is silent");
  return false;
}

void PosDriver::BusyPause(int64_t* waited_us) {
  int64_t pause = *waited_us / 4;
  const int64_t longest = static_cast<int64_t>(limits_.wak_pause_ms) * 1000;
  if (pause > longest) pause = longest;
  if (pause < limits_.wak_first_pause_us) pause = limits_.wak_first_pause_us;
  *waited_us += pause;
  port_->PauseUs(static_cast<int>(pause));
}

bool PosDriver::BusyTooLong(int64_t* busy_since_ms, std::string* failure) {
  const int64_t now = port_->NowMs();
  if (*busy_since_ms < 0) *busy_since_ms = now;
  const int64_t busy_ms = now - *busy_since_ms;
  if (busy_ms < limits_.busy_wait_ms) return false;
  char text[160];
  snprintf(text, sizeof(text),
           "the printer stayed busy: it answered WAK (CAT %u RET0 %u) for %lld.%03lld s",
           wak_cat_, wak_ret0_, static_cast<long long>(busy_ms / 1000),
           static_cast<long long>(busy_ms % 1000));
  *failure = text;
  return true;
}

CommandResult PosDriver::Collect(uint8_t sequence, bool* lost, uint8_t first_spr) {
  CommandResult result;
  if (lost != nullptr) *lost = false;
  uint8_t spr = first_spr;
  int refusals = 0, waks = 0, empty_first = 0;
  int64_t busy_us = 0;
  int64_t busy_since_ms = -1;  // the first of the WAKs in a row
  for (;;) {
    Log("-> ENQ %u", spr);
    const char poll_bytes[2] = {kEnq, static_cast<char>(spr)};
    port_->Discard();
    if (!port_->Write(std::string(poll_bytes, 2))) {
      result.failure = "the port refused the status poll";
      return result;
    }
    CommandResult package;
    switch (ReadAnswer(limits_.answer_timeout_ms, &package)) {
      case Answer::kPackage:
        refusals = 0;
        busy_since_ms = -1;
        if (sequence != 0 && package.sequence != sequence) {
          // The last reply the printer holds is an earlier frame's: it
          // lost this one (a cut too short to be heard as silence).
          Log("   the reply is frame %u's, not %u's", package.sequence, sequence);
          result.cut = true;
          result.failure = "the printer lost the frame";
          if (lost != nullptr) *lost = true;
          return result;
        }
        if (spr == 0 && package.cat == 0 && (package.ret[0] & rf::kStatusLastPackage) == 0 &&
            package.data.empty() && ++empty_first < limits_.empty_first_attempts) {
          // A stream's first package made before its first part: taking it
          // would have the next poll pass the part that replaces it.
          Log("   package 0 is empty: asked again");
          BusyPause(&busy_us);
          break;
        }
        ++result.packages;
        result.data += package.data;
        result.cat = package.cat;
        result.sequence = package.sequence;
        result.code = package.code;
        for (int i = 0; i < 4; ++i) result.ret[i] = package.ret[i];
        if (package.cat != 0 || (package.ret[0] & rf::kStatusLastPackage) != 0) {
          result.replied = true;
          return result;
        }
        spr = static_cast<uint8_t>(spr + 1);
        break;
      case Answer::kWak:
        if (++waks >= limits_.wak_attempts) {
          result.failure = "the reply never became ready";
          return result;
        }
        if (BusyTooLong(&busy_since_ms, &result.failure)) return result;
        BusyPause(&busy_us);
        break;
      case Answer::kSilence: {
        busy_since_ms = -1;
        uint8_t printer_seq = 0;
        if (!Resynchronise(&printer_seq)) {
          result.failure = "the printer stopped answering";
          return result;
        }
        result.cut = true;
        if (printer_seq != sequence) {
          // Its reply will never come: polling on would meet WAK for ever.
          Log("   the printer holds frame %u, not %u", printer_seq, sequence);
          result.failure = "the printer lost the frame";
          if (lost != nullptr) *lost = true;
          return result;
        }
        break;
      }
      default:
        busy_since_ms = -1;
        if (++refusals >= limits_.refusal_attempts) {
          result.failure = "the status poll was refused";
          return result;
        }
        break;
    }
  }
}

CommandResult PosDriver::Exchange(int code, const std::string& params) {
  const uint8_t sequence = next_sequence_;
  next_sequence_ = sequence == 255 ? 1 : static_cast<uint8_t>(sequence + 1);
  const std::string frame = velqara_test::WireFrame(code, params, sequence);
  int refusals = 0, waks = 0, losses = 0;
  int64_t busy_us = 0;
  int64_t busy_since_ms = -1;  // the first of the WAKs in a row
  bool cut = false;
  for (;;) {
    Log("-> frame seq=%u cmd=%d %s", sequence, code, LogText(params).c_str());
    port_->Discard();
    CommandResult failed;
    failed.cut = cut;
    if (!port_->Write(frame)) {
      failed.failure = "the port refused the frame";
      return failed;
    }
    CommandResult unexpected;
    const Answer answer = ReadAnswer(limits_.answer_timeout_ms, &unexpected);
    if (answer != Answer::kWak) busy_since_ms = -1;
    bool held = false;
    switch (answer) {
      case Answer::kAck:
        held = true;
        break;
      case Answer::kNak:
        if (++refusals >= limits_.refusal_attempts) {
          failed.failure = "the frame was refused";
          return failed;
        }
        continue;
      case Answer::kWak:
        if (++waks >= limits_.wak_attempts) {
          failed.failure = "the printer stayed busy";
          return failed;
        }
        if (BusyTooLong(&busy_since_ms, &failed.failure)) return failed;
        BusyPause(&busy_us);
        continue;
      case Answer::kSilence:
      default: {
        // No answer, or one that is not a clean ACK, NAK or WAK (a garbled
        // byte, a cut refusal, a package or SYN unasked): whether the
        // printer took the frame is asked, never guessed. Sent again
        // blind, a frame it took would run twice.
        if (answer != Answer::kSilence && ++refusals >= limits_.refusal_attempts) {
          failed.failure = "the frame was refused";
          return failed;
        }
        uint8_t printer_seq = 0;
        if (!Resynchronise(&printer_seq)) {
          failed.failure = "the printer does not answer";
          return failed;
        }
        if (answer == Answer::kSilence) cut = failed.cut = true;
        held = printer_seq == sequence;
        if (!held) Log("   the printer holds frame %u, not %u", printer_seq, sequence);
        break;
      }
    }
    if (!held) {
      // After a cut the printer may have done the frame and lost it:
      // ExecuteRecovering tells that from the footprint.
      if (cut && recovering_) {
        failed.failure = "the printer does not hold the frame";
        return failed;
      }
      continue;
    }
    bool lost = false;
    CommandResult result = Collect(sequence, &lost);
    if (cut) result.cut = true;
    if (!lost) return result;
    // Acknowledged, then dropped by a cut before the printer kept it: sent
    // again as after any cut, within the bound of sends across cuts.
    if (recovering_ || ++losses >= limits_.recovery_attempts) return result;
    cut = true;
    Log("   frame %u sent again", sequence);
  }
}

CommandResult PosDriver::Execute(int code, const std::string& params) {
  CommandResult result = Exchange(code, params);
  // A download that a power cut ended answers the stream's error after the
  // power-on: what came before it is not the whole file. It is asked again.
  // A printer back within the answer's wait leaves no silence to hear, so
  // an error that ends a stream after its first package counts as a cut
  // too (one the download refuses at once is its answer).
  const bool download = code >= CMD_DOWNLOAD_SB && code <= CMD_DOWNLOAD_TDM;
  auto broken = [](const CommandResult& r) {
    return r.replied && r.cat != 0 && (r.cut || r.packages > 1);
  };
  for (int again = 1; download && broken(result) && again < limits_.recovery_attempts;
       ++again) {
    Log("   the download was cut (CAT %u RET0 %u): asked again", result.cat, result.ret[0]);
    result = Exchange(code, params);
    result.cut = true;
  }
  return result;
}

bool PosDriver::ReadFootprint(PrinterFootprint* footprint) {
  // Counters (group 1), general totals (group 4), the receipt's state
  // (group 16, entry 5).
  struct Part {
    const char* params;
    std::string* text;
  } const parts[] = {{"1|0|", &footprint->counters},
                     {"4|0|", &footprint->totals},
                     {"16|5|", &footprint->receipt_state}};
  for (const Part& part : parts) {
    CommandResult result = Execute(CMD_CAPTURA_ELETRONICA_DADOS, part.params);
    if (result.error()) return false;
    *part.text = result.data;
  }
  return true;
}

bool PosDriver::AwaitFootprint(PrinterFootprint* footprint) {
  // A printer just powered on answers SYN before its executor has the
  // fiscal data the capture reads, and answers the capture with an error
  // until then.
  const int64_t start = port_->NowMs();
  for (int attempt = 0; attempt < limits_.sync_attempts; ++attempt) {
    if (ReadFootprint(footprint)) return true;
    // A printer that stays silent or busy that long is taken as off, as
    // the SYN attempts take it: each read may already have waited that
    // long for its SYN.
    if (port_->NowMs() - start >= limits_.sync_wait_ms) break;
    port_->Pause(limits_.sync_pause_ms);
  }
  return false;
}

CommandResult PosDriver::ExecuteRecovering(int code, const std::string& params) {
  PrinterFootprint before;
  CommandResult result;
  for (int attempt = 0; attempt < limits_.recovery_attempts; ++attempt) {
    // The footprint before the command (a cut during the reads themselves
    // only makes them sent again).
    if (attempt == 0) {
      if (!AwaitFootprint(&before)) {
        result.failure = "the data capture does not answer";
        return result;
      }
    }
    recovering_ = true;
    const uint8_t sequence = next_sequence_;
    result = Execute(code, params);
    recovering_ = false;
    if (!result.cut) return result;
    // The reply slot holds this frame's reply: whole, whatever the cut did.
    if (result.replied && result.sequence == sequence) return result;
    PrinterFootprint after;
    if (!AwaitFootprint(&after)) {
      result.replied = false;
      result.failure = "the data capture does not answer after the cut";
      return result;
    }
    if (after != before) {
      Log("   frame %u was done by the printer: its reply is lost", sequence);
      CommandResult done;
      done.replied = true;
      done.recovered = true;
      done.cut = true;
      done.sequence = sequence;
      done.ret[0] = rf::kStatusLastPackage;
      done.data = after.counters + after.totals + after.receipt_state;
      return done;
    }
    Log("   frame %u was not done by the printer: sent again", sequence);
  }
  if (result.failure.empty()) result.failure = "the command was lost to every cut";
  result.replied = false;
  return result;
}

CommandResult PosDriver::Status() {
  // The printer's ready package again (or its status-only one), as any
  // reply.
  return Collect(0, nullptr, ready_spr_);
}

}  // namespace velqara_sim
