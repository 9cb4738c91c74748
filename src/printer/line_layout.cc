#include "printer/line_layout.h"

std::string LineComposer::Take(const char* text, size_t size) {
  std::string ended;
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    switch (layout_.Lay(c)) {
      case LineLayout::kNoPlace:
        break;
      case LineLayout::kOnTheLine:
        line_.push_back(c);
        break;
      case LineLayout::kLineEnd:
        ended += line_;
        ended.push_back('\n');
        line_.clear();
        break;
      case LineLayout::kNextLine:
        ended += line_;
        ended.push_back('\n');
        line_.assign(1, c);
        break;
    }
  }
  return ended;
}

std::string LineComposer::EndLine() {
  if (layout_.AtLineStart()) return std::string();
  layout_.EndLine();
  std::string ended;
  ended.swap(line_);
  ended.push_back('\n');
  return ended;
}
