// A printer's text line composed and handed out whole.
#include "printer/line_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

TEST(LineComposerTest, HandsOutALineOnlyOnceItEnds) {
  // A full line of 48 characters is held back until something follows it. If that is its own line
  // end, one line goes out and no empty one after it; if it is a 49th character, the composer adds
  // the line end itself.
  const std::string full(48, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> handed;  // what each piece handed out
    std::string ended;                // what a paper cut then feeds out
  } cases[] = {
      {"a label, its padding, its amount, its end",
       {"TOTAL", "   ", "55,27", "\n"}, {"", "", "", "TOTAL   55,27\n"}, ""},
      {"a line begun", {"TOTAL", "  "}, {"", ""}, "TOTAL  \n"},
      {"two lines in one piece", {"A\nB\nC"}, {"A\nB\n"}, "C\n"},
      {"48 columns and its end: one line", {full, "\n"}, {"", full + "\n"}, ""},
      {"a 49th character starts the next line", {full + "y"}, {full + "\n"}, "y\n"},
      {"zero bytes take no place", {std::string("a\0b\n", 4)}, {"ab\n"}, ""},
      {"empty lines", {"\n\n"}, {"\n\n"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineComposer line;
    // One composer takes the pieces in order, and handed[i] belongs to pieces[i], so both lists of
    // a case need the same length.
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(c.handed[i], Joined(line.Take(c.pieces[i].data(), c.pieces[i].size())));
    }
    EXPECT_EQ(c.ended, line.EndLine());
    // EndLine adds a line end only to a line begun; the second call finds nothing left.
    EXPECT_EQ("", line.EndLine());
    EXPECT_EQ(std::vector<std::string>{"z\n"}, line.Take("z\n", 2)) << "a new line after";
  }
}

}  // namespace
