#include "platform/nonvolatile_section.h"

// The linker marks the section's ends for a section named like an identifier.
extern "C" {
extern uint8_t __start_velqara_nvram[] __attribute__((visibility("hidden")));
extern uint8_t __stop_velqara_nvram[] __attribute__((visibility("hidden")));
}

namespace {

// Keeps the section present in every program that links the platform.
VELQARA_NONVOLATILE uint32_t section_anchor = 0;

}  // namespace

namespace velqara {

uint8_t* NonVolatileBegin() { return __start_velqara_nvram; }
uint8_t* NonVolatileEnd() { return __stop_velqara_nvram; }

}  // namespace velqara
