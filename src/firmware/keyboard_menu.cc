/*
 * Prints the menu, takes one choice as a number of key presses and turns it into a queued
 * document. PrintByKeyBoard checks the mode for the choice and, for ranges, hands over to
 * RangeDialogue, which branches to DateRange or NumberRange. Those read both ends through
 * WaitForDate or WaitForCRZorCOO, refuse a reversed range and pass the rest to QueueRange. The
 * documents end in QueueDocument, the one place that touches the internal queue and the only step
 * before the final paper cut that takes the main manager lock.
 */
#include "firmware/keyboard_menu.h"

#include <stdio.h>

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "documents/document_frame.h"
#include "firmware/power_fail.h"
#include "fiscaldata/contador.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "mode_manager/operator_panel.h"
#include "modes/mode_record.h"
#include "platform/devices/hardware.h"
#include "platform/os/kernel.h"
#include "platform/services/firmware_services.h"
#include "printer/printer_device.h"

namespace {

// The escapes are Windows-1252 bytes. A hex escape swallows every hex digit after it, so a text
// where a letter from A to F follows one must be split into two literals.
const char kInvalidParameter[] = "PAR\xC2METRO INV\xC1LIDO";

// The choices of the menu and of the range dialogue.
enum MenuChoice { kExit = 0, kReadingX = 1, kCompleteMF = 2, kSimplifiedMF = 3, kSecondCopy = 4 };
// The values are the press counts printed in the dialogue, as those of MenuChoice are the counts
// printed in the menu, so texts and enumerators must change together.
enum RangeKind { kByDate = 1, kByNumber = 2 };

// The next press of one of the two keys; other codes are no key.
int NextKey(PrinterDevice* device) {
  for (;;) {
    const int key = device->GetKey();
    if (key == kKeySelect || key == kKeyConfirm) return key;
    Sleep(kKeyPollMs);
  }
}

void Line(PrinterDevice* device, const char* text, int feeds) {
  // The text goes through "%s", so a percent sign in it is printed and not read as a format.
  device->Print("%s", text);
  device->NewLine(feeds);
}

// Queues a document as an internal command of interface 0; a full queue
// drops it. The local object is destroyed either way (the slot holds its
// own copy).
template <class C>
void QueueDocument(C* command) {
  command->SetExecutionFlags(0, 1, 1, 0, 1, 0);
  {
    // The inner block ends the lock before Destroy, so only the append and its checksum are done
    // under it.
    MainManagerGuard executor;
    EnablePowerControl(0);
    command->SetState(CMD_IN_EXECUTION);
    // sizeof(C) is the size of the concrete command, which is why this is a template and not a
    // function on the base class. The checksum is renewed only when the queue really changed.
    if (cmdPafManager.AppendCmdToInternalExecQueue(command, sizeof(C))) Update_Commands_CS(0);
  }
  command->Destroy();
}

void QueueReadingX() {
  CmdLeituraX reading(IMPRESSAO);
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  // Start time and status must be set before queueing, since the slot receives a copy and later
  // changes to this object would not reach it.
  reading.SetExecStart(now);
  reading.SetStatus(CMD_INIT_OK);
  QueueDocument(&reading);
}

// The fiscal-memory reading (choices 2 and 3) or the second copy (4) of a
// range: by dates (mode DATA) or by CRZ or COO numbers.
void QueueRange(int choice, EModoParametro mode, RtcAbsoluteTime first_date,
                RtcAbsoluteTime last_date, int first, int last) {
  if (choice == kSecondCopy) {
    CmdReimprimeMFD copy(mode, first_date, last_date, first, last);
    QueueDocument(&copy);
  } else {
    CmdLeituraMF reading(IMPRESSAO, choice == kCompleteMF ? ANALITICO : SIMPLIFICADO, mode,
                         first_date, last_date, first, last);
    QueueDocument(&reading);
  }
}

void PrintInvalid(PrinterDevice* device, int choice) {
  if (choice == kCompleteMF) {
    Line(device, kInvalidParameter, 12);
  } else {
    device->LeftAlign();
    Line(device, kInvalidParameter, 2);
  }
  device->WaitPrinting();
}

// Prints the allowed span, asks for both dates and echoes each as confirmed. Only a range with two
// valid dates in order is queued; the other outcomes print a message and leave the queue
// untouched.
void DateRange(PrinterDevice* device, int choice) {
  RtcAbsoluteTime today;
  today.GetCurrentDateTime();
  char today_text[16] = {};
  today.ToStrDate("dd/mm/yy", today_text);
  char text[64];

  Line(device, "DATA", 2);
  device->LeftAlign();
  device->Print("00/00/00 - %s", today_text);
  device->NewLine(2);
  Line(device, choice == kCompleteMF ? "DATA INICIAL: 00/00/00" : "DATA INICIAL:", 2);
  device->WaitPrinting();
  // Without a start value the digits begin at 00/00/00. Six presses of CONFIRMA then give day 0
  // and month 0, which AdjustDate raises to 1, so the reading starts at 01/01/2000.
  const RtcAbsoluteTime first = WaitForDate(nullptr);
  device->Print("DATA INICIAL CONFIRMADA: %s", first.ToStrDate("dd/mm/yy", text));
  device->NewLine(2);

  if (choice == kCompleteMF) {
    device->Print("DATA FINAL: %s", today_text);
  } else {
    device->Print("%s", "DATA FINAL:");
  }
  device->NewLine(2);
  device->WaitPrinting();
  // Starts from today's digits, so six presses of CONFIRMA accept today as the end.
  const RtcAbsoluteTime last = WaitForDate(&today);
  device->Print("DATA FINAL CONFIRMADA: %s", last.ToStrDate("dd/mm/yy", text));
  device->NewLine(2);

  // A date the calendar rejects comes back as the zero time; taken as it
  // stands it would widen the reading back to 1970.
  if (first == RtcAbsoluteTime() || last == RtcAbsoluteTime()) {
    PrintInvalid(device, choice);
    return;
  }
  // Both dates are at 00:00:00, so equal dates compare as equal and pass as a range of one day.
  if (first > last) {
    device->CenterAlign();
    Line(device, "A data inicial n\xE3o pode ser maior\ndo que a data final.", 12);
    device->LeftAlign();
  } else {
    if (choice == kCompleteMF) device->LeftAlign();
    QueueRange(choice, DATA, first, last, 0, 0);
  }
  device->WaitPrinting();
}

void NumberRange(PrinterDevice* device, int choice, FiscalDataController* controller) {
  const bool crz = choice != kSecondCopy;
  // Used only for the printed span; the check below compares the two entered numbers with each
  // other.
  const int current = controller->Contador_Get(crz ? COUNTER_CRZ : COUNTER_COO);

  Line(device, crz ? "CRZ" : "COO", 2);
  device->LeftAlign();
  if (crz) {
    device->Print("0000 - %04d", current);
  } else {
    device->Print("000000000 - %09d", current);
  }
  device->NewLine(2);
  Line(device, crz ? "CRZ INICIAL:" : "COO INICIAL:", 2);
  device->WaitPrinting();
  const unsigned first = WaitForCRZorCOO(crz ? 1 : 0, nullptr);
  if (crz) {
    device->Print("CRZ INICIAL CONFIRMADO: %04u", first);
  } else {
    device->Print("COO INICIAL CONFIRMADO: %09u", first);
  }
  device->NewLine(2);

  Line(device, crz ? "CRZ FINAL:" : "COO FINAL:", 2);
  device->WaitPrinting();
  const int zero = 0;
  const unsigned last = WaitForCRZorCOO(crz ? 1 : 0, &zero);
  if (crz) {
    device->Print("CRZ FINAL CONFIRMADO: %04u", last);
  } else {
    device->Print("COO FINAL CONFIRMADO: %09u", last);
  }
  device->NewLine(2);

  if (first > last) {
    device->CenterAlign();
    Line(device,
         crz ? "O CRZ inicial n\xE3o pode ser maior\ndo que o CRZ final."
             : "O COO inicial n\xE3o pode ser maior\ndo que o COO final.",
         12);
    device->LeftAlign();
  } else {
    if (choice == kCompleteMF) device->LeftAlign();
    // The mode tells which pair counts: here the dates are left at the zero time, while DateRange
    // passes 0 for both numbers. The casts lose nothing, as nine digits reach at most 999999999,
    // which fits an int.
    QueueRange(choice, crz ? CRZ : COO, RtcAbsoluteTime(), RtcAbsoluteTime(),
               static_cast<int>(first), static_cast<int>(last));
  }
  device->WaitPrinting();
}

void RangeDialogue(PrinterDevice* device, int choice, FiscalDataController* controller) {
  Line(device, "Intervalo de Data \x96 01 toque", 1);
  Line(device,
       choice == kSecondCopy ? "Intervalo de COO  \x96 02 toques" : "Intervalo de CRZ  \x96 02 toques",
       12);
  device->WaitPrinting();
  // One press selects dates and two select numbers; any other count ends in PrintInvalid with
  // nothing queued.
  const int kind = GetKeyCount(2, 1, 0);
  device->CenterAlign();
  if (kind == kByDate) {
    DateRange(device, choice);
  } else if (kind == kByNumber) {
    NumberRange(device, choice, controller);
  } else {
    PrintInvalid(device, choice);
  }
}

void PrintMenu(PrinterDevice* device) {
  device->CenterAlign();
  Line(device, "IMPRESS\xC3O VIA TECLADO", 2);
  device->LeftAlign();
  Line(device, "Voc\xEA ligou o ECF com o bot\xE3o SELE\xC7\xC3O pressionado", 1);
  Line(device, "Para imprimir um documento pressione SELE\xC7\xC3O", 1);
  Line(device, "conforme o menu abaixo:", 2);
  Line(device, "Leitura X                  \x96 01 toque", 1);
  Line(device, "Leitura Completa da MF     \x96 02 toques", 1);
  Line(device, "Leitura Simplificada da MF \x96 03 toques", 1);
  Line(device, "Impress\xE3o de Fita Detalhe  \x96 04 toques", 2);
  Line(device, "Ap\xF3s selecionar o documento desejado,", 1);
  Line(device, "pressione CONFIRMA para imprimir", 2);
  Line(device, "Para sair deste menu, pressione CONFIRMA", 12);
  device->WaitPrinting();
}

}  // namespace

