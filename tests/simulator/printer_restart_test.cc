// The simulator stopped and started again on its folder is a printer
// switched off and on: the same program keeps its non-volatile memory whole,
// command areas included, and takes up what they hold exactly as after a
// power cut inside one run; another build's memory has its command areas
// cleared, and the printer sells on.
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "commands/command_codes.h"
#include "commands/frame_builder.h"
#include "gtest/gtest.h"
#include "platform/host/nonvolatile_file.h"
#include "replay/journal_fixture.h"
#include "replay/mfd_file_retrieve_command.h"
#include "replay/input_file.h"
#include "simulator/day_script.h"
#include "simulator/loop_harness.h"
#include "simulator/pos_driver.h"
#include "wait_bound.h"

#ifndef VELQARA_POS
#error "VELQARA_POS names the point of sale's program"
#endif

// A namespace of its own: other files of the suite have their own
// kMorning, kReceipt and Day.
namespace printer_restart_test {
namespace {

using velqara_loop::LoopHarness;
using velqara_sim::CommandResult;
using velqara_sim::PosDriver;

const char kMorning[] = "clock 2026-03-02 08:00:00";

// The receipt before the cut; its close comes last.
const struct {
  int code;
  const char* params;
} kReceipt[] = {
    {CMD_ABRE_CUPOM, "|||"},
    {CMD_VENDE_ITEM, "789|CAFE|T01|UN|2000|3|250|2|A|"},
    {CMD_EFETUA_PAGAMENTO, "1|10000|1||01|"},
};
const char kClose[] = "0|0|OBRIGADO|";
// The close passes four executor checkpoints; the fourth comes once it is
// done and its slot is free, its CF-e signature record (queued by the
// close) not begun.
const char kCutAfterTheClose[] = "cut at MainManager 4";

// The point of sale on the simulator's port; the port is made again at
// every start, so a session lasts one start.
class Session {
 public:
  explicit Session(LoopHarness* printer)
      : fd_(velqara_sim::OpenRawTerminal(printer->File("ttyECF"))), port_(fd_),
        driver_(&port_, nullptr, Limits()) {}
  ~Session() {
    if (fd_ >= 0) close(fd_);
  }
  // Synchronised with the printer: SYN until it answers, as the printer
  // takes frames only once its start-up is done (slow on a busy machine),
  // within the tests' wait bound. A command whose reply goes with the power
  // still gives the printer up within the driver's shorter SYN wait.
  bool Ready() {
    if (fd_ < 0) return false;
    const auto end = std::chrono::steady_clock::now() + velqara_test::kWaitBound;
    uint8_t seq = 0;
    do {
      if (driver_.Resynchronise(&seq)) return true;
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  CommandResult Execute(int code, const std::string& params) {
    return driver_.Execute(code, params);
  }
  // Sells kReceipt up to its close (not sent); "" or what the first
  // refused command's failure says.
  std::string SellUpToTheClose() {
    for (const auto& step : kReceipt) {
      CommandResult result = Execute(step.code, step.params);
      if (result.error()) {
        return "command " + std::to_string(step.code) + ": " + result.failure + " cat " +
               std::to_string(static_cast<int>(result.cat));
      }
    }
    return "";
  }
  // With the printer's executor held ("executor hold"), sends a frame of
  // its own until the printer acknowledges it (the frame then waits in its
  // queue): the printer is first found idle (its data capture answers only
  // when no command is queued), then held; a frame refused as busy (work
  // queued in between) lets the executor run again and tries anew, a
  // bounded number of times. False when it never was acknowledged.
  bool AcknowledgedWhileHeld(LoopHarness* printer, int code, const std::string& params,
                             uint8_t sequence) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      velqara_sim::PrinterFootprint idle;
      if (printer->Control("executor run") != "ok") return false;
      if (!driver_.ReadFootprint(&idle)) {
        port_.Pause(20);
        continue;
      }
      if (printer->Control("executor hold") != "ok") return false;
      if (!port_.Write(velqara_test::WireFrame(code, params, sequence))) return false;
      if (port_.Read(1, 10000) == "\x06") return true;
      port_.Pause(50);
      port_.Discard();
    }
    return false;
  }

