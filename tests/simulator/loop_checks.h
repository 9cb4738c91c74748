// Small checks the simulator tests make on what a printer left: whether a
// path is there, how often a text holds another, and a log's end for a
// failure's message.
#ifndef VELQARA_TESTS_SIMULATOR_LOOP_CHECKS_H_
#define VELQARA_TESTS_SIMULATOR_LOOP_CHECKS_H_

#include <stddef.h>
#include <sys/stat.h>
#include <time.h>

#include <string>

namespace velqara_loop {

// Whether anything (a symbolic link too) is at path.
inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// How many times `what` occurs in text, overlapping ones counted.
inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The refusals in a script's log of a printer whose clock failed (behind
// its last document): "Data/Hora do relógio é inválida" (CAT 13 RET0 4),
// the command's own check of the cause, until the mode manager's next tick
// blocks the printer in MBT on it; from then the blocked mode's answer,
// CAT 8 RET0 1 with no detail.
inline size_t ClockFailureRefusals(const std::string& log) {
  return Count(log, "refused: CAT 13 RET0 4:") +
         Count(log,
               "refused: CAT 8 RET0 1: Redu\xC3\xA7\xC3\xA3o Z pendente ou j\xC3\xA1 realizada "
               "na data\n");
}

// "YYYY-MM-DD" of the day `days` after year-month-day (noon of each, so
// that no time zone moves it).
inline std::string DayAfter(int year, int month, int day, int days) {
  struct tm noon = {};
  noon.tm_year = year - 1900;
  noon.tm_mon = month - 1;
  noon.tm_mday = day + days;
  noon.tm_hour = 12;
  const time_t t = timegm(&noon);
  struct tm out;
  gmtime_r(&t, &out);
  char text[16];
  strftime(text, sizeof(text), "%Y-%m-%d", &out);
  return text;
}

// The last lines of a log, for a failure's message.
inline std::string Tail(const std::string& text, size_t bytes = 3000) {
  return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

}  // namespace velqara_loop

#endif  // VELQARA_TESTS_SIMULATOR_LOOP_CHECKS_H_
