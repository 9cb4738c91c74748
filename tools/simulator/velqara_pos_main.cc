// velqara-pos: plays the point-of-sale program against the printer
// simulator. It runs a day script (simulator/day_script.h; every line form,
// command code, parameter and answer field in
// simulator/day_script_reference.md) over the simulator's port and control
// socket.
//
//   velqara-pos [--port PATH] [--control PATH] [--log FILE] [--verbose]
//               [--wait SECONDS] DIR SCRIPT
//   velqara-pos --help | --version
//
// DIR is the simulator's directory: the port is DIR/ttyECF, the control
// socket DIR/control, and downloads and readings given as data are written
// into DIR beside sample_key.txt. SCRIPT "-" reads standard input. The
// whole script is read and checked first: a line of the wrong form is
// reported with its number and nothing is sent. A printer that does not
// answer synchronisation for SECONDS (--wait, 60 by default, at most 3600),
// or answers WAK (busy) for that long in a row, is given up: the line
// fails, with the printer's last answer.
//
// Standard output: one line per request line run (what was asked, what came
// back, the files written), then the summary (lines run, refused, documents
// and downloads written). The frame-by-frame log goes to FILE (--log,
// appended) and, with --verbose, to standard output. Everything written is
// UTF-8: the printer's Windows-1252 texts converted, the bytes of frames
// and replies as printable ASCII and \xHH escapes.
//
// Exit status 0 when every line ran, 1 when one failed, 2 on a usage error,
// a script of the wrong form or a set-up error (nothing sent).
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "simulator/command_line.h"
#include "simulator/day_script.h"
#include "simulator/pos_driver.h"

namespace {

const char* const kProgram = "velqara-pos";

const char kUsage[] =
    "Usage: velqara-pos [--port PATH] [--control PATH] [--log FILE] [--verbose]\n"
    "                   [--wait SECONDS] DIR SCRIPT\n"
    "Runs the day script SCRIPT (\"-\": standard input) on the printer simulator\n"
    "of DIR (velqara-printer-sim DIR), as a point-of-sale program: one request a\n"
    "line. Prints one line per request (\"LINE: REQUEST -> ANSWER\": what came\n"
    "back and the files written), then a summary. Downloads and readings given\n"
    "as data are written into DIR. The whole script is checked before anything\n"
    "is sent.\n"
    "\n"
    "  --port PATH      the printer's port (default DIR/ttyECF)\n"
    "  --control PATH   the simulator's control socket (default DIR/control)\n"
    "  --log FILE       append the frame-by-frame log to FILE\n"
    "  --verbose        print the frame-by-frame log on standard output too\n"
    "  --wait SECONDS   give up on a printer that does not answer, or answers\n"
    "                   only that it is busy (WAK), for SECONDS (1 to 3600;\n"
    "                   default 60)\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "Script lines: \"CODE PARAMS\" a command (\"-CODE ...\" when its error reply is\n"
    "expected), \"download mf|mfd|tdm PARAMS\", \"status\", \"sync\", \"! REQUEST\" a\n"
    "control request (\"! help\" lists them), \"# ...\" a comment. Every line form,\n"
    "command code with its parameters, control request and answer field:\n"
    "  " VELQARA_SCRIPT_REFERENCE "\n"
    "Exit status: 0 every line ran, 1 a line failed, 2 a usage error, a wrong\n"
    "script line or no printer (nothing sent).\n";

constexpr long kMaxWaitSeconds = 3600;

// A stream that writes to two others (the log file and standard output).
struct Pair {
  FILE* first;
  FILE* second;
};

ssize_t WriteBoth(void* cookie, const char* bytes, size_t size) {
  const Pair* pair = static_cast<const Pair*>(cookie);
  const bool ok = fwrite(bytes, 1, size, pair->first) == size &&
                  fwrite(bytes, 1, size, pair->second) == size;
  fflush(pair->second);
  return ok ? static_cast<ssize_t>(size) : -1;
}

struct Options {
  std::string port_path, control_path, log_path;
  bool verbose = false;
  long wait_seconds = 60;
  std::string dir, script_path;
};

// The options and operands; -1 when they are right, else the exit status
// (0 after --help or --version).
int ParseArguments(int argc, char** argv, Options* options) {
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
    } else if (arg == "--verbose") {
      options->verbose = true;
    } else if (arg == "--port" || arg == "--control" || arg == "--log" || arg == "--wait") {
      if (i + 1 >= argc) return velqara_sim::UsageError(kProgram, arg + " needs a value");
      const std::string value = argv[++i];
      if (value.empty()) {
        return velqara_sim::UsageError(kProgram,
                                       velqara_sim::BadValue(arg, value, "a path is never empty"));
      }
      if (arg == "--port") {
        options->port_path = value;
      } else if (arg == "--control") {
        options->control_path = value;
      } else if (arg == "--log") {
        options->log_path = value;
      } else if (!velqara_sim::WholeNumber(value.c_str(), 1, kMaxWaitSeconds,
                                           &options->wait_seconds)) {
        return velqara_sim::UsageError(
            kProgram, velqara_sim::BadValue(arg, value, "a whole number of seconds from 1 to " +
                                                            std::to_string(kMaxWaitSeconds)));
      }
    } else {
      return velqara_sim::UsageError(
          kProgram, "unknown option '" + arg +
                        "' (options: --port, --control, --log, --verbose, --wait, --help, "
                        "--version)");
    }
  }
  if (operands.size() != 2) {
    return velqara_sim::UsageError(
        kProgram, operands.size() < 2 ? "DIR and SCRIPT are needed"
                                      : "too many operands: only DIR and SCRIPT are taken");
  }
  options->dir = operands[0];
  options->script_path = operands[1];
  if (options->port_path.empty()) options->port_path = options->dir + "/ttyECF";
  if (options->control_path.empty()) options->control_path = options->dir + "/control";
  return -1;
}

