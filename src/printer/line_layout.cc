/*
 * Builds whole printed lines out of text that arrives in pieces. LineLayout places each byte, the
 * trigger counts it, and Ended closes the line; a line still open stays in line_ for the next
 * call.
 */
#include "printer/line_layout.h"

#include "printer/lines_trigger.h"

std::string LineComposer::Ended(bool mark) {
  std::string ended = passed_ ? std::string() : line_ + "\n";
  if (mark) ended += std::string(trigger_->m_LinesMessage) + "\n";
  line_.clear();
  passed_ = false;
  return ended;
}

std::vector<std::string> LineComposer::Take(const char* text, size_t size) {
  std::vector<std::string> ended;
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    const LineLayout::Laid laid = layout_.Lay(c);
    if (laid == LineLayout::kNoPlace) continue;
    const bool mark = trigger_ != nullptr && trigger_->Count(laid);
    if (laid != LineLayout::kOnTheLine) {
      std::string line = Ended(mark);
      if (!line.empty()) ended.push_back(std::move(line));
    }
    // Added after Ended has cleared line_, so a 49th character opens the next line.
    if (laid != LineLayout::kLineEnd) line_.push_back(c);
  }
  return ended;
}

void LineComposer::PassOver(const char* text, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const LineLayout::Laid laid = layout_.Lay(text[i]);
    if (laid == LineLayout::kNoPlace) continue;
    if (trigger_ != nullptr) trigger_->Count(laid);
    line_.clear();
    // A line feed leaves a fresh line, so text taken after it is handed out again.
    passed_ = laid != LineLayout::kLineEnd;
  }
}

std::string LineComposer::EndLine() {
  if (layout_.AtLineStart()) return std::string();
  layout_.EndLine();
  return Ended(false);
}
