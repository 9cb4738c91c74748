// The device between a document's print and its printer that leaves out
// what a print cut by a power failure already put on paper, counted in
// whole lines.
#include "printer/resumed_print_device.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/devices/serial_interface.h"
#include "printer/esc_velq.h"
#include "printer/line_layout.h"
#include "printer/nf_interpreter.h"
#include "printer/paper_gauge.h"
#include "printer/recording_printer_device.h"
#include "printer/text_output_device.h"

namespace {

using velqara_test::RecordingPrinterDevice;

struct PowerCut {};

size_t LineCount(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A printer as its mechanism prints: each text line is composed and put on
// `paper` whole once it ends, with the lines trigger's message after the
// line it falls due at; a barcode stands on lines of its own; a column
// graphic is a mark on the line it stands on; a cut is the line "8<". It
// is its own paper gauge: the lines of `paper`. The power goes (PowerCut)
// at its `cut_at`-th operation that prints (`by_line`: at its `cut_at`-th
// line, the lines of one operation put on paper one by one, a mark with
// its line): before it prints any of it, or (`after`) once it is on
// paper, before the device goes on. The line begun is lost with the
// device.
class LinePaper : public TextOutputDevice, public PaperGauge {
 public:
  LinePaper(std::string* paper, int cut_at, bool after = false, bool by_line = false)
      : TextOutputDevice(HRI_POSITION_DEFAULT),
        paper_(paper),
        cut_at_(cut_at),
        after_(after),
        by_line_(by_line),
        at_power_on_(LineCount(*paper)) {}

  int Puts(const char* s) override { return Take(s, static_cast<int>(strlen(s))); }
  int PrintCharacter(char c) override { return Take(&c, 1); }
  int PrintString(const char* s, int size) override { return Take(s, size); }
  void PassOverText(const char* s, int size) override {
    line_.PassOver(s, static_cast<size_t>(size));
  }
  int PrintBarcode(EBarcodeType, const char* data, int size, uint32_t) override {
    Put(line_.EndLine() + "|" + std::string(data, static_cast<size_t>(size)) + "|\n");
    return 0;
  }
  int PrintGraphic8(const uint8_t*, uint32_t) override { return Take("#", 1) - 1; }
  int PaperCut(EPaperCutType, int) override {
    Put(line_.EndLine() + "8<\n");
    return 0;
  }
  EPrinterType GetPrinterType() override { return TEXT_PRN; }

  uint64_t LinesAtPowerOn() override { return at_power_on_; }
  uint64_t Lines() override { return LineCount(*paper_); }

  int taken() const { return taken_; }

 private:
  int Take(const char* s, int size) {
    const std::vector<std::string> ended = line_.Take(s, static_cast<size_t>(size));
    if (by_line_) {
      for (const std::string& line : ended) Put(line);
      return size;
    }
    std::string lines;
    for (const std::string& line : ended) lines += line;
    Put(lines);
    return size;
  }
  void Put(const std::string& lines) {
    const bool cut = ++taken_ == cut_at_;
    if (cut && !after_) throw PowerCut();
    *paper_ += lines;
    if (cut) throw PowerCut();
  }

  std::string* paper_;
  int cut_at_;
  bool after_;
  bool by_line_;
  uint64_t at_power_on_;
  int taken_ = 0;
  LineComposer line_{&m_Trigger};
};

// "label" at the left, "value" ending at column 48, in three prints, as
// the documents lay their value lines out.
void ValueLine(PrinterDevice* d, const char* label, const char* value) {
  const int used = d->Print("%s", label);
  d->PrintRepeat(" ", 48 - used - static_cast<int>(strlen(value)));
  d->Print("%s", value);
  d->NewLine(1);
}

// A document: a title, a rule, two value lines, an item line ending in a
// column graphic, a barcode, a text that fills a line and wraps, a line
// of two texts in one print, a cut.
void PrintDocument(PrinterDevice* d) {
  d->CenterAlign();
  d->Print("CUPOM FISCAL");
  d->NewLine(1);
  d->HorizontalRule();
  d->LeftAlign();
  ValueLine(d, "TOTAL R$", "55,27");
  d->BoldOn();
  ValueLine(d, "TROCO R$", "14,73");
  d->BoldOff();
  d->Print("%-46s", "001 CAFE 2 UN X 2,50");
  const uint8_t symbol[9] = {0xFF};
  d->PrintGraphic8(symbol, sizeof(symbol));
  d->NewLine(1);
  d->PrintBarcode(PrinterDevice::BC_CODE128, "0123456789", 10, 0);
  d->Print("%s", std::string(60, 'w').c_str());
  d->NewLine(1);
  d->Print("%s", "OBRIGADO\nVOLTE SEMPRE\n");
  d->PaperCut(PrinterDevice::FULL_PAPER_CUT, 5);
}

// Cut at each operation the printer is handed, before it prints any of it
// or once it has put on paper what it ends, then powered on again (the
// count settled against the paper's gauge): the paper shows the lines
// before the cut, whole; then the notice; then the rest from the line the
// cut interrupted, each line whole, none twice. The count kept across the
// cut is the lines (and graphics) on paper.
TEST(ResumedPrintDeviceTest, APrintCutAtAnyOperationEndsWithEveryLineWholeOnce) {
  std::string whole;
  PrintCount count = {0, 0, 0};
  LinePaper uncut(&whole, 0);
  ResumedPrintDevice device(&uncut, &count, &uncut);
  PrintDocument(&device);
  ASSERT_GT(uncut.taken(), 90);
  ASSERT_EQ(LineCount(whole), count.done) << whole;
  ASSERT_EQ(count.done, count.intent);
  for (const bool after : {false, true}) {
    for (int at = 1; at <= uncut.taken(); ++at) {
      SCOPED_TRACE(std::to_string(at) + (after ? ", after its lines" : ", before it"));
      std::string paper;
      PrintCount kept = {0, 0, 0};
      {
        LinePaper cut(&paper, at, after);
        ResumedPrintDevice resumed(&cut, &kept, &cut);
        EXPECT_THROW(PrintDocument(&resumed), PowerCut);
      }
      ASSERT_EQ(0u, whole.compare(0, paper.size(), paper)) << "whole lines only:\n" << paper;
      LinePaper again(&paper, 0);
      ResumedPrintDevice::Settle(&kept, &again);
      EXPECT_EQ(LineCount(paper), kept.done);
      EXPECT_EQ(kept.done, kept.intent);
      const size_t before = paper.size();
      paper += "NOTICE\n";
      ResumedPrintDevice resumed(&again, &kept, &again);
      PrintDocument(&resumed);
      EXPECT_EQ(whole.substr(0, before) + "NOTICE\n" + whole.substr(before), paper);
      EXPECT_EQ(count.done, kept.done);
    }
  }
}

// A text printed by `print` in `lines` lines (`whole` uncut, the lines
// reaching the paper one by one, each mark with the line it follows), cut
// before or once each of its lines reaches the paper, then settled against
// the paper, the notice (which switches the mark off) and the resume: the
// paper shows the lines before the cut, the notice, then the rest from the
// line cut, each whole, none twice.
void ExpectEveryLineCutResumesWhole(const std::function<void(PrinterDevice*)>& print,
                                    const std::string& whole, int lines) {
  for (const bool after : {false, true}) {
    for (int at = 1; at <= lines; ++at) {
      SCOPED_TRACE(std::to_string(at) + (after ? ", after its line" : ", before it"));
      std::string paper;
      PrintCount kept = {0, 0, 0};
      {
        LinePaper cut(&paper, at, after, true);
        ResumedPrintDevice resumed(&cut, &kept, &cut);
        EXPECT_THROW(print(&resumed), PowerCut);
      }
      LinePaper again(&paper, 0);
      ResumedPrintDevice::Settle(&kept, &again);
      EXPECT_EQ(LineCount(paper), kept.done);
      const size_t before = paper.size();
      paper += "NOTICE\n";
      again.SetLinesTrigger(0, "MARCA", 5);
      ResumedPrintDevice resumed(&again, &kept, &again);
      print(&resumed);
      EXPECT_EQ(whole.substr(0, before) + "NOTICE\n" + whole.substr(before), paper);
    }
  }
}

// A management report's text in one print, the device's lines mark every
// ten lines (a line the text wraps counting without it), the lines
// reaching the paper one by one, each mark with the line it follows. Cut
// before or once any line reaches the paper, then settled against the
// paper, the notice (which switches the mark off) and the resume: the
// marks stand where the uncut print has them, none twice, none lost, as
// the resumed print counts the mark as a line of its own and hands the
// lines it leaves out to the device's count.
TEST(ResumedPrintDeviceTest, AReportCutAtAnyOfItsLinesHasItsMarksWhereTheUncutOneHas) {
  std::string text;
  for (int i = 1; i <= 25; ++i) {
    text += (i == 5 ? std::string(60, 'w') : "LINHA " + std::to_string(i)) + "\n";
  }
  auto print = [&](PrinterDevice* d) {
    d->SetLinesTrigger(10, "MARCA", 5);
    d->PrintString(text.data(), static_cast<int>(text.size()));
    d->Print("FIM\n");
    d->SetLinesTrigger(0, "MARCA", 5);
  };
  std::string whole;
  PrintCount count = {0, 0, 0};
  LinePaper uncut(&whole, 0, false, true);
  ResumedPrintDevice device(&uncut, &count, &uncut);
  print(&device);
  // The wrapped fifth line counts twice: the marks after the ninth and
  // the nineteenth.
  ASSERT_NE(std::string::npos, whole.find("LINHA 9\nMARCA\nLINHA 10\n")) << whole;
  ASSERT_NE(std::string::npos, whole.find("LINHA 19\nMARCA\nLINHA 20\n")) << whole;
  ASSERT_EQ(LineCount(whole), count.done) << "the marks counted as lines of the print";
  ExpectEveryLineCutResumesWhole(print, whole, uncut.taken());
}

// A management report's text holding formatting codes (bold, expanded,
// alignment, underline, a tab), the device's lines mark every five lines.
// The codes are carried out, not printed: the paper shows the text they
// leave, a code taking no column (a line of 47 characters and a code
// before its 48th is one line; so is a line of 48 underlined ones), and
// the count is of those lines. Cut before or once any line reaches the
// paper, then settled, the notice and the resume: every line whole, once,
// none starting inside a code, the marks where the uncut print has them.
TEST(ResumedPrintDeviceTest, AFormattedTextCutAtAnyOfItsLinesResumesAtAWholeLine) {
  const std::string underline_off("\x1B-\x00", 3);
  const std::string text = std::string(47, 'a') + "\x1B" "Eb\n" +
                           "\x0E" "EXPANDIDO\n" +
                           "COM \x1B" "E NEGRITO\x1B" "F\n" +
                           "\x1B" "a\x01" "CENTRO\x09" "FIM\x1B" "F\n" +
                           "\x1B-\x01" + std::string(48, 'u') + underline_off + "\n" +
                           "\x1B" "EFIM\x1B" "F\n";
  auto print = [&](PrinterDevice* d) {
    d->SetLinesTrigger(5, "MARCA", 5);
    d->PrintString(text.data(), static_cast<int>(text.size()));
    d->Print("TOTAL\n");
    d->SetLinesTrigger(0, "MARCA", 5);
  };
  const std::string shown = std::string(47, 'a') + "b\n" + "EXPANDIDO\n" + "COM  NEGRITO\n" +
                            "CENTROFIM\n" + std::string(48, 'u') + "\n" + "MARCA\n" + "FIM\n" +
                            "TOTAL\n";
  std::string whole;
  PrintCount count = {0, 0, 0};
  LinePaper uncut(&whole, 0, false, true);
  ResumedPrintDevice device(&uncut, &count, &uncut);
  print(&device);
  ASSERT_EQ(shown, whole);
  ASSERT_EQ(LineCount(whole), count.done) << "the lines counted are the lines shown";
  ExpectEveryLineCutResumesWhole(print, whole, uncut.taken());
}

// Without a paper gauge, a cut while the device takes what ends a line
// leaves that line uncounted: the resume prints it again, whole.
TEST(ResumedPrintDeviceTest, WithoutAGaugeALineCutAsItReachedThePaperIsPrintedAgainWhole) {
  std::string paper;
  PrintCount kept = {0, 0, 0};
  {
    LinePaper cut(&paper, 3, true);
    ResumedPrintDevice resumed(&cut, &kept, nullptr);
    resumed.Print("%s", "TOTAL R$");
    resumed.Print("%s", " 55,27");
    EXPECT_THROW(resumed.NewLine(1), PowerCut);
  }
  EXPECT_EQ("TOTAL R$ 55,27\n", paper);
  EXPECT_EQ(1u, kept.intent);
  ResumedPrintDevice::Settle(&kept, nullptr);
  EXPECT_EQ(0u, kept.done);
  EXPECT_EQ(0u, kept.intent);
  LinePaper again(&paper, 0);
  ResumedPrintDevice resumed(&again, &kept, nullptr);
  resumed.Print("%s", "TOTAL R$");
  resumed.Print("%s", " 55,27");
  resumed.NewLine(1);
  EXPECT_EQ("TOTAL R$ 55,27\nTOTAL R$ 55,27\n", paper);
}

// Settling is safe to cut at any instant: the count it writes says the
// same when it runs again at the next power-on, whose gauge has seen more.
TEST(ResumedPrintDeviceTest, SettlingTwiceGivesTheSameCount) {
  struct Gauge : PaperGauge {
    uint64_t at_power_on;
    uint64_t LinesAtPowerOn() override { return at_power_on; }
    uint64_t Lines() override { return at_power_on; }
  };
  struct Case {
    uint64_t lines;     // on paper at the power-on
    uint32_t settled;   // what the count holds then
  } cases[] = {{100, 5}, {101, 6}, {102, 7}, {103, 8}, {150, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // An operation that ends three lines, cut while the device took it.
    PrintCount count = {5, 8, 100};
    Gauge gauge;
    gauge.at_power_on = c.lines;
    ResumedPrintDevice::Settle(&count, &gauge);
    EXPECT_EQ(c.settled, count.done);
    EXPECT_EQ(c.settled, count.intent);
    // Cut between its two writes, then settled at a power-on with a notice
    // more on paper.
    PrintCount half = {5, 8, 100};
    half.intent = c.settled;
    gauge.at_power_on = c.lines + 5;
    ResumedPrintDevice::Settle(&half, &gauge);
    EXPECT_EQ(c.settled, half.done);
  }
}

// A gauge that shows `lines` on paper at the power-on.
struct FixedGauge : PaperGauge {
  explicit FixedGauge(uint64_t shown) : lines(shown) {}
  uint64_t LinesAtPowerOn() override { return lines; }
  uint64_t Lines() override { return lines; }
  uint64_t lines;
};

// Paper that reads the kept count each time it is handed something to
// print, with the lines on paper then: what a cut at that instant, between
// the count's intent and its done, leaves in kept memory.
class WatchedPaper : public LinePaper {
 public:
  WatchedPaper(std::string* paper, const PrintCount* count)
      : LinePaper(paper, 0), count_(count) {}
  int Puts(const char* s) override { return Watch(), LinePaper::Puts(s); }
  int PrintCharacter(char c) override { return Watch(), LinePaper::PrintCharacter(c); }
  int PrintString(const char* s, int size) override {
    return Watch(), LinePaper::PrintString(s, size);
  }
  int PrintBarcode(EBarcodeType type, const char* data, int size, uint32_t extra) override {
    return Watch(), LinePaper::PrintBarcode(type, data, size, extra);
  }
  int PrintGraphic8(const uint8_t* data, uint32_t count) override {
    return Watch(), LinePaper::PrintGraphic8(data, count);
  }
  int PaperCut(EPaperCutType type, int option) override {
    return Watch(), LinePaper::PaperCut(type, option);
  }

  struct Seen {
    PrintCount count;
    uint64_t lines;
  };
  std::vector<Seen> seen;

 private:
  void Watch() { seen.push_back(Seen{*count_, Lines()}); }
  const PrintCount* count_;
};

// At every instant the device takes an operation, the kept count holds its
// mark and intent and not yet its done. Settled from that state: against
// paper that kept nothing of the operation, it counts the lines on paper
// before it; against paper that took all of it, those and the operation's.
TEST(ResumedPrintDeviceTest, ACutBetweenTheIntentAndTheDoneSettlesToThePaper) {
  std::string paper;
  PrintCount count = {0, 0, 0};
  WatchedPaper watched(&paper, &count);
  ResumedPrintDevice device(&watched, &count, &watched);
  PrintDocument(&device);
  ASSERT_GT(watched.seen.size(), 20u);
  int cut_between = 0;
  for (size_t i = 0; i < watched.seen.size(); ++i) {
    const WatchedPaper::Seen& at = watched.seen[i];
    SCOPED_TRACE(testing::Message() << "operation " << i << ": done " << at.count.done
                                    << ", intent " << at.count.intent);
    ASSERT_GE(at.count.intent, at.count.done);
    if (at.count.intent == at.count.done) continue;
    ++cut_between;
    EXPECT_EQ(at.lines, at.count.mark) << "the mark is the paper before the operation";
    PrintCount none = at.count;
    FixedGauge before(at.lines);
    ResumedPrintDevice::Settle(&none, &before);
    EXPECT_EQ(at.lines, none.done);
    EXPECT_EQ(none.done, none.intent);
    PrintCount all = at.count;
    FixedGauge after(at.lines + (at.count.intent - at.count.done));
    ResumedPrintDevice::Settle(&all, &after);
    EXPECT_EQ(at.count.intent, all.done);
    EXPECT_EQ(all.done, all.intent);
  }
  EXPECT_GT(cut_between, 5);
}

// The line of a label and its amount, cut between the two: nothing of it
// on paper, then the whole line after the resume.
TEST(ResumedPrintDeviceTest, ALineCutBetweenItsLabelAndItsAmountIsPrintedWholeAfterTheResume) {
  std::string paper;
  PrintCount kept = {0, 0, 0};
  {
    // The label, then the first blank of its padding.
    LinePaper cut(&paper, 0);
    ResumedPrintDevice resumed(&cut, &kept, &cut);
    resumed.Print("%s", "CUPOM FISCAL\n");
    resumed.Print("%s", "TOTAL R$");
    resumed.Print(" ");
  }
  EXPECT_EQ("CUPOM FISCAL\n", paper);
  EXPECT_EQ(1u, kept.done);
  LinePaper again(&paper, 0);
  ResumedPrintDevice::Settle(&kept, &again);
  ResumedPrintDevice resumed(&again, &kept, &again);
  resumed.Print("%s", "CUPOM FISCAL\n");
  ValueLine(&resumed, "TOTAL R$", "55,27");
  EXPECT_EQ("CUPOM FISCAL\nTOTAL R$                                   55,27\n", paper);
  EXPECT_EQ(2u, kept.done);
}

// Which operations reach the device once `skip` units are on paper:
// settings always; a text from its first line not on paper, the text
// before it passed over (the device counts its lines); a barcode or
// graphic at a line's start as a unit of its own; a graphic inside a line
// with that line; a cut as a unit after the line it ends.
TEST(ResumedPrintDeviceTest, LeavesOutWhatIsOnPaperAndCountsLinesAndGraphics) {
  const uint8_t symbol[3] = {1, 2, 3};
  auto print = [&](PrinterDevice* d) {
    d->HorizontalRule();                                        // unit 1
    d->CenterAlign();
    d->Print("TITULO %d\nSUBTITULO", 1);                        // unit 2, then unit 3 begun
    d->BoldOn();
    d->PrintString(" linha", 6);
    d->PrintGraphic8(symbol, 3);                                // inside unit 3
    d->BoldOff();
    d->NewLine(2);                                              // ends unit 3; unit 4
    d->PrintBarcode(PrinterDevice::BC_CODE128, "12", 2, 0);    // unit 5
    d->PrintGraphic24(symbol, 3);                               // unit 6
    d->Print("FIM");
    d->PaperCut(PrinterDevice::FULL_PAPER_CUT, 5);             // ends unit 7; unit 8
  };
  const std::string rule = "PassOverText(" + std::string(48, '-') + "\n)";
  struct Case {
    uint32_t skip;
    std::vector<std::string> reaching;
  } cases[] = {
      {0, {"HorizontalRule", "CenterAlign", "Print(TITULO 1\nSUBTITULO)", "BoldOn",
           "PrintString( linha)", "PrintGraphic8(3)", "BoldOff", "NewLine(2)",
           "PrintBarcode(8,2,12,0)", "PrintGraphic24(3)", "Print(FIM)", "PaperCut(1,5)"}},
      {1, {rule, "CenterAlign", "Print(TITULO 1\nSUBTITULO)", "BoldOn",
           "PrintString( linha)", "PrintGraphic8(3)", "BoldOff", "NewLine(2)",
           "PrintBarcode(8,2,12,0)", "PrintGraphic24(3)", "Print(FIM)", "PaperCut(1,5)"}},
      // The second line of a text and the rest of its line.
      {2, {rule, "CenterAlign", "PassOverText(TITULO 1\n)", "Print(SUBTITULO)", "BoldOn",
           "PrintString( linha)", "PrintGraphic8(3)", "BoldOff", "NewLine(2)",
           "PrintBarcode(8,2,12,0)", "PrintGraphic24(3)", "Print(FIM)", "PaperCut(1,5)"}},
      // The second of two line ends.
      {3, {rule, "CenterAlign", "PassOverText(TITULO 1\nSUBTITULO)", "BoldOn",
           "PassOverText( linha)", "BoldOff", "PassOverText(\n)", "NewLine(1)",
           "PrintBarcode(8,2,12,0)", "PrintGraphic24(3)", "Print(FIM)", "PaperCut(1,5)"}},
      {5, {rule, "CenterAlign", "PassOverText(TITULO 1\nSUBTITULO)", "BoldOn",
           "PassOverText( linha)", "BoldOff", "PassOverText(\n\n)", "PrintGraphic24(3)",
           "Print(FIM)", "PaperCut(1,5)"}},
      {7, {rule, "CenterAlign", "PassOverText(TITULO 1\nSUBTITULO)", "BoldOn",
           "PassOverText( linha)", "BoldOff", "PassOverText(\n\n)", "PassOverText(FIM)",
           "PaperCut(1,5)"}},
      {8, {rule, "CenterAlign", "PassOverText(TITULO 1\nSUBTITULO)", "BoldOn",
           "PassOverText( linha)", "BoldOff", "PassOverText(\n\n)", "PassOverText(FIM)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skip);
    RecordingPrinterDevice paper;
    PrintCount count = {c.skip, c.skip, 0};
    ResumedPrintDevice resumed(&paper, &count, nullptr);
    print(&resumed);
    EXPECT_EQ(c.reaching, paper.calls);
    EXPECT_EQ(8u, count.done) << "every line and graphic of the print counted";
    EXPECT_EQ(8u, count.intent);
  }
}

// What of a formatted text reaches the device once `skip` lines are on
// paper: each code as the operation it stands for, whether or not its line
// is on paper; the text between two codes together (a line with a letter
// from 80 up character by character while the text is being carried
// out), passed over where its line is on paper; never a code's bytes.
TEST(ResumedPrintDeviceTest, AFormattedTextReachesTheDeviceAsItsOperationsAndTheTextBetween) {
  const std::string text = "COM \x1B" "E NEGRITO\x1B" "F\n" "\x1B" "a\x01" "A\xC7\xC3O\x1B" "E!\x1B"
                           "F\nFIM\n";
  struct Case {
    uint32_t skip;
    std::vector<std::string> reaching;
  } cases[] = {
      {0, {"PrintString(COM )", "BoldOn", "PrintString( NEGRITO)", "BoldOff", "NewLine(1)",
           "CenterAlign", "PrintCharacter(A)", "PrintCharacter(\xC7)", "PrintCharacter(\xC3)",
           "PrintCharacter(O)", "BoldOn", "PrintString(!)", "BoldOff", "PrintString(\nFIM\n)"}},
      {2, {"PassOverText(COM )", "BoldOn", "PassOverText( NEGRITO)", "BoldOff",
           "PassOverText(\n)", "CenterAlign", "PassOverText(A)", "PassOverText(\xC7)",
           "PassOverText(\xC3)", "PassOverText(O)", "BoldOn", "PassOverText(!)", "BoldOff",
           "PassOverText(\n)", "PrintString(FIM\n)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skip);
    RecordingPrinterDevice paper;
    PrintCount count = {c.skip, c.skip, 0};
    ResumedPrintDevice resumed(&paper, &count, nullptr);
    EXPECT_EQ(static_cast<int>(text.size()),
              resumed.PrintString(text.data(), static_cast<int>(text.size())));
    EXPECT_EQ(c.reaching, paper.calls);
    EXPECT_EQ(3u, count.done);
  }
}

// A device that runs the language over its texts itself, as the
// printer's does: the text a formatted text leaves before a code reaches
// it without a second run of the language inside the first (which would
// overwrite the command being carried out): the barcode after a line with
// an accented letter keeps its data.
TEST(ResumedPrintDeviceTest, TheTextBeforeACodeReachesADeviceThatRunsTheLanguageWithoutARunInsideTheFirst) {
  struct Scanning : RecordingPrinterDevice {
    CBufferInterface comm;
    NFInterpreter nfi;
    int PrintString(const char* s, int size) override {
      if (!HasControlByte(s, size)) return RecordingPrinterDevice::PrintString(s, size);
      RunEscVelqText(&nfi, &comm, this, s, size);
      return size;
    }
  } paper;
  const std::string text("A\xC7\x1Dk\x04" "123\x00" "\xC9\n", 11);
  PrintCount count = {0, 0, 0};
  ResumedPrintDevice resumed(&paper, &count, nullptr);
  resumed.PrintString(text.data(), static_cast<int>(text.size()));
  EXPECT_EQ((std::vector<std::string>{"PrintCharacter(A)", "PrintCharacter(\xC7)",
                                      "PrintBarcode(4,3,123,0)", "PrintCharacter(\xC9)",
                                      "NewLine(1)"}),
            paper.calls);
}

// The count moves once the device has taken what ends a line, the intent
// before: a line begun counts nothing.
TEST(ResumedPrintDeviceTest, CountsALineOnceTheDeviceTookItsEnd) {
  RecordingPrinterDevice paper;
  PrintCount count = {0, 0, 0};
  ResumedPrintDevice resumed(&paper, &count, nullptr);
  resumed.HorizontalRule();
  EXPECT_EQ(1u, count.done);
  resumed.LeftAlign();
  EXPECT_EQ(3, resumed.Print("%s", "abc"));
  EXPECT_EQ(1u, count.done) << "a line begun";
  EXPECT_EQ(1u, count.intent);
  EXPECT_EQ(0, resumed.Print("%s", ""));  // nothing formatted, nothing printed
  resumed.NewLine(1);
  EXPECT_EQ(2u, count.done);
  EXPECT_EQ(49, resumed.Print("%s", std::string(49, 'x').c_str()));
  EXPECT_EQ(3u, count.done) << "a full line ends at its 49th character";
  EXPECT_EQ(3u, count.intent);
  // Printed over what is on paper: the answer is the whole text's, as the
  // layouts count their columns from it.
  RecordingPrinterDevice rest;
  PrintCount kept = {1, 1, 0};
  ResumedPrintDevice again(&rest, &kept, nullptr);
  EXPECT_EQ(7, again.Print("%s", "ab\ncdef"));
  EXPECT_EQ((std::vector<std::string>{"PassOverText(ab\n)", "Print(cdef)"}), rest.calls);
}

}  // namespace