int PrintByKeyBoard() {
  PrinterDevice* device = CurrentPrinterDevice();
  if (device == nullptr) return 0;
  // Read once, before the menu, so the choice is judged by the mode in force when the menu began.
  const int mode = GetFiscalMode();
  FiscalDataController controller;
  controller.Init(nullptr);

  PrintMenu(device);
  const int choice = GetKeyCount(5, 0, 0);
  device->CenterAlign();
  switch (choice) {
    case kExit:
      Line(device, "SAINDO DA IMPRESS\xC3O VIA TECLADO", 1);
      device->LeftAlign();
      device->WaitPrinting();
      break;
    case kReadingX:
      // The mode is a single bit tested against a mask. kReadingModes (0x3E) and kSecondCopyModes
      // (0x3C) differ only in bit 0x02, the MNI mode, which may print readings but no second copy.
      if ((mode & kReadingModes) == 0) {
        device->Print("%s", "\nErro: LEITURA X s\xF3 pode ser executada em \nMNI/MO/MIL/MIT/MBT.\n");
      } else {
        QueueReadingX();
        Line(device, "LEITURA X", 2);
        device->LeftAlign();
        device->WaitPrinting();
      }
      break;
    case kCompleteMF:
    case kSimplifiedMF:
      Line(device, choice == kCompleteMF ? "LEITURA COMPLETA DA MF" : "LEITURA SIMPLIFICADA DA MF", 2);
      device->LeftAlign();
      if ((mode & kReadingModes) == 0) {
        device->Print("%s", "\nErro: LEITURA DA MF s\xF3 pode ser executada \nem MNI/MO/MIL/MIT/MBT.\n");
      } else {
        RangeDialogue(device, choice, &controller);
      }
      break;
    case kSecondCopy:
      Line(device, "IMPRESS\xC3O DE FITA DETALHE", 2);
      device->LeftAlign();
      if ((mode & kSecondCopyModes) == 0) {
        device->Print("%s",
                      "\nErro: IMPRESS\xC3O DE FITA DETALHE s\xF3 pode ser \nexecutada em "
                      "MO/MIL/MIT/MBT.\n");
      } else {
        RangeDialogue(device, choice, &controller);
      }
      break;
    default:
      device->LeftAlign();
      Line(device, kInvalidParameter, 2);
      device->WaitPrinting();
      break;
  }
  // The executor's start repairs the printer's settings under its lock,
  // and may still be running.
  MainManagerGuard executor;
  // The guard is taken only here because QueueDocument takes the lock itself, and because the key
  // waits above have no time limit and would hold up the executor.
  CutPaper(device);
  return 0;
}

