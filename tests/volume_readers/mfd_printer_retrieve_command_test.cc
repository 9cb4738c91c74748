/*
 * Checks how the printer's reader turns journal files on a volume into a sequence of commands. A
 * test writes files made with JournalFileBuilder, calls Init and SetDispatch on the reader, starts
 * a search by COO, CCF, date or name, and then pulls commands until a null pointer marks the end.
 * The dispatch function turns frames into probe commands with a tag, so most results can be
 * compared as short lists of tags. Damaged files, their REF and REC twins, kept times and free
 * space are covered, and the last test reads one file through the library's reader as well.
 */
#include "volume_readers/mfd_printer_retrieve_command.h"

#include <string.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "commands/fiscal_commands_interventions.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "fiscaldata/snapshot_text.h"
#include "gtest/gtest.h"
#include "command_records/printer_journal.h"
#include "volume_readers/journal_files.h"

namespace {

using velqara_test::Bytes;
using velqara_test::CommandEvent;
using velqara_test::CompactItem;
using velqara_test::CompactItemPayload;
using velqara_test::JournalFile;
using velqara_test::JournalFileBuilder;
using velqara_test::JournalPath;
using velqara_test::PrinterJournal;
using velqara_test::ProbeDispatch;
using velqara_test::ReadAll;
using velqara_test::Tagged;

// Tags in reading order. In these lists a lost snapshot shows as "288" and a lost record as "275",
// next to the tags that the tests gave their own events.
typedef std::vector<std::string> Tags;

// A record no reader accepts (an unknown type).
const Bytes kBadRecord = {1, 2, 3};
const uint8_t kUnknownType = 99;

// The parameter text of every frame dispatched.
std::vector<std::string>& Frames() {
  // RecordingDispatch is a plain function with no way to reach the fixture, so the list is static.
  // It outlives a single test, which is why SetUp clears it.
  static std::vector<std::string> frames;
  return frames;
}
void RecordingDispatch(CommandDataFisco* frame, Command* slot) {
  // The length comes from m_CmdLength, so the copy does not depend on a terminating zero. It is
  // made before ProbeDispatch runs and so holds the frame as the reader built it, even if the
  // frame is then refused.
  Frames().push_back(std::string(reinterpret_cast<char*>(frame->m_CmdBuffer),
                                 frame->m_CmdLength));
  ProbeDispatch(frame, slot);
}

class PrinterRetrieveTest : public ::testing::Test {
 protected:
  // A failed Init is fatal here, so googletest skips the test body, and TearDown still runs.
  void SetUp() override {
    Frames().clear();
    ASSERT_EQ(1, retriever_.Init());
    retriever_.SetDispatch(RecordingDispatch);
  }
  void TearDown() override { retriever_.Free(); }

  // ASSERT_TRUE returns from this helper alone: a failed write is recorded and the calling test
  // goes on.
  void Put(const std::string& path, const JournalFileBuilder& file) {
    ASSERT_TRUE(journal_.volume().Write(path, file.content()));
  }
  // A function that returns a value cannot use the fatal ASSERT macros, so a failed search is
  // recorded with EXPECT_EQ and ReadAll still runs.
  Tags ReadCoo(int first, int last) {
    EXPECT_EQ(1, retriever_.FindByCOO(first, last));
    return ReadAll(&retriever_);
  }

