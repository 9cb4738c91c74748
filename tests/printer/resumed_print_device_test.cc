// The device between a document's print and its printer that leaves out
// what a print cut by a power failure already put on paper.
#include "printer/resumed_print_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printer/recording_printer_device.h"

namespace {

using velqara_test::RecordingPrinterDevice;

// A print: a rule, a centred title, a bold line, two line ends and a cut.
void PrintDocument(PrinterDevice* d) {
  d->HorizontalRule();
  d->CenterAlign();
  d->Print("TITULO %d", 1);
  d->BoldOn();
  d->PrintString("linha", 5);
  d->BoldOff();
  d->NewLine(2);
  d->PaperCut(PrinterDevice::FULL_PAPER_CUT, 5);
}

TEST(ResumedPrintDeviceTest, LeavesOutWhatIsOnPaperAndCountsWhatIsPrinted) {
  struct Case {
    uint32_t skip;
    std::vector<std::string> reaching;
  } cases[] = {
      {0, {"HorizontalRule", "CenterAlign", "Print(TITULO 1)", "BoldOn", "PrintString(linha)",
           "BoldOff", "NewLine(2)", "PaperCut(1,5)"}},
      // Two on paper: the settings between and after them still reach the
      // device.
      {2, {"CenterAlign", "BoldOn", "PrintString(linha)", "BoldOff", "NewLine(2)",
           "PaperCut(1,5)"}},
      {5, {"CenterAlign", "BoldOn", "BoldOff"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skip);
    RecordingPrinterDevice paper;
    uint32_t done = c.skip;
    ResumedPrintDevice resumed(&paper, c.skip, &done);
    PrintDocument(&resumed);
    EXPECT_EQ(c.reaching, paper.calls);
    EXPECT_EQ(5u, done) << "every output operation of the print counted";
  }
}

// The count moves after each operation that reached the device: a cut
// during one leaves it uncounted, to be printed again whole.
TEST(ResumedPrintDeviceTest, CountsAnOperationOnceItReachedTheDevice) {
  RecordingPrinterDevice paper;
  uint32_t done = 0;
  ResumedPrintDevice resumed(&paper, 0, &done);
  resumed.HorizontalRule();
  EXPECT_EQ(1u, done);
  resumed.LeftAlign();
  EXPECT_EQ(1u, done);
  EXPECT_EQ(3, resumed.Print("%s", "abc"));
  EXPECT_EQ(2u, done);
  EXPECT_EQ(0, resumed.Print("%s", ""));  // nothing formatted, nothing printed
  EXPECT_EQ(2u, done);
}

}  // namespace
