/*
 * Checks the reply text that several commands and text builders produce: tax rates by position,
 * the command version, net values, a Z reduction's tax summary, the manufacturer status and the
 * upload text. The command tests put a command in a Rig, point it at the fixture's fiscal data and
 * let the bench build the package, whose text, cat and ret are then compared. The others call a
 * builder directly on a local buffer. Expected texts are literals, so changing the rates or
 * programmed totalizers of either fixture changes them.
 */
#include "firmware/reply_texts.h"

#include <string.h>

#include <string>

#include "live_services/uploader.h"
#include "firmware/reply_bench.h"
#include "fiscal/fiscal_effects_fixture.h"
#include "fiscaldata/base_contabil.h"
#include "fiscaldata/mf_reducao_z.h"
#include "foundation/fiscal_values.h"
#include "gtest/gtest.h"
#include "platform/scoped_firmware_services.h"

namespace {

using velqara_test::Package;
using velqara_test::ReplyBench;
using velqara_test::Rig;

// The effects model (T01 18,00% and T02 7,00% ICMS, S03 5,00% ISSQN, every
// non-rate totalizer programmed) with ICMS T03 18,00% in SP as well.
class ReplyTextsTest : public FiscalEffectsTest {
 protected:
  ReplyTextsTest() {
    // Index 2 counts from zero: the replies show this rate as 03, so it is asked for with Rates(3,
    // ICMS). Its UF fills the last field with "SP", which stays empty for T01 and T02.
    fdc_.Totalizador_SetICMS(2, 1800, BC_IND_FISCAL);
    fdc_.Totalizador_Set_UF(2, "SP", 2, 1, BC_IND_FISCAL_BI_IND_ICMS, BC_IND_FISCAL);
  }

  template <class C>
  Package Reply(C& command, BYTE spr = 6) {
    command.SetFDController(&fdc_);
    return bench_.Reply(command, spr);
  }

  std::string Rates(int index, EImposto tax) {
    Rig<CmdRetornaUFAliquota> rates(CMD_RETORNA_UF_ALIQUOTA);
    rates.m_iIndice = index;
    rates.m_eImposto = tax;
    return Reply(rates).text;
  }

  ReplyBench bench_;

