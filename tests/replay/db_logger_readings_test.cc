// The rows of replayed Z reductions, readings, interventions and
// programming commands, and what a failed statement leaves in the log.
#include <string.h>

#include <string>

#include "db_logger_fixture.h"
#include "foundation/fiscal_values.h"
#include "gtest/gtest.h"

namespace {

// The accounting bases of the last Z reduction.
const int kZFiscal = 2;
const int kZNonFiscal = 3;

// Programs the last-Z bases, replays one reduction and checks the four tables it fills, then
// replays a second reduction under the same CRZ. The order of the totalizer and payment rows is
// part of the check, through num_sequencia and rowid.
TEST_F(DbLoggerTest, ReductionWritesItsRowsInOrderAndOnlyOnce) {
  OwnModel own;
  fd_.Totalizador_SetICMS(0, 1800, kZFiscal);
  // The constructor gave index 1 a rate of 700 on BC_IND_FISCAL. The row expected below is
  // 02T12.00, so the reduction must take its rates from the last-Z base and not from that one.
  fd_.Totalizador_SetICMS(1, 1200, kZFiscal);
  fd_.Totalizador_SetISSQN(2, 500, kZFiscal);
  for (const char* letter : {"F", "I", "N"}) {
    // The index depends on the letter, so it is looked up; a negative result ends the test before
    // it could be used as a position.
    int t = fd_.ResolveTotIndex(0, letter, 1);
    ASSERT_GE(t, 0);
    ASSERT_EQ(1, fd_.Totalizador_ProgramaTotalizador(kZFiscal, 0, t, 0,
                                                     letter, 1, 0, 1));
  }
  ASSERT_EQ(1, fd_.Totalizador_ProgramaTotalizador(
                   kZNonFiscal, BC_IND_NAO_FISCAL_BI_ENTRADA, 4, 0, "CONTA",
                   5, 0, 1));
  ASSERT_EQ(1, fd_.BaseFormasPagamento_SetMeioPagamento(0, 0, "DINHEIRO", 8,
                                                        0));
  // Slot 1 is left unprogrammed on purpose of the check: rows are numbered slot + 1, so slots 0
  // and 2 must come out as 1 and 3 with nothing for 2.
  ASSERT_EQ(1, fd_.BaseFormasPagamento_SetMeioPagamento(2, 1, "CARTAO", 6, 0));
  fd_.Contador_Set(COUNTER_CRZ, 12);
  fd_.Contador_Set(COUNTER_COO, 345);
  fd_.Contador_Set(COUNTER_CRO, 2);

  auto reduction = Make<CmdReducaoZ>();
  EXPECT_EQ(1, reduction->DBLogger(db()));
  EXPECT_EQ("12|1|2023-11-14 22:13:20|2023-11-14 00:00:00|345|2",
            Row("SELECT cont_crz, num_ecf, data_hora_emissao, "
                "data_movimento, cont_coo, cont_cro FROM reducao_z"));
  const std::vector<std::string> totalizers = {
      "01T18.00|S", "02T12.00|S", "03S05.00|S", "F1|S",    "I1|S",
      "N1|S",       "DT|S",       "DS|S",       "AT|S",    "AS|S",
      "Can-T|S",    "Can-S|S",    "CONTA|N"};
  const char* const kTotalizers =
      "SELECT totalizador, id_fiscal FROM totalizador_reducao WHERE "
      "cont_crz = 12 ORDER BY num_sequencia";
  EXPECT_EQ(totalizers, Rows(kTotalizers));
  // The TROCO row is numbered one past the count of payment slots, so the expected text is built
  // from the model's count instead of a fixed number.
  const int troco = fd_.BaseFormasPagamento_GetNumeroDeFormasDePagamento() + 1;
  const std::vector<std::string> means = {
      "1|DINHEIRO|0.0", "3|CARTAO|0.0", std::to_string(troco) + "|TROCO|0.0"};
  const char* const kMeans =
      "SELECT indice_meio_pagamento, descricao_meio_pagamento, "
      "valor_acumulado FROM meio_pagamento_reducao ORDER BY rowid";
  EXPECT_EQ(means, Rows(kMeans));
  EXPECT_EQ("345|12|RZ", Row("SELECT cont_coo, cont_crz, id_tipo_documento "
                             "FROM outros_documentos"));
  EXPECT_TRUE(LogLines().empty());

  // The same CRZ again adds nothing; the refused row is logged.
  fd_.Contador_Set(COUNTER_COO, 346);
  // DBLogger returns 1 even though the row is refused, so the return value does not tell whether
  // anything was stored. The unchanged tables and the log do: two lines are what one failed
  // statement leaves. The document count stays 1 although COO 346 is new.
  EXPECT_EQ(1, Make<CmdReducaoZ>()->DBLogger(db()));
  EXPECT_EQ(totalizers, Rows(kTotalizers));
  EXPECT_EQ(means, Rows(kMeans));
  EXPECT_EQ("1", Row("SELECT count(*) FROM outros_documentos"));
  EXPECT_EQ(2u, LogLines().size());
}

// Of the three media only ARQUIVO leaves no LX row; ARQUIVO_DLL is recorded just like a printed
// reading. DBLogger returns 1 in all three cases.
TEST_F(DbLoggerTest, XReadingToAFileIsNotRecorded) {
  OwnModel own;
  struct Case {
    EMidia media;
    int coo;
    const char* rows;
  } const cases[] = {{ARQUIVO, 10, "0"}, {IMPRESSAO, 11, "1"},
                     {ARQUIVO_DLL, 12, "1"}};
  for (const Case& c : cases) {
    // Each case has its own COO, so its count cannot pick up the row of an earlier case.
    fd_.Contador_Set(COUNTER_COO, static_cast<uint32_t>(c.coo));
    auto reading = Make<CmdLeituraX>();
    reading->m_eMidia = c.media;
    EXPECT_EQ(1, reading->DBLogger(db()));
    std::string sql =
        "SELECT count(*) FROM outros_documentos WHERE id_tipo_documento = "
        "'LX' AND cont_coo = " + std::to_string(c.coo);
    EXPECT_EQ(c.rows, Row(sql.c_str())) << c.media;
  }
}

// Two tables are followed at once. An entry adds an intervencao row only when its CRO has none
// yet, while LX documents are told apart by COO: COO 20 and 21 share CRO 3 and give one
// intervention but two documents.
TEST_F(DbLoggerTest, InterventionsAddOneRowPerCro) {
  OwnModel own;
  fd_.Contador_Set(COUNTER_CRO, 3);
  fd_.Contador_Set(COUNTER_COO, 20);
  EXPECT_EQ(1, Make<CmdEntradaMILInterno>(0, 0u, nullptr, nullptr)->DBLogger(db()));
  fd_.Contador_Set(COUNTER_COO, 21);
  EXPECT_EQ(1, Make<CmdEntradaMILInterno>(0, 0u, nullptr, nullptr)->DBLogger(db()));
  // A CRO that the fiscal-memory loader already wrote gets nothing more.
  Exec("INSERT INTO intervencao (cont_cro, cont_crz, cont_coo, num_ecf, "
       "id_tipo_intervencao, id_perda_dados_mt) VALUES (4, 1, 1, 1, 'T', "
       "'N')");
  fd_.Contador_Set(COUNTER_CRO, 4);
  // The row for CRO 4 must stay as inserted, with its CRZ of 1 and no time; a row written by the
  // command has a null CRZ and the start time instead.
  EXPECT_EQ(1, Make<CmdEntradaMITInterno>(0)->DBLogger(db()));
  fd_.Contador_Set(COUNTER_CRO, 5);
  EXPECT_EQ(1, Make<CmdEntradaMITInterno>(0)->DBLogger(db()));
  fd_.Contador_Set(COUNTER_COO, 22);
  // Leaving the mode adds a document under the new COO but no intervention, so the last
  // intervencao row is still the one for CRO 5.
  EXPECT_EQ(1, Make<CmdSaidaMITInterno>(0)->DBLogger(db()));
  fd_.Contador_Set(COUNTER_COO, 23);
  EXPECT_EQ(1, Make<CmdSaidaMILInterno>(0)->DBLogger(db()));
  EXPECT_EQ((std::vector<std::string>{
                "3|<null>|2023-11-14 22:13:20|L|N", "4|1|<null>|T|N",
                "5|<null>|2023-11-14 22:13:20|T|N"}),
            Rows("SELECT cont_cro, cont_crz, data_hora_intervencao, "
                 "id_tipo_intervencao, id_perda_dados_mt FROM intervencao "
                 "ORDER BY num_sequencia"));
  EXPECT_EQ((std::vector<std::string>{"20|LX", "21|LX", "22|LX", "23|LX"}),
            Rows("SELECT cont_coo, id_tipo_documento FROM outros_documentos "
                 "ORDER BY cont_coo"));
}

// Documents are keyed by the COO current in the model, so the counter must be set before each
// command that is to get a row of its own.
TEST_F(DbLoggerTest, ReadingsVouchersAndReportsGetTheirDocumentRows) {
  OwnModel own;
  fd_.Contador_Set(COUNTER_COO, 30);
  EXPECT_EQ(1, Make<CmdLeituraMF>()->DBLogger(db()));
  fd_.Contador_Set(COUNTER_COO, 31);
  EXPECT_EQ(1, Make<CmdAbreCCD>()->DBLogger(db()));
  auto close = Make<CmdFechaCCDGerencial>();
  RtcAbsoluteTime end;
  end = kStart + 120;
  // Replaces the end that Make set at 60 s. The COO is still 31, so closing moves that row's end
  // from 22:14:20 to 22:15:20 and adds no row.
  close->SetExecEnd(end);
  EXPECT_EQ(1, close->DBLogger(db()));
  fd_.Contador_Set(COUNTER_COO, 32);
  EXPECT_EQ(1, Make<CmdAbreGerencial>()->DBLogger(db()));
  // Runs under COO 32 as well, where the RG row already stands; that row keeps its type and no
  // second one appears.
  EXPECT_EQ(1, Make<CmdAbreEstornoCCD>()->DBLogger(db()));
  EXPECT_EQ((std::vector<std::string>{"30|MF|2023-11-14 22:14:20",
                                      "31|CC|2023-11-14 22:15:20",
                                      "32|RG|2023-11-14 22:14:20"}),
            Rows("SELECT cont_coo, id_tipo_documento, data_hora_fim_emissao "
                 "FROM outros_documentos ORDER BY cont_coo"));

  // A journal issue is recorded once per CFD.
  fd_.Contador_Set(COUNTER_CFD, 6);
  // The counter stays at 6 and the row carries 7, the counter plus one. The second pass asks for
  // COO 6 to 9, but the row must still read 5 to 9: the first issue is kept, not updated.
  for (int i = 0; i < 2; ++i) {
    auto issue = Make<CmdReimprimeMFD>();
    issue->m_iCOOInicial = 5 + i;
    issue->m_iCOOFinal = 9;
    EXPECT_EQ(1, issue->DBLogger(db()));
  }
  EXPECT_EQ((std::vector<std::string>{"7|1|5|9"}),
            Rows("SELECT cont_cfd, num_ecf, coo_inicial, coo_final FROM "
                 "fita_detalhe"));
}

// Each programming runs against an empty table and then against its own row. Many texts contain an
// apostrophe, which would break a statement that pasted them between quotes.
TEST_F(DbLoggerTest, ProgrammingUpdatesTheRowsItFindsAndInsertsTheOthers) {
  OwnModel own;
  for (const char* name : {"CHEQUE", "CHEQUE D'OURO"}) {
    auto mean = Make<CmdInsereMeiosPagamento>();
    mean->m_iIndice = 4;
    Put(mean->m_cNome, name);
    // The link flag changes along with the name, so the final S shows that the update covers both
    // columns.
    mean->m_eVinculacaoCCD = strcmp(name, "CHEQUE") == 0 ? SEM_CCD : COM_CCD;
    EXPECT_EQ(1, mean->DBLogger(db()));
  }
  EXPECT_EQ((std::vector<std::string>{"4|1|CHEQUE D'OURO|S"}),
            Rows("SELECT num_indice, num_ecf, descricao, id_vinculacao_ccd "
                 "FROM meio_pagamento"));

  for (const char* name : {"CONTA", "CONTA D'AGUA"}) {
    auto totalizer = Make<CmdInsereRegOpeNF>();
    totalizer->m_iIndice = 5;
    Put(totalizer->m_cNome, name);
    EXPECT_EQ(1, totalizer->DBLogger(db()));
  }
  EXPECT_EQ((std::vector<std::string>{"5|CONTA D'AGUA"}),
            Rows("SELECT num_indice, descricao FROM totalizador_nao_fiscal"));

  // The taxpayer row is 1, inserted with CRO 1 while the CRO is 0.
  fd_.DadosContribuinte_SetInfo("RUA D'AGUA, 1", "EMPRESA LTDA", "LOJA");
  EXPECT_EQ(1, Make<CmdProgramaUsuario>()->DBLogger(db()));
  EXPECT_EQ("1|RUA D'AGUA, 1|1|<null>",
            Row("SELECT seq_usuario, endereco, cont_cro, cnpj FROM "
                "dados_usuario"));
  fd_.Contador_Set(COUNTER_CRO, 2);
  auto cnpj = Make<CmdProgramaCNPJ_IE_IM>();
  Put(cnpj->m_cCNPJ, "12345678000195");
  Put(cnpj->m_cIE, "IE'1");
  Put(cnpj->m_cIM, "IM1");
  Put(cnpj->m_cUF, "SP");
  EXPECT_EQ(1, cnpj->DBLogger(db()));
  // The address written by the first command must survive this update, while cont_cro moves from 1
  // to 2. Bare columns beside count(*) are allowed in SQLite and are unambiguous here, as there is
  // one row.
  EXPECT_EQ("1|12345678000195|IE'1|IM1|SP|2|RUA D'AGUA, 1",
            Row("SELECT count(*), cnpj, ie, im, uf, cont_cro, endereco FROM "
                "dados_usuario"));

  // The serial number inserts the printer's row with the model's sequence
  // number and the basic-software version; the sequence number alone
  // updates only an existing row.
  auto sequence = Make<CmdProgramaSequenciaECF>();
  sequence->m_iNrSequenciaECF = 9;
  EXPECT_EQ(1, sequence->DBLogger(db()));
  EXPECT_EQ("0", Row("SELECT count(*) FROM dados_ecf"));
  // The model says 12 while the earlier command carried 9. The inserted row must show 12, and only
  // replaying the sequence command, now that the row exists, turns it into 9.
  fd_.DadosECF_SetNrOrdemSeq("12");
  fd_.DadosECF_SetVersaoSB("01.02.03", 8);
  auto serial = Make<CmdProgramaNrSerie>();
  Put(serial->m_cSerial, "VQ0001");
  Put(serial->m_cMarca, "VELQ");
  Put(serial->m_cModelo, "VQ'7");
  Put(serial->m_cTipo, "ECF-IF");
  EXPECT_EQ(1, serial->DBLogger(db()));
  EXPECT_EQ("VQ0001|VELQ|VQ'7|ECF-IF|12",
            Row("SELECT num_serie, marca, modelo, tipo, num_caixa FROM "
                "dados_ecf"));
  EXPECT_EQ(1, sequence->DBLogger(db()));
  EXPECT_EQ("9", Row("SELECT num_caixa FROM dados_ecf"));
  EXPECT_EQ((std::vector<std::string>{"1|01.02.03"}),
            Rows("SELECT num_ecf, versao FROM versao_sb"));

  // A currency programming writes no row and logs nothing.
  auto currency = Make<CmdProgramaMoeda>();
  Put(currency->m_cSimboloMoeda, "R$");
  EXPECT_EQ(1, currency->DBLogger(db()));
  EXPECT_EQ("0", Row("SELECT count(*) FROM moeda"));
  // Covers the whole test: none of the statements above, including those with apostrophes, was
  // refused.
  EXPECT_TRUE(LogLines().empty());
}

// Either taxpayer programming inserts the one row with its own time and
// updates it afterwards, keeping the columns the other one wrote.
TEST_F(DbLoggerTest, TaxpayerRowIsInsertedByEitherProgrammingThenUpdated) {
  OwnModel own;
  const char* kColumns =
      "SELECT seq_usuario, cnpj, ie, im, uf, endereco, nome_fantasia, "
      "razao_social, data_hora_gravacao, cont_cro, valor_gt FROM dados_usuario";
  struct Case {
    bool identifiers_first;
    const char* after_first;
    const char* after_second;
  };
  // With the identifiers second, their columns are null at first. With them first, the address and
  // names are already filled, because the insert takes those from the model. Both commands start
  // at kStart, so the time is the same throughout.
  const Case cases[] = {
      {false,
       "1|<null>|<null>|<null>|<null>|RUA A|LOJA|EMPRESA|2023-11-14 22:13:20|1|0.0",
       "1|12345678000195|IE1|IM1|SP|RUA A|LOJA|EMPRESA|2023-11-14 22:13:20|3|0.0"},
      {true,
       "1|12345678000195|IE1|IM1|SP|RUA A|LOJA|EMPRESA|2023-11-14 22:13:20|1|0.0",
       "1|12345678000195|IE1|IM1|SP|RUA A|LOJA|EMPRESA|2023-11-14 22:13:20|3|0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifiers_first);
    Exec("DELETE FROM dados_usuario");
    // A CRO of 0 is stored as 1 by the insert; the later 3 is stored as it is.
    fd_.Contador_Set(COUNTER_CRO, 0);
    fd_.DadosContribuinte_SetInfo("RUA A", "EMPRESA", "LOJA");
    auto user = Make<CmdProgramaUsuario>();
    auto ids = Make<CmdProgramaCNPJ_IE_IM>();
    Put(ids->m_cCNPJ, "12345678000195");
    Put(ids->m_cIE, "IE1");
    Put(ids->m_cIM, "IM1");
    Put(ids->m_cUF, "SP");
    // The two pointers have different types, so one branch is cast to Command* to give the
    // conditional a common type.
    Command* first = c.identifiers_first ? static_cast<Command*>(ids.get())
                                         : user.get();
    Command* second = c.identifiers_first ? static_cast<Command*>(user.get())
                                          : ids.get();
    EXPECT_EQ(1, first->DBLogger(db()));
    EXPECT_EQ(c.after_first, Row(kColumns));
    fd_.Contador_Set(COUNTER_CRO, 3);
    EXPECT_EQ(1, second->DBLogger(db()));
    EXPECT_EQ(c.after_second, Row(kColumns));
  }
}

// Checks that a refused insert is reported by command type and SQLite error, that the customer's
// name and CPF stay out of the log, and that logging goes on afterwards.
TEST_F(DbLoggerTest, FailedStatementLeavesTwoLogLinesWithoutItsValues) {
  Open(CUPOM_FISCAL, 50);
  auto first = Make<CmdAbreCupom>();
  Put(first->m_cNomeCliente, "PRIMEIRO");
  ASSERT_EQ(1, first->DBLogger(db()));
  // A second opening under the same COO is refused on its key.
  auto second = Make<CmdAbreCupom>();
  Put(second->m_cNomeCliente, "MARIA SIGILO");
  Put(second->m_cCPF, "98765432100");
  // The COO is still 50, so the key collides. The result is 1 all the same; the failure shows only
  // in the log.
  EXPECT_EQ(1, second->DBLogger(db()));
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("DBLoggerExecuteSQL: Erro executando SQL Code. Comando:'" +
                std::to_string(static_cast<int>(second->GetCmdType())) +
                "', Erro:'UNIQUE constraint failed: cupom_fiscal.cont_coo'",
            lines[0]);
  // Position 0 means that the second line begins with the statement's text.
  EXPECT_EQ(0u, lines[1].find("INSERT INTO cupom_fiscal ("));
  for (const std::string& line : lines) {
    EXPECT_EQ(std::string::npos, line.find("MARIA")) << line;
    EXPECT_EQ(std::string::npos, line.find("98765432100")) << line;
  }
  EXPECT_EQ("PRIMEIRO", Row("SELECT nome_consumidor FROM cupom_fiscal"));

  // The next command is recorded as usual.
  Sell(1000, 100);
  EXPECT_EQ(1, Make<CmdVendeItem>()->DBLogger(db()));
  EXPECT_EQ("1", Row("SELECT count(*) FROM item_cupom_fiscal"));
  // LogLines reads the whole file again, so a count still at 2 means the sale added no line.
  EXPECT_EQ(2u, LogLines().size());
}

}  // namespace
