// The rows that replayed receipts, their items, adjustments, payments and
// closings write into the report database.
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "db_logger_fixture.h"
#include "foundation/fiscal_values.h"
#include "gtest/gtest.h"
#include "replay/cvelqara.h"

namespace {

// Builds replay commands with Make(), calls DBLogger() on them and compares the rows left in the
// database with '|'-joined text read by Row() and Rows(). Before a command is logged, the state it
// depends on is put into fd_ (open document, counters, items, discounts), because DBLogger()
// combines that state with the command's own fields. The order is therefore fixed: set fd_, log
// the opening so that a row exists, log items or payments, then the closing or cancellation that
// updates them. Apostrophes run through many of the inputs, since the columns treat them
// differently: kept, dropped, or replaced by a backquote or a space.
TEST_F(DbLoggerTest, ReceiptOpeningTakesTheNextCrzAndCleansOnlyTheAddress) {
  OwnModel own;
  // The counter is left at 41 and the row must show 42: an opening records the CRZ one above the
  // counter, while the CCF of 7 is stored unchanged.
  fd_.Contador_Set(COUNTER_CRZ, 41);
  fd_.Contador_Set(COUNTER_CCF, 7);
  Open(CUPOM_FISCAL, 100);
  auto open = Make<CmdAbreCupom>();
  Put(open->m_cCPF, "12345678909");
  Put(open->m_cNomeCliente, "JOAO D'AVILA");
  Put(open->m_cEndereco, "Rua D'Ajuda, 10");
  EXPECT_EQ(1, open->DBLogger(db()));
  EXPECT_EQ(
      "100|7|42|2023-11-14 22:13:20|12345678909|JOAO D'AVILA|Rua DAjuda, "
      "10|N|N|0.0",
      Row("SELECT cont_coo, cont_ccf, cont_crz, data_hora_emissao, "
          "cpf_cnpj_consumidor, nome_consumidor, endereco_consumidor, "
          "id_cancelado, id_cupom_adicional, valor_total FROM cupom_fiscal"));

  // A plain item's quotes become '`'; a detailed item keeps its text.
  Sell(1000, 500);
  // The replacement is made in the command's own buffer, not just in the stored text: m_cDescricao
  // itself reads with backquotes after DBLogger(), so code that uses the command afterwards sees
  // the changed description.
  auto plain = Make<CmdVendeItem>();
  Put(plain->m_cDescricao, "COPO 7'' PL");
  Put(plain->m_sSitTrib.m_cTipo, "F");
  plain->m_sSitTrib.m_iIndice = 1;
  EXPECT_EQ(1, plain->DBLogger(db()));
  EXPECT_STREQ("COPO 7`` PL", plain->m_cDescricao);
  Sell(1000, 500);
  auto detailed = Make<CmdVendeItemDetalhado>();
  Put(detailed->m_cDescricao, "COPO 7'' PL");
  Put(detailed->m_cCodigo, "A'1");
  Put(detailed->m_sSitTrib.m_cTipo, "F");
  detailed->m_sSitTrib.m_iIndice = 1;
  EXPECT_EQ(1, detailed->DBLogger(db()));
  EXPECT_EQ((std::vector<std::string>{"1|100||COPO 7`` PL",
                                      "2|100|A'1|COPO 7'' PL"}),
            Rows("SELECT seq_item, cont_coo, cod_item, descricao FROM "
                 "item_cupom_fiscal ORDER BY seq_item"));
}

// Unlike the opening of a receipt, a reading stores the CRZ counter as it stands, 41 as 41, and a
// counter still at 0 is stored as 1. The COO also comes from the counters, as the command is given
// none.
TEST_F(DbLoggerTest, OtherDocumentsTakeTheCurrentCrzOrOne) {
  OwnModel own;
  struct Case {
    int crz;
    int coo;
    const char* row;
  } const cases[] = {
      {41, 200, "200|1|41|LX"},
      {0, 201, "201|1|1|LX"},
  };
  for (const Case& c : cases) {
    fd_.Contador_Set(COUNTER_CRZ, static_cast<uint32_t>(c.crz));
    fd_.Contador_Set(COUNTER_COO, static_cast<uint32_t>(c.coo));
    auto reading = Make<CmdLeituraX>();
    reading->m_eMidia = IMPRESSAO;
    EXPECT_EQ(1, reading->DBLogger(db()));
    std::string sql = "SELECT cont_coo, num_ecf, cont_crz, id_tipo_documento "
                      "FROM outros_documentos WHERE cont_coo = " +
                      std::to_string(c.coo);
    EXPECT_EQ(c.row, Row(sql.c_str()));
  }
}

// Quantity and price are integers with three implied decimals. The first case is 1500 x 823, that
// is 1.5 x 0.823 = 1.2345, stored as 1.23 while quantity and price keep their decimals. For T and
// S the rate name is a two-digit index, the kind and the percentage (01T18.00); for F and FS it is
// just the kind and the index (F1, FS2).
TEST_F(DbLoggerTest, ItemValuesKeepTheirDecimalsAndTotalsAreCutToCents) {
  OwnModel own;
  struct Case {
    uint32_t quantity;  // 3 decimals
    uint32_t price;     // 3 decimals
    const char* kind;
    int index;
    const char* row;  // quantity, unit value, total, rate name
  } const cases[] = {
      {1500, 823, "T", 1, "real|1.5|0.823|1.23|01T18.00"},
      {2000, 10000, "T", 2, "real|2.0|10.0|20.0|02T07.00"},
      {1000, 10000, "S", 3, "real|1.0|10.0|10.0|03S05.00"},
      {1000, 10000, "F", 1, "real|1.0|10.0|10.0|F1"},
      {1000, 10000, "FS", 2, "real|1.0|10.0|10.0|FS2"},
  };
  Open(CUPOM_FISCAL, 300);
  int n = 0;
  for (const Case& c : cases) {
    // The sale has to be in fd_ before the command is logged: the command below is given only the
    // numbers of decimals, so the quantity and the price can come from nowhere else.
    ASSERT_EQ(1, fd_.Cupom_InsereVendaItemCF("1", "KG", 'A', c.quantity, 3,
                                             c.price, 3, 0, 0));
    auto item = Make<CmdVendeItem>();
    Put(item->m_sSitTrib.m_cTipo, c.kind);
    item->m_sSitTrib.m_iIndice = c.index;
    item->m_iCasasQuant = 3;
    item->m_iCasasValor = 3;
    item->m_cTipoCalculo = 'A';
    EXPECT_EQ(1, item->DBLogger(db()));
    // Items are numbered in the order they were sold within the receipt, so n equals the seq_item
    // of the row just written and selects it alone.
    ++n;
    std::string sql =
        "SELECT typeof(quantidade), quantidade, valor_unitario, valor_total, "
        "aliquota FROM item_cupom_fiscal WHERE seq_item = " +
        std::to_string(n);
    EXPECT_EQ(c.row, Row(sql.c_str())) << c.kind << c.index;
  }
  EXPECT_EQ("3|3|A|N", Row("SELECT casas_decimais_quantidade, "
                           "casas_decimais_valor, id_arred_trunc_valor, "
                           "id_cancelado FROM item_cupom_fiscal LIMIT 1"));
}

// The document is taken from the message only when the label is followed by at most one space and
// then by a complete number, whose punctuation is removed: 123.456.789-09 becomes 12345678909.
// Text after the number does no harm. One digit short, two spaces or no label at all leaves the
// document given at the opening, 99999999999.
TEST_F(DbLoggerTest, ClosingTakesTheConsumerDocumentFromTheMessage) {
  struct Case {
    const char* message;
    const char* document;
  } const cases[] = {
      {"OBRIGADO CNPJ/CPF consumidor: 123.456.789-09", "12345678909"},
      {"CNPJ/CPF consumidor:12.345.678/0001-95 VOLTE", "12345678000195"},
      {"CNPJ/CPF consumidor: 123.456.789-0", "99999999999"},
      {"CNPJ/CPF consumidor:  12345678909", "99999999999"},
      {"VOLTE D'NOVO", "99999999999"},
  };
  int coo = 400;
  for (const Case& c : cases) {
    // A new COO for each case, 401 to 405, gives it a receipt of its own, so a document found in
    // one message cannot show up in the next row.
    Open(CUPOM_FISCAL, ++coo);
    auto open = Make<CmdAbreCupom>();
    Put(open->m_cCPF, "99999999999");
    ASSERT_EQ(1, open->DBLogger(db()));
    auto close = Make<CmdFechaCupom>();
    Put(close->m_cMsgPromocional, c.message);
    EXPECT_EQ(1, close->DBLogger(db()));
    std::string sql =
        "SELECT cpf_cnpj_consumidor FROM cupom_fiscal WHERE cont_coo = " +
        std::to_string(coo);
    EXPECT_EQ(c.document, Row(sql.c_str())) << c.message;
  }
  // COO 405 is the fifth case, VOLTE D'NOVO: in the closing message an apostrophe becomes one
  // space. Only the length of the signature is compared, not its text.
  EXPECT_EQ("VOLTE D NOVO|N|44",
            Row("SELECT texto_suplementar, id_cupom_adicional, "
                "length(assinatura_documento) FROM cupom_fiscal "
                "WHERE cont_coo = 405"));
}

TEST_F(DbLoggerTest, ClosingWithAnAdditionalReceiptIsRecorded) {
  OwnModel own;
  Open(CUPOM_FISCAL, 500);
  // The 11 is the length of the text, quotes included. Both quotes come back as spaces, which is
  // why the expected text has two spaces on either side of the X.
  fd_.DadosPDV_SetIdAplicativo("APP 'X' 1.0", 11);
  auto open = Make<CmdAbreCupom>();
  ASSERT_EQ(1, open->DBLogger(db()));
  // The quantity has three implied decimals and the price two, so this is 1.000 x 12.34 = 12.34,
  // expected both as subtotal and as total.
  Sell(1000, 1234);
  auto close = Make<CmdFechaCupom>();
  close->m_bImprimeCupomAdicional = 1;
  EXPECT_EQ(1, close->DBLogger(db()));
  EXPECT_EQ("S|12.34|12.34|APP  X  1.0",
            Row("SELECT id_cupom_adicional, valor_subtotal, valor_total, "
                "texto_complementar FROM cupom_fiscal"));
  // A database error could be logged without showing in the return value, so the log is checked
  // too.
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(DbLoggerTest, LongestMessageIsStoredWhole) {
  Open(CUPOM_FISCAL, 510);
  Make<CmdAbreCupom>()->DBLogger(db());
  auto close = Make<CmdFechaCupom>();
  std::string message(1024, 'M');
  // The quote sits inside the message to show that its replacement keeps the length: one character
  // becomes one space, and all 1024 characters must come back.
  message[600] = '\'';
  Put(close->m_cMsgPromocional, message.c_str());
  EXPECT_EQ(1, close->DBLogger(db()));
  message[600] = ' ';
  EXPECT_EQ(message, Row("SELECT texto_suplementar FROM cupom_fiscal"));
}

TEST_F(DbLoggerTest, SubtotalDiscountIsSpreadOverTheItemsOnlyWhenAsked) {
  for (int ratear = 0; ratear <= 1; ++ratear) {
    SCOPED_TRACE(ratear);
    g_Velqara.m_bRatearSubtotal = ratear;
    // Both passes write to the same database, so each has its own COO, 600 or 601, and the queries
    // below are limited to it.
    const int coo = 600 + ratear;
    OpenTwoItemsWithSubtotalDiscount(coo);
    auto subtotal = Make<CmdEfetuaDescAcresSubtotal>();
    subtotal->m_eOperacao = DESCONTO;
    subtotal->m_eTipo = PERCENTUAL;
    // The percentage has two implied decimals: 1000 is 10.00%. On the subtotal of 123.45 that is
    // 12.345, stored as 12.34.
    subtotal->m_Valor = BigInt(1000);
    EXPECT_EQ(1, subtotal->DBLogger(db()));
    EXPECT_EQ(1, Make<CmdFechaCupom>()->DBLogger(db()));

    std::string receipt =
        "SELECT tipo_desconto, perc_desconto, valor_desconto FROM "
        "cupom_fiscal WHERE cont_coo = " + std::to_string(coo);
    EXPECT_EQ("P|10.0|12.34", Row(receipt.c_str()));
    std::string items =
        "SELECT seq_item, valor_desconto, valor_total FROM item_cupom_fiscal "
        "WHERE cont_coo = " + std::to_string(coo) + " ORDER BY seq_item";
    // When spread, each item carries its own share: 10.00 of 100.00 and 2.34 of 23.45. The shares
    // add up to the 12.34 of the receipt, and the new totals, 90.00 and 21.11, to 123.45 - 12.34 =
    // 111.11. When not spread, the items stay as sold and only the receipt's row holds the
    // discount.
    if (ratear == 1) {
      EXPECT_EQ((std::vector<std::string>{"1|10.0|90.0", "2|2.34|21.11"}),
                Rows(items.c_str()));
    } else {
      EXPECT_EQ((std::vector<std::string>{"1|0.0|100.0", "2|0.0|23.45"}),
                Rows(items.c_str()));
    }
  }
}

// The updates of an item by rowid touch the rows the search by COO and item
// number would: a receipt whose COO already has item rows (a COO used
// again) updates them all, as the search does.
TEST_F(DbLoggerTest, SpreadReachesTheRowsTheSearchByCooReaches) {
  g_Velqara.m_bRatearSubtotal = 1;
  std::vector<std::string> updates;
  TraceStatements("UPDATE item", &updates);
  auto receipt = [&](int coo) {
    OpenTwoItemsWithSubtotalDiscount(coo);
    EXPECT_EQ(1, Make<CmdFechaCupom>()->DBLogger(db()));
  };
  // Counts the collected updates that address an item by its rowid, then empties the list, so that
  // each call covers only what ran since the previous one.
  auto by_rowid = [&] {
    int count = 0;
    for (const std::string& sql : updates)
      count += sql.find("num_sequencia = ?") != std::string::npos;
    updates.clear();
    return count;
  };
  const char* items =
      "SELECT cont_coo, seq_item, valor_desconto, valor_total FROM "
      "item_cupom_fiscal ORDER BY num_sequencia";
  // With no earlier rows under COO 700 the two items are updated by rowid, one statement each.
  receipt(700);
  EXPECT_EQ(2, by_rowid());
  // The same COO again: the search would also rewrite the first receipt's
  // rows, and so it does.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db(),
                                    "UPDATE item_cupom_fiscal SET "
                                    "valor_desconto = 0, valor_total = 0",
                                    nullptr, nullptr, nullptr));
  // Now COO 700 has rows of two receipts, so a rowid would reach too few of them and no update may
  // use one. The first receipt's rows were set to zero just before; their values coming back
  // proves that they were rewritten as well.
  receipt(700);
  EXPECT_EQ(0, by_rowid());
  EXPECT_EQ((std::vector<std::string>{"700|1|10.0|90.0", "700|2|2.34|21.11",
                                      "700|1|10.0|90.0", "700|2|2.34|21.11"}),
            Rows(items));
  // A COO not used before goes back to updates by rowid: the reuse of 700 has no lasting effect on
  // later receipts.
  receipt(701);
  EXPECT_EQ(2, by_rowid());
  // The trace writes into the local vector, so it is switched off before the vector is destroyed;
  // statements run on this connection later would otherwise reach freed memory.
  sqlite3_trace_v2(db(), 0, nullptr, nullptr);
}

