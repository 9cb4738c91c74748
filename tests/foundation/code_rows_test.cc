/*
 * Checks lookup by code in constant tables, at compile time for uniqueness and at run time for the
 * row found.
 */
#include "foundation/code_rows.h"

#include <gtest/gtest.h>

namespace {

struct Row {
  int code;
  const char* name;
};

constexpr Row kRows[] = {{4, "four"}, {0, "zero"}, {7, "seven"}};
constexpr Row kTwice[] = {{4, "four"}, {0, "zero"}, {4, "four again"}};
static_assert(velqara::CodesUnique(kRows), "distinct codes");
static_assert(!velqara::CodesUnique(kTwice), "a code with two rows");

TEST(CodeRowsTest, FindsTheRowOfEachCodeAndNoneForOthers) {
  for (const Row& row : kRows) {
    // Compares addresses: FindRow must return the table's own row, not a copy.
    EXPECT_EQ(&row, velqara::FindRow(kRows, row.code)) << row.name;
  }
  EXPECT_EQ(nullptr, velqara::FindRow(kRows, 1));
  EXPECT_EQ(nullptr, velqara::FindRow(kRows, -4));
}

}  // namespace
