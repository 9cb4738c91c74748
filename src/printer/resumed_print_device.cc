#include "printer/resumed_print_device.h"

#include <stdarg.h>

#include <algorithm>
#include <string>

#include "platform/os/nonvolatile_section.h"
#include "printer/esc_velq.h"

namespace {

// What a text device prints for a rule and for a bitmap.
constexpr char kRuleText[] =
    "------------------------------------------------\n";
constexpr int kRuleSize = sizeof(kRuleText) - 1;
static_assert(kRuleSize == LineLayout::kColumns + 1, "a rule fills its line");
constexpr char kBitmapText[] = "|-Bitmap-|\n";
constexpr int kBitmapSize = sizeof(kBitmapText) - 1;

}  // namespace

void ResumedPrintDevice::Settle(PrintCount* count, PaperGauge* gauge) {
  if (count->intent <= count->done) {
    count->intent = count->done;
    return;
  }
  uint32_t reached = 0;
  if (gauge != nullptr) {
    const uint64_t lines = gauge->LinesAtPowerOn();
    const uint32_t cut = count->intent - count->done;
    const uint64_t shown = lines > count->mark ? lines - count->mark : 0;
    reached = shown < cut ? static_cast<uint32_t>(shown) : cut;
  }
  const uint32_t on_paper = count->done + reached;
  // The intent first: cut between the two, `done` stays below it and the
  // next power-on settles to the same count. The count is kept memory; the
  // barrier keeps the compiler from writing `done` first (a cut then would
  // leave `done` at the intent, counting the lines the gauge did not show).
  count->intent = on_paper;
  velqara::NonVolatileWriteBarrier();
  count->done = on_paper;
  velqara::NonVolatileWriteBarrier();
}

template <class Take>
int ResumedPrintDevice::Pass(Take take) {
  // What the operation ends, and where the paper stands, before the device
  // takes it; then that is on paper.
  // The count is kept memory, and the order of its writes is what a cut
  // leaves: the mark and the intent in it before the device takes anything,
  // `done` only after. The barriers keep the compiler from moving them
  // across the device's call (once inlined) or merging them: an intent
  // written late would leave a cut print's lines uncounted, a `done` written
  // early would count lines that never reached the paper.
  const bool ends = units_ > count_->done;
  if (ends) {
    if (gauge_ != nullptr) count_->mark = gauge_->Lines();
    velqara::NonVolatileWriteBarrier();  // an intent is read with its mark
    count_->intent = units_;
    velqara::NonVolatileWriteBarrier();
  }
  const int result = take();
  if (ends) {
    velqara::NonVolatileWriteBarrier();
    count_->done = units_;
    velqara::NonVolatileWriteBarrier();
  }
  return result;
}

void ResumedPrintDevice::SetLinesTrigger(int lines, const char* msg, int msg_size) {
  Flush();
  marks_.Set(lines, msg, msg_size);
  target_->SetLinesTrigger(lines, msg, msg_size);
}

bool ResumedPrintDevice::LayByte(char c) {
  const LineLayout::Laid laid = layout_.Lay(c);
  const bool mark = marks_.Count(laid);
  // A character that found its line full ends that line first.
  if (laid == LineLayout::kNextLine) ++units_;
  const bool on_paper = LineOnPaper();
  // The line, then the message it brings.
  if (laid == LineLayout::kLineEnd) units_ += mark ? 2 : 1;
  return on_paper;
}

int ResumedPrintDevice::LayText(const char* s, int size) {
  int first = size;
  for (int i = 0; i < size; ++i) {
    if (s[i] == '\0') {
      layout_.Lay(s[i]);
      continue;
    }
    if (!LayByte(s[i]) && first == size) first = i;
  }
  if (first > 0) target_->PassOverText(s, first);
  return first;
}

bool ResumedPrintDevice::LayGraphic() {
  const bool on_paper = LineOnPaper();
  if (layout_.AtLineStart()) ++units_;
  return on_paper;
}

void ResumedPrintDevice::HorizontalRule() {
  Flush();
  if (LayText(kRuleText, kRuleSize) == kRuleSize) return;
  Pass([&] {
    target_->HorizontalRule();
    return 0;
  });
}

void ResumedPrintDevice::NewLine(int n) {
  if (scanning_) {
    if (n > 0) run_.append(static_cast<size_t>(n), '\n');
    return;
  }
  int left = 0;
  for (int i = 0; i < n; ++i) {
    if (!LayByte('\n')) ++left;
  }
  // The line ends on paper come first.
  if (left < n) target_->PassOverText(std::string(n - left, '\n').c_str(), n - left);
  if (left == 0) return;
  Pass([&] {
    target_->NewLine(left);
    return 0;
  });
}

