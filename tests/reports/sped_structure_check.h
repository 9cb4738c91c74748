// The checks a validator makes of a SPED Fiscal file's structure, for the
// tests of the writer and of the sample's reports.
#ifndef VELQARA_TESTS_REPORTS_SPED_STRUCTURE_CHECK_H_
#define VELQARA_TESTS_REPORTS_SPED_STRUCTURE_CHECK_H_

#include <string>
#include <vector>

namespace velqara_test {

// The fields of a "|REG|a|b|" line: REG, a, b.
std::vector<std::string> Split(const std::string& line);

// Checks text (every line ended by CR LF, no signature line) as a
// validator does: field counts, dates, decimal commas, one C420 per
// COD_TOT_PAR under each C405 and, for a complete file, the counts of the
// block closings and of block 9. Failures are reported through gtest;
// returns the lines without their CR LF.
std::vector<std::string> CheckStructure(const std::string& text,
                                        bool complete);

}  // namespace velqara_test

#endif  // VELQARA_TESTS_REPORTS_SPED_STRUCTURE_CHECK_H_