// Edits one digit at a time: SELEÇÃO raises the digit at the current position, CONFIRMA moves to
// the next, and the sixth CONFIRMA ends the loop. Each change prints the whole date again, the
// paper being the operator's only view of it.
RtcAbsoluteTime WaitForDate(const RtcAbsoluteTime* start) {
  uint8_t date[kDateDigits] = {};
  if (start != nullptr) {
    RtcCalendar calendar;
    calendar = *start;
    char text[16];
    // The remainders keep each field at two digits, so 14/03/2025 becomes "140325" and then the
    // digits 1, 4, 0, 3, 2, 5.
    snprintf(text, sizeof(text), "%02d%02d%02d", calendar.day % 100, calendar.month % 100,
             calendar.year % 100);
    for (int i = 0; i < kDateDigits; ++i) date[i] = static_cast<uint8_t>(text[i] - '0');
  }
  PrinterDevice* device = CurrentPrinterDevice();
  if (device == nullptr) return RtcAbsoluteTime();
  int position = 0;
  int limit = GetMaxDateValid(date, 0);
  PrintDate(date, 0);
  while (position < kDateDigits) {
    if (NextKey(device) == kKeySelect) {
      // Past its limit a digit wraps to 0: a day tens of 3 goes to 0, not 4.
      if (++date[position] > limit) date[position] = 0;
      PrintDate(date, position);
    } else if (++position < kDateDigits) {
      PrintDate(date, position);
      // The limit depends on the digit just confirmed, so it is renewed at each move. It is
      // applied only on a press: with a start day of 29, raising the tens to 3 and confirming the
      // 9 unchanged gives 39, which AdjustDate lowers to 31.
      limit = GetMaxDateValid(date, position);
    }
  }
  int day = date[0] * 10 + date[1];
  int month = date[2] * 10 + date[3];
  int year = 2000 + date[4] * 10 + date[5];
  RtcAbsoluteTime result;
  // On a rejected date the fields hold 01/01/1970; returning the untouched result instead lets
  // DateRange recognise the failure.
  if (AdjustDate(&day, &month, &year) != 0) return result;
  result.Set(day, month, year, 0, 0, 0);  // a rejected date leaves the zero time
  return result;
}