  // Declared before retriever_, so the volume is there before the reader is built and is destroyed
  // after it.
  PrinterJournal journal_;
  MfdFiscoPrinterRetrieveCommand retriever_;
};

// Files are chosen by their COO: 10 to 25 takes the files at 10 and 20 and leaves out the one at
// 30, while 20 to 40 takes those at 20 and 30. The second search starts afresh on a reader that
// has already run out.
TEST_F(PrinterRetrieveTest, ReadsTheFilesOfARangeInOrder) {
  Put(JournalPath(1, 1), JournalFile(1, 1, 10).Event(TIMELESS_CMD, Tagged("A1"))
                             .Event(TIMELESS_CMD_ZLIB, Tagged("A2")));
  Put(JournalPath(2, 2), JournalFile(2, 2, 20).Event(TIMELESS_CMD, Tagged("B1")));
  Put(JournalPath(3, 3), JournalFile(3, 3, 30).Event(TIMELESS_CMD, Tagged("C1")));
  EXPECT_EQ((Tags{"A1", "A2", "B1"}), ReadCoo(10, 25));
  // Nothing more until a new search.
  EXPECT_EQ(nullptr, retriever_.GetNextCommand());
  EXPECT_EQ((Tags{"B1", "C1"}), ReadCoo(20, 40));
}

// Each case: the files of the volume (".REZ" files with COO 10, 20, ... in
// order, and twins), and what the reader hands out for COO 10 onwards.
struct RecoveryCase {
  // Shown by SCOPED_TRACE with a failure, to tell which row it belongs to.
  const char* name;
  // Path and content of the files to write. A twin has the day and CRZ of its journal file and
  // differs in the last argument of JournalPath, "REF" or "REC".
  std::vector<std::pair<std::string, JournalFileBuilder>> files;
  // A record tagged "LOST" in the files is one that the reader has to pass over, so that tag is in
  // none of these lists.
  Tags expected;
};

// The header is well formed, so a search by COO still finds the file. The failure comes later,
// when the snapshot record behind the header is read.
JournalFileBuilder BadSnapshotFile(int day, int crz, uint32_t coo) {
  JournalFileBuilder file;
  file.Header(velqara_test::March2014(day, 8).Seconds(), crz, coo, 1)
      .RawRecord(FISCAL_DATA_ZLIB, kBadRecord);
  return file;
}
// A header with no snapshot after it. Events appended to such a file are still handed out when the
// reader comes to it as a REC twin.
JournalFileBuilder RecTwin(int day, int crz, uint32_t coo) {
  JournalFileBuilder file;
  file.Header(velqara_test::March2014(day, 8).Seconds(), crz, coo, 1);
  return file;
}
// A snapshot that reads but does not load.
JournalFileBuilder UnloadableSnapshotFile(int day, int crz, uint32_t coo) {
  JournalFileBuilder file;
  file.Header(velqara_test::March2014(day, 8).Seconds(), crz, coo, 1)
      .Snapshot("NOT A SNAPSHOT|");
  return file;
}
// The file after the damaged one. Its B1 in a result shows that reading went on, and its COO of 20
// is above the 10 of the first file, as it must be for the reader to continue.
JournalFileBuilder NextFile() {
  JournalFileBuilder file = JournalFile(2, 2, 20);
  file.Event(TIMELESS_CMD, Tagged("B1"));
  return file;
}

// A snapshot that fails sends the reader to the REF twin, and if that is absent or fails too, a
// single 288 stands for the whole file. A record that fails, or a frame that the dispatch refuses,
// sends it to the REC twin, read from its start. Commands already handed out are not taken back,
// so A1 is followed by R1 and R2. With no REC twin, 275 is given and the rest of the file is
// dropped.
TEST_F(PrinterRetrieveTest, RecoversThroughTwinsAsATableOfVolumes) {
  Bytes wrong_item = CompactItemPayload(
      CompactItem{"123", "X", "UN", 1, 100, "T", 1, 0, 2, 'A'});
  // Inverting the bits of the last byte changes it whatever its value was, so the payload no
  // longer agrees with its checksum.
  wrong_item.back() ^= 0xFF;
  // Inside a REC twin the two kinds of damage differ: an unknown record gives 275 and reading goes
  // on to R2, while a wrong item checksum gives no command and ends the file. A COO that falls
  // from 10 to 5 ends the whole reading. In the last row nothing is damaged, yet R1 follows A1,
  // because the first file after a search has its REC twin read too; the second file's S1 stays
  // unread.
  const std::vector<RecoveryCase> cases = {
      {"bad snapshot: the REF twin",
       {{JournalPath(1, 1), BadSnapshotFile(1, 1, 10)
                                .Event(TIMELESS_CMD, Tagged("LOST"))},
        {JournalPath(1, 1, "REF"), JournalFile(1, 1, 10)
                                       .Event(TIMELESS_CMD, Tagged("F1"))},
        {JournalPath(2, 2), NextFile()}},
       {"F1", "B1"}},
      {"REF bad too: 288 and the next file",
       {{JournalPath(1, 1), BadSnapshotFile(1, 1, 10)},
        {JournalPath(1, 1, "REF"), UnloadableSnapshotFile(1, 1, 10)
                                       .Event(TIMELESS_CMD, Tagged("LOST"))},
        {JournalPath(2, 2), NextFile()}},
       {"288", "B1"}},
      {"REF unreadable: 288 once",
       {{JournalPath(1, 1), BadSnapshotFile(1, 1, 10)},
        {JournalPath(1, 1, "REF"), BadSnapshotFile(1, 1, 10)},
        {JournalPath(2, 2), NextFile()}},
       {"288", "B1"}},
      {"missing REF: 288 and the next file",
       {{JournalPath(1, 1), BadSnapshotFile(1, 1, 10)},
        {JournalPath(2, 2), NextFile()}},
       {"288", "B1"}},
      {"missing REC: 275 and the next file",
       {{JournalPath(1, 1), JournalFile(1, 1, 10)
                                .Event(TIMELESS_CMD, Tagged("A1"))
                                .RawRecord(kUnknownType, kBadRecord)
                                .Event(TIMELESS_CMD, Tagged("LOST"))},
        {JournalPath(2, 2), NextFile()}},
       {"A1", "275", "B1"}},
      {"bad record: the REC twin from its start",
       {{JournalPath(1, 1), JournalFile(1, 1, 10)
                                .Event(TIMELESS_CMD, Tagged("A1"))
                                .RawRecord(kUnknownType, kBadRecord)
                                .Event(TIMELESS_CMD, Tagged("LOST"))},
        {JournalPath(1, 1, "REC"), RecTwin(1, 1, 10)
                                       .Event(TIMELESS_CMD, Tagged("R1"))
                                       .Event(TIMELESS_CMD, Tagged("R2"))},
        {JournalPath(2, 2), NextFile()}},
       {"A1", "R1", "R2", "B1"}},
      {"refused frame: the REC twin",
       {{JournalPath(1, 1), JournalFile(1, 1, 10)
                                .Event(TIMELESS_CMD, CommandEvent(
                                    velqara_test::kRefusedProbeCode, "X|"))},
        {JournalPath(1, 1, "REC"), RecTwin(1, 1, 10)
                                       .Event(TIMELESS_CMD, Tagged("R1"))}},
       {"R1"}},
      {"bad record in a REC: 275 and on",
       {{JournalPath(1, 1), JournalFile(1, 1, 10)
                                .RawRecord(kUnknownType, kBadRecord)},
        {JournalPath(1, 1, "REC"), RecTwin(1, 1, 10)
                                       .Event(TIMELESS_CMD, Tagged("R1"))
                                       .RawRecord(kUnknownType, kBadRecord)
                                       .Event(TIMELESS_CMD, Tagged("R2"))},
        {JournalPath(2, 2), NextFile()}},
       {"R1", "275", "R2", "B1"}},
      {"wrong item checksum in a REC: the next file",
       {{JournalPath(1, 1), JournalFile(1, 1, 10)
                                .RawRecord(kUnknownType, kBadRecord)},
        {JournalPath(1, 1, "REC"), RecTwin(1, 1, 10)
                                       .Event(TIMELESS_CMD, Tagged("R1"))
                                       .RawRecord(LOG_ITEM, wrong_item)
                                       .Event(TIMELESS_CMD, Tagged("LOST"))},
        {JournalPath(2, 2), NextFile()}},
       {"R1", "B1"}},
      {"COO going back: the end",
       {{JournalPath(1, 1), JournalFile(1, 1, 10)
                                .Event(TIMELESS_CMD, Tagged("A1"))},
        {JournalPath(2, 2), JournalFile(2, 2, 5)
                                .Event(TIMELESS_CMD, Tagged("LOST"))}},
       {"A1"}},
      {"only the first file after a search looks for its REC twin",
       {{JournalPath(1, 1), JournalFile(1, 1, 10)
                                .Event(TIMELESS_CMD, Tagged("A1"))},
        {JournalPath(1, 1, "REC"), RecTwin(1, 1, 10)
                                       .Event(TIMELESS_CMD, Tagged("R1"))},
        {JournalPath(2, 2), NextFile()},
        {JournalPath(2, 2, "REC"), RecTwin(2, 2, 20)
                                       .Event(TIMELESS_CMD, Tagged("S1"))}},
       {"A1", "R1", "B1"}},
  };
  for (const RecoveryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Volume and reader are new for each row, so a twin written for one row cannot be found by the
    // next.
    PrinterJournal journal;
    for (const auto& file : c.files) {
      ASSERT_TRUE(journal.volume().Write(file.first, file.second.content()));
    }
    MfdFiscoPrinterRetrieveCommand retriever;
    ASSERT_EQ(1, retriever.Init());
    retriever.SetDispatch(ProbeDispatch);
    ASSERT_EQ(1, retriever.FindByCOO(10, 100));
    EXPECT_EQ(c.expected, ReadAll(&retriever, 20));
    EXPECT_EQ(nullptr, retriever.GetNextCommand());
    retriever.Free();
  }
}

// Neither file has a twin, so both failures reach the caller as error commands: the first file's
// snapshot, then the second file's record, then the end.
TEST_F(PrinterRetrieveTest, ErrorCommandsCarryTheirMessages) {
  Put(JournalPath(1, 1), BadSnapshotFile(1, 1, 10));
  Put(JournalPath(2, 2), JournalFile(2, 2, 20).RawRecord(kUnknownType, kBadRecord));
  ASSERT_EQ(1, retriever_.FindByCOO(10, 30));
  Command* lost_snapshot = retriever_.GetNextCommand();
  ASSERT_NE(nullptr, lost_snapshot);
  EXPECT_EQ(CMD_ERRO_RECUPERANDO_FISCALDATA_MFD, lost_snapshot->GetCmdType());
  // The accented letters are single bytes, as in Latin-1, not UTF-8 pairs. A hex escape runs on
  // for as long as hex digits follow, and here x and l end it, so the literal need not be split.
  EXPECT_STREQ("Erro recuperando dados da MFD!\nSaltando para o pr\xF3ximo movimento v\xE1lido!\n",
               static_cast<CmdErroRecuperandoDadosMFD*>(lost_snapshot)->GetMsgErro());
  EXPECT_EQ(retriever_.GetCurrentFDController(), lost_snapshot->GetFDController());
  Command* lost_record = retriever_.GetNextCommand();
  ASSERT_NE(nullptr, lost_record);
  EXPECT_EQ(CMD_ERRO_RECUPERANDO_CMD_MFD, lost_record->GetCmdType());
  EXPECT_STREQ("Erro recuperando comando da MFD!\nSaltando para o pr\xF3ximo movimento v\xE1lido!\n",
               static_cast<CmdErroRecuperandoDadosMFD*>(lost_record)->GetMsgErro());
  EXPECT_EQ(nullptr, retriever_.GetNextCommand());
}

// The record of 5000 bytes is too long for the reader, which pauses for 100 before each of three
// further tries and then turns to the REC twin. The list of pauses is compared exactly, so a pause
// while reading A1 or R1 would fail the test too.
TEST_F(PrinterRetrieveTest, AnOverlongHeadIsReadThreeMoreTimesThenTheRecTwin) {
  Put(JournalPath(1, 1), JournalFile(1, 1, 10)
                             .Event(TIMELESS_CMD, Tagged("A1"))
                             .RawRecord(TIMELESS_CMD, Bytes(5000, 0)));
  Put(JournalPath(1, 1, "REC"), RecTwin(1, 1, 10).Event(TIMELESS_CMD, Tagged("R1")));
  EXPECT_EQ((Tags{"A1", "R1"}), ReadCoo(10, 10));
  EXPECT_EQ((std::vector<unsigned>{100, 100, 100}), PrinterJournal::pauses());
}

TEST_F(PrinterRetrieveTest, TimesAreKeptFromRecordToRecord) {
  Put(JournalPath(1, 1),
      JournalFile(1, 1, 10)
          .Event(BOTH_TIMES_CMD, Tagged("both", 100, 200))
          .Event(TIMELESS_CMD, Tagged("none"))
          .Event(INIT_TIME_CMD, Tagged("init", 300))
          .Event(FINISH_TIME_CMD_ZLIB, Tagged("finish", 0, 400))
          .Event(EVENT_WITH_INIT_SIG_ZLIB, Tagged("initsig", 500))
          .RawRecord(LOG_ITEM_COMPACTED_2,
                     CompactItemPayload(CompactItem{"ITEM", "X", "UN", 1, 1,
                                                    "T", 1, 0, 2, 'A'})));
  struct Times { std::string tag; uint32_t start, finish; };
  // A record without times keeps the last ones, so "none" repeats 100 and 200. The single time of
  // "init" sets both, giving 300 and 300, and that of "finish" gives 400 and 400. "initsig"
  // replaces only the start: 500 stands beside the 400 kept from before, and the item, which has
  // no times, repeats that pair.
  const std::vector<Times> expected = {{"both", 100, 200},  {"none", 100, 200},
                                       {"init", 300, 300},  {"finish", 400, 400},
                                       {"initsig", 500, 400}, {"ITEM", 500, 400}};
  ASSERT_EQ(1, retriever_.FindByCOO(10, 10));
  for (const Times& t : expected) {
    Command* command = retriever_.GetNextCommand();
    ASSERT_NE(nullptr, command);
    // static_cast does not check the type. It relies on these being probe commands from the
    // dispatch; an error command is of another class and would need the cast used in
    // ErrorCommandsCarryTheirMessages.
    EXPECT_EQ(t.tag, static_cast<velqara_test::ProbeCommand*>(command)->tag());
    EXPECT_EQ(t.start, command->GetExecStart().Seconds()) << t.tag;
    EXPECT_EQ(t.finish, command->GetExecEnd().Seconds()) << t.tag;
    command->Destroy();
  }
  EXPECT_EQ(nullptr, retriever_.GetNextCommand());
}

// A snapshot whose model records the journal's size.
std::string SnapshotWithJournalSize(uint32_t coo, uint32_t size) {
  OwnModel own;
  std::unique_ptr<FiscalDataModel> model(new FiscalDataModel());
  FiscalDataController controller;
  controller.Init(model.get());
  // The controller writes into the model given to Init, and that model is what SnapshotText turns
  // into text below.
  controller.Contador_Set(COUNTER_COO, coo);
  // A standard-layout class has its first member at offset 0, which lets the memcpy below set the
  // size without naming the field. The assertion does not check which field comes first, so the
  // size has to stay at the head of InfoMFD.
  static_assert(std::is_standard_layout<InfoMFD>::value,
                "the size is the record's first field");
  memcpy(static_cast<void*>(model->GetInfoMFD()), &size, sizeof(size));
  return velqara::test::SnapshotText(*model);
}

TEST_F(PrinterRetrieveTest, FreeSpaceSetsThePercentageOfTheRecordedJournalSize) {
  // Exactly half of 981467136, so the percentage comes out as 50.0 with no rounding and can be
  // compared with plain equality.
  const uint32_t free_space = 490733568;
  // The second pass records a size of 0, which cannot serve as the divisor of a percentage; the
  // value then remains 0.0.
  for (uint32_t size : {981467136u, 0u}) {
    PrinterJournal journal;
    JournalFileBuilder file;
    file.Header(1000, 1, 10, 1)
        .Snapshot(SnapshotWithJournalSize(10, size))
        .Event(EVENT_MFDSIZE, CommandEvent(21, "F|", 1, 2, Bytes(3, 7), free_space));
    ASSERT_TRUE(journal.volume().Write(JournalPath(1, 1), file.content()));
    MfdFiscoPrinterRetrieveCommand retriever;
    ASSERT_EQ(1, retriever.Init());
    retriever.SetDispatch(ProbeDispatch);
    ASSERT_EQ(1, retriever.FindByCOO(10, 10));
    // Fetched before the event is read. The percentage is checked through this same pointer, so
    // the reader has to update the controller in place.
    FiscalDataController* controller = retriever.GetCurrentFDController();
    Command* command = retriever.GetNextCommand();
    ASSERT_NE(nullptr, command);
    // The event was given three signature bytes of 7. Comparing four bytes also shows that a zero
    // follows them.
    EXPECT_EQ(0, memcmp(command->GetSignatureDoc(), "\7\7\7\0", 4));
    // Without a recorded size the percentage stays as loaded.
    EXPECT_EQ(size != 0 ? 50.0 : 0.0, controller->InfoMFD_GetPercentualLivreMFD())
        << size;
    retriever.Free();
  }
}

// Numbers stay unscaled in the frame, each followed by its count of decimals: 2500 with 3 means
// 2.500 and 1999 with 2 means 19.99. The tax number 3 is padded to two digits, giving IS03, and
// the tax is placed before the unit.
TEST_F(PrinterRetrieveTest, CompactItemsRebuildTheirCodesTaxAndDecimals) {
  // The two codes differ only in the leading zero of the 14-digit one. A reader that treated the
  // code as a bare number would give the same text for both.
  Bytes thirteen = CompactItemPayload(
      CompactItem{"7891234567895", "ARROZ", "KG", 2500, 1999, "IS", 3, 3, 2, 'T'});
  Bytes fourteen = CompactItemPayload(
      CompactItem{"07891234567895", "ARROZ", "KG", 2500, 1999, "IS", 3, 3, 2, 'T'});
  Put(JournalPath(1, 1), JournalFile(1, 1, 10)
                             .RawRecord(LOG_ITEM_COMPACTED_2, thirteen)
                             .RawRecord(LOG_ITEM_COMPACTED_2, fourteen));
  EXPECT_EQ((Tags{"7891234567895", "07891234567895"}), ReadCoo(10, 10));
  // Fatal, because the two lookups below would run past the end of a shorter list.
  ASSERT_EQ(2u, Frames().size());
  // Tax byte 0xA3: "IS" 3; decimals byte 0x5A: 'T', 3 and 2 decimals.
  EXPECT_EQ("7891234567895|ARROZ|IS03|KG|2500|3|1999|2|T|", Frames()[0]);
  EXPECT_EQ("07891234567895|ARROZ|IS03|KG|2500|3|1999|2|T|", Frames()[1]);
}

TEST_F(PrinterRetrieveTest, FindByNameReadsThatFileAlone) {
  Put(JournalPath(1, 1), JournalFile(1, 1, 10).Event(TIMELESS_CMD, Tagged("A1")));
  Put(JournalPath(2, 2), NextFile());
  EXPECT_EQ(-22, retriever_.FindByName(nullptr));
  // The name has a backslash put before the path that Put used, and the file is still found. The
  // joined string is a temporary that lasts only until this statement ends.
  ASSERT_EQ(1, retriever_.FindByName(("\\" + JournalPath(1, 1)).c_str()));
  EXPECT_EQ((Tags{"A1"}), ReadAll(&retriever_));
  EXPECT_EQ(nullptr, retriever_.GetNextCommand());
}

TEST_F(PrinterRetrieveTest, SearchesAnswerAsTheCommandsExpect) {
  Put(JournalPath(1, 1), JournalFile(1, 1, 10).Event(TIMELESS_CMD, Tagged("A1")));
  EXPECT_EQ(0, retriever_.FindByCOO(1, 5));  // before the journal
  EXPECT_EQ(1, retriever_.FindByCCF(1, 1));
  // A new search replaces the one before it, so the ReadAll below gives the commands of this
  // search alone: A1 once, although the CCF search found the file as well.
  EXPECT_EQ(1, retriever_.FindByDate(velqara_test::March2014(1, 0),
                                     velqara_test::March2014(1, 23)));
  EXPECT_EQ((Tags{"A1"}), ReadAll(&retriever_));
  // Without the journal service the journal cannot be read.
  velqara_test::ScopedFirmwareServices no_journal;
  // The change holds until no_journal goes out of scope at the end of the test, so searches that
  // need the journal have to come before it.
  no_journal->journal_files = nullptr;
  // -1 is kept apart from 0, which above means that the journal was read and nothing lay in the
  // range.
  EXPECT_EQ(-1, retriever_.FindByCOO(10, 10));
  EXPECT_EQ(-1, retriever_.FindByDate(velqara_test::March2014(1, 0),
                                      velqara_test::March2014(1, 23)));
}

TEST_F(PrinterRetrieveTest, ACallersControllerIsUsedAndNeverReleased) {
  Put(JournalPath(1, 1), JournalFile(1, 1, 10).Event(TIMELESS_CMD, Tagged("A1")));
  // Model and controller are declared before the reader and so outlive it, as they must once Init
  // has been given the controller.
  std::unique_ptr<FiscalDataModel> model(new FiscalDataModel());
  FiscalDataController controller;
  controller.Init(model.get());
  MfdFiscoPrinterRetrieveCommand retriever;
  ASSERT_EQ(1, retriever.Init(&controller));
  retriever.SetDispatch(ProbeDispatch);
  ASSERT_EQ(1, retriever.FindByCOO(10, 10));
  Command* command = retriever.GetNextCommand();
  ASSERT_NE(nullptr, command);
  EXPECT_EQ(&controller, command->GetFDController());
  // The COO of 10 comes from the file, which shows that the reader loads its data into the
  // caller's controller and not into one of its own.
  EXPECT_EQ(10, controller.Contador_Get(COUNTER_COO));
  retriever.Free();
  // Asked again after Free: the same 10 shows that the caller's controller and model were left as
  // they were.
  EXPECT_EQ(10, controller.Contador_Get(COUNTER_COO));
}

}  // namespace

