// Console lines of every shell command the firmware registers, on the live
// printer (fuzz/live_printer.h) with its journal volume and a USB stick in
// host directories: the commands are registered as the start-up registers
// them (its table's search, fiscal-data and export registrations, the
// buffer manager's and the mode manager's), and the target takes whatever
// the console's registry then holds, so that a command registered later is
// fuzzed without a change here. Each line runs on a kernel thread, as the
// printer's shell task runs it.
//
// Input: one console line. Its first word names the command; a first word
// that names no registered command is replaced by the command that the
// input's first byte picks (that byte modulo the number of commands), so
// that every input reaches one.
#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "firmware/startup.h"
#include "fuzz/live_printer.h"
#include "mode_manager/mode_service.h"
#include "platform/devices/fatfs_backend.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/host_board.h"
#include "platform/host/shell_registry.h"

namespace {

// Longer lines are cut: the console's line is short.
constexpr size_t kMaxLine = 512;

struct Console {
  velqara::ShellRegistry shell;  // first, so that it sees every registration
  velqara_test::ScopedVolume stick;
  velqara_test::ScopedVolume journal;  // serves both volumes
  std::vector<std::string> names;
};

Console& Setup() {
  static Console* console = nullptr;
  if (console != nullptr) return *console;
  console = new Console;
  velqara::ChangeBoard(&velqara::Board::fatfs, &console->journal.volume());
  console->journal.volume().MapVolume("tum:0:", console->stick.root());
  // The buffer manager's service registers its command as it starts.
  velqara_fuzz::LivePrinter& printer = velqara_fuzz::LivePrinter::Get();
  const StartupServices& services = FirmwareStartupServices();
  printer.OnKernelThread([&] {
    services.RegisterSearchCommand();
    services.RegisterFDCommands();
    InitModeManager();
    services.RegisterExportCommand();
  });
  console->names = console->shell.Names();
  std::sort(console->names.begin(), console->names.end());
  if (console->names.empty()) {
    fprintf(stderr, "shell fuzz: no command is registered\n");
    abort();
  }
  if (getenv("VELQARA_FUZZ_VERBOSE") != nullptr) {
    for (const std::string& name : console->names) {
      fprintf(stderr, "shell command: %s\n", name.c_str());
    }
  }
  return *console;
}

// Empties a directory of the files a command left there (one level: the
// export writes files only).
void Empty(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (struct dirent* entry = readdir(d)) {
    if (entry->d_name[0] == '.') continue;
    unlink((dir + "/" + entry->d_name).c_str());
  }
  closedir(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Console& console = Setup();
  velqara_fuzz::LivePrinter& printer = velqara_fuzz::LivePrinter::Get();
  printer.Reset();

  std::string line(reinterpret_cast<const char*>(data), std::min(size, kMaxLine));
  const size_t start = line.find_first_not_of(' ');
  const size_t end = start == std::string::npos ? std::string::npos : line.find(' ', start);
  const std::string first =
      start == std::string::npos ? std::string() : line.substr(start, end - start);
  if (std::find(console.names.begin(), console.names.end(), first) == console.names.end()) {
    const std::string& name = console.names[data[0] % console.names.size()];
    line = name + " " + line.substr(1);
  }
  std::string output;
  printer.OnKernelThread([&] { console.shell.Run(line, &output); });
  Empty(console.stick.root());
  return 0;
}
