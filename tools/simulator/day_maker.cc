#include "simulator/day_maker.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "commands/command_codes.h"
#include "foundation/rtc_time.h"

namespace velqara_sim {

namespace {

// Records the generator journals for the printer's own doings: a live
// printer makes them itself (the business day opened at its first command,
// the CF-e signature at a receipt's close or cancellation).
bool MadeByThePrinter(int code) {
  return code == CMD_ALTERA_STATUS_JORNADA || code == CMD_GRAVA_ASSINATURA_CFE_INTERNO;
}

// The generator's files, written into a private directory and removed.
bool RunGenerator(velqara_sample::SampleOptions options,
                  std::vector<velqara_sample::SampleCommand>* commands, std::string* error) {
  const char* base = getenv("TMPDIR");
  std::string dir = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                    "/velqara-day.XXXXXX";
  if (mkdtemp(&dir[0]) == nullptr) {
    *error = "cannot make a temporary directory";
    return false;
  }
  options.onCommand = [commands](const velqara_sample::SampleCommand& command) {
    commands->push_back(command);
  };
  velqara_sample::SampleFiles files;
  const bool ok = velqara_sample::WriteSample(options, dir, &files, error);
  for (const char* name : {"sample.mf", "sample.mfd", "sample.tdm", "sample_key.txt"}) {
    unlink((dir + "/" + name).c_str());
  }
  rmdir(dir.c_str());
  return ok;
}

class Script {
 public:
  void Comment(const std::string& text) { text_ += "# " + text + "\n"; }
  void Line(const std::string& line) { text_ += line + "\n"; }
  void Clock(uint32_t seconds) { Line("! clock " + ClockText(seconds)); }
  void Command(int code, const std::string& params) {
    Line(std::to_string(code) + " " + Escaped(params));
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

std::string Escaped(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const bool at_an_end = i == 0 || i + 1 == bytes.size();
    if (c < 0x20 || c >= 0x7F || c == '\\' || (c == ' ' && at_an_end)) {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    } else {
      text.push_back(static_cast<char>(c));
    }
  }
  return text;
}

std::string ClockText(uint32_t seconds) {
  RtcAbsoluteTime at;
  at = seconds;
  char text[32] = {};
  at.ToStrDateTime(text);  // dd/mm/yyyy hh:mm:ss
  const std::string s(text);
  if (s.size() < 19) return s;
  return s.substr(6, 4) + "-" + s.substr(3, 2) + "-" + s.substr(0, 2) + " " + s.substr(11, 8);
}

bool MakeDayScript(const DayOptions& options, std::string* script, std::string* error) {
  std::vector<velqara_sample::SampleCommand> commands;
  if (!RunGenerator(options.sample, &commands, error)) return false;
  if (commands.empty()) {
    *error = "the generator ran no command";
    return false;
  }
  const velqara_sample::SampleOptions& o = options.sample;
  Script out;
  out.Comment("The business days of the sample generator's options --days " +
              std::to_string(o.days) + " --receipts " + std::to_string(o.receiptsPerDay) +
              " --items " + std::to_string(o.itemsPerReceipt) + " --seed " +
              std::to_string(o.seed) + (options.live_only ? ", with what only a live printer does" : "") + ".");
  out.Comment("For a new printer, off: the clock set to the first day, then power on.");
  out.Clock(commands.front().time - 30);
  out.Line("! power on");
  out.Line("sync");
  for (const velqara_sample::SampleCommand& command : commands) {
    if (MadeByThePrinter(command.code)) continue;
    out.Clock(command.time);
    out.Command(command.code, command.params);
  }
  out.Comment("The downloads, beside sample_key.txt.");
  out.Line("download mf 3|||");
  out.Line("download mfd 4|||");
  out.Line("download tdm 3|||");
  *script = out.text();
  return true;
}

}  // namespace velqara_sim
