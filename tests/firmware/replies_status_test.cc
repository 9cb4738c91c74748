/*
 * Checks the status part of replies: command code, category and the four return bytes, over many
 * command classes. Tests set an outcome, printer flags or mode, then have the bench build the
 * reply and read the stored package back. The first return byte depends on the category: with
 * category 0 it holds flag bits, otherwise an error number. Poll() reaches the bench through a
 * file-wide pointer that the fixture sets and clears, so it works only while a fixture object
 * exists.
 */
#include <string>

#include "commands/own_command_areas.h"
#include "firmware/reply_bench.h"
#include "gtest/gtest.h"
#include "platform/devices/prn_buffer.h"

namespace {

using velqara_test::Package;
using velqara_test::ReplyBench;
using velqara_test::Rig;

constexpr BYTE kPoll = 5;  // the SPR of a status poll

// The command's reply to a poll, on a shared bench.
ReplyBench* bench = nullptr;
// Takes the command by value, so temporaries can be passed and whatever FillReply changes stays in
// the copy; the caller's object does not show it.
template <class C>
Package Poll(C command) {
  return bench->Reply(command, kPoll);
}

class StatusRepliesTest : public ::testing::Test {
 protected:
  // bench_ is fully built before this body runs, so the pointer never refers to a half-made bench.
  // Captureless lambdas in the tables below need it, as they cannot reach the fixture.
  StatusRepliesTest() { bench = &bench_; }
  ~StatusRepliesTest() override { bench = nullptr; }
  ReplyBench bench_;
};

TEST_F(StatusRepliesTest, SuccessBitsComeFromTheCommandsPrinterAndTheMode) {
  bench_.printer.status.coverOpen = 1;
  bench_.printer.status.paperNearEnd = 1;
  // Must follow the bench's construction, which sets MODE_MO; the bench's destructor resets the
  // mode afterwards.
  ModeManagerRecord().m_Mode = MODE_MIL;
  Rig<CmdAbreGaveta> drawer(CMD_ABRE_GAVETA);
  drawer.SetCmdManager(&bench_.manager);
  drawer.SetPrinterDevice(&bench_.printer);
  drawer.FillReplyProtocolBuffer(CMD_ABRE_GAVETA, 3, 0, nullptr, 0);  // not the last package
  // Raw package layout: 2 and 3 hold the command code, 4 the category, 5 to 8 the return bytes.
  // The pointer is taken once and read again after the upload, so the test relies on that reply
  // being written into the same buffer.
  const BYTE* stored = velqara_test::ReplyBuffer(bench_.manager);
  EXPECT_EQ(0, stored[4]);
  // 0x0E is bits 1, 2 and 3: cover, near-end and intervention. Bit 0 stays clear because the last
  // argument was 0.
  EXPECT_EQ(0x0E, stored[5]);
  EXPECT_EQ(3, stored[7]);

  // A software upload never asks the printer: only the last-package and
  // intervention bits, whatever paper and cover say.
  bench_.printer.status.paperPresent = 0;
  Rig<CmdUploadSB> upload(CMD_UPLOAD_SB);
  upload.SetCmdManager(&bench_.manager);
  upload.SetPrinterDevice(&bench_.printer);
  upload.FillReplyProtocolBuffer(CMD_UPLOAD_SB, 0, 0, nullptr, 1);
  EXPECT_EQ(0xFF, stored[2]);
  // Codes from 255 up do not fit the single command byte: that byte becomes 0xFF and the next one
  // carries the code minus 255.
  EXPECT_EQ(CMD_UPLOAD_SB - 255, stored[3]);
  // 0x05 is bit 0 (last package) plus bit 2 (intervention). Comparing with 0x0E above shows that
  // bits 1 and 3 are the printer's.
  EXPECT_EQ(0x05, stored[5]);

  // The drawer's own reply with the same printer: all bits, last package.
  EXPECT_EQ(0x1F, Poll(Rig<CmdAbreGaveta>(CMD_ABRE_GAVETA)).ret[0]);
}

TEST_F(StatusRepliesTest, AFailureCarriesItsDetailNeverTheSpr) {
  // On failure the third return byte carries the detail, or 0 when there is only the default one.
  // No expected value equals kPoll, so an SPR that slipped through would be noticed.
  struct Case {
    EErrorType error, detail;
    int cat, ret0, ret2;
  } cases[] = {
      {ERR_RZ, ERR_WAITING_Z, 8, 1, 19},
      {ERR_SEM_CF_NA_FAIXA_DE_BUSCA, ERR_SEM_CF_NA_FAIXA_DE_BUSCA, 16, 255, 21},
      {ERR_SEM_PAPEL, ERR_DETALHE_FABRICANTE, 12, 1, 0},
  };
  for (const Case& c : cases) {
    Rig<CmdEntradaMIL> mil(CMD_ENTRADA_MIL);  // echoes the SPR on success
    mil.Outcome(c.error, c.detail);
    Package p = Poll(mil);
    EXPECT_EQ(c.cat, p.cat) << c.error;
    EXPECT_EQ(c.ret0, p.ret[0]) << c.error;
    EXPECT_EQ(c.ret2, p.ret[2]) << c.error;
    EXPECT_EQ(0, p.ret[3]) << c.error;
  }
}

TEST_F(StatusRepliesTest, EachClassAnswersItsCodeAndItsSpr) {
  // The classes are unrelated types, so each row wraps its construction in a captureless lambda
  // that converts to a plain function pointer.
  struct Case {
    const char* name;
    Package (*reply)();
    int cmd, ext;
    int ret2;  // on success, polled with kPoll
  } cases[] = {
      {"drawer", [] { return Poll(Rig<CmdAbreGaveta>(CMD_ABRE_GAVETA)); }, 6, 0, kPoll},
      {"cancel receipt", [] { return Poll(Rig<CmdCancelaCupom>(CMD_CANCELA_CUPOM)); }, 7, 0, kPoll},
      {"enter MIL", [] { return Poll(Rig<CmdEntradaMIL>(CMD_ENTRADA_MIL)); }, 70, 0, kPoll},
      {"enter MIL, internal",
       [] {
         return Poll(Rig<CmdEntradaMILInterno>(CMD_ENTRADA_MIL_INTERNO, 0, 0u, nullptr, nullptr));
       },
       70, 0, kPoll},
      {"leave MIL", [] { return Poll(Rig<CmdSaidaMIL>(CMD_SAIDA_MIL, 0)); }, 71, 0, 0},
      {"leave MIL, internal",
       [] { return Poll(Rig<CmdSaidaMILInterno>(CMD_SAIDA_MIL_INTERNO, 0)); }, 71, 0, 0},
      {"leave MIT, internal",
       [] { return Poll(Rig<CmdSaidaMITInterno>(CMD_SAIDA_MIT_INTERNO, 0)); }, 72, 0, 0},
      {"enter MBD, internal",
       [] { return Poll(Rig<CmdEntradaMBDInterno>(CMD_ENTRADA_MBD_INTERNO, 0)); }, 0xFF, 0x0A, 0},
      {"reprint data, internal",
       [] { return Poll(Rig<CmdGravaDadosReimpressaoInterno>(CMD_GRAVA_DADOS_REIMPRESSAO_INTERNO)); },
       100, 0, 0},
      {"print settings",
       [] { return Poll(Rig<CmdProgramaImpressaoDocumentos>(CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS)); },
       0xFF, CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS - 255, kPoll},
      {"summer time", [] { return Poll(Rig<CmdHorarioVerao>(CMD_ENTRADA_SAIDA_HOR_VERAO)); }, 80,
       0, 0},
      {"cancellation on its own",
       [] {
         return Poll(Rig<CmdCancelaCupomFiscalNfEmEmissao>(CMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO));
       },
       31, 0, kPoll},
      // Classes that keep the base reply: code 0, SPR 0.
      {"test MF and MFD",
       [] { return Poll(Rig<CmdTestMfMfdReadWrite>(CMD_TEST_MF_MFD_READ_WRITE, 0, 0)); }, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Package p = c.reply();
    // Checked first because an unbuilt reply leaves the marker package's zeros, and the row with
    // code 0 and SPR 0 would match nearly all of them.
    ASSERT_TRUE(p.built) << c.name;
    EXPECT_EQ(1, p.result) << c.name;
    EXPECT_EQ(c.cmd, p.cmd) << c.name;
    EXPECT_EQ(c.ext, p.ext) << c.name;
    EXPECT_EQ(0, p.cat) << c.name;
    // Just bit 0 is compared; the other bits depend on printer and mode.
    EXPECT_EQ(1, p.ret[0] & 1) << c.name << ": always the last package";
    EXPECT_EQ(c.ret2, p.ret[2]) << c.name;
    EXPECT_EQ("", p.text) << c.name;
  }
}

TEST_F(StatusRepliesTest, AnUnknownCommandEchoesTheFramesCommandByte) {
  struct Case {
    // The explicit lengths are needed because a frame may contain a zero byte, which would end a
    // plain literal early. The command byte sits at offset 2, so a frame of two bytes has none.
    // With 0xFF the following 0x30 is not copied, and ext stays 0.
    std::string frame;
    int cmd, ext;
  } cases[] = {
      {std::string("\x01\x21\x41\x00", 4), 0x41, 0},
      {std::string("\x01\x21\xFF\x30", 4), 0xFF, 0},  // an unknown extended code
      {std::string("\x01\x21", 2), 0x7B, 0},          // too short: its own code
  };
  for (const Case& c : cases) {
    Rig<CmdUnknown> unknown(static_cast<EEscCmd>(0x7B));
    PRN_BUFFER* raw = AllocatePrnBuffer(static_cast<unsigned>(c.frame.size()));
    ASSERT_NE(nullptr, raw);
    memcpy(raw->m_Data, c.frame.data(), c.frame.size());
    raw->m_Length = static_cast<uint32_t>(c.frame.size());
    unknown.SetCmdRAW(raw);
    Package p = Poll(unknown);
    // Released only after Poll has returned, since the reply reads the command byte from this
    // frame.
    ReleasePrnBuffer(raw);
    EXPECT_EQ(c.cmd, p.cmd);
    EXPECT_EQ(c.ext, p.ext);
    EXPECT_EQ(1, p.cat);
    EXPECT_EQ(1, p.ret[0]);
    EXPECT_EQ(0, p.ret[2]);
  }
}

// The first Rig argument becomes the command's own code and the rest go to the class's
// constructor, so each code appears twice.
TEST_F(StatusRepliesTest, ACancellationForAPaymentAnswersNoItems) {
  // Run for a payment: (16, 14) even though the cancellation succeeded.
  Package p = Poll(Rig<CmdCancelaCupomFiscalNfEmEmissao>(CMD_EFETUA_PAGAMENTO, CMD_INTERNO,
                                                        CMD_EFETUA_PAGAMENTO, 3));
  EXPECT_EQ(CMD_EFETUA_PAGAMENTO, p.cmd);
  EXPECT_EQ(16, p.cat);
  EXPECT_EQ(14, p.ret[0]);
  // Run for another command: its own outcome.
  Package other = Poll(Rig<CmdCancelaCupomFiscalNfEmEmissao>(CMD_FECHA_CUPOM, CMD_INTERNO,
                                                            CMD_FECHA_CUPOM, 3));
  EXPECT_EQ(CMD_FECHA_CUPOM, other.cmd);
  EXPECT_EQ(0, other.cat);
}

// Result 1 without a package means there was nothing to send; a failed allocation also leaves no
// package but returns 0.
TEST_F(StatusRepliesTest, InternalCommandsBuildNoPackage) {
  Package p[] = {
      Poll(Rig<CmdAlteraStatusJornada>(CMD_ALTERA_STATUS_JORNADA)),
      Poll(Rig<CmdRecuperaFiscalDataInterno>(CMD_RECUPERA_FISCAL_DATA)),
      Poll(Rig<CmdAlteraVersaoSBInterno>(CMD_ALTERA_VERSAO_SB_INTERNO, "01.00.00")),
      Poll(Rig<CmdErroRecuperandoDadosMFD>(CMD_ERRO_RECUPERANDO_CMD_MFD, CMD_ERRO_RECUPERANDO_CMD_MFD)),
  };
  for (const Package& package : p) {
    EXPECT_EQ(1, package.result);
    EXPECT_FALSE(package.built);
  }
}

}  // namespace
