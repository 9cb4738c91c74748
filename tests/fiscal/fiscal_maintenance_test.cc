// The reprint and maintenance commands: the reprint counted once, by the
// recorded layout version; the fiscal-memory write test limited to two a
// day; the journal read test; the blocked-mode confirmation; and the CF-e
// signature record, kept whole when replayed and reported when it cannot be
// made live.

#include <string.h>

#include "fiscal_effects_fixture.h"
#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "modes/mode_requests.h"
#include "modes/recording_mode_requests.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "storage/mf_manager.h"

namespace {

using velqara::MemoryFileSystem;
using velqara::ScopedMemoryFileSystem;

// Adds a recorder of mode requests to the base fixture. It is built on services_, so the two
// members must keep their order.
class MaintenanceEffectsTest : public FiscalEffectsTest {
 protected:
  velqara_test::ScopedFirmwareServices services_;
  velqara_test::RecordingModeRequests requests_{services_};
};

TEST_F(MaintenanceEffectsTest, AReplayedReprintIsCountedOnceByItsRecordedVersion) {
  struct {
    const char* name;
    bool internal;
    unsigned char version;
    // A reprint must count once in total. Version 1 counts in the reprint itself; version 2 leaves
    // it to the internal record, so replaying both gives 0 + 1.
    int added;
  } cases[] = {
      {"version-1 reprint", false, 1, 1},
      {"version-2 reprint", false, 2, 0},
      {"internal reprint record", true, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Read anew for each row, because the rows share one controller and their increments add up.
    const int cfd = Counter(COUNTER_CFD);
    const int first = fdc_.DadosReimpressao_GetCOOInicial();
    BOOL result = 0;
    if (c.internal) {
      CmdGravaDadosReimpressaoInterno record(3);
      record.SetCmdVersion(c.version);
      result = Run(record, At(10));
    } else {
      CmdReimprimeMFD reprint(COO, RtcAbsoluteTime(), RtcAbsoluteTime(), 5, 9);
      reprint.SetCmdVersion(c.version);
      result = Run(reprint, At(10));
      reprint.Destroy();
    }
    EXPECT_EQ(1, result);
    EXPECT_EQ(cfd + c.added, Counter(COUNTER_CFD));
    // No replayed reprint may alter the stored reprint range, not even the row that raises the
    // counter.
    EXPECT_EQ(first, fdc_.DadosReimpressao_GetCOOInicial());
  }
}

TEST_F(MaintenanceEffectsTest, ALiveReprintWithoutAReadableJournalFails) {
  const int cfd = Counter(COUNTER_CFD);
  CmdReimprimeMFD reprint(COO, RtcAbsoluteTime(), RtcAbsoluteTime(), 5, 9);
  // Version 1 is the one that counts in the reprint itself when replayed, so the unchanged counter
  // below shows that a failed live search counts nothing.
  reprint.SetCmdVersion(1);
  EXPECT_EQ(0, Run(reprint, At(10), IT_EXEC_NORMAL));
  // Without the journal service the search cannot read the journal.
  EXPECT_EQ(ERR_INT_RECUPERACAO_MFD, reprint.GetError());
  EXPECT_EQ(cfd, Counter(COUNTER_CFD));
  reprint.Destroy();
}

class MemoryTestEffectsTest : public FiscalEffectsTest {
 protected:
  MemoryTestEffectsTest() : install_(&fs_) {}
  void SetUp() override {
    ASSERT_TRUE(install_.installed());
    ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
  }
  // Runs before the members are destroyed, so the fiscal memory is released while its file system
  // is still installed.
  void TearDown() override { m_MFManager.MFFree(); }

  BOOL WriteTest() {
    // The first argument selects what is tested (1 fiscal memory, 2 journal, 3 data) and the
    // second how (1 read, 2 write).
    CmdTestMfMfdReadWrite test(1, 2);
    return Run(test, At(10), IT_EXEC_NORMAL);
  }

  MemoryFileSystem fs_;
  ScopedMemoryFileSystem install_;
};

TEST_F(MemoryTestEffectsTest, TheThirdFiscalMemoryWriteTestOfADayIsRefused) {
  {
    // All five calls pass the same start, 10:00 on 4 March, so only the clock separates the days.
    // Were the limit judged by the start, the third call would already be refused.
    velqara::ScopedFixedClock yesterday(3, 3, 2024, 23, 0, 0);
    EXPECT_EQ(1, WriteTest());
    EXPECT_EQ(1, WriteTest());
  }
  velqara::ScopedFixedClock today(4, 3, 2024, 9, 0, 0);
  EXPECT_EQ(1, WriteTest());
  EXPECT_EQ(1, WriteTest());
  EXPECT_EQ(0, WriteTest());
  // Two from yesterday and two from today: the refused fifth test must not leave a register.
  EXPECT_EQ(4, fdc_.CMBDTest_MFGetRegistersCount());
}

TEST_F(MemoryTestEffectsTest, ReadTestsAndReplaysOfTheMemoryTests) {
  CmdTestMfMfdReadWrite fiscal_memory(1, 1);
  EXPECT_EQ(1, Run(fiscal_memory, At(10), IT_EXEC_NORMAL));
  // No journal logger runs here: the journal cannot be opened, which fails
  // the test.
  CmdTestMfMfdReadWrite journal(2, 1);
  EXPECT_EQ(0, Run(journal, At(10), IT_EXEC_NORMAL));
  CmdTestMfMfdReadWrite replayed(1, 2);
  EXPECT_EQ(1, Run(replayed, At(10)));
  // Neither the live read tests nor the replayed write may store a register; only a live write
  // does.
  EXPECT_EQ(0, fdc_.CMBDTest_MFGetRegistersCount());
  // The model's digest holds: the data check passes.
  model_->UpdateHash();
  CmdTestMfMfdReadWrite data(3, 1);
  // The digest has to be refreshed after the last change to the model and before this check, or
  // the two would no longer agree.
  EXPECT_EQ(1, Run(data, At(10), IT_EXEC_NORMAL));
}

TEST_F(MaintenanceEffectsTest, TheBlockedModeIsConfirmedOnlyLiveInCMBD) {
  struct {
    EFiscalMode mode;
    EInstanceType type;
    int requests;
  } cases[] = {
      {MODE_CMBD, IT_EXEC_NORMAL, 1},
      {MODE_MO, IT_EXEC_NORMAL, 0},
      {MODE_CMBD, IT_DLL, 0},
  };
  const EFiscalMode saved = ModeManagerRecord().m_Mode;
  for (const auto& c : cases) {
    // Mode and instance type are packed into one number, so a failure names its row.
    SCOPED_TRACE(c.mode * 10 + c.type);
    ModeManagerRecord().m_Mode = c.mode;
    const int before = requests_.Count(velqara_test::kInterventionRequests);
    CmdConfirmaMBD confirm;
    // The command answers 1 in each row, even where it asks for nothing, so only the request count
    // tells the rows apart.
    EXPECT_EQ(1, Run(confirm, At(10), c.type));
    EXPECT_EQ(before + c.requests, requests_.Count(velqara_test::kInterventionRequests));
  }
  // The mode is shared state and must be put back. The loop uses only EXPECT, so a failed check
  // does not skip this.
  ModeManagerRecord().m_Mode = saved;
}

TEST_F(MaintenanceEffectsTest, AReplayedCfeSignatureRecordIsKeptWhole) {
  CmdGravaAssinaturaCfeInterno record(1, 42);
  record.m_VersaoLayoutCFe = 7;
  // The bytes run from 255 down to 128 and are all different, so a shifted, cut or overwritten
  // signature would show.
  for (int i = 0; i < 128; ++i) record.m_AssinaturaCFe[i] = static_cast<unsigned char>(255 - i);
  unsigned char expected[128];
  memcpy(expected, record.m_AssinaturaCFe, sizeof(expected));
  // Seeded with an error so that ERR_NO_ERROR afterwards proves the command set it itself.
  record.SetError(ERR_UNKNOWN);
  EXPECT_EQ(1, Run(record, At(10)));
  EXPECT_EQ(ERR_NO_ERROR, record.GetError());
  EXPECT_EQ(7, record.GetVersaoXML());
  EXPECT_EQ(42, record.GetCOODocumento());
  EXPECT_EQ(0, memcmp(expected, record.GetAssinaturaXML(), sizeof(expected)));
  record.Destroy();
}

TEST_F(MaintenanceEffectsTest, ALiveCfeSignatureThatCannotBeMadeIsReported) {
  // A closed receipt comes first, so that the COO passed to the record belongs to a real document
  // and the failure is down to the signature.
  SellAndClose();
  CmdGravaAssinaturaCfeInterno record(0, fdc_.Cupom_GetCOO());
  EXPECT_EQ(0, Run(record, At(10), IT_EXEC_NORMAL));
  EXPECT_EQ(ERR_ASSINATURA_ARQUIVO, record.GetError());
  record.Destroy();
}

TEST_F(MaintenanceEffectsTest, HostCfeRequestsDoNothingReplayedAndFailLiveWithoutAJournal) {
  CmdLeituraCupomFiscalXML xml;
  xml.m_eTipo = COO;
  EXPECT_EQ(1, Run(xml, At(10)));
  // The same object is run again, and only the instance type changes: replayed it answers 1
  // without needing the journal, live it has to search and fails.
  EXPECT_EQ(0, Run(xml, At(10), IT_EXEC_NORMAL));
  EXPECT_EQ(ERR_INT_RECUPERACAO_MFD, xml.GetError());
  xml.Destroy();
  CmdRetornaChaveDeBusca key;
  EXPECT_EQ(1, Run(key, At(10)));
  EXPECT_EQ(0, Run(key, At(10), IT_EXEC_NORMAL));
  EXPECT_EQ(ERR_INT_RECUPERACAO_MFD, key.GetError());
  key.Destroy();
}

}  // namespace
