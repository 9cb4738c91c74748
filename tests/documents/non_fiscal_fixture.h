// Documents that are not sale receipts, replayed and printed as the text
// second copy prints them: the frame they share (header of the fixture's
// taxpayer, footer of a non-fiscal document) and the commands that build
// vouchers and management reports.
#ifndef VELQARA_TESTS_DOCUMENTS_NON_FISCAL_FIXTURE_H_
#define VELQARA_TESTS_DOCUMENTS_NON_FISCAL_FIXTURE_H_

#include <string.h>

#include <string>

#include "document_fixture.h"

class NonFiscalDocumentTest : public DocumentTest {
 protected:
  static constexpr const char* kHeader =
      "MERCADO BOM PRECO LTDA\nBOM PRECO\nRUA DAS FLORES 10\n"
      "CNPJ:                    IE:              IM:\n"
      "------------------------------------------------\n";
  static constexpr const char* kNotFiscal = "N\xC3O \xC9 DOCUMENTO FISCAL\n";

  NonFiscalDocumentTest() {
    fdc_.Contador_Set(COUNTER_COO, 41);
    fdc_.Contador_Set(COUNTER_GNF, 7);
    OpenDay();
  }

  // The end of a non-fiscal document closed at `date`: the rule of the
  // (absent) application identification, the printer's lines, the coded
  // grand total with the date, the serial and the five line feeds between
  // documents.
  std::string Footer(const std::string& date) {
    char gt[49] = {};
    fdc_.CodificacaoGT_GetGTcodificado(gt, sizeof(gt));
    return std::string(kRule) +
           "MARCA: VQ MOD: 7100 ECF-IF  VERS\xC3O: 01.00.00  \n"
           "ECF:   7 LJ:   12 OPR: ANA\n" +
           gt + std::string(48 - strlen(gt) - date.size(), ' ') + date + "\n" +
           "FAB: VQ000000000000000042                    \n\n\n\n\n\n";
  }

  // A closed receipt (COO 42) of 30,00 paid by card: one payment record of
  // `instalments`, or two of 15,00 with 3 and 2.
  void SellByCard(int instalments, bool two_payments = false) {
    OpenReceipt();
    ASSERT_EQ(1, Sell("T", 1, 1000, 3000));
    if (two_payments) {
      ASSERT_EQ(1, Pay(2, "15,00", 3));
      ASSERT_EQ(1, Pay(2, "15,00", 2));
    } else {
      ASSERT_EQ(1, Pay(2, "30,00", instalments));
    }
    Close();
  }

  // The paper cuts among the calls a recording device took.
  static int Cuts(const velqara_test::RecordingPrinterDevice& device) {
    int cuts = 0;
    for (const std::string& call : device.calls) cuts += call.rfind("PaperCut", 0) == 0 ? 1 : 0;
    return cuts;
  }

  void Text(const char* text, RtcAbsoluteTime when) {
    CmdImprimeCCDGerencial block;
    memcpy(block.m_cTexto, text, strlen(text));
    block.m_iTamanhoTexto = static_cast<int>(strlen(text));
    Replay(block, when);
  }

  void CloseDocument(RtcAbsoluteTime when) {
    CmdFechaCCDGerencial close;
    Replay(close, when);
  }
};

#endif  // VELQARA_TESTS_DOCUMENTS_NON_FISCAL_FIXTURE_H_
