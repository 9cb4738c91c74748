/*
 * Checks how a command's outcome becomes the CAT and RET bytes of a reply, and how a host turns
 * those bytes back into codes. Outcome sets the error fields directly and Coded runs DecodeCatRet
 * on them, so no command has to be executed. The success bits also depend on the installed printer
 * and the global mode record, which the fixture sets up before a command is built. The last test
 * follows the same bytes into a complete package stored on the manager.
 */
#include <string.h>

#include <string>

#include "commands/command_manager.h"
#include "commands/fiscal_commands_control.h"
#include "commands/own_command_areas.h"
#include "commands/test_command_manager.h"
#include "gtest/gtest.h"
#include "modes/mode_record.h"
#include "platform/devices/serial_interface.h"
#include "printer/recording_printer_device.h"

namespace {

using velqara_test::RecordingPrinterDevice;
using velqara_test::ScopedPrinterDevice;
using velqara_test::TestCommandManager;

// A command whose outcome a test sets.
class Outcome : public CmdUnknown {
 public:
  Outcome(EErrorType error, EErrorType detail, EEscCmd code = CMD_ABRE_CUPOM) {
    m_eError = error;
    m_eErrorDetailed = detail;
    m_eCmdType = code;
    // Two bytes wide on purpose: the package test expects only the low byte, 0x34, on the wire.
    m_iCmdSeq = 0x1234;
  }
  std::string Coded(BYTE spr, int last) {
    // The 0xEE filler exposes a byte that DecodeCatRet fails to write, since no expected row
    // contains it.
    BYTE bytes[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    DecodeCatRet(&bytes[0], &bytes[1], spr, last);
    // The length is given explicitly because the coded bytes contain zeros, which would end a C
    // string.
    return std::string(reinterpret_cast<char*>(bytes), 5);
  }
};

std::string StatusBytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

class CommandReplyTest : public ::testing::Test {
 protected:
  CommandReplyTest() : installed_(&printer_) { ModeManagerRecord().m_Mode = MODE_MO; }
  ~CommandReplyTest() override { ModeManagerRecord().m_Mode = static_cast<EFiscalMode>(0); }

