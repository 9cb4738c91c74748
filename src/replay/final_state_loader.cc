/*
 * Stores the state left in a fiscal data controller as rows of the report database.
 * LogFiscalDataToDB is the way in: under one transaction guard it runs the writers in turn, which
 * read the controller through its getters and bind the values to a DbStatement. In GeraDB this
 * comes after the journal's commands have written their own rows, so several writers count what a
 * table holds before choosing to insert, update or leave it. No writer looks at the result of
 * Execute(), so a refused row does not stop the ones after it.
 */
#include "replay/final_state_loader.h"

#include <string.h>

#include "fiscaldata/contador.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/log.h"
#include "replay/db_statement.h"

namespace {

// Texts of the model are copied into buffers of this size.
const int kTextSize = 500;

// The getters are told kTextSize, one byte less than the buffer holds. Starting with an empty
// string keeps the text readable even if a getter writes nothing.
struct Text {
  char s[kTextSize + 1];
  Text() { s[0] = '\0'; }
};

// The non-fiscal accounting base, whose totalizers are listed here.
const int kNonFiscalBase = 1;
const int kTotalizadoresNF = 39;

// Adds a row without looking for an earlier one. The calls bind by position, so their order must
// follow the column list.
void WritePosition(FiscalDataController* fd, sqlite3* db) {
  DbStatement(db,
              "INSERT INTO posicao_totalizadores_contadores(cont_coo, "
              "cont_crz, cont_cro, cont_gnf, cont_ccf, cont_grg, cont_cfd, "
              "cont_cdc, valor_gt) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .Int(fd->Contador_Get(COUNTER_COO))
      .Int(fd->Contador_Get(COUNTER_CRZ))
      .Int(fd->Contador_Get(COUNTER_CRO))
      .Int(fd->Contador_Get(COUNTER_GNF))
      .Int(fd->Contador_Get(COUNTER_CCF))
      .Int(fd->Contador_Get(COUNTER_GRG))
      .Int(fd->Contador_Get(COUNTER_CFD))
      .Int(fd->Contador_Get(COUNTER_CDC))
      .Money(fd->Totalizador_GetGT())
      .Execute();
}

void WriteDadosEcf(FiscalDataController* fd, sqlite3* db) {
  Text serial, marca, modelo, tipo, seq;
  fd->DadosECF_GetNrFabrECF(serial.s, kTextSize);
  fd->DadosECF_GetMarca(marca.s, kTextSize);
  fd->DadosECF_GetModelo(modelo.s, kTextSize);
  fd->DadosECF_GetTipoECF(tipo.s, kTextSize);
  fd->DadosECF_GetNrOrdemSeq(seq.s, kTextSize);
  const bool empty = CountRows(db, "SELECT count(*) FROM dados_ecf") == 0;
  // Both SQL texts take the same five values in the same order, so one chain of binds serves
  // either.
  DbStatement write(db, empty ? "INSERT INTO dados_ecf(num_ecf, num_serie, "
                                "marca, modelo, tipo, num_caixa) "
                                "VALUES(1, ?, ?, ?, ?, ?)"
                              : "UPDATE dados_ecf SET num_serie = ?, "
                                "marca = ?, modelo = ?, tipo = ?, "
                                "num_caixa = ? WHERE num_ecf = 1");
  write.Text(serial.s).Text(marca.s).Text(modelo.s).Text(tipo.s);
  // The sequence number as the column makes of its text; 0 when empty.
  if (seq.s[0] != '\0') {
    write.Text(seq.s);
  } else {
    // SQLite's numeric affinity leaves an empty text as text, so a number is bound instead.
    write.Int(0);
  }
  write.Execute();
}

void WriteVersaoSB(FiscalDataController* fd, sqlite3* db) {
  Text versao;
  fd->DadosECF_GetVersaoSB(versao.s, kTextSize);
  if (strlen(versao.s) <= 7) return;
  // A version already recorded stays, even when the controller now holds another.
  if (CountRows(db, "SELECT count(*) FROM versao_sb") != 0) return;
  DbStatement(db, "INSERT INTO versao_sb(num_ecf, versao) VALUES(1, ?)")
      .Text(versao.s)
      .Execute();
}

void WriteDadosUsuario(FiscalDataController* fd, sqlite3* db) {
  Text cnpj, ie, im, uf, endereco, fantasia, razao;
  fd->DadosContribuinte_GetCNPJ(cnpj.s, kTextSize);
  fd->DadosContribuinte_GetIE(ie.s, kTextSize);
  fd->DadosContribuinte_GetIM(im.s, kTextSize);
  fd->DadosContribuinte_GetUF(uf.s, kTextSize);
  fd->DadosContribuinte_GetEndereco(endereco.s, kTextSize);
  fd->DadosContribuinte_GetNomeFantasia(fantasia.s, kTextSize);
  fd->DadosContribuinte_GetRazaoSocial(razao.s, kTextSize);
  const bool empty = CountRows(db, "SELECT count(*) FROM dados_usuario") == 0;
  DbStatement write(db, empty ? "INSERT INTO dados_usuario(seq_usuario, cnpj, "
                                "ie, im, uf, endereco, nome_fantasia, "
                                "razao_social, cont_cro, valor_gt) "
                                "VALUES(1, ?, ?, ?, ?, ?, ?, ?, ?, 0)"
                              : "UPDATE dados_usuario SET cnpj = ?, ie = ?, "
                                "im = ?, uf = ?, endereco = ?, "
                                "nome_fantasia = ?, razao_social = ? "
                                "WHERE seq_usuario = 1");
  write.Text(cnpj.s).Text(ie.s).Text(im.s).Text(uf.s).Text(endereco.s).Text(
      fantasia.s).Text(razao.s);
  // Only the INSERT has an eighth parameter, cont_cro; the UPDATE ends at razao_social. A CRO of 0
  // is stored as 1.
  if (empty) {
    int cro = fd->Contador_Get(COUNTER_CRO);
    write.Int(cro == 0 ? 1 : cro);
  }
  write.Execute();
}

void WriteMeiosPagamento(FiscalDataController* fd, sqlite3* db) {
  const int slots = fd->BaseFormasPagamento_GetNumeroDeFormasDePagamento();
  DbStatement count(db,
                    "SELECT count(*) FROM meio_pagamento WHERE num_indice = ?");
  DbStatement insert(db,
                     "INSERT INTO meio_pagamento (num_indice, num_ecf, "
                     "descricao, id_vinculacao_ccd) VALUES (?, 1, ?, ?)");
  DbStatement update(db,
                     "UPDATE meio_pagamento SET descricao = ?, "
                     "id_vinculacao_ccd = ? WHERE num_indice = ?");
  // Slots count from 0 and num_indice from 1. A slot not programmed is skipped, and a row it may
  // already have is left alone.
  for (int n = 0; n < slots; ++n) {
    if (!fd->BaseFormasPagamento_GetMeioPagamentoProgramado(n)) continue;
    Text name;
    fd->BaseFormasPagamento_GetMeioPagamento(n, name.s, kTextSize);
    const char* linked =
        fd->BaseFormasPagamento_GetVinculacaoMeioPagamento(n) == 1 ? "S" : "N";
    int64_t rows = 0;
    if (count.Int(n + 1).Step()) {
      rows = count.ColumnInt(0);
      // Step() resets the statement only when it returns false. Stopping at the count's row would
      // leave it mid-query, and the next slot's Int() would bind parameter 2 instead of 1.
      while (count.Step()) {
      }
    }
    if (rows == 0) {
      insert.Int(n + 1).Text(name.s).Text(linked).Execute();
    } else {
      // Here the index is bound last, because it belongs to the WHERE clause.
      update.Text(name.s).Text(linked).Int(n + 1).Execute();
    }
  }
  // With 20 slots, the methods use indexes 1 to 20 and this entry takes 21, however many are
  // programmed.
  DbStatement(db,
              "INSERT INTO meio_pagamento(num_indice, num_ecf, descricao, "
              "id_vinculacao_ccd) VALUES(?, 1, 'TROCO', 'N')")
      .Int(slots + 1)
      .Execute();
}

void WriteTotalizadoresNF(FiscalDataController* fd, sqlite3* db) {
  DbStatement insert(db,
                     "INSERT INTO totalizador_nao_fiscal (num_indice, "
                     "descricao) VALUES (?, ?)");
  // Two passes over the same slots set the insertion order: first those whose index from
  // GetBIIndexTotNF is 0, then those with 1. Slot 4 with index 1 is thus written in the second
  // pass, as num_indice 5.
  for (int base = 0; base < 2; ++base) {
    for (int n = 0; n < kTotalizadoresNF; ++n) {
      if (fd->Totalizador_GetTotNFProgramado(kNonFiscalBase, n) <= 0) continue;
      if (fd->Totalizador_GetBIIndexTotNF(kNonFiscalBase, n) != base) continue;
      Text name;
      fd->Totalizador_GetNomeNF(kNonFiscalBase, n, name.s, kTextSize);
      insert.Int(n + 1).Text(name.s).Execute();
    }
  }
}

}  // namespace

int LogFiscalDataToDB(FiscalDataController* FDController, sqlite3* db) {
  if (FDController == nullptr) return 0;
  Velqara_GravaLog("Carregando dados do FiscalData!");
  {
    // Inside GeraDB's open transaction this guard owns nothing, and the rows wait for the outer
    // commit. Otherwise it commits at the end of this block, before the closing log line.
    DbTransaction transaction(db);
    WritePosition(FDController, db);
    WriteDadosEcf(FDController, db);
    WriteVersaoSB(FDController, db);
    WriteDadosUsuario(FDController, db);
    WriteMeiosPagamento(FDController, db);
    WriteTotalizadoresNF(FDController, db);
  }
  Velqara_GravaLog("Dados do FiscalData Carregados!");
  return 1;
}
