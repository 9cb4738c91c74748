// The mode record's start-up, its two stores and SetMode.

#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "mode_manager/mode_fixture.h"
#include "modes/mode_requests.h"

namespace velqara_test {
namespace {

using ModePersistenceTest = ModeManagerFixture;

// A valid record built apart from the live one, so a test can fill a store without changing what
// the manager currently holds.
ModeManagerDataStruct Record(EFiscalMode mode, uint32_t causes, uint32_t ext = 0) {
  ModeManagerDataStruct r;
  memset(&r, 0, sizeof(r));
  r.m_Mode = mode;
  r.m_Causes = causes;
  r.m_ExtCauses = ext;
  r.m_Checksum = ModeRecordChecksum(r);
  return r;
}

// With an invalid record and empty stores, do_Init falls back to the defaults and writes one
// entering register to each store. The second half wipes the live record and shows that a new
// manager rebuilds it from those stores, checksum included.
TEST_F(ModePersistenceTest, FirstStartSavesTheDefaultRecordInBothStores) {
  EXPECT_EQ(0, manager().do_IsValid());  // all zero: invalid
  EXPECT_EQ(0, manager().do_Init());
  EXPECT_EQ(MODE_MPF, record().m_Mode);
  EXPECT_EQ(0x06000001u, record().m_Causes);
  EXPECT_EQ(0xFFFFFFF7u, record().m_Checksum);
  EXPECT_EQ(1, manager().do_IsValid());
  EXPECT_EQ(1, FiscalMemoryModeRegisters());
  EXPECT_EQ((std::vector<std::string>{"M0000000.MOD"}), ModeFiles());
  MFMode stored;
  ASSERT_EQ(1, manager().ReadMode(&stored));
  int entering = 0;
  ModeManagerDataStruct copy;
  stored.GetMode(&entering, &copy);
  EXPECT_EQ(1, entering);
  EXPECT_EQ(0x06000001u, copy.m_Causes);
  EXPECT_EQ(0, manager().m_RecoveryBlocked);
  // A restart loads it back whole and valid.
  memset(&record(), 0, sizeof(ModeManagerDataStruct));
  ModeManager restarted;
  EXPECT_EQ(1, restarted.do_Load());
  EXPECT_EQ(0xFFFFFFF7u, record().m_Checksum);
  EXPECT_EQ(1, restarted.do_IsValid());
}

// An exit register (entering 0) means its mode was already left, so the loader goes on to the
// following one: MPF to MNI, MNI to MIL, and the operating modes to MO. MBD stays MBD. An entering
// register is taken as it stands.
TEST_F(ModePersistenceTest, LoaderMovesOnPastTheNewestExitRecord) {
  struct Case {
    EFiscalMode stored;
    int entering;
    EFiscalMode reached;
    bool saved;  // a new entering record
  } const cases[] = {
      {MODE_MNI, 0, MODE_MIL, true},   {MODE_MPF, 0, MODE_MNI, true},
      {MODE_MBD, 0, MODE_MBD, true},   {MODE_MIT, 0, MODE_MO, false},
      {MODE_MIL, 0, MODE_MO, false},   {MODE_MO, 0, MODE_MO, false},
      {MODE_MBT, 0, MODE_MO, false},   {MODE_CMBD, 0, MODE_MO, false},
      {MODE_MIL, 1, MODE_MIL, false},  {MODE_CMBD, 1, MODE_CMBD, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GetModeName(c.stored));
    // Each row needs an empty fiscal memory, because registers from earlier rows would raise the
    // count. The old volume is freed before its file system is replaced, and the new one gets its
    // root pages before it is loaded.
    m_MFManager.MFFree();
    fiscal_memory_ = velqara::MemoryFileSystem();
    fiscal_memory_.SetRootPages(100, 1, 10);
    ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
    memset(&record(), 0, sizeof(ModeManagerDataStruct));
    StoreInFiscalMemory(c.entering, Record(c.stored, MC_USER_REGISTERED));
    ModeManager restarted;
    EXPECT_EQ(1, restarted.do_Load());
    EXPECT_EQ(c.reached, record().m_Mode);
    EXPECT_EQ(1, restarted.do_IsValid());
    // One register is the row's own; the second is the entering register the loader adds when it
    // moves on to MIL, MNI or MBD.
    EXPECT_EQ(c.saved ? 2 : 1, FiscalMemoryModeRegisters());
  }
}

// The clock stands still between the two stores, so both stamps are equal and the fiscal memory
// wins. One second later the journal copy is the newer one and is chosen.
TEST_F(ModePersistenceTest, NewestCopyWinsAndEqualStampsTakeTheFiscalMemory) {
  StoreInFiscalMemory(1, Record(MODE_MO, 0));
  StoreInJournal(1, Record(MODE_MIL, 0));  // same second
  MFMode newest;
  int entering = 0;
  ModeManagerDataStruct copy;
  ASSERT_EQ(1, manager().ReadMode(&newest));
  newest.GetMode(&entering, &copy);
  EXPECT_EQ(MODE_MO, copy.m_Mode);

  Advance(1);
  StoreInJournal(1, Record(MODE_MIT, 0));
  ASSERT_EQ(1, manager().ReadMode(&newest));
  newest.GetMode(&entering, &copy);
  EXPECT_EQ(MODE_MIT, copy.m_Mode);
}

// A journal copy alone does not count: ReadMode needs a fiscal memory register before it answers
// 1, so the MIL stored here is passed over.
TEST_F(ModePersistenceTest, WithoutAFiscalMemoryRegisterNothingIsRead) {
  StoreInJournal(1, Record(MODE_MIL, 0));
  MFMode reg;
  EXPECT_EQ(0, manager().ReadMode(&reg));
  EXPECT_EQ(0, manager().do_Load());
  // A start-up then falls back to the defaults.
  manager().do_Init();
  EXPECT_EQ(MODE_MPF, record().m_Mode);
}

// A lone MF error code keeps the save out of the fiscal memory, and a lone MFD code keeps it out
// of the journal. The values 0x81 and 0x3, with more than one bit set, still go to both.
TEST_F(ModePersistenceTest, ExtendedCausesChooseTheStores) {
  struct Case {
    uint32_t ext;
    int fiscal_memory;
    int journal;
  } const cases[] = {
      {0, 1, 1},    {EMC_CMBD_MF_WRITE_ERROR, 0, 1}, {EMC_CMBD_MF_READ_ERROR, 0, 1},
      {0x81, 1, 1}, {EMC_CMBD_MFD_WRITE_ERROR, 1, 0}, {EMC_CMBD_MFD_READ_ERROR, 1, 0},
      {0x3, 1, 1},
  };
  // Running totals, since the stores are not emptied between rows: after the second row they are 1
  // and 2, after the last 5 and 5.
  int fiscal_memory = 0;
  int journal = 0;
  for (const Case& c : cases) {
    SetRecord(MODE_CMBD, MC_MBD_MF_MFD_WRITE_ERROR, c.ext);
    manager().do_Save(1, 1);
    fiscal_memory += c.fiscal_memory;
    journal += c.journal;
    EXPECT_EQ(fiscal_memory, FiscalMemoryModeRegisters()) << c.ext;
    EXPECT_EQ(journal, static_cast<int>(ModeFiles().size())) << c.ext;
  }
}

TEST_F(ModePersistenceTest, JournalFilesAreNumberedOnFromTheLastOne) {
  // The content is no register; the file's name alone sets the next number, 41 giving 42.
  ASSERT_TRUE(journal_.Write("\\MODE\\M0000041.MOD", {'x'}));
  StoreInJournal(1, Record(MODE_MO, 0));
  EXPECT_EQ((std::vector<std::string>{"M0000041.MOD", "M0000042.MOD"}), ModeFiles());
  // The file holds the register's text, read back whole.
  MFMode reg;
  ASSERT_EQ(1, manager().MFDReadMode(&reg));
  ModeManagerDataStruct copy;
  reg.GetMode(nullptr, &copy);
  EXPECT_EQ(MODE_MO, copy.m_Mode);
}

// A refused move returns the mode it stayed in and writes nothing. Among the accepted ones MPF to
// MNI writes two registers and MO to MIL one, while MO to MBT and CMBD to MO change the record
// without any.
TEST_F(ModePersistenceTest, SetModeRefusalsAndTheRecordsItSaves) {
  struct Case {
    EFiscalMode from;
    EFiscalMode to;
    EFiscalMode result;
    int registers;  // fiscal-memory registers written
  } const cases[] = {
      {MODE_MO, MODE_MPF, MODE_MO, 0},   {MODE_MNI, MODE_MPF, MODE_MNI, 0},
      {MODE_MBD, MODE_MO, MODE_MBD, 0},  {MODE_MBD, MODE_MIT, MODE_MBD, 0},
      {MODE_MO, MODE_MNI, MODE_MO, 0},   {MODE_MIL, MODE_MNI, MODE_MIL, 0},
      {MODE_MO, MODE_MO, MODE_MO, 0},    {MODE_MPF, MODE_MNI, MODE_MNI, 2},
      {MODE_MO, MODE_MIL, MODE_MIL, 1},  {MODE_MIL, MODE_MO, MODE_MO, 1},
      {MODE_MO, MODE_MBT, MODE_MBT, 0},  {MODE_CMBD, MODE_MO, MODE_MO, 0},
      {MODE_MIT, MODE_MIL, MODE_MIL, 2}, {MODE_MO, MODE_MBD, MODE_MBD, 1},
  };
  for (const Case& c : cases) {
    SetRecord(c.from, 0);
    // Registers pile up from row to row, so the difference is what is checked.
    const int before = FiscalMemoryModeRegisters();
    EXPECT_EQ(static_cast<unsigned>(c.result), manager().SetMode(c.to))
        << GetModeName(c.from) << "->" << GetModeName(c.to);
    EXPECT_EQ(c.registers, FiscalMemoryModeRegisters() - before)
        << GetModeName(c.from) << "->" << GetModeName(c.to);
    // The checksum has to fit after a refusal as well as after a move.
    EXPECT_EQ(1, manager().do_IsValid());
  }
}

TEST_F(ModePersistenceTest, UnknownModeIsReloadedOrBlocksDefinitively) {
  // A valid record whose mode is no mode: reloaded from the stores (the
  // register's reader makes an unknown stored mode MO).
  StoreInFiscalMemory(1, Record(MODE_MIL, 0));
  // SetRecord gives this a good checksum, so do_Init has to notice the mode itself.
  SetRecord(static_cast<EFiscalMode>(0x40000), 0);
  manager().do_Init();
  EXPECT_EQ(MODE_MIL, record().m_Mode);

  // Nothing can be stored or loaded: MBD.
  m_MFManager.MFFree();
  fiscal_memory_ = velqara::MemoryFileSystem();
  fiscal_memory_.SetRootPages(100, 1, 10);
  ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
  // The fresh volume holds no register to load, and with writes blocked in both stores the
  // defaults cannot be saved either, so the start ends in MBD instead of MPF.
  fiscal_memory_.FailNextWrites(100);
  journal_.volume().LimitWrites(std::vector<uint32_t>(20, 0));
  SetRecord(static_cast<EFiscalMode>(0x40000), 0);
  ModeManager restarted;
  restarted.do_Init();
  EXPECT_EQ(MODE_MBD, record().m_Mode);
}

}  // namespace
}  // namespace velqara_test
