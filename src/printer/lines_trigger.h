// LinesTrigger: the "every n lines print this message" setting of the text
// devices. The message holds at most 51 characters.
#ifndef VELQARA_PRINTER_LINES_TRIGGER_H_
#define VELQARA_PRINTER_LINES_TRIGGER_H_

#include "printer/line_layout.h"

struct LinesTrigger {
  static constexpr int kMessageSize = 52;

  LinesTrigger() : m_LinesCounter(0), m_LinesTrigger(0), m_LinesMessage{} {}

  // `lines` 0 switches the trigger off. The message is the first `msg_size`
  // characters of `msg` (at most 51, fewer when it ends earlier). Resets the
  // line counter.
  void Set(int lines, const char* msg, int msg_size);

  // Counts one line end; true when the message is due now, the count
  // reached or passed (the counter then starts again).
  bool CountLine();

  // Counts what laying one byte of text did (LineLayout): a line the text
  // wrapped counts without the message, which then comes at the next line
  // end; a line end counts as CountLine does. True when the message is due
  // after the line.
  bool Count(LineLayout::Laid laid);

  int m_LinesCounter;
  int m_LinesTrigger;
  char m_LinesMessage[kMessageSize];
};

#endif  // VELQARA_PRINTER_LINES_TRIGGER_H_
