// A day at the point of sale as a text script, one request per line:
//
//   # a comment (blank lines too are skipped)
//   2 1|7891234567895|COCA 2L|...     a command: its code, a space, its
//                                     parameters (\xHH for any byte, \\)
//   -7                                a command whose error reply is expected
//   download mf 0|1|999|              a download (mf, mfd or tdm): command
//                                     103, 104 or 105, its data written to
//                                     sample.mf, sample.mfd or sample.tdm
//   status                            a status poll
//   sync                              synchronisation requests until the
//                                     printer answers one
//   ! cut at 3                        a request to the simulator's control
//                                     socket, its answer logged
//
// A command line stops the script when it gets no reply, or an error reply
// that its line did not expect. Every line run is logged before its answers.
#ifndef VELQARA_TOOLS_SIMULATOR_DAY_SCRIPT_H_
#define VELQARA_TOOLS_SIMULATOR_DAY_SCRIPT_H_

#include <stdio.h>

#include <functional>
#include <string>

#include "simulator/pos_driver.h"

namespace velqara_sim {

class DayScript {
 public:
  // `control` answers a control request (null: control lines fail);
  // downloads are written in `download_dir`. The driver and the log are not
  // owned.
  DayScript(PosDriver* driver, std::function<std::string(const std::string&)> control,
            const std::string& download_dir, FILE* log);

  // Runs one line; false (and *error set) when the script must stop.
  bool RunLine(const std::string& line, std::string* error);
  // Runs every line of `script` until one fails; the number of the line
  // that failed (1-based), or 0 when all ran.
  int Run(FILE* script, std::string* error);

 private:
  bool Download(const std::string& kind, const std::string& params, std::string* error);

  PosDriver* driver_;
  std::function<std::string(const std::string&)> control_;
  std::string download_dir_;
  FILE* log_;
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
