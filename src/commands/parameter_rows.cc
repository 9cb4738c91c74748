/*
 * Turns a table of rows into filled command members. ReadParameters hands each row to ReadRow,
 * which picks the frame reader by kind and casts the untyped field pointer back to the type that
 * kind expects, so kind and field must agree. ReadChoice and ReadBlock add the steps that no
 * single frame reader covers. A 0 from any of them ends the whole read.
 */
#include "commands/parameter_rows.h"

#include <string.h>

#include "foundation/big_int.h"
#include "foundation/financial.h"

namespace {

BOOL ReadChoice(CommandDataFisco* frame, const ParamRow& row) {
  int digit = 0;
  if (!frame->GetParameterINTEGER(&digit, row.index, row.min, row.max)) return 0;
  for (int32_t i = 0; i < row.choice_count; ++i) {
    if (row.choices[i].digit == digit) {
      // The field's real type is lost behind void*, so the row's own store function does the typed
      // write. A digit missing from the table leaves the field as it was.
      row.store(row.field, row.choices[i].value);
      return 1;
    }
  }
  return 0;
}

BOOL ReadBlock(CommandDataFisco* frame, const ParamRow& row) {
  unsigned char* block = static_cast<unsigned char*>(row.field);
  int count = 0;
  // Success is judged by count alone, which starts at 0 so that a reader storing nothing fails
  // below. For "AB|" count is 3: block[2] becomes the terminator and the stored length is 2.
  frame->GetParameterBYTEPAR(block, row.index, row.max, &count);
  if (count <= 0 || block[count - 1] != '|') return 0;
  block[count - 1] = 0;
  *row.length = count - 1;
  return 1;
}

BOOL ReadRow(CommandDataFisco* frame, const ParamRow& row) {
  switch (row.kind) {
    case ParamRow::kInteger: {
      int* value = static_cast<int*>(row.field);
      if (!frame->GetParameterINTEGER(value, row.index, row.min, row.max)) return 0;
      // The range is tested after the value is stored: with limits 0 to 6, a 7 fails the row but
      // stays in the member.
      return !row.ranged || (*value >= row.low && *value <= row.high);
    }
    case ParamRow::kUint32:
      return frame->GetParameterUINT32(static_cast<uint32_t*>(row.field), row.index, row.min,
                                       row.max);
    case ParamRow::kChoice:
      return ReadChoice(frame, row);
    case ParamRow::kFinancial:
      return frame->GetParameterFINANCIAL(static_cast<Financial*>(row.field), row.index,
                                          row.min, row.max, row.decimals);
    case ParamRow::kBigInt:
      return frame->GetParameterBIGINT(static_cast<BigInt*>(row.field), row.index, row.min,
                                       row.max);
    case ParamRow::kDate:
    case ParamRow::kTime:
      return frame->GetParameterDATETIME(static_cast<RtcAbsoluteTime*>(row.field), row.index,
                                         row.min, row.max,
                                         row.kind == ParamRow::kDate ? 'D' : 'H');
    case ParamRow::kTaxSituation:
      return frame->GetParameterSitTributaria(static_cast<SSitTributaria*>(row.field),
                                              row.index);
    case ParamRow::kText:
      return frame->GetParameterSTRING(static_cast<char*>(row.field), row.index, row.min,
                                       row.max);
    case ParamRow::kDigitText:
      return frame->GetParameterSTRINGNumerico(static_cast<char*>(row.field), row.index,
                                               row.min, row.max);
    case ParamRow::kChar: {
      char* value = static_cast<char*>(row.field);
      if (!frame->GetParameterCHAR(value, row.index, row.min)) return 0;
      return row.allowed == nullptr || strchr(row.allowed, *value) != nullptr;
    }
    case ParamRow::kHex:
      return frame->GetParameterHEX(static_cast<unsigned char*>(row.field), row.index,
                                    row.min, row.max, row.length);
    case ParamRow::kBlock:
      return ReadBlock(frame, row);
  }
  // Reached only by a kind outside the enum, which fails the row.
  return 0;
}

}  // namespace

BOOL ReadParameters(CommandDataFisco* frame, const ParamRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!ReadRow(frame, rows[i])) return 0;
  }
  return 1;
}
