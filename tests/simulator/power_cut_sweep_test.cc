// The power-cut sweep: no document the printer confirmed is lost, or made
// twice, by a power cut at any moment.
//
// A reference run counts the K checkpoints of a window of documents (a
// receipt: open, three items, an item discount, payment by card and in
// cash with change, close; the card's voucher; a management report; the
// Z reduction). Each swept run is the same day with the power cut at the
// N-th checkpoint of the window, the printer powered on again, the
// driver's recovery (PosDriver::ExecuteRecovering) and the rest of the
// day. Every run must end as the reference did: every command of the
// window answered (or found done), no reply carrying the damaged
// non-volatile memory's error, the same counters, totals and receipt state
// through the data capture, and the same report database from the
// printer's downloads, but for the power-failure notices.
//
// The sweep runs when VELQARA_SWEEP or VELQARA_SWEEP_SEED is set. Which N
// run: every fourth by default, VELQARA_SWEEP=full every one of them,
// VELQARA_SWEEP=S every S-th, VELQARA_SWEEP=at:N1,N2 those. The day of
// twenty cuts at random moments is seeded by VELQARA_SWEEP_SEED, else by
// the time; a failure prints its seed and the cuts. The runs go VELQARA_SWEEP_JOBS (8) at a
// time: each printer mostly waits on its port.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/command_codes.h"
#include "compared_output.h"
#include "fiscaldata/error_types.h"
#include "gtest/gtest.h"
#include "simulator/day_script.h"
#include "simulator/loop_harness.h"
#include "simulator/pos_driver.h"
#include "simulator/simulator_devices.h"
#include "velqara.h"

namespace {

using velqara_loop::LoopHarness;
using velqara_loop::ReadWholeFile;
using velqara_sim::CommandResult;
using velqara_sim::PosDriver;
using velqara_sim::PrinterFootprint;

struct Step {
  int code;
  const char* params;
};

// Before the window: the printer made, on, its day begun.
const char kPowerOn[] = "2026-03-02 08:00:00";

// The documents a cut may strike.
const Step kWindow[] = {
    {CMD_ABRE_CUPOM, "|||"},
    {CMD_VENDE_ITEM, "789|CAFE|T01|UN|2000|3|250|2|A|"},
    {CMD_VENDE_ITEM, "790|PAO|T02|UN|3|0|75|2|A|"},
    {CMD_VENDE_ITEM, "791|LEITE|T01|UN|1000|2|480|2|A|"},
    {CMD_EFETUA_DESC_ACRES_ITEM, "1|0|100|2|"},
    {CMD_EFETUA_PAGAMENTO, "2|2000|1||03|"},
    {CMD_EFETUA_PAGAMENTO, "1|5000|1||01|"},
    {CMD_FECHA_CUPOM, "0|0|OBRIGADO|"},
    {CMD_ABRE_CCD, "1|2|1|1||||"},
    {CMD_IMPRIME_CCD_GERENCIAL, "TRANSACAO APROVADA\nVIA DO CLIENTE\n|"},
    {CMD_FECHA_CCD_GERENCIAL, "0|"},
    {CMD_ABRE_GERENCIAL, "2|"},
    {CMD_IMPRIME_CCD_GERENCIAL, "CONFERENCIA DE CAIXA\n|"},
    {CMD_FECHA_CCD_GERENCIAL, "0|"},
    {CMD_REDUCAO_Z, "||0|"},
};

// A day for cuts at random moments: two receipts before the window.
std::vector<Step> WholeDay() {
  std::vector<Step> day = {
      {CMD_ABRE_CUPOM, "|||"},
      {CMD_VENDE_ITEM, "792|ARROZ|T01|UN|1|0|1890|2|A|"},
      {CMD_EFETUA_PAGAMENTO, "1|2000|1||01|"},
      {CMD_FECHA_CUPOM, "0|0|VOLTE SEMPRE|"},
      {CMD_ABRE_CUPOM, "|||"},
      {CMD_VENDE_ITEM, "793|FEIJAO|T01|UN|2|0|790|2|A|"},
      {CMD_VENDE_ITEM, "794|SAL|T02|UN|1|0|215|2|A|"},
      {CMD_EFETUA_PAGAMENTO, "1|2000|1||01|"},
      {CMD_FECHA_CUPOM, "0|0|VOLTE SEMPRE|"},
  };
  day.insert(day.end(), std::begin(kWindow), std::end(kWindow));
  return day;
}

// The reply of the damaged non-volatile memory: CAT 16, RET0 counted from
// the first code of its run.
constexpr uint8_t kHashNvramCat = 16;
constexpr uint8_t kHashNvramRet0 = ERR_HASH_NVRAM - ERR_UPL_PACOTE_FORA_SEQUENCIA + 1;

// The clock of the window's i-th command: twenty seconds apart from
// 08:10, well inside the time a report or voucher may stay open.
std::string ClockOf(int i) {
  const int seconds = 10 * 60 + 20 * i;
  char text[40];
  snprintf(text, sizeof(text), "clock 2026-03-02 08:%02d:%02d", seconds / 60, seconds % 60);
  return text;
}

// A reply's text with its date and time (14 digits and a space) blanked:
// a cut delays a command by the seconds of a power-on.
std::string WithoutTimes(const std::string& text) {
  std::string out = text;
  size_t digits = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] >= '0' && out[i] <= '9') {
      ++digits;
      continue;
    }
    if (digits == 14 && out[i] == ' ') out.replace(i - 14, 14, 14, 't');
    digits = 0;
  }
  return out;
}

// The report database's (or a reading's) text without what a cut may
// change besides the documents: dates and times (a power-on takes seconds;
// a reading dates itself by the host's clock) and the signatures over them.
// The Z's times of operation and of documents issued (its last two
// columns) count those seconds too.
std::string WithoutTimesAndSignatures(const std::string& text) {
  static const std::regex kStamps(
      "[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9]{2}:[0-9]{2}:[0-9]{2}|[0-9]{2}:[0-9]{2}:[0-9]{2}|"
      "[0-9]{2}/[0-9]{2}/[0-9]{4}|"
      "[0-9]{14}|[A-Za-z0-9+/]{40,}={0,2}");
  static const std::regex kZTimes("[^|]*\\|[^|]*\\|$");
  std::string out, table;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line[0] == '[') table = line;
    if (table == "[reducao_z]" && line != table) line = std::regex_replace(line, kZTimes, "~|~|");
    out += std::regex_replace(line, kStamps, "~") + "\n";
    start = end + 1;
  }
  return out;
}

// What one run of the day leaves.
struct DayRun {
  std::vector<CommandResult> window;
  std::vector<uint32_t> checkpoints;  // before each command and at the end
  PrinterFootprint end;
  std::string database;  // the report database of the day's downloads, as text
  std::string log;       // the driver's
  std::string mf_reading;  // the fiscal-memory reading of the downloaded image, as text
  std::vector<int64_t> step_ms;  // how long each step took
  uint32_t kills = 0;    // the firmware processes killed
  std::string paper;     // the paper roll at the end
  std::string copy;      // the library's text second copy of the journal, when asked for
  std::string cut_at;    // the checkpoint each cut ended the printer at
  std::string failure;   // why the day could not run to its end
};

bool CarriesHashNvram(const CommandResult& result) {
  return result.cat == kHashNvramCat && result.ret[0] == kHashNvramRet0;
}

uint32_t Count(const std::string& answer) {
  return answer.compare(0, 3, "ok ") == 0 ? static_cast<uint32_t>(strtoul(answer.c_str() + 3, nullptr, 10)) : 0;
}

// The footprint once the printer has settled: after a Z the executor opens
// the next business day in an idle turn of its own, after the Z's internal
// commands; a capture between the two reads the day before its opening.
// Reads until two reads a moment apart agree.
bool SettledFootprint(PosDriver* driver, velqara_sim::DescriptorPort* port,
                      PrinterFootprint* footprint) {
  PrinterFootprint previous;
  for (int read = 0; read < 20; ++read) {
    if (!driver->ReadFootprint(footprint)) return false;
    if (read > 0 && *footprint == previous) return true;
    previous = *footprint;
    port->Pause(50);
  }
  return false;
}

