// DBLogger of the readings: the X reading, the Z reduction with its
// totalizers and payment means, the fiscal-memory reading and the journal
// issue.
#include <stdio.h>
#include <string.h>

#include "commands/fiscal_commands.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "replay/db_logger_common.h"

namespace {

// Accounting bases of the last Z reduction: fiscal and non-fiscal.
const int kZFiscalBase = 2;
const int kZNonFiscalBase = 3;

// Binds the CRZ first and the name second, the reverse of kInsertTotalizer below; both are untyped
// placeholders, so code moved from one statement to the other must swap its binds.
const char kInsertRate[] =
    "INSERT INTO totalizador_reducao(cont_crz, totalizador, "
    "valor_base_calculo, id_fiscal, valor_imposto) VALUES(?, ?, ?, 'S', ?)";
const char kInsertTotalizer[] =
    "INSERT INTO totalizador_reducao(totalizador, cont_crz, "
    "valor_base_calculo, id_fiscal, valor_imposto) VALUES(?, ?, ?, ?, 0)";
const char kInsertPaymentMean[] =
    "INSERT INTO meio_pagamento_reducao(indice_meio_pagamento, cont_crz, "
    "descricao_meio_pagamento, valor_acumulado) VALUES(?, ?, ?, ?)";

// Writes one totalizer that carries no tax amount: valor_imposto is the literal 0 in the
// statement. The result of the insert is dropped, so a row that fails does not stop the rows after
// it.
void InsertTotalizer(Command* command, sqlite3* db, const char* name,
                     int crz, const Financial& value, const char* fiscal) {
  DbStatement insert(db, kInsertTotalizer);
  insert.Text(name).Int(crz).Money(value).Text(fiscal);
  ExecuteLogged(command, insert);
}

// index is stored as given; the callers pass it counted from 1.
void InsertPaymentMean(Command* command, sqlite3* db, int index, int crz,
                       const char* name, const Financial& value) {
  DbStatement insert(db, kInsertPaymentMean);
  insert.Int(index).Int(crz).Text(name).Money(value);
  ExecuteLogged(command, insert);
}

}  // namespace

BOOL CmdLeituraX::DBLogger(sqlite3* db) {
  // A reading sent to a file leaves no row and still reports success.
  if (m_eMidia == ARQUIVO) return 1;
  return OutrosDocumentosDBLogger(this, db, "LX");
}

BOOL CmdLeituraMF::DBLogger(sqlite3* db) {
  return OutrosDocumentosDBLogger(this, db, "MF");
}

