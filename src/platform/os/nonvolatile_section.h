// The memory the printer keeps across a power failure.
//
// Objects declared with VELQARA_NONVOLATILE are placed together in one
// section of the program, [NonVolatileBegin(), NonVolatileEnd()), so that a
// host can keep that range across runs (a printer simulator maps a file over
// it). In the library, and in tests, it is ordinary process memory: a
// "restart" is the start-up code run again over the same bytes. Objects
// there are constructed at load like any global; only plain records and byte
// areas that stay meaningful when kept belong there.
//
// Command areas. Some of those objects hold what only the program that
// wrote them can read: command images with their class, links between
// slots, pointers into other kept objects. Each is also listed with
// VELQARA_NONVOLATILE_COMMAND_AREA(object), so that a host that keeps the
// section for another build of the program can put those objects back to
// their state at load (the queues then read as empty) while it keeps the
// plain data. The list is fixed when the program is linked.
//
// Order of writes. Where the recovery after a cut relies on one write to
// the section reaching it before another (a mark's fields before its seal,
// an intent before its done), NonVolatileWriteBarrier() stands between
// them: the compiler neither merges nor moves a write across it. A cut (a
// power failure, a killed process) stops the very thread that writes, so
// the order this thread's code has is the order the memory holds; no
// processor fence is needed.
//
// Page layout. A program linked with cmake/nonvolatile_pages.ld has the
// section starting and ending on a page boundary (NonVolatilePageAligned),
// which a mapping needs; other programs may share its pages with other data.
#ifndef VELQARA_PLATFORM_OS_NONVOLATILE_SECTION_H_
#define VELQARA_PLATFORM_OS_NONVOLATILE_SECTION_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#define VELQARA_NONVOLATILE __attribute__((section("velqara_nvram"), used))

namespace velqara {

uint8_t* NonVolatileBegin();
uint8_t* NonVolatileEnd();

// Every write to the section before it is made before any write after it
// (see "Order of writes" above).
inline void NonVolatileWriteBarrier() { std::atomic_signal_fence(std::memory_order_seq_cst); }

// True when both ends of the section lie on a boundary of `page_size`.
bool NonVolatilePageAligned(size_t page_size);

// An object of the section whose bytes belong to the build that wrote them.
struct NonVolatileArea {
  const void* begin;
  size_t size;
};

// The listed command areas, in no particular order (entries of size 0 are
// markers, never areas). Lives as long as the program.
const NonVolatileArea* NonVolatileCommandAreasBegin();
const NonVolatileArea* NonVolatileCommandAreasEnd();

}  // namespace velqara

#define VELQARA_NV_CONCAT_INNER(a, b) a##b
#define VELQARA_NV_CONCAT(a, b) VELQARA_NV_CONCAT_INNER(a, b)
// Lists `object` (a VELQARA_NONVOLATILE object of namespace scope) as a
// command area. Used at namespace scope, once per object.
#define VELQARA_NONVOLATILE_COMMAND_AREA(object)                                      \
  __attribute__((section("velqara_nvram_areas"), used)) static const ::velqara::      \
      NonVolatileArea VELQARA_NV_CONCAT(nonvolatile_command_area_, __LINE__) = {     \
          &(object), sizeof(object)}

#endif  // VELQARA_PLATFORM_OS_NONVOLATILE_SECTION_H_
