/*
 * Keeps a small table, under one lock, that pairs port names with device pointers. A handle is the
 * slot's index plus kFirstSerialHandle, so going from handle to device is one array access, while
 * names are found by a scan. A slot is free when its device is null, whatever its name still
 * holds.
 */
#include "platform/devices/serial_devices.h"

#include <string.h>

#include <mutex>

namespace velqara {

namespace {

constexpr size_t kNameSize = 16;

struct Binding {
  char name[kNameSize];
  SerialDevice* device;
};

std::mutex table_lock;
Binding table[kSerialDeviceSlots];

}  // namespace

bool BindSerialDevice(const char* name, SerialDevice* device) {
  if (name == nullptr || name[0] == '\0' || strlen(name) >= kNameSize) return false;
  std::lock_guard<std::mutex> hold(table_lock);
  Binding* free_slot = nullptr;
  for (Binding& b : table) {
    if (b.device != nullptr && strcmp(b.name, name) == 0) {
      // Replacing in place keeps the slot, so a handle already given out now reaches the new
      // device.
      b.device = device;
      return true;
    }
    // The scan goes on past a free slot, because the name may be bound in a later one.
    if (b.device == nullptr && free_slot == nullptr) free_slot = &b;
  }
  if (device == nullptr) return true;  // nothing was bound
  if (free_slot == nullptr) return false;
  strcpy(free_slot->name, name);
  free_slot->device = device;
  return true;
}

int SerialDeviceHandle(const char* name) {
  if (name == nullptr) return -1;
  std::lock_guard<std::mutex> hold(table_lock);
  for (int i = 0; i < kSerialDeviceSlots; ++i) {
    if (table[i].device != nullptr && strcmp(table[i].name, name) == 0) {
      return kFirstSerialHandle + i;
    }
  }
  return -1;
}

SerialDevice* SerialDeviceAt(int handle) {
  int slot = handle - kFirstSerialHandle;
  if (slot < 0 || slot >= kSerialDeviceSlots) return nullptr;
  std::lock_guard<std::mutex> hold(table_lock);
  return table[slot].device;
}

}  // namespace velqara
