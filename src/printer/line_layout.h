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
// lost with it. With a lines trigger (the "every n lines print this
// message" setting, printer/lines_trigger.h) it counts its lines as the
// text file does and hands the message out as a line of its own after the
// line at whose end it falls due, together with that line: the mark and
// its line reach the paper at once.
//
// Plain values; one thread.
#ifndef VELQARA_PRINTER_LINE_LAYOUT_H_
#define VELQARA_PRINTER_LINE_LAYOUT_H_

#include <stddef.h>

#include <string>
#include <vector>

struct LinesTrigger;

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
  // Counts its lines on `trigger` (null: none), which outlives it.
  explicit LineComposer(LinesTrigger* trigger = nullptr) : trigger_(trigger) {}

  // Takes `size` bytes of text; answers the lines they ended, in order,
  // each whole and followed by '\n', with the trigger's message and its
  // '\n' after a line at whose end it fell due. Zero bytes are dropped.
  std::vector<std::string> Take(const char* text, size_t size);
  // Text on paper already (a print resumed after a power failure leaves
  // it out): laid out and counted on the trigger as taken text is, handed
  // out never, nor the line it leaves begun when that line ends. The lines
  // it touches are on paper whole: it and taken text never share a line.
  void PassOver(const char* text, size_t size);
  // Ends the line begun, if any (a paper cut feeds it out): that line and
  // its '\n', or "".
  std::string EndLine();

 private:
  // The line begun, ended: it and its '\n' (nothing when it was passed
  // over), then the trigger's message and its '\n' when `mark`.
  std::string Ended(bool mark);

  LinesTrigger* trigger_;
  LineLayout layout_;
  std::string line_;     // the line begun, without its end
  bool passed_ = false;  // the line begun was passed over
};

#endif  // VELQARA_PRINTER_LINE_LAYOUT_H_
