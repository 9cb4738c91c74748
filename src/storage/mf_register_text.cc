/*
 * Copies texts into fixed arrays and passes texts and time stamps between registers and their
 * records.
 */
#include "storage/mf_register_text.h"

#include <string.h>

namespace velqara {

void CopyRegisterText(char* dst, size_t dstSize, const char* src, int srcsize) {
  if (dst == nullptr || dstSize == 0) return;
  memset(dst, 0, dstSize);
  if (src == nullptr || srcsize <= 0) return;
  size_t limit = static_cast<size_t>(srcsize);
  // A 4-byte array offered 10 characters takes 3, and its last byte stays 0 from the clearing.
  if (limit > dstSize - 1) limit = dstSize - 1;
  for (size_t i = 0; i < limit && src[i] != '\0'; ++i) dst[i] = src[i];
}

void ReadRegisterText(ComponentLogger* record, char* dst, size_t dstSize) {
  if (dst == nullptr || dstSize == 0) return;
  memset(dst, 0, dstSize);
  record->GetFieldString(dst, static_cast<int>(dstSize - 1), -1);
}

void SaveRegisterTime(ComponentLogger* record, const LocalTimeStamp& t) {
  // ReadRegisterTime relies on this order: time first, then flag.
  record->SetField(t.timeStamp);
  record->SetField(static_cast<int>(t.verao));
}

void ReadRegisterTime(ComponentLogger* record, LocalTimeStamp* t) {
  t->timeStamp = record->GetFieldDate(-1);
  t->verao = record->GetFieldInteger(-1);
}

}  // namespace velqara
