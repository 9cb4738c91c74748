// A money value as the fiscal memory's texts write it (Financial::ToString
// with its default type).
#ifndef VELQARA_TESTS_FISCALDATA_MONEY_TEXT_H_
#define VELQARA_TESTS_FISCALDATA_MONEY_TEXT_H_

#include <string>

#include "foundation/financial.h"

namespace velqara_test {

inline std::string MoneyText(const Financial& value) {
  char text[64];
  value.ToString(text, sizeof(text));
  return text;
}

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FISCALDATA_MONEY_TEXT_H_
