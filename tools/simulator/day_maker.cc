#include "simulator/day_maker.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "commands/command_codes.h"
#include "foundation/rtc_time.h"

namespace velqara_sim {

namespace {

// Records the generator journals for the printer's own doings: a live
// printer makes them itself (the business day opened at its first command,
// the CF-e signature at a receipt's close or cancellation, and on the first
// day of a month the reading of the month gone by and the storing of the
// new one, both before the day's first command).
bool MadeByThePrinter(int code) {
  return code == CMD_ALTERA_STATUS_JORNADA || code == CMD_GRAVA_ASSINATURA_CFE_INTERNO ||
         code == CMD_LEITURA_MF || code == CMD_ATUALIZA_MES_ANO_ATUAL;
}

// Writes or reads all of `size` bytes; false on failure or early end.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The generator's run, in a child process of its own (the generator takes
// the process's fiscal-memory volume and crypto chip), its files written
// into a private directory and removed; its commands come back through a
// pipe: time, code, COO, parameter length, parameters.
bool RunGenerator(velqara_sample::SampleOptions options,
                  std::vector<velqara_sample::SampleCommand>* commands, std::string* error) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    *error = "cannot make a pipe";
    return false;
  }
  fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    *error = "cannot fork";
    return false;
  }
  if (child == 0) {
    close(pipe_fds[0]);
    const int out = pipe_fds[1];
    const char* base = getenv("TMPDIR");
    std::string dir = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                      "/velqara-day.XXXXXX";
    if (mkdtemp(&dir[0]) == nullptr) _exit(3);
    bool sent = true;
    options.onCommand = [out, &sent](const velqara_sample::SampleCommand& command) {
      const uint32_t head[4] = {command.time, static_cast<uint32_t>(command.code), command.coo,
                                static_cast<uint32_t>(command.params.size())};
      sent = sent && WriteAll(out, head, sizeof head) &&
             WriteAll(out, command.params.data(), command.params.size());
    };
    velqara_sample::SampleFiles files;
    std::string failure;
    const bool ok = velqara_sample::WriteSample(options, dir, &files, &failure);
    for (const char* name : {"sample.mf", "sample.mfd", "sample.tdm", "sample_key.txt"}) {
      unlink((dir + "/" + name).c_str());
    }
    rmdir(dir.c_str());
    // The generator's message ends the stream: code 0.
    const uint32_t end[4] = {0, 0, 0, static_cast<uint32_t>(failure.size())};
    sent = sent && WriteAll(out, end, sizeof end) && WriteAll(out, failure.data(), failure.size());
    _exit(ok && sent ? 0 : 1);
  }
  close(pipe_fds[1]);
  bool whole = false;
  std::string failure;
  for (;;) {
    uint32_t head[4];
    if (!ReadAll(pipe_fds[0], head, sizeof head) || head[3] > (1u << 20)) break;
    std::string params(head[3], '\0');
    if (head[3] > 0 && !ReadAll(pipe_fds[0], &params[0], head[3])) break;
    if (head[1] == 0) {
      failure = params;
      whole = true;
      break;
    }
    commands->push_back(velqara_sample::SampleCommand{head[0], static_cast<int>(head[1]), params,
                                                      head[2]});
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (whole && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *error = failure.empty() ? "the generator failed" : failure;
  return false;
}

class Script {
 public:
  void Comment(const std::string& text) { text_ += "# " + text + "\n"; }
  void Line(const std::string& line) { text_ += line + "\n"; }
  void Clock(uint32_t seconds) { Line("! clock " + ClockText(seconds)); }
  void Command(int code, const std::string& params) {
    Line(std::to_string(code) + " " + Escaped(params));
  }
  // A paper cut, after which the printer's executor has its idle turn (the
  // business day's and the month's own steps); a printer that has just
  // blocked itself refuses it. A simulator answers a clock moved forward
  // once its printer has had that turn, so a script needs none; the line
  // stays for the simulators that answered at once.
  void IdleTurn() { Line("-" + std::to_string(CMD_ACIONA_GUILHOTINA)); }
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
  out->Comment("Past 02:00 of the next morning (an idle turn lets the printer see the hour)");
  out->Comment("a receipt is refused; the Z reduction is taken.");
  out->Clock(next.Seconds());
  out->IdleTurn();
  out->Line("-" + std::to_string(CMD_ABRE_CUPOM) + " |||");
  out->Clock(next.Seconds() + 60);
  out->Command(CMD_REDUCAO_Z, "||0|");
}

// "DDMMYYYY|hhmmss" of printer-clock seconds, as commands take a moment.
std::string DateTimeParams(uint32_t seconds) {
  const std::string t = ClockText(seconds);  // YYYY-MM-DD HH:MM:SS
  return t.substr(8, 2) + t.substr(5, 2) + t.substr(0, 4) + "|" + t.substr(11, 2) +
         t.substr(14, 2) + t.substr(17, 2);
}

// A logical intervention on the maker's authorisation: entered, the clock
// set a minute forward in it, left.
bool Intervention(const std::string& maker_key, uint32_t at, Script* out, std::string* error) {
  const std::string authorisation = InterventionAuthorisation(maker_key, at, error);
  if (authorisation.empty()) return false;
  out->Comment("A logical intervention on the maker's signed authorisation: the clock adjusted in it.");
  out->Clock(at);
  out->Command(CMD_ENTRADA_MIL, DateTimeParams(at) + "| |" + authorisation + "|");
  out->Clock(at + 30);
  out->Command(CMD_AJUSTA_RELOGIO, DateTimeParams(at + 90) + "| |");
  out->Clock(at + 120);
  out->Command(CMD_SAIDA_MIL, "");
  return true;
}

// The first morning of the next month: the printer's idle turn (after a
// paper cut) reads the fiscal memory of the month gone by itself.
// Returns the time of its last command.
uint32_t MonthChange(uint32_t last, Script* out) {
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
  out->Comment("A new month: an idle turn prints the reading of the month gone by.");
  out->Clock(first.Seconds());
  out->IdleTurn();
  out->Clock(first.Seconds() + 5);
  out->IdleTurn();
  return first.Seconds() + 5;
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

std::string InterventionAuthorisation(const std::string& pem_path, uint32_t start,
                                      std::string* error) {
  // The block the printer reads: tag, software version, serial number and
  // CNPJ (any), deadline, CRO (any), and the commands allowed.
  unsigned char block[128] = {};
  memcpy(block, "VQINTERV00", 10);  // the host's port
  memcpy(block + 10, "010", 3);
  memcpy(block + 13, "***", 3);
  memcpy(block + 33, "***", 3);
  RtcAbsoluteTime deadline;
  deadline = start + 86400u;
  char text[32] = {};
  deadline.ToStrDateTime(text);  // dd/mm/yyyy hh:mm:ss
  memcpy(block + 47, text, 19);
  block[66] = 0xFF;
  block[67] = 0xFF;
  block[68] = 1;
  block[69] = static_cast<unsigned char>(CMD_AJUSTA_RELOGIO >> 8);
  block[70] = static_cast<unsigned char>(CMD_AJUSTA_RELOGIO & 0xFF);

  FILE* file = fopen(pem_path.c_str(), "r");
  EVP_PKEY* key = file == nullptr ? nullptr : PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
  if (file != nullptr) fclose(file);
  unsigned char signature[128];
  size_t size = sizeof signature;
  EVP_PKEY_CTX* context = key == nullptr ? nullptr : EVP_PKEY_CTX_new(key, nullptr);
  const bool signed_ok = context != nullptr && EVP_PKEY_sign_init(context) > 0 &&
                         EVP_PKEY_CTX_set_rsa_padding(context, RSA_NO_PADDING) > 0 &&
                         EVP_PKEY_sign(context, signature, &size, block, sizeof block) > 0 &&
                         size == sizeof signature;
  EVP_PKEY_CTX_free(context);
  EVP_PKEY_free(key);
  if (!signed_ok) {
    *error = pem_path + ": the maker's key cannot sign";
    return std::string();
  }
  std::string hex;
  for (unsigned char c : signature) {
    char digits[3];
    snprintf(digits, sizeof digits, "%02x", c);
    hex += digits;
  }
  return hex;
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
    if (command.code == CMD_ALTERA_STATUS_JORNADA) {
      // Where the generator opens the business day the printer opens it
      // itself, at the idle turn after a command: a paper cut gives it one
      // before the day's first document.
      out.Clock(command.time);
      out.IdleTurn();
      continue;
    }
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
  if (options.live_only) {
    const uint32_t morning = MonthChange(commands.back().time, &out);
    if (!options.maker_key.empty() && !Intervention(options.maker_key, morning + 60, &out, error)) {
      return false;
    }
  }
  out.Comment("The downloads, beside sample_key.txt.");
  out.Line("download mf 3|||");
  out.Line("download mfd 4|||");
  out.Line("download tdm 3|||");
  *script = out.text();
  return true;
}

}  // namespace velqara_sim
