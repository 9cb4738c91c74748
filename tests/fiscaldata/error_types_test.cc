/*
 * Pins what ErrorTypeMessages::getError answers: the exact bytes for chosen codes, the codes whose
 * texts coincide, and a sweep over codes 1 to 149. The tests share no state and need no order,
 * since each one only calls the static lookup and compares what it returns.
 */
#include "fiscaldata/error_types.h"

#include <string.h>

#include <set>
#include <string>

#include "gtest/gtest.h"

namespace {

TEST(ErrorTypeMessagesTest, TextsAreTheWindows1252Bytes) {
  struct Case {
    // An int rather than EErrorType, so that -1 and 150 can sit in the table and be cast at the
    // call.
    int code;
    const char* text;
  };
  const Case cases[] = {
      {ERR_NO_ERROR, "Comando OK"},
      {ERR_UNKNOWN, "Erro desconhecido."},
      {ERR_PAR_INVALIDO, "Erro desconhecido."},  // no row of its own
      {-1, "Erro desconhecido."},
      {150, "Erro desconhecido."},
      {ERR_PRT_CHECKSUM_INVALIDO, "Checksum Invalido"},
      {ERR_CF_CF_ABERTO, "Comando n\xE3o pode ser executado pois o Cupom esta aberto"},
      {ERR_INT_NS_MF_DIF_MFD, "Mumero de S\xE9rie gravado na MF \xE9 diferente da MFD"},
      {ERR_REL_ALT_NAO_PERMITIDA, "ALtera\xE7\xE3o no rel\xF3gio n\xE3o permitida"},
      {ERR_PRG_IALIQ_ICMS_JA_EXISTE, "\xCDndice de Aliquota de ICMS j\xE1 existente"},
      {ERR_MBD_WRITE_ERROR, "MC_MBD_MF_MFD_WRITE_ERROR"},
      {ERR_DETALHE_FABRICANTE, "Offset para detalhes do fabricante"},
      {ERR_SEM_CF_NA_FAIXA_DE_BUSCA,
       "N\xE3o h\xE1 cupom fiscal dispon\xEDveis dentro dos par\xE2metros informados"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.text, ErrorTypeMessages::getError(static_cast<EErrorType>(c.code)))
        << c.code;
  }
}

TEST(ErrorTypeMessagesTest, NeighbouringRefusalsDifferOnlyInTheirDocument) {
  EXPECT_STREQ("A quantidade m\xE1xima de itens no cupom foi atingida",
               ErrorTypeMessages::getError(ERR_CF_MAX_ITENS));
  EXPECT_STREQ("A quantidade m\xE1xima de itens no CNF foi atingida",
               ErrorTypeMessages::getError(ERR_CNF_MAX_ITENS));
  EXPECT_STREQ(ErrorTypeMessages::getError(ERR_CUPOM_FECHADO),
               ErrorTypeMessages::getError(ERR_REPOUSO_CUPOM_FECHADO));
  EXPECT_STREQ(ErrorTypeMessages::getError(ERR_CF_NAO_PAGO),
               ErrorTypeMessages::getError(ERR_CNF_NAO_PAGO));
  EXPECT_STREQ(ErrorTypeMessages::getError(ERR_CF_CDC_ABERTO),
               ErrorTypeMessages::getError(ERR_GER_CDC_ABERTO));
}

TEST(ErrorTypeMessagesTest, EveryCodeButOneHasItsOwnRow) {
  // Kept as a pointer: EXPECT_EQ and EXPECT_NE on two const char* compare addresses, so the sweep
  // tells the fallback string itself from a row, whatever the wording.
  const char* unknown = ErrorTypeMessages::getError(ERR_UNKNOWN);
  std::set<std::string> texts;
  for (int code = 1; code <= 149; ++code) {
    const char* text = ErrorTypeMessages::getError(static_cast<EErrorType>(code));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(nullptr, strchr(text, '\n'));
    if (code == ERR_PAR_INVALIDO) {
      EXPECT_EQ(unknown, text);
    } else {
      EXPECT_NE(unknown, text) << code;
      // ERR_PAR_INVALIDO stays out, so 148 of the 149 codes insert a text. The 134 distinct ones
      // expected below mean that 14 insertions repeat an earlier text; adding or rewording a row
      // can move that number.
      texts.insert(text);
    }
  }
  // Rows share texts only where the refusal is the same for another document.
  EXPECT_EQ(134u, texts.size());
}

}  // namespace