// The reducao_z row goes first because its insert decides the rest: if it fails, the method
// returns 1 with no totalizer, payment or "RZ" row written. Otherwise the detail rows follow, tied
// to it by the CRZ, and the result is that of the "RZ" document row.
BOOL CmdReducaoZ::DBLogger(sqlite3* db) {
  FiscalDataController* fd = Model(this);
  const int crz = fd->Contador_Get(COUNTER_CRZ);

  // The movement date at midnight, or the reduction's own date.
  RtcAbsoluteTime day = fd->Jornada_GetDataMovimento();
  // A movement date equal to a default-constructed time counts as not set.
  if (day == RtcAbsoluteTime()) day = m_dtExecStart;
  char movement[24];
  // Keeps the first 10 characters, the date, and puts a fixed midnight after them: 10 + 9
  // characters and the terminator take 20 of the 24 bytes.
  snprintf(movement, sizeof(movement), "%.10s 00:00:00",
           DateTimeText(day).c_str());

  DbStatement reduction(
      db,
      "INSERT INTO reducao_z (cont_crz, num_ecf, data_hora_emissao, "
      "data_movimento, cont_coo, cont_gnf, cont_cro, valor_gt, valor_vb, "
      "valor_base_icms, valor_icms, valor_desc_icms, valor_acres_icms, "
      "valor_canc_icms, valor_base_iss, valor_iss, valor_desc_iss, "
      "valor_acres_iss, valor_canc_iss, tempo_operacional, "
      "tempo_emitindo_doc) VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?)");
  // Binds go by position: 8 here, 5 for each of the two taxes and 2 times make the 20
  // placeholders. num_ecf is the literal 1 and takes no bind.
  reduction.Int(crz)
      .DateTime(m_dtExecStart)
      .Text(movement)
      .Int(fd->Contador_Get(COUNTER_COO))
      .Int(fd->Contador_Get(COUNTER_GNF))
      .Int(fd->Contador_Get(COUNTER_CRO))
      .Money(fd->Totalizador_GetGT())
      .Money(fd->Totalizador_GetVB(kZFiscalBase));
  // Tax 0 fills the ICMS columns and tax 1 the ISS ones, so both the loop order and the order of
  // the five calls must match the column list.
  for (int tax = 0; tax < 2; ++tax) {
    reduction.Money(fd->Totalizador_GetSoma_Tot_VL(kZFiscalBase, tax))
        .Money(fd->Totalizador_GetSoma_TotTrib(kZFiscalBase, tax))
        .Money(fd->Totalizador_GetSoma_Tot_Desc(kZFiscalBase, tax))
        .Money(fd->Totalizador_GetSoma_Tot_Acr(kZFiscalBase, tax))
        .Money(fd->Totalizador_GetSoma_Tot_Canc(kZFiscalBase, tax));
  }
  reduction.Int(fd->Jornada_GetTempoOperacional(m_dtExecStart).Seconds())
      .Int(fd->Jornada_GetTempoEmitindoDocFiscal().Seconds());
  // A reduction already recorded (its CRZ has a row) adds nothing more:
  // its totalizer rows would otherwise be counted twice in every report.
  if (!ExecuteLogged(this, reduction)) return 1;

  char name[64];
  // Programmed rates of ICMS (T) and ISS (S).
  for (int tax = 0; tax < 2; ++tax) {
    for (int i = 0; i < 30; ++i) {
      if (fd->Totalizador_GetTotProgramado(kZFiscalBase, tax, i) == 0)
        continue;
      int rate = fd->Totalizador_GetTotPercTrib(kZFiscalBase, tax, i);
      // The rate is in hundredths of a percent and the slot is numbered from 1: i = 0, tax 0 and
      // rate 1800 give "01T18.00"; i = 1, tax 1 and rate 500 give "02S05.00".
      snprintf(name, sizeof(name), "%02d%c%02d.%02d", i + 1,
               tax == 0 ? 'T' : 'S', rate / 100, rate % 100);
      DbStatement insert(db, kInsertRate);
      insert.Int(crz)
          .Text(name)
          .Money(fd->Totalizador_GetTot(kZFiscalBase, tax, i))
          .Money(fd->Totalizador_GetTotTrib(kZFiscalBase, tax, i));
      ExecuteLogged(this, insert);
    }
  }
  // Fixed totalizers: F1, I1, N1, F2, ... then FS1, IS1, NS1, FS2, ...
  static const char* const kFixed[2][3] = {{"F", "I", "N"},
                                           {"FS", "IS", "NS"}};
  for (int tax = 0; tax < 2; ++tax) {
    for (int k = 1; k <= 3; ++k) {
      for (const char* letter : kFixed[tax]) {
        int t = fd->ResolveTotIndex(tax, letter, k);
        // A negative index means no slot for this letter and number; it is tested first so that it
        // never reaches the getters.
        if (t < 0 || fd->Totalizador_GetTotProgramado(kZFiscalBase, tax, t) == 0)
          continue;
        snprintf(name, sizeof(name), "%s%d", letter, k);
        InsertTotalizer(this, db, name, crz,
                        fd->Totalizador_GetTot(kZFiscalBase, tax, t), "S");
      }
    }
  }
  // Discount, surcharge and cancellation summaries, zero or not.
  InsertTotalizer(this, db, "DT", crz,
                  fd->Totalizador_GetSoma_Tot_Desc(kZFiscalBase, 0), "S");
  // The last argument picks the tax, 0 for the T names and 1 for the S names. These are the same
  // sums already bound into the reducao_z row.
  InsertTotalizer(this, db, "DS", crz,
                  fd->Totalizador_GetSoma_Tot_Desc(kZFiscalBase, 1), "S");
  InsertTotalizer(this, db, "AT", crz,
                  fd->Totalizador_GetSoma_Tot_Acr(kZFiscalBase, 0), "S");
  InsertTotalizer(this, db, "AS", crz,
                  fd->Totalizador_GetSoma_Tot_Acr(kZFiscalBase, 1), "S");
  InsertTotalizer(this, db, "Can-T", crz,
                  fd->Totalizador_GetSoma_Tot_Canc(kZFiscalBase, 0), "S");
  InsertTotalizer(this, db, "Can-S", crz,
                  fd->Totalizador_GetSoma_Tot_Canc(kZFiscalBase, 1), "S");
  // Non-fiscal totalizers.
  for (int i = 0; i < 39; ++i) {
    if (fd->Totalizador_GetTotNFProgramado(kZNonFiscalBase, i) <= 0) continue;
    char nf_name[128] = {};
    // A null result means no name was obtained; the row is still written, with an empty name, so
    // its amount is kept.
    const char* got =
        fd->Totalizador_GetNomeNF(kZNonFiscalBase, i, nf_name, sizeof(nf_name));
    InsertTotalizer(this, db, got == nullptr ? "" : nf_name, crz,
                    fd->Totalizador_GetTotalNF(kZNonFiscalBase, i), "N");
  }
  // Payment means, then the change one past them.
  const int means = fd->BaseFormasPagamento_GetNumeroDeFormasDePagamento();
  for (int i = 0; i < means; ++i) {
    // Skipped means leave a gap in the stored indexes: with 3 means and the second not programmed,
    // the rows get 1 and 3, and TROCO gets 4.
    if (fd->BaseFormasPagamento_GetMeioPagamentoProgramado(i) == 0) continue;
    char mean[128] = {};
    const char* got =
        fd->BaseFormasPagamento_GetMeioPagamento(i, mean, sizeof(mean));
    InsertPaymentMean(this, db, i + 1, crz, got == nullptr ? "" : mean,
                      fd->BaseFormasPagamento_GetFPTotal(i));
  }
  InsertPaymentMean(this, db, means + 1, crz, "TROCO",
                    fd->BaseFormasPagamento_GetTrocoTotal());
  return OutrosDocumentosDBLogger(this, db, "RZ");
}

BOOL CmdReimprimeMFD::DBLogger(sqlite3* db) {
  // The row is keyed by one past the current CFD counter, and the same value serves the search and
  // the insert.
  const int cfd = Model(this)->Contador_Get(COUNTER_CFD) + 1;
  DbStatement count(db,
                    "SELECT count(*) FROM fita_detalhe WHERE cont_cfd = ?");
  count.Int(cfd);
  int64_t rows = 0;
  CountMatching(count, &rows);
  // A row already there for this number is left as it is, so repeating the command adds no second
  // one.
  if (rows != 0) return 1;
  DbStatement insert(
      db,
      "INSERT INTO fita_detalhe (cont_cfd, num_ecf, data_hora_emissao, "
      "coo_inicial, coo_final) VALUES (?, 1, ?, ?, ?)");
  insert.Int(cfd).DateTime(m_dtExecStart).Int(m_iCOOInicial).Int(m_iCOOFinal);
  ExecuteLogged(this, insert);
  // Reports success whatever the insert's result was.
  return 1;
}
