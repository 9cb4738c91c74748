// The hash service "HashMonitor": a firmware thread that computes the
// MurmurHash3 damage-check digest for other threads.
//
// MurmurHash3_128 is its C-callable wrapper. When the thread was never
// started (always so on the library's road) it answers -19 at once and
// leaves a_Out untouched; callers must treat their digest buffer as not
// computed. The caller's buffers must stay valid until the reply (the call
// is synchronous).
#ifndef VELQARA_PLATFORM_SERVICES_HASH_MONITOR_H_
#define VELQARA_PLATFORM_SERVICES_HASH_MONITOR_H_

#include <stdint.h>

// Message commands of the service; the status comes back in param[1]
// (0, or -40 for an unknown command). A hash request carries the output
// address (16 bytes) in param[1], the input address in param[2] and the
// input length in param[3].
constexpr uint32_t kHashMonitorNop = 1;
constexpr uint32_t kHashMonitorHash = 2;

extern "C" {

// Creates the thread (priority 3); the kernel's result. A second start
// gives -17.
int StartHashMonitor(void);
// Stops the thread and waits for its end; it may be started again. 0, also
// when it was not running. Only the firmware's stop calls it.
int StopHashMonitor(void);

// 0 with the digest in a_Out; -19 when the service is absent or the message
// cannot be sent.
int MurmurHash3_128(unsigned char* a_Out, const unsigned char* a_Key,
                    unsigned a_Len);

}  // extern "C"

#endif  // VELQARA_PLATFORM_SERVICES_HASH_MONITOR_H_
