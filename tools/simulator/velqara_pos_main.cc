// velqara-pos: plays the point-of-sale program against the printer
// simulator. It runs a day script (simulator/day_script.h) over the
// simulator's port and control socket and logs every request and answer.
//
//   velqara-pos [--port PATH] [--control PATH] [--log FILE] [--wait SECONDS]
//               DIR SCRIPT
//   velqara-pos --help | --version
//
// DIR is the simulator's directory: the port is DIR/ttyECF, the control
// socket DIR/control, and downloads and readings given as data are written
// into DIR beside sample_key.txt. SCRIPT "-" reads standard input. The
// whole script is read and checked first: a line of the wrong form is
// reported with its number and nothing is sent. A printer that does not
// answer synchronisation for SECONDS (--wait, 60 by default, at most 3600)
// is given up: the line fails. Each error reply is logged with its
// category, return code and the text of the printer's error table.
//
// Exit status 0 when every line ran, 1 when one failed, 2 on a usage error,
// a script of the wrong form or a set-up error (nothing sent). Messages on
// standard error are UTF-8; the log keeps the printer's bytes
// (Windows-1252).
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "simulator/command_line.h"
#include "simulator/day_script.h"
#include "simulator/pos_driver.h"

namespace {

const char* const kProgram = "velqara-pos";

const char kUsage[] =
    "Usage: velqara-pos [--port PATH] [--control PATH] [--log FILE] [--wait SECONDS]\n"
    "                   DIR SCRIPT\n"
    "Runs the day script SCRIPT (\"-\": standard input) on the printer simulator\n"
    "of DIR (velqara-printer-sim DIR), as a point-of-sale program: one request a\n"
    "line, logged with every answer. Downloads and readings given as data are\n"
    "written into DIR. The whole script is checked before anything is sent.\n"
    "\n"
    "  --port PATH      the printer's port (default DIR/ttyECF)\n"
    "  --control PATH   the simulator's control socket (default DIR/control)\n"
    "  --log FILE       append the log to FILE (default: standard output)\n"
    "  --wait SECONDS   give up on a printer that does not answer for SECONDS\n"
    "                   (1 to 3600; default 60)\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "Script lines: \"CODE PARAMS\" a command (\"-CODE ...\" when its error reply is\n"
    "expected), \"download mf|mfd|tdm PARAMS\", \"status\", \"sync\", \"! REQUEST\" a\n"
    "control request, \"# ...\" a comment. Exit status: 0 every line ran, 1 a line\n"
    "failed, 2 a usage error, a wrong script line or no printer (nothing sent).\n";

constexpr long kMaxWaitSeconds = 3600;

// Windows-1252 text as UTF-8, for the terminal.
std::string Utf8(const std::string& text) {
  // 0x80-0x9F of Windows-1252 (0: undefined, shown as '?').
  static const uint16_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  for (char byte : text) {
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

}  // namespace

int main(int argc, char** argv) {
  std::string port_path, control_path, log_path;
  long wait_seconds = 60;
  std::vector<std::string> operands;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
    } else if (arg == "--help") {
      fputs(kUsage, stdout);
      return fflush(stdout) == 0 ? 0 : 1;
    } else if (arg == "--version") {
      return velqara_sim::PrintVersion(kProgram);
    } else if (arg == "--port" || arg == "--control" || arg == "--log" || arg == "--wait") {
      if (i + 1 >= argc) return velqara_sim::UsageError(kProgram, arg + " needs a value");
      const std::string value = argv[++i];
      if (value.empty()) {
        return velqara_sim::UsageError(kProgram,
                                       velqara_sim::BadValue(arg, value, "a path is never empty"));
      }
      if (arg == "--port") {
        port_path = value;
      } else if (arg == "--control") {
        control_path = value;
      } else if (arg == "--log") {
        log_path = value;
      } else if (!velqara_sim::WholeNumber(value.c_str(), 1, kMaxWaitSeconds, &wait_seconds)) {
        return velqara_sim::UsageError(
            kProgram, velqara_sim::BadValue(arg, value, "a whole number of seconds from 1 to " +
                                                            std::to_string(kMaxWaitSeconds)));
      }
    } else {
      return velqara_sim::UsageError(
          kProgram, "unknown option '" + arg +
                        "' (options: --port, --control, --log, --wait, --help, --version)");
    }
  }
  if (operands.size() != 2) {
    return velqara_sim::UsageError(
        kProgram, operands.size() < 2 ? "DIR and SCRIPT are needed"
                                      : "too many operands: only DIR and SCRIPT are taken");
  }
  const std::string dir = operands[0];
  const std::string script_path = operands[1];
  if (port_path.empty()) port_path = dir + "/ttyECF";
  if (control_path.empty()) control_path = dir + "/control";

  // The whole script, checked before anything is opened or sent.
  FILE* script = script_path == "-" ? stdin : fopen(script_path.c_str(), "r");
  if (script == nullptr) {
    fprintf(stderr, "%s: %s: %s\n", kProgram, script_path.c_str(), strerror(errno));
    return 2;
  }
  std::vector<std::string> lines;
  std::string error;
  const bool read = velqara_sim::ReadScript(script, &lines, &error);
  if (script != stdin) fclose(script);
  if (!read) {
    fprintf(stderr, "%s: %s: %s\n", kProgram, script_path.c_str(), error.c_str());
    return 2;
  }
  const std::vector<velqara_sim::ScriptProblem> problems = velqara_sim::CheckScript(lines);
  for (const velqara_sim::ScriptProblem& problem : problems) {
    fprintf(stderr, "%s: %s:%d: %s\n", kProgram, script_path.c_str(), problem.line,
            Utf8(problem.error).c_str());
  }
  if (!problems.empty()) {
    fprintf(stderr, "%s: nothing was sent\n", kProgram);
    return 2;
  }

  const int fd = velqara_sim::OpenRawTerminal(port_path);
  if (fd < 0) {
    const int why = errno;
    fprintf(stderr, "%s: cannot open the printer's port %s: %s\n", kProgram, port_path.c_str(),
            strerror(why));
    if (why == ENOENT) {
      fprintf(stderr, "%s: is the simulator running? (velqara-printer-sim %s)\n", kProgram,
              dir.c_str());
    }
    return 2;
  }
  FILE* log = log_path.empty() ? stdout : fopen(log_path.c_str(), "a");
  if (log == nullptr) {
    fprintf(stderr, "%s: %s: %s\n", kProgram, log_path.c_str(), strerror(errno));
    close(fd);
    return 2;
  }
  velqara_sim::DescriptorPort port(fd);
  velqara_sim::Limits limits;
  limits.sync_wait_ms = static_cast<int>(wait_seconds * 1000);
  velqara_sim::PosDriver driver(&port, log, limits);
  velqara_sim::DayScript day(
      &driver,
      [&control_path](const std::string& line) {
        std::string error;
        std::string answer = velqara_sim::ControlRequest(control_path, line, &error);
        return error.empty() ? answer : "error " + error;
      },
      dir, log);
  const int failed = day.RunLines(lines, &error);
  close(fd);
  if (log != stdout) fclose(log);
  if (failed != 0) {
    fprintf(stderr, "%s: %s:%d: %s\n", kProgram, script_path.c_str(), failed,
            Utf8(error).c_str());
    return 1;
  }
  return 0;
}
