/*
 * Exercises a printer device that writes its text into a buffer lent by the caller, from which
 * read takes it out in parts. Tests print, then drain the stream or let an attached ReplyCommand
 * do so from FillReply. Whether a part was already taken decides the outcome: before that, the
 * device calls the command itself when the buffer fills or the stream ends; afterwards it waits
 * for a reader and can fail.
 */
#include "commands/fill_reply_printer_device.h"

#include <string>
#include <vector>

#include "commands/command.h"
#include "gtest/gtest.h"

namespace {

// A reading command's reply side: each FillReply takes one part of at most
// `part_size` bytes out of the device.
class ReplyCommand : public Command {
 public:
  COMMAND_IN_PLACE_COPY(ReplyCommand)

  ReplyCommand(FillReplyPrinterDevice* device, uint32_t part_size)
      : device_(device), part_size_(part_size), calls_(0) {}

  BOOL InitCheck(CommandDataFisco*) override { return 1; }
  BOOL FillReply(BYTE) override {
    ++calls_;
    // The device writes straight into this array, so part_size_ must not exceed 8192.
    uint8_t part[8192];
    int n = device_->read(part, 0, part_size_);
    parts_.append(reinterpret_cast<char*>(part), static_cast<size_t>(n));
    return 1;
  }

  FillReplyPrinterDevice* device_;
  uint32_t part_size_;
  int calls_;
  std::string parts_;
};

class FillReplyPrinterDeviceTest : public ::testing::Test {
 protected:
  FillReplyPrinterDeviceTest() {
    // A writer that finds the buffer full waits for a reader; a short wait keeps the test where
    // nobody reads quick.
    device.SetWaitMilliseconds(1);
    EXPECT_EQ(1, device.StartStream(stream, sizeof(stream), nullptr));
  }

  // Everything waiting in the stream.
  std::string Drain() {
    uint8_t part[8192];
    // This read counts as taking a part, even from an empty stream, and so changes what a later
    // EndStream does.
    int n = device.read(part, 0, sizeof(part));
    return std::string(reinterpret_cast<char*>(part), static_cast<size_t>(n));
  }

