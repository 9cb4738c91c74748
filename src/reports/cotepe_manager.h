// CotepeManager: the writer of the type-E record file, one fixed-width
// record per line ("E01" to "E22"), read from a filled report database.
//
// The database handle is borrowed and never closed here. One writer serves
// one report: construct it over the database, set the layout version (1 or
// 2) and the CAT52 variant, call GeraRegistrosTipoE once. The report file is
// open only inside that call.
//
// GeraRegistrosTipoE returns 0 when the file was written (a record whose
// query fails is logged and left incomplete, the run goes on), 4 when the
// report file cannot be created, 5 when the header query fails (the file is
// then left empty), 6 when a value is wider than its field (an amount, a
// quantity or a count the layout cannot hold: never cut, the file is
// removed). Counters that the layout writes modulo its width (COO, CRZ,
// CCF...) always fit. Every query takes its values as bound parameters.
//
// Reads the file-footer globals g_Serial, g_Modelo and g_Tipo
// (replay/input_file.h); not reentrant.
#ifndef VELQARA_REPORTS_COTEPE_MANAGER_H_
#define VELQARA_REPORTS_COTEPE_MANAGER_H_

#include <stdint.h>
#include <stdio.h>

#include "reports/cotepe_line.h"
#include "reports/report_writers.h"

struct sqlite3;
class DbStatement;

class CotepeManager {
 public:
  explicit CotepeManager(sqlite3* DBFile);
  ~CotepeManager() {}

  CotepeManager(const CotepeManager&) = delete;
  CotepeManager& operator=(const CotepeManager&) = delete;

  void setVersaoAtoCotepe(int version) { m_iVersaoAtoCotepe = version; }
  int getVersaoAtoCotepe() const { return m_iVersaoAtoCotepe; }
  void setCAT52(bool cat52) { m_bCAT52 = cat52; }
  bool isCAT52() const { return m_bCAT52; }

  // Dates are "ddmmyyyy"; szCmd is "MF", "MFD", "TDM" or "RZ".
  int GeraRegistrosTipoE(const char* szReportFileName,
                         const char* szDataInicial, const char* szDataFinal,
                         const char* szCmd);

 private:
  typedef void (CotepeManager::*RowWriter)(const velqara::CotepeRow& row);

  // Identification records.
  void TipoE01();
  void TipoE02();
  void TipoE05();
  void TipoE06();
  void TipoE07();
  void TipoE08();
  // Records no run writes: E03 (106 characters) and E04 (112, none in the
  // CAT52 variant), the prefix followed by blanks and zeros only.
  void TipoE03();
  void TipoE04();
  // Fiscal-memory records.
  void TipoE09();
  void TipoE10();
  void TipoE11();
  void TipoE12();
  void TipoE13();
  void TipoE22();
  // Receipts and other documents.
  void TipoE14();
  void TipoE15();
  void TipoE16();
  // Non-fiscal receipts and payments.
  void TipoE17();
  void TipoE18();
  void TipoE19();
  void TipoE20();
  void TipoE21();

  // E05 and E06: the CNPJ and, per row of sql, its date, time and word of
  // `width` characters; one blank line when the table is empty.
  void DatedWords(const char* type, const char* sql, int width,
                  const char* cnpj_failure, const char* failure);

  // E14 and E19 up to the consumer's document: counters, date, amounts,
  // the given discount and surcharge kinds, the discount-or-surcharge
  // indicator, the consumer's name and CPF or CNPJ. The columns 0 to 10 of
  // both queries hold these fields in this order.
  void AppendReceipt(const char* type, const velqara::CotepeRow& row,
                     const char* discount_kind, const char* surcharge_kind);

  // One line per row of the record's query.
  void RowE09(const velqara::CotepeRow& row);
  void RowE10(const velqara::CotepeRow& row);
  void RowE12(const velqara::CotepeRow& row);
  void RowE13(const velqara::CotepeRow& row);
  void RowE14(const velqara::CotepeRow& row);
  void RowE15(const velqara::CotepeRow& row);
  void RowE16(const velqara::CotepeRow& row);
  void RowE17(const velqara::CotepeRow& row);
  void RowE18(const velqara::CotepeRow& row);
  void RowE19(const velqara::CotepeRow& row);
  void RowE20(const velqara::CotepeRow& row);
  void RowE21(const velqara::CotepeRow& row);

  // Runs `query` (its parameters already bound) and writes one line per
  // row with `writer`; with no row, writes writer's zero line (the empty
  // row) when `zero_line` holds. On a failed statement logs `failure` and
  // returns false; the lines already written stay.
  bool WriteRows(DbStatement* query, RowWriter writer, bool zero_line,
                 const char* failure);
  // The period's two texts bound to the next two parameters.
  void BindPeriod(DbStatement* query) const;
  // Starts line_ with the record type, the serial number, a blank and the
  // model (44 characters).
  void StartRecord(const char* type);
  // Appends the taxpayer's user number ("%02d").
  void AppendUser();
  // Long and short counters, money in cents.
  void AppendLongCounter(int32_t value);
  void AppendShortCounter(int32_t value);
  void AppendCents(const char* amount, int width);
  // The CNPJ of the last taxpayer row (0 with none); false, after logging
  // `failure`, when the statement fails.
  bool TaxpayerCnpj(int64_t* cnpj, const char* failure);
  // Writes line_; a line with a value wider than its field is not written
  // and marks the run as refused.
  void WriteLine();
  // Whether an empty result still gets its zero line.
  bool ZeroLine() const { return !m_bCAT52; }

  sqlite3* db;
  char dataHoraInicial[20];
  char dataHoraFinal[20];
  char nrFabricacao[21];
  char modelo[21];
  char usuario[3];
  char comando[4];
  int m_iVersaoAtoCotepe;
  bool m_bCAT52;
  int m_iCountSize;
  int m_iDivCount;
  FILE* ReportFile;

  friend class CotepeManagerPeer;  // tests reach the records no run writes

  int64_t cnpj_;            // the taxpayer CNPJ of the record being built
  bool too_wide_ = false;   // a record held a value wider than its field
  velqara::RecordLine line_;  // the record being built
};

namespace velqara {

// The type-E writer of the entry points: one CotepeManager per call, in the
// layout the call asks for; answers as GeraRegistrosTipoE.
class CotepeWriter : public TipoEWriter {
 public:
  int GeraRegistrosTipoE(sqlite3* db, BOOL cat52, int version,
                         const char* strReportFileName, const char* dataIni,
                         const char* dataFin, const char* kind) override;
};

}  // namespace velqara

#endif  // VELQARA_REPORTS_COTEPE_MANAGER_H_
