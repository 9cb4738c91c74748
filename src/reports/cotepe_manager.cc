// The run of the type-E writer: period, header data, record order by input
// kind, and the field helpers that every record shares.
#include "reports/cotepe_manager.h"

#include <stdio.h>
#include <string.h>

#include "foundation/c_conversions.h"
#include "foundation/log.h"
#include "foundation/output_file.h"
#include "replay/db_statement.h"
#include "replay/input_file.h"

using velqara::CotepeRow;

namespace {

using velqara::CopyText;

// "ddmmyyyy" to "yyyy-mm-dd <time>"; characters missing from a short text
// read as '0'.
void PeriodText(const char* ddmmyyyy, const char* time, char* out,
                size_t size) {
  // Text "05032024" with time "00:00:00" gives "2024-03-05 00:00:00": 19 characters, which with
  // the terminator fill a 20-byte period field. A short "0503" gives "0000-03-05", and a null
  // pointer gives "0000-00-00".
  char d[8];
  size_t length = ddmmyyyy == nullptr ? 0 : strnlen(ddmmyyyy, 8);
  for (size_t i = 0; i < 8; ++i) d[i] = i < length ? ddmmyyyy[i] : '0';
  snprintf(out, size, "%c%c%c%c-%c%c-%c%c %s", d[4], d[5], d[6], d[7], d[2],
           d[3], d[0], d[1], time);
}

bool Is(const char* comando, const char* kind) {
  return strcmp(comando, kind) == 0;
}

}  // namespace

// The counter width and divisor start at the version 1 values, but each run sets them again from
// the version, so a later setVersaoAtoCotepe still takes effect.
CotepeManager::CotepeManager(sqlite3* DBFile)
    : db(DBFile),
      m_iVersaoAtoCotepe(1),
      m_bCAT52(false),
      m_iCountSize(6),
      m_iDivCount(1000000),
      ReportFile(nullptr),
      cnpj_(0) {
  dataHoraInicial[0] = '\0';
  dataHoraFinal[0] = '\0';
  nrFabricacao[0] = '\0';
  modelo[0] = '\0';
  usuario[0] = '\0';
  comando[0] = '\0';
}

int CotepeManager::GeraRegistrosTipoE(const char* szReportFileName,
                                      const char* szDataInicial,
                                      const char* szDataFinal,
                                      const char* szCmd) {
  PeriodText(szDataInicial, "00:00:00", dataHoraInicial,
             sizeof dataHoraInicial);
  PeriodText(szDataFinal, "23:59:59", dataHoraFinal, sizeof dataHoraFinal);
  too_wide_ = false;

  velqara::OutputFile output;
  // The file is created before the header query runs, so a report name that cannot be opened ends
  // the run before the database is read.
  if (!output.Create(szReportFileName)) {
    Velqara_GravaLog("Erro ao criar o arquivo - GeraRegistrosTipoE");
    return 4;
  }
  // The stream belongs to output. ReportFile only lends it to WriteLine, so each exit below sets
  // it back to null before output goes out of scope.
  ReportFile = output.get();

  // Version 1 keeps the last six digits of a long counter, any other value the last nine: 1234567
  // is written as 234567 in the first case and whole in the second. Both divisors fit a 32-bit
  // int.
  if (m_iVersaoAtoCotepe == 1) {
    m_iCountSize = 6;
    m_iDivCount = 1000000;
  } else {
    m_iCountSize = 9;
    m_iDivCount = 1000000000;
  }

  // The footer globals are only the fallback. They are copied first so that a non-empty serial or
  // model from the database can replace them below, while an empty or null column leaves them
  // standing.
  nrFabricacao[0] = '\0';
  modelo[0] = '\0';
  if (g_Modelo[0] != '\0') CopyText(modelo, sizeof modelo, g_Modelo);
  if (g_Serial[0] != '\0') {
    CopyText(nrFabricacao, sizeof nrFabricacao, g_Serial);
  }
  usuario[0] = '\0';
  CopyText(comando, sizeof comando, szCmd);

  {
    DbStatement header(
        db,
        "select ecf.num_serie, ecf.modelo, usuario.seq_usuario from dados_ecf "
        "AS ecf LEFT JOIN dados_usuario AS usuario");
    // The join has no condition, so each ECF row is paired with each user row, and LEFT JOIN keeps
    // the ECF row when there is no user. With several rows, the last non-empty serial and model
    // remain.
    while (header.Step()) {
      const char* serie = header.ColumnText(0);
      const char* model = header.ColumnText(1);
      if (serie != nullptr && serie[0] != '\0') {
        CopyText(nrFabricacao, sizeof nrFabricacao, serie);
      }
      if (model != nullptr && model[0] != '\0') {
        CopyText(modelo, sizeof modelo, model);
      }
      CopyText(usuario, sizeof usuario, header.ColumnText(2));
    }
    // Step ends the loop both at the last row and on an error, so Failed has to be asked
    // afterwards to tell the two apart.
    if (header.Failed()) {
      Velqara_GravaLog("Erro no select - GeraRegistrosTipoE");
      ReportFile = nullptr;
      return 5;
    }
  }

  // The comparison is exact and case-sensitive. A command that matches none of the four still
  // yields a report, with E01 and E02 alone.
  bool mf = Is(comando, "MF");
  bool mfd = Is(comando, "MFD");
  bool tdm = Is(comando, "TDM");
  bool rz = Is(comando, "RZ");

  TipoE01();
  TipoE02();
  // The blocks run in ascending record number, which fixes the order of lines in the file. TDM
  // takes every block, MF and MFD take separate parts of it, and RZ adds only E14 to E16 to the
  // two opening records.
  if (mf || tdm) {
    TipoE05();
    TipoE06();
    TipoE07();
    TipoE08();
    TipoE09();
    TipoE10();
    TipoE11();
    TipoE12();
    TipoE13();
  }
  if (mfd || tdm || rz) {
    TipoE14();
    TipoE15();
    TipoE16();
  }
  if (mfd || tdm) {
    TipoE17();
    TipoE18();
    TipoE19();
    TipoE20();
    TipoE21();
  }
  // E22 needs version 2 exactly, whereas the nine-digit counters above apply to any version other
  // than 1.
  if ((mf || tdm) && m_iVersaoAtoCotepe == 2) TipoE22();

  ReportFile = nullptr;
  // A value that is too wide does not stop the run at once: the remaining records are still built,
  // and the whole file is dropped here.
  if (too_wide_) {
    output.Discard();
    return 6;
  }
  // A report the disk did not take whole is not a report.
  if (!output.Close()) {
    Velqara_GravaLog("Erro ao gravar o arquivo - GeraRegistrosTipoE");
    return 4;
  }
  return 0;
}

