/*
 * Stands in for the keyboard driver by swapping a table of static functions into the Board. These
 * have no object argument, so they reach the living keyboard through g_keyboard, and Next and Read
 * take keys from one shared queue.
 */
#include "platform/host/scripted_keyboard.h"

#include "foundation/clock.h"
#include "platform/host/host_board.h"

namespace velqara {

namespace {

ScriptedKeyboard* g_keyboard = nullptr;

}  // namespace

ScriptedKeyboard::ScriptedKeyboard() {
  static const KEYBOARD_OPS kOps = {Take, Release, SetBeep, Next, Read};
  g_keyboard = this;
  previous_ = velqara::ChangeBoard(&velqara::Board::keyboard, &kOps);
}

ScriptedKeyboard::~ScriptedKeyboard() {
  velqara::ChangeBoard(&velqara::Board::keyboard, previous_);
  g_keyboard = nullptr;
}

void ScriptedKeyboard::PressAt(int64_t utc_seconds, int key) {
  keys_.push_back(std::make_pair(utc_seconds, key));
}

int ScriptedKeyboard::Take() {
  if (g_keyboard == nullptr) return -22;
  ++g_keyboard->takes_;
  if (g_keyboard->busy_) return -16;
  g_keyboard->owned_ = true;
  return 0;
}

int ScriptedKeyboard::Release() {
  if (g_keyboard == nullptr) return -22;
  g_keyboard->owned_ = false;
  return 0;
}

int ScriptedKeyboard::SetBeep(int beep_time) {
  if (g_keyboard == nullptr) return -22;
  g_keyboard->beep_time_ = beep_time;
  return 0;
}

int ScriptedKeyboard::Next() {
  if (g_keyboard == nullptr || g_keyboard->keys_.empty()) return 0;
  // Only the front key is looked at, so a key queued behind a later moment waits for it.
  if (g_keyboard->keys_.front().first > ClockNow()) return 0;
  int key = g_keyboard->keys_.front().second;
  g_keyboard->keys_.pop_front();
  return key;
}

int ScriptedKeyboard::Read(int key) {
  if (g_keyboard == nullptr) return 0;
  // Held keys share 32 bits, so holding key 33 also answers for key 1. A held key leaves the queue
  // untouched.
  if (key >= 0 && (g_keyboard->held_ & (1u << (key & 31))) != 0) return 1;
  if (g_keyboard->keys_.empty() || g_keyboard->keys_.front().first > ClockNow() ||
      g_keyboard->keys_.front().second != key) {
    return 0;
  }
  g_keyboard->keys_.pop_front();
  return 1;
}

}  // namespace velqara
