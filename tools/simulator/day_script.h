// A day at the point of sale as a text script, one request per line (every
// form, command code, parameter and answer field: day_script_reference.md
// beside this file):
//
//   # a comment (blank lines too are skipped)
//   2 1|7891234567895|COCA 2L|...     a command: its code (one the
//                                     printer knows), a space, its
//                                     parameters (\xHH for any byte, \\)
//   -7                                a command whose error reply is expected
//                                     (any code from 1 to 510)
//   download mf 3|||                  a download (mf, mfd or tdm): command
//                                     103, 104 or 105, its data written to
//                                     sample.mf, sample.mfd or sample.tdm
//   status                            a status poll
//   sync                              synchronisation requests until the
//                                     printer answers one
//   ! cut at 3                        a request to the simulator's control
//                                     socket ("! help" lists them)
//
// A whole script is read and every line's form checked before the first
// line runs: a script with a wrong line sends nothing. A command line stops
// the script when it gets no reply, or an error reply that its line did not
// expect. The text of a reading given as data (X reading 20, fiscal-memory
// reading 22) is written beside the downloads as reading_x_LINE.txt or
// reading_mf_LINE.txt, LINE the script's line.
//
// Two outputs, each optional:
//   the report: one line per request line run, "LINE: REQUEST -> ANSWER",
//     the answer being what came back ("ok", the reply's text, a refusal
//     with its texts, a status package's fields, a control answer) and the
//     files written; then, from Summary, the count of lines run, refused,
//     documents (readings) and downloads written;
//   the log: each request line, then every frame and answer of the driver
//     (PosDriver), and "   refused: ...", "   control: ..." and
//     "   PATH: N bytes" lines.
// Both are UTF-8 text: the printer's Windows-1252 texts converted, the
// bytes of frames and replies as printable ASCII and \xHH escapes.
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
// RET2-RET3 name a detail. TEXT is the printer's error table's
// (Windows-1252) for the code of the pair, or, where the table has none, a
// text of this tool's own: for an invalid parameter, for the pair that
// stands for the codes told by their detail, and for a pair or a detail
// the table does not know. A detail N of 1 to 21 is the code 128 + N; any
// other N that is a code of the table is that code.
std::string RefusalText(uint8_t cat, const uint8_t ret[4]);

// Windows-1252 text as UTF-8 (the bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D,
// which have no character, as '?').
std::string Utf8(const std::string& windows1252);

// The fields of a reply package as the report shows them:
// "seq=S cmd=C cat=A ret=R0,R1,R2,R3 tbr=N", then ": " and what they say
// (the status bits of a success, the refusal's texts of an error; UTF-8).
std::string AnswerText(const CommandResult& result);

class DayScript {
 public:
  // `control` answers a control request (null: control lines fail);
  // downloads are written in `download_dir`. The driver, the log and the
  // report (each may be null) are not owned.
  DayScript(PosDriver* driver, std::function<std::string(const std::string&)> control,
            const std::string& download_dir, FILE* log, FILE* report = nullptr);

  // Checks and runs one line, the next line of the script; false (and
  // *error set) when the script must stop.
  bool RunLine(const std::string& line, std::string* error);
  // Checks every line, then runs them until one fails: the number of the
  // first line whose form is wrong (nothing run) or of the line that
  // failed (1-based), or 0 when all ran.
  int RunLines(const std::vector<std::string>& lines, std::string* error);
  // RunLines on every line of `script` (-1 when it cannot be read).
  int Run(FILE* script, std::string* error);

  // "N lines run, R refused, D documents written, W downloads written" of
  // the lines run so far (comments and blank lines are not counted; a
  // refusal counts whether it was expected or not).
  std::string Summary() const;
  int requests_run() const { return requests_run_; }
  int refused() const { return refused_; }
  int documents() const { return documents_; }
  int downloads() const { return downloads_; }

 private:
  // Each runs one parsed line: true when the script goes on; *answer is
  // the report's answer, *error why the script stops.
  bool RunControl(const std::string& request, std::string* answer, std::string* error);
  bool RunSync(std::string* answer, std::string* error);
  bool RunStatus(std::string* answer, std::string* error);
  bool RunCommand(int code, bool error_expected, const std::string& params, std::string* answer,
                  std::string* error);
  bool Download(const std::string& kind, const std::string& params, std::string* answer,
                std::string* error);
  // Writes the text of a reading given as data beside the downloads; *path
  // the file written ("" for a reading that gave no text).
  bool SaveReading(int code, const std::string& text, std::string* path, std::string* error);
  void LogRefusal(const CommandResult& result);
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  PosDriver* driver_;
  std::function<std::string(const std::string&)> control_;
  std::string download_dir_;
  FILE* log_;
  FILE* report_;
  int lines_run_ = 0;  // the number of the line being run
  int requests_run_ = 0;
  int refused_ = 0;
  int documents_ = 0;
  int downloads_ = 0;
};

// The bytes of a parameter text with its \xHH and \\ escapes resolved;
// false for a broken escape.
bool Unescape(const std::string& text, std::string* bytes);

// Writes `bytes` to `path` through a private temporary file beside it,
// flushed to the disk, renamed over the path once whole, and the folder
// flushed (foundation/durable_rename.h): when it answers true the file is
// kept across a host's power loss. False on any failure (nothing left).
// The simulator's state files (its clock, its fiscal memory) are saved by
// it.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// How long a control request waits for its answer.
constexpr int kControlAnswerWaitMs = 180000;

// Sends one line to a control socket and returns its one-line answer
// (without the newline), never empty unless the peer answered an empty
// line; "" and *error set when the socket cannot be used or no whole line
// came within kControlAnswerWaitMs (silence, the connection's end).
std::string ControlRequest(const std::string& socket_path, const std::string& line,
                           std::string* error);

}  // namespace velqara_sim

#endif  // VELQARA_TOOLS_SIMULATOR_DAY_SCRIPT_H_