// The failure test comes before the zero line, so a query that breaks before its first row is not
// reported as an empty table. The writer must accept the default CotepeRow, because the zero line
// goes through the same function as real rows.
bool CotepeManager::WriteRows(DbStatement* query, RowWriter writer,
                              bool zero_line, const char* failure) {
  bool any = false;
  while (query->Step()) {
    any = true;
    (this->*writer)(CotepeRow(query));
  }
  if (query->Failed()) {
    Velqara_GravaLog(failure);
    return false;
  }
  if (!any && zero_line) (this->*writer)(CotepeRow());
  return true;
}

void CotepeManager::BindPeriod(DbStatement* query) const {
  query->Text(dataHoraInicial).Text(dataHoraFinal);
}

void CotepeManager::StartRecord(const char* type) {
  line_.Clear()
      .Literal(type)
      .Text(nrFabricacao, 20)
      .Blanks(1)
      .Text(modelo, 20);
}

void CotepeManager::AppendUser() {
  line_.Number(velqara::Atoi32(usuario), 2);
}

void CotepeManager::AppendLongCounter(int32_t value) {
  line_.Number(value % m_iDivCount, m_iCountSize);
}

// Six digits in both layouts, unlike the long counter.
void CotepeManager::AppendShortCounter(int32_t value) {
  line_.Number(value % 1000000, 6);
}

void CotepeManager::AppendCents(const char* amount, int width) {
  line_.Number(velqara::MoneyCents(amount), width);
}

bool CotepeManager::TaxpayerCnpj(int64_t* cnpj, const char* failure) {
  *cnpj = 0;
  // The result is assigned row by row, so after a failure *cnpj may already hold a value; callers
  // must go by the return value.
  DbStatement query(db, "SELECT cnpj FROM dados_usuario");
  while (query.Step()) *cnpj = velqara::LeadingNumber(query.ColumnText(0));
  if (query.Failed()) {
    Velqara_GravaLog(failure);
    return false;
  }
  return true;
}

void CotepeManager::WriteLine() {
  if (!line_.fits()) {
    // Only the first refused line is logged. The first three characters of the line are its record
    // type, so the message ends in, say, "TipoE09".
    if (!too_wide_) {
      char message[64];
      snprintf(message, sizeof message, "Valor maior que o campo - Tipo%.3s",
               line_.c_str());
      Velqara_GravaLog(message);
    }
    too_wide_ = true;
    return;
  }
  fprintf(ReportFile, "%s\n", line_.c_str());
}

namespace velqara {

int CotepeWriter::GeraRegistrosTipoE(sqlite3* db, BOOL cat52, int version,
                                     const char* strReportFileName,
                                     const char* dataIni, const char* dataFin,
                                     const char* kind) {
  // A new manager per call keeps state from one report out of the next. Both setters must come
  // before the run, since they decide the counter width, E22 and the zero lines.
  CotepeManager writer(db);
  writer.setVersaoAtoCotepe(version);
  writer.setCAT52(cat52 != 0);
  return writer.GeraRegistrosTipoE(strReportFileName, dataIni, dataFin, kind);
}

}  // namespace velqara
