// The maker's items of the data-capture reply (group 99): the index
// mapping, the fiscal flag bytes, the communication board's query, the logo
// over several packages, the software-version list and the items that fail.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/fiscal_commands.h"
#include "firmware/data_capture.h"
#include "firmware/data_capture_fixture.h"
#include "firmware/reply_bench.h"
#include "fiscal/fiscal_check_fixture.h"
#include "foundation/fiscal_values.h"
#include "gtest/gtest.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/scripted_board.h"
#include "platform/os/kernel.h"
#include "printer/bitmap.h"
#include "storage/mf_settings_registers.h"

namespace {

using velqara_test::DataCaptureTest;
using velqara_test::Package;
using velqara_test::ReplyBench;
using velqara_test::Rig;

// Counts the pauses instead of sleeping.
int pauses = 0;
// Sums the milliseconds asked for, not the calls, so two waits of 10 ms read as 20.
void CountPause(unsigned ms) { pauses += static_cast<int>(ms); }

// A programmed printer whose waits cost no time: the sleep entry of the host environment is
// swapped for CountPause while a test runs, so the board's timeouts can be checked as totals.
class MakerItemTest : public DataCaptureTest {
 protected:
  // The hook goes in after the base fixture has programmed the printer, so the total covers only
  // what the test itself asks for.
  void SetUp() override {
    DataCaptureTest::SetUp();
    pauses = 0;
    previous_sleep_ = velqara::ChangeEnv(&velqara::Env::sleep, &CountPause);
  }
  // The sleep entry and the bitmap singleton outlive the fixture; left as they are, later tests in
  // the same process would count pauses or still hold this test's logo.
  void TearDown() override {
    velqara::ChangeEnv(&velqara::Env::sleep, previous_sleep_);
    // The logo test hands the singleton pointers to its own local arrays, which no longer exist
    // here, so the pointer is replaced by null with a size of zero.
    BitmapStatic::getInstance()->SetBitmap(0, 0, nullptr);
    DataCaptureTest::TearDown();
  }

  // Stores the newest fiscal-authority register.
  void StoreAuthority(int remote_session_secs, int rtd_secs) {
    MFFisco fisco;
    // Defaults go in first because the setters below cover only three fields; called later, they
    // would overwrite those values.
    fisco.setDefaultValues();
    fisco.setTimeoutRemoteSesssionSecs(remote_session_secs);
    fisco.setTimeoutToSendRtdSecs(rtd_secs);
    fisco.setUrlEnderecoEletronico("https://sefaz.example/rz");
    ASSERT_EQ(1, fdc_.Fisco_MFStore(&fisco));
  }

