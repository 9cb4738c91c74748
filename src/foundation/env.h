// The process's environment: the clock, files, sleep and console that the
// library and the firmware use, gathered in one struct and installed once.
//
// Every field may be null; a null field is the library's own default, named
// beside it, so an Env of nothing but nulls (the one in force until a host
// installs another) is the plain host. The library never installs one: a
// host that keeps its own clock or console (the printer simulator, the
// sample generator, a test fixture) does.
//
//   InstallEnv(env)  makes *env the environment from now on and answers the
//                    one it replaces (null when the defaults were in force);
//                    InstallEnv(nullptr) puts the defaults back. The Env
//                    must stay alive and unchanged while it is installed.
//   CurrentEnv()     the Env in force (the all-null one by default); the
//                    code that needs the clock, a sleep or the console
//                    reads its field here.
//
// To change one field, copy CurrentEnv(), change the copy and install it;
// install the answer again to go back (platform/host/host_env.h keeps that
// pattern in one scope). Installing and reading are thread-safe; install
// before the threads that read the changed field start, as the readers may
// hold the fields they read for a while.
#ifndef VELQARA_FOUNDATION_ENV_H_
#define VELQARA_FOUNDATION_ENV_H_

#include <cstdint>
#include <cstdio>

struct DEV_BRIDGE_CMD;  // foundation/clock_bridge.h

namespace velqara {

// The kernel's pacing of its thread lookups and empty peeks (platform/
// kernel.h says what each does).
struct KernelPacing {
  unsigned lookup_sleep_ms;  // after each scan of a thread lookup
  unsigned peek_sleep_ms;    // at every hundredth empty poll of a peek
  bool prompt;               // no sleeps: wait for the registration or message
};

// The printer's own pacing: 50 ms, 90 ms, paced.
extern const KernelPacing kPrinterPacing;

struct Env {
  // The clock.
  // Seconds since 1970-01-01 00:00:00 UTC. Null: time().
  int64_t (*now)();
  // The monotonic clock of the time-outs, seconds and nanoseconds (below
  // 10^9). Null: CLOCK_MONOTONIC.
  void (*monotonic)(uint32_t* sec, uint32_t* nsec);
  // The clock of the kernel's timers. False: the host's monotonic clock.
  // True: a manual clock, starting at 0, that moves only by
  // AdvanceTimerClock (platform/os/kernel.h). The kernel notices a switch at
  // its next timer call and then drops every armed timer.
  bool manual_timer_clock;
  // Sets the printer's clock (the platform's SetTime): `local_seconds` is
  // an RtcAbsoluteTime count of local time; 0 when set, else a negative
  // error with the clock unchanged. Null: the library's stub, which sets
  // nothing and answers 0. A host whose `now` is its own clock (the printer
  // simulator) fills it so that the firmware's clock settings move `now`.
  int (*set_time)(uint32_t local_seconds);
  // The board controller behind bridge_command. Null: the clock request
  // alone is answered, from `now`.
  int (*bridge)(DEV_BRIDGE_CMD* request);
  // True: the fiscal uploader starts no threads of its own and its reboot
  // only stores its delay (a host that moves the clock by hand, so that no
  // thread sleeps on it). False: its threads run.
  bool uploader_without_threads;

  // Files.
  // Opens the library's output files. Null: fopen.
  FILE* (*open_output)(const char* path, const char* mode);
  // The folder of the text log. Null: /tmp.
  const char* log_directory;
  // Opens a folder to flush its entries (foundation/durable_rename.h): a
  // descriptor, or -1 with errno set. Null: open(path, O_RDONLY |
  // O_DIRECTORY | O_CLOEXEC).
  int (*open_folder)(const char* path);
  // Waits until an open file or folder is on its disk: 0, or -1 with errno
  // set. Null: fsync.
  int (*flush)(int fd);

  // Sleep.
  // What the platform's Sleep does. Null: really sleep.
  void (*sleep)(unsigned ms);
  // The kernel's pacing. Null: kPrinterPacing.
  const KernelPacing* pacing;

  // The console.
  // Where the console's text (CPUTS) goes. Null: nowhere.
  void (*console_write)(const char* text);
  // Where the console's shell commands are recorded; its answer is
  // RegisterCommand's (the callback is a SHELL_FUNCTION of platform/
  // kernel.h). Null: nowhere, RegisterCommand answers 0.
  int (*register_command)(const char* cmd, int (*callback)(int argc, char** argv),
                          const char* desc);
};

const Env* InstallEnv(const Env* env);
const Env& CurrentEnv();

}  // namespace velqara

#endif  // VELQARA_FOUNDATION_ENV_H_