// Works like WaitForDate but without limits that depend on other digits: each position runs from 0
// to 9 and wraps. Without a device the answer is 0, the same as a number entered as all zeros.
unsigned WaitForCRZorCOO(int isCRZ, const int*) {
  uint8_t digits[kCooDigits] = {};
  const int length = isCRZ == 1 ? kCrzDigits : kCooDigits;
  PrinterDevice* device = CurrentPrinterDevice();
  if (device == nullptr) return 0;
  int position = 0;
  PrintNumber(digits, length, position);
  while (position < length) {
    if (NextKey(device) == kKeySelect) {
      digits[position] = static_cast<uint8_t>((digits[position] + 1) % 10);
      PrintNumber(digits, length, position);
    } else if (++position < length) {
      PrintNumber(digits, length, position);
    }
  }
  unsigned value = 0;
  // The most significant digit comes first: 0, 1, 2, 0 builds 0, 1, 12, 120.
  for (int i = 0; i < length; ++i) value = value * 10 + digits[i];
  return value;
}

void PrintDate(const uint8_t* date, int i) {
  // The markers skip the two slashes of dd/mm/yy, so digit 2 is marked in column 3 and digit 4 in
  // column 6, counting from 0.
  static const char* const kMarkers[kDateDigits] = {"v",    " v",     "   v",
                                                    "    v", "      v", "       v"};
  PrinterDevice* device = CurrentPrinterDevice();
  if (device == nullptr || date == nullptr) return;
  if (i >= 0 && i < kDateDigits) device->Print("%s", kMarkers[i]);
  device->NewLine(1);
  device->Print("%c%c/%c%c/%c%c", '0' + date[0], '0' + date[1], '0' + date[2], '0' + date[3],
                '0' + date[4], '0' + date[5]);
  device->NewLine(12);
  device->WaitPrinting();
}

