// record_traffic: records a host's traffic with the printer simulator
// through the point-of-sale driver and writes it as the seed corpora of the
// live-road fuzz targets (tests/fuzz/seeds, made by record_seeds.sh).
//
//   record_traffic DIR SCRIPT OUT
//
// Against the simulator in DIR (velqara-printer-sim), it runs the day
// script SCRIPT (the sample day), then a part of its own through the same
// driver: data captures of each kind of group, console lines through the
// control socket, and an upload of a maker-signed image in the logical
// intervention that a maker-signed authorisation opens (the printer ends it
// with a restart). Every byte the driver writes is kept, write by write.
// Then it writes, under OUT:
//   frame_scanner/  windows of consecutive writes, a pause between two
//                   (the driver waits for an answer after each), encoded as
//                   FuzzChannel reads them
//   data_capture/   the parameter texts of the data-capture frames
//   upload/         the upload's packets as upload_fuzz reads them (all,
//                   and the first and last few), and the image as the USB
//                   stick's file
//   shell/          the console lines
// Exit status 0 when everything ran, 1 when a step failed, 2 on misuse.
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "commands/command_codes.h"
#include "live_services/uploader_format.h"
#include "fiscal/maker_signed_image.h"
#include "fuzz/live_printer.h"
#include "platform/host/software_crypto_chip.h"
#include "simulator/day_script.h"
#include "simulator/pos_driver.h"

namespace {

namespace fmt = upload_format;

// Keeps every write of the driver.
class TapPort : public velqara_sim::PrinterPort {
 public:
  explicit TapPort(velqara_sim::PrinterPort* port) : port_(port) {}
  bool Write(const std::string& bytes) override {
    writes.push_back(bytes);
    return port_->Write(bytes);
  }
  std::string Read(size_t count, int timeout_ms) override { return port_->Read(count, timeout_ms); }
  void Discard() override { port_->Discard(); }
  void Pause(int ms) override { port_->Pause(ms); }
  void PauseUs(int us) override { port_->PauseUs(us); }

  std::vector<std::string> writes;

 private:
  velqara_sim::PrinterPort* port_;
};

int g_failures = 0;

void Complain(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Complain(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  ++g_failures;
}

void WriteSeeds(const std::string& out, const char* target, const std::vector<std::string>& seeds) {
  const std::string dir = out + "/" + target;
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    Complain("%s: %s", dir.c_str(), strerror(errno));
    return;
  }
  for (size_t i = 0; i < seeds.size(); ++i) {
    char name[32];
    snprintf(name, sizeof(name), "/recorded-%02zu", i);
    if (!velqara_sim::WriteWholeFile(dir + name, seeds[i])) Complain("%s%s", dir.c_str(), name);
  }
}

// The frame of a write: its code and parameters; false for a write that is
// not one whole frame.
bool ParseFrame(const std::string& w, int* code, std::string* params) {
  if (w.size() < 7 || w[0] != '\x01') return false;
  const uint8_t cmd = static_cast<uint8_t>(w[2]);
  const uint8_t ext = static_cast<uint8_t>(w[3]);
  const size_t length = static_cast<uint8_t>(w[4]) | (static_cast<uint8_t>(w[5]) << 8);
  if (w.size() != 7 + length) return false;
  *code = cmd == 0xFF ? 255 + ext : cmd;
  *params = w.substr(6, length);
  return true;
}

// An image of ten packets with the authorised version, a size word and the
// maker's signature.
std::string MakerSignedImage() {
  const uint32_t size = 10 * fmt::kPacketBytes;
  std::string image(size, '\0');
  for (uint32_t i = 0; i < size; ++i) image[i] = static_cast<char>(i * 7 + 3);
  image.replace(fmt::kVersionOffset, 3, "010");
  for (int i = 0; i < 4; ++i) {
    image[fmt::kFlagsOffset + i] = 0;
    image[fmt::kFlagsOffset + 4 + i] = static_cast<char>(size >> (8 * i));
  }
  return velqara_test::SignImage(image, velqara_test::Signer::kMaker);
}

// "ddmmyyyy|hhmmss" of the control socket's "ok YYYY-MM-DD HH:MM:SS".
bool ClockParams(const std::string& answer, std::string* params) {
  int year, month, day, hour, minute, second;
  if (sscanf(answer.c_str(), "ok %d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute,
             &second) != 6) {
    return false;
  }
  char text[32];
  snprintf(text, sizeof(text), "%02d%02d%04d|%02d%02d%02d", day, month, year, hour, minute,
           second);
  *params = text;
  return true;
}

std::string Packet(const std::string& params) {
  std::string record{static_cast<char>(params.size() & 0xFF),
                     static_cast<char>((params.size() >> 8) & 0xFF)};
  return record + params;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: record_traffic DIR SCRIPT OUT\n");
    return 2;
  }
  const std::string dir = argv[1], script_path = argv[2], out = argv[3];
  const std::string control_path = dir + "/control";
  // The maker's key of the simulated printer's chip signs.
  std::string error;
  if (!velqara::SoftwareCryptoChip::KeepKeysIn(dir + "/keys", &error)) {
    fprintf(stderr, "record_traffic: %s\n", error.c_str());
    return 2;
  }
  FILE* script = fopen(script_path.c_str(), "r");
  const int fd = velqara_sim::OpenRawTerminal(dir + "/ttyECF");
  if (script == nullptr || fd < 0) {
    perror(script == nullptr ? script_path.c_str() : (dir + "/ttyECF").c_str());
    return 2;
  }
  velqara_sim::DescriptorPort port(fd);
  TapPort tap(&port);
  FILE* log = fopen((out + "/record.log").c_str(), "w");
  if (log == nullptr) log = stderr;
  velqara_sim::PosDriver driver(&tap, log);
  std::vector<std::string> shell_lines;
  auto control = [&](const std::string& line) {
    if (line.compare(0, 6, "shell ") == 0) shell_lines.push_back(line.substr(6));
    std::string error;
    std::string answer = velqara_sim::ControlRequest(control_path, line, &error);
    return error.empty() ? answer : "error " + error;
  };
  velqara_sim::DayScript day(&driver, control, dir, log);
  if (const int failed = day.Run(script, &error)) {
    Complain("%s:%d: %s", script_path.c_str(), failed, error.c_str());
  }
  fclose(script);

