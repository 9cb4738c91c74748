#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cfe/cfe_controller.h"
#include "commands/frame_builder.h"
#include "commands/replay_buffer.h"
#include "firmware/executor_locks.h"
#include "firmware/reply_bench.h"
#include "fiscal/fiscal_effects_fixture.h"
#include "fiscaldata/snapshot_text.h"
#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "command_records/printer_journal.h"
#include "volume_readers/mfd_printer_retrieve_command.h"
#include "platform/host/host_env.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/scoped_firmware_services.h"
#include "platform/services/firmware_services.h"
#include "replay/journal_fixture.h"
#include "reports/report_fixtures.h"
#include "velqara.h"

namespace {

using velqara_test::Last;
using velqara_test::Package;
using velqara_test::ReplyBench;
using velqara_test::Rig;

// The live printer of the effects fixture, whose commands are also written
// to a journal file on a private volume as the printer records them: the
// file opens with the state the day starts in, then one command record per
// command, each run on the live model as well.
class CfeRepliesTest : public FiscalEffectsTest {
 protected:
  CfeRepliesTest() : clock_(4, 3, 2024, 11, 0, 0) {
    OpenDay();
    journal_.Header(At(8).Seconds(), 1, static_cast<uint32_t>(Counter(COUNTER_COO)) + 1,
                    static_cast<uint32_t>(Counter(COUNTER_CCF)) + 1)
        .Snapshot(velqara::test::SnapshotText(*model_));
  }

  // Runs the command of the frame on the live model and records it.
  void Step(int code, const std::string& parameters, uint8_t version = 1) {
    CommandDataFisco frame = velqara_test::BuildFrame(code, parameters);
    velqara_test::ReplayBuffer slot;
    Command* command = slot.Dispatch(&frame, version);
    ASSERT_EQ(1, command->IsValid()) << code;
    const RtcAbsoluteTime at = At(10, minute_++);
    ASSERT_EQ(1, Run(*command, at)) << code;
    command->Destroy();
    journal_.Event(BOTH_TIMES_CMD,
                   velqara_test::JournalEvent{at.Seconds(), at.Seconds(), 0, velqara_test::Bytes(),
                                              velqara_test::CommandPayload(
                                                  velqara_test::CommandFrame(code, parameters),
                                                  version)});
  }

  // A receipt of one item paid in cash; its COO.
  int Receipt(const char* description = "CAFE") {
    Step(CMD_ABRE_CUPOM, "|||");
    Step(CMD_VENDE_ITEM, std::string("789|") + description + "|T01|UN|1000|3|250|2|A|");
    Step(CMD_EFETUA_PAGAMENTO, "1|250|1||01|", 2);
    Step(CMD_FECHA_CUPOM, "0|0|OBRIGADO|");
    return Counter(COUNTER_COO);
  }

  // A non-fiscal document (the change fund); its COO.
  int NonFiscal() {
    Step(CMD_SANGRIA, "1|20000|TROCO INICIAL|");
    return Counter(COUNTER_COO);
  }

  // The journal file, written to the volume.
  void WriteJournal() {
    ASSERT_TRUE(volume_.volume().Write(velqara_test::JournalPath(4, 1), journal_.content()));
  }

  std::string Key() {
    char key[64] = {};
    fdc_.CFe_GetChaveDeBusca(key, sizeof(key));
    return key;
  }

  // Prepares a reply command as its fiscal step does on the live road and
  // binds it to the live model.
  template <class C>
  void Prepare(C& command) {
    OwnModel own;
    command.SetFDController(&fdc_);
    command.SetInstanceType(IT_EXEC_NORMAL);
    ASSERT_EQ(1, command.Fiscal());
  }

  // The XML of the receipts with COO first to last, prepared.
  void AskCooRange(Rig<CmdLeituraCupomFiscalXML>& xml, int first, int last) {
    xml.m_eTipo = COO;
    xml.m_iCOOInicial = first;
    xml.m_iCOOFinal = last;
    Prepare(xml);
  }

