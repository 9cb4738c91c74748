// The library's stand-in for the firmware runtime's user-cancel flags until
// that subsystem exists.
//
// Each of the two command interfaces (0 and 1) has a cancel flag, read under
// the user-cancel mutex. Nothing in the library raises a flag, so every
// answer is 0.
#ifndef VELQARA_PLATFORM_STAND_INS_FIRMWARE_RUNTIME_H_
#define VELQARA_PLATFORM_STAND_INS_FIRMWARE_RUNTIME_H_

// The cancel request of interface iface (0 or 1); 0 for any other number.
int IsUserCancelled(int iface);

#endif  // VELQARA_PLATFORM_STAND_INS_FIRMWARE_RUNTIME_H_