  // Data captures of each kind of group, and the driver's own footprint.
  const char* captures[] = {"1|0|",  "1|4|",   "2|0|",   "3|0|",    "4|0|",   "5|0|",
                            "6|1|",  "7|0|",   "8|0|",   "9|0|",    "10|0|",  "11|0|",
                            "12|0|", "13|0|",  "14|0|",  "15|0|",   "15|21|", "16|4|",
                            "16|5|", "17|1|",  "19|1|",  "20|0|",   "21|2|",  "99|1|",
                            "99|10|", "99|26|", "99|46|", "99|10005|", "99|70|"};
  for (const char* params : captures) {
    if (!day.RunLine(std::string("26 ") + params, &error)) {
      Complain("26 %s: %s", params, error.c_str());
    }
  }
  velqara_sim::PrinterFootprint footprint;
  if (!driver.ReadFootprint(&footprint)) Complain("no footprint");

  // Console lines.
  const char* lines[] = {"fd",          "fd help",       "fd compare",        "fd comp x",
                         "fd inv",      "fd list",       "mode",              "mode help",
                         "mode get",    "mode get flag", "mode get serialnumber",
                         "mode get jornada", "mode get x", "mode set", "bufmng", "export"};
  for (const char* line : lines) {
    if (!day.RunLine(std::string("! shell ") + line, &error)) {
      Complain("shell %s: %s", line, error.c_str());
    }
  }

  // The intervention the maker authorises, at the printer's time, and the
  // upload of a maker-signed image (the printer restarts after it).
  std::string when;
  if (!ClockParams(control("clock"), &when)) Complain("no clock");
  const size_t before_upload = tap.writes.size();
  const std::string authorisation = velqara_fuzz::MakerInterventionAuthorisation();
  if (!day.RunLine("70 " + when + "| |" + authorisation + "|", &error)) {
    Complain("intervention: %s", error.c_str());
  }
  const std::string image = MakerSignedImage();
  const size_t packets = (image.size() + fmt::kPacketBytes - 1) / fmt::kPacketBytes;
  for (size_t n = 0; n < packets; ++n) {
    std::string params{static_cast<char>(n + 1 == packets ? 2 : 0), static_cast<char>(n & 0xFF),
                       static_cast<char>(n >> 8)};
    params += image.substr(n * fmt::kPacketBytes, fmt::kPacketBytes);
    velqara_sim::CommandResult result = driver.Execute(CMD_UPLOAD_SB, params);
    fprintf(log, "upload packet %zu: %s\n", n, velqara_sim::LogText(result.data).c_str());
    if (result.error()) Complain("upload packet %zu: %s", n, result.failure.c_str());
    if (n + 1 == packets && result.data != "OKOK|") {
      Complain("upload ended %s", result.data.c_str());
    }
  }
  close(fd);

  // frame_scanner: windows of eight writes, spread over the day.
  std::vector<std::string> windows;
  const std::vector<std::string>& w = tap.writes;
  const size_t kWindow = 8, kWindows = 24;
  const size_t step = w.size() > kWindow * kWindows ? w.size() / kWindows : kWindow;
  for (size_t start = 0; start < w.size() && windows.size() < kWindows; start += step) {
    std::string seed;
    for (size_t i = start; i < w.size() && i < start + kWindow; ++i) {
      if (i > start) seed += velqara_fuzz::EncodePause();
      seed += velqara_fuzz::EncodeWire(w[i]);
    }
    windows.push_back(seed);
  }
  WriteSeeds(out, "frame_scanner", windows);

  // data_capture and upload from the frames written.
  std::vector<std::string> capture_params, upload_packets;
  std::set<std::string> seen;
  for (size_t i = 0; i < w.size(); ++i) {
    int code = 0;
    std::string params;
    if (!ParseFrame(w[i], &code, &params)) continue;
    if (code == CMD_CAPTURA_ELETRONICA_DADOS && seen.insert(params).second) {
      capture_params.push_back(params);
    }
    if (code == CMD_UPLOAD_SB && i >= before_upload) upload_packets.push_back(Packet(params));
  }
  WriteSeeds(out, "data_capture", capture_params);
  std::string all("\x00", 1), first("\x00", 1), last("\x00", 1);
  for (size_t i = 0; i < upload_packets.size(); ++i) {
    all += upload_packets[i];
    if (i < 3) first += upload_packets[i];
    if (i + 3 >= upload_packets.size()) last += upload_packets[i];
  }
  WriteSeeds(out, "upload", {all, first, last, "\x01" + image});
  WriteSeeds(out, "shell", shell_lines);
  if (log != stderr) fclose(log);
  fprintf(stderr,
          "recorded %zu writes, %zu captures, %zu packets, %zu console lines; %d failures\n",
          w.size(), capture_params.size(), upload_packets.size(), shell_lines.size(), g_failures);
  return g_failures == 0 ? 0 : 1;
}