// The fiscal-memory reading (analytic, CRZ 1 to 99) of the image at
// `mf`, as text; the library's answer when it makes none.
std::string FiscalMemoryReading(const std::string& mf, const std::string& txt) {
  const int made = VelqGeraTxtMFPorCRZ(mf.c_str(), txt.c_str(), 1, 99, 1);
  return made == 0 ? ReadWholeFile(txt) : "no reading: " + std::to_string(made);
}

// One day of `steps` on a fresh printer. `cuts` holds, for each step, the
// checkpoint (counted from the step's start) at which the power goes, or 0.
// `rest`, when given, ends the day on the same printer.
typedef std::function<void(LoopHarness* printer, PosDriver* driver, DayRun* run)> RestOfDay;
// `power_on` is the request that first powers the new printer on;
// `before_step`, when given, a control request sent before each step ("" none).
// `with_copy` asks for the second copy of the day's journal as well.
DayRun RunDay(const std::vector<Step>& steps, const std::vector<uint32_t>& cuts,
              const RestOfDay& rest = RestOfDay(), const std::string& power_on = "power on",
              const std::vector<std::string>& before_step = std::vector<std::string>(),
              bool with_copy = false) {
  DayRun run;
  LoopHarness printer;
  if (!printer.Start(&run.failure)) return run;
  if (printer.Control("clock " + std::string(kPowerOn)) != "ok" ||
      printer.Control(power_on).compare(0, 5, "ok on") != 0) {
    run.failure = "the printer did not power on";
    return run;
  }
  const int fd = velqara_sim::OpenRawTerminal(printer.File("ttyECF"));
  FILE* log = fopen(printer.File("pos.log").c_str(), "a");
  if (fd < 0 || log == nullptr) {
    run.failure = "no port or log";
    if (fd >= 0) close(fd);
    if (log != nullptr) fclose(log);
    return run;
  }
  velqara_sim::DescriptorPort port(fd);
  velqara_sim::Limits limits;
  limits.answer_timeout_ms = 1000;
  limits.sync_pause_ms = 20;
  // Nothing of these small days keeps the printer busy for a minute: a
  // reply still not ready after 3000 WAKs fails the run instead of holding
  // CI for the driver's ten minutes.
  limits.wak_attempts = 3000;
  PosDriver driver(&port, log, limits);
  uint8_t seq = 0;
  for (int i = 0; i < 300 && !driver.Sync(&seq); ++i) port.Pause(20);

  std::string last_cut = printer.Control("last cut");
  if (last_cut != "ok 0 none") run.cut_at = "at power-on: " + last_cut + "; ";
  for (size_t i = 0; i < steps.size() && run.failure.empty(); ++i) {
    printer.Control(ClockOf(static_cast<int>(i)));
    run.checkpoints.push_back(Count(printer.Control("checkpoints")));
    if (cuts[i] != 0) printer.Control("cut at " + std::to_string(cuts[i]) + " restart");
    if (i < before_step.size() && !before_step[i].empty()) printer.Control(before_step[i]);
    const auto started = std::chrono::steady_clock::now();
    CommandResult result = driver.ExecuteRecovering(steps[i].code, steps[i].params);
    run.step_ms.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - started).count());
    // A cut armed in one step may strike in a later one.
    const std::string cut = printer.Control("last cut");
    if (cut != last_cut) run.cut_at += "step " + std::to_string(i + 1) + ": " + cut + "; ";
    last_cut = cut;
    run.window.push_back(result);
    if (!result.replied) run.failure = "command " + std::to_string(i + 1) + ": " + result.failure;
  }
  run.checkpoints.push_back(Count(printer.Control("checkpoints")));
  // The rest of the day: what the data capture tells, and the downloads.
  if (run.failure.empty() && !SettledFootprint(&driver, &port, &run.end)) {
    run.failure = "no settled footprint at the end";
  }
  // The downloads, and the library's report database of them.
  const std::string mf = printer.File("sample.mf"), mfd = printer.File("sample.mfd");
  const std::string db = printer.File("day.db");
  for (const auto& download : {std::make_pair(CMD_DOWNLOAD_MF, mf), std::make_pair(CMD_DOWNLOAD_MFD, mfd)}) {
    if (!run.failure.empty()) break;
    CommandResult result = driver.Execute(download.first, download.first == CMD_DOWNLOAD_MF ? "3|||" : "4|||");
    if (result.error() || !velqara_sim::WriteWholeFile(download.second, result.data)) {
      run.failure = "the download " + download.second + ": " + result.failure;
    }
  }
  if (run.failure.empty()) {
    const int made = VelqGeraSqliteDBTotal(mfd.c_str(), mf.c_str(), db.c_str());
    if (made != 0) run.failure = "no report database: " + std::to_string(made);
    run.database = velqara_test::DatabaseText(db);
    // A Z register stored twice shows in the reading, not in the database.
    run.mf_reading = FiscalMemoryReading(mf, printer.File("mf_reading.txt"));
  }
  if (run.failure.empty() && with_copy) {
    const std::string key = ReadWholeFile(printer.File("sample_key.txt"));
    const std::string copy = printer.File("copy.txt");
    const int made = VelqGeraTxtTotal(mfd.c_str(), copy.c_str(), key.substr(0, key.find('\n')).c_str());
    if (made != 0) run.failure = "no second copy: " + std::to_string(made);
    run.copy = ReadWholeFile(copy);
  }
  if (run.failure.empty() && rest) rest(&printer, &driver, &run);
  run.kills = Count(printer.Control("kills"));
  run.paper = ReadWholeFile(printer.File("paper.txt"));
  fclose(log);
  close(fd);
  run.log = ReadWholeFile(printer.File("pos.log"));
  return run;
}

// The oracle of one swept run against the reference; "" when it holds.
std::string Differences(const DayRun& reference, const DayRun& run) {
  std::string why;
  if (!run.failure.empty()) return run.failure;
  for (size_t i = 0; i < run.window.size(); ++i) {
    const CommandResult& result = run.window[i];
    if (CarriesHashNvram(result)) why += "command " + std::to_string(i + 1) + " answered ERR_HASH_NVRAM; ";
    if (result.error()) {
      why += "command " + std::to_string(i + 1) + " failed: CAT " + std::to_string(result.cat) +
             " RET0 " + std::to_string(result.ret[0]) + "; ";
    } else if (!result.recovered &&
               WithoutTimes(result.data) != WithoutTimes(reference.window[i].data)) {
      why += "command " + std::to_string(i + 1) + " replied \"" + result.data + "\", not \"" +
             reference.window[i].data + "\"; ";
    }
  }
  if (run.end.counters != reference.end.counters) {
    why += "counters " + run.end.counters + " instead of " + reference.end.counters + "; ";
  }
  if (run.end.totals != reference.end.totals) {
    why += "totals " + run.end.totals + " instead of " + reference.end.totals + "; ";
  }
  if (run.end.receipt_state != reference.end.receipt_state) why += "receipt state differs; ";
  if (WithoutTimesAndSignatures(run.mf_reading) != WithoutTimesAndSignatures(reference.mf_reading)) {
    why += "the fiscal-memory reading differs:\n" + run.mf_reading + "\nfrom\n" + reference.mf_reading + "; ";
  }
  const std::string ours = WithoutTimesAndSignatures(run.database);
  const std::string theirs = WithoutTimesAndSignatures(reference.database);
  if (ours != theirs) {
    size_t at = 0;
    while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
    const size_t line = ours.rfind('\n', at);
    const size_t from = line == std::string::npos ? 0 : line + 1;
    why += "the report database differs at \"" + ours.substr(from, 300) + "\" from \"" +
           theirs.substr(from, 300) + "\"; ";
  }
  return why;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

const char kNotice[] = "FALTA DE ENERGIA - RETORNO";

// A second copy (or a paper roll) as its lines, without what a kill may
// change besides what was printed: each power-failure notice with its two
// rules, blank lines and the blanks that end a line, the management
// report's mark every ten lines (its lines count the notice's: against
// another day's copy; `with_marks` keeps them), the business day's status
// notices (printed as the idle turn meets the clock), the copy file's own
// signature and times.
std::vector<std::string> CopyWithoutNotices(const std::string& copy, bool with_marks = false) {
  static const std::string kRule(48, '=');
  static const std::regex kEad("^EAD[0-9A-F]{256}$");
  std::vector<std::string> lines;
  bool after_notice = false;
  size_t at = 0;
  while (at < copy.size()) {
    size_t end = copy.find('\n', at);
    if (end == std::string::npos) end = copy.size();
    std::string line = copy.substr(at, end - at);
    at = end + 1;
    // A notice takes back the blanks that end what came before it.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // The report's every-tenth-line mark counts the notice's lines too.
    if (line.empty() || (!with_marks && line == "N\xE3o \xE9 documento Fiscal")) continue;
    const bool rule = line.find(kRule) != std::string::npos;
    if (line.find(kNotice) != std::string::npos) {
      if (!lines.empty() && lines.back().find(kRule) != std::string::npos) lines.pop_back();
      after_notice = true;
      continue;
    }
    const bool its_rule = after_notice && rule;
    after_notice = false;
    if (its_rule) continue;
    lines.push_back(std::regex_match(line, kEad) ? "" : WithoutTimesAndSignatures(line));
  }
  // The business day's status notices, between two rules: which of them the
  // replay prints depends on when the printer's idle turn saw the clock.
  static const std::string kDash(48, '-');
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string& text = lines[i];
    if ((text == "ECF DESBLOQUEADO\n" || text == "ECF BLOQUEADO POR RZ\n" ||
         text == "ECF AGUARDANDO RZ\n") &&
        lines[i - 1] == kDash + "\n" && lines[i + 1] == kDash + "\n") {
      lines.erase(lines.begin() + static_cast<long>(i) - 1, lines.begin() + static_cast<long>(i) + 2);
      --i;
    }
  }
  return lines;
}

