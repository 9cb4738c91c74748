// Parameter tables of the command checks.
//
// A command's InitCheck lists its parameters as rows, in the order they are
// read, each naming the field number, the reader with its length limits, the
// destination member and the value rule:
//
//   const ParamRow rows[] = {
//       Text<3, 14>(0, m_cCodigo),
//       IntIn(5, &m_iCasasQuant, 1, 1, 0, 6),
//       Choice(0, &m_eOperacao, kOperacaoDigits),
//   };
//
// Text, digit-text, raw-block and HEX rows check at compile time that the
// longest accepted value (and its terminator) fits the destination array.
// ReadParameters reads the rows in order and stops at the first failure;
// members read before it keep their new values. Rows hold pointers into the
// command being checked: build them on the stack of its InitCheck.
#ifndef VELQARA_COMMANDS_PARAMETER_ROWS_H_
#define VELQARA_COMMANDS_PARAMETER_ROWS_H_

#include <stddef.h>
#include <stdint.h>

#include "commands/command_data.h"

class BigInt;
class Financial;

// A digit of a one-digit choice parameter and the value it stores.
struct ChoiceDigit {
  int32_t digit;
  int32_t value;
};

struct ParamRow {
  enum Kind : uint8_t {
    kInteger,       // INTEGER, optionally within [low, high]
    kUint32,        // UINT32
    kChoice,        // INTEGER of one digit mapped through `choices`
    kFinancial,     // FINANCIAL with `decimals` implied decimals
    kBigInt,        // BIGINT
    kDate,          // DATETIME 'D'
    kTime,          // DATETIME 'H'
    kTaxSituation,  // SitTributaria
    kText,          // STRING
    kDigitText,     // STRINGNumerico
    kChar,          // CHAR, optionally one of `allowed`
    kHex,           // HEX with its length
    kBlock,         // BYTEPAR block ending in '|', up to `max` bytes
  };

  Kind kind;
  int32_t index;
  int32_t min;
  int32_t max;
  int32_t decimals;
  bool ranged;
  int32_t low;
  int32_t high;
  const char* allowed;
  const ChoiceDigit* choices;
  int32_t choice_count;
  void* field;
  int* length;  // kHex and kBlock: the stored length
  void (*store)(void* field, int32_t value);  // kChoice
};

// Reads the rows in order; 1 when every row was read and kept its rule, 0 at
// the first that was not (the caller reports ERR_PAR_INVALIDO).
BOOL ReadParameters(CommandDataFisco* frame, const ParamRow* rows, size_t count);

template <size_t N>
BOOL ReadParameters(CommandDataFisco* frame, const ParamRow (&rows)[N]) {
  return ReadParameters(frame, rows, N);
}

inline ParamRow MakeRow(ParamRow::Kind kind, int index, int min, int max, void* field) {
  ParamRow row = {};
  row.kind = kind;
  row.index = index;
  row.min = min;
  row.max = max;
  row.field = field;
  return row;
}

// Digits read as an int (at most 9).
inline ParamRow Int(int index, int* field, int min, int max) {
  return MakeRow(ParamRow::kInteger, index, min, max, field);
}

// Digits read as an int that must lie within [low, high].
inline ParamRow IntIn(int index, int* field, int min, int max, int low, int high) {
  ParamRow row = MakeRow(ParamRow::kInteger, index, min, max, field);
  row.ranged = true;
  row.low = low;
  row.high = high;
  return row;
}

// Digits read as an unsigned 32-bit value (at most 8).
inline ParamRow Uint(int index, uint32_t* field, int min, int max) {
  return MakeRow(ParamRow::kUint32, index, min, max, field);
}

// One digit that must be one of `choices`; the field gets the choice's value.
template <class E, size_t M>
ParamRow Choice(int index, E* field, const ChoiceDigit (&choices)[M]) {
  static_assert(sizeof(E) == sizeof(int32_t), "choice fields are 32-bit");
  ParamRow row = MakeRow(ParamRow::kChoice, index, 1, 1, field);
  row.choices = choices;
  row.choice_count = static_cast<int32_t>(M);
  row.store = [](void* target, int32_t value) {
    *static_cast<E*>(target) = static_cast<E>(value);
  };
  return row;
}

// Digits with `decimals` implied decimals.
inline ParamRow Money(int index, Financial* field, int min, int max, int decimals) {
  ParamRow row = MakeRow(ParamRow::kFinancial, index, min, max, field);
  row.decimals = decimals;
  return row;
}

// Digits as a whole BigInt.
inline ParamRow Big(int index, BigInt* field, int min, int max) {
  return MakeRow(ParamRow::kBigInt, index, min, max, field);
}

// ddmmyyyy into the date half of a time stamp.
inline ParamRow Date(int index, RtcAbsoluteTime* field, int min, int max) {
  return MakeRow(ParamRow::kDate, index, min, max, field);
}

// hhmmss into the time half of a time stamp.
inline ParamRow Time(int index, RtcAbsoluteTime* field, int min, int max) {
  return MakeRow(ParamRow::kTime, index, min, max, field);
}

// A tax situation (2 to 4 characters).
inline ParamRow Tax(int index, SSitTributaria* field) {
  return MakeRow(ParamRow::kTaxSituation, index, 2, 4, field);
}

// Printable text of kMin to kMax bytes, terminated.
template <int kMin, int kMax, size_t N>
ParamRow Text(int index, char (&field)[N]) {
  static_assert(kMin >= 0 && kMin <= kMax && static_cast<size_t>(kMax) < N,
                "the longest text and its terminator fit the field");
  return MakeRow(ParamRow::kText, index, kMin, kMax, field);
}

// kMin to kMax decimal digits kept as text, terminated.
template <int kMin, int kMax, size_t N>
ParamRow DigitText(int index, char (&field)[N]) {
  static_assert(kMin >= 0 && kMin <= kMax && static_cast<size_t>(kMax) < N,
                "the longest text and its terminator fit the field");
  return MakeRow(ParamRow::kDigitText, index, kMin, kMax, field);
}

// One printable character; with `allowed` non-null it must be one of them.
inline ParamRow Char(int index, char* field, int min, const char* allowed) {
  ParamRow row = MakeRow(ParamRow::kChar, index, min, 1, field);
  row.allowed = allowed;
  return row;
}

// kMin to kMax raw bytes and their count; not terminated.
template <int kMin, int kMax, size_t N>
ParamRow Hex(int index, unsigned char (&field)[N], int* length) {
  static_assert(kMin >= 0 && kMin <= kMax && static_cast<size_t>(kMax) <= N,
                "the longest value fits the field");
  ParamRow row = MakeRow(ParamRow::kHex, index, kMin, kMax, field);
  row.length = length;
  return row;
}

// A raw block from the start of parameter `index` to the end of the
// parameter area, at most kLimit bytes, that may hold '|'. Its last byte
// must be '|' (a block cut at the limit fails); it becomes the terminator
// and the stored length is the block's minus one. An empty block fails.
template <int kLimit, size_t N>
ParamRow Block(int index, unsigned char (&field)[N], int* length) {
  static_assert(kLimit > 0 && static_cast<size_t>(kLimit) <= N, "the block fits the field");
  ParamRow row = MakeRow(ParamRow::kBlock, index, 1, kLimit, field);
  row.length = length;
  return row;
}

#endif  // VELQARA_COMMANDS_PARAMETER_ROWS_H_
