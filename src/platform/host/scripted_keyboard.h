// ScriptedKeyboard: the printer's keys behind the platform keyboard calls,
// for tests. Installs itself for its lifetime (the Board's `keyboard`).
//
//   ScriptedKeyboard keys;
//   keys.PressAt(start + 3, 1);   // key 1 pressed 3 s after `start`
//   keys.SetBusy(true);           // TakeKeyboardOwnership answers -16
//   keys.Hold(1);                 // key 1 held down (at power-on, say)
//
// Moments are seconds of the platform clock (foundation/clock.h): GetKey
// hands out, in order, each scripted key whose moment has come, and 0 when
// none has. ReadKey(k) answers 1 while key k is held, or when the next key
// handed out would be k (it is then taken); else 0. Only one may exist at
// a time; not thread-safe.
#ifndef VELQARA_PLATFORM_HOST_SCRIPTED_KEYBOARD_H_
#define VELQARA_PLATFORM_HOST_SCRIPTED_KEYBOARD_H_

#include <stdint.h>

#include <deque>
#include <utility>

#include "platform/devices/hardware.h"

namespace velqara {

class ScriptedKeyboard {
 public:
  ScriptedKeyboard();
  ~ScriptedKeyboard();
  ScriptedKeyboard(const ScriptedKeyboard&) = delete;
  ScriptedKeyboard& operator=(const ScriptedKeyboard&) = delete;

  // Key `key` becomes available at `utc_seconds` (keys are kept in the
  // order given).
  void PressAt(int64_t utc_seconds, int key);
  // Key `key` is held down until LetGo(key).
  void Hold(int key) { held_ |= 1u << (key & 31); }
  void LetGo(int key) { held_ &= ~(1u << (key & 31)); }
  // While busy, TakeKeyboardOwnership answers -16 and nothing is taken.
  void SetBusy(bool busy) { busy_ = busy; }

  bool owned() const { return owned_; }
  int beep_time() const { return beep_time_; }
  int takes() const { return takes_; }
  // Scripted keys not handed out yet.
  int pending() const { return static_cast<int>(keys_.size()); }

 private:
  static int Take();
  static int Release();
  static int SetBeep(int beep_time);
  static int Next();
  static int Read(int key);

  const KEYBOARD_OPS* previous_;
  std::deque<std::pair<int64_t, int>> keys_;
  uint32_t held_ = 0;
  bool busy_ = false;
  bool owned_ = false;
  int beep_time_ = -1;
  int takes_ = 0;
};

}  // namespace velqara

#endif  // VELQARA_PLATFORM_HOST_SCRIPTED_KEYBOARD_H_
