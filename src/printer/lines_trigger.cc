#include "printer/lines_trigger.h"

void LinesTrigger::Set(int lines, const char* msg, int msg_size) {
  if (msg_size > kMessageSize - 1) msg_size = kMessageSize - 1;
  int length = 0;
  while (msg != nullptr && length < msg_size && msg[length] != '\0') {
    m_LinesMessage[length] = msg[length];
    ++length;
  }
  m_LinesMessage[length] = '\0';
  m_LinesCounter = 0;
  m_LinesTrigger = lines;
}

bool LinesTrigger::CountLine() {
  ++m_LinesCounter;
  // At or past the count: a wrapped line may have counted the last line
  // without printing the message, which then comes at this line end.
  if (m_LinesTrigger <= 0 || m_LinesCounter < m_LinesTrigger) return false;
  m_LinesCounter = 0;
  return true;
}

bool LinesTrigger::Count(LineLayout::Laid laid) {
  if (laid == LineLayout::kNextLine) ++m_LinesCounter;
  return laid == LineLayout::kLineEnd && CountLine();
}
