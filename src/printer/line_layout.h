// LineLayout: where text falls on a roll of 48-column lines, as the text
// devices lay it out. A zero byte takes no place; '\n' ends the line; a
// character that finds its line full ends that line and starts the next
// (a 49th character starts a new line). It keeps the column alone, which
// is all the device that counts the lines of a print needs.
//
// LineComposer: a printer's text line as it is composed. Text is taken in
// and laid out as above; a line is handed out whole once it ends (its line
// end, or a character that finds it full), never a part of it: the
// mechanism prints whole lines, and a line begun when the power goes is
// lost with it.
//
// Plain values; one thread.
#ifndef VELQARA_PRINTER_LINE_LAYOUT_H_
#define VELQARA_PRINTER_LINE_LAYOUT_H_

#include <stddef.h>

#include <string>

class LineLayout {
 public:
  static constexpr int kColumns = 48;

  // What laying one byte did.
  enum Laid {
    kNoPlace,    // a zero byte
    kOnTheLine,  // the character stands on the current line
    kLineEnd,    // '\n' ended the current line
    kNextLine,   // the line was full: it ended, and the character starts the next
  };

  Laid Lay(char c) {
    if (c == '\0') return kNoPlace;
    if (c == '\n') {
      column_ = 0;
      return kLineEnd;
    }
    if (column_ == kColumns) {
      column_ = 1;
      return kNextLine;
    }
    ++column_;
    return kOnTheLine;
  }

  // Nothing stands on the current line.
  bool AtLineStart() const { return column_ == 0; }
  // The current line ends without a character (a paper cut feeds it out).
  void EndLine() { column_ = 0; }

 private:
  int column_ = 0;
};

class LineComposer {
 public:
  // Takes `size` bytes of text; answers the lines they ended, each whole
  // and followed by '\n' ("" when none ended). Zero bytes are dropped.
  std::string Take(const char* text, size_t size);
  // Ends the line begun, if any (a paper cut feeds it out): that line and
  // its '\n', or "".
  std::string EndLine();

 private:
  LineLayout layout_;
  std::string line_;  // the line begun, without its end
};

#endif  // VELQARA_PRINTER_LINE_LAYOUT_H_