namespace {

// One journal file read by the printer's reader from the volume and, framed
// as a container, by the library's retriever: the same commands in the same
// order. Their times differ only where the readers differ: the printer's
// keeps the last times for a record without them and takes the single time
// of types 1, 2, 8 and 9 as both; the library's takes each record's own.
TEST(BothReadersTest, OneJournalGivesTheSameCommandsToBoth) {
  JournalFileBuilder file = JournalFile(1, 1, 10);
  file.Event(BOTH_TIMES_CMD_ZLIB, Tagged("both", 100, 200))
      .Event(TIMELESS_CMD, Tagged("none"))
      .Event(INIT_TIME_CMD, Tagged("init", 300))
      .Event(FINISH_TIME_CMD_ZLIB, Tagged("finish", 0, 400))
      .Event(EVENT_WITH_INIT_SIG_ZLIB, Tagged("initsig", 500))
      .Event(EVENT_WITH_SIGNATURE, Tagged("signed", 600, 700))
      .RawRecord(LOG_ITEM_COMPACTED_2,
                 CompactItemPayload(CompactItem{"7891234567895", "ARROZ", "KG",
                                                2500, 1999, "IS", 3, 3, 2, 'T'}));
  struct Seen { std::string tag; uint32_t start, finish; };
  // "initsig" is the row to watch: its 500 is not taken for both times as 300 and 400 are, so the
  // finish is still the 400 of the record before. The item repeats the 600 and 700 of "signed".
  const std::vector<Seen> printer = {
      {"both", 100, 200}, {"none", 100, 200}, {"init", 300, 300},
      {"finish", 400, 400}, {"initsig", 500, 400}, {"signed", 600, 700},
      {"7891234567895", 600, 700}};
  // A 0 marks a time that the record itself does not carry: "finish" has no start, and "none" and
  // the item have neither.
  const std::vector<Seen> library = {
      {"both", 100, 200}, {"none", 0, 0}, {"init", 300, 0},
      {"finish", 0, 400}, {"initsig", 500, 0}, {"signed", 600, 700},
      {"7891234567895", 0, 0}};

  PrinterJournal journal;
  ASSERT_TRUE(journal.volume().Write(JournalPath(1, 1), file.content()));
  MfdFiscoPrinterRetrieveCommand on_printer;
  ASSERT_EQ(1, on_printer.Init());
  on_printer.SetDispatch(ProbeDispatch);
  ASSERT_EQ(1, on_printer.FindByCOO(10, 10));

  // The container holds the very bytes written to the volume, so a difference in the results can
  // come only from the readers.
  velqara_test::MfdContainerBuilder container(VQ7100RXSZ_II);
  container.SubFile(file.content()).Signature();
  // FindAll takes a path, so the container goes to a temporary file. Declared before in_library,
  // it is destroyed after it.
  velqara_test::ScopedTempFile mfd(container.bytes());
  velqara_test::RecordProbe in_library;
  in_library.UseDispatch(ProbeDispatch);
  in_library.Init();
  ASSERT_EQ(1, in_library.FindAll(mfd.path(), VQ7100RXSZ_II));

  // The readers advance in step, one command each per pass. The index i serves both tables, so
  // they need the same number of rows, seven here. The null checks after the loop show that
  // neither reader has a command left over.
  for (size_t i = 0; i < printer.size(); ++i) {
    Command* a = on_printer.GetNextCommand();
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(printer[i].tag, static_cast<velqara_test::ProbeCommand*>(a)->tag());
    EXPECT_EQ(printer[i].start, a->GetExecStart().Seconds()) << printer[i].tag;
    EXPECT_EQ(printer[i].finish, a->GetExecEnd().Seconds()) << printer[i].tag;
    a->Destroy();
    Command* b = in_library.GetNextCommand();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(library[i].tag, static_cast<velqara_test::ProbeCommand*>(b)->tag());
    EXPECT_EQ(library[i].start, b->GetExecStart().Seconds()) << library[i].tag;
    EXPECT_EQ(library[i].finish, b->GetExecEnd().Seconds()) << library[i].tag;
    b->Destroy();
  }
  EXPECT_EQ(nullptr, on_printer.GetNextCommand());
  EXPECT_EQ(nullptr, in_library.GetNextCommand());
  in_library.FreeFile();
  on_printer.Free();
}

}  // namespace
