/*
 * Checks that a SPED text is well formed without looking at what its values mean. The text is cut
 * at CR LF, and a first pass checks each line's bars, field count, dates and decimal commas while
 * counting lines per register and per block. For a complete file a second pass compares those
 * totals with the counts the file states about itself, which works only once all lines have been
 * counted. Failures are reported through GoogleTest expectations, so one call can report several,
 * and the lines are returned for further checks by the caller.
 */
#include "reports/sped_structure_check.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace velqara_test {

namespace {

// Field count (the register code included) of each register.
int FieldCount(const std::string& reg, bool layout011) {
  static const std::map<std::string, int> kCounts = {
      {"0000", 15}, {"0001", 2},  {"0005", 10}, {"0100", 14}, {"0190", 3},
      {"0200", 12}, {"0990", 2},  {"C001", 2},  {"C400", 5},  {"C405", 7},
      {"C410", 3},  {"C420", 5},  {"C425", 7},  {"C460", 10}, {"C470", 11},
      {"C490", 8},  {"C465", 3},  {"C495", 15}, {"C990", 2},  {"D001", 2},  {"D990", 2},  {"E001", 2},
      {"E100", 3},  {"E110", 15}, {"E990", 2},  {"G001", 2},  {"G990", 2},
      {"H001", 2},  {"H990", 2},  {"K001", 2},  {"K990", 2},  {"1001", 2},
      {"1010", 10}, {"1990", 2},  {"9001", 2},  {"9900", 3},  {"9990", 2},
      {"9999", 2}};
  // An unknown register gives -1, which no number of fields can equal, so a code missing from the
  // table fails the check. From layout 011 on, 0200 has one field more, 13 instead of 12.
  auto found = kCounts.find(reg);
  if (found == kCounts.end()) return -1;
  return found->second + (reg == "0200" && layout011 ? 1 : 0);
}

// Fields holding dates, by register (1-based, the code being field 1).
std::vector<int> DateFields(const std::string& reg) {
  if (reg == "0000") return {4, 5};
  if (reg == "C405") return {2};
  if (reg == "C460") return {5};
  if (reg == "E100") return {2, 3};
  return {};
}

// Expects eight digits, day first: 05032013 is day 5 of month 3. The digits are checked before
// stoi, which would throw on text without a number. Day and month are tested only against 1 to 31
// and 1 to 12, with no regard to the month's length.
bool ValidDate(const std::string& f) {
  if (f.size() != 8 || f.find_first_not_of("0123456789") != std::string::npos)
    return false;
  int d = std::stoi(f.substr(0, 2)), m = std::stoi(f.substr(2, 2));
  return d >= 1 && d <= 31 && m >= 1 && m <= 12;
}

}  // namespace

// Starts after the leading bar and cuts at each following one, so empty fields are kept:
// "|C465||8|" gives "C465", "" and "8". The code is at index 0, and field n of the layout is at
// index n - 1. Anything after the last bar is dropped.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 1;
  while (start < line.size()) {
    size_t bar = line.find('|', start);
    if (bar == std::string::npos) break;
    fields.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
  return fields;
}

// The caller says which kind of text it has: with complete false, the lines that open and close a
// whole file must be absent and no counts are compared. The returned lines have no CR LF.
std::vector<std::string> CheckStructure(const std::string& text,
                                        bool complete) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    EXPECT_NE(std::string::npos, end) << "no CR LF after the last line";
    // A last piece without CR LF is reported and left out, and the lines before it are still
    // checked.
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  std::map<std::string, int> occurrences, block_lines;
  std::set<std::string> codes;
  // Set when the 0000 line is met, which must therefore come before the 0200 lines whose length
  // depends on it. A text without 0000 keeps the shorter length.
  bool layout011 = false;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_GE(line.size(), 6u);
    // Six characters are a four-character code between two bars, the least a register can have.
    // Shorter lines are reported above and skipped, so they enter no count.
    if (line.size() < 6) continue;
    EXPECT_EQ('|', line.front());
    EXPECT_EQ('|', line.back());
    EXPECT_EQ(std::string::npos, line.find('\n'));
    std::vector<std::string> fields = Split(line);
    const std::string& reg = fields[0];
    if (reg == "0000") layout011 = fields[1] == "011";
    EXPECT_EQ(FieldCount(reg, layout011), static_cast<int>(fields.size()));
    for (int f : DateFields(reg)) {
      // Cancelled receipts leave their date empty.
      if (!fields[f - 1].empty()) {
        EXPECT_TRUE(ValidDate(fields[f - 1])) << "field " << f;
      }
    }
    for (size_t f = 1; f < fields.size(); ++f) {
      const std::string& v = fields[f];
      size_t point = v.find('.');
      // Amounts must use a comma: "1234.56" consists only of digits and a point and fails, while
      // "Totalizador 01T17.00" contains letters and passes.
      bool numeric_with_point =
          point != std::string::npos &&
          v.find_first_not_of("0123456789.-") == std::string::npos;
      EXPECT_FALSE(numeric_with_point) << "decimal point in field " << f + 1;
    }
    // A C420 is keyed by its code within its C405.
    if (reg == "C405") codes.clear();
    if (reg == "C420" && fields.size() > 1) {
      EXPECT_TRUE(codes.insert(fields[1]).second)
          << "second C420 of " << fields[1] << " under one C405";
    }
    ++occurrences[reg];
    // The first character of the code names the block, so C405 counts in C, 0190 in 0, and both
    // 9900 and 9999 in 9.
    ++block_lines[reg.substr(0, 1)];
  }
  if (!complete) {
    for (const char* absent : {"0000", "C001", "C990", "9999"}) {
      EXPECT_EQ(0, occurrences[absent]) << absent;
    }
    return lines;
  }
  // This needs a second pass because the 9900 lines also give the counts of 9990 and 9999, which
  // come after them.
  int nines = 0;
  for (const std::string& line : lines) {
    std::vector<std::string> fields = Split(line);
    const std::string& reg = fields[0];
    if (reg == "9900") {
      ++nines;
      // For "|9900|C465|3|" the number of C465 lines met in the first pass must be 3.
      EXPECT_EQ(std::to_string(occurrences[fields[1]]), fields[2]) << line;
    } else if (reg.size() == 4 && reg.substr(1) == "990" && reg != "9990") {
      // A closing line counts its whole block, itself included: C001, C400 and C990 alone give
      // "|C990|3|".
      EXPECT_EQ(std::to_string(block_lines[reg.substr(0, 1)]), fields[1])
          << line;
    } else if (reg == "9990") {
      // The count for block 9 includes the 9999 line, as its code starts with 9 too.
      EXPECT_EQ(std::to_string(block_lines["9"]), fields[1]);
    } else if (reg == "9999") {
      // The total takes in every line of the file, this one included.
      EXPECT_EQ(std::to_string(lines.size()), fields[1]);
    }
  }
  // Every register present has its 9900 line.
  EXPECT_EQ(static_cast<int>(occurrences.size()), nines);
  // The end line must occur once and be the last, so nothing may follow it in the text handed
  // over; a signature has to be cut off beforehand.
  EXPECT_EQ(1, occurrences["9999"]);
  EXPECT_EQ("9999", Split(lines.back())[0]);
  return lines;
}

}  // namespace velqara_test