void PrintNumber(const uint8_t* digits, int count, int i) {
  PrinterDevice* device = CurrentPrinterDevice();
  // The bound on count keeps the last byte of text zero, so the string stays terminated even with
  // nine digits.
  if (device == nullptr || digits == nullptr || count < 0 || count > kCooDigits) return;
  // Prints i blanks and then the 'v'; a number has no separators, so the column equals the digit's
  // index.
  if (i >= 0 && i <= 15) device->Print("%*sv", i, "");
  device->NewLine(1);
  char text[kCooDigits + 1] = {};
  for (int k = 0; k < count; ++k) text[k] = static_cast<char>('0' + digits[k]);
  device->Print("%s", text);
  device->NewLine(12);
  device->WaitPrinting();
}

// Limits single digits only, so day 00, month 00 or 31/02 can still be entered; AdjustDate deals
// with those.
int GetMaxDateValid(const uint8_t* date, int i) {
  switch (i) {
    case 0:
      return 3;
    case 1:
      return date[0] == 3 ? 1 : 9;
    case 2:
      return 1;
    case 3:
      return date[2] == 1 ? 2 : 9;
    default:
      return 9;
  }
}

int AdjustDate(int* day, int* month, int* year) {
  if (day == nullptr || month == nullptr || year == nullptr) return -1;
  // Clamping comes before the narrowing casts below, so the values are known to fit the calendar's
  // small fields.
  auto clamp = [](int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
  };
  *year = clamp(*year, 1970, 2099);
  *month = clamp(*month, 1, 12);
  *day = clamp(*day, 1, 31);
  CALENDAR calendar = {};
  calendar.day = static_cast<uint8_t>(*day);
  calendar.month = static_cast<uint8_t>(*month);
  calendar.year = static_cast<uint16_t>(*year);
  TIME time = {0, 0};
  // Clamping cannot tell the length of a month, so the calendar has the last word: 31/02 passes
  // the clamp and is rejected here.
  if (Cal2Time(&calendar, &time) < 0) {
    *day = 1;
    *month = 1;
    *year = 1970;
    return -2;
  }
  // Without a platform calendar the clamped date stays as it is.
  Time2Cal(&time, &calendar);
  *day = calendar.day;
  *month = calendar.month;
  *year = calendar.year;
  return 0;
}
