// velqara-pos: plays the point-of-sale program against the printer
// simulator. It runs a day script (simulator/day_script.h) over the
// simulator's port and control socket and logs every request and answer.
//
//   velqara-pos [--port PATH] [--control PATH] [--log FILE] DIR SCRIPT
//
// DIR is the simulator's directory: the port is DIR/ttyECF, the control
// socket DIR/control, and downloads are written into DIR beside
// sample_key.txt. SCRIPT "-" reads standard input. Exit status 0 when every
// line ran, 1 when one failed, 2 on a usage or set-up error.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "simulator/day_script.h"
#include "simulator/pos_driver.h"

namespace {

int Usage() {
  fprintf(stderr, "usage: velqara-pos [--port PATH] [--control PATH] [--log FILE] DIR SCRIPT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string port_path, control_path, log_path;
  int i = 1;
  for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
    if (strcmp(argv[i], "--port") == 0) {
      port_path = argv[i + 1];
    } else if (strcmp(argv[i], "--control") == 0) {
      control_path = argv[i + 1];
    } else if (strcmp(argv[i], "--log") == 0) {
      log_path = argv[i + 1];
    } else {
      return Usage();
    }
  }
  if (argc - i != 2) return Usage();
  const std::string dir = argv[i];
  const std::string script_path = argv[i + 1];
  if (port_path.empty()) port_path = dir + "/ttyECF";
  if (control_path.empty()) control_path = dir + "/control";

  FILE* log = log_path.empty() ? stdout : fopen(log_path.c_str(), "a");
  if (log == nullptr) {
    perror(log_path.c_str());
    return 2;
  }
  FILE* script = script_path == "-" ? stdin : fopen(script_path.c_str(), "r");
  if (script == nullptr) {
    perror(script_path.c_str());
    return 2;
  }
  const int fd = velqara_sim::OpenRawTerminal(port_path);
  if (fd < 0) {
    perror(port_path.c_str());
    return 2;
  }
  velqara_sim::DescriptorPort port(fd);
  velqara_sim::PosDriver driver(&port, log);
  velqara_sim::DayScript day(
      &driver,
      [&control_path](const std::string& line) {
        std::string error;
        std::string answer = velqara_sim::ControlRequest(control_path, line, &error);
        return error.empty() ? answer : "error " + error;
      },
      dir, log);
  std::string error;
  const int failed = day.Run(script, &error);
  close(fd);
  if (failed != 0) {
    fprintf(stderr, "%s:%d: %s\n", script_path.c_str(), failed, error.c_str());
    return 1;
  }
  return 0;
}