// The first line where `ours` differs from `theirs`, named after `what`;
// "" when they are the same.
std::string FirstDifference(const std::string& what, const std::vector<std::string>& ours,
                            const std::vector<std::string>& theirs) {
  size_t at = 0;
  while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
  if (at == ours.size() && at == theirs.size()) return "";
  return what + " differs at line " + std::to_string(at + 1) + ": \"" +
         (at < ours.size() ? ours[at] : "(end)") + "\" instead of \"" +
         (at < theirs.size() ? theirs[at] : "(end)") + "\"; ";
}

// The killed day's second copy against the reference's and the paper:
// every line of the uncut day's copy, once and in order, and no notice the
// paper does not show; "" when it holds.
std::string CopyDifferences(const DayRun& reference, const DayRun& run) {
  if (!run.failure.empty() || reference.copy.empty()) return "";
  std::string why;
  // A notice is on paper before its record is journaled (a Z's waits for
  // the next day's opening; a kill right after a notice's print prints it
  // again): the paper may show more, never fewer.
  const size_t notices = Occurrences(run.copy, kNotice);
  if (notices > Occurrences(run.paper, kNotice)) {
    why += "the copy holds " + std::to_string(notices) + " power-failure notices, the paper " +
           std::to_string(Occurrences(run.paper, kNotice)) + "; ";
  }
  const std::vector<std::string> ours = CopyWithoutNotices(run.copy);
  const std::vector<std::string> theirs = CopyWithoutNotices(reference.copy);
  return why + FirstDifference("the second copy", ours, theirs);
}

// A killed day's paper roll against its own second copy, line by line:
// each line the copy shows, whole, once and in order, and nothing else
// (a line split or printed twice around a notice, a header printed again,
// a mark beside a notice on one side alone), but for the power-failure
// notices with their rules, which the paper shows where the printer came
// back and the copy where their records stand, and the paper's cut lines;
// "" when it holds.
std::string PaperDifferences(const DayRun& run) {
  if (!run.failure.empty() || run.copy.empty()) return "";
  std::string roll;
  size_t at = 0;
  while (at < run.paper.size()) {
    size_t end = run.paper.find('\n', at);
    end = end == std::string::npos ? run.paper.size() : end + 1;
    const std::string line = run.paper.substr(at, end - at);
    if (line.compare(0, strlen(velqara_sim::kPaperCutLine), velqara_sim::kPaperCutLine) != 0) {
      roll += line;
    }
    at = end;
  }
  // The copy file's own signature is no print.
  std::vector<std::string> copy = CopyWithoutNotices(run.copy, true);
  copy.erase(std::remove(copy.begin(), copy.end(), std::string()), copy.end());
  return FirstDifference("the paper", CopyWithoutNotices(roll, true), copy);
}

// The N to sweep out of K: every fourth (by default), every one
// (VELQARA_SWEEP=full), every S-th (VELQARA_SWEEP=S) or just those listed
// (VELQARA_SWEEP=at:N1,N2,...).
std::vector<uint32_t> SweptCheckpoints(uint32_t k) {
  const char* env = getenv("VELQARA_SWEEP");
  std::vector<uint32_t> chosen;
  if (env != nullptr && strncmp(env, "at:", 3) == 0) {
    for (const char* p = env + 3; *p != '\0';) {
      char* end = nullptr;
      const uint32_t n = static_cast<uint32_t>(strtoul(p, &end, 10));
      if (end == p) break;
      if (n >= 1 && n <= k) chosen.push_back(n);
      p = *end == ',' ? end + 1 : end;
    }
    return chosen;
  }
  uint32_t stride = 4;
  if (env != nullptr) stride = std::string(env) == "full" ? 1 : static_cast<uint32_t>(strtoul(env, nullptr, 10));
  for (uint32_t n = 1; stride > 0 && n <= k; n += stride) chosen.push_back(n);
  return chosen;
}

// Runs every day of `cuts` at once (the printers mostly wait on their
// mechanism), VELQARA_SWEEP_JOBS (8 by default) at a time.
size_t SweepJobs() {
  const char* env = getenv("VELQARA_SWEEP_JOBS");
  const size_t jobs = env != nullptr ? strtoul(env, nullptr, 10) : 8;
  return jobs == 0 ? 1 : jobs;
}

std::vector<DayRun> RunDays(const std::vector<Step>& steps,
                            const std::vector<std::vector<uint32_t>>& cuts) {
  const size_t jobs = SweepJobs();
  std::vector<DayRun> runs(cuts.size());
  for (size_t first = 0; first < cuts.size(); first += jobs) {
    std::vector<std::thread> batch;
    for (size_t i = first; i < cuts.size() && i < first + jobs; ++i) {
      batch.emplace_back([&, i] { runs[i] = RunDay(steps, cuts[i]); });
    }
    for (std::thread& t : batch) t.join();
  }
  return runs;
}

// Days of `steps` run at once (VELQARA_SWEEP_JOBS at a time), the i-th
// with the control requests `before_step[i]` (RunDay), each with its
// second copy.
std::vector<DayRun> RunDaysWithRequests(const std::vector<Step>& steps,
                                        const std::vector<std::vector<std::string>>& before_step) {
  const std::vector<uint32_t> no_cuts(steps.size(), 0);
  const size_t jobs = SweepJobs();
  std::vector<DayRun> runs(before_step.size());
  for (size_t first = 0; first < runs.size(); first += jobs) {
    std::vector<std::thread> batch;
    for (size_t d = first; d < runs.size() && d < first + jobs; ++d) {
      batch.emplace_back([&, d] {
        runs[d] = RunDay(steps, no_cuts, RestOfDay(), "power on", before_step[d], true);
      });
    }
    for (std::thread& t : batch) t.join();
  }
  return runs;
}

const std::vector<Step> kWindowSteps(std::begin(kWindow), std::end(kWindow));

// A sweep takes a minute (the full one a few), so the suite runs it only
// when asked for; CI asks for every fourth checkpoint and a random day.
bool SweepAskedFor() {
  return getenv("VELQARA_SWEEP") != nullptr || getenv("VELQARA_SWEEP_SEED") != nullptr;
}

