// A sleep that returns at once, for tests whose waits and retries must not
// take time (Env::sleep, the logger's hooks). Stateless: any thread may
// call it.
#ifndef VELQARA_TESTS_LOGGER_THREADS_NO_SLEEP_H_
#define VELQARA_TESTS_LOGGER_THREADS_NO_SLEEP_H_

namespace velqara_test {

inline void NoSleep(unsigned) {}

}  // namespace velqara_test

#endif  // VELQARA_TESTS_LOGGER_THREADS_NO_SLEEP_H_