  // The packages of a reply, SPR 0, 1... until one marked last or an error
  // (at most `limit`).
  template <class C>
  std::vector<Package> Packages(C& command, size_t limit = 16) {
    std::vector<Package> got;
    while (got.size() < limit) {
      got.push_back(bench_.Reply(command, static_cast<BYTE>(got.size())));
      if (Last(got.back()) || got.back().cat != 0 || !got.back().built) break;
    }
    return got;
  }

  // The library's own check of a CF-e document with the chip's file key.
  int Validate(const std::string& document) {
    velqara_test::TempDir dir;
    const std::string path = dir.File("cfe.xml");
    velqara_test::WriteFile(path, document);
    return VelqValidaCFe(path.c_str(), velqara_test::FileKeyText().c_str());
  }

  velqara::ScopedFixedClock clock_;
  velqara::SoftwareCryptoChip chip_;
  velqara_test::PrinterJournal volume_;
  velqara_test::JournalFileBuilder journal_;
  ReplyBench bench_;
  int minute_ = 0;
};

TEST_F(CfeRepliesTest, ARangeSendsEachReceiptsDocumentThenAnEmptyLastPackage) {
  const int receipt = Receipt();
  const int report = NonFiscal();
  ASSERT_EQ(receipt + 1, report);
  WriteJournal();

  Rig<CmdLeituraCupomFiscalXML> xml(CMD_LEITURA_CUPOM_FISCAL_XML);
  AskCooRange(xml, receipt, report);
  std::vector<Package> got = Packages(xml);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(0, got[0].cat);
  EXPECT_FALSE(Last(got[0]));
  EXPECT_NE(std::string::npos, got[0].text.find("<xProd>CAFE</xProd>"));
  EXPECT_EQ(0, Validate(got[0].text));
  EXPECT_EQ("", got[1].text);
  EXPECT_TRUE(Last(got[1]));
  xml.Destroy();
}

// A pending text goes out in packages of 4096 bytes; the package that ends
// it lets the next request move on (here: to the end of the answer).
TEST_F(CfeRepliesTest, ATextIsCutIntoPackagesOf4096Bytes) {
  OwnModel own;
  struct Case {
    size_t size;
    std::vector<size_t> packages;
  } const cases[] = {
      {10000, {4096, 4096, 1808}},
      {4096, {4096, 0}},
      {100, {100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Rig<CmdLeituraCupomFiscalXML> xml(CMD_LEITURA_CUPOM_FISCAL_XML);
    xml.m_eTipo = COO;
    xml.m_iCOOInicial = xml.m_iCOOFinal = 999;  // no such receipt: the walk ends at once
    xml.SetFDController(&fdc_);
    xml.SetInstanceType(IT_EXEC_NORMAL);
    xml.Fiscal();
    xml.SetError(ERR_NO_ERROR);
    std::string text;
    for (size_t i = 0; i < c.size; ++i) text += static_cast<char>('a' + i % 26);
    memcpy(xml.m_pBuffer->m_Data, text.data(), text.size());
    xml.m_bReadNewCF = 0;
    xml.m_bUltimoPacote = 0;
    std::string sent;
    for (size_t i = 0; i < c.packages.size(); ++i) {
      Package p = bench_.Reply(xml, static_cast<BYTE>(i));
      EXPECT_EQ(c.packages[i], p.text.size()) << i;
      EXPECT_FALSE(Last(p));
      sent += p.text;
    }
    EXPECT_TRUE(text == sent);
    EXPECT_EQ(1, xml.m_bReadNewCF);
    Package end = bench_.Reply(xml, static_cast<BYTE>(c.packages.size()));
    EXPECT_TRUE(Last(end)) << "no further receipt: the empty last package";
    EXPECT_EQ("", end.text);
    xml.Destroy();
  }
}

TEST_F(CfeRepliesTest, TheCurrentReceiptAskedByItsKeyNeedsNoJournal) {
  Receipt("PAO");
  const std::string key = Key();
  ASSERT_EQ(44u, key.size());
  // No journal file at all: the document can only come from the live data.
  Rig<CmdLeituraCupomFiscalXML> xml(CMD_LEITURA_CUPOM_FISCAL_XML);
  xml.m_eTipo = CB_CFE;
  memcpy(xml.m_cCB_CFE, key.data(), key.size());
  Prepare(xml);
  std::vector<Package> got = Packages(xml);
  ASSERT_EQ(2u, got.size());
  EXPECT_NE(std::string::npos, got[0].text.find("<xProd>PAO</xProd>"));
  EXPECT_NE(std::string::npos, got[0].text.find(key));
  EXPECT_EQ(0, Validate(got[0].text));
  EXPECT_TRUE(Last(got[1]));
  EXPECT_EQ("", got[1].text);

  Package later = bench_.Reply(xml, 2);
  EXPECT_EQ(0, later.result);
  EXPECT_EQ(1, later.cat);
  EXPECT_EQ(1, later.ret[0]);
  EXPECT_EQ("", later.text);
  xml.Destroy();
}

// Raises the user's cancel once the reply has started: its first question
// is answered no, every later one yes.
int CancelAfterFirstQuestion(int) {
  static int asked = 0;
  return asked++ > 0 ? 1 : 0;
}
void NoLock() {}
void NoFlag(int) {}

TEST_F(CfeRepliesTest, ACancelEndsTheJournalWalk) {
  const int receipt = Receipt();
  WriteJournal();
  Rig<CmdLeituraCupomFiscalXML> xml(CMD_LEITURA_CUPOM_FISCAL_XML);
  AskCooRange(xml, receipt, receipt + 5);
  const ExecutorLockOps cancelling = {NoLock, NoLock, CancelAfterFirstQuestion, NoFlag, NoFlag,
                                      nullptr, nullptr};
  Package p;
  {
    velqara_test::ScopedFirmwareServices services;
    services->executor_locks = &cancelling;
    p = bench_.Reply(xml, 0);
  }
  EXPECT_TRUE(Last(p));
  EXPECT_EQ("", p.text) << "the receipt in the journal is never reached";
  EXPECT_EQ(0, xml.MfdRetrieve->SnapshotsLoaded());
  xml.Destroy();
}

// The journal reading's error as a reply codes it: CAT 16, RET0 counted
// from the first code of its run.
constexpr int kMbdReadErrorCat = 16;
constexpr int kMbdReadErrorRet0 = ERR_MBD_READ_ERROR - ERR_UPL_PACOTE_FORA_SEQUENCIA + 1;

// An XML reading cut by a power failure between its packages: after the
// power-on the next poll answers the journal reading's error for a reading
// that cannot go on (ERR_MBD_READ_ERROR) in an empty last package, never
// the error-free end that would pass the documents sent so far off as the
// whole answer; a reading that had sent its last package answers an empty
// last package without error, as before.
TEST_F(CfeRepliesTest, AReadingCutByAPowerFailureEndsWithItsErrorNotAsWhole) {
  const int first = Receipt("LEITE");
  const int second = Receipt("MEL");
  WriteJournal();
  velqara_test::ScopedFirmwareServices services;
  services->executor_locks = &ExecutorLocks();
  struct Case {
    const char* name;
    BYTE polled;  // packages taken after package 0 before the cut
    bool ended;
  } cases[] = {
      {"cut after the first document", 0, false},
      {"cut after the second document", 1, false},
      {"cut after its last package", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velqara_test::StreamPolls polls;
    Rig<CmdLeituraCupomFiscalXML> xml(CMD_LEITURA_CUPOM_FISCAL_XML);
    AskCooRange(xml, first, second);
    polls.Start(&xml);
    std::string package;
    for (BYTE spr = 1; spr <= c.polled; ++spr) package = polls.Poll(spr);
    ASSERT_EQ(c.ended, polls.MarkedLast(package));
    polls.PowerOn();
    const std::string after = polls.Poll(static_cast<BYTE>(c.polled + 1));
    ASSERT_EQ(12u, after.size()) << "an empty package";
    if (c.ended) {
      EXPECT_EQ(0, polls.Cat(after));
      EXPECT_TRUE(polls.MarkedLast(after));
    } else {
      EXPECT_EQ(kMbdReadErrorCat, polls.Cat(after));
      EXPECT_EQ(kMbdReadErrorRet0, polls.Ret0(after));
    }
    polls.manager.GetToReply()->Destroy();
  }
  services->executor_locks = nullptr;
}

TEST_F(CfeRepliesTest, SearchKeyAnswers) {
  OwnModel own;
  const int sold = Receipt("LEITE");
  const std::string sold_key = Key();
  const int cancelled = Receipt("MEL");
  const std::string cancelled_key = Key();
  Step(CMD_CANCELA_CUPOM, std::to_string(cancelled) + "|", 2);
  const int report = NonFiscal();
  WriteJournal();
  ASSERT_NE(sold_key, cancelled_key);

  struct Case {
    const char* name;
    int coo;
    int cat, ret0, detail;
    std::string key;
  } const cases[] = {
      {"a receipt", sold, 0, 1, 0, sold_key},
      {"a receipt cancelled later", cancelled, 0, 1, 0, cancelled_key},
      {"a non-fiscal document", report, 2, 1, 21, ""},
      {"past the journal", report + 10, 2, 1, 21, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig<CmdRetornaChaveDeBusca> search(CMD_RETORNA_CHAVE_DE_BUSCA);
    search.m_iCOO = c.coo;
    search.SetFDController(&fdc_);
    search.SetInstanceType(IT_EXEC_NORMAL);
    search.Fiscal();  // finds nothing past the journal
    search.SetError(ERR_NO_ERROR);
    Package p = bench_.Reply(search, 0);
    EXPECT_EQ(1, p.result);
    EXPECT_EQ(c.cat, p.cat);
    EXPECT_EQ(c.ret0, p.ret[0]);
    if (c.cat != 0) {
      EXPECT_EQ(c.detail, p.ret[2]);
    }
    EXPECT_EQ(c.key, p.text);
    search.Destroy();
  }
}

// A closing that leaves the receipt blank (its state 0: the journal's
// commands are replaced by probes that change nothing) is searched for a
// second time, then answered as not found, never as an empty key.
TEST_F(CfeRepliesTest, AReceiptBlankTwiceIsNotFound) {
  const int coo = Counter(COUNTER_COO);
  velqara_test::JournalFileBuilder file;
  file.Header(At(8).Seconds(), 1, static_cast<uint32_t>(coo), 1)
      .Snapshot(velqara::test::SnapshotText(*model_))
      .Event(BOTH_TIMES_CMD, velqara_test::CommandEvent(CMD_FECHA_CUPOM, "BLANK|", 1, 1));
  ASSERT_TRUE(volume_.volume().Write(velqara_test::JournalPath(4, 1), file.content()));

  Rig<CmdRetornaChaveDeBusca> search(CMD_RETORNA_CHAVE_DE_BUSCA);
  search.m_iCOO = coo;
  Prepare(search);
  search.MfdRetrieve->SetDispatch(velqara_test::ProbeDispatch);
  ASSERT_EQ(CUPOM_STATUS_NULL, fdc_.Cupom_GetStatusCupomAtual());
  Package p = bench_.Reply(search, 0);
  EXPECT_EQ(1, p.result);
  EXPECT_EQ(2, p.cat);
  EXPECT_EQ(1, p.ret[0]);
  EXPECT_EQ(21, p.ret[2]);
  EXPECT_EQ("", p.text);
  EXPECT_LE(1, search.MfdRetrieve->SnapshotsLoaded()) << "the journal was searched";
  search.Destroy();
}

TEST_F(CfeRepliesTest, RepliesThatBuildNoDocument) {
  Receipt();
  struct Case {
    const char* name;
    void (*prepare)(Rig<CmdLeituraCupomFiscalXML>&);
    BOOL result;
    int cat;
  } const cases[] = {
      // Cut before its end: the journal reading's error.
      {"after a power failure",
       [](Rig<CmdLeituraCupomFiscalXML>& c) { c.SetStatusCmd(CMD_REPLY_ON_POWERFAIL); }, 1,
       kMbdReadErrorCat},
      {"an error", [](Rig<CmdLeituraCupomFiscalXML>& c) { c.Outcome(ERR_INT_RECUPERACAO_MFD); },
       1, 9},
      {"no text buffer",
       [](Rig<CmdLeituraCupomFiscalXML>& c) {
         ReleasePrnBuffer(c.m_pBuffer);
         c.m_pBuffer = nullptr;
       },
       0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig<CmdLeituraCupomFiscalXML> xml(CMD_LEITURA_CUPOM_FISCAL_XML);
    AskCooRange(xml, Counter(COUNTER_COO), Counter(COUNTER_COO));
    c.prepare(xml);
    Package p = bench_.Reply(xml, 0);
    EXPECT_EQ(c.result, p.result);
    EXPECT_EQ(c.cat, p.cat);
    EXPECT_EQ("", p.text);
    EXPECT_TRUE(c.cat != 0 || Last(p));
    xml.Destroy();
  }
}

// A receipt long enough for the generator to hand its document over in
// several pieces: every piece goes out in packages of at most 4096 bytes,
// none marked last, and the packages put together are the document the
// generator writes from the live data, signed.
TEST_F(CfeRepliesTest, ALongDocumentGoesOutPieceAfterPiece) {
  Step(CMD_ABRE_CUPOM, "|||");
  for (int i = 0; i < 16; ++i) {
    Step(CMD_VENDE_ITEM, "789|ITEM " + std::to_string(i) + "|T01|UN|1000|3|250|2|A|");
  }
  Step(CMD_EFETUA_PAGAMENTO, "1|4000|1||01|", 2);
  Step(CMD_FECHA_CUPOM, "0|0|OBRIGADO|");
  const int receipt = Counter(COUNTER_COO);

  std::string expected;
  std::vector<char> piece(kCFeBufferSize);
  CFeController generator;
  generator.Init(1);
  int more = 1, pieces = 0;
  while (more == 1) {
    ASSERT_EQ(1, generator.GetXmlCFeNormal(&fdc_, piece.data(), kCFeBufferSize, &more));
    expected += piece.data();
    ++pieces;
  }
  ASSERT_LE(2, pieces);
  NonFiscal();  // the receipt is no longer the current one: the journal is walked
  WriteJournal();

  Rig<CmdLeituraCupomFiscalXML> xml(CMD_LEITURA_CUPOM_FISCAL_XML);
  AskCooRange(xml, receipt, receipt);
  std::vector<Package> got = Packages(xml, 64);
  ASSERT_LT(1u, got.size());
  std::string document;
  for (size_t i = 0; i + 1 < got.size(); ++i) {
    EXPECT_FALSE(Last(got[i])) << i;
    EXPECT_GE(4096u, got[i].text.size());
    document += got[i].text;
  }
  EXPECT_TRUE(Last(got.back()));
  EXPECT_EQ("", got.back().text);
  EXPECT_TRUE(expected == document);
  EXPECT_EQ(0, Validate(document));
  xml.Destroy();
}

TEST_F(CfeRepliesTest, AReceiptCancelledLaterSendsItsSaleThenItsCancellation) {
  const int receipt = Receipt("SAL");
  Step(CMD_CANCELA_CUPOM, std::to_string(receipt) + "|", 2);
  const int cancellation = Counter(COUNTER_COO);
  WriteJournal();
  Rig<CmdLeituraCupomFiscalXML> xml(CMD_LEITURA_CUPOM_FISCAL_XML);
  AskCooRange(xml, receipt, cancellation);
  std::vector<Package> got = Packages(xml);
  ASSERT_EQ(3u, got.size());
  EXPECT_NE(std::string::npos, got[0].text.find("<CFeECF>"));
  EXPECT_NE(std::string::npos, got[1].text.find("<CF-e-ECFCanc>"));
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(Last(got[i]));
    EXPECT_EQ(0, Validate(got[i].text)) << i;
  }
  EXPECT_TRUE(Last(got[2]));
  xml.Destroy();
}

TEST_F(CfeRepliesTest, TheCurrentReceiptsKeyNeedsNoJournal) {
  const int receipt = Receipt("OVO");
  Rig<CmdRetornaChaveDeBusca> search(CMD_RETORNA_CHAVE_DE_BUSCA);
  search.m_iCOO = receipt;
  Prepare(search);  // no journal file: the key can only come from the live data
  Package p = bench_.Reply(search, 0);
  EXPECT_EQ(0, p.cat);
  EXPECT_TRUE(Last(p));
  EXPECT_EQ(Key(), p.text);
  EXPECT_EQ(44u, p.text.size());
  search.Destroy();
}

TEST_F(CfeRepliesTest, ADateRangeTakesTheReceiptsOfItsDays) {
  Receipt("CHA");
  NonFiscal();
  ASSERT_TRUE(volume_.volume().Write("2024\\03\\04030001.REZ", journal_.content()));
  Rig<CmdLeituraCupomFiscalXML> xml(CMD_LEITURA_CUPOM_FISCAL_XML);
  xml.m_eTipo = DATA;
  xml.m_DataHoraInicial.Set(4, 3, 2024, 0, 0, 0);
  xml.m_DataHoraFinal.Set(4, 3, 2024, 23, 59, 59);
  Prepare(xml);
  std::vector<Package> got = Packages(xml);
  ASSERT_EQ(2u, got.size());
  EXPECT_NE(std::string::npos, got[0].text.find("<xProd>CHA</xProd>"));
  EXPECT_EQ(0, Validate(got[0].text));
  EXPECT_TRUE(Last(got[1]));
  xml.Destroy();
}

// An item whose tax situation the layout has no group for stops the
// generator part way through a later piece: the text so far goes out and
// the answer moves on, rather than asking the generator for the same
// failing piece for ever.
TEST_F(CfeRepliesTest, ADocumentTheGeneratorCannotFinishStillEnds) {
  OpenReceipt();
  for (int i = 0; i < 8; ++i) ASSERT_EQ(1, Sell("T", 1, 1000, 100));
  CmdVendeItemDetalhado item;
  FillItem(&item, "T", 1, 1000, 250);
  strcpy(item.m_CST_ICMS, "51");
  ASSERT_EQ(1, Run(item, At(10, 1)));
  ASSERT_EQ(1, Pay(1, "10,50"));
  Close();
  const std::string key = Key();
  Rig<CmdLeituraCupomFiscalXML> xml(CMD_LEITURA_CUPOM_FISCAL_XML);
  xml.m_eTipo = CB_CFE;
  memcpy(xml.m_cCB_CFE, key.data(), key.size());
  Prepare(xml);
  std::vector<Package> got = Packages(xml, 12);
  ASSERT_LE(3u, got.size());
  ASSERT_GT(12u, got.size()) << "the answer never ends";
  EXPECT_EQ(4096u, got[0].text.size()) << "the first piece is longer than a package";
  std::string document;
  for (const Package& p : got) document += p.text;
  EXPECT_EQ(std::string::npos, document.find("</CFeECF>"));
  EXPECT_TRUE(Last(got.back()));
  EXPECT_EQ("", got.back().text);
  xml.Destroy();
}

}  // namespace
