#include "firmware/business_day.h"

#include <stdio.h>
#include <string.h>

char DataUltimoMvmto[7];
uint32_t DataUltimoMvmto_CS = 0;
int32_t AutoLMFPrinted = 0;
int32_t g_bPrintStatusJornadaUmaVez = 1;

namespace {

uint32_t DataUltimoMvmtoChecksum() {
  uint32_t cs = 0xFFFFFFFFu;
  for (char c : DataUltimoMvmto) cs += static_cast<unsigned char>(c);
  return cs;
}

const uint8_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

void Update_DataUltimoMvmto_CS() { DataUltimoMvmto_CS = DataUltimoMvmtoChecksum(); }

int Check_DataUltimoMvmto_CS() { return DataUltimoMvmto_CS == DataUltimoMvmtoChecksum() ? 1 : 0; }

void SetDataUltimoMvmto(RtcAbsoluteTime when) {
  RtcCalendar cal;
  cal = when;
  char text[16];
  snprintf(text, sizeof(text), "%04u%02u", static_cast<unsigned>(cal.year % 10000u),
           static_cast<unsigned>(cal.month % 100u));
  memcpy(DataUltimoMvmto, text, 6);
  DataUltimoMvmto[6] = '\0';
  Update_DataUltimoMvmto_CS();
}

int MonthlyReadingRange(const unsigned char* mes_ano, RtcAbsoluteTime* from, RtcAbsoluteTime* to) {
  if (mes_ano == nullptr || from == nullptr || to == nullptr) return 0;
  long value = 0;
  int digits = 0;
  while (digits < 8 && mes_ano[digits] >= '0' && mes_ano[digits] <= '9') {
    value = value * 10 + (mes_ano[digits] - '0');
    ++digits;
  }
  if (digits != 6 || (digits < 8 && mes_ano[digits] != '\0')) return 0;
  const long year = value / 100;
  const long month = value % 100;
  if (month < 1 || month > 12 || year < 1970 || year > 2105) return 0;
  unsigned last = kDaysInMonth[month - 1];
  if (month == 2 && year % 4 == 0) last = 29;
  RtcCalendar cal;
  cal.setDate(1, 0, static_cast<unsigned char>(month), static_cast<unsigned short>(year));
  cal.setTime(1, 0, 0);
  *from = cal;
  cal.setDate(static_cast<unsigned char>(last), 0, static_cast<unsigned char>(month),
              static_cast<unsigned short>(year));
  cal.setTime(59, 59, 23);
  *to = cal;
  return 1;
}