TEST(PowerCutSweepTest, ACutAtAnyCheckpointOfTheWindowLosesNoDocument) {
  if (!SweepAskedFor()) GTEST_SKIP() << "VELQARA_SWEEP=4|full|S runs the sweep";
  const DayRun reference = RunDay(kWindowSteps, std::vector<uint32_t>(kWindowSteps.size(), 0));
  ASSERT_EQ("", reference.failure) << reference.log;
  for (const CommandResult& result : reference.window) ASSERT_FALSE(result.error()) << reference.log;
  const uint32_t k = reference.checkpoints.back() - reference.checkpoints.front();
  ASSERT_GT(k, 0u);
  // The cut is armed at the window's start: its N-th checkpoint from there.
  const std::vector<uint32_t> swept = SweptCheckpoints(k);
  std::vector<std::vector<uint32_t>> cuts;
  for (uint32_t n : swept) {
    cuts.push_back(std::vector<uint32_t>(kWindowSteps.size(), 0));
    cuts.back()[0] = n;
  }
  printf("the window passes %u checkpoints; %zu of them cut\n", k, swept.size());
  const std::vector<DayRun> runs = RunDays(kWindowSteps, cuts);
  for (size_t i = 0; i < swept.size(); ++i) {
    const std::string why = Differences(reference, runs[i]);
    EXPECT_EQ("", why) << "cut at checkpoint N=" << swept[i] << " of " << k << " (" << runs[i].cut_at
                       << ")\n" << runs[i].log;
  }
}

