// The memory the printer keeps across a power failure.
//
// Objects declared with VELQARA_NONVOLATILE are placed together in one
// section of the program, [NonVolatileBegin(), NonVolatileEnd()), so that a
// host can keep that range across runs (a printer simulator maps a file over
// it). In the library, and in tests, it is ordinary process memory: a
// "restart" is the start-up code run again over the same bytes. Objects
// there are constructed at load like any global; only plain records and byte
// areas that stay meaningful when kept belong there.
#ifndef VELQARA_PLATFORM_NONVOLATILE_SECTION_H_
#define VELQARA_PLATFORM_NONVOLATILE_SECTION_H_

#include <stdint.h>

#define VELQARA_NONVOLATILE __attribute__((section("velqara_nvram"), used))

namespace velqara {

uint8_t* NonVolatileBegin();
uint8_t* NonVolatileEnd();

}  // namespace velqara

#endif  // VELQARA_PLATFORM_NONVOLATILE_SECTION_H_