// Sets a comma-decimal LC_NUMERIC for the scope: an installed one, or one
// made with localedef into a private folder; ok() is false when neither
// works.
class CommaNumericLocale {
 public:
  // The locale belongs to the whole process, so the object must stay alive for as long as the code
  // under test has to see the comma. The current name is copied into old_ at once, because a later
  // setlocale() may overwrite the string that the pointer refers to.
  CommaNumericLocale() {
    const char* old = setlocale(LC_NUMERIC, nullptr);
    old_ = old == nullptr ? "C" : old;
    for (const char* name : {"pt_BR.UTF-8", "pt_BR.utf8", "de_DE.UTF-8"}) {
      // A successful setlocale() is not enough: the name counts only if numbers then really print
      // with a comma; otherwise the next one is tried.
      if (setlocale(LC_NUMERIC, name) != nullptr && Comma()) return;
    }
    // mkdtemp() writes the final name over the six X, so this must be a writable array and not a
    // string literal. dir_ is set only after it succeeds, which keeps the destructor from removing
    // a folder that was not created here.
    char pattern[] = "/tmp/velqara_locale_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    std::string source = dir_ + "/comma.src";
    FILE* f = fopen(source.c_str(), "w");
    if (f == nullptr) return;
    fputs("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
          "grouping 3;3\nEND LC_NUMERIC\n", f);
    fclose(f);
    // The source defines LC_NUMERIC alone, and -c has localedef write its output in spite of
    // warnings.
    std::string command = "localedef -c -f ANSI_X3.4-1968 -i '" + source + "' '" +
                          dir_ + "/comma' >/dev/null 2>&1";
    // The value -1 only tells that no child process could be started. A localedef that is absent
    // or fails is noticed further down, when setlocale() does not find the "comma" locale.
    if (system(command.c_str()) == -1) return;
    const char* old_path = getenv("LOCPATH");
    // The old value is copied before setenv() can invalidate the pointer, and had_path_ tells a
    // variable that was set but empty from one that was not set.
    if (old_path != nullptr) old_path_ = old_path, had_path_ = true;
    // glibc looks for locales in the folder named by LOCPATH, so this has to come before the
    // setlocale() call for "comma".
    setenv("LOCPATH", dir_.c_str(), 1);
    if (setlocale(LC_NUMERIC, "comma") == nullptr || !Comma())
      setlocale(LC_NUMERIC, old_.c_str());
  }
  // The old locale is selected again before the environment is put back and the folder with the
  // private locale is deleted.
  ~CommaNumericLocale() {
    setlocale(LC_NUMERIC, old_.c_str());
    if (!dir_.empty()) {
      if (had_path_)
        setenv("LOCPATH", old_path_.c_str(), 1);
      else
        unsetenv("LOCPATH");
      std::string command = "rm -rf '" + dir_ + "'";
      // The empty body uses the result of system() without acting on it: a folder that cannot be
      // removed does not fail the test.
      if (system(command.c_str()) != 0) {
      }
    }
  }
  bool ok() const { return Comma(); }