// Twenty cuts in one day, each at a seeded random checkpoint of a random
// step (VELQARA_SWEEP_SEED, else the time).
TEST(PowerCutSweepTest, TwentyCutsAtRandomMomentsOfTheDayLoseNoDocument) {
  if (!SweepAskedFor()) GTEST_SKIP() << "VELQARA_SWEEP_SEED=N runs the random cuts";
  const char* seed_text = getenv("VELQARA_SWEEP_SEED");
  const uint32_t seed = seed_text != nullptr ? static_cast<uint32_t>(strtoul(seed_text, nullptr, 10))
                                             : static_cast<uint32_t>(time(nullptr));
  const std::vector<Step> day = WholeDay();
  const DayRun reference = RunDay(day, std::vector<uint32_t>(day.size(), 0));
  ASSERT_EQ("", reference.failure) << reference.log;
  for (const CommandResult& result : reference.window) ASSERT_FALSE(result.error()) << reference.log;
  std::mt19937 random(seed);
  std::vector<size_t> order(day.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  std::vector<uint32_t> cuts(day.size(), 0);
  std::string where;
  for (size_t j = 0; j < 20 && j < order.size(); ++j) {
    const size_t step = order[j];
    const uint32_t span = reference.checkpoints[step + 1] - reference.checkpoints[step];
    if (span == 0) continue;
    cuts[step] = 1 + static_cast<uint32_t>(random() % span);
    where += " step " + std::to_string(step + 1) + " N=" + std::to_string(cuts[step]) + ";";
  }
  // VELQARA_SWEEP_CUTS="S:N,S:N" keeps only those cuts of the seed's day.
  if (const char* only = getenv("VELQARA_SWEEP_CUTS")) {
    std::vector<uint32_t> kept(day.size(), 0);
    where.clear();
    for (const char* p = only; *p != '\0';) {
      char* end = nullptr;
      const size_t step = strtoul(p, &end, 10);
      if (end == p || *end != ':') break;
      const uint32_t n = static_cast<uint32_t>(strtoul(end + 1, &end, 10));
      if (step >= 1 && step <= day.size()) {
        kept[step - 1] = n;
        where += " step " + std::to_string(step) + " N=" + std::to_string(n) + ";";
      }
      p = *end == ',' ? end + 1 : end;
    }
    cuts = kept;
  }
  printf("seed %u, cuts at%s\n", seed, where.c_str());
  fflush(stdout);
  const DayRun run = RunDay(day, cuts);
  EXPECT_EQ("", Differences(reference, run)) << "seed " << seed << ", cuts at" << where << " ("
                                              << run.cut_at << ")\n" << run.log;
}

// Where the kills of a day go: uniformly over its steps, or aimed at the
// steps of its Z reduction or of its receipts.
enum class Aim { kAnyStep, kZ, kReceipts };

std::vector<size_t> StepsAimedAt(const std::vector<Step>& day, Aim aim) {
  std::vector<size_t> steps;
  for (size_t i = 0; i < day.size(); ++i) {
    const int code = day[i].code;
    const bool receipt = code == CMD_ABRE_CUPOM || code == CMD_VENDE_ITEM ||
                         code == CMD_EFETUA_DESC_ACRES_ITEM || code == CMD_EFETUA_PAGAMENTO ||
                         code == CMD_FECHA_CUPOM;
    if (aim == Aim::kAnyStep || (aim == Aim::kZ && code == CMD_REDUCAO_Z) ||
        (aim == Aim::kReceipts && receipt)) {
      steps.push_back(i);
    }
  }
  return steps;
}

// `kills` kills aimed as asked, at most one a step in a day: the control
// request before each step of each day, and the days' descriptions.
void PlanKills(const std::vector<Step>& day, const DayRun& reference, Aim aim, uint32_t kills,
               std::mt19937* random, std::vector<std::vector<std::string>>* before_step,
               std::vector<std::string>* where) {
  const std::vector<size_t> aimed = StepsAimedAt(day, aim);
  while (kills > 0) {
    std::vector<size_t> order = aimed;
    std::shuffle(order.begin(), order.end(), *random);
    std::vector<std::string> requests(day.size());
    std::string text;
    for (size_t j = 0; j < order.size() && kills > 0; ++j, --kills) {
      const size_t step = order[j];
      const int64_t ms = static_cast<int64_t>((*random)() % (reference.step_ms[step] + 1));
      requests[step] = "kill after " + std::to_string(ms) + " restart";
      text += " step " + std::to_string(step + 1) + " +" + std::to_string(ms) + "ms;";
    }
    before_step->push_back(requests);
    where->push_back(text);
  }
}

uint32_t KillsAskedFor(const char* name, uint32_t with_the_sweep) {
  const char* text = getenv(name);
  if (text != nullptr) return static_cast<uint32_t>(strtoul(text, nullptr, 10));
  return SweepAskedFor() ? with_the_sweep : 0;
}

// SIGKILLs at seeded moments of the day: VELQARA_KILLS=N spread over the
// day's steps, VELQARA_KILLS_Z=N aimed at its Z reduction (its print
// mostly) and VELQARA_KILLS_RECEIPTS=N at its receipts; with the sweep
// (CI) five, one and three. Each kill comes before a random step of its
// aim and a random time into it (up to the step's length in the reference
// run), seeded by VELQARA_SWEEP_SEED, else by the time; a day takes one
// kill a step at most, more kills take more days, VELQARA_SWEEP_JOBS at a
// time. A kill ends the firmware wherever it is, without a checkpoint; the
// printer powers on again and the driver recovers. The day must end as the
// reference did, and its second copy must hold the reference's every line
// once, with no power-failure notice the paper lacks (a failure prints
// its seed and kills; the moments are the host's, so a replay comes close
// but not exact).
TEST(PowerCutSweepTest, KillsAtSeededMomentsOfTheDayLoseNoDocument) {
  const uint32_t uniform = KillsAskedFor("VELQARA_KILLS", 5);
  const uint32_t in_z = KillsAskedFor("VELQARA_KILLS_Z", 1);
  const uint32_t in_receipts = KillsAskedFor("VELQARA_KILLS_RECEIPTS", 3);
  if (uniform + in_z + in_receipts == 0) {
    GTEST_SKIP() << "VELQARA_KILLS=N, VELQARA_KILLS_Z=N, VELQARA_KILLS_RECEIPTS=N run kills";
  }
  const char* seed_text = getenv("VELQARA_SWEEP_SEED");
  const uint32_t seed = seed_text != nullptr ? static_cast<uint32_t>(strtoul(seed_text, nullptr, 10))
                                             : static_cast<uint32_t>(time(nullptr));
  const std::vector<Step> day = WholeDay();
  const std::vector<uint32_t> no_cuts(day.size(), 0);
  const DayRun reference = RunDay(day, no_cuts, RestOfDay(), "power on", {}, true);
  ASSERT_EQ("", reference.failure) << reference.log;
  std::mt19937 random(seed);
  std::vector<std::vector<std::string>> before_step;
  std::vector<std::string> where;
  PlanKills(day, reference, Aim::kAnyStep, uniform, &random, &before_step, &where);
  PlanKills(day, reference, Aim::kZ, in_z, &random, &before_step, &where);
  PlanKills(day, reference, Aim::kReceipts, in_receipts, &random, &before_step, &where);
  for (size_t d = 0; d < where.size(); ++d) {
    printf("seed %u, day %zu, kills at%s\n", seed, d + 1, where[d].c_str());
  }
  fflush(stdout);
  const std::vector<DayRun> runs = RunDaysWithRequests(day, before_step);
  for (size_t d = 0; d < runs.size(); ++d) {
    printf("day %zu: %u kills done\n", d + 1, runs[d].kills);
    EXPECT_GT(runs[d].kills, 0u) << "no kill came on day " << d + 1;
    EXPECT_EQ("", Differences(reference, runs[d]) + CopyDifferences(reference, runs[d]) +
                      PaperDifferences(runs[d]))
        << "seed " << seed << ", day " << d + 1 << ", kills at" << where[d] << " ("
        << runs[d].kills << " done)\n" << runs[d].log;
  }
}

// A new printer whose first programming (the set-up stored in its fiscal
// memory at its first power-on) is cut at any of its fiscal-memory writes
// comes back programmed whole: the day runs and ends as on a printer never
// cut. The cuts go eight at a time, until a batch holds a run that the
// programming ended before its write came.
TEST(PowerCutSweepTest, ANewPrinterCutWhileFirstProgrammedWorksAfterwards) {
  const std::vector<Step> receipt(std::begin(kWindow), std::begin(kWindow) + 8);
  const std::vector<uint32_t> no_cuts(receipt.size(), 0);
  const DayRun reference = RunDay(receipt, no_cuts);
  ASSERT_EQ("", reference.failure) << reference.log;
  uint32_t cut_runs = 0;
  bool past_the_programming = false;
  for (uint32_t first = 1; !past_the_programming && first < 200; first += 8) {
    std::vector<DayRun> runs(8);
    std::vector<std::thread> batch;
    for (uint32_t i = 0; i < 8; ++i) {
      batch.emplace_back([&, i] {
        runs[i] = RunDay(receipt, no_cuts, RestOfDay(),
                         "power on cut at Write " + std::to_string(first + i) + " restart");
      });
    }
    for (std::thread& t : batch) t.join();
    for (uint32_t i = 0; i < 8; ++i) {
      const DayRun& run = runs[i];
      if (run.cut_at.compare(0, 12, "at power-on:") != 0) {
        past_the_programming = true;
        continue;
      }
      ++cut_runs;
      EXPECT_EQ("", Differences(reference, run))
          << "cut at the write " << first + i << " (" << run.cut_at << ")\n" << run.log;
    }
  }
  printf("the first programming cut at each of its %u writes\n", cut_runs);
  EXPECT_GT(cut_runs, 2u);
  EXPECT_TRUE(past_the_programming);
}

// The cuts `request(n)` (a control request), n = 1, 2, ..., armed before
// the first step of `steps`, each on a day of its own, `jobs` days at a
// time, until a batch holds a day whose cut came once `text` was on paper
// (its power-failure notice after it) or never came during the steps, or
// n reaches `most`. Each day goes to `check`; the answer counts the days
// cut before `text` reached the paper (their notice before it). However
// many checkpoints a slow or busy machine adds meanwhile (the mode
// manager's timed ticks, the host's status polls), the sweep covers all
// that comes before the text: it ends only past it.
uint32_t SweepUntilTheText(const std::vector<Step>& steps, const std::string& text, size_t jobs,
                           uint32_t most, const std::function<std::string(uint32_t)>& request,
                           const std::function<void(const DayRun&, const std::string&)>& check,
                           bool* past_the_text) {
  const std::vector<uint32_t> no_cuts(steps.size(), 0);
  uint32_t before_the_text = 0;
  *past_the_text = false;
  for (uint32_t first = 1; !*past_the_text && first <= most;) {
    std::vector<std::string> armed;
    for (; armed.size() < jobs && first <= most; ++first) armed.push_back(request(first));
    std::vector<DayRun> runs(armed.size());
    std::vector<std::thread> batch;
    for (size_t i = 0; i < armed.size(); ++i) {
      batch.emplace_back([&, i] {
        std::vector<std::string> before_step(steps.size());
        before_step[0] = armed[i];
        runs[i] = RunDay(steps, no_cuts, RestOfDay(), "power on", before_step);
      });
    }
    for (std::thread& t : batch) t.join();
    for (size_t i = 0; i < runs.size(); ++i) {
      check(runs[i], armed[i]);
      // A cut that came where nothing was printing (the host's poll) leaves
      // no notice: neither before the text nor past it.
      const size_t notice = runs[i].paper.find(kNotice);
      if (runs[i].cut_at.empty() ||
          (notice != std::string::npos && notice > runs[i].paper.find(text))) {
        *past_the_text = true;
      } else if (notice != std::string::npos) {
        ++before_the_text;
      }
    }
  }
  return before_the_text;
}

// A management report whose opening is cut at any of its checkpoints: its
// header (the COO line, GRG and CER, the title) is on the paper once, and
// the day ends as without the cut. The cuts go at the N-th checkpoint
// from the opening's start, N from 1 on, until a cut comes once the
// report's text is on paper (a count of checkpoints also takes the mode
// manager's ticks and the status polls, more of them on a slow machine: a
// cut may come in a tick's checkpoint, or a poll's); and aimed at the
// executor's own checkpoints, each pass of them in turn, which the
// opening passes on any machine. What the sweep covered is what it
// counts: no share of it has to land anywhere.
//
// It runs in every suite: some forty days, a few seconds.
TEST(PowerCutSweepTest, AManagementReportCutWhileItOpensHasItsHeaderOnPaperOnce) {
  const std::vector<Step> report(std::begin(kWindow) + 11, std::begin(kWindow) + 14);
  ASSERT_EQ(CMD_ABRE_GERENCIAL, report[0].code);
  const DayRun reference = RunDay(report, std::vector<uint32_t>(report.size(), 0));
  ASSERT_EQ("", reference.failure) << reference.log;
  const std::string kTitle = "RELAT\xD3RIO GERENCIAL";
  ASSERT_EQ(1u, Occurrences(reference.paper, "GRG:")) << reference.paper;
  ASSERT_EQ(1u, Occurrences(reference.paper, kTitle)) << reference.paper;
  auto check = [&](const DayRun& run, const std::string& armed) {
    SCOPED_TRACE(armed + " (" + run.cut_at + ")");
    EXPECT_EQ("", Differences(reference, run)) << run.log;
    // Wherever the cut came, the resume prints nothing of the report again.
    EXPECT_EQ(1u, Occurrences(run.paper, "GRG:")) << run.paper;
    EXPECT_EQ(1u, Occurrences(run.paper, kTitle)) << run.paper;
  };
  // The opening is all that comes before the report's text on paper (its
  // print goes on after the host has its reply).
  const std::string kText = "CONFERENCIA DE CAIXA";
  bool past = false;
  const uint32_t counted = SweepUntilTheText(
      report, kText, SweepJobs(), 2000,
      [](uint32_t n) { return "cut at " + std::to_string(n) + " restart"; }, check, &past);
  EXPECT_TRUE(past) << "2000 checkpoints did not reach past the opening";
  EXPECT_GT(counted, 0u);
  // The executor's checkpoints around the opening's effects and its print,
  // and its model's seal: each pass the opening makes (and the business
  // day's own commands, when one runs meanwhile). The two sweeps at once,
  // four days and one at a time: a pass past the opening comes in the
  // report's text or its closing (some ten of the executor's, one seal
  // each), never in the downloads that read the day.
  const char* const kNames[] = {"MainManager", "Seal"};
  const size_t kJobs[] = {4, 1};
  uint32_t cuts[2] = {};
  bool past_the_opening[2] = {};
  std::vector<std::thread> sweeps;
  for (size_t i = 0; i < 2; ++i) {
    sweeps.emplace_back([&, i] {
      const std::string name = kNames[i];
      cuts[i] = SweepUntilTheText(
          report, kText, kJobs[i], 100,
          [&name](uint32_t n) { return "cut at " + name + " " + std::to_string(n) + " restart"; },
          check, &past_the_opening[i]);
    });
  }
  for (std::thread& sweep : sweeps) sweep.join();
  std::string aimed;
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(past_the_opening[i]) << kNames[i];
    EXPECT_GT(cuts[i], 0u) << "the opening passes no " << kNames[i];
    aimed += " " + std::to_string(cuts[i]) + " at " + kNames[i] + ";";
  }
  printf("the opening cut at %u counted checkpoints and%s\n", counted, aimed.c_str());
}

