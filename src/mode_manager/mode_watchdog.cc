// The clock watchdog ("WatchdogTime"), the clock-failure cause and the
// operator's confirmation by keys.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>

#include "foundation/clock.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/string_util.h"
#include "mode_manager/live_clock.h"
#include "mode_manager/mode_service.h"
#include "mode_manager/operator_panel.h"
#include "platform/devices/hardware.h"
#include "platform/services/firmware_services.h"
#include "printer/printer_device.h"
#include "storage/logger_service.h"

namespace {

constexpr uint32_t kTolerated = 1;        // seconds of drift left alone
constexpr uint32_t kCorrectable = 5;      // largest drift corrected
constexpr uint32_t kDocumentWait = 4;     // largest lag behind the last document waited for
constexpr int kDocumentWaits = 3;
constexpr uint32_t kFactoryWindow = 86399;
constexpr uint32_t kThirtyDays = 2592000;
constexpr int kTamperNoSync = 0x6F;
constexpr int kEventsPerComparison = 120;  // the comparison runs on the 121st event
constexpr unsigned kKeyboardPollMs = 100;
constexpr int kConfirmKey = 2;
constexpr int kOtherKey = 1;

const char kBehindDocument[] =
    " O Rel\xF3gio est\xE1 inferior ao \xFAltimo documento     armazenado.\n\n\n";
const char kTellTechnician[] = " Informar ao Credenciado para acertar o Rel\xF3gio\n";

uint32_t SystemClock() {
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  return now.s;
}

// The RTC's seconds; false when the bridge fails.
bool ReadRtc(uint32_t* seconds) {
  DEV_BRIDGE_CMD request;
  memset(&request, 0, sizeof(request));
  request.cmd = BRIDGE_CMD_GET_CLOCK;
  if (bridge_command(&request) != 0) return false;
  *seconds = request.sec;
  return true;
}

void Bridge(uint16_t cmd) {
  DEV_BRIDGE_CMD request;
  memset(&request, 0, sizeof(request));
  request.cmd = cmd;
  bridge_command(&request);
}

bool SummerTime() {
  DEV_BRIDGE_CMD request;
  memset(&request, 0, sizeof(request));
  RtcAbsoluteTime now;
  return now.GetSummerTime(&request) == 0 && request.summer_time != 0;
}

uint32_t NewestJournalTime() {
  int (*last_log_time)() = InstalledFirmwareServices().last_log_time;
  const int t = last_log_time != nullptr ? last_log_time() : GetLastLogTime();
  return LastLogMoment(t);
}

// The time of the last command of the fiscal day as last read from the
// model under its writers' lock: by this thread, or told by the executor
// (TellLastDocumentTime). kNoneKnown before either. Both store it holding
// that lock, so the newest store is the newest read; relaxed, as nothing
// else is published with it.
constexpr uint32_t kNoneKnown = UINT32_MAX;
std::atomic<uint32_t> last_document_known{kNoneKnown};

// The longest wait for a first read of the model, in 1 ms pauses. Its
// holders before the executor tells a time hold it for moments (the mode
// manager's check, the start's binding).
constexpr unsigned kFirstReadWaitMs = 60000;

void PauseOneMs() {
  struct timespec pause = {0, 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// The model's time, when the writers' lock is free (only tried: the
// executor waits on this thread while it holds it): the live model's when
// it passes its digest, else its backup copy's (a cut inside a command left
// the live one unsealed, and the executor's start has not taken it back
// yet: the copy holds the last document as sealed); 0 when neither does.
bool ReadLastDocument(uint32_t* seconds) {
  if (MainManagerTryLock() == 0) return false;
  if (g_FDController.GetFiscalDataModel() == nullptr) g_FDController.Init(nullptr);
  if (g_FDController.CheckFDModelHash() == 1) {
    *seconds = g_FDController.Jornada_GetDataUltimoComando().s;
  } else {
    FiscalDataController copy;
    copy.InitCopy();
    *seconds = copy.CheckFDCopyHash() == 1 ? copy.Jornada_GetDataUltimoComando().s : 0;
  }
  last_document_known.store(*seconds, std::memory_order_relaxed);
  MainManagerUnLock();
  return true;
}

// The time of the last command of the fiscal day (the journal's newest when
// the model holds none): read from the model when its lock is free; while
// a command holds it, the time read or told last (a command running now is
// not yet the day's last document); before any, the lock is waited for.
// False, nothing to compare with, when the first read does not come within
// kFirstReadWaitMs or the thread is asked to stop. Only "WatchdogTime"
// calls it.
bool LastDocumentTime(uint32_t* last) {
  uint32_t seconds = kNoneKnown;
  for (unsigned waited = 0; !ReadLastDocument(&seconds); ++waited) {
    seconds = last_document_known.load(std::memory_order_relaxed);
    if (seconds != kNoneKnown) break;
    if (waited >= kFirstReadWaitMs || VyrStopRequested() != 0) return false;
    PauseOneMs();
  }
  *last = seconds != 0 ? seconds : NewestJournalTime();
  return true;
}

// "dd/mm/yyyy hh:mm:ss", with "V" in summer time.
void FormatTime(uint32_t seconds, bool summer, char* out) {
  RtcAbsoluteTime t;
  t.s = seconds;
  t.ToStrDateTime(out);
  if (summer) strcat(out, "V");
}

void PrintBehindDocument(uint32_t now, uint32_t last, bool summer) {
  char now_text[32], last_text[32], msg[320];
  FormatTime(now, summer, now_text);
  FormatTime(last, summer, last_text);
  snprintf(msg, sizeof(msg), " Data e hora atual: %s\n\n \xDAltimo documento: %s\n\n%s%s", now_text,
           last_text, kBehindDocument, kTellTechnician);
  PrintMsgNormal(msg);
}

// 1 for a drift of 2 to 5 seconds; a larger one is a clock failure.
int DriftAnswer(uint32_t drift) {
  if (drift <= kTolerated) return 0;
  if (drift <= kCorrectable) return 1;
  SetFailDateRTC();
  return 0;
}

}  // namespace

void TellLastDocumentTime(uint32_t seconds) {
  last_document_known.store(seconds, std::memory_order_relaxed);
}

void ForgetLastDocumentTime() { last_document_known.store(kNoneKnown, std::memory_order_relaxed); }

int ConfirmByKeyboard(int keycount, int timeout) {
  PrinterDevice* printer = CurrentPrinterDevice();
  for (unsigned waited = 0; printer == nullptr; waited += kKeyboardPollMs) {
    if (waited >= kPrinterWaitMs) return -14;
    Sleep(kKeyboardPollMs);
    printer = CurrentPrinterDevice();
  }
  const PrinterStatus status = printer->GetStatus();
  if (status.coverOpen || !status.paperPresent || status.cutterError || status.headOverheat ||
      status.headLowVoltage) {
    return -14;
  }
  if (TakeKeyboardOwnership() != 0) return -13;
  const int64_t end = velqara::ClockNow() + timeout;
  int count = 0;
  while (count < keycount) {
    const int key = GetKey();
    if (key == kConfirmKey) {
      ++count;
      continue;
    }
    if (key == kOtherKey || velqara::ClockNow() >= end) break;
    Sleep(kKeyboardPollMs);
  }
  ReleaseKeyboard();
  return count >= keycount ? 0 : -1;
}

int CheckAdjustTime() {
  if (GetFlagFiscalMode() & MC_FAIL_DATE_RTC) return 0;
  DEV_BRIDGE_CMD tamper;
  memset(&tamper, 0, sizeof(tamper));
  tamper.cmd = BRIDGE_CMD_TAMPER_STATE;
  if (bridge_command(&tamper) != 0 || (tamper.result & kTamperNoSync) != 0) return 0;
  uint32_t now = SystemClock();
  uint32_t rtc = 0;
  if (!ReadRtc(&rtc)) return 0;
  // The RTC is read after the system clock: a thread held up between the
  // two reads (a busy printer, a loaded host) finds the RTC ahead by the
  // time it waited. The system clock read again after the RTC bounds that
  // wait: an RTC between the two readings agrees with the system clock.
  const uint32_t after = SystemClock();
  if (rtc >= now) return rtc <= after ? 0 : DriftAnswer(rtc - after);
  if (now - rtc <= kTolerated) return 0;

  uint32_t last = 0;
  if (!LastDocumentTime(&last)) return 0;
  now = SystemClock();
  if (!ReadRtc(&rtc)) return 0;
  if (rtc > last) return rtc >= now ? 0 : DriftAnswer(now - rtc);
  if (last - rtc <= kDocumentWait) {
    for (int wait = 1; wait <= kDocumentWaits; ++wait) {
      Sleep((last - rtc + 1) * 1000);
      if (!LastDocumentTime(&last) || !ReadRtc(&rtc)) break;
      if (rtc > last) {
        if (wait < kDocumentWaits) return 1;
        break;
      }
      if (last - rtc > kCorrectable) break;
    }
  }
  SetFailDateRTC();
  PrintBehindDocument(SystemClock(), last, SummerTime());
  return 0;
}

int do_CheckFailDateRTC() {
  const int mode = GetFiscalMode();
  if (mode == MODE_CMBD || mode == MODE_MBD) {
    ClearFailDateRTC();
    return 0;
  }
  // Judged against the last document's true time: without it, the
  // failure cause is left as it is.
  uint32_t last = 0;
  if (!LastDocumentTime(&last)) return 0;
  const uint32_t now = SystemClock();
  const bool summer = SummerTime();
  if (mode == MODE_MPF) {
    const unsigned flags = GetFlagFiscalMode();
    if ((flags & MC_MPF_PHASE2) || !(flags & MC_RTC_NOT_INITIALIZED)) return 0;
    last = NewestJournalTime();
    if (now <= last || now - last > kFactoryWindow) {
      if (LiveClock().SetTime(last) == 0) Bridge(BRIDGE_CMD_UPDATE_CLOCK_CHIP);
    }
    return 0;
  }
  if (now < last) {
    SetFailDateRTC();
    PrintBehindDocument(now, last, summer);
    return 0;
  }
  if (now - last < kThirtyDays) {
    ClearFailDateRTC();
    return 0;
  }
  SetFailDateRTC();
  char now_text[32], msg[400];
  FormatTime(now, summer, now_text);
  snprintf(msg, sizeof(msg),
           " O Rel\xF3gio avan\xE7ou mais de 30 dias em rela\xE7\xE3o ao \xFAltimo documento "
           "armazenado\n\n Data e hora atual: %s"
           "\n\n Se o hor\xE1rio estiver correto, pressione a tecla \"Confirma\" 5 vezes para "
           "aceitar\nou\n Informar ao Credenciado para acertar o Rel\xF3gio",
           now_text);
  PrintMsgNormal(msg);
  if (ConfirmByKeyboard(5, 40) < 0) {
    PrintMsgNormal("Data e hora atual n\xE3o confirmados,\naguardando credenciado\n");
  } else {
    FormatTime(SystemClock(), summer, now_text);
    snprintf(msg, sizeof(msg), "Data e hora atual: %s\n", now_text);
    PrintMsgNormal(msg);
    ClearFailDateRTC();
  }
  return 0;
}

int do_SetFailDateRTC(ModeManager& manager) {
  CheckPowerFail();
  SetCauseBits(&manager.m_Data, MC_FAIL_DATE_RTC);
  manager.do_Save(0, 0);
  return 0;
}

int do_ClearFailDateRTC(ModeManager& manager) {
  const uint32_t bits = MC_FAIL_DATE_RTC | MC_RTC_NOT_INITIALIZED;
  if ((manager.m_Data.m_Causes & bits) == 0) return 0;
  CheckPowerFail();
  ClearCauseBits(&manager.m_Data, bits);
  manager.do_Save(0, 0);
  return 0;
}

void WatchdogCompareClocks() {
  if (CheckAdjustTime() != 1) return;
  Bridge(BRIDGE_CMD_SYNC_CLOCK);
  do_CheckFailDateRTC();
}

void WatchdogSyncTime(uintptr_t, uintptr_t) {
  VYR_MSG msg;
  memset(&msg, 0, sizeof(msg));
  int events = 0;
  VyrSetTimer(velqara::WatchdogPeriodMs(), ONE_SHOT_TIMER, 0);
  for (;;) {
    TID from = 0;
    const int rc = VyrReceiveMessage(&msg, &from);
    if (rc == VYR_STOPPED) break;
    if (rc == 0) {
      if (msg.command == VYR_TIMEOUT_COMMAND) {
        if (events++ >= kEventsPerComparison) {
          events = 0;
          WatchdogCompareClocks();
        }
        VyrSetTimer(velqara::WatchdogPeriodMs(), ONE_SHOT_TIMER, 0);
      } else if (msg.command == MODE_MSG_CHECK_FAIL_DATE_RTC) {
        msg.param[1] = static_cast<uintptr_t>(do_CheckFailDateRTC());
        VyrReplyMessage(from, &msg);
      } else if (msg.command == MODE_MSG_COMPARE_CLOCKS) {
        WatchdogCompareClocks();
        msg.param[1] = 0;
        VyrReplyMessage(from, &msg);
      }
    }
  }
  VyrCancelTimer(0);
}
