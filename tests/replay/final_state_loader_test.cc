/*
 * Fills a fiscal model through its controller, runs LogFiscalDataToDB on an in-memory report
 * database and compares the rows it leaves. Some tests first insert rows as earlier writers would
 * have, to see which columns and rows are replaced and which are kept. Queries join their columns
 * into one text with typeof beside values whose storage class matters, so a single string
 * comparison covers a whole row. The loader returns 1 after writing and 0 when it gets no
 * controller.
 */
#include "replay/final_state_loader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "fiscaldata/fiscal_data_controller.h"
#include "replay/db_statement.h"
#include "replay/report_database.h"

namespace {

class FinalStateLoaderTest : public ::testing::Test {
 protected:
  // The model is initialised before the controller receives its raw pointer; ownership stays with
  // model_.
  FinalStateLoaderTest() : model_(new FiscalDataModel) {
    model_->Init(1);
    fd_.Init(model_.get());
  }
  void SetUp() override { ASSERT_TRUE(database_.Create(":memory:")); }

  sqlite3* db() { return database_.db(); }

  // The rows of a query whose single column is a text.
  std::vector<std::string> Rows(const char* sql) {
    std::vector<std::string> rows;
    DbStatement query(db(), sql);
    while (query.Step()) {
      // Joining with || gives NULL as soon as one part is NULL, so a whole row would collapse to
      // <null>. Queries therefore show columns that may be NULL through typeof.
      const char* text = query.ColumnText(0);
      rows.push_back(text == nullptr ? "<null>" : text);
    }
    return rows;
  }

  void Exec(const char* sql) {
    // A failing ASSERT leaves only this helper, not the calling test, so the statement's text is
    // printed to identify it.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db(), sql, nullptr, nullptr, nullptr))
        << sql;
  }

  // Gives the identity columns values that differ from one another, so a swapped column shows up.
  // The apostrophe in the IE checks that texts reach the database without breaking the SQL.
  void SetIdentity() {
    OwnModel own;
    fd_.DadosECF_SetNrFabrECF("VQ0123456789");
    fd_.DadosECF_SetMarca("VELQ");
    fd_.DadosECF_SetModelo("VQ-7100 RX SZ");
    fd_.DadosECF_SetTipoECF("ECF-IF");
    fd_.DadosECF_SetNrOrdemSeq("12");
    DadosContribuinte* user = model_->GetDadosContribuinte();
    user->Setm_CNPJ("12345678000195", 14);
    user->Setm_IE("IE D'AGUA", 9);
    user->Setm_IM("IM1", 3);
    user->setUF("SP");
    // The order is address, company name, trade name; the query on dados_usuario reads the trade
    // name before the company name.
    fd_.DadosContribuinte_SetInfo("RUA A, 1", "EMPRESA LTDA", "LOJA");
  }

