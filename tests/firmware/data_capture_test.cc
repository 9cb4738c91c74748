// The data-capture reply on a programmed printer whose fiscal memory is an
// in-memory volume, with the software crypto chip and a recording printer:
// the groups' texts, the index rule, the Z-register and public-key groups,
// the maker's items and the packages that span several polls.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/command_manager.h"
#include "commands/dispatch.h"
#include "commands/fiscal_commands.h"
#include "commands/frame_builder.h"
#include "commands/frame_scanner.h"
#include "commands/live_road.h"
#include "commands/own_command_areas.h"
#include "commands/reply_protocol.h"
#include "commands/scripted_channel.h"
#include "firmware/data_capture.h"
#include "firmware/data_capture_fixture.h"
#include "firmware/failing_reply_texts.h"
#include "firmware/reply_bench.h"
#include "firmware/reply_texts.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/programmed_printer.h"
#include "foundation/clock.h"
#include "foundation/fiscal_values.h"
#include "gtest/gtest.h"
#include "platform/devices/serial_devices.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/os/kernel.h"
#include "platform/services/firmware_services.h"
#include "printer/bitmap.h"
#include "storage/mf_manager.h"
#include "storage/mf_register.h"
#include "storage/mf_registers.h"
#include "storage/mf_settings_registers.h"