// The lines of a roll or copy that hold `text`.
std::vector<std::string> LinesHolding(const std::string& paper, const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < paper.size()) {
    size_t end = paper.find('\n', at);
    if (end == std::string::npos) end = paper.size();
    const std::string line = paper.substr(at, end - at);
    if (line.find(text) != std::string::npos) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// The lines of a roll after the line of its first power-failure notice,
// but for the empty ones.
std::vector<std::string> LinesAfterTheNotice(const std::string& paper) {
  std::vector<std::string> after;
  const size_t notice = paper.find(kNotice);
  if (notice == std::string::npos) return after;
  for (size_t at = paper.find('\n', notice) + 1; at > 0 && at < paper.size();) {
    const size_t end = paper.find('\n', at);
    if (end == std::string::npos) break;
    if (end > at) after.push_back(paper.substr(at, end - at));
    at = end + 1;
  }
  return after;
}

// A line cut by the power between its label and its amount (the roll's
// cut armed at the piece that holds the label; the printer powers on
// again and the driver recovers): the line is on the paper once and whole,
// the notice stands between whole lines, the paper is the day's second
// copy line by line, and the day ends as without the cut. For a receipt's
// totals (its first payment), the X reading, the Z reduction and a
// management report's opening (its date and GNF, then its COO in bold).
//
// It runs in every suite: eight days at once, a few seconds.
TEST(PowerCutSweepTest, ALineCutBetweenItsLabelAndItsAmountReachesThePaperWhole) {
  const std::vector<Step> receipt(std::begin(kWindow), std::begin(kWindow) + 8);
  auto after_receipt = [](Step step) {
    std::vector<Step> day(std::begin(kWindow), std::begin(kWindow) + 9);
    day.back() = step;
    return day;
  };
  const struct Case {
    const char* name;
    std::vector<Step> day;
    size_t step;        // the step whose print the cut strikes
    const char* label;  // the text of the piece the cut comes after
  } cases[] = {
      {"a receipt's totals", receipt, 5, "TOTAL"},
      {"the X reading", after_receipt({CMD_LEITURA_X, "0|"}), 8, "BRUTA"},
      {"the Z reduction", after_receipt({CMD_REDUCAO_Z, "||0|"}), 8, "BRUTA"},
      {"a management report's opening",
       std::vector<Step>(std::begin(kWindow) + 11, std::begin(kWindow) + 14), 0, "GNF:"},
  };
  std::vector<DayRun> references(std::size(cases)), runs(std::size(cases));
  std::vector<std::thread> days;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    days.emplace_back([&, i] {
      references[i] = RunDay(c.day, std::vector<uint32_t>(c.day.size(), 0), RestOfDay(),
                             "power on", {}, true);
    });
    days.emplace_back([&, i] {
      std::vector<std::string> before_step(c.day.size());
      before_step[c.step] = std::string("cut at paper:") + c.label + " restart";
      runs[i] = RunDay(c.day, std::vector<uint32_t>(c.day.size(), 0), RestOfDay(), "power on",
                       before_step, true);
    });
  }
  for (std::thread& day : days) day.join();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const DayRun& reference = references[i];
    const DayRun& run = runs[i];
    SCOPED_TRACE(c.name);
    ASSERT_EQ("", reference.failure) << reference.log;
    ASSERT_EQ("", run.failure) << run.log;
    const std::vector<std::string> whole = LinesHolding(reference.paper, c.label);
    ASSERT_EQ(1u, whole.size()) << reference.paper;
    EXPECT_EQ(whole, LinesHolding(run.paper, c.label)) << run.paper;
    ASSERT_EQ(1u, Occurrences(run.paper, kNotice)) << run.paper;
    // The notice, its closing rule, then the line the cut interrupted.
    const std::vector<std::string> after = LinesAfterTheNotice(run.paper);
    ASSERT_LT(1u, after.size()) << run.paper;
    EXPECT_EQ(std::string(48, '='), after[0]);
    EXPECT_EQ(whole[0], after[1]) << run.paper;
    EXPECT_EQ("", Differences(reference, run) + CopyDifferences(reference, run) +
                      PaperDifferences(run))
        << run.paper << run.log;
  }
}

// A management report of `text` (lines beginning "LINHA-NN", each such
// line ending in `rest`), its day run uncut (`uncut` looks at it), then
// once for each of `cuts` armed before its text reaches the printer (`cut`
// looks at each such day): the notice once; after a cut before the line
// named reaches the paper, the notice then that line; the day, its copy
// and its paper line by line as without the cut.
void ExpectAReportCutAtItsLinesEndsAsTheUncutOne(const std::string& text, const std::string& rest,
                                                 const std::vector<std::string>& cuts,
                                                 const std::function<void(const DayRun&)>& uncut,
                                                 const std::function<void(const DayRun&)>& cut) {
  const std::string block = text + "|";
  const std::vector<Step> report = {{CMD_ABRE_GERENCIAL, "2|"},
                                    {CMD_IMPRIME_CCD_GERENCIAL, block.c_str()},
                                    {CMD_FECHA_CCD_GERENCIAL, "0|"}};
  const DayRun reference =
      RunDay(report, std::vector<uint32_t>(report.size(), 0), RestOfDay(), "power on", {}, true);
  ASSERT_EQ("", reference.failure) << reference.log;
  uncut(reference);
  if (::testing::Test::HasFatalFailure()) return;
  std::vector<std::vector<std::string>> before_step;
  for (const std::string& at : cuts) before_step.push_back({"", "cut at " + at + " restart", ""});
  const std::vector<DayRun> runs = RunDaysWithRequests(report, before_step);
  for (size_t i = 0; i < runs.size(); ++i) {
    const DayRun& run = runs[i];
    SCOPED_TRACE("cut at " + cuts[i] + " (" + run.cut_at + ")");
    ASSERT_EQ("", run.failure) << run.log;
    cut(run);
    EXPECT_EQ(1u, Occurrences(run.paper, kNotice)) << run.paper;
    const std::vector<std::string> after = LinesAfterTheNotice(run.paper);
    ASSERT_LT(1u, after.size()) << run.paper;
    // Before the line named, the notice, then that line.
    if (cuts[i].compare(0, 6, "paper:") == 0) {
      EXPECT_EQ(cuts[i].substr(6) + rest, after[1]) << run.paper;
    }
    EXPECT_EQ("", Differences(reference, run) + CopyDifferences(reference, run) +
                      PaperDifferences(run))
        << run.paper << run.log;
  }
}