// The whole script, its form checked; false (the reasons on stderr) when
// it cannot be read or a line is of the wrong form.
bool ReadCheckedScript(const std::string& path, std::vector<std::string>* lines) {
  FILE* script = path == "-" ? stdin : fopen(path.c_str(), "r");
  if (script == nullptr) {
    fprintf(stderr, "%s: %s: %s\n", kProgram, path.c_str(), strerror(errno));
    return false;
  }
  std::string error;
  const bool read = velqara_sim::ReadScript(script, lines, &error);
  if (script != stdin) fclose(script);
  if (!read) {
    fprintf(stderr, "%s: %s: %s\n", kProgram, path.c_str(), error.c_str());
    return false;
  }
  const std::vector<velqara_sim::ScriptProblem> problems = velqara_sim::CheckScript(*lines);
  for (const velqara_sim::ScriptProblem& problem : problems) {
    fprintf(stderr, "%s: %s:%d: %s\n", kProgram, path.c_str(), problem.line,
            velqara_sim::Utf8(problem.error).c_str());
  }
  if (!problems.empty()) {
    fprintf(stderr, "%s: nothing was sent\n", kProgram);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int parsed = ParseArguments(argc, argv, &options);
  if (parsed >= 0) return parsed;

  // The whole script, checked before anything is opened or sent.
  std::vector<std::string> lines;
  if (!ReadCheckedScript(options.script_path, &lines)) return 2;

  const int fd = velqara_sim::OpenRawTerminal(options.port_path);
  if (fd < 0) {
    const int why = errno;
    fprintf(stderr, "%s: cannot open the printer's port %s: %s\n", kProgram,
            options.port_path.c_str(), strerror(why));
    if (why == ENOENT) {
      fprintf(stderr, "%s: is the simulator running? (velqara-printer-sim %s)\n", kProgram,
              options.dir.c_str());
    }
    return 2;
  }
  FILE* log_file = options.log_path.empty() ? nullptr : fopen(options.log_path.c_str(), "a");
  if (!options.log_path.empty() && log_file == nullptr) {
    fprintf(stderr, "%s: %s: %s\n", kProgram, options.log_path.c_str(), strerror(errno));
    close(fd);
    return 2;
  }
  // The frame-by-frame log: the file, standard output, both or neither.
  Pair both = {log_file, stdout};
  FILE* log = log_file != nullptr ? log_file : options.verbose ? stdout : nullptr;
  if (log_file != nullptr && options.verbose) {
    log = fopencookie(&both, "w", cookie_io_functions_t{nullptr, WriteBoth, nullptr, nullptr});
    if (log == nullptr) log = log_file;
  }
  velqara_sim::DescriptorPort port(fd);
  velqara_sim::Limits limits;
  limits.sync_wait_ms = static_cast<int>(options.wait_seconds * 1000);
  limits.busy_wait_ms = limits.sync_wait_ms;
  velqara_sim::PosDriver driver(&port, log, limits);
  const std::string control_path = options.control_path;
  velqara_sim::DayScript day(
      &driver,
      [&control_path](const std::string& line) {
        std::string error;
        std::string answer = velqara_sim::ControlRequest(control_path, line, &error);
        return error.empty() ? answer : "error " + error;
      },
      options.dir, log, stdout);
  std::string error;
  const int failed = day.RunLines(lines, &error);
  close(fd);
  if (log != nullptr && log != stdout) fclose(log);
  if (log_file != nullptr && log != log_file) fclose(log_file);
  std::string summary = day.Summary();
  if (failed != 0) summary += ", stopped at line " + std::to_string(failed);
  printf("%s\n", summary.c_str());
  const bool summary_written = fflush(stdout) == 0;
  if (failed != 0) {
    fprintf(stderr, "%s: %s:%d: %s\n", kProgram, options.script_path.c_str(), failed,
            velqara_sim::Utf8(error).c_str());
    return 1;
  }
  return summary_written ? 0 : 1;
}
