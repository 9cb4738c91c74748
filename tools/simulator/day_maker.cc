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

// What only a live printer does, in the last day after its receipts,
// starting after the `last` command the generator ran there: a non-fiscal receipt, a receipt paid by card
// with its voucher and the voucher's reversal, an X reading and a
// fiscal-memory reading given as data instead of printed.
void LiveOnlyDocuments(const velqara_sample::SampleCommand& last, Script* out) {
  uint32_t at = last.time;
  auto command = [&](int code, const std::string& params) {
    at += 2;
    out->Clock(at);
    out->Command(code, params);
  };
  out->Comment("What only a live printer does.");
  out->Comment("A non-fiscal receipt of the non-fiscal operation 3, paid in cash.");
  command(CMD_ABRE_CUPOM_NF, "|||");
  command(CMD_VENDE_ITEM_NF, "3|1500|");
  command(CMD_EFETUA_PAGAMENTO, "1|1500|1||01|");
  command(CMD_FECHA_CUPOM_NF, "0|OBRIGADO|");
  out->Comment("A receipt paid by credit card, its voucher, and the voucher reversed.");
  command(CMD_ABRE_CUPOM, "|||");
  command(CMD_VENDE_ITEM, "7896004000022|ARROZ TIPO 1 5KG|T02|UN|1|0|2390|2|A|");
  command(CMD_EFETUA_PAGAMENTO, "2|2390|1||03|");
  command(CMD_FECHA_CUPOM, "0|0|OBRIGADO|");
  command(CMD_ABRE_CCD, "1|2|1|1||||");
  command(CMD_IMPRIME_CCD_GERENCIAL, "TRANSACAO APROVADA\n|");
  command(CMD_FECHA_CCD_GERENCIAL, "0|");
  // The voucher is the third document from here.
  command(CMD_ABRE_ESTORNO_CCD, std::to_string(last.coo + 3) + "||||");
  command(CMD_FECHA_CCD_GERENCIAL, "0|");
  out->Comment("An X reading and a fiscal-memory reading streamed as data.");
  command(CMD_LEITURA_X, "1|");
  command(CMD_LEITURA_MF, "1|2|2|1|1|");
}

// The day left open past 02:00 of the next morning: the printer refuses
// any document but the Z reduction, which it then takes.
void BlockAtTwo(uint32_t z_time, Script* out) {
  RtcAbsoluteTime day;
  day = z_time;
  char date[16] = {};
  day.ToStrDate(date);  // dd/mm/yyyy of the movement
  RtcAbsoluteTime next;
  next.Set((date[0] - '0') * 10 + (date[1] - '0'), (date[3] - '0') * 10 + (date[4] - '0'),
           atoi(date + 6), 2, 5, 0);
  next = next.Seconds() + 86400u;
  out->Comment("Past 02:00 of the next morning (the paper cut lets the printer see the hour)");
  out->Comment("a receipt is refused; the Z reduction is taken.");
  out->Clock(next.Seconds());
  out->Command(CMD_ACIONA_GUILHOTINA, "");
  out->Line("-" + std::to_string(CMD_ABRE_CUPOM) + " |||");
  out->Clock(next.Seconds() + 60);
  out->Command(CMD_REDUCAO_Z, "||0|");
}

// The first morning of the next month: the printer's idle turn (after a
// paper cut) reads the fiscal memory of the month gone by itself.
void MonthChange(uint32_t last, Script* out) {
  RtcAbsoluteTime day;
  day = last;
  char date[16] = {};
  day.ToStrDate(date);  // dd/mm/yyyy
  int month = (date[3] - '0') * 10 + (date[4] - '0');
  int year = atoi(date + 6);
  if (++month > 12) {
    month = 1;
    ++year;
  }
  RtcAbsoluteTime first;
  first.Set(1, month, year, 8, 0, 0);
  out->Comment("A new month: its first idle turn prints the reading of the month gone by.");
  out->Clock(first.Seconds());
  out->Command(CMD_ACIONA_GUILHOTINA, "");
  out->Clock(first.Seconds() + 5);
  out->Command(CMD_ACIONA_GUILHOTINA, "");
}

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
  out.Comment("A paper cut: after it the printer's idle turn stores the month, the journal's");
  out.Comment("first record, before the first document.");
  out.Command(CMD_ACIONA_GUILHOTINA, "");
  // The live-only documents go before the last day's closing withdrawal,
  // and its Z reduction after the 02:00 block of the next morning.
  size_t closing = commands.size();
  for (size_t i = 0; i < commands.size(); ++i) {
    if (commands[i].code == CMD_SANGRIA && commands[i].params.compare(0, 2, "2|") == 0) {
      closing = i;
    }
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    const velqara_sample::SampleCommand& command = commands[i];
    if (MadeByThePrinter(command.code)) continue;
    if (options.live_only && i == closing) LiveOnlyDocuments(commands[i - 1], &out);
    if (options.live_only && i > closing && command.code == CMD_REDUCAO_Z &&
        i + 1 == commands.size()) {
      BlockAtTwo(command.time, &out);
      continue;
    }
    out.Clock(command.time);
    out.Command(command.code, command.params);
    if (options.live_only && command.code == CMD_INSERE_MEIO_PAGAMENTO) {
      out.Comment("A non-fiscal operation for the non-fiscal receipt.");
      out.Command(CMD_INSERE_OPNF, "3|DOACAO|E|");
    }
  }
  out.Comment("The downloads, beside sample_key.txt.");
  out.Line("download mf 3|||");
  out.Line("download mfd 4|||");
  out.Line("download tdm 3|||");
  if (options.live_only) MonthChange(commands.back().time, &out);
  *script = out.text();
  return true;
}

}  // namespace velqara_sim
