// The data-corruption test switches of the mode manager's console: five
// process-wide flags that the console handler cmbd_test
// (mode_manager/mode_service.h) sets and clears and that no operation of
// the printer consults. CmbdTestReset clears all five; it runs when the
// fiscal data model applies its default configuration and when the mode
// manager finds the update marker.
//
// Threads: written by the console's thread, the executor (the defaults) and
// "ModeManager" (the marker); flags that publish nothing with them, so
// every access has relaxed order.
#ifndef VELQARA_MODES_CMBD_TEST_SWITCHES_H_
#define VELQARA_MODES_CMBD_TEST_SWITCHES_H_

#include <atomic>

#include "foundation/rtc_time.h"  // BOOL

extern std::atomic<BOOL> g_MfdWriteTestError;
extern std::atomic<BOOL> g_MfdReadTestError;
extern std::atomic<BOOL> g_MfWriteTestError;
extern std::atomic<BOOL> g_MfReadTestError;
extern std::atomic<BOOL> g_FiscalDataLoadTestError;

// Clears the five switches.
void CmbdTestReset();

#endif  // VELQARA_MODES_CMBD_TEST_SWITCHES_H_