// A long management report (one text of 25 lines, the "not a fiscal
// document" mark after its tenth and its twentieth) cut by the power
// between two of its lines: the roll's cut armed at the piece that holds
// its text, before the line named reaches the paper: its first line, the
// line before a mark's, the mark's own (that line and the mark not on
// paper), the one after (the mark on paper), ..., its last; and once all
// of it is on paper. The paper shows the lines before the cut, the notice,
// then the rest from the line cut, each mark after the line the uncut
// report has it after, once; the paper is the day's second copy line by
// line, marks included, and the day ends as without the cut.
//
// It runs in every suite: ten days, eight at a time, a few seconds.
TEST(PowerCutSweepTest, AManagementReportCutBetweenItsLinesHasItsMarksWhereItsCopyHasThem) {
  std::string text;
  for (int i = 1; i <= 25; ++i) {
    char line[32];
    snprintf(line, sizeof(line), "LINHA-%02d DO RELATORIO\n", i);
    text += line;
  }
  // The line each mark follows on a roll.
  auto marked = [](const std::string& paper) {
    std::vector<std::string> lines;
    const std::string mark = "\nN\xE3o \xE9 documento Fiscal\n";
    for (size_t at = paper.find(mark); at != std::string::npos; at = paper.find(mark, at + 1)) {
      const size_t start = paper.rfind('\n', at - 1);
      lines.push_back(paper.substr(start + 1, at - start - 1));
    }
    return lines;
  };
  const std::vector<std::string> marks = {"LINHA-10 DO RELATORIO", "LINHA-20 DO RELATORIO"};
  ExpectAReportCutAtItsLinesEndsAsTheUncutOne(
      text, " DO RELATORIO",
      {"paper:LINHA-01", "paper:LINHA-09", "paper:LINHA-10", "paper:LINHA-11", "paper:LINHA-12",
       "paper:LINHA-20", "paper:LINHA-21", "paper:LINHA-25", "printed:LINHA-13"},
      [&](const DayRun& day) { ASSERT_EQ(marks, marked(day.paper)) << day.paper; },
      [&](const DayRun& day) { EXPECT_EQ(marks, marked(day.paper)) << day.paper; });
}

// A management report whose lines hold formatting codes (bold, expanded
// for a line, underline, alignment, a tab): the paper shows what the codes
// leave, as the second copy does, line by line, no code's byte on it. Cut
// by the power before one of its lines reaches the paper (the roll's cut
// armed at the text between two codes) or once one has: the paper shows
// the lines before the cut, the notice, then the rest from the line cut,
// each whole, and is its copy line by line; the day ends as without the
// cut.
//
// It runs in every suite: four days at once, a few seconds.
TEST(PowerCutSweepTest, AFormattedManagementReportOnPaperIsItsCopyLineByLineCutOrNot) {
  std::string text;
  for (int i = 1; i <= 12; ++i) {
    char line[96];
    snprintf(line, sizeof(line),
             "\x1B" "ELINHA-%02d\x1B" "F DO \x0E" "RELAT\xD3RIO\n"
             "\x1B-\x31" "SUBLINHADO\x1B-\x30\x09" "E \x1B" "a\x01" "FIM %d\n",
             i, i);
    text += line;
  }
  ExpectAReportCutAtItsLinesEndsAsTheUncutOne(
      text, " DO RELAT\xD3RIO",
      {"paper:LINHA-01", "paper:LINHA-06", "paper:LINHA-12", "printed:LINHA-09"},
      [](const DayRun& day) {
        EXPECT_NE(std::string::npos, day.paper.find("\nLINHA-07 DO RELAT\xD3RIO\n")) << day.paper;
        EXPECT_NE(std::string::npos, day.paper.find("\nSUBLINHADOE FIM 7\n")) << day.paper;
        EXPECT_EQ(std::string::npos, day.paper.find_first_of("\x1B\x0E\x09")) << day.paper;
        EXPECT_EQ("", PaperDifferences(day)) << day.paper;
      },
      [](const DayRun&) {});
}

// A management report's opening cut by the power between any two of its
// print's operations, before what the operation ends reaches the paper or
// once it has (the roll's cut armed at its N-th piece of text, N from 1
// on, until the notice comes after the report's text, past the opening):
// its header on the paper once, the paper its second copy line by line,
// the day as without the cut. It runs with the sweep: every third piece
// (some ten seconds), every twelfth with VELQARA_SWEEP_SLOW_BUILD (fewer
// days for a slow build; the verdict is the same), every piece at both
// instants with VELQARA_SWEEP=full.
TEST(PowerCutSweepTest, AManagementReportCutAtAnyInstantOfItsOpeningHasItsHeaderOnce) {
  if (!SweepAskedFor()) GTEST_SKIP() << "VELQARA_SWEEP=4|full|S runs the opening's instants";
  const std::vector<Step> report(std::begin(kWindow) + 11, std::begin(kWindow) + 14);
  const DayRun reference =
      RunDay(report, std::vector<uint32_t>(report.size(), 0), RestOfDay(), "power on", {}, true);
  ASSERT_EQ("", reference.failure) << reference.log;
  const char* sweep = getenv("VELQARA_SWEEP");
  const bool full = sweep != nullptr && strcmp(sweep, "full") == 0;
  const bool slow = getenv("VELQARA_SWEEP_SLOW_BUILD") != nullptr;
  const std::string kTitle = "RELAT\xD3RIO GERENCIAL";
  const std::string kText = "CONFERENCIA DE CAIXA";
  uint32_t opening_cuts = 0, reached = 0;
  bool past_the_opening = false;
  for (uint32_t n = 1, turn = 0; !past_the_opening && n < 2000;) {
    // Eight days at once: both instants of each piece (full), else one of
    // every third (twelfth) piece, the two instants by turns.
    std::vector<std::vector<std::string>> before_step;
    std::vector<std::string> armed;
    std::vector<uint32_t> pieces;
    for (; armed.size() < 8; n += full ? 1 : slow ? 12 : 3, ++turn) {
      for (const char* instant : {"paper: ", "printed: "}) {
        if (!full && (turn % 2 == 0) != (instant[1] == 'a')) continue;
        armed.push_back(instant + std::to_string(n));
        pieces.push_back(n);
        before_step.push_back({"cut at " + armed.back() + " restart", "", ""});
      }
    }
    const std::vector<DayRun> runs = RunDaysWithRequests(report, before_step);
    for (size_t i = 0; i < runs.size(); ++i) {
      const DayRun& run = runs[i];
      SCOPED_TRACE("cut at " + armed[i] + " (" + run.cut_at + ")");
      EXPECT_EQ(1u, Occurrences(run.paper, "GRG:")) << run.paper;
      EXPECT_EQ(1u, Occurrences(run.paper, kTitle)) << run.paper;
      EXPECT_EQ("", Differences(reference, run) + CopyDifferences(reference, run) +
                        PaperDifferences(run))
          << run.paper << run.log;
      const size_t notice = run.paper.find(kNotice);
      ASSERT_NE(std::string::npos, notice) << "no cut: " << run.paper;
      if (notice > run.paper.find(kText)) {
        past_the_opening = true;
      } else {
        ++opening_cuts;
        reached = std::max(reached, pieces[i]);
      }
    }
  }
  printf("the opening cut at %u instants, up to its piece %u\n", opening_cuts, reached);
  EXPECT_TRUE(past_the_opening);
  // The sweep reached far into the opening (its header takes some seventy
  // pieces), whatever its step.
  EXPECT_GT(reached, 45u);
}

