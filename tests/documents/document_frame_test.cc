// The document frame: the header in its layouts, the reprint banner, the
// logo at the left, the consumer and application blocks, the footer, the
// logo file's content and the header and footer of the fiscal memory.
#include <string.h>

#include <string>
#include <vector>

#include "document_fixture.h"
#include "gtest/gtest.h"
#include "rule_line.h"
#include "documents/document_frame.h"
#include "foundation/clock.h"
#include "modes/mode_requests.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "printer/bitmap.h"
#include "storage/mf_manager.h"
#include "storage/mf_registers.h"

namespace {

using velqara_test::RecordingPrinterDevice;
using velqara_test::ScopedPrinterDevice;

using velqara_test::kRuleLine;
// The three texts the base fixture programs, one to a line. Tests that program others build their
// own expected text.
const std::string kTexts = "MERCADO BOM PRECO LTDA\nBOM PRECO\nRUA DAS FLORES 10\n";

// Records which 24-dot graphics a header sends: "stripe" (any dot set),
// "blank" (a stripe without dots) or "gap" (the 36-byte spacer).
class GraphicsRecorder : public RecordingPrinterDevice {
 public:
  std::vector<std::string> graphics;
  // A spacer is 12 columns of 3 bytes, hence the 36. A blank stripe of a logo 12 dots wide would
  // look the same, so the logos used with this recorder must have another width; at 200 dots a
  // stripe has 600 bytes. The call is passed on so that the base class goes on recording it.
  int PrintGraphic24(const uint8_t* data, uint32_t count) override {
    bool dots = false;
    for (uint32_t i = 0; i < count; ++i) dots = dots || data[i] != 0;
    graphics.push_back(count == 36 && !dots ? "gap" : dots ? "stripe" : "blank");
    return RecordingPrinterDevice::PrintGraphic24(data, count);
  }
};

// Puts an all-black logo of that size in the logo store and forgets it at
// the end of the scope, so no other test sees it.
class ScopedLogo {
 public:
  // Pixels are packed eight to a byte, and the extra byte covers a size that does not divide
  // evenly: 200 x 40 needs 1000 bytes and gets 1001. The buffer is a member, so it lives as long
  // as the logo is in the store, and the destructor empties the store before the buffer goes.
  ScopedLogo(int width, int height) : data_(static_cast<size_t>(width * height / 8 + 1), 0xFF) {
    BitmapStatic::getInstance()->SetBitmap(width, height, data_.data());
  }
  ~ScopedLogo() { BitmapStatic::getInstance()->SetBitmap(0, 0, nullptr); }

 private:
  std::vector<uint8_t> data_;
};

class FrameTest : public DocumentTest {
 protected:
  // The CNPJ is fixed and is printed as 12.345.678/0001-95. Until this is called the header shows
  // the blank CNPJ, IE and IM template, so a test chooses between the two layouts by calling it or
  // not.
  void ProgramTaxpayer(const char* ie, const char* im) {
    OwnModel own;
    fdc_.ProgramaCnpjIeIm("12345678000195", ie, im, "SP", "@@@");
  }

