// Management reports replayed (Fiscal() then Print()) into a text second
// copy: the notice repeated every ten lines of an open report and never
// after its closing, the commands resumed after a power failure, the cut of
// the closing and the paper cut on request.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "non_fiscal_fixture.h"
#include "platform/services/nvram_config.h"

namespace {

using velqara_test::RecordingPrinterDevice;
using velqara_test::ScopedPrinterDevice;

class ManagementReportPrintTest : public NonFiscalDocumentTest {
 protected:
  static constexpr const char* kNotice = "N\xE3o \xE9 documento Fiscal\n";

  ManagementReportPrintTest() {
    fdc_.Contador_Set(COUNTER_GRG, 3);
    fdc_.BaseRelGerencial_SetTipoRG(0, "CONFERENCIA", 11);
    fdc_.BaseRelGerencial_SetContador(0, 4);
  }

  void OpenReport(RtcAbsoluteTime when) {
    CmdAbreGerencial open;
    open.m_iIndiceGerencial = 1;
    Replay(open, when);
  }

  // "LINHA 01\n" to "LINHA <last>\n".
  static std::string Lines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) {
      text += "LINHA ";
      text += static_cast<char>('0' + i / 10);
      text += static_cast<char>('0' + i % 10);
      text += "\n";
    }
    return text;
  }
};

TEST_F(ManagementReportPrintTest, NoticeEveryTenLinesOfTheReportAndNoneAfterItsClosing) {
  const std::string text = Lines(1, 21);
  std::string out = Output([&] {
    OpenReport(At(14, 30, 5));
    Text(text.c_str(), At(14, 31));
    CloseDocument(At(14, 32));
    // The next document counts no lines for the notice either.
    CmdSangria op;
    op.m_eTipo = SANGRIA;
    op.m_Valor = BigInt(100);
    Replay(op, At(14, 33));
  });
  const std::string report =
      std::string(kHeader) +
      "04/03/2024 14:30:05  GNF:000000008 COO:000000042\n"
      "GRG:000000004 CER:0005\n" +
      kNotFiscal +
      "RELAT\xD3RIO GERENCIAL\n"
      "\n"
      "CONFERENCIA\n"
      "\n" +
      Lines(1, 10) + kNotice + Lines(11, 20) + kNotice + Lines(21, 21) + "\n" +
      Footer("04/03/2024 14:32:00");
  ASSERT_GT(out.size(), report.size());
  EXPECT_EQ(report, out.substr(0, report.size()));
  EXPECT_EQ(std::string::npos, out.find(kNotice, report.size()));
}

TEST_F(ManagementReportPrintTest, EachTextBlockCountsItsOwnTenLines) {
  OpenReport(At(14));
  EXPECT_EQ(Lines(1, 9), Output([&] { Text(Lines(1, 9).c_str(), At(14, 1)); }));
  EXPECT_EQ(Lines(10, 19) + kNotice + Lines(20, 20),
            Output([&] { Text(Lines(10, 20).c_str(), At(14, 2)); }));
}

// The opening of report 1 and a text block "X", as a resume after a power
// failure left them: for their print alone, or (`effects_again`) to make
// their effects again first.
struct ResumedReportCommands {
  explicit ResumedReportCommands(bool effects_again) {
    open.m_iIndiceGerencial = 1;
    block.m_cTexto[0] = 'X';
    block.m_iTamanhoTexto = 1;
    for (Command* command : std::vector<Command*>{&open, &block}) {
      command->SetState(CMD_PF_RECOVER);
      if (effects_again) command->SetExecutionFlags(1, 1, 1, 0, 0, 0);
    }
  }
  CmdAbreGerencial open;
  CmdImprimeCCDGerencial block;
};

// Resumed after a power failure for its print alone while the report is
// open, each command prints its part: the resume reprints nothing of the
// report, and the print goes on from where the cut left the paper
// (ResumablePrint, on the live road). So does a voucher's text block.
TEST_F(ManagementReportPrintTest, ResumedForItsPrintAloneTheCommandPrintsItsPart) {
  OpenReport(At(14));
  ResumedReportCommands resumed(false);
  EXPECT_NE(std::string::npos, Output([&] { Bind(resumed.open).Print(); }).find("GRG:"));
  EXPECT_EQ("X", Output([&] { Bind(resumed.block).Print(); }));
  CloseDocument(At(14, 1));
  EXPECT_EQ("X", Output([&] { Bind(resumed.block).Print(); }));
}

// Resumed after a cut that came before its effects were sealed, the
// command makes them again and prints its part (the opening its heading)
// although the report is open.
TEST_F(ManagementReportPrintTest, ResumedToMakeItsEffectsAgainTheCommandPrintsItsPart) {
  OpenReport(At(14));
  ResumedReportCommands resumed(true);
  EXPECT_NE(std::string::npos, Output([&] { Bind(resumed.open).Print(); }).find("GRG:"));
  EXPECT_EQ("X", Output([&] { Bind(resumed.block).Print(); }));
}

TEST_F(ManagementReportPrintTest, ClosingCutsOnlyALiveDocumentNotResumed) {
  struct Case {
    const char* what;
    EInstanceType type;
    ECmdState state;
    BOOL cut;
    bool cuts;
  } cases[] = {
      {"live, asked to cut", IT_EXEC_NORMAL, CMD_IN_EXECUTION, 1, true},
      {"live, resumed after a power failure", IT_EXEC_NORMAL, CMD_PF_RECOVER, 1, false},
      {"live, not asked to cut", IT_EXEC_NORMAL, CMD_IN_EXECUTION, 0, false},
      {"replayed", IT_DLL, CMD_IN_EXECUTION, 1, false},
  };
  for (const Case& c : cases) {
    CmdFechaCCDGerencial close;
    close.m_bAcionaGuilhotina = c.cut;
    close.SetState(c.state);
    RecordingPrinterDevice device;
    {
      ScopedPrinterDevice installed(&device);
      Bind(close, c.type, At(14, 1)).Print();
    }
    EXPECT_EQ(c.cuts ? 1 : 0, Cuts(device)) << c.what;
    EXPECT_EQ("SetLinesTrigger(0," + std::string(kNotice, 22) + ")", device.calls.front())
        << c.what;
    EXPECT_EQ("SetDefaultValues", device.calls.back()) << c.what;
  }
}

TEST_F(ManagementReportPrintTest, PaperCutOnRequestReachesTheDeviceOnEveryRoad) {
  CmdAcionaGuilhotina cut;
  EXPECT_EQ("\t\t><\n", Output([&] { Replay(cut, At(14)); }));

  const unsigned char saved_type = nvramConfig.GetPaperCutType();
  const unsigned char saved_back = nvramConfig.GetPaperBackConfig();
  nvramConfig.SetPaperBackConfig(1);
  struct Case {
    unsigned char type;
    EInstanceType instance;
    std::string call;
  } cases[] = {
      {PrinterDevice::FULL_PAPER_CUT, IT_DLL, "PaperCut(1,1)"},
      {PrinterDevice::PARTIAL_PAPER_CUT, IT_EXEC_NORMAL, "PaperCut(0,5)"},
  };
  for (const Case& c : cases) {
    nvramConfig.SetPaperCutType(c.type);
    RecordingPrinterDevice device;
    ScopedPrinterDevice installed(&device);
    EXPECT_EQ(1, Bind(cut, c.instance).Print());
    EXPECT_EQ(std::vector<std::string>{c.call}, device.calls);
  }
  nvramConfig.SetPaperCutType(saved_type);
  nvramConfig.SetPaperBackConfig(saved_back);
}

}  // namespace