namespace {

using velqara_test::Package;
using velqara_test::ReplyBench;
using velqara_test::Rig;
using velqara_test::DataCaptureTest;

const std::string kFixedKeyText =
    "C3872F122A3803907699B94876660373252913DFE6F3EACB2BCF5395A0BA644D"
    "2DE731F11B53B6103D9EF35A91B58ED2DA7550DFF4457D6ABF2660E2D7FE2F90"
    "A28E662D510FB70D4D3A69C02F2C669D61074DDCAD5718341F119D8529470D9A"
    "FBE607460356281D3F16D7C79271EAEF7D6F4B7C6C32EBD839998190224390F1|0000000000010001|";

TEST_F(DataCaptureTest, GroupsReportTheirEntries) {
  OwnModel own;
  fdc_.Contador_Set(COUNTER_COO, 123);
  fdc_.Contador_Set(COUNTER_GNF, 45);
  fdc_.Contador_Set(COUNTER_CRZ, 7);
  fdc_.Contador_Set(COUNTER_CCF, 98);
  fdc_.Contador_Set(COUNTER_CFD, 3);
  bench_.printer.status.paperPresent = 0;
  struct Case {
    int group, index;
    std::string text;
  };
  const Case cases[] = {
      {1, 0,
       "1|000000123|2|000000045|3|001|4|0007|5|000000098|7|000003|8|0000|9|000000000|10|0000|"
       "11|0000|14|0000|15|3643|"},
      {1, 4, "4|0007|"},
      {1, 6, ""},
      {1, 17, ""},
      {2, 0, "1|0000|2|0000|"},
      {2, 3, ""},
      {3, 0, "1|0000|000|2|0000|000|"},
      {4, 2, "2|000|"},
      {5, 0, "01|T|18.00|000|02|T|12.00|000|03|T|07.00|000|01|S|02.00|000|04|S|05.00|000|"},
      {5, 31, "01|S|02.00|000|"},
      {5, 5, ""},
      {6, 1, "F1|000|I1|000|N1|000|FS1|000|IS1|000|NS1|000|"},
      {6, 2, ""},
      {7, 0, "1|000|2|000|3|000|21|000|"},
      {7, 21, "21|000|"},
      {7, 2, "2|000|"},
      {8, 0, "04032024|1|000000002|000|"},
      {9, 0, "04032024100300 |"},
      {11, 0, "01|T|1800|02|T|1200|03|T|0700|01|S|0200|04|S|0500|"},
      {12, 2, "2|SANGRIA|"},
      {13, 0, "1|Par\xE2metros Programados|2|FECHAMENTO CAIXA|"},
      {14, 0, "1|Dinheiro|0|2|Cartao Credito|1|3|Cartao Debito|1|"},
      {14, 4, ""},
      {15, 0,
       "VELQARA|VQ-7100 RX SZ II|ECF-IF|VQ000000000000000777|001|-------------|-------------|"
       "11222333000181|110042490114|12345678|R$|02|06|01.00.02|MERCADO EXEMPLO LTDA|"
       "MERCADO EXEMPLO|RUA DO COMERCIO 100 CENTRO SAO PAULO SP|VELQRAFSXT|-------------|02.00|"
       "SP||0|null|null|"},
      {15, 19, "-------------|"},
      {16, 1, "1|"},
      {16, 2, "2|"},
      {16, 3, "0|"},
      {16, 4, "0|"},
      {16, 5, "0|"},
      {18, 0, ""},
      {19, 1, ""},
      {21, 2, "N\xE3o foi gravado|"},
      {22, 0, "Este produto n\xE3o possui esta funcionalidade!"},
      {25, 3, "Este produto n\xE3o possui esta funcionalidade!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.group) + "/" + std::to_string(c.index));
    Package p = Ask(c.group, c.index, 3);
    EXPECT_EQ(1, p.result);
    EXPECT_EQ(c.text, p.text);
    EXPECT_EQ(CMD_CAPTURA_ELETRONICA_DADOS, p.cmd);
    EXPECT_EQ(0, p.cat);
    EXPECT_EQ(0x01 | 0x10, p.ret[0]) << "last package, no paper";
    EXPECT_EQ(3, p.ret[2]);
  }
}

TEST_F(DataCaptureTest, DayStatusAndReceiptInProgress) {
  EXPECT_EQ("0|", Ask(16, 5).text);
  ASSERT_EQ(1, model_->GetJornada()->Bloqueia_MovimentoFiscal(At(9)));
  EXPECT_EQ("04032024|2|000000002|000|", Ask(8, 0).text);
  model_->SetFlag(FLAG_RG_ABERTO, 1);
  EXPECT_EQ("32|", Ask(16, 5).text);
}

TEST_F(DataCaptureTest, UnknownGroupsAndHeldErrorsSendNoText) {
  Package unknown = Ask(30, 0);
  EXPECT_EQ(1, unknown.result);
  EXPECT_EQ(ERR_COMANDO_NAO_IMPLEMENTADO, capture_.GetError());
  EXPECT_NE(0, unknown.cat);
  EXPECT_EQ("", unknown.text);

  capture_.Outcome(ERR_PAR_INVALIDO);
  capture_.m_iGrupo = 1;
  Package held = Poll(0);
  EXPECT_EQ(1, held.result);
  EXPECT_EQ(2, held.cat);
  EXPECT_EQ("", held.text);
}

TEST_F(DataCaptureTest, NoReplyBufferBuildsNoPackage) {
  velqara_test::FailingReplyTexts failing(1);
  Package p = Ask(1, 1);
  EXPECT_EQ(0, p.result);
  EXPECT_FALSE(p.built);
  EXPECT_EQ(ERR_UNKNOWN, capture_.GetError());
}

// Two Z reductions: CRZ 1 closing COO 10 under software 01.00.02, CRZ 2
// closing COO 25 after the software became 01.00.03; the CRZ counter is 3.
// Each stores the day's base: T01 sold 100,00 less a 1,50 discount, S04
// sold 20,00 with a 0,25 surcharge, and a cancelled 3,00 on T02.
class ZRegisterTest : public DataCaptureTest {
 protected:
  void SetUp() override {
    OwnModel own;
    DataCaptureTest::SetUp();
    BaseContabil* day = model_->GetBaseContabil(BC_IND_FISCAL_ULTIMA_RZ);
    *day = *model_->GetBaseContabil(BC_IND_FISCAL);
    day->GetTotalizador(0, 0)->Add(Money("100,00"));
    day->GetTotalizador(0, 0)->AddDesc(Money("1,50"));
    day->GetTotalizador(0, 1)->Add(Money("3,00"));
    day->GetTotalizador(0, 1)->AddCanc(Money("3,00"));
    day->GetTotalizador(1, 3)->Add(Money("20,00"));
    day->GetTotalizador(1, 3)->AddAcr(Money("0,25"));
    fdc_.Contador_Set(COUNTER_CRO, 4);
    fdc_.Contador_Set(COUNTER_CRZ, 1);
    fdc_.Contador_Set(COUNTER_COO, 10);
    ASSERT_EQ(1, fdc_.ReducaoZ_MFStore(At(8, 5), 1));
    MFSoftwareBasico update;
    update.Set_VersaoSB("01.00.03", 8);
    update.Set_CRZ(1);
    m_MFManager.LoadFolders();
    ASSERT_EQ(1, m_MFManager.MFWrite(&update));
    fdc_.Contador_Set(COUNTER_CRZ, 2);
    fdc_.Contador_Set(COUNTER_COO, 25);
    ASSERT_EQ(1, fdc_.ReducaoZ_MFStore(At(9, 5), 1));
    fdc_.Contador_Set(COUNTER_CRZ, 3);
  }

  // The record of either reduction as the reply writes it: gross sales
  // 123,25, ICMS discount 1,50, ISS surcharge 0,25, ICMS cancellation 3,00,
  // no non-fiscal sums, five rates, then the tax summary of ICMS and of ISS.
  static std::string Record(int crz, int first_coo, int last_coo, const char* version) {
    return std::to_string(crz) + "|04032024|04032024100300 |4|" + std::to_string(first_coo) +
           "|" + std::to_string(last_coo) +
           "|1|12325|150|000|300|000|025|000|000|5|T|18.00|9850|T|12.00|000|T|07.00|000|"
           "F1|00.00|000|I1|00.00|000|N1|00.00|000|S|02.00|000|S|05.00|2025|FS1|00.00|000|"
           "IS1|00.00|000|NS1|00.00|000|" +
           version + "|11222333000181|110042490114|12345678|";
  }
};

TEST_F(ZRegisterTest, IndexNamesTheReduction) {
  struct Case {
    int index;
    std::string text;
  };
  const Case cases[] = {
      {1, Record(1, 1, 10, "01.00.02")},
      {0, Record(1, 1, 10, "01.00.02")},
      {2, Record(2, 11, 25, "01.00.03")},
      {3, Record(2, 11, 25, "01.00.03")},  // above the registers, not the CRZ
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Package p = Ask(17, c.index);
    EXPECT_EQ(c.text, p.text);
    EXPECT_EQ(0, p.cat);
  }
  Package above = Ask(17, 4);
  EXPECT_EQ(ERR_PAR_INVALIDO, capture_.GetError());
  EXPECT_EQ(2, above.cat);
  EXPECT_EQ("", above.text);
}

TEST_F(ZRegisterTest, UnreadableRegisterAnswersItsTextWithSuccess) {
  const std::string error = "Erro: N\xE3o foi poss\xEDvel recuperar as Informa\xE7\xF5" "es da MF!|";
  Spoil(MFREDUCOESZ, 0);
  // The reduction itself, and the one before it that gives the first COO.
  for (int index : {1, 2}) {
    SCOPED_TRACE(index);
    Package p = Ask(17, index);
    EXPECT_EQ(error, p.text);
    EXPECT_EQ(0, p.cat);
    EXPECT_EQ(ERR_NO_ERROR, capture_.GetError());
  }
}

TEST_F(ZRegisterTest, SoftwareVersionMissingLeavesItsFieldEmpty) {
  Spoil(MFSOFTWAREBASICO, 0);
  const std::string text = Ask(17, 2).text;
  EXPECT_NE(std::string::npos, text.find("|NS1|00.00|000||11222333000181|")) << text;
}

// The keys of the fiscal memory's public-key register and an authority key
// in the chip, so that the walk over the five keys finds every one.
class PublicKeyTest : public DataCaptureTest {
 protected:
  void SetUp() override {
    DataCaptureTest::SetUp();
    StoreKeys();
  }
  // Key n asked alone.
  std::string Key(int n) { return Ask(20, n).text; }
};

TEST_F(PublicKeyTest, WalkSendsFiveKeysAndRepeatsTheLast) {
  std::vector<std::string> alone;
  for (int n = 1; n <= 5; ++n) alone.push_back(Key(n));
  EXPECT_EQ(kFixedKeyText, alone[0]);
  for (int n = 2; n <= 5; ++n) EXPECT_NE("", alone[n - 1]) << n;
  EXPECT_EQ(266u, alone[2 - 1].size()) << "file key: 256 and 8 digits, each with its '|'";

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Package first = Ask(20, 0, 0);
    EXPECT_EQ(alone[0], first.text) << "a new request starts at key 1";
    EXPECT_EQ(0, first.ret[0] & 0x01);
    for (int n = 2; n <= 5; ++n) {
      Package p = Poll(static_cast<BYTE>(n - 1));
      EXPECT_EQ(alone[n - 1], p.text) << n;
      EXPECT_EQ(n == 5 ? 1 : 0, p.ret[0] & 0x01) << n;
      EXPECT_EQ(n - 1, p.ret[2]);
    }
    Package again = Poll(5);
    EXPECT_EQ(alone[4], again.text) << "a further poll repeats key 5";
    EXPECT_EQ(1, again.ret[0] & 0x01);
  }
}

TEST_F(PublicKeyTest, KeyThatCannotBeHadEndsTheReply) {
  const std::string error = "Erro, N\xE3o foi poss\xEDvel recuperar a Chave P\xFA" "blica!|";
  Spoil(MFCHAVESPUBLICAS, 0);
  Package alone = Ask(20, 3);
  EXPECT_EQ(error, alone.text);
  EXPECT_EQ(0, alone.cat);
  EXPECT_EQ(1, alone.ret[0] & 0x01);

  Ask(20, 0, 0);
  Package walked = Poll(1);
  EXPECT_EQ(error, walked.text);
  EXPECT_EQ(1, walked.ret[0] & 0x01) << "the walk ends at the failing key";
}

TEST_F(PublicKeyTest, FixedKeyIsASetting) {
  DataCaptureKey other = DefaultDataCaptureKey();
  memset(other.modulus, 0xAB, sizeof(other.modulus));
  other.exponent = 3;
  SetDataCaptureKey(&other);
  std::string modulus;
  for (int i = 0; i < 128; ++i) modulus += "AB";
  EXPECT_EQ(modulus + "|0000000000000003|", Key(1));
  SetDataCaptureKey(nullptr);
  EXPECT_EQ(kFixedKeyText, Key(1));
}

// The request through the dispatcher on the live road, the programmed
// printer as the live model: ACK and package 0 in the reply slot, later
// packages filled on the slot's copy, WAK while a command waits.
class DataCaptureDispatchTest : public velqara_test::LiveRoadTest,
                                protected velqara_test::CapturePrinter {
 protected:
  void SetUp() override {
    LiveRoadTest::SetUp();
    velqara_test::ResetInterfaceManagers(&paf_, &fisco_);
    Program();
    StoreKeys();
    SetLiveFDController(&fdc_);
  }
  void TearDown() override {
    SetLiveFDController(nullptr);
    LiveRoadTest::TearDown();
  }

  // Dispatches the request; what the printer sent at once.
  std::string Request(const std::string& params, uint8_t sequence = 5) {
    CommandDataFisco frame = velqara_test::BuildFrame(CMD_CAPTURA_ELETRONICA_DADOS, params, sequence);
    frame.m_CmdManager = &cmdPafManager;
    paf_.sent.clear();
    EXPECT_TRUE(velqara_test::RunOnKernelThread([&] { Dispatch(&frame, nullptr); }));
    return paf_.sent;
  }
  // A status poll carrying `spr`; what the printer sent.
  std::string Poll(BYTE spr) {
    const uint8_t request[2] = {0x05, spr};
    CommandDataFisco frame;
    StatusCommand(request, &frame);
    frame.m_CmdManager = &cmdPafManager;
    paf_.sent.clear();
    EXPECT_TRUE(velqara_test::RunOnKernelThread([&] { Dispatch(&frame, nullptr); }));
    return paf_.sent;
  }
  // The package in the reply buffer.
  Package Stored() {
    velqara_test::OwnCommandAreas areas;
    const BYTE* b = cmdPafManager.GetReplyProtocol()->GetBuffer();
    Package p;
    p.cmd = b[reply_format::kCmd];
    p.cat = b[reply_format::kCat];
    for (int i = 0; i < 4; ++i) p.ret[i] = b[reply_format::kRet + i];
    const int tbr = b[reply_format::kTbr] | (b[reply_format::kTbr + 1] << 8);
    p.text.assign(reinterpret_cast<const char*>(b + reply_format::kData), static_cast<size_t>(tbr));
    return p;
  }

  velqara_test::ScriptedChannel paf_;
  velqara_test::ScriptedChannel fisco_;
};

TEST_F(DataCaptureDispatchTest, KeysGoOutPackageByPackage) {
  velqara_test::OwnCommandAreas areas;
  EXPECT_EQ(velqara_test::kACK, Request("20|0|"));
  ProtocoloRespostaFisco* reply = cmdPafManager.GetReplyProtocol();
  EXPECT_EQ(PRONTO, reply->GetState());
  Package first = Stored();
  EXPECT_EQ(kFixedKeyText, first.text);
  EXPECT_EQ(0, first.ret[0] & 0x01);
  EXPECT_EQ(5, reply->GetBuffer()[reply_format::kSeq]);

  // Each status poll with the next SPR has the reply slot's copy fill the
  // next package, sent at once; a repeated SPR sends the same package
  // again, and a poll past the last key fills key 5 once more.
  const BYTE polls[] = {1, 2, 3, 4, 4, 5};
  std::vector<std::string> texts;
  for (BYTE spr : polls) {
    SCOPED_TRACE(int(spr));
    const std::string sent = Poll(spr);
    Package p = Stored();
    EXPECT_NE(std::string::npos, sent.find(p.text)) << "the package went out";
    EXPECT_NE("", p.text);
    EXPECT_EQ(spr, p.ret[2]);
    EXPECT_EQ(spr >= 4 ? 1 : 0, p.ret[0] & 0x01);
    texts.push_back(p.text);
  }
  EXPECT_NE(texts[2], texts[3]);
  EXPECT_EQ(texts[3], texts[4]);
  EXPECT_EQ(texts[3], texts[5]);

  // The next request walks from key 1 again.
  EXPECT_EQ(velqara_test::kACK, Request("20|0|", 6));
  EXPECT_EQ(kFixedKeyText, Stored().text);
}

TEST_F(DataCaptureDispatchTest, RefusalsAndFailuresAnswerTheirErrorAlone) {
  // A package of an earlier command stands in the buffer.
  EXPECT_EQ(velqara_test::kACK, Request("1|4|"));
  EXPECT_EQ("4|0000|", Stored().text);

  struct Case {
    const char* what;
    std::string params;
    int cat, ret0;
  };
  const Case cases[] = {
      {"authority register unreadable: no package of its own", "99|13|", 0, 0},
      {"index refused by the check", "16|0|", 2, 1},
      {"group refused by the check", "23|0|", 2, 1},
  };
  MFFisco fisco;
  fisco.setDefaultValues();
  ASSERT_EQ(1, fdc_.Fisco_MFStore(&fisco));
  Spoil(MFFISCO, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(velqara_test::kACK, Request(c.params));
    Package p = Stored();
    EXPECT_EQ("", p.text);
    EXPECT_EQ(CMD_CAPTURA_ELETRONICA_DADOS, p.cmd);
    if (c.cat != 0) {
      EXPECT_EQ(c.cat, p.cat);
      EXPECT_EQ(c.ret0, p.ret[0]);
    } else {
      EXPECT_NE(0, p.cat) << "error 70 travels in CAT and RET";
    }
  }
}

// The answer is sealed with the areas once ready: a cut right after it
// finds them sound and the reply still ready for the host.
TEST_F(DataCaptureDispatchTest, TheReadyAnswerIsSealedWithTheAreas) {
  EXPECT_EQ(velqara_test::kACK, Request("20|0|"));
  EXPECT_EQ(PRONTO, velqara_test::ReplyState(cmdPafManager));
  EXPECT_EQ(1, Check_Commands_CS(0));
}

TEST_F(DataCaptureDispatchTest, BusyPrinterAnswersWak) {
  CmdUnknown waiting;
  ASSERT_EQ(1, cmdFiscoManager.AppendCmdToExecQueue(&waiting, sizeof(waiting)));
  EXPECT_EQ(velqara_test::kWakReady, Request("1|0|"));
  EXPECT_EQ(nullptr, cmdPafManager.GetToReply());
}

}  // namespace
