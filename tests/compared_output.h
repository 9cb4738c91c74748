// Files that a test writes for the comparison of the 64-bit and the 32-bit
// build (tools/compare-builds.sh runs the same test on both and compares the
// files byte for byte).
//
// When the environment variable VELQARA_COMPARE_DIR names a folder,
// WriteComparedOutput writes `bytes` to the file `name` in it; otherwise it
// writes nothing. Returns false only when a file was asked for and could not
// be written.
#ifndef VELQARA_TESTS_COMPARED_OUTPUT_H_
#define VELQARA_TESTS_COMPARED_OUTPUT_H_

#include <string>

namespace velqara_test {

bool WriteComparedOutput(const std::string& name, const std::string& bytes);

// Every row of every table of the database file at path as text, tables by
// name and rows in their stored order, each value as SQLite's text of it
// and NULL as "<null>", each followed by '|'; "" when the file cannot be
// opened.
std::string DatabaseText(const std::string& path);

}  // namespace velqara_test

#endif  // VELQARA_TESTS_COMPARED_OUTPUT_H_
