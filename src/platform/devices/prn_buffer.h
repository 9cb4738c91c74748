// Print buffers: the carrier of every variable-size block of the system
// (journal records, compression buffers, register and snapshot texts,
// print-engine messages, command frames).
//
// AllocatePrnBuffer makes a header and a data block on the heap; the caller
// owns both and gives them back with ReleasePrnBuffer. Only m_Data is
// meaningful after allocation (the other fields are zero); the user of the
// buffer sets m_Length and, for messages, m_Cmd and m_Param. Both functions
// may be called from any thread.
#ifndef VELQARA_PLATFORM_DEVICES_PRN_BUFFER_H_
#define VELQARA_PLATFORM_DEVICES_PRN_BUFFER_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PRN_BUFFER {
  uint32_t m_Cmd;       // command or message code
  uint32_t m_Param[3];  // parameter words
  char* m_Data;         // the data bytes
  uint32_t m_Length;    // length in use, set by the user of the buffer
} PRN_BUFFER;

// One pool of a pool configuration table; a table ends with m_Count 0.
typedef struct PRN_BUF_CFG {
  uint32_t m_BufSize;
  uint32_t m_Count;
} PRN_BUF_CFG;

// State of one pool: buffers available, low-water mark (fewest ever
// available) and requests that found the pool empty.
typedef struct PRN_BUF_STATE {
  uint32_t m_Count;
  uint32_t m_LWM;
  uint32_t m_Reject;
} PRN_BUF_STATE;

// A header and `size` data bytes (size 0 gives a valid zero-length block);
// null when either allocation fails or `size` is above the Board's
// prn_buffer_limit (platform/devices/board.h).
PRN_BUFFER* AllocatePrnBuffer(unsigned size);

// Frees the data block and the header; returns 0. A null buffer is ignored.
int ReleasePrnBuffer(PRN_BUFFER* buf);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // VELQARA_PLATFORM_DEVICES_PRN_BUFFER_H_
