// Tables with one row per code (a message, command or request code), as a
// switch has one case per code: CodesUnique, for a static_assert beside the
// table, holds what the switch's compiler held (no code has two rows), and
// FindRow looks a code's row up. A row is any struct with a `code` member.
#ifndef VELQARA_FOUNDATION_CODE_ROWS_H_
#define VELQARA_FOUNDATION_CODE_ROWS_H_

#include <stddef.h>

namespace velqara {

// True when no two rows share a code.
template <typename Row, size_t N>
constexpr bool CodesUnique(const Row (&rows)[N]) {
  for (size_t i = 0; i < N; ++i) {
    for (size_t j = i + 1; j < N; ++j) {
      if (rows[i].code == rows[j].code) return false;
    }
  }
  return true;
}

// The row of `code`, or null when it has none.
template <typename Row, size_t N, typename Code>
const Row* FindRow(const Row (&rows)[N], Code code) {
  for (const Row& row : rows) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

}  // namespace velqara

#endif  // VELQARA_FOUNDATION_CODE_ROWS_H_
