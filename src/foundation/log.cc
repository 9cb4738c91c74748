#include "foundation/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/env.h"
#include "foundation/mutex.h"
#include "foundation/rtc_time.h"

namespace {

const char kDefaultLogDirectory[] = "/tmp";

// The log may be written from static initialisers and destructors of other
// units, so its mutex and settings are created on first use and never
// destroyed.
CMutex& LogMutex() {
  static CMutex* mutex = new CMutex();
  return *mutex;
}

std::string LogFileName(const RtcAbsoluteTime& now) {
  char date[16];
  now.ToStrDate("ddmmyyyy", date);
  const char* directory = velqara::CurrentEnv().log_directory;
  if (directory == nullptr) directory = kDefaultLogDirectory;
  return std::string(directory) + "/Velqara_" + date + ".log";
}

// Opens the log for appending; -1 unless the path is (or now becomes) a
// regular file of this process's user. Never follows a link, never blocks
// on a planted FIFO.
int OpenLogFile(const std::string& name) {
  int fd = open(name.c_str(),
                O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC |
                    O_NONBLOCK,
                0600);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

void WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

void Velqara_GravaLog(const char* msg) {
  LogMutex().Acquire();
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  if (getenv("VELQARA_LOG") != nullptr) {
    int fd = OpenLogFile(LogFileName(now));
    if (fd >= 0) {
      char stamp[32];
      now.ToStrDateTime("dd/mm/yyyy", "hh:mm:ss", stamp);
      std::string line(stamp);
      line += " - ";
      if (msg != nullptr) line += msg;
      line += '\n';
      WriteAll(fd, line);
      close(fd);
    }
  }
  LogMutex().Release();
}

void Velqara_DeleteLog() {
  LogMutex().Acquire();
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  unlink(LogFileName(now).c_str());
  LogMutex().Release();
}