  // Declared before device, so it is destroyed after it and the device never outlives its buffer.
  char stream[8192];
  FillReplyPrinterDevice device;
};

TEST_F(FillReplyPrinterDeviceTest, LinesAndAlignment) {
  const std::string ten = "0123456789";
  // Centring works on 48 columns: (48 - 10) / 2 = 19 spaces. Right alignment ends in column 49, so
  // ten characters get 39 spaces, yet 48 characters count as a full line and get none.
  struct Case {
    const char* what;
    void (*align)(FillReplyPrinterDevice&);
    std::string text;
    std::string stream;
  } cases[] = {
      {"centre", [](FillReplyPrinterDevice& d) { d.CenterAlign(); }, ten,
       std::string(19, ' ') + ten + "\n"},
      {"right, ending in column 49",
       [](FillReplyPrinterDevice& d) { d.RightAlign(); }, ten,
       std::string(39, ' ') + ten + "\n"},
      {"left", [](FillReplyPrinterDevice& d) { d.LeftAlign(); }, ten,
       ten + "\n"},
      {"a full line is not aligned",
       [](FillReplyPrinterDevice& d) { d.RightAlign(); },
       std::string(48, 'r'), std::string(48, 'r') + "\n"},
  };
  for (const Case& c : cases) {
    c.align(device);
    device.PrintString(c.text.data(), static_cast<int>(c.text.size()));
    device.NewLine(1);
    EXPECT_EQ(c.stream, Drain()) << c.what;
  }
}

TEST_F(FillReplyPrinterDeviceTest, LongLineSplitsAt49) {
  std::string sixty(60, 's');
  EXPECT_EQ(60, device.PrintString(sixty.data(), 60));
  // Only the full line of 49 has reached the stream. The other 11 characters stay in the device
  // until NewLine(2) ends their line and adds an empty one.
  EXPECT_EQ(std::string(49, 's') + "\n", Drain());
  device.NewLine(2);
  EXPECT_EQ(std::string(11, 's') + "\n\n", Drain());
}

TEST_F(FillReplyPrinterDeviceTest, ControlBytesAndAccentedLetters) {
  // Accented letters are kept whether or not the text holds a control byte;
  // control bytes other than the line end are dropped.
  device.Print("Jo\xC3o");
  // The literal is split after \x01 because C is a hex digit and would otherwise become part of
  // the escape.
  device.Print("\x01" "Concei\xE7\xE3o\x1B\n");
  device.HorizontalRule();
  // Barcodes and bitmaps appear in the stream only as fixed marker texts, so the null bitmap is
  // accepted.
  device.PrintBarcode(PrinterDevice::BC_EAN13, "789", 3, 0);
  device.PrintBitmap(nullptr);
  EXPECT_EQ("Jo\xC3oConcei\xE7\xE3o\n" + std::string(48, '-') +
                "\n-BarCode-\n-BM-\n",
            Drain());
}

TEST_F(FillReplyPrinterDeviceTest, EndOfAStreamWithNoPartTaken) {
  ReplyCommand command(&device, 4096);
  device.StartStream(stream, sizeof(stream), &command);
  device.Print("X\n");
  EXPECT_EQ(FillReplyPrinterDevice::PRINTING, device.GetStreamStatus());
  EXPECT_EQ(1, device.EndStream());
  EXPECT_EQ(FillReplyPrinterDevice::READY, device.GetStreamStatus());
  EXPECT_EQ(1, command.calls_);
  EXPECT_EQ("X\n", command.parts_);
  // Once a part was taken, ending sends nothing more.
  device.StartStream(stream, sizeof(stream), nullptr);  // keeps the command
  device.Print("Y\n");
  EXPECT_EQ("Y\n", Drain());
  // The command is still attached, but Drain already took a part, so EndStream returns 0 and does
  // not call FillReply again.
  EXPECT_EQ(0, device.EndStream());
  EXPECT_EQ(1, command.calls_);
}

TEST_F(FillReplyPrinterDeviceTest, FullBufferSendsTheFirstPartItself) {
  char small[16];  // 15 usable bytes
  ReplyCommand command(&device, 10);
  device.StartStream(small, sizeof(small), &command);
  device.Print("%s\n", std::string(20, 'a').c_str());
  EXPECT_EQ(1, command.calls_);
  // The 21 bytes do not fit in 15, and no part was taken yet, so the device calls FillReply, which
  // takes 10. The remaining 10 letters and the line end then fit.
  EXPECT_EQ(std::string(10, 'a'), command.parts_);
  EXPECT_EQ(1, device.GetPartsTaken());
  EXPECT_EQ(std::string(10, 'a') + "\n", Drain());
  EXPECT_EQ(0, device.EndStream());
  EXPECT_EQ(FillReplyPrinterDevice::READY, device.GetStreamStatus());
}

TEST_F(FillReplyPrinterDeviceTest, UndrainedStreamEndsAsFailed) {
  char small[8];
  device.StartStream(small, sizeof(small), nullptr);
  ReplyCommand command(&device, 1);
  device.StartStream(small, sizeof(small), &command);
  Drain();  // a part was taken: the writer now waits for the host
  // These 31 bytes can't fit in 8, and with a part already taken the device waits for a reader
  // that never comes.
  device.Print("%s\n", std::string(30, 'b').c_str());
  EXPECT_EQ(0, device.EndStream());
  EXPECT_EQ(FillReplyPrinterDevice::PRINT_FAILED, device.GetStreamStatus());
  // A new stream starts clean.
  device.StartStream(stream, sizeof(stream), nullptr);
  device.Print("c\n");
  device.EndStream();
  EXPECT_EQ(FillReplyPrinterDevice::READY, device.GetStreamStatus());
}

TEST(FillReplyPrinterDeviceStartTest, RefusedAndEmptyStreams) {
  FillReplyPrinterDevice device;
  // A null buffer is refused and leaves the device without a stream, so the read below returns 0
  // bytes.
  EXPECT_EQ(0, device.StartStream(nullptr, 100, nullptr));
  uint8_t part[4];
  EXPECT_EQ(0, device.read(part, 0, 4));
  // Writing with no stream neither waits nor crashes.
  device.Print("lost\n");
  EXPECT_EQ(0, device.EndStream());
  EXPECT_EQ(FillReplyPrinterDevice::PRINT_FAILED, device.GetStreamStatus());
  EXPECT_EQ(PrinterDevice::FILL_REPLY_PRN, device.GetPrinterType());
  EXPECT_EQ(-16, device.TakeKeyboardOwnership());
  EXPECT_EQ(-2, device.GetKey());
  EXPECT_EQ(1, device.GetStatus().drawerState);
}

}  // namespace
