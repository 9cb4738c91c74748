// A receipt for the CF-e XML documents, made the way the journal replay
// makes it: the commands' fiscal effects run on a model of the test's own
// (taxpayer, printer and application data programmed first), then the
// generator writes the documents of that receipt.
#ifndef VELQARA_TESTS_REPORTS_CFE_RECEIPT_FIXTURE_H_
#define VELQARA_TESTS_REPORTS_CFE_RECEIPT_FIXTURE_H_

#include <string.h>

#include <string>
#include <vector>

#include "cfe/cfe_controller.h"
#include "fiscal/fiscal_effects_fixture.h"

class CFeReceiptTest : public FiscalEffectsTest {
 protected:
  // The CF-e detail of one sold item.
  struct Detail {
    const char* descricao;
    const char* cst;        // "" lets the sale take the totalizer's
    const char* csosn;
    const char* municipio;  // "" for none
    const char* inf_ad_prod;
  };

  CFeReceiptTest() {
    fdc_.ProgramaCnpjIeIm("11222333000181", "111222333444", "98765", "SP", "AAA");
    fdc_.DadosContribuinte_SetInfo("RUA DAS FLORES, 10", "MERCADO SOL & LUA", "SOL");
    fdc_.DadosECF_SetMarca("VELQ");
    fdc_.DadosECF_SetModelo("VQ7100RXSZ II");
    fdc_.DadosECF_SetTipoECF("ECF-IF");
    fdc_.DadosECF_SetVersaoSB("01.00.02", 8);
    fdc_.DadosPDV_SetIdAplicativo("PAF<1>", 6);
  }

  // Opens a receipt for a consumer document (CPF or CNPJ) and name.
  void OpenFor(const char* document, const char* name, RtcAbsoluteTime when = At(10)) {
    CmdAbreCupom open;
    strcpy(open.m_cCPF, document);
    strcpy(open.m_cNomeCliente, name);
    strcpy(open.m_cEndereco, "AV. BRASIL, 500");
    ASSERT_EQ(1, Run(open, when));
  }

  // Sells one detailed item on T01 (ICMS 18%) or, with icms 0, on S03.
  BOOL SellDetailed(const Detail& d, uint32_t quantity = 1000, uint32_t price = 1000,
                    BOOL icms = 1) {
    CmdVendeItemDetalhado item;
    FillItem(&item, icms ? "T" : "S", icms ? 1 : 3, quantity, price, 2, 'A', icms);
    strcpy(item.m_cDescricao, d.descricao);
    strcpy(item.m_CodEAN13, "7891234567895");
    strcpy(item.m_NCM, "22021000");
    strcpy(item.m_CFOP, "5102");
    strcpy(item.m_InfAdProd, d.inf_ad_prod);
    strcpy(item.m_Orig, "0");
    strcpy(item.m_CST_ICMS, d.cst);
    strcpy(item.m_CSOSN, d.csosn);
    strcpy(item.m_cMUNFG, d.municipio);
    strcpy(item.m_cNatOp, "01");
    strcpy(item.m_indIncFisc, "1");
    return Run(item, At(10, 1));
  }

  // A payment in means 1 (cash) or 2 (card) with the CF-e payment code.
  BOOL PayCFe(int means, const char* amount, int code) {
    CmdEfetuaPagamento pay;
    pay.m_iIndicePagto = means;
    pay.m_Valor = Money(amount);
    pay.m_iCodMeioPagtoCFe = code;
    return Run(pay, At(10, 2));
  }

  // Closes the receipt with a promotional message.
  void CloseWith(const char* message) {
    CmdFechaCupom close;
    strcpy(reinterpret_cast<char*>(close.m_cMsgPromocional), message);
    close.m_iTamanhoMsgPromocional = static_cast<int>(strlen(message));
    ASSERT_EQ(1, Run(close, At(10, 3)));
  }

  // The sample receipt: a consumer with a CPF, an ICMS item on T01 (CST from
  // the totalizer, no municipality) and an ISSQN item (no CST), paid in
  // cash and by credit card, closed with a message to escape.
  void SampleReceipt() {
    OpenDay();
    OpenFor("12345678909", "JOSE");
    ASSERT_EQ(1, SellDetailed({"CAFE & LEITE", "", "", "", "GELADO"}));
    ASSERT_EQ(1, SellDetailed({"CORTE", "", "", "3550308", ""}, 2500, 1250, 0));
    ASSERT_EQ(1, PayCFe(1, "10,00", 1));
    ASSERT_EQ(1, PayCFe(2, "31,25", 3));
    CloseWith("OBRIGADO \"VOLTE\" SEMPRE");
  }

  // Every piece of the sale document with the given signature (null for
  // none); the pieces' count in *pieces. Empty when a call fails.
  std::string SaleDocument(const unsigned char* signature = nullptr, int* pieces = nullptr,
                           int* result = nullptr) {
    CFeController cfe;
    cfe.Init(1);
    std::vector<char> buffer(kCFeBufferSize);
    std::string text;
    int more = 0;
    int count = 0;
    int answer = 0;
    do {
      answer = cfe.GetXmlCFeNormalDLL(&fdc_, buffer.data(), kCFeBufferSize,
                                      const_cast<unsigned char*>(signature),
                                      signature ? 128 : 0, &more);
      text += buffer.data();
      ++count;
    } while (answer == 1 && more == 1);
    if (pieces) *pieces = count;
    if (result) *result = answer;
    return text;
  }

  // The pieces of the sale document as the library writes them (no
  // signature); the last call's answer in *result.
  std::vector<std::string> SalePieces(int* result = nullptr) {
    CFeController cfe;
    cfe.Init(1);
    std::vector<char> buffer(kCFeBufferSize);
    std::vector<std::string> pieces;
    int more = 0;
    int answer = 0;
    do {
      answer = cfe.GetXmlCFeNormalDLL(&fdc_, buffer.data(), kCFeBufferSize, nullptr, 0, &more);
      pieces.push_back(buffer.data());
    } while (answer == 1 && more == 1);
    if (result) *result = answer;
    return pieces;
  }

  std::string CancellationDocument(const unsigned char* signature = nullptr) {
    CFeController cfe;
    cfe.Init(1);
    std::vector<char> buffer(kCFeBufferSize);
    if (cfe.GetXmlCFeCancelamentoDLL(&fdc_, buffer.data(), kCFeBufferSize,
                                     const_cast<unsigned char*>(signature),
                                     signature ? 128 : 0) != 1) {
      return std::string();
    }
    return buffer.data();
  }
};

#endif  // VELQARA_TESTS_REPORTS_CFE_RECEIPT_FIXTURE_H_