  // Declared before fd_, so it is destroyed after the controller that was given its pointer.
  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController fd_;
  ReportDatabase database_;
};

// With nothing recorded before, the loader has to create the rows itself, filling in defaults for
// what the model leaves unset.
TEST_F(FinalStateLoaderTest, EmptyDatabaseGetsRowOneOfEachAndTheChangeRowAlone) {
  OwnModel own;
  fd_.Contador_Set(COUNTER_COO, 120);
  fd_.Contador_Set(COUNTER_CRZ, 4);
  fd_.Contador_Set(COUNTER_GNF, 30);
  fd_.Contador_Set(COUNTER_CCF, 50);
  ASSERT_EQ(1, LogFiscalDataToDB(&fd_, db()));

  // The position row takes the counters as they are, so the unset CRO is 0 here although
  // dados_usuario gets 1.
  EXPECT_EQ(std::vector<std::string>{"120|4|0|30|50|0|0|0|0.0"},
            Rows("SELECT cont_coo||'|'||cont_crz||'|'||cont_cro||'|'||"
                 "cont_gnf||'|'||cont_ccf||'|'||cont_grg||'|'||cont_cfd||'|'||"
                 "cont_cdc||'|'||valor_gt FROM posicao_totalizadores_contadores"));
  // The model's sequence number "001" stores the integer 1; a CRO of 0
  // stores 1; no recording time, GT 0.
  EXPECT_EQ(std::vector<std::string>{"1|1|integer"},
            Rows("SELECT num_ecf||'|'||num_caixa||'|'||typeof(num_caixa) "
                 "FROM dados_ecf"));
  EXPECT_EQ(std::vector<std::string>{"1|1|0.0|null"},
            Rows("SELECT seq_usuario||'|'||cont_cro||'|'||valor_gt||'|'||"
                 "typeof(data_hora_gravacao) FROM dados_usuario"));
  // The change row, index 21, is written even though no payment means was programmed.
  EXPECT_EQ(std::vector<std::string>{"21|1|TROCO|N"},
            Rows("SELECT num_indice||'|'||num_ecf||'|'||descricao||'|'||"
                 "id_vinculacao_ccd FROM meio_pagamento"));
  // Without a version or totalizers in the model, these tables stay empty instead of getting blank
  // rows.
  EXPECT_EQ(0, CountRows(db(), "SELECT count(*) FROM versao_sb"));
  EXPECT_EQ(0, CountRows(db(), "SELECT count(*) FROM totalizador_nao_fiscal"));
}

// Identity texts come from the model and overwrite what is there, whereas recording time, CRO and
// GT belong to the earlier writer and are left alone.
TEST_F(FinalStateLoaderTest, RowsOfEarlierWritersAreUpdatedKeepingWhatTheyOwn) {
  OwnModel own;
  // As the fiscal-memory loader and a replayed payment programming left them.
  Exec("INSERT INTO dados_ecf (num_ecf, num_serie, marca, modelo, tipo, "
       "num_caixa) VALUES(1, 'OLD', 'OLD', 'OLD', 'OLD', 0)");
  Exec("INSERT INTO dados_usuario (cnpj, ie, im, uf, data_hora_gravacao, "
       "cont_cro, valor_gt) VALUES('OLD', 'OLD', 'OLD', 'RJ', "
       "'2014-03-05 10:11:12', 3, 1234.56)");
  Exec("INSERT INTO meio_pagamento (num_indice, num_ecf, descricao, "
       "id_vinculacao_ccd) VALUES (2, 1, 'Cartao antigo', 'N')");
  SetIdentity();
  // Differs from the recorded 3 on purpose: the row must still read 3 after the run.
  fd_.Contador_Set(COUNTER_CRO, 5);
  // Payment positions count from 0 in the controller and from 1 in the table, so position 0
  // becomes num_indice 1. The second argument appears as id_vinculacao_ccd, 0 as N and 1 as S.
  ASSERT_EQ(1, fd_.BaseFormasPagamento_SetMeioPagamento(0, 0, "Dinheiro", 15, 0));
  ASSERT_EQ(1, fd_.BaseFormasPagamento_SetMeioPagamento(1, 1, "Cartao", 15, 0));

  ASSERT_EQ(1, LogFiscalDataToDB(&fd_, db()));
  EXPECT_EQ(std::vector<std::string>{
                "1|VQ0123456789|VELQ|VQ-7100 RX SZ|ECF-IF|12|integer"},
            Rows("SELECT num_ecf||'|'||num_serie||'|'||marca||'|'||modelo||'|'"
                 "||tipo||'|'||num_caixa||'|'||typeof(num_caixa) FROM dados_ecf"));
  // Texts replaced (a quote inside one is kept); time, CRO and GT stay.
  EXPECT_EQ(std::vector<std::string>{
                "1|12345678000195|IE D'AGUA|IM1|SP|RUA A, 1|LOJA|EMPRESA LTDA|"
                "2014-03-05 10:11:12|3|1234.56"},
            Rows("SELECT seq_usuario||'|'||cnpj||'|'||ie||'|'||im||'|'||uf||'|'"
                 "||endereco||'|'||nome_fantasia||'|'||razao_social||'|'||"
                 "data_hora_gravacao||'|'||cont_cro||'|'||valor_gt "
                 "FROM dados_usuario"));
  // Ordering by num_sequencia shows what was updated and what was added: index 2 existed and keeps
  // its first place with a new name and flag, then come index 1 and the change row.
  EXPECT_EQ((std::vector<std::string>{"2|Cartao|S", "1|Dinheiro|N",
                                      "21|TROCO|N"}),
            Rows("SELECT num_indice||'|'||descricao||'|'||id_vinculacao_ccd "
                 "FROM meio_pagamento ORDER BY num_sequencia"));

  // A second run changes the rows in place and adds only a position and a
  // change row.
  fd_.DadosECF_SetNrOrdemSeq("007");
  ASSERT_EQ(1, LogFiscalDataToDB(&fd_, db()));
  // The sequence number is stored as an integer, so 007 loses its zeros.
  EXPECT_EQ(std::vector<std::string>{"7"}, Rows("SELECT num_caixa FROM dados_ecf"));
  EXPECT_EQ(1, CountRows(db(), "SELECT count(*) FROM dados_usuario"));
  EXPECT_EQ(2, CountRows(db(), "SELECT count(*) FROM posicao_totalizadores_contadores"));
  // Unlike the programmed payments, the change row is not looked up first; each run appends
  // another, giving two after two runs.
  EXPECT_EQ(2, CountRows(db(), "SELECT count(*) FROM meio_pagamento WHERE num_indice = 21"));
  EXPECT_EQ(1, CountRows(db(), "SELECT count(*) FROM meio_pagamento WHERE num_indice = 1"));
}

// Seven characters add nothing and eight add a row with a NULL time. A row already present blocks
// the addition, even when its version differs.
TEST_F(FinalStateLoaderTest, VersionIsAddedOnlyWhenLongAndNoneIsRecorded) {
  OwnModel own;
  struct Case {
    const char* version;
    bool recorded_before;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"0102030", false, {}},
      {"01020304", false, {"01020304|null"}},
      {"01020304", true, {"FROM MF|text"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // The cases share one database, so the version table is emptied to keep one case's row from
    // blocking the next.
    Exec("DELETE FROM versao_sb");
    if (c.recorded_before) {
      Exec("INSERT INTO versao_sb (num_ecf, data_hora_gravacao, versao) "
           "VALUES(1, '2014-03-05 10:11:12', 'FROM MF')");
    }
    fd_.DadosECF_SetVersaoSB(c.version, static_cast<int>(strlen(c.version)));
    ASSERT_EQ(1, LogFiscalDataToDB(&fd_, db()));
    // The typeof part tells the writers apart: null for a row added by the loader, text for the
    // one inserted above with a time.
    EXPECT_EQ(c.expected, Rows("SELECT versao||'|'||typeof(data_hora_gravacao) "
                               "FROM versao_sb"));
  }
}

// Controller positions count from 0 and num_indice from 1, so positions 0, 2, 4 and 6 turn into 1,
// 3, 5 and 7.
TEST_F(FinalStateLoaderTest, NonFiscalTotalizersEntriesFirstAndRecordedOnesKept) {
  OwnModel own;
  ASSERT_EQ(1, fd_.Totalizador_SetTotNF(0, "SAIDA", 'S'));
  ASSERT_EQ(1, fd_.Totalizador_SetTotNF(2, "ENTRADA", 'E'));
  ASSERT_EQ(1, fd_.Totalizador_SetTotNF(4, "AMBOS E", 'E'));
  // Set after the E name for the same position, so the expected AMBOS E shows that the base
  // decides, not the order of the calls.
  ASSERT_EQ(1, fd_.Totalizador_SetTotNF(4, "AMBOS S", 'S'));
  ASSERT_EQ(1, fd_.Totalizador_SetTotNF(6, "NOVO", 'E'));
  // Index 7 is position 6, where the model says NOVO; the recorded name has to win.
  Exec("INSERT INTO totalizador_nao_fiscal VALUES(7, 'GRAVADO')");
  ASSERT_EQ(1, LogFiscalDataToDB(&fd_, db()));
  // One programmed in both bases is named once, by its entries name; the
  // row a replayed command recorded keeps its name.
  EXPECT_EQ((std::vector<std::string>{"1|SAIDA", "3|ENTRADA", "5|AMBOS E",
                                      "7|GRAVADO"}),
            Rows("SELECT num_indice||'|'||descricao FROM totalizador_nao_fiscal "
                 "ORDER BY num_indice"));
}

TEST_F(FinalStateLoaderTest, NullControllerWritesNothing) {
  EXPECT_EQ(0, LogFiscalDataToDB(nullptr, db()));
  // The payment table is the telling one, since a normal run adds the change row there even for an
  // empty model.
  EXPECT_EQ(0, CountRows(db(), "SELECT count(*) FROM meio_pagamento"));
}

}  // namespace