 private:
  // Tests the effect and not the name of the locale: 2.5 must print as exactly "2,50". As it asks
  // the locale in force at the moment of the call, ok() needs no stored flag.
  static bool Comma() {
    char text[16];
    snprintf(text, sizeof(text), "%.2f", 2.5);
    return strcmp(text, "2,50") == 0;
  }
  std::string old_;
  std::string dir_;
  std::string old_path_;
  bool had_path_ = false;
};

TEST_F(DbLoggerTest, PercentSurchargeIsStoredUnderACommaDecimalLocale) {
  OwnModel own;
  CommaNumericLocale locale;
  if (!locale.ok()) GTEST_SKIP() << "no comma-decimal locale can be made";
  Open(CUPOM_FISCAL, 700);
  Make<CmdAbreCupom>()->DBLogger(db());
  Sell(1000, 10000);
  Make<CmdVendeItem>()->DBLogger(db());
  // This call reports success with 0, whereas the sale of an item above returns 1. It puts the
  // surcharge into fd_ before the command is logged: 2.50% of 100.00 is 2.50.
  ASSERT_EQ(0, fd_.Cupom_InsereAcrDescItemCF(0, CUPOM_OPER_ACRESCIMO,
                                             CUPOM_OPER_PERCENTUAL, 250,
                                             Money("2,50")));
  auto surcharge = Make<CmdEfetuaDescAcresItem>();
  surcharge->m_eOperacao = ACRESCIMO;
  surcharge->m_eTipo = PERCENTUAL;
  surcharge->m_Valor = BigInt(250);
  surcharge->m_iNrItem = 0;  // the last item
  EXPECT_EQ(1, surcharge->DBLogger(db()));
  // The column type is checked because SQLite does not read "2,5" as a number: a percentage
  // formatted with the locale's comma could be kept as text or break the statement. It must be the
  // real 2.5, with a total of 102.5.
  EXPECT_EQ("P|real|2.5|2.5|102.5",
            Row("SELECT tipo_acrescimo, typeof(perc_acrescimo), "
                "perc_acrescimo, valor_acrescimo, valor_total FROM "
                "item_cupom_fiscal WHERE cont_coo = 700 AND seq_item = 1"));
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(DbLoggerTest, ItemSurchargeByValueKeepsTheOldPercentage) {
  OwnModel own;
  Open(CUPOM_FISCAL, 710);
  Make<CmdAbreCupom>()->DBLogger(db());
  Sell(1000, 10000);
  Make<CmdVendeItem>()->DBLogger(db());
  // A percentage is planted that the surcharge by value does not supply. If the update also wrote
  // that column, the 3.0 expected below would be lost.
  Exec("UPDATE item_cupom_fiscal SET perc_acrescimo = 3.0");
  ASSERT_EQ(0, fd_.Cupom_InsereAcrDescItemCF(0, CUPOM_OPER_ACRESCIMO,
                                             CUPOM_OPER_VALOR, 0,
                                             Money("1,00")));
  auto surcharge = Make<CmdEfetuaDescAcresItem>();
  surcharge->m_eOperacao = ACRESCIMO;
  surcharge->m_eTipo = VALOR;
  surcharge->m_iNrItem = 1;
  EXPECT_EQ(1, surcharge->DBLogger(db()));
  EXPECT_EQ("V|3.0|1.0|101.0",
            Row("SELECT tipo_acrescimo, perc_acrescimo, valor_acrescimo, "
                "valor_total FROM item_cupom_fiscal"));
  // The cancellation too is made in fd_ first. The command then moves the 1.00 to the cancelled
  // column, clears the surcharge and takes the total from 101.00 back to 100.00.
  ASSERT_EQ(0, fd_.Cupom_CancelaAcrDescItemCF(0, CUPOM_OPER_ACRESCIMO));
  auto cancel = Make<CmdCancelaDescAcresItem>();
  cancel->m_eOperacao = ACRESCIMO;
  cancel->m_iNrItem = 1;
  EXPECT_EQ(1, cancel->DBLogger(db()));
  EXPECT_EQ("1.0|0.0|100.0",
            Row("SELECT valor_canc_acrescimo, valor_acrescimo, valor_total "
                "FROM item_cupom_fiscal"));
}

TEST_F(DbLoggerTest, PaymentReversalMarksEveryRowOfTheMethodAndAddsTheNewOne) {
  OwnModel own;
  Open(CUPOM_FISCAL, 800);
  fd_.Contador_Set(COUNTER_GNF, 5);
  struct Payment {
    int method;
    const char* value;
  } const payments[] = {{2, "30,00"}, {1, "5,00"}, {1, "6,00"}};
  // Method 1 is used twice on purpose, so that a reversal of it has two rows to mark.
  for (const Payment& p : payments) {
    auto payment = Make<CmdEfetuaPagamento>();
    payment->m_iIndicePagto = p.method;
    payment->m_Valor = Money(p.value);
    payment->m_iNrParcelas = 1;
    Put(payment->m_cInfoAdic, "CARTAO D'OURO");
    EXPECT_EQ(1, payment->DBLogger(db()));
  }
  auto reversal = Make<CmdEstornaMeioPagamento>();
  reversal->m_iIndiceMeioEstornado = 2;
  reversal->m_iIndiceMeioEfetivado = 3;
  // Only 10.00 of the 30.00 is reversed: the old row keeps its 30.0 and notes 10.0 as reversed,
  // and a new row for method 3 holds the 10.0.
  reversal->m_Valor = Money("10,00");
  reversal->m_iNrParcelasEfetivado = 2;
  Put(reversal->m_cMensagem, "TROCA");
  EXPECT_EQ(1, reversal->DBLogger(db()));
  // The reversal knows a method, not a single payment, so both rows of method 1 are marked, each
  // with the full 1.0. Adding up valor_estornado would therefore count this reversal twice. Just
  // one new row is added, which makes five in all.
  auto second = Make<CmdEstornaMeioPagamento>();
  second->m_iIndiceMeioEstornado = 1;
  second->m_iIndiceMeioEfetivado = 3;
  second->m_Valor = Money("1,00");
  EXPECT_EQ(1, second->DBLogger(db()));
  EXPECT_EQ((std::vector<std::string>{
                "2|800|5|30.0|1|CARTAO D'OURO|S|10.0",
                "1|800|5|5.0|1|CARTAO D'OURO|S|1.0",
                "1|800|5|6.0|1|CARTAO D'OURO|S|1.0",
                "3|800|5|10.0|2|TROCA|N|0.0",
                "3|800|5|1.0|0||N|0.0"}),
            Rows("SELECT indice_meio_pagamento, cont_coo, cont_gnf, "
                 "valor_pagamento, num_parcelas, info_adicional, "
                 "id_estornado, valor_estornado FROM pagamento_cupom "
                 "ORDER BY num_sequencia"));
}

TEST_F(DbLoggerTest, CancellationsMarkTheirDocument) {
  OwnModel own;
  Open(COMPROVANTE_NAO_FISCAL, 900);
  Make<CmdAbreCNF>()->DBLogger(db());
  // The cancellation is a document of its own and takes its COO from the counter, so the counter
  // moves on to 901, while m_iCOO names the receipt being cancelled, 900.
  fd_.Contador_Set(COUNTER_COO, 901);
  auto cancel_nf = Make<CmdCancelaCupom>();
  cancel_nf->m_iCOO = 900;
  EXPECT_EQ(1, cancel_nf->DBLogger(db()));
  Open(CUPOM_FISCAL, 902);
  Make<CmdAbreCupom>()->DBLogger(db());
  auto cancel = Make<CmdCancelaCupom>();
  cancel->m_iCOO = 902;
  EXPECT_EQ(1, cancel->DBLogger(db()));
  EXPECT_EQ("S", Row("SELECT id_cancelado FROM cupom_nf"));
  EXPECT_EQ("S", Row("SELECT id_cancelado FROM cupom_fiscal"));
  // Only the non-fiscal cancellation leaves a row here, NC under 901. Cancelling the fiscal
  // receipt 902 marks that receipt and adds nothing to this table.
  EXPECT_EQ((std::vector<std::string>{"900|CN", "901|NC"}),
            Rows("SELECT cont_coo, id_tipo_documento FROM outros_documentos "
                 "ORDER BY cont_coo"));
}

TEST_F(DbLoggerTest, WithdrawalAndChangeFundAreCompleteNonFiscalReceipts) {
  OwnModel own;
  ASSERT_EQ(1, fd_.Totalizador_SetTotNF(1, "FUNDO DE TROCO", 'E'));
  ASSERT_EQ(1, fd_.Totalizador_SetTotNF(2, "SANGRIA", 'S'));
  struct Case {
    ETipoOPNF kind;
    int totalizer;
    int coo;
    const char* item;
  } const cases[] = {{SANGRIA, 2, 1000, "1|1000|2|50.0|50.0|<null>|N"},
                     {FUNDO_TROCO, 1, 1001, "1|1001|1|50.0|50.0|<null>|N"}};
  for (const Case& c : cases) {
    Open(COMPROVANTE_NAO_FISCAL, c.coo);
    // The amount is registered in fd_ under the totalizer that belongs to the kind, 2 for SANGRIA
    // and 1 for FUNDO_TROCO. The command itself carries only the kind, so the index and the 50.00
    // in the item's row come from here.
    ASSERT_EQ(1, fd_.Cupom_RegistroItemCNFiscal(c.totalizer, BigInt(5000)));
    auto command = Make<CmdSangria>();
    command->m_eTipo = c.kind;
    // One command stands for opening, item and closing together: after this single call there are
    // rows in item_cupom_nf, cupom_nf and outros_documentos, with totals and end time filled in.
    EXPECT_EQ(1, command->DBLogger(db()));
    std::string where = " WHERE cont_coo = " + std::to_string(c.coo);
    EXPECT_EQ(c.item,
              Row(("SELECT seq_item, cont_coo, indice_totalizador_nf, "
                   "valor_total, valor_total_liquido, tipo_acrescimo, "
                   "id_cancelado FROM item_cupom_nf" + where).c_str()));
    EXPECT_EQ("50.0|50.0||",
              Row(("SELECT valor_subtotal, valor_total_cupom, "
                   "nome_consumidor, cpf_cnpj_consumidor FROM cupom_nf" +
                   where).c_str()));
    EXPECT_EQ("CN|2023-11-14 22:14:20",
              Row(("SELECT id_tipo_documento, data_hora_fim_emissao FROM "
                   "outros_documentos" + where).c_str()));
  }
}

TEST_F(DbLoggerTest, NonFiscalReceiptClosingSetsTotalsAndEndTime) {
  OwnModel own;
  ASSERT_EQ(1, fd_.Totalizador_SetTotNF(3, "CONTA", 'E'));
  Open(COMPROVANTE_NAO_FISCAL, 1100);
  auto open = Make<CmdAbreCNF>();
  Put(open->m_cNome, "ANA D'ARC");
  // The opening gets a default-constructed end time, so the end time expected at the bottom can
  // come only from the closing.
  open->SetExecEnd(RtcAbsoluteTime());
  EXPECT_EQ(1, open->DBLogger(db()));
  ASSERT_EQ(1, fd_.Cupom_RegistroItemCNFiscal(3, BigInt(1234)));
  auto item = Make<CmdVendeItemNF>();
  item->m_iIndiceTotalizadorNF = 3;
  EXPECT_EQ(1, item->DBLogger(db()));
  auto close = Make<CmdFechaCupomNF>();
  RtcAbsoluteTime end;
  // Five minutes after kStart: 22:13:20 becomes 22:18:20. The closing must change the end and
  // leave the start as the opening wrote it.
  end = kStart + 300;
  close->SetExecEnd(end);
  EXPECT_EQ(1, close->DBLogger(db()));
  EXPECT_EQ("ANA D'ARC|12.34|12.34",
            Row("SELECT nome_consumidor, valor_subtotal, valor_total_cupom "
                "FROM cupom_nf"));
  EXPECT_EQ("1|3|12.34|<null>",
            Row("SELECT seq_item, indice_totalizador_nf, valor_total, "
                "perc_acrescimo FROM item_cupom_nf"));
  EXPECT_EQ("2023-11-14 22:13:20|2023-11-14 22:18:20",
            Row("SELECT data_hora_inicio_emissao, data_hora_fim_emissao "
                "FROM outros_documentos"));
}

// Every update keyed by a COO and an item or method runs on the COO index.
TEST_F(DbLoggerTest, UpdatesOfItemsAndPaymentsUseTheCooIndex) {
  OwnModel own;
  std::vector<std::string> updates;
  TraceStatements("UPDATE", &updates);
  // Spreading is switched on so that the closing also issues its updates of the items, which adds
  // their statements to those checked.
  g_Velqara.m_bRatearSubtotal = 1;
  Open(CUPOM_FISCAL, 1200);
  Make<CmdAbreCupom>()->DBLogger(db());
  Sell(1000, 10000);
  Make<CmdVendeItem>()->DBLogger(db());
  ASSERT_EQ(0, fd_.Cupom_InsereAcrDescItemCF(0, CUPOM_OPER_DESCONTO,
                                             CUPOM_OPER_VALOR, 0,
                                             Money("1,00")));
  auto discount = Make<CmdEfetuaDescAcresItem>();
  discount->m_iNrItem = 1;
  discount->DBLogger(db());
  auto cancel = Make<CmdCancelaItem>();
  cancel->m_iSeqItem = 1;
  cancel->DBLogger(db());
  ASSERT_EQ(0, fd_.Cupom_InsereAcrDescSubTotalCF(
                   CUPOM_OPER_DESCONTO, CUPOM_OPER_VALOR, BigInt(100)));
  Make<CmdFechaCupom>()->DBLogger(db());
  // No payment was logged for this receipt, so there is no row to mark; what matters here is the
  // text of the statement and its plan, not its effect.
  auto reversal = Make<CmdEstornaMeioPagamento>();
  reversal->DBLogger(db());
  // Tracing must end before the loop below: the EXPLAIN statements contain the word UPDATE too,
  // and adding them to the vector during the loop would invalidate its iterators.
  sqlite3_trace_v2(db(), 0, nullptr, nullptr);

  int checked = 0;
  for (const std::string& sql : updates) {
    const bool item = sql.find("item_cupom_fiscal") != std::string::npos;
    const bool payment = sql.find("pagamento_cupom") != std::string::npos;
    // Updates of other tables, such as the receipt's own row, are not keyed by an item or a method
    // and are passed over.
    if (!item && !payment) continue;
    ++checked;
    std::string plan;
    for (const std::string& step :
         Rows(("EXPLAIN QUERY PLAN " + sql).c_str()))
      plan += step + "\n";
    // The open receipt's items are also reached by their rowid.
    const bool by_rowid = item && sql.find("num_sequencia = ?") !=
                                      std::string::npos;
    // SQLite names the access path in its plan: INTEGER PRIMARY KEY for a search by rowid,
    // otherwise the index used. A full scan names neither and fails here, with the statement and
    // its plan printed.
    EXPECT_NE(std::string::npos,
              plan.find(by_rowid ? "INTEGER PRIMARY KEY"
                                 : item ? "index_item_cf_coo"
                                        : "index_pagto_cupom_coo"))
        << sql << "\n" << plan;
  }
  // Without a minimum the test would also pass if the trace had collected nothing and the loop had
  // compared no plan.
  EXPECT_GE(checked, 5);
}

}  // namespace
