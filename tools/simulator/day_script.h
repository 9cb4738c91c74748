// A day at the point of sale as a text script, one request per line:
//
//   # a comment (blank lines too are skipped)
//   2 1|7891234567895|COCA 2L|...     a command: its code (one the
//                                     printer knows), a space, its
//                                     parameters (\xHH for any byte, \\)
//   -7                                a command whose error reply is expected
//                                     (any code from 1 to 510)
//   download mf 0|1|999|              a download (mf, mfd or tdm): command
//                                     103, 104 or 105, its data written to
//                                     sample.mf, sample.mfd or sample.tdm
//   status                            a status poll
//   sync                              synchronisation requests until the
//                                     printer answers one
//   ! cut at 3                        a request to the simulator's control
//                                     socket, its answer logged
//
// A whole script is read and every line's form checked before the first
// line runs: a script with a wrong line sends nothing. A command line stops
// the script when it gets no reply, or an error reply that its line did not
// expect. Every line run is logged before its answers; every error reply is
// logged as "   refused: CAT c RET0 r: TEXT" with the text of the
// printer's error table (Windows-1252, as the log's other texts), and the
// same words stop a script. The text of a reading given as data (X reading
// 20, fiscal-memory reading 22) is written beside the downloads as
// reading_x_LINE.txt or reading_mf_LINE.txt, LINE the script's line.
#ifndef VELQARA_TOOLS_SIMULATOR_DAY_SCRIPT_H_
#define VELQARA_TOOLS_SIMULATOR_DAY_SCRIPT_H_

#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "simulator/pos_driver.h"

namespace velqara_sim {

// A line whose form is wrong: its number (1-based) and why.
struct ScriptProblem {
  int line;
  std::string error;
};

// Every line of `script` (without its line end); false, with *error, when
// the stream cannot be read.
bool ReadScript(FILE* script, std::vector<std::string>* lines, std::string* error);

// The form of one line: what it would be refused for before anything is
// sent; "" when it can run.
std::string CheckLine(const std::string& line);
// The lines of a script whose form is wrong, in order (none: every line
// can run).
std::vector<ScriptProblem> CheckScript(const std::vector<std::string>& lines);

// "CAT c RET0 r: TEXT" of an error reply, with "; detail N: TEXT" when its
// RET2-RET3 name a detail: the texts of the printer's error table
// (Windows-1252); for the pair that stands for many codes, no text.
std::string RefusalText(uint8_t cat, const uint8_t ret[4]);

class DayScript {
 public:
  // `control` answers a control request (null: control lines fail);
  // downloads are written in `download_dir`. The driver and the log are not
  // owned.
  DayScript(PosDriver* driver, std::function<std::string(const std::string&)> control,
            const std::string& download_dir, FILE* log);

  // Checks and runs one line, the next line of the script; false (and
  // *error set) when the script must stop.
  bool RunLine(const std::string& line, std::string* error);
  // Checks every line, then runs them until one fails: the number of the
  // first line whose form is wrong (nothing run) or of the line that
  // failed (1-based), or 0 when all ran.
  int RunLines(const std::vector<std::string>& lines, std::string* error);
  // RunLines on every line of `script` (-1 when it cannot be read).
  int Run(FILE* script, std::string* error);

 private:
  bool Download(const std::string& kind, const std::string& params, std::string* error);
  // Writes the text of a reading given as data beside the downloads.
  bool SaveReading(int code, const std::string& text, std::string* error);
  void LogRefusal(const CommandResult& result);

  PosDriver* driver_;
  std::function<std::string(const std::string&)> control_;
  std::string download_dir_;
  FILE* log_;
  int lines_run_ = 0;  // the number of the line being run
};

// The bytes of a parameter text with its \xHH and \\ escapes resolved;
// false for a broken escape.
bool Unescape(const std::string& text, std::string* bytes);

// Writes `bytes` to `path` through a private temporary file beside it,
// renamed over the path once whole; false on any failure (nothing left).
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// Sends one line to a control socket and returns its one-line answer
// (without the newline); "" and *error set when the socket cannot be used.
std::string ControlRequest(const std::string& socket_path, const std::string& line,
                           std::string* error);

}  // namespace velqara_sim

#endif  // VELQARA_TOOLS_SIMULATOR_DAY_SCRIPT_H_