  decltype(velqara::Env::sleep) previous_sleep_ = nullptr;
};

TEST_F(MakerItemTest, IndexChoosesTheItem) {
  OwnModel own;
  // Six Z reductions, register i holding a grand total of (i + 1) x 100,00.
  BaseContabil* day = model_->GetBaseContabil(BC_IND_FISCAL_ULTIMA_RZ);
  // Registers are numbered in the order they are stored, so the amount tells which one was read.
  // Index 10000 + n answers registers n - 1 and n: 10005 gives registers 4 and 5, 50000 and 60000
  // in cents, while 10000 has no register before the first and gives 000 and then 10000.
  for (int i = 0; i < 6; ++i) {
    day->Init(Money(std::to_string((i + 1) * 100).c_str()));
    ASSERT_EQ(1, fdc_.ReducaoZ_MFStore(At(8), 1));
  }
  fdc_.Contador_Set(COUNTER_CTM, 12);
  // No answer is queued on this board, so the items that query it end in the read error; what
  // tells them apart is the request they sent.
  velqara::ScriptedBoard board;
  ASSERT_TRUE(board.ok());
  struct Case {
    int index;
    std::string text;
    EErrorType error;
    std::string request;  // what the board was sent
  };
  // Each case adds the command number and the closing brace: items 8 and 50 both send 0, item 57
  // sends 7.
  const std::string ask = "{\"class\":\"corvella.model.Information\",\"cmd\":";
  const Case cases[] = {
      {10005, "50000|60000|", ERR_NO_ERROR, ""},
      {10000, "000|10000|", ERR_NO_ERROR, ""},
      {10009, "000|000|", ERR_NO_ERROR, ""},  // registers past the last read as 0
      {12, "0012|", ERR_NO_ERROR, ""},
      {8, "ETP READ ERROR|", ERR_NO_ERROR, ask + "0}"},
      {50, "ETP READ ERROR|", ERR_NO_ERROR, ask + "0}"},
      {57, "ETP READ ERROR|", ERR_NO_ERROR, ask + "7}"},
      {71, "|", ERR_NO_ERROR, ""},
      {0, "", ERR_COMANDO_NAO_IMPLEMENTADO, ""},
      {32, "", ERR_COMANDO_NAO_IMPLEMENTADO, ""},
      {40, "", ERR_COMANDO_NAO_IMPLEMENTADO, ""},
      {41, "", ERR_COMANDO_NAO_IMPLEMENTADO, ""},
      {72, "", ERR_COMANDO_NAO_IMPLEMENTADO, ""},
      {20000, "", ERR_COMANDO_NAO_IMPLEMENTADO, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // One board serves all the cases and keeps every request, so each case compares against the
    // count taken before it; an item that needs no board must leave the count alone.
    const size_t requests = board.requests().size();
    Package p = Ask(99, c.index);
    EXPECT_EQ(c.text, p.text);
    EXPECT_EQ(c.error, capture_.GetError());
    EXPECT_EQ(c.error == ERR_NO_ERROR ? 0 : 16, p.cat);
    if (c.request.empty()) {
      EXPECT_EQ(requests, board.requests().size());
    } else {
      ASSERT_EQ(requests + 1, board.requests().size());
      EXPECT_EQ(c.request, board.requests().back());
    }
    // An index that is not implemented still yields a package, with category 16 and no text, so
    // the result is 1 in the refused cases too.
    EXPECT_EQ(1, p.result);
  }
}

// Pause totals show how the reading ends. The 27-character answer in reads of 4 takes seven reads
// and an eighth that brings nothing, hence 80 ms; 1500 characters fill the 1023-character buffer
// in one read, hence 10 ms. When nothing usable comes, the query gives up after 50 reads, 500 ms.
TEST_F(MakerItemTest, CommunicationBoardAnswers) {
  enum Step { kText, kSilence, kZeroReads, kReadFailure };
  struct Case {
    const char* what;
    Step step;
    std::string text;
    void (*fault)(velqara::ScriptedBoard& board);
    std::string reply;
    int pauses_ms;  // 10 ms after each read
  };
  // The fault field is a plain function pointer, so these lambdas cannot capture; the board to
  // disturb comes in as the argument.
  auto none = [](velqara::ScriptedBoard&) {};
  const std::string answer = "{\"mac\":\"00:1A:2B:3C:4D:5E\"}";
  const Case cases[] = {
      {"an answer", kText, answer, none, answer + "|", 20},
      {"an answer over several reads", kText, answer,
       [](velqara::ScriptedBoard& b) { b.LimitReads(4); }, answer + "|", 80},
      {"an answer longer than the buffer", kText, std::string(1500, 'x'), none,
       std::string(1023, 'x') + "|", 10},
      {"nothing arrives", kSilence, "", none, "ETP READ ERROR|", 500},
      {"reads of no bytes", kZeroReads, "", none, "ETP READ ERROR|", 500},
      {"reads fail", kReadFailure, "", none, "ETP READ ERROR|", 500},
      {"the port does not open", kText, answer, [](velqara::ScriptedBoard& b) { b.FailOpen(true); },
       "ETP OPEN ERROR|", 0},
      {"the request is not taken", kText, answer,
       [](velqara::ScriptedBoard& b) { b.FailWrites(true); }, "ETP WRITE ERROR|", 0},
      {"the port does not close", kText, answer,
       [](velqara::ScriptedBoard& b) { b.FailClose(true); }, "ETP CLOSE ERROR|", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new board for each case keeps queued text and faults from reaching the next one and starts
    // the count of closes at zero.
    velqara::ScriptedBoard board;
    ASSERT_TRUE(board.ok());
    switch (c.step) {
      case kText: board.AddRaw(c.text); break;
      case kSilence: board.AddSilence(); break;
      case kZeroReads: board.AddZeroReads(); break;
      case kReadFailure: board.AddReadFailure(); break;
    }
    c.fault(board);
    pauses = 0;
    Package p = Ask(99, 51);
    EXPECT_EQ(c.reply, p.text);
    EXPECT_EQ(0, p.cat);
    EXPECT_EQ(c.pauses_ms, pauses);
    // A failed write or read must not leave the port open, and a close that reports failure still
    // counts as one close; only a port that never opened has none.
    const bool opened = c.reply != "ETP OPEN ERROR|";
    EXPECT_EQ(opened ? 1 : 0, board.closes()) << "closed once it was opened";
  }
}

TEST_F(MakerItemTest, LogoGoesOutOverPackages) {
  OwnModel own;
  ASSERT_EQ(1, fdc_.DadosContribuinte_SetLogomarca("LOGO1"));
  // One bit per dot makes 7200 bytes. The first package holds 4096: an 8-character header, height
  // 0100 then width 0576, and 4088 bytes of the logo; the other 3112 go in the second.
  std::vector<uint8_t> bitmap(576 * 100 / 8);
  // The i / 256 term matters: i * 7 alone repeats every 256 bytes, and a second package starting a
  // multiple of 256 bytes off would hold the right bytes for most of its length.
  for (size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = static_cast<uint8_t>(i * 7 + i / 256);
  BitmapStatic::getInstance()->SetBitmap(576, 100, bitmap.data());
  const std::string bytes(bitmap.begin(), bitmap.end());

  // The second round shows that a finished transfer leaves nothing behind: the next request starts
  // at the header again, which relies on m_iBytesSent being back at 0 after the last package.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Package first = Ask(99, 46, 0);
    ASSERT_EQ(4096u, first.text.size());
    EXPECT_EQ("01000576", first.text.substr(0, 8));
    EXPECT_EQ(bytes.substr(0, 4088), first.text.substr(8));
    EXPECT_EQ(0, first.ret[0] & 0x01);
    Package second = Poll(1);
    EXPECT_EQ(bytes.substr(4088), second.text);
    EXPECT_EQ(3112u, second.text.size());
    EXPECT_EQ(1, second.ret[0] & 0x01);
    EXPECT_EQ(0, capture_.m_iBytesSent);
  }

  // A logo of no bytes: its header alone, the last package.
  uint8_t none[1] = {0};
  // 4 dots by 1 line come to half a byte, which rounds down to none.
  BitmapStatic::getInstance()->SetBitmap(4, 1, none);
  Package empty = Ask(99, 46, 0);
  EXPECT_EQ("00010004", empty.text);
  EXPECT_EQ(1, empty.ret[0] & 0x01);

  // No logo configured: an empty last package.
  ASSERT_EQ(1, fdc_.DadosContribuinte_SetLogomarca(""));
  Package without = Ask(99, 46, 0);
  EXPECT_EQ("", without.text);
  EXPECT_EQ(1, without.ret[0] & 0x01);
}

TEST_F(MakerItemTest, AuthorityRegisterItems) {
  EXPECT_EQ("3600|", Ask(99, 13).text) << "none stored: the defaults";
  StoreAuthority(120, 45);
  EXPECT_EQ("120|", Ask(99, 13).text);
  EXPECT_EQ("45|", Ask(99, 42).text);
  EXPECT_EQ("https://sefaz.example/rz|", Ask(21, 2).text);

  // The one stored register becomes unreadable, and the two readers differ: item 13 fails without
  // a package and sets an error, while group 21 answers with a message as its text.
  Spoil(MFFISCO, 0);
  Package p = Ask(99, 13);
  EXPECT_EQ(0, p.result);
  EXPECT_FALSE(p.built) << "no package";
  EXPECT_EQ(ERR_INT_RECUPERACAO_MF, capture_.GetError());
  EXPECT_EQ("N\xE3o foi poss\xEDvel ler o endere\xE7o|", Ask(21, 2).text);
}

TEST_F(MakerItemTest, SoftwareVersionsSkipWhatDoesNotFit) {
  // 170 registers of 25 characters each ("01.00.02|04032024100300 |"):
  // the newest 163 fill 4075 characters, the next five cannot fit, and the
  // two oldest, unreadable, fit as "ERRO|ERRO|" each.
  for (int i = 1; i < 170; ++i) ASSERT_EQ(1, fdc_.SB_MFStore());
  // The list runs from newest to oldest, so registers 0 and 1 come last. After 4075 of 4095
  // characters 20 are left, too few for another 25 but exactly enough for two error texts of 10;
  // they appear only because the walk goes on past entries that do not fit.
  Spoil(MFSOFTWAREBASICO, 0);
  Spoil(MFSOFTWAREBASICO, 1);
  std::string expected;
  for (int i = 0; i < 163; ++i) expected += "01.00.02|04032024100300 |";
  expected += "ERRO|ERRO|ERRO|ERRO|";
  const std::string text = Ask(99, 48).text;
  EXPECT_EQ(4095u, text.size());
  EXPECT_EQ(expected, text);
}

TEST_F(MakerItemTest, ReceiptAndMemoryItems) {
  struct Case {
    int index;
    std::string text;
  };
  // Nothing has been sold, so the texts come from the programming alone. Item 70 lists the T rates
  // before the S rates, among them the S01 of 2 % that Program() adds. Items 18, 19 and 25 get
  // their values in ReceiptItemsTest.
  const Case cases[] = {
      {2, "No Flags\n|"},
      {5, "001||||"},
      {18, "0|"},
      {19, ""},
      {25, "0|"},
      {29, "1|FUNDO DE TROCO|E|2|SANGRIA|S|"},
      {47, "||||||||||"},
      {70, "01|T|18.00|0000|02|T|12.00|0000|03|T|07.00|0000|01|S|02.00|0000|04|S|05.00|0000|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(c.text, Ask(99, c.index).text);
  }
}

// Item 1 on a fiscal-memory volume of no size: no share, never a division
// by zero.
TEST(MakerItemAloneTest, EmptyVolumeHasNoFreeShare) {
  velqara::MemoryFileSystem empty(0);
  velqara::ScopedMemoryFileSystem install(&empty);
  std::unique_ptr<FiscalDataModel> model(new FiscalDataModel);
  model->Init(1);
  FiscalDataController fdc;
  fdc.Init(model.get());
  ReplyBench bench;
  Rig<CmdCapturaEletronicaDados> capture(CMD_CAPTURA_ELETRONICA_DADOS);
  capture.m_iGrupo = 99;
  capture.m_iIndice = 1;
  capture.SetFDController(&fdc);
  Package p = bench.Reply(capture, 0);
  EXPECT_EQ(0, p.cat);
  // Only the share, the first field, is checked; the whole text is printed if it differs.
  EXPECT_EQ("0.00|", p.text.substr(0, 5)) << p.text;
}

// The flag bytes on the check fixture's model (day open, COO 41), with a
// fiscal memory that has room.
struct FlagCase {
  const char* what;
  // Runs once the volume, the model and the bench of its case exist, and changes only what it is
  // handed.
  void (*setup)(CheckBench& b, ReplyBench& bench, velqara::MemoryFileSystem& fs);
  std::string flags;
};

// The answer is three bytes in decimal, each a sum of bits. Idle is 74 = 64 + 8 + 2 in the third,
// and paper near its end adds 1. In the first, a receipt being paid gives 35 = 32 + 2 + 1, and a
// closed one that can still be cancelled keeps only the 32.
TEST(FiscalFlagsTest, EachStateSetsItsBits) {
  OwnModel own;
  const FlagCase cases[] = {
      {"idle", [](CheckBench&, ReplyBench&, velqara::MemoryFileSystem&) {}, "0|0|74|"},
      {"paper near its end",
       [](CheckBench&, ReplyBench& bench, velqara::MemoryFileSystem&) {
         bench.printer.status.paperNearEnd = 1;
       },
       "0|0|75|"},
      {"summer time",
       [](CheckBench& b, ReplyBench&, velqara::MemoryFileSystem&) {
         OwnModel own;
         b.fdc()->Conf_SetHorarioVerao(1);
       },
       "4|0|74|"},
      {"day pre-blocked",
       [](CheckBench& b, ReplyBench&, velqara::MemoryFileSystem&) {
         b.PutDayIn(JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO);
       },
       "8|0|74|"},
      {"fiscal memory full",
       [](CheckBench&, ReplyBench&, velqara::MemoryFileSystem& fs) { fs.SetRootPages(10, 0, 9); },
       "128|0|74|"},
      {"receipt open with items",
       [](CheckBench& b, ReplyBench&, velqara::MemoryFileSystem&) {
         b.OpenReceipt();
         ASSERT_EQ(1, b.Sell("T", 1, 1000, 1000));
       },
       "33|0|74|"},
      {"receipt being paid",
       [](CheckBench& b, ReplyBench&, velqara::MemoryFileSystem&) {
         b.OpenReceipt();
         ASSERT_EQ(1, b.Sell("T", 1, 1000, 1000));
         // Paying 4,00 of 10,00 leaves a balance, so the receipt stays in its payment phase.
         ASSERT_EQ(1, b.Pay(1, "4,00"));
       },
       "35|0|74|"},
      {"last receipt closed: its cancellation is possible",
       [](CheckBench& b, ReplyBench&, velqara::MemoryFileSystem&) { b.SellAndClose(); },
       "32|0|74|"},
      {"non-fiscal voucher open",
       [](CheckBench& b, ReplyBench&, velqara::MemoryFileSystem&) { b.OpenVoucher(); },
       "0|33|74|"},
      {"credit/debit voucher issued: its reversal is possible",
       [](CheckBench& b, ReplyBench&, velqara::MemoryFileSystem&) {
         b.SellByCard(1);
         b.IssueVoucher(1, 1);
       },
       "0|64|74|"},
      {"credit/debit voucher open",
       [](CheckBench& b, ReplyBench&, velqara::MemoryFileSystem&) {
         // Setting the flag directly shows the open voucher's bit by itself, without the bits a
         // real card sale would bring.
         b.model()->SetFlag(FLAG_COMP_CRED_DEB_ABERTO, 1);
       },
       "0|2|74|"},
      {"management report open",
       [](CheckBench& b, ReplyBench&, velqara::MemoryFileSystem&) {
         b.model()->SetFlag(FLAG_RG_ABERTO, 1);
       },
       "0|4|74|"},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Volume, model and bench are built anew for each case, so no bit carries over. The volume
    // starts with room, which keeps 128 out of the first byte except where a case fills it.
    velqara::MemoryFileSystem fs;
    fs.SetRootPages(100, 0, 0);
    velqara::ScopedMemoryFileSystem install(&fs);
    CheckBench b;
    ReplyBench bench;
    c.setup(b, bench, fs);
    Rig<CmdCapturaEletronicaDados> capture(CMD_CAPTURA_ELETRONICA_DADOS);
    capture.m_iGrupo = 99;
    capture.m_iIndice = 10;
    capture.SetFDController(b.fdc());
    EXPECT_EQ(c.flags, bench.Reply(capture, 0).text);
  }
}


// The receipt in progress on the check fixture's model: one 10,00 item at
// 18 % ICMS, 4,00 paid in cash, then the card's 6,00 in two instalments.
TEST(ReceiptItemsTest, ItemsReadTheReceiptInProgress) {
  CheckBench b;
  ReplyBench bench;
  b.OpenReceipt();
  ASSERT_EQ(1, b.Sell("T", 1, 1000, 1000));
  ASSERT_EQ(1, b.Pay(1, "4,00"));
  // The two payments cover the 10,00 exactly. Item 19 writes five fields for each: the second is
  // the means, the third the amount in cents, 400 and 600, and the fourth the instalments, 0 for
  // cash and 2 for the card. Item 22 is 18 % of 1000, so 180.
  ASSERT_EQ(1, b.Pay(2, "6,00", 2));
  struct Case {
    int index;
    std::string text;
  };
  const Case cases[] = {
      {15, "1000|"}, {16, "1000|"}, {17, "1000|"}, {18, "1|"},
      {19, "1|1|400|0|0|2|2|600|2|1|"},
      {21, "1000|"}, {22, "180|"}, {23, "000|"}, {24, "000|"},
      {25, "5|"},
  };
  Rig<CmdCapturaEletronicaDados> capture(CMD_CAPTURA_ELETRONICA_DADOS);
  capture.SetFDController(b.fdc());
  capture.m_iGrupo = 99;
  // The command object is reused without clearing its error as Ask() does. That holds while every
  // index here succeeds; after one that fails, the held error would leave the following replies
  // without text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    capture.m_iIndice = c.index;
    EXPECT_EQ(c.text, bench.Reply(capture, 0).text);
  }
}

TEST_F(MakerItemTest, IdentificationTokenIsTheChipsCipher) {
  OwnModel own;
  const std::string token = Ask(99, 14).text;
  ASSERT_EQ(257u, token.size()) << token;
  EXPECT_EQ(std::string::npos, token.substr(0, 256).find_first_not_of("0123456789ABCDEF"));
  EXPECT_EQ('|', token[256]);
  // The clock is fixed, so the counter is the only thing the test changes between the two
  // requests.
  fdc_.Contador_Set(COUNTER_COO, 77);
  EXPECT_NE(token, Ask(99, 14).text) << "the COO is in the enciphered text";

  // A chip that refuses the session shows up in the item's text.
  chip_.SetSessionRefused(true);
  EXPECT_EQ("ERRO|", Ask(99, 14).text);
}

}  // namespace
