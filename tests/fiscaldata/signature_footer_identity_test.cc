/*
 * Checks that the XML signature footer carries the printer data held by the live model. The test
 * fills a controller with identification fields and taxpayer numbers under a fixed clock.
 * CSignature then writes the footer for an all-zero digest, and the text is searched for those
 * same values.
 */
#include <string.h>

#include <memory>
#include <string>

#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/live_model_guard.h"
#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "platform/host/host_board.h"
#include "platform/host/host_env.h"
#include "platform/services/signature.h"

namespace velqara {
namespace {

TEST(SignatureFooterIdentityTest, FooterNamesThePrinterOfTheLiveModel) {
  OwnModel own;
  velqara_test::LiveModelGuard guard;
  ScopedFixedClock clock(5, 3, 2024, 14, 7, 9);
  FiscalDataController fd;
  fd.Init(nullptr);
  fd.DadosECF_SetModelo("VQ7100RXSZ          ");
  fd.DadosECF_SetTipoECF("ECF-IF ");
  fd.DadosECF_SetNrFabrECF("VQ000000000000000001");
  fd.DadosECF_SetVersaoSB("01.00.07", 8);
  fd.ProgramaCnpjIeIm("12345678000195", "111222333444", "98765", "SP", "000");

  // With this board field cleared, the footer has to take the values set on fd above.
  velqara::ChangeBoard(&velqara::Board::footer_identity, nullptr);
  char xml[4096] = "";
  unsigned char md5[16] = {};
  EXPECT_EQ(0, CSignature::FileXML("MF", md5, xml));  // no chip: unsigned
  std::string text(xml);
  const char* lines[] = {
      "         <Modelo>VQ7100RXSZ          </Modelo>\n",
      "         <Tipo>ECF-IF </Tipo>\n",
      "         <Fab>VQ000000000000000001</Fab>\n",
      "         <VersaoSB>01.00.07</VersaoSB>\n",
      "         <CNPJ>12345678000195</CNPJ>\n",
      "         <IE>111222333444</IE>\n",
      "         <IM>98765</IM>\n",
      "     <Assinatura></Assinatura>\n</AssinaturaDigital>\n",
  };
  // Each line is searched on its own, so their order is not checked, but the indentation and the
  // padding spaces of Modelo are.
  for (const char* line : lines)
    EXPECT_NE(std::string::npos, text.find(line)) << line;
}

}  // namespace
}  // namespace velqara