int ResumedPrintDevice::Print(const char* fmt, ...) {
  char text[kTextSize];
  va_list args;
  va_start(args, fmt);
  const int length = FormatText(text, sizeof(text), fmt, args);
  va_end(args);
  if (length <= 0) return length;
  Flush();
  const int first = LayText(text, length);
  if (first == length) return length;
  const int printed = Pass([&] { return target_->Print("%s", text + first); });
  return first == 0 ? printed : length;
}

int ResumedPrintDevice::PrintBarcode(EBarcodeType type, const char* data, int size,
                                     uint32_t extra) {
  Flush();
  if (LayGraphic()) return 1;
  return Pass([&] { return target_->PrintBarcode(type, data, size, extra); });
}

int ResumedPrintDevice::PrintRaw(const char* data, int data_size) {
  Flush();
  if (data == nullptr || data_size <= 0) return target_->PrintRaw(data, data_size);
  const int first = LayText(data, data_size);
  if (first == data_size) return data_size;
  return Pass([&] { return target_->PrintRaw(data + first, data_size - first); });
}

int ResumedPrintDevice::PrintBitmap(Bitmap* bitmap) {
  Flush();
  if (LayText(kBitmapText, kBitmapSize) == kBitmapSize) return 1;
  return Pass([&] { return target_->PrintBitmap(bitmap); });
}

int ResumedPrintDevice::PaperCut(EPaperCutType type, int option) {
  // The cut feeds out the line it finds begun: that line ends first. A cut
  // is no line of the text for the lines trigger.
  Flush();
  if (!layout_.AtLineStart()) {
    layout_.EndLine();
    ++units_;
  }
  if (LayGraphic()) return 1;
  return Pass([&] { return target_->PaperCut(type, option); });
}

int ResumedPrintDevice::PrintGraphic8(const uint8_t* data, uint32_t count) {
  Flush();
  if (LayGraphic()) return 1;
  return Pass([&] { return target_->PrintGraphic8(data, count); });
}

int ResumedPrintDevice::PrintGraphic24(const uint8_t* data, uint32_t count) {
  Flush();
  if (LayGraphic()) return 1;
  return Pass([&] { return target_->PrintGraphic24(data, count); });
}

void ResumedPrintDevice::HorizontalTab() {
  // A move along the line it stands on.
  Flush();
  if (LineOnPaper()) return;
  target_->HorizontalTab();
}

int ResumedPrintDevice::PrintCharacter(char c) {
  if (scanning_) {
    run_.push_back(c);
    return 1;
  }
  // A zero byte takes no place on the line it is sent with.
  if (c == '\0' ? LineOnPaper() : LayText(&c, 1) == 1) return 1;
  return Pass([&] { return target_->PrintCharacter(c); });
}

int ResumedPrintDevice::PassText(const char* s, int size) {
  const int first = LayText(s, size);
  if (first == size) return size;
  const int printed = Pass([&] { return target_->PrintString(s + first, size - first); });
  return first == 0 ? printed : size;
}

void ResumedPrintDevice::Flush() {
  if (run_.empty()) return;
  std::string run;
  run.swap(run_);
  const bool inside = scanning_;
  scanning_ = false;
  if (!inside || !HasControlByte(run.data(), static_cast<int>(run.size()))) {
    PassText(run.data(), static_cast<int>(run.size()));
  } else {
    // Line by line; a line with a byte from 80 up character by character.
    size_t at = 0;
    while (at < run.size()) {
      const size_t end = std::min(run.find('\n', at), run.size());
      const int size = static_cast<int>(end - at);
      if (!HasControlByte(run.data() + at, size)) {
        if (size > 0) PassText(run.data() + at, size);
      } else {
        for (size_t i = at; i < end; ++i) PrintCharacter(run[i]);
      }
      if (end < run.size()) NewLine(1);
      at = end + 1;
    }
  }
  scanning_ = inside;
}

int ResumedPrintDevice::PrintString(const char* s, int size) {
  if (s == nullptr || size <= 0) return Target()->PrintString(s, size);
  Flush();
  if (HasFormattingCode(s, size)) {
    scanning_ = true;
    RunEscVelqText(&nfi_, &comm_, this, s, size);
    scanning_ = false;
    Flush();
    return size;
  }
  return PassText(s, size);
}
