// Printed command names: the enumerator's name after "\n\r", the special
// text of the fiscal-memory reading, and the default text of codes without
// a name.

#include "commands/command_codes.h"

#include <string.h>

#include <string>

#include "gtest/gtest.h"

namespace {

std::string NameOf(int code) {
  char buffer[kCmdNameBufferSize];
  // The fill holds no zero byte, so the returned text ends where PrintCmdName put its own
  // terminator, and a missing one shows up as trailing x characters.
  memset(buffer, 'x', sizeof(buffer));
  PrintCmdName(static_cast<EEscCmd>(code), buffer);
  return buffer;
}

TEST(CommandCodesTest, NamesByCode) {
  // The rows cover three forms: name after "\n\r", the reading with "\n\r" doubled in front and
  // repeated behind, and the default text with the number in decimal. The smallest int is written
  // as -2147483647 - 1 because 2147483648 does not fit an int literal.
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {CMD_UNKNOWN, "\n\rCMD_UNKNOWN"},
      {CMD_SYNC, "\n\rCMD_SYNC"},
      {CMD_STATUS, "\n\rCMD_STATUS"},
      {CMD_ABRE_CUPOM, "\n\rCMD_ABRE_CUPOM"},
      {CMD_LEITURA_MF, "\n\r\n\rCMD_LEITURA_MF\n\r"},
      {CMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO, "\n\rCMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO"},
      {CMD_PROGRAMA_ENDERECO_TRANS_ELETRONICA, "\n\rCMD_PROGRAMA_ENDERECO_TRANS_ELETRONICA"},
      {CMD_AUTENTICACAO, "\n\rCMD_AUTENTICACAO"},
      {CMD_UPLOAD_SB, "\n\rCMD_UPLOAD_SB"},
      {CMD_ALTERA_VERSAO_SB_INTERNO, "\n\rCMD_ALTERA_VERSAO_SB_INTERNO"},
      {CMD_TEST_MF_MFD_READ_WRITE, "\n\rCMD_TEST_MF_MFD_READ_WRITE"},
      {CMD_TESTE_DE_GUILHOTINA, "\n\rCMD_TESTE_DE_GUILHOTINA"},
      // Enumerators that print the default text.
      {CMD_LEITURA_CUPOM_FISCAL_XML, "\n\rcmd_default(150),"},
      {CMD_PROGRAMA_PARAMETROS_DEFAULT_CFE, "\n\rcmd_default(156),"},
      {CMD_VENDE_ITEM_DETALHADO, "\n\rcmd_default(157),"},
      {CMD_PROGRAMA_CORTE_PAPER_BACK, "\n\rcmd_default(287),"},
      {CMD_ERRO_RECUPERANDO_FISCALDATA_MFD, "\n\rcmd_default(288),"},
      {CMD_PROGRAMA_UF_ALIQUOTA, "\n\rcmd_default(299),"},
      {CMD_RETORNA_UF_ALIQUOTA, "\n\rcmd_default(300),"},
      // Codes without a command.
      {32, "\n\rcmd_default(32),"},
      {255, "\n\rcmd_default(255),"},
      {277, "\n\rcmd_default(277),"},
      {301, "\n\rcmd_default(301),"},
      {-3, "\n\rcmd_default(-3),"},
      {-2147483647 - 1, "\n\rcmd_default(-2147483648),"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, NameOf(c.code)) << c.code;
  // Two control characters and 38 letters and underscores make 40.
  EXPECT_EQ(40u, NameOf(CMD_PROGRAMA_ENDERECO_TRANS_ELETRONICA).size());
}

TEST(CommandCodesTest, EveryNameFitsTheCallersBuffer) {
  size_t longest = 0;
  int named = 0;
  // The range reaches well past both ends of the named codes, so a name added outside the known
  // groups changes the count below.
  for (int code = -400; code <= 700; ++code) {
    std::string text = NameOf(code);
    // Strictly less, because the terminator needs a byte too.
    ASSERT_LT(text.size(), static_cast<size_t>(kCmdNameBufferSize)) << code;
    // The default text is in lower case and does not match the prefix. CMD_LEITURA_MF starts with
    // "\n\r\n\r", so it would be missed without the second test.
    if (text.compare(0, 5, "\n\rCMD") == 0 || code == CMD_LEITURA_MF) {
      ++named;
      longest = text.size() > longest ? text.size() : longest;
    }
  }
  // The terminals of the sum below are group sizes: -2 to 31 is 34 codes, 256 to 276 is 21, and
  // the total is 103.
  EXPECT_EQ(40u, longest);
  // -2 to 31, 35, 70-72, 80-86, 89-95, 98, 100-105, 147, 149, 153-155,
  // 256-276, 278-283, 285, 286 and 289-298.
  EXPECT_EQ(34 + 1 + 3 + 7 + 7 + 1 + 6 + 2 + 3 + 21 + 6 + 2 + 10, named);
}

}  // namespace