  // The header of a document of `type`, and its result.
  std::string Header(ETipoDeCabecalho type, int* result = nullptr,
                     EInstanceType instance = IT_DLL) {
    CmdAbreCupom command;
    return Output([&] {
      Bind(command, instance);
      int answer = command.PrintCabecalho(type, IMPRESSAO);
      if (result != nullptr) *result = answer;
    });
  }
};

TEST_F(FrameTest, HeaderWithoutCNPJIsLeftAlignedWithTheBlankTemplateWhateverTheType) {
  const std::string expected =
      kTexts + "CNPJ:                    IE:              IM:\n" + kRuleLine;
  for (ETipoDeCabecalho type : {SEM_LOGOMARCA, LOGOMARCA_ESQUERDA, LOGOMARCA_CENTRALIZADA}) {
    int result = -1;
    EXPECT_EQ(expected, Header(type, &result)) << "type " << type;
    // The centred type has no logo to print: its answer says so.
    EXPECT_EQ(type == LOGOMARCA_CENTRALIZADA ? 0 : 1, result) << "type " << type;
  }
  // Alignment leaves no trace in the text copy, so a recording device is used to see the first
  // call.
  RecordingPrinterDevice device;
  ScopedPrinterDevice installed(&device);
  CmdAbreCupom command;
  Bind(command).PrintCabecalho(SEM_LOGOMARCA, IMPRESSAO);
  EXPECT_EQ("LeftAlign", device.calls.at(0));
}

// The line is built piece by piece, and a piece that would pass column 64 starts a new line,
// keeping its leading blank. Here 24 + 17 = 41 columns hold the CNPJ and the IE, and the 25 of the
// IM would make 66.
TEST_F(FrameTest, HeaderIdentificationLineStartsANewLineBeforeAPieceThatPassesSixtyFourColumns) {
  ProgramTaxpayer("123456789012", "12345678901234567890");
  // 24 + 17 columns, then 25 more would make 66.
  EXPECT_EQ(kTexts +
                "CNPJ: 12.345.678/0001-95 IE: 123456789012\n"
                " IM: 12345678901234567890\n" +
                kRuleLine,
            Header(SEM_LOGOMARCA));
  // 55 columns stay one condensed line; the text copy wraps it at 48.
  ProgramTaxpayer("123456789012", "1234567");
  // The pieces have 24, 17 and 12 characters, 53 together and under the limit of 64, so the header
  // does not break the line. The break after "IM: 12" comes from the 48-column paper of the text
  // copy, which leaves "34567" for the next row.
  EXPECT_EQ(kTexts + "CNPJ: 12.345.678/0001-95 IE: 123456789012 IM: 12\n34567\n" + kRuleLine,
            Header(SEM_LOGOMARCA));
}

// An empty IE leaves no hole: the IM moves up below the CNPJ and the empty line goes to the end.
// The block still has six lines, and the answer is 1 even though no logo was found.
TEST_F(FrameTest, LogoLeftWithoutALogoPrintsTheSixLinesCentredEmptyOnesIncluded) {
  // These guards may be nested: ProgramTaxpayer() and SetTaxpayerTexts() each take one of their
  // own inside this scope.
  OwnModel own;
  ProgramTaxpayer("", "998877");
  fdc_.DadosContribuinte_SetLogomarca("SEMLOGO");  // not a logo name
  int result = -1;
  EXPECT_EQ(kTexts + "CNPJ: 12.345.678/0001-95\nIM: 998877\n\n" + kRuleLine,
            Header(LOGOMARCA_ESQUERDA, &result));
  EXPECT_EQ(1, result);
}

TEST_F(FrameTest, LogoLeftKeepsOrDropsTheLogoByWidthAndStandsItAgainstTheTexts) {
  OwnModel own;
  ProgramTaxpayer("", "");
  fdc_.DadosContribuinte_SetLogomarca("LOGO1");
  // A text column is 12 dots wide and the gap another 12. Thirty characters beside a 200-dot logo
  // take 572 dots and fit; one more makes 584 and the logo is dropped. The number of stripes is
  // the height divided by 24 and rounded up: 40 rows give 2, 130 give 6 and 200 give 9. Fewer than
  // six are centred against the six text lines, so 2 stripes have (6 - 2) / 2 = 2 blank ones above
  // them.
  struct Case {
    int width, height;
    const char* longest_text;
    int result;
    std::vector<std::string> stripes;  // one per printed line, gaps left out
  } cases[] = {
      // 12 x 30 + 200 + 12 = 572 dots: kept; 2 stripes after a lead-in of 2.
      {200, 40, "123456789012345678901234567890", 1,
       {"blank", "blank", "stripe", "stripe", "blank", "blank"}},
      // 584 dots: dropped, no graphics, centred.
      {200, 40, "1234567890123456789012345678901", 0, {}},
      // 130 rows: 6 stripes, no lead-in.
      {200, 130, "RUA", 1, {"stripe", "stripe", "stripe", "stripe", "stripe", "stripe"}},
      // 200 rows: 9 stripes, the last three lines without text.
      {200, 200, "RUA", 1,
       {"stripe", "stripe", "stripe", "stripe", "stripe", "stripe", "stripe", "stripe", "stripe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " rows, text " + c.longest_text);
    SetTaxpayerTexts("MERCADO", "BOM", c.longest_text);
    // Placed in the store for this case only and removed at the end of the iteration, so the next
    // size starts from an empty store.
    ScopedLogo logo(c.width, c.height);
    GraphicsRecorder device;
    int result = -1;
    {
      ScopedPrinterDevice installed(&device);
      CmdAbreCupom command;
      result = Bind(command).PrintCabecalho(LOGOMARCA_ESQUERDA, IMPRESSAO);
    }
    EXPECT_EQ(c.result, result);
    std::vector<std::string> stripes;
    for (size_t i = 0; i < device.graphics.size(); ++i) {
      // Each printed line sends two graphics, first its stripe of the logo and then the spacer
      // before the text. The odd entries must therefore be gaps, and the even ones are gathered
      // for the comparison.
      if (i % 2 == 1) {
        EXPECT_EQ("gap", device.graphics[i]);
      } else {
        stripes.push_back(device.graphics[i]);
      }
    }
    EXPECT_EQ(c.stripes, stripes);
    // A dropped logo changes the alignment as well as the answer: the texts are then centred with
    // 0 returned, while beside a logo they are aligned left.
    EXPECT_EQ(c.result == 1 ? "LeftAlign" : "CenterAlign", device.calls.at(0));
    // The block is as tall as the taller side, and at least the six text lines. With 9 stripes
    // three lines without text are added at the end. The CNPJ line is followed by two empty ones
    // because neither IE nor IM was programmed.
    size_t lines = c.stripes.size() > 6 ? c.stripes.size() : 6;
    std::string text = std::string("MERCADO\nBOM\n") + c.longest_text + "\n" +
                       "CNPJ: 12.345.678/0001-95\n\n\n" + std::string(lines - 6, '\n') + "\n";
    EXPECT_EQ(text, device.text);
  }
}

TEST_F(FrameTest, CentredLogoIsPrintedAboveTheTexts) {
  OwnModel own;
  // The picture has to be in the store already, because loading it by name fails in the test
  // library. The recorded size, 64x24, then shows that this is the one printed.
  ScopedLogo logo(64, 24);
  fdc_.DadosContribuinte_SetLogomarca("LOGO1");
  RecordingPrinterDevice device;
  ScopedPrinterDevice installed(&device);
  CmdAbreCupom command;
  EXPECT_EQ(1, Bind(command).PrintCabecalho(LOGOMARCA_CENTRALIZADA, IMPRESSAO));
  EXPECT_EQ("PrintBitmap(64x24)", device.calls.at(1));
  EXPECT_EQ("HorizontalRule", device.calls.at(2));
}

// The banner comes before the normal header and does not replace it. Its date line is 49
// characters long and the line with the COO range 54, so on 48 columns they leave rows of one and
// six blanks, which the expected text has to include.
TEST_F(FrameTest, ReprintInstanceOpensTheHeaderWithTheBanner) {
  fdc_.DadosReimpressao_SetData(At(9, 30, 5), 1);
  fdc_.DadosReimpressao_SetCOOInicial(12);
  fdc_.DadosReimpressao_SetCOOFinal(345);
  // The banner's lines are wider than the paper: the device wraps them.
  const std::string banner =
      "\n\n\n" + std::string(48, '-') + "\n                  FITA DETALHE                  \n" +
      "           Emiss\xE3o: 04/03/2024 09:30:05V        \n \n" +
      "           COOi = 000000012 COOf = 000000345    \n      \n" + kRuleLine + "\n";
  EXPECT_EQ(banner + kTexts + "CNPJ:                    IE:              IM:\n" + kRuleLine,
            Header(SEM_LOGOMARCA, nullptr, IT_REIMPRESSAO));
}

TEST_F(FrameTest, ConsumerAndApplicationBlocks) {
  OwnModel own;
  // Without a consumer or an application: only the closing rule.
  CmdAbreCupom bare;
  EXPECT_EQ(kRuleLine, Output([&] {
              Bind(bare);
              bare.PrintConsumerId();
              bare.PrintConsumerCCDId();
              bare.PrintIdPafEcf();
            }));
  // The arguments are address, name and document number. The length of the number chooses its
  // format: 11 digits are punctuated as 123.456.789-09 and 14 as 12.345.678/0001-95. An empty
  // address drops its line, as in the second consumer. The two rules in a row below are the end of
  // that block and the start of the application block.
  fdc_.DadosConsumidor_Set("AV BRASIL 1", "JOSE", "12345678909");
  fdc_.DadosConsumidorCCD_Set("", "MARIA", "12345678000195");
  fdc_.DadosPDV_SetIdAplicativo("PDV 2.0", 7);
  CmdAbreCupom command;
  EXPECT_EQ(
      "CNPJ/CPF consumidor: 123.456.789-09\nNOME: JOSE\nENDERE\xC7O: AV BRASIL 1\n" + kRuleLine +
          "CNPJ/CPF consumidor: 12.345.678/0001-95\nNOME: MARIA\n" + kRuleLine + kRuleLine +
          "PDV 2.0\n" + kRuleLine,
      Output([&] {
        Bind(command);
        command.PrintConsumerId();
        command.PrintConsumerCCDId();
        command.PrintIdPafEcf();
      }));
}

class FooterTest : public FrameTest {
 protected:
  FooterTest() {
    // The key has 44 digits, and the 45 passed here counts the terminator too. In the footer it is
    // printed as four groups of 11, which with three blanks takes 47 of the 48 columns.
    fdc_.CFe_SetChaveDeBusca("35240312345678000195590000000420000421234560", 45);
  }
  static constexpr const char* kIdentification =
      "MARCA: VQ MOD: 7100 ECF-IF  VERS\xC3O: 01.00.00  \n"
      "ECF:   7 LJ:   12 OPR: ANA\n";
  static constexpr const char* kSerial = "FAB: VQ000000000000000042                    \n";
  // The coded grand total as the model writes it for a zero GT.
  std::string CodedGT() {
    // Room for a full line of 48 columns and its terminator.
    char gt[49] = {};
    fdc_.CodificacaoGT_GetGTcodificado(gt, sizeof(gt));
    return gt;
  }
};

TEST_F(FooterTest, ReplayedReceiptFooterGroupsTheKeyAndEndsWithFiveLineFeedsWithoutCut) {
  OwnModel own;
  CmdFechaCupom command;
  RtcAbsoluteTime end = At(10, 5, 9);
  // Read from the model instead of written out, so the expected line follows its length: the
  // blanks are 48 less the coded total less the 19 characters of the date. With the summer time
  // flag the date has 20 characters and there is one blank less.
  std::string gt = CodedGT();
  EXPECT_EQ(std::string(kIdentification) + gt + std::string(48 - gt.size() - 19, ' ') +
                "04/03/2024 10:05:09\n"
                "35240312345 67800019559 00000004200 00421234560\n" +
                kSerial + "\n\n\n\n\n",
            Output([&] { Bind(command, IT_DLL, end).PrintFooter(1, 1); }));

  // Summer time adds its flag; no key without a fiscal receipt.
  fdc_.Conf_SetHorarioVerao(1);
  std::string date = "04/03/2024 10:05:09";
  date += static_cast<char>(fdc_.Conf_GetFlagHorarioVerao());
  EXPECT_EQ(std::string(kIdentification) + gt + std::string(48 - gt.size() - 20, ' ') + date +
                "\n" + kSerial + "\n\n\n\n\n",
            Output([&] { Bind(command, IT_DLL, end).PrintFooter(0, 1); }));

  // Neither cut nor separator for a replayed or reprinted document; a live
  // one with corte 1 is cut.
  for (EInstanceType type : {IT_DLL, IT_REIMPRESSAO, IT_EXEC_NORMAL}) {
    RecordingPrinterDevice device;
    ScopedPrinterDevice installed(&device);
    Bind(command, type, end).PrintFooter(1, 1);
    bool cut = false;
    // A search for the name at position 0 tests the start of the call, since the recorded text
    // also carries the arguments.
    for (const std::string& call : device.calls) cut = cut || call.rfind("PaperCut", 0) == 0;
    EXPECT_EQ(type == IT_EXEC_NORMAL, cut) << "instance " << type;
    const char* last = type == IT_DLL ? "NewLine(5)" : type == IT_REIMPRESSAO ? "NewLine(1)"
                                                                            : "PaperCut(0,0)";
    EXPECT_EQ(last, device.calls.back()) << "instance " << type;
  }
}

TEST_F(FooterTest, ZeroEndTimePrintsTheClockAndKeepsIt) {
  // The clock is set to 5 March, while the fixture's times fall on 4 March, so a printed 05/03 can
  // only come from the clock.
  velqara::ScopedFixedClock clock(5, 3, 2024, 14, 7, 9);
  CmdFechaCupom command;
  std::string out = Output([&] { Bind(command, IT_DLL, RtcAbsoluteTime()).PrintFooter(0, 0); });
  EXPECT_NE(std::string::npos, out.find(" 05/03/2024 14:07:09\n")) << out;
  RtcAbsoluteTime expected;
  expected.Set(5, 3, 2024, 14, 7, 9);
  // The time read is stored in the command, so whatever asks for its end later gets the same
  // second that was printed.
  EXPECT_EQ(expected, command.GetExecEnd());
}

TEST_F(FooterTest, SignedDocumentPrintsTwoBarcodesAndTheBase64Line) {
  CmdFechaCupom command;
  char zero[32] = {};
  // The signature is 32 bytes long, which base64 turns into 43 characters and one "=".
  command.SetSignatureDoc(zero);
  RecordingPrinterDevice device;
  {
    ScopedPrinterDevice installed(&device);
    Bind(command, IT_DLL, At(10)).PrintFooter(0, 0);
  }
  const std::string digits(40, '0');
  const std::vector<std::string> head = {
      "CenterAlign",
      "SetBarcodeSize(24,2)",
      "SetBarcodeFont(0,4)",
      "PrintBarcode(8,40," + digits + ",0)",
      "PrintBarcode(8,40," + digits + ",0)",
      "Print(" + std::string(43, 'A') + "=)",
      "NewLine(1)",
      "LeftAlign"};
  // Only the first eight calls are compared; the ordinary footer follows them, and the return to
  // left alignment at the end of this block is needed for it.
  EXPECT_EQ(head, std::vector<std::string>(device.calls.begin(), device.calls.begin() + 8));
  // Position 0 shows that the barcodes leave nothing in the text and that the signature line comes
  // before the rest of the footer.
  EXPECT_EQ(0u, device.text.find(std::string(43, 'A') + "=\n"));
}

TEST(LogoFileTest, PathIsBuiltOnlyFromAShortNameOfLettersAndDigits) {
  // The folder prefix has 6 characters, so 13 are left for the name if the path is to stay within
  // 19. Separators, dots, blanks and percent signs are refused, which keeps a name from leaving
  // the folder or acting as a format.
  struct Case {
    const char* name;
    const char* path;  // null: refused
  } cases[] = {
      {"LOGO1", "\\LOGO\\LOGO1"},
      {"L234567890123", "\\LOGO\\L234567890123"},  // 19 characters
      {"L2345678901234", nullptr},                 // one too many
      {"", nullptr},
      {"L../X", nullptr},
      {"L%s%s%n", nullptr},
      {"L O", nullptr},
  };
  for (const Case& c : cases) {
    // Filled beforehand to prove that a refused name leaves the caller's buffer as it was, not
    // empty or half written.
    char path[kLogoPathSize] = "untouched";
    EXPECT_EQ(c.path != nullptr ? 1 : 0, LogoFilePath(c.name, path, sizeof(path))) << c.name;
    EXPECT_STREQ(c.path != nullptr ? c.path : "untouched", path) << c.name;
  }
  // The library has no journal-file service: the load fails, no logo.
  EXPECT_EQ(0, RecoverBitmapFromMFD("LOGO1"));
  EXPECT_EQ(0, RecoverBitmapFromMFD("L/../../etc"));
}

TEST(LogoFileTest, ContentShorterThanItsDeclaredPictureIsRefused) {
  BitmapStatic* store = BitmapStatic::getInstance();
  // The content is the width, a blank, the height, a blank and then the packed pixels. A 16 x 2
  // picture needs 32 bits, or 4 bytes: a fifth byte is accepted, three are too few. The width of
  // eleven digits does not fit a 32-bit integer and is refused too.
  struct Case {
    std::string content;
    int result;
  } cases[] = {
      {"16 2 " + std::string(4, '\xAA'), 1},
      {"16 2 " + std::string(5, '\xAA'), 1},
      {"16 2 " + std::string(3, '\xAA'), 0},  // 4 bytes declared
      {"16 2" + std::string(4, '\xAA'), 0},   // no second blank
      {"16 x " + std::string(4, '\xAA'), 0},
      {"0 2 " + std::string(4, '\xAA'), 0},
      {"99999999999 1 ", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    // Emptied before each load, so that IsValid() speaks of this case and not of a picture left by
    // the one before.
    store->SetBitmap(0, 0, nullptr);
    EXPECT_EQ(c.result, LoadLogoImage(c.content.data(), static_cast<int>(c.content.size())))
        << c.content;
    EXPECT_EQ(c.result == 1, store->IsValid());
    if (c.result == 1) {
      EXPECT_EQ(16, store->GetWidth());
      EXPECT_EQ(0xAA, store->GetPixelsX(0, 1));
    }
  }
  // The store is shared by the whole process; emptying it keeps the last picture out of the tests
  // that follow.
  store->SetBitmap(0, 0, nullptr);
}

TEST(StripeTest, ColumnsOfThreeBytesTopPixelInBitSeven) {
  // Pixels are packed row after row without padding, so 2 x 24 takes 48 bits. The 0x40 in the
  // third byte is bit 17 counted from the left: 17 = 8 x 2 + 1, row 8 and column 1. In the output
  // each column takes three bytes from top to bottom, so row 8 becomes the top bit of the second
  // byte of column 1, the fifth byte overall.
  uint8_t data[6] = {0x80, 0x00, 0x40, 0x00, 0x00, 0x00};  // 2 x 24: (0,0) and (1,8)
  Bitmap bitmap;
  bitmap.SetBitmap(2, 24, data);
  unsigned char out[6] = {};
  EXPECT_EQ(0, Bitmap2Graphics24(&bitmap, 0, out, sizeof(out)));
  const unsigned char expected[6] = {0x80, 0x00, 0x00, 0x00, 0x80, 0x00};
  EXPECT_EQ(0, memcmp(expected, out, 6));
  // Two columns need 6 bytes, and a buffer of 5 is refused with a code different from the one for
  // a null argument.
  EXPECT_EQ(-12, Bitmap2Graphics24(&bitmap, 0, out, 5));
  EXPECT_EQ(-22, Bitmap2Graphics24(nullptr, 0, out, 6));
  EXPECT_EQ(-22, Bitmap2Graphics24(&bitmap, 0, nullptr, 6));
}

TEST_F(FrameTest, FiscalMemoryHeaderAndFooterPrintNothingWithoutRegisters) {
  CmdAbreCupom command;
  // Neither function is expected to return -1 here, so a value left by a lambda that did not run
  // cannot pass for the 0 expected.
  int header = -1;
  int footer = -1;
  std::string out = Output([&] {
    Bind(command);
    header = command.PrintCabecalhoFromMF();
    footer = command.PrintFooterFromMF();
  });
  EXPECT_EQ(0, header);
  EXPECT_EQ(0, footer);
  EXPECT_EQ(kRuleLine, out);  // the footer's opening rule only
}

}  // namespace

namespace {

// The header and footer read from a fiscal memory whose registers the
// model stored.
class FiscalMemoryFrameTest : public FrameTest {
 protected:
  FiscalMemoryFrameTest() : install_(&fs_) {}
  // The memory file system has to be in place before the fiscal memory is loaded, since the load
  // goes to a file by name. A failed assertion here keeps the test body from running on a memory
  // that is not there.
  void SetUp() override {
    ASSERT_TRUE(install_.installed());
    ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
    ModeManagerRecord().m_Causes = 0;
  }
  // Runs before the members are destroyed, so the fiscal memory is released while its file system
  // is still installed.
  void TearDown() override { m_MFManager.MFFree(); }

  // Declared before install_, which receives its address: it is built first and destroyed last.
  velqara::MemoryFileSystem fs_;
  velqara::ScopedMemoryFileSystem install_;
};

TEST_F(FiscalMemoryFrameTest, HeaderAndFooterFromTheLastRegisters) {
  ProgramTaxpayer("123456789012", "");
  ASSERT_FALSE(fdc_.DadosContribuinte_MFStore(1) < 0);
  ASSERT_FALSE(fdc_.DadosECF_MFStore() < 0);
  ASSERT_FALSE(fdc_.SB_MFStore() < 0);
  // Exactly one register shows that the memory began empty and that the store above wrote it, so
  // the last register read by the frame is this one.
  ASSERT_EQ(1, fdc_.DadosECF_MFGetRegistersCount());
  // The software register holds the firmware's own version.
  MFSoftwareBasico software;
  // Registers are numbered from zero, so the last is the count less one.
  ASSERT_EQ(0, fdc_.SB_MFLoad(&software, fdc_.SB_MFGetRegistersCount() - 1));
  // The expected text takes the version from the register, because the 01.00.00 set by the fixture
  // is not what was stored.
  const std::string version = software.Get_VersaoSB();
  CmdAbreCupom command;
  int header = -1;
  int footer = -1;
  std::string gt;
  {
    char text[49] = {};
    fdc_.CodificacaoGT_GetGTcodificado(text, sizeof(text));
    gt = text;
  }
  std::string out = Output([&] {
    Bind(command, IT_DLL, At(18, 30));
    header = command.PrintCabecalhoFromMF();
    footer = command.PrintFooterFromMF();
  });
  EXPECT_EQ(1, header);
  EXPECT_EQ(1, footer);
  // The first rule closes the header and the second opens the footer. The names and the address
  // are not printed, the empty IM has no line, and the ECF, LJ and OPR fields stay blank although
  // the model holds 7, 12 and ANA. After the serial line there are three line feeds, where the
  // footer of a replayed document has five.
  EXPECT_EQ("CNPJ:12.345.678/0001-95\nIE:123456789012\n" + kRuleLine + kRuleLine +
                "MARCA: VQ                              MOD: 7100\n"
                "ECF-IF  VERS\xC3O: " + version + "  ECF:      LJ:    \n"
                "OPR: \n" +
                gt + std::string(48 - gt.size() - 19, ' ') + "04/03/2024 18:30:00\n" +
                "FAB: VQ000000000000000042                    \n\n\n\n",
            out);
}

}  // namespace