 private:
  static velqara_sim::Limits Limits() {
    velqara_sim::Limits limits;
    // A printer that went off is given up within seconds.
    limits.answer_timeout_ms = 1000;
    limits.sync_pause_ms = 20;
    limits.sync_wait_ms = 5000;
    limits.wak_attempts = 3000;
    return limits;
  }
  int fd_;
  velqara_sim::DescriptorPort port_;
  PosDriver driver_;
};

// Asks `request` until it answers `wanted`, at most two minutes (a start
// under the emulator is slow).
bool AnswersSoon(LoopHarness* printer, const std::string& request, const std::string& wanted) {
  for (int i = 0; i < 12000; ++i) {
    if (printer->Control(request) == wanted) return true;
    usleep(10000);
  }
  return false;
}

// The frames the replay of a downloaded journal builds, in order, as
// "code: parameters" (bytes outside printable ASCII as \xHH); filled by
// RecordFrame, which builds the command as the probe does.
std::vector<std::string>* g_frames = nullptr;
void RecordFrame(CommandDataFisco* frame, Command* slot) {
  if (g_frames != nullptr && frame != nullptr) {
    std::string text = std::to_string(frame->m_Cmd) + ":";
    const uint32_t length = frame->m_CmdLength < sizeof(frame->m_CmdBuffer)
                                ? frame->m_CmdLength
                                : static_cast<uint32_t>(sizeof(frame->m_CmdBuffer));
    for (uint32_t i = 0; i < length; ++i) {
      const unsigned char c = frame->m_CmdBuffer[i];
      char hex[8];
      snprintf(hex, sizeof(hex), "\\x%02X", c);
      text += c >= 0x20 && c < 0x7F && c != '\\' ? std::string(1, static_cast<char>(c)) : hex;
    }
    g_frames->push_back(text);
  }
  velqara_test::ProbeDispatch(frame, slot);
}

// Where a frame's signature begins: the signature record's fourth field
// (its type, layout and COO before it), whatever its bytes; else the field
// that holds the first byte outside printable ASCII. npos for none.
size_t SignatureStart(const std::string& text) {
  const std::string signature_record = std::to_string(CMD_GRAVA_ASSINATURA_CFE_INTERNO) + ":";
  if (text.compare(0, signature_record.size(), signature_record) == 0) {
    size_t at = signature_record.size();
    for (int field = 0; field < 3 && at != std::string::npos; ++field) {
      at = text.find('|', at);
      if (at != std::string::npos) ++at;
    }
    return at;
  }
  const size_t binary = text.find("\\x");
  if (binary == std::string::npos) return binary;
  const size_t field = text.rfind('|', binary);
  return field == std::string::npos ? text.find(':') + 1 : field + 1;
}

// A frame's text with what depends on the moment blanked: runs of 6
// digits or more (dates and times; counters are shorter) as "~", and a
// signature (which signs times too, and whose bytes may be printable and
// hold '|') from its start to the frame's end as "#".
std::string WithoutMoments(const std::string& frame) {
  std::string text = frame;
  const size_t signature = SignatureStart(text);
  if (signature != std::string::npos) text.replace(signature, std::string::npos, "#");
  std::string out;
  size_t digits = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\0';
    if (c >= '0' && c <= '9') {
      ++digits;
      continue;
    }
    out += digits >= 6 ? std::string("~") : text.substr(i - digits, digits);
    digits = 0;
    if (c != '\0') out += c;
  }
  return out;
}

// The journal's command records, "code:parameters" each (WithoutMoments);
// *error says why the journal could not be read whole.
std::vector<std::string> JournalRecords(const std::string& mfd, std::string* error) {
  std::vector<std::string> frames;
  velqara_test::RecordProbe retriever;
  retriever.UseDispatch(RecordFrame);
  retriever.Init();
  g_frames = &frames;
  const MODELO_ECF model = DetectModelFromFile(mfd.c_str());
  if (retriever.FindAll(mfd.c_str(), model) != 1) {
    *error = mfd + ": not a journal";
  } else {
    for (int guard = 0; guard < 10000 && retriever.GetNextCommand() != nullptr; ++guard) {
    }
    if (retriever.DamagedStretches() != 0) *error = mfd + ": damaged";
  }
  retriever.FreeFile();
  g_frames = nullptr;
  std::vector<std::string> records;
  for (const std::string& frame : frames) records.push_back(WithoutMoments(frame));
  return records;
}

size_t CountCode(const std::vector<std::string>& records, int code) {
  size_t count = 0;
  const std::string prefix = std::to_string(code) + ":";
  for (const std::string& record : records) count += record.compare(0, prefix.size(), prefix) == 0;
  return count;
}

// The first line the simulator wrote at its last start.
std::string StartLine(const LoopHarness& printer) {
  const std::string log = printer.SimulatorLog();
  return log.substr(0, log.find('\n'));
}

// What a day left: the start line after the stop (when stopped), the
// journal's records; a failure says why the day could not run.
struct Day {
  std::string failure;
  std::string start_line;
  std::vector<std::string> journal;
};

// How the simulator is stopped between the cut and the power-on.
enum class Stop { kNone, kSigint, kSigterm, kQuitLine };

// A receipt sold, the power going right after its close (its signature
// record still queued); the simulator stopped as `stop` says and started
// again (or not); the printer powered on, a second receipt sold, and the
// journal downloaded.
Day LiveTheDay(Stop stop, LoopHarness& printer) {
  Day day;
  if (!printer.Start(&day.failure)) return day;
  if (printer.Control(kMorning) != "ok" || printer.Control("power on") != "ok on") {
    day.failure = "the printer did not power on";
    return day;
  }
  {
    Session pos(&printer);
    if (!pos.Ready()) {
      day.failure = "no SYN answered";
      return day;
    }
    day.failure = pos.SellUpToTheClose();
    if (!day.failure.empty()) return day;
    if (printer.Control(kCutAfterTheClose) != "ok at MainManager 4") {
      day.failure = "the cut was not armed";
      return day;
    }
    pos.Execute(CMD_FECHA_CUPOM, kClose);  // its reply may go with the power
  }
  if (!AnswersSoon(&printer, "state", "ok off (power cut)") ||
      printer.Control("last cut") != "ok 1 MainManager") {
    day.failure = "the cut did not come after the close: " + printer.Control("last cut");
    return day;
  }
  if (stop != Stop::kNone) {
    bool stopped = false;
    if (stop == Stop::kQuitLine) {
      std::string error;
      stopped = printer.Run("! quit\n", &error) && printer.StopBy(0);
    } else {
      stopped = printer.StopBy(stop == Stop::kSigint ? SIGINT : SIGTERM);
    }
    if (!stopped || !printer.StartAgain(&day.failure)) {
      if (day.failure.empty()) day.failure = "the simulator did not stop cleanly";
      return day;
    }
    day.start_line = StartLine(printer);
  }
  if (printer.Control("power on") != "ok on") {
    day.failure = "the printer did not power on again";
    return day;
  }
  Session pos(&printer);
  if (!pos.Ready()) {
    day.failure = "no SYN answered after the power-on";
    return day;
  }
  // The printer sells on; then the journal, once the kept work is done
  // (the printer answers WAK while it runs).
  day.failure = pos.SellUpToTheClose();
  if (!day.failure.empty()) {
    day.failure += " (after the power-on)";
    return day;
  }
  if (pos.Execute(CMD_FECHA_CUPOM, kClose).error()) {
    day.failure = "the second close";
    return day;
  }
  CommandResult journal = pos.Execute(CMD_DOWNLOAD_MFD, "4|||");
  const std::string mfd = printer.File("sample.mfd");
  if (journal.error() || !velqara_sim::WriteWholeFile(mfd, journal.data)) {
    day.failure = "the journal download: " + journal.failure;
    return day;
  }
  day.journal = JournalRecords(mfd, &day.failure);
  return day;
}

// LiveTheDay on a simulator of its own; a failure comes with what the
// simulator wrote.
Day ReceiptCutAndStopped(Stop stop) {
  LoopHarness printer;
  Day day = LiveTheDay(stop, printer);
  if (!day.failure.empty()) day.failure += "\nthe simulator's log:\n" + printer.SimulatorLog();
  return day;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Stopped by SIGINT, SIGTERM or the day script's "! quit" with the close's
// signature record still queued, and started again: the memory is kept,
// the record made once after the start, with the power-failure notice the
// taking up prints; the journal is the one a cut inside one run gives,
// record for record (times and signatures aside).
TEST(PrinterRestartTest, AStoppedSimulatorTakesUpItsQueuedWorkAsACutInsideOneRunDoes) {
  const Day reference = ReceiptCutAndStopped(Stop::kNone);
  ASSERT_EQ("", reference.failure);
  ASSERT_EQ(2u, CountCode(reference.journal, CMD_GRAVA_ASSINATURA_CFE_INTERNO))
      << Lines(reference.journal);
  // The record was still queued at the cut: it is what the power-on took
  // up, and the notice the taking up queues follows it.
  size_t at = 0;
  while (at < reference.journal.size() &&
         CountCode({reference.journal[at]}, CMD_GRAVA_ASSINATURA_CFE_INTERNO) == 0) {
    ++at;
  }
  ASSERT_LT(at + 1, reference.journal.size()) << Lines(reference.journal);
  EXPECT_EQ(1u, CountCode({reference.journal[at + 1]}, CMD_RETORNO_FALTA_ENERGIA))
      << Lines(reference.journal);

  const struct {
    Stop stop;
    const char* name;
  } stops[] = {{Stop::kSigint, "SIGINT"}, {Stop::kSigterm, "SIGTERM"}, {Stop::kQuitLine, "! quit"}};
  for (const auto& s : stops) {
    SCOPED_TRACE(s.name);
    const Day day = ReceiptCutAndStopped(s.stop);
    ASSERT_EQ("", day.failure);
    EXPECT_EQ(0u, day.start_line.find("non-volatile memory kept;")) << day.start_line;
    EXPECT_EQ(Lines(reference.journal), Lines(day.journal));
  }
}

// Another build's memory: the command areas cleared at start (nothing kept
// runs against code it was not made by), and the printer sells on. The
// header names the build that wrote the memory; one byte of its build id
// changed is what another build's file looks like to this one.
TEST(PrinterRestartTest, AnotherBuildsMemoryHasItsCommandAreasClearedAndThePrinterSellsOn) {
  LoopHarness printer;
  std::string error;
  ASSERT_TRUE(printer.Start(&error)) << error;
  ASSERT_EQ("ok", printer.Control(kMorning));
  ASSERT_EQ("ok on", printer.Control("power on"));
  {
    Session pos(&printer);
    ASSERT_TRUE(pos.Ready());
    ASSERT_EQ("", pos.SellUpToTheClose());
    ASSERT_FALSE(pos.Execute(CMD_FECHA_CUPOM, kClose).error());
  }
  ASSERT_TRUE(printer.StopBy(SIGTERM));
  ASSERT_TRUE(printer.StartAgain(&error)) << error;
  EXPECT_EQ(0u, StartLine(printer).find("non-volatile memory kept;")) << StartLine(printer);
  ASSERT_TRUE(printer.StopBy(SIGTERM));

  const int fd = open(printer.File("nvram.bin").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  velqara::NonVolatileFileHeader header;
  ASSERT_EQ(static_cast<ssize_t>(sizeof(header)), pread(fd, &header, sizeof(header), 0));
  ASSERT_GT(header.build_id_size, 0u) << "the simulator carries its build id";
  header.build_id[0] ^= 0xFF;
  ASSERT_EQ(static_cast<ssize_t>(sizeof(header)), pwrite(fd, &header, sizeof(header), 0));
  close(fd);

  ASSERT_TRUE(printer.StartAgain(&error)) << error;
  EXPECT_NE(std::string::npos, StartLine(printer).find("command areas cleared"))
      << StartLine(printer);
  ASSERT_EQ("ok on", printer.Control("power on"));
  Session pos(&printer);
  ASSERT_TRUE(pos.Ready());
  EXPECT_EQ("", pos.SellUpToTheClose());
  EXPECT_FALSE(pos.Execute(CMD_FECHA_CUPOM, kClose).error());
}

// A host frame the printer acknowledged while its executor was held, not
// yet run when the simulator stops: it runs once after the start, and
// velqara-pos collects its reply (the opened receipt's); the receipt then
// sells on, and the journal holds the opening once.
TEST(PrinterRestartTest, AnAcknowledgedFrameNotYetRunRunsOnceAfterTheStart) {
  LoopHarness printer;
  std::string error;
  ASSERT_TRUE(printer.Start(&error)) << error;
  ASSERT_EQ("ok", printer.Control(kMorning));
  ASSERT_EQ("ok on", printer.Control("power on"));
  {
    Session pos(&printer);
    ASSERT_TRUE(pos.Ready());
    ASSERT_TRUE(pos.AcknowledgedWhileHeld(&printer, CMD_ABRE_CUPOM, "|||", 7));
  }
  ASSERT_TRUE(printer.StopBy(SIGTERM));
  ASSERT_TRUE(printer.StartAgain(&error)) << error;
  EXPECT_EQ(0u, StartLine(printer).find("non-volatile memory kept;")) << StartLine(printer);
  ASSERT_EQ("ok on", printer.Control("power on"));

  // The reply the printer holds once the frame ran, as velqara-pos reads it.
  const std::string script = printer.File("collect.txt");
  const std::string out = printer.File("collect.out");
  ASSERT_TRUE(velqara_sim::WriteWholeFile(script, "status\n"));
  const std::string line = velqara_loop::ProgramLine(VELQARA_POS) + " --wait 120 '" +
                           printer.dir() + "' '" + script + "' > '" + out + "' 2>&1";
  EXPECT_EQ(0, system(line.c_str())) << velqara_loop::ReadWholeFile(out);
  const std::string collected = velqara_loop::ReadWholeFile(out);
  EXPECT_NE(std::string::npos, collected.find("1: status -> seq=7 cmd=1 cat=0 ")) << collected;

  Session pos(&printer);
  ASSERT_TRUE(pos.Ready());
  for (size_t i = 1; i < sizeof(kReceipt) / sizeof(kReceipt[0]); ++i) {
    CommandResult result = pos.Execute(kReceipt[i].code, kReceipt[i].params);
    EXPECT_FALSE(result.error()) << kReceipt[i].code << ": " << result.failure;
  }
  ASSERT_FALSE(pos.Execute(CMD_FECHA_CUPOM, kClose).error());
  CommandResult journal = pos.Execute(CMD_DOWNLOAD_MFD, "4|||");
  ASSERT_FALSE(journal.error()) << journal.failure;
  const std::string mfd = printer.File("sample.mfd");
  ASSERT_TRUE(velqara_sim::WriteWholeFile(mfd, journal.data));
  const std::vector<std::string> records = JournalRecords(mfd, &error);
  ASSERT_EQ("", error);
  EXPECT_EQ(1u, CountCode(records, CMD_ABRE_CUPOM)) << Lines(records);
  EXPECT_EQ(1u, CountCode(records, CMD_FECHA_CUPOM)) << Lines(records);
}

}  // namespace
}  // namespace printer_restart_test
