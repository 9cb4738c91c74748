/*
 * Prints the bytes arriving on a port as hexadecimal lines, after the operator has confirmed with
 * a key. DumpModeEvent::execute first starts the print services, because ConfirmDumpMode already
 * prints its question through them. A confirmed choice starts a thread running DumpMode, which
 * hands each byte, or the lack of one, to a DumpLines that formats through PrintDumpLine. The
 * creator, the thread, the waiting execute and StopDumpMode share only the atomic thread id.
 */
#include "firmware/dump_mode.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

#include "firmware/startup.h"
#include "foundation/clock.h"
#include "mode_manager/operator_panel.h"
#include "platform/devices/hardware.h"
#include "platform/os/kernel.h"
#include "platform/services/buffer_manager.h"
#include "printer/printer_device.h"

namespace {

// The confirmation key, as ReadKey asks for it, and the wait for it.
const int kConfirmKey = 2;
const int kConfirmSeconds = 5;
const int kModeFeeds = 15;
const int kPauseFeeds = 3;

// The thread "DumpMode" until joined; 0 for none.
std::atomic<TID> g_dump_tid{0};

// Asks the kernel for the thread's name merely to learn whether the id is still known; the
// buffer's content is ignored. The thread body takes itself out of the thread table as its last
// step.
bool DumpThreadRuns() {
  char name[16];
  const TID tid = g_dump_tid.load();
  return tid != 0 && VyrGetThreadName(tid, name, sizeof(name)) == 0;
}

}  // namespace

namespace corvella {

// A null text leaves the name empty, since name() zeroes the array first; a longer one is cut and
// still terminated.
Controller::Controller(const char* text) : name(), cmdError(ERR_NO_ERROR) {
  if (text != nullptr) snprintf(name, sizeof(name), "%s", text);
}

Controller::~Controller() {}

const char* Controller::getMessageError() { return ErrorTypeMessages::getError(cmdError); }

int DumpModeEvent::execute() {
  setCmdError(StartDumpMode() >= 0 ? ERR_NO_ERROR : ERR_UNKNOWN);
  if (ConfirmDumpMode() == 0) return 0;
  // The dump runs on its own thread until the printer is switched off.
  while (DumpThreadRuns()) Sleep(1000);
  return 1;
}

const char* DumpModeEvent::getMessageError() {
  return "DumpMode n\xE3o foi poss\xEDvel ser inicializado";
}

}  // namespace corvella

// The mechanism is closed before its answer is judged, so a failed read does not leave it open.
int CheckDumpMode() {
  const int mechanism = dev_open("mec", 1);
  if (mechanism < 0) return 0;
  MECHANISM_STATUS status;
  memset(&status, 0, sizeof(status));
  const int read = MechanismGetState(mechanism, &status);
  dev_close(mechanism);
  if (read < 0) return 0;
  TakeKeyboardOwnership();
  const int key = ReadKey(kConfirmKey);
  ReleaseKeyboard();
  return key == 1 && status.m_CoverOpen == 1 ? 1 : 0;
}

int StartDumpMode() {
  int rc = InitPrnBufferManager(prn_buf_cfg);
  if (rc != 0 && rc != -17) return rc;
  rc = InitExecuter();
  if (rc != 0 && rc != -17) return rc;
  return 0;
}

int ConfirmDumpMode() {
  // Without a device this returns before CurrentPrinterDevice, whose result is used below with no
  // null check.
  if (!WaitForPrinterDevice(kPrinterDeviceWaitMs)) return 0;
  PrinterDevice* device = CurrentPrinterDevice();
  device->LeftAlign();
  device->Print("%s", "Selecione a op\xE7\xE3o desejada:");
  device->NewLine(2);
  device->Print("%s", "- Pressione uma vez a tecla CONFIRMA para DUMP");
  device->NewLine(1);
  device->Print("%s", "- Aguarde 5 seg. para voltar ao MODO NORMAL");
  device->NewLine(kModeFeeds);
  device->WaitPrinting();

  const int64_t deadline = velqara::ClockNow() + kConfirmSeconds;
  int dump = 0;
  for (;;) {
    if (device->ReadKey(kConfirmKey) == 1) {
      dump = 1;
      break;
    }
    // The comparison is strict: with a start at 100 the deadline is 105, and the wait ends at the
    // first reading above 105.
    if (velqara::ClockNow() > deadline) break;
    Sleep(kKeyPollMs);
  }

  device->ReleaseKeyboard();
  device->CenterAlign();
  device->HorizontalRule();
  device->Print("%s", dump ? "MODO DUMP" : "MODO NORMAL");
  device->NewLine(1);
  device->HorizontalRule();
  device->NewLine(kModeFeeds);
  device->WaitPrinting();

  if (dump) {
    StopDumpMode();  // one dump at a time reads the port
    TID tid = 0;
    if (VyrCreateThread("DumpMode", 2, 1024, VYR_THREAD_JOINABLE, &tid, DumpMode, 0, 0) < 0) {
      dump = 0;
    } else {
      g_dump_tid.store(tid);
    }
  }
  return dump;
}