  velqara_test::ScopedFirmwareServices services_;
};

TEST_F(ReplyTextsTest, RatesByPositionAndByTax) {
  EXPECT_EQ("03|T|1800|SP|", Rates(3, ICMS));
  EXPECT_EQ("01|T|1800||02|T|0700||03|T|1800|SP|", Rates(0, ICMS));
  EXPECT_EQ("03|S|0500||", Rates(0, ISSQN)) << "ISSQN numbered 01 to 30";
  // 33 is 30 + 3 and answers as position 3 of the tax asked for, here and for ICMS below.
  EXPECT_EQ("03|S|0500||", Rates(33, ISSQN));
  EXPECT_EQ("03|T|1800|SP|", Rates(33, ICMS));
  EXPECT_EQ("", Rates(4, ICMS)) << "not programmed";
  EXPECT_EQ("", Rates(61, ICMS)) << "outside the table";

  // A failed command still carries the text, its error beside it.
  Rig<CmdRetornaUFAliquota> failed(CMD_RETORNA_UF_ALIQUOTA);
  failed.m_iIndice = 3;
  failed.Outcome(ERR_PAR_INVALIDO);
  Package p = Reply(failed);
  EXPECT_EQ("03|T|1800|SP|", p.text);
  EXPECT_EQ(2, p.cat);
}

TEST_F(ReplyTextsTest, VersionAndTheSerialsFirstCharacters) {
  Rig<CmdPesquisaVersaoCmds> version(CMD_PESQUISA_VERSAO_COMANDOS);
  Package p = Reply(version, 2);
  EXPECT_EQ("0200|VQ|", p.text);
  EXPECT_EQ(2, p.ret[2]);
}

TEST_F(ReplyTextsTest, NonRateNetValuesInTheirOrder) {
  OwnModel own;
  // The text starts as "X|" to show that the call appends to what the buffer holds; the second
  // call needs the buffer emptied first for the same reason.
  char text[256] = "X|";
  executa_imposto(&fdc_, text, 2, BC_IND_FISCAL);
  EXPECT_STREQ("X|F2|000|I2|000|N2|000|FS2|000|IS2|000|NS2|000|", text);

  // With I2 no longer programmed, its pair is left out altogether instead of showing 000, and the
  // others keep their order.
  fdc_.Totalizador_DesProgramaTotalizador(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS,
                                          fdc_.ResolveTotIndex(BC_IND_FISCAL_BI_IND_ICMS, "I", 2));
  text[0] = '\0';
  executa_imposto(&fdc_, text, 2, BC_IND_FISCAL);
  EXPECT_STREQ("F2|000|N2|000|FS2|000|IS2|000|NS2|000|", text);
}

// A stored Z reduction with T 12,00% of 345,67 and, of the ICMS non-rate
// totalizers, only 30 and 36 programmed.
class ReductionSummaryTest : public ::testing::Test {
 protected:
  ReductionSummaryTest() {
    reduction_.Init();
    BaseContabil base;
    Totalizador* rate = base.GetTotalizador(0, 0);
    rate->SetProgramado(1);
    rate->SetPercTrib(1200);
    rate->Add(Money("345,67"));
    // Positions 30 and 36 come out as F1 and N1. Position 30 holds no value, so its entry shows
    // that a programmed totalizer is listed even at 000.
    base.GetTotalizador(0, 30)->SetProgramado(1);
    base.GetTotalizador(0, 36)->SetProgramado(1);
    base.GetTotalizador(0, 36)->Add(Money("1,00"));
    reduction_.Set_BaseContabil(&base, 0);
  }
  MFReducaoZ reduction_;
};

TEST_F(ReductionSummaryTest, NonRateEntriesAreNamedByPosition) {
  char out[256] = {};
  EXPECT_EQ(1, BaseImpostoResumoMF(&reduction_, out, sizeof(out)));
  EXPECT_STREQ("T|12.00|34567|F1|00.00|000|N1|00.00|100|", out);
}

TEST_F(ReductionSummaryTest, TheLimitDropsTheEntryThatWouldReachIt) {
  const std::string all = "T|12.00|34567|F1|00.00|000|N1|00.00|100|";
  const int first_two = 14 + 13;  // "T|12.00|34567|" and "F1|00.00|000|"
  char out[256] = {};
  EXPECT_EQ(0, BaseImpostoResumoMF(&reduction_, out, first_two + 1));
  EXPECT_EQ(all.substr(0, first_two), out) << "no partial entry";
  out[0] = '\0';
  // The whole text is 14 + 13 + 13 = 40 characters. A limit of 40 still drops the last entry,
  // because the text must stay shorter than the limit to leave room for the closing zero.
  EXPECT_EQ(0, BaseImpostoResumoMF(&reduction_, out, static_cast<int>(all.size())));
  EXPECT_EQ(all.substr(0, first_two), out);
}

int ModeText(char* buf, unsigned size) {
  // strncat adds its own closing zero after the count given, hence the - 1. The buffer must
  // already hold a terminated string.
  strncat(buf, "MO|\n", size - strlen(buf) - 1);
  return 1;
}

TEST_F(ReplyTextsTest, ManufacturerStatusSaysNoFlagsOnlyWithoutModeText) {
  char buf[64];
  FillStatusFabricante(buf, sizeof(buf));
  EXPECT_STREQ("No Flags\n|", buf);
  services_->mode_flag_text = ModeText;
  FillStatusFabricante(buf, sizeof(buf));
  EXPECT_STREQ("MO|\n|", buf);

  // The reply always reports success.
  Rig<CmdStatusFabricante> status(CMD_STATUS_FABRICANTE);
  status.Outcome(ERR_PAR_INVALIDO);
  Package p = Reply(status, 3);
  EXPECT_EQ(0, p.cat);
  EXPECT_EQ("MO|\n|", p.text);
  EXPECT_EQ(3, p.ret[2]);
}

TEST_F(ReplyTextsTest, TheUploadTextOnlyWithoutErrorAndNotAfterAPowerFailure) {
  Uploader::getInstance()->setReturnCommand("WAKA|");
  Rig<CmdUploadSB> upload(CMD_UPLOAD_SB);
  EXPECT_EQ("WAKA|", Reply(upload, 7).text);
  upload.SetStatusCmd(CMD_REPLY_ON_POWERFAIL);
  Package after_power_fail = Reply(upload, 7);
  EXPECT_TRUE(after_power_fail.built);
  EXPECT_EQ("", after_power_fail.text);
  Rig<CmdUploadSB> refused(CMD_UPLOAD_SB);
  refused.Outcome(ERR_UPL_PACOTE_FORA_SEQUENCIA);
  EXPECT_EQ("", Reply(refused, 7).text);
  // The uploader instance outlives this test, so "WAKA|" is replaced before other tests can meet
  // it.
  Uploader::getInstance()->setReturnCommand("|");
}

}  // namespace
