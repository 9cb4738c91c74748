#include "platform/os/nonvolatile_section.h"

// The linker marks the section's ends for a section named like an identifier.
extern "C" {
extern uint8_t __start_velqara_nvram[] __attribute__((visibility("hidden")));
extern uint8_t __stop_velqara_nvram[] __attribute__((visibility("hidden")));
extern const velqara::NonVolatileArea __start_velqara_nvram_areas[]
    __attribute__((visibility("hidden")));
extern const velqara::NonVolatileArea __stop_velqara_nvram_areas[]
    __attribute__((visibility("hidden")));
}

namespace {

// Keeps both sections present in every program that links the platform.
VELQARA_NONVOLATILE uint32_t section_anchor = 0;
__attribute__((section("velqara_nvram_areas"), used)) const velqara::NonVolatileArea
    areas_anchor = {&section_anchor, 0};

}  // namespace

namespace velqara {

uint8_t* NonVolatileBegin() { return __start_velqara_nvram; }
uint8_t* NonVolatileEnd() { return __stop_velqara_nvram; }

bool NonVolatilePageAligned(size_t page_size) {
  if (page_size == 0) return false;
  return reinterpret_cast<uintptr_t>(NonVolatileBegin()) % page_size == 0 &&
         reinterpret_cast<uintptr_t>(NonVolatileEnd()) % page_size == 0;
}

const NonVolatileArea* NonVolatileCommandAreasBegin() { return __start_velqara_nvram_areas; }
const NonVolatileArea* NonVolatileCommandAreasEnd() { return __stop_velqara_nvram_areas; }

}  // namespace velqara
