// The simulated printer over lost or damaged storage, end to end: what a
// folder that lost part of its printer, a journal damaged or gone, a full
// journal volume or a full fiscal memory do to the printer and the host.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "simulator/day_script.h"
#include "simulator/loop_checks.h"
#include "simulator/loop_harness.h"

// A namespace of its own: other files of the suite have their own
// kPowerOn and kReceipt.
namespace storage_faults_test {
namespace {

using velqara_loop::Count;
using velqara_loop::Exists;
using velqara_loop::LoopHarness;
using velqara_loop::ReadWholeFile;

const char kPowerOn[] = "! clock 2026-03-02 09:00:00\n! power on\nsync\n";
const char kReceipt[] =
    "1 |||\n"
    "2 789|CAFE|T01|UN|2000|3|250|2|A|\n"
    "4 1|10000|1||01|\n"
    "5 0|0|OBRIGADO|\n";

// A printer that sold a receipt, then was switched off and its simulator
// stopped: its folder is the harness's.
void PrinterWithAPast(LoopHarness* printer) {
  std::string error;
  ASSERT_TRUE(printer->Start(&error)) << error;
  ASSERT_TRUE(printer->Run(std::string(kPowerOn) + kReceipt, &error)) << error;
  printer->Stop();
}

// The line a refused command leaves in the driver's log.
// A refusal as the driver's log shows it (in UTF-8).
std::string Refused(const std::string& text) {
  return "   refused: " + velqara_sim::Utf8(text) + "\n";
}

// The journal file of the day the receipt was sold on (2 March 2026, CRZ 0).
std::string JournalFile(const LoopHarness& printer) {
  return printer.File("mfd/2026/03/02030000.REZ");
}

// Where the record after the first one (the snapshot) begins.
size_t SecondRecord(const std::string& file) {
  const size_t header = 22;  // four header elements
  return header + 3 + ((static_cast<uint8_t>(file[header + 1]) << 8) |
                       static_cast<uint8_t>(file[header + 2]));
}

// A folder that lost part of what it kept (or whose memory is damaged) is
// refused at start with the reason, and nothing in it is made afresh: put
// back, the printer goes on from where it was.
TEST(StorageFaultsTest, AFolderMissingPartOfItsPrinterIsRefusedWithTheReason) {
  struct Case {
    const char* what;
    std::function<void(LoopHarness&)> damage;
    std::function<void(LoopHarness&)> repair;
    std::string reason;
  } cases[] = {
      {"the journal volume missing",
       [](LoopHarness& p) { rename(p.File("mfd").c_str(), p.File("mfd.away").c_str()); },
       [](LoopHarness& p) { rename(p.File("mfd.away").c_str(), p.File("mfd").c_str()); },
       "/mfd: the journal volume is missing while the printer's non-volatile memory nvram.bin "
       "is kept; refused"},
      {"the non-volatile memory missing",
       [](LoopHarness& p) { rename(p.File("nvram.bin").c_str(), p.File("nvram.away").c_str()); },
       [](LoopHarness& p) { rename(p.File("nvram.away").c_str(), p.File("nvram.bin").c_str()); },
       "/nvram.bin: the non-volatile memory is missing while the fiscal memory mf.img is kept; "
       "refused"},
      {"the non-volatile memory's header damaged",
       [](LoopHarness& p) {
         const int fd = open(p.File("nvram.bin").c_str(), O_RDWR);
         EXPECT_EQ(1, pwrite(fd, "X", 1, 0));
         close(fd);
       },
       [](LoopHarness& p) {
         const int fd = open(p.File("nvram.bin").c_str(), O_RDWR);
         EXPECT_EQ(1, pwrite(fd, "V", 1, 0));
         close(fd);
       },
       "/nvram.bin: damaged: its header is not that of this printer's non-volatile memory; "
       "refused"},
      {"the non-volatile memory cut short, as a host may leave it",
       [](LoopHarness& p) {
         rename(p.File("nvram.bin").c_str(), p.File("nvram.away").c_str());
         const std::string whole = ReadWholeFile(p.File("nvram.away"));
         velqara_sim::WriteWholeFile(p.File("nvram.bin"), whole.substr(0, 1000000));
       },
       [](LoopHarness& p) {
         EXPECT_EQ(1000000u, ReadWholeFile(p.File("nvram.bin")).size()) << "the cut file untouched";
         rename(p.File("nvram.away").c_str(), p.File("nvram.bin").c_str());
       },
       "/nvram.bin: damaged: 1000000 bytes, where the memory its header names takes "},
      {"the clock's file damaged",
       [](LoopHarness& p) { rename(p.File("clock").c_str(), p.File("clock.away").c_str());
                            velqara_sim::WriteWholeFile(p.File("clock"), "twelve o'clock\n"); },
       [](LoopHarness& p) { rename(p.File("clock.away").c_str(), p.File("clock").c_str()); },
       "/clock: damaged: it holds no printer clock; refused"},
  };
  LoopHarness printer;
  PrinterWithAPast(&printer);
  const std::string nvram = ReadWholeFile(printer.File("nvram.bin"));
  std::string error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage(printer);
    EXPECT_FALSE(printer.StartAgain(&error));
    EXPECT_NE(std::string::npos, error.find(printer.dir() + c.reason)) << error;
    EXPECT_FALSE(Exists(printer.File("mfd")) && !Exists(printer.File("mfd.away")) &&
                 strcmp(c.what, "the journal volume missing") == 0)
        << "no journal volume made afresh";
    c.repair(printer);
    EXPECT_TRUE(nvram == ReadWholeFile(printer.File("nvram.bin"))) << "left as it was";
  }
  // All back: the printer sells on.
  ASSERT_TRUE(printer.StartAgain(&error)) << error;
  EXPECT_TRUE(printer.Run(std::string("! power on\nsync\n") + kReceipt, &error))
      << error << printer.Log();
}

// The journal removed from under the running printer: the next document
// is refused with the journal's write error, those after it as a printer
// blocked by it; nothing is acknowledged that the journal does not hold.
TEST(StorageFaultsTest, AJournalRemovedUnderTheRunningPrinterRefusesTheNextDocument) {
  LoopHarness printer;
  std::string error;
  ASSERT_TRUE(printer.Start(&error)) << error;
  ASSERT_TRUE(printer.Run(std::string(kPowerOn) + kReceipt, &error)) << error;
  ASSERT_TRUE(velqara_loop::RemoveTree(printer.File("mfd")));
  const size_t removed = printer.Log().size();
  EXPECT_TRUE(printer.Run("-1 |||\n-1 |||\n-21 ||0|\n", &error)) << error;
  const std::string log = printer.Log().substr(removed);
  EXPECT_EQ(std::string::npos, log.find("cat=0 ret=")) << "nothing acknowledged since:\n" << log;
  // Refused with the journal's write error (69), or blocked by it (72 with
  // its detail), whichever journal record met the removal first.
  EXPECT_EQ(3u, Count(log, "cat=12 ret=1,0,69,1") + Count(log, "cat=9 ret=14,0,0,0")) << log;
  EXPECT_NE(std::string::npos, log.rfind("cmd=21 cat=12 ret=1,0,69,1")) << log;
  printer.Stop();
  EXPECT_FALSE(printer.StartAgain(&error)) << "no journal made afresh at the next start";
}

// A printer with a past taken up over a journal it cannot read, or that
// its volume lost, is blocked by the journal read error and refuses every
// document; the journal file stays as it was.
TEST(StorageFaultsTest, APrinterWithAPastOverAJournalLostOrDamagedIsBlocked) {
  struct Case {
    const char* what;
    std::function<void(std::string*)> damage;  // of the open day's file
  } cases[] = {
      {"the journal volume emptied", nullptr},
      {"a record's length running past the end",
       [](std::string* f) { (*f)[SecondRecord(*f) + 1] = 0x0F; }},
      {"a byte of the compressed snapshot flipped",
       [](std::string* f) { (*f)[22 + 3 + 40] ^= 0x21; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopHarness printer;
    PrinterWithAPast(&printer);
    std::string file = ReadWholeFile(JournalFile(printer));
    ASSERT_GT(file.size(), 100u);
    if (c.damage == nullptr) {
      ASSERT_TRUE(velqara_loop::RemoveTree(printer.File("mfd")));
      ASSERT_EQ(0, mkdir(printer.File("mfd").c_str(), 0700));
      file.clear();
    } else {
      c.damage(&file);
      ASSERT_TRUE(velqara_sim::WriteWholeFile(JournalFile(printer), file));
    }
    std::string error;
    ASSERT_TRUE(printer.StartAgain(&error)) << error;
    const size_t before = printer.Log().size();
    EXPECT_TRUE(printer.Run("! power on\nsync\n-1 |||\n-20 0|\n", &error)) << error;
    const std::string log = printer.Log().substr(before);
    // Blocked by the journal's read error (72, with its detail 256 + 71).
    EXPECT_EQ(2u, Count(log, "cat=12 ret=1,0,71,1")) << log;
    EXPECT_EQ(std::string::npos, log.find("cat=0 ret=")) << log;
    EXPECT_TRUE(file == ReadWholeFile(JournalFile(printer))) << "kept as it was";
  }
}

// The host's disk full under the journal volume: the document is refused
// with the journal's write error and the printer blocked by it; with room
// again and a power-on, the memory test lifts the block and it sells.
TEST(StorageFaultsTest, AFullJournalVolumeRefusesWithItsErrorAndSellsOnceGivenRoom) {
  LoopHarness printer;
  printer.set_journal_volume_bytes(64 * 1024);
  std::string error;
  if (!printer.Start(&error)) {
    const size_t no_volume = strlen(velqara_loop::kNoPrivateVolume);
    if (error.compare(0, no_volume, velqara_loop::kNoPrivateVolume) == 0) GTEST_SKIP() << error;
    FAIL() << error;
  }
  ASSERT_TRUE(printer.Run(std::string(kPowerOn) + kReceipt, &error)) << error;
  // The rest of the volume taken, but for a few bytes of the journal's page.
  const std::string filler = printer.JournalVolumeFile("filler");
  for (size_t size = 60 * 1024; size > 0; size -= 4096) {
    if (velqara_sim::WriteWholeFile(filler, std::string(size, 'f'))) break;
  }
  ASSERT_TRUE(Exists(filler));
  std::string sales;
  for (int i = 0; i < 40; ++i) sales += kReceipt;
  EXPECT_FALSE(printer.Run(sales, &error)) << "the volume fills";
  // The journal's write error, alone (69) or blocking the printer (72),
  // whichever record met the full volume first.
  EXPECT_NE(std::string::npos, error.find("Erro de Grava\xE7\xE3o na MFD")) << error;
  // Which record meets the full volume first, and whether the journal's
  // write test then still finds room for its own small record (which lifts
  // the block), depends on where the volume filled: a printer blocked by the
  // error carries it as its detail (the journal's lost and damaged cases
  // above show it).

  // Room again, and a power-on: the printer sells, once it has ended the
  // receipt the full volume left open, if any.
  ASSERT_EQ(0, unlink(filler.c_str()));
  EXPECT_TRUE(printer.Run(std::string("! cut\n! power on\nsync\n") +
                              "-2 789|CAFE|T01|UN|2000|3|250|2|A|\n"
                              "-4 1|10000|1||01|\n"
                              "-5 0|0|OBRIGADO|\n" +
                              kReceipt,
                          &error))
      << error << printer.Log();
}

// The fiscal memory full at a Z: the Z is refused and not stored; given
// room, and after a power-on, it is taken once.
TEST(StorageFaultsTest, AZRefusedByAFullFiscalMemoryIsTakenOnceGivenRoom) {
  LoopHarness printer;
  std::string error;
  ASSERT_TRUE(printer.Start(&error)) << error;
  ASSERT_TRUE(printer.Run(std::string(kPowerOn) + kReceipt, &error)) << error;
  // The fiscal memory's file can no longer be replaced.
  const std::string image = printer.File("mf.img");
  ASSERT_EQ(0, rename(image.c_str(), printer.File("mf.kept").c_str()));
  ASSERT_EQ(0, mkdir(image.c_str(), 0700));
  EXPECT_TRUE(printer.Run("-21 ||0|\n-21 ||0|\n", &error)) << error;
  const std::string log = printer.Log();
  EXPECT_NE(std::string::npos, log.find(Refused("CAT 9 RET0 13: Erro de Grava\xE7\xE3o na MF")))
      << log;
  EXPECT_NE(std::string::npos,
            log.find(Refused("CAT 12 RET0 1: Impressora sem papel; detail 324: Erro de "
                             "Grava\xE7\xE3o na MF")))
      << log;

  ASSERT_EQ(0, rmdir(image.c_str()));
  ASSERT_EQ(0, rename(printer.File("mf.kept").c_str(), image.c_str()));
  EXPECT_TRUE(printer.Run("! cut\n! power on\nsync\n21 ||0|\n-21 ||0|\n", &error))
      << error << printer.Log();
  const std::string kept = ReadWholeFile(image);
  EXPECT_NE(std::string::npos, kept.find("/flash/mfreducoesz/0000"));
  EXPECT_EQ(std::string::npos, kept.find("/flash/mfreducoesz/0001")) << "the Z taken once";
}

// The host's clock moved while the simulator was stopped: the printer's
// clock goes on from where it was.
TEST(StorageFaultsTest, AHostClockJumpLeavesThePrinterClockWhereItWas) {
  LoopHarness printer;
  std::string error;
  ASSERT_TRUE(printer.Start(&error)) << error;
  ASSERT_EQ("ok", printer.Control("clock 2026-03-02 09:00:00"));
  printer.Stop();
  // As if the host's wall clock had been three days ahead when the clock
  // was kept.
  std::string kept = ReadWholeFile(printer.File("clock"));
  const size_t wall = kept.find("\nwall ") + 6;
  const size_t end = kept.find('\n', wall);
  ASSERT_NE(std::string::npos, end);
  const long long seconds = atoll(kept.substr(wall, end - wall).c_str());
  kept.replace(wall, end - wall, std::to_string(seconds + 3 * 86400));
  ASSERT_TRUE(velqara_sim::WriteWholeFile(printer.File("clock"), kept));
  ASSERT_TRUE(printer.StartAgain(&error)) << error;
  EXPECT_EQ("ok 2026-03-02 09:0", printer.Control("clock").substr(0, 18));
}

}  // namespace
}  // namespace storage_faults_test
