// The storage behind the mffs_ calls.
//
// The mffs_ functions (platform/devices/mffs.h) keep the mount state and the
// open-file slot and do every name search, listing and pattern match over
// the entries a backend exposes; a backend only mounts, lists its entries in
// order, and transfers bytes. The default backend is the read-only image of
// a host file (platform/devices/mffs_image.h). Tests install a writable one as the
// Board's `mffs` (platform/devices/board.h); a volume mounts the one installed when
// it starts and keeps it until it stops.
//
// Entry indexes run from 0 to FileCount() - 1 and stay fixed while mounted
// (a writable backend may append). Names are NUL-terminated, at most 32
// characters.
#ifndef VELQARA_PLATFORM_DEVICES_MFFS_BACKEND_H_
#define VELQARA_PLATFORM_DEVICES_MFFS_BACKEND_H_

#include <stdint.h>

#include "platform/devices/mffs.h"

namespace velqara {

class MffsBackend {
 public:
  virtual ~MffsBackend() {}

  // Mounts the volume; 0 or a negative mffs_start code. Called only while
  // nothing is mounted.
  virtual int Mount(const MFFS_CONFIG& config) = 0;
  // Unmounts; 0 or -1. Called only after a successful Mount.
  virtual int Unmount() = 0;

  virtual uint32_t FileCount() const = 0;
  virtual const char* FileName(uint32_t index) const = 0;
  virtual uint32_t FileSize(uint32_t index) const = 0;

  // Copies up to `count` bytes of file `index` from byte `offset` (at most
  // the file size) into `buffer`; returns the bytes copied.
  virtual uint32_t Read(uint32_t index, uint32_t offset, void* buffer,
                        uint32_t count) = 0;

  virtual void GetInfo(MFFS_INFO* info) const = 0;
  virtual int64_t FreeSpace() const = 0;
  virtual int64_t TotalSpace() const = 0;

  // Writing. The defaults answer as a read-only volume does.
  virtual bool Writable() const { return false; }
  // Creates an empty file named `path`; its index, or -1.
  virtual int32_t Create(const char* /*path*/) { return -1; }
  // Writes `count` bytes at `offset` of file `index` (extending it); returns
  // the bytes written or -1.
  virtual int32_t Write(uint32_t /*index*/, uint32_t /*offset*/,
                        const void* /*buffer*/, uint32_t /*count*/) {
    return -1;
  }
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_DEVICES_MFFS_BACKEND_H_
