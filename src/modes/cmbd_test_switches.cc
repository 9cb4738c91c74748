/*
 * Holds five error switches, initially off, as atomics that threads can access without a lock.
 */
#include "modes/cmbd_test_switches.h"

#include <initializer_list>

std::atomic<BOOL> g_MfdWriteTestError{0};
std::atomic<BOOL> g_MfdReadTestError{0};
std::atomic<BOOL> g_MfWriteTestError{0};
std::atomic<BOOL> g_MfReadTestError{0};
std::atomic<BOOL> g_FiscalDataLoadTestError{0};

void CmbdTestReset() {
  for (std::atomic<BOOL>* flag : {&g_MfdWriteTestError, &g_MfdReadTestError, &g_MfWriteTestError,
                                  &g_MfReadTestError, &g_FiscalDataLoadTestError}) {
    // Cleared one by one, so a concurrent reader may see a mix.
    flag->store(0, std::memory_order_relaxed);
  }
}