// A cut in the middle of a journal download, once its first package is
// made: the download asked again is whole, validates, and equals an
// uninterrupted one up to its footer's date and time (one asked after the
// power-on: the journal may have gained the power-failure notice since the
// first).
//
// It runs in every suite: one day and one cut, a few seconds.
TEST(PowerCutSweepTest, AJournalDownloadCutAndAskedAgainEqualsTheWholeOne) {
  const std::vector<Step> receipt(std::begin(kWindow), std::begin(kWindow) + 8);
  std::string whole, again, why;
  uint32_t span = 0;
  const DayRun run = RunDay(receipt, std::vector<uint32_t>(receipt.size(), 0),
                            [&](LoopHarness* printer, PosDriver* driver, DayRun* day) {
    const uint32_t before = Count(printer->Control("checkpoints"));
    CommandResult first = driver->Execute(CMD_DOWNLOAD_MFD, "4|||");
    span = Count(printer->Control("checkpoints")) - before;
    if (first.error() || span < 2) {
      day->failure = "the whole download: " + first.failure + " over " + std::to_string(span) +
                     " checkpoints";
      return;
    }
    whole = first.data;
    const std::string whole_path = printer->File("whole.mfd");
    std::string key = ReadWholeFile(printer->File("sample_key.txt"));
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    if (!velqara_sim::WriteWholeFile(whole_path, whole) ||
        VelqValidate(whole_path.c_str(), key.c_str()) != 0) {
      why += "the whole download does not validate; ";
    }
    // At the executor's checkpoint after the first package is made, while
    // the host reads it. (A count of checkpoints would also take the mode
    // manager's and the status poll's, which fall at other moments.)
    printer->Control("cut at MainManager 2 restart");
    CommandResult cut = driver->Execute(CMD_DOWNLOAD_MFD, "4|||");
    if (!cut.cut) why += "the cut did not come during the download; ";
    CommandResult asked = driver->Execute(CMD_DOWNLOAD_MFD, "4|||");
    if (asked.error()) {
      day->failure = "the download asked again: " + asked.failure;
      return;
    }
    again = asked.data;
    // The journal may have gained the power-failure notice meanwhile: the
    // download to match is one asked once the printer is back.
    CommandResult settled = driver->Execute(CMD_DOWNLOAD_MFD, "4|||");
    if (settled.error()) {
      day->failure = "the download after the recovery: " + settled.failure;
      return;
    }
    whole = settled.data;
    const std::string path = printer->File("sample.mfd");
    if (!velqara_sim::WriteWholeFile(path, again) || VelqValidate(path.c_str(), key.c_str()) != 0) {
      why += "the download asked again does not validate; ";
    }
  });
  ASSERT_EQ("", run.failure) << run.log;
  EXPECT_EQ("", why) << run.log;
  const size_t date = whole.find("<Data>");
  ASSERT_NE(std::string::npos, date);
  EXPECT_EQ(whole.substr(0, date), again.substr(0, date)) << "the journal download over " << span
                                                           << " checkpoints";
  EXPECT_EQ(whole.size(), again.size());
}

// A TDM download cut by the power at the executor's checkpoint inside it,
// as a day script asks for it: after the power-on the poll answers the
// stream's error instead of an error-free last package, and the driver
// asks for the download again and saves the whole container, which
// validates and is as long as one asked for once the printer is back.
TEST(PowerCutSweepTest, ATdmDownloadCutIsAnsweredWithItsErrorAndAskedAgain) {
  const std::vector<Step> receipt(std::begin(kWindow), std::begin(kWindow) + 8);
  std::string saved, settled, cut_at;
  const DayRun run = RunDay(receipt, std::vector<uint32_t>(receipt.size(), 0),
                            [&](LoopHarness* printer, PosDriver* driver, DayRun* day) {
    const std::string before = printer->Control("last cut");
    printer->Control("cut at MainManager 2 restart");
    velqara_sim::DayScript script(
        driver, [printer](const std::string& line) { return printer->Control(line); },
        printer->dir(), nullptr);
    std::string error;
    if (!script.RunLine("download tdm 3|||", &error)) {
      day->failure = "the download: " + error;
      return;
    }
    cut_at = printer->Control("last cut");
    if (cut_at == before) day->failure = "the cut did not come during the download";
    saved = ReadWholeFile(printer->File("sample.tdm"));
    std::string key = ReadWholeFile(printer->File("sample_key.txt"));
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    if (VelqValidate(printer->File("sample.tdm").c_str(), key.c_str()) != 0) {
      day->failure = "the saved container does not validate";
    }
    CommandResult again = driver->Execute(CMD_DOWNLOAD_TDM, "3|||");
    if (again.error()) day->failure = "the download after the recovery: " + again.failure;
    settled = again.data;
  });
  ASSERT_EQ("", run.failure) << run.log;
  EXPECT_NE(std::string::npos, run.log.find("asked again")) << run.log;
  EXPECT_EQ(std::string::npos, run.log.find("tbr=0 \n<- ")) << "no empty last package taken";
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(settled.size(), saved.size()) << cut_at;
  EXPECT_EQ(0u, saved.find("<MF>"));
  EXPECT_NE(std::string::npos, saved.find("</MT>"));
}

// A CF-e XML reading cut by the power at the executor's checkpoint inside
// it, once its first package is made: after the power-on the poll answers
// the reading's error instead of an error-free last package, and the
// driver asks for the reading again and gets it whole, as an uncut one.
TEST(PowerCutSweepTest, ACfeXmlReadingCutIsAnsweredWithItsErrorAndAskedAgain) {
  const std::vector<Step> receipt(std::begin(kWindow), std::begin(kWindow) + 8);
  std::string whole, again, cut_at;
  const DayRun run = RunDay(receipt, std::vector<uint32_t>(receipt.size(), 0),
                            [&](LoopHarness* printer, PosDriver* driver, DayRun* day) {
    const CommandResult uncut = driver->Execute(CMD_LEITURA_CUPOM_FISCAL_XML, "2|1|1|");
    if (uncut.error() || uncut.data.find("<xProd>CAFE</xProd>") == std::string::npos) {
      day->failure = "the uncut reading: " + uncut.failure;
      return;
    }
    whole = uncut.data;
    const std::string before = printer->Control("last cut");
    printer->Control("cut at MainManager 2 restart");
    const CommandResult cut = driver->Execute(CMD_LEITURA_CUPOM_FISCAL_XML, "2|1|1|");
    cut_at = printer->Control("last cut");
    if (cut_at == before) day->failure = "the cut did not come during the reading";
    if (cut.error()) day->failure = "the reading asked again: " + cut.failure;
    again = cut.data;
  });
  ASSERT_EQ("", run.failure) << run.log;
  EXPECT_NE(std::string::npos, run.log.find("asked again")) << run.log;
  EXPECT_EQ(whole, again) << cut_at;
}

// A fiscal-memory download cut at the host's poll for one of its packages:
// early, while the command may still be finishing its first package, or
// later, the printer idle between packages (which are never sealed, so the
// power-on finds an earlier one current). The next poll then ends the
// stream with its error, or the resumed command goes on; either way the
// driver's download is whole, never left waiting on WAK.
TEST(PowerCutSweepTest, AFiscalMemoryDownloadCutAtAnyOfItsPollsEndsWhole) {
  const std::vector<Step> receipt(std::begin(kWindow), std::begin(kWindow) + 8);
  const uint32_t polls[] = {2, 3, 4, 7, 12};
  std::string whole, why;
  std::vector<std::string> downloads;
  const DayRun run = RunDay(receipt, std::vector<uint32_t>(receipt.size(), 0),
                            [&](LoopHarness* printer, PosDriver* driver, DayRun* day) {
    const CommandResult first = driver->Execute(CMD_DOWNLOAD_MF, "3|||");
    if (first.error() || first.packages <= 12) {
      day->failure = "the whole download: " + first.failure + " in " +
                     std::to_string(first.packages) + " packages";
      return;
    }
    for (uint32_t poll : polls) {
      const std::string before = printer->Control("last cut");
      printer->Control("cut at Dispatch " + std::to_string(poll) + " restart");
      const CommandResult cut = driver->Execute(CMD_DOWNLOAD_MF, "3|||");
      const std::string at = "cut at poll " + std::to_string(poll) + ": ";
      if (printer->Control("last cut") == before) why += at + "it did not come; ";
      if (cut.error()) {
        why += at + "\"" + cut.failure + "\" CAT " + std::to_string(cut.cat) + "; ";
      } else {
        downloads.push_back(cut.data);
      }
    }
    // Asked once the printer is back: the image a whole download holds.
    const CommandResult settled = driver->Execute(CMD_DOWNLOAD_MF, "3|||");
    if (settled.error()) day->failure = "the download after the cuts: " + settled.failure;
    whole = settled.data;
  });
  ASSERT_EQ("", run.failure) << run.log;
  EXPECT_EQ("", why) << run.log;
  const size_t date = whole.find("<Data>");
  ASSERT_NE(std::string::npos, date);
  for (const std::string& download : downloads) {
    EXPECT_EQ(whole.substr(0, date), download.substr(0, date));
    EXPECT_EQ(whole.size(), download.size());
  }
}


}  // namespace