void DumpMode(uintptr_t, uintptr_t) {
  // Known before anything of the dump shows (the port open): a stop that
  // sees the port open finds the thread. Its creator stores it again.
  g_dump_tid.store(VyrGetMyThreadId());
  commPafInterface.SetPort("ttyUSB", 115200);
  if (!commPafInterface.Open()) {
    commPafInterface.Close();
  } else {
    if (PrinterDevice* current = CurrentPrinterDevice()) current->LeftAlign();
    DumpLines lines;
    while (VyrStopRequested() == 0) {
      uint8_t byte = 0;
      if (commPafInterface.Receive(&byte, 1) == 1) {
        lines.Add(byte);
      } else {
        lines.Pause();
      }
    }
  }
  const TID me = VyrGetMyThreadId();
  if (me != 0) VyrRemoveThreadFromTable(me);
}

void PrintDumpLine(unsigned char* line_buffer, int line_counter, int byte_counter,
                   int bytes_per_line) {
  if (line_buffer == nullptr) return;
  // The order of the limits matters: a call with 12 bytes and 16 per line becomes 8 per line, then
  // 8 bytes, which is what text has room for. The lower limit of 0 also keeps the cast in the
  // final memset from turning a negative count into a huge size.
  if (bytes_per_line > DumpLines::kBytesPerLine) bytes_per_line = DumpLines::kBytesPerLine;
  if (byte_counter > bytes_per_line) byte_counter = bytes_per_line;
  if (byte_counter < 0) byte_counter = 0;
  // "0000  " + 8 * "XX " + "  " + 8 characters.
  char text[6 + 3 * DumpLines::kBytesPerLine + 2 + DumpLines::kBytesPerLine + 1];
  int at = snprintf(text, sizeof(text), "%04X  ", (line_counter * 8) & 0xFFFF);
  for (int i = 0; i < bytes_per_line; ++i) {
    if (i < byte_counter) {
      at += snprintf(text + at, sizeof(text) - at, "%02X ", line_buffer[i]);
    } else {
      at += snprintf(text + at, sizeof(text) - at, "   ");
    }
  }
  at += snprintf(text + at, sizeof(text) - at, "  ");
  for (int i = 0; i < byte_counter; ++i) {
    // The unchecked index fits: the columns before it take 6 + 24 + 2 = 32 characters, so at most
    // 8 more end at 40, the last place, left for the terminator.
    text[at++] = line_buffer[i] <= 0x1F ? '.' : static_cast<char>(line_buffer[i]);
  }
  text[at] = '\0';
  PrinterDevice* device = CurrentPrinterDevice();
  if (device != nullptr) {
    device->Print("%s", text);
    device->NewLine(1);
  }
  memset(line_buffer, 0, static_cast<size_t>(byte_counter));
}

// count_ is below 8 on entry, because a full line is printed and reset at once. Ten bytes and then
// a pause give a whole line at 0000 and a two-byte line at 0008.
void DumpLines::Add(uint8_t byte) {
  buffer_[count_++] = byte;
  if (count_ == kBytesPerLine) {
    PrintDumpLine(buffer_, line_, count_, kBytesPerLine);
    count_ = 0;
    ++line_;
  }
}

void DumpLines::Pause() {
  // After the first pause both counters are 0, so a port that stays idle feeds no more paper.
  if (line_ == 0 && count_ == 0) return;
  // A pause right after a whole line has no byte left to show.
  if (count_ > 0) PrintDumpLine(buffer_, line_, count_, kBytesPerLine);
  if (PrinterDevice* current = CurrentPrinterDevice()) current->NewLine(kPauseFeeds);
  count_ = 0;
  line_ = 0;
}

void StopDumpMode() {
  // The exchange hands the id to one caller only, so a repeated stop finds 0 and does not join the
  // same thread twice.
  const TID tid = g_dump_tid.exchange(0);
  if (tid != 0) VyrStopAndJoinThread(tid);
}