  // printer_ is declared before installed_, so it exists when it is installed and is destroyed
  // only after the installation ends.
  RecordingPrinterDevice printer_;
  ScopedPrinterDevice installed_;
};

TEST_F(CommandReplyTest, ErrorsCodeTheirCategoryAndDetailNeverTheSpr) {
  struct Case {
    int error;
    int detail;
    std::string coded;  // CAT RET0 RET1 RET2 RET3
  };
  // RET2 is the low byte and RET3 the high byte of the detail. In {12, 1, 0, 71, 1} the host reads
  // 71 + 1 * 256 = 327, which is 256 plus storage error 71. A detail equal to
  // ERR_DETALHE_FABRICANTE gives zero in both.
  const Case cases[] = {
      {ERR_UNKNOWN, ERR_DETALHE_FABRICANTE, StatusBytes({1, 1, 0, 0, 0})},
      {ERR_INVALID_COMMAND, ERR_DETALHE_FABRICANTE, StatusBytes({1, 1, 0, 0, 0})},
      {ERR_PAR_FALTA_PARAMETROS, ERR_DETALHE_FABRICANTE, StatusBytes({2, 2, 0, 0, 0})},
      {ERR_PAR_DATAI_MAIOR_DATAF, ERR_DETALHE_FABRICANTE, StatusBytes({2, 6, 0, 0, 0})},
      {ERR_CAP_TOTALIZADOR, ERR_DETALHE_FABRICANTE, StatusBytes({3, 1, 0, 0, 0})},
      {ERR_CON_NAO_REMOTO, ERR_DETALHE_FABRICANTE, StatusBytes({4, 4, 0, 0, 0})},
      {ERR_CF_CONSUMIDOR_NO_CLICHE, ERR_DETALHE_FABRICANTE, StatusBytes({5, 14, 0, 0, 0})},
      {ERR_CNF_CF_ABERTO, ERR_DETALHE_FABRICANTE, StatusBytes({6, 1, 0, 0, 0})},
      {ERR_GER_CCD_FECHADO, ERR_DETALHE_FABRICANTE, StatusBytes({7, 14, 0, 0, 0})},
      {ERR_RZ, ERR_WAITING_Z, StatusBytes({8, 1, 0, 19, 0})},
      {ERR_RZ, ERR_Z_BLOCKED, StatusBytes({8, 1, 0, 20, 0})},
      {ERR_INT_RECUPERACAO_MFD, ERR_DETALHE_FABRICANTE, StatusBytes({9, 16, 0, 0, 0})},
      {ERR_SEM_PAPEL, ERR_DETALHE_FABRICANTE, StatusBytes({12, 1, 0, 0, 0})},
      {ERR_REL_DH_INVALIDA, ERR_DETALHE_FABRICANTE, StatusBytes({13, 4, 0, 0, 0})},
      {ERR_PRG_MAX_QTDE, ERR_DETALHE_FABRICANTE, StatusBytes({14, 7, 0, 0, 0})},
      {ERR_PRT_CONTROLE_INVALIDO, ERR_DETALHE_FABRICANTE, StatusBytes({15, 1, 0, 0, 0})},
      {ERR_PRT_CHECKSUM_INVALIDO, ERR_DETALHE_FABRICANTE, StatusBytes({15, 2, 0, 0, 0})},
      {ERR_UPL_PACOTE_FORA_SEQUENCIA, ERR_DETALHE_FABRICANTE, StatusBytes({16, 1, 0, 0, 0})},
      {ERR_CHAVE_BUSCA_CFE_INVALIDA, ERR_DETALHE_FABRICANTE, StatusBytes({16, 36, 0, 0, 0})},
      {ERR_CANC_NAO_IMEDIATAMENTE_APOS, ERR_DETALHE_FABRICANTE, StatusBytes({16, 37, 0, 0, 0})},
      {ERR_ESTORNO_NAO_PERMITIDO, ERR_DETALHE_FABRICANTE, StatusBytes({16, 38, 0, 0, 0})},
      {ERR_MF_MAX_REGISTROS, ERR_DETALHE_FABRICANTE, StatusBytes({16, 43, 0, 0, 0})},
      {ERR_DETALHE_FABRICANTE, ERR_DETALHE_FABRICANTE, StatusBytes({16, 255, 0, 0, 0})},
      {ERR_REPOUSO_CUPOM_FECHADO, ERR_DETALHE_FABRICANTE, StatusBytes({16, 255, 0, 0, 0})},
      {ERR_SEM_CF_NA_FAIXA_DE_BUSCA, ERR_SEM_CF_NA_FAIXA_DE_BUSCA, StatusBytes({16, 255, 0, 21, 0})},
      {150, ERR_DETALHE_FABRICANTE, StatusBytes({16, 255, 0, 0, 0})},
      {ERR_RZ, ERR_UNKNOWN, StatusBytes({8, 1, 0, 0, 0})},  // a detail below the base: none
      {ERR_RZ, ERR_CAP_TOTALIZADOR, StatusBytes({8, 1, 0, 0, 0})},
      // A storage error under a refusal: 256 plus its code.
      {ERR_SEM_PAPEL, ERR_INT_RECUPERACAO_MFD, StatusBytes({12, 1, 0, 71, 1})},
      {ERR_SEM_PAPEL, ERR_INT_GRAVACAO_MF, StatusBytes({12, 1, 0, 68, 1})},
      {ERR_SEM_PAPEL, ERR_HASH_NVRAM, StatusBytes({12, 1, 0, 112, 1})},
  };
  for (const Case& c : cases) {
    Outcome command(static_cast<EErrorType>(c.error), static_cast<EErrorType>(c.detail));
    // The SPR is nonzero, so an echo of it in an error reply would show up as 90 where the table
    // expects a detail or zero.
    EXPECT_EQ(c.coded, command.Coded(0x5A, 1)) << c.error;
  }
  // No error code ever lands in category 10 or 11.
  for (int error = 0; error <= 149; ++error) {
    // Success is coded as category 0, which the check below forbids for errors because a host
    // would take the reply for a success.
    if (error == ERR_NO_ERROR) continue;
    std::string coded = Outcome(static_cast<EErrorType>(error), ERR_DETALHE_FABRICANTE).Coded(0, 1);
    EXPECT_TRUE(coded[0] != 10 && coded[0] != 11 && coded[0] != 0) << error;
  }
}

// A host reads the detail code back from RET2-RET3: every code above the
// base and every storage error; nothing for the values no code gives.
TEST(ReplyDetailTest, EveryDetailReadsBack) {
  for (int code = ERR_DETALHE_FABRICANTE + 1; code <= ERR_SEM_CF_NA_FAIXA_DE_BUSCA; ++code) {
    EXPECT_EQ(code, ErrorOfDetail(ReplyDetail(static_cast<EErrorType>(code)))) << code;
  }
  for (EErrorType code : {ERR_INT_GRAVACAO_MF, ERR_INT_GRAVACAO_MFD, ERR_INT_RECUPERACAO_MF,
                          ERR_INT_RECUPERACAO_MFD, ERR_HASH_NVRAM}) {
    // ERR_HASH_NVRAM, for example, goes out as 256 + 112 = 368 and must come back as 112.
    EXPECT_EQ(code, ErrorOfDetail(ReplyDetail(code))) << code;
  }
  // Zero means no detail, and 22 is one past the last code, which is sent as 21. From 256 up only
  // storage errors count, so 256 itself, 256 + ERR_CAP_TOTALIZADOR and 256 + 200 = 456 give
  // nothing.
  for (unsigned none : {0u, 22u, 255u, 256u, 256u + ERR_CAP_TOTALIZADOR, 256u + 200u}) {
    EXPECT_EQ(ERR_UNKNOWN, ErrorOfDetail(none)) << none;
  }
}

// A host reads the code back from (CAT, RET0): every code that has a pair
// of its own, and nothing for the shared catch-all pair.
TEST_F(CommandReplyTest, ErrorOfCatRetReadsBackEveryCodeOfItsOwnPair) {
  int own = 0;
  for (int error = 2; error <= 149; ++error) {
    const std::string coded =
        Outcome(static_cast<EErrorType>(error), ERR_DETALHE_FABRICANTE).Coded(0, 1);
    const BYTE cat = static_cast<BYTE>(coded[0]), ret0 = static_cast<BYTE>(coded[1]);
    if (cat == 16 && ret0 == 255) {
      EXPECT_EQ(ERR_UNKNOWN, ErrorOfCatRet(cat, ret0)) << error;
    } else {
      EXPECT_EQ(error, ErrorOfCatRet(cat, ret0)) << error;
      ++own;
    }
  }
  // Codes 2 to 149 are 148 values, and 148 - 21 = 127. Giving a code a pair of its own changes
  // this count and needs a matching answer from ErrorOfCatRet.
  EXPECT_EQ(127, own);  // the other 21 share CAT 16 RET0 255
  EXPECT_EQ(ERR_NO_ERROR, ErrorOfCatRet(0, 1));
  EXPECT_EQ(ERR_RZ, ErrorOfCatRet(8, 1));
  // ERR_UNKNOWN and ERR_INVALID_COMMAND are both coded as (1, 1), so the reading of this pair is
  // checked by its message.
  EXPECT_STREQ("Comando Invalido", ErrorTypeMessages::getError(ErrorOfCatRet(1, 1)));
  // The high byte is CAT and the low byte RET0. 0x1000 | 44 is category 16 with 44, one past the
  // 43 of ERR_MF_MAX_REGISTROS, and 0x0A01 and 0x0B01 are the unused categories 10 and 11.
  for (const int pair : {0x0A01, 0x0B01, 0x0800 | 2, 0x0100 | 2, 0x1000 | 44, 0x2001}) {
    EXPECT_EQ(ERR_UNKNOWN, ErrorOfCatRet(static_cast<BYTE>(pair >> 8), static_cast<BYTE>(pair)))
        << pair;
  }
}

TEST_F(CommandReplyTest, SuccessCodesTheStatusBitsAndEchoesTheSpr) {
  struct Case {
    const char* what;
    int cover_open, paper_present, near_end, mode, last;
    EEscCmd code;
    int ret0;
  };
  // Bit 0 marks the last package, 4 stands for MIL or MIT and 16 for missing paper, so 0x15 = 1 +
  // 4 + 16. An open cover and a near paper end add 2 and 8 between them: 0x0E = 4 + 2 + 8. An
  // upload keeps just the package and mode bits, 1 + 4 = 5.
  const Case cases[] = {
      {"ready, last package", 0, 1, 0, MODE_MO, 1, CMD_ABRE_CUPOM, 0x01},
      {"ready, more to come", 0, 1, 0, MODE_MO, 0, CMD_ABRE_CUPOM, 0x00},
      {"cover, near end, MIL", 1, 1, 1, MODE_MIL, 0, CMD_ABRE_CUPOM, 0x0E},
      {"no paper, MIT", 0, 0, 0, MODE_MIT, 1, CMD_ABRE_CUPOM, 0x15},
      {"upload ignores the printer", 1, 0, 1, MODE_MIL, 1, CMD_UPLOAD_SB, 0x05},
  };
  for (const Case& c : cases) {
    printer_.status.coverOpen = c.cover_open;
    printer_.status.paperPresent = c.paper_present;
    printer_.status.paperNearEnd = c.near_end;
    ModeManagerRecord().m_Mode = static_cast<EFiscalMode>(c.mode);
    // The detail is set although the command succeeded: it must not be sent, because RET2 carries
    // the SPR in a success reply.
    Outcome command(ERR_NO_ERROR, ERR_Z_BLOCKED, c.code);
    EXPECT_EQ(StatusBytes({0, c.ret0, 0, 0x5A, 0}), command.Coded(0x5A, c.last)) << c.what;
  }
}

TEST_F(CommandReplyTest, FillReplyProtocolBufferStoresThePackageOnTheManager) {
  TestCommandManager manager;
  CBufferInterface channel;  // a channel is needed to store a package
  manager.SetCommInterface(&channel);
  Outcome command(ERR_PAR_INVALIDO, ERR_DETALHE_FABRICANTE);
  command.FillReplyProtocolBuffer(CMD_ABRE_CUPOM, 3, 0, nullptr, 1);  // no manager yet
  // Without a manager there is nowhere to store the package, so the buffer's first byte stays 0
  // instead of the start byte 1.
  EXPECT_EQ(0, velqara_test::ReplyBuffer(manager)[0]);

  command.SetCmdManager(&manager);
  BYTE data[] = {'A', '|'};
  command.FillReplyProtocolBuffer(CMD_ABRE_CUPOM, 3, 2, data, 1);
  const BYTE* package = velqara_test::ReplyBuffer(manager);
  // After the start byte come the sequence, the command code, a zero, CAT and RET0 to RET3, then
  // the data length with its low byte first (2, 0) and the data. The 3 passed as SPR does not
  // appear, because this is an error reply.
  EXPECT_EQ(StatusBytes({1, 0x34, CMD_ABRE_CUPOM, 0, 2, 1, 0, 0, 0, 2, 0, 'A', '|'}),
            std::string(reinterpret_cast<const char*>(package), 13));
  // The checksum skips the start byte: it covers the 12 bytes at offsets 1 to 12 and is stored at
  // 13.
  EXPECT_EQ(ProtocoloRespostaFisco::CalculaChecksum(package + 1, 12), package[13]);
}

}  // namespace
