// The rule the documents print across the paper: 48 dashes and the line's
// end. A constant; safe from any thread.
#ifndef VELQARA_TESTS_DOCUMENTS_RULE_LINE_H_
#define VELQARA_TESTS_DOCUMENTS_RULE_LINE_H_

#include <string>

namespace velqara_test {

inline const std::string kRuleLine = std::string(48, '-') + "\n";

}  // namespace velqara_test

#endif  // VELQARA_TESTS_DOCUMENTS_RULE_LINE_H_
