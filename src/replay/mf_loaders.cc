#include "replay/mf_loaders.h"

#include <stdio.h>

#include "fiscaldata/base_contabil.h"
#include "fiscaldata/contador.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/mf_reducao_z.h"
#include "fiscaldata/totalizador.h"
#include "foundation/log.h"
#include "replay/db_statement.h"
#include "storage/mf_manager.h"
#include "storage/mf_registers.h"

namespace {

// The fiscal memory holds at most this many Z reductions.
const int kMaxReducoesZ = 3650;

RtcAbsoluteTime TimeOf(const LocalTimeStamp& stamp) { return stamp.timeStamp; }

// Reads register `index` of reg's kind; true when it was filled.
bool ReadRegister(MFManager* manager, MFRegister* reg, int index) {
  reg->Set_RegIndex(index);
  return manager->MFRead(reg) == 0;
}

// The number of registers of a kind, never more than the store can hold.
int CountOf(MFManager* manager, MFRegisterType type, int limit) {
  int count = manager->GetFolderInfo(type);
  return count < limit ? count : limit;
}

const int kNoLimit = 0x7FFFFFFF;

// One row per register of the kind that reads, in number order; `bind`
// gives the row's values.
template <class Register, class Bind>
void LoadEvery(MFManager* manager, sqlite3* db, const char* sql, Bind bind) {
  int count = CountOf(manager, Register().Get_Type(), kNoLimit);
  DbStatement insert(db, sql);
  for (int i = 0; i < count; ++i) {
    Register reg;
    if (!ReadRegister(manager, &reg, i)) continue;
    bind(&reg, &insert);
    insert.Execute();
  }
}

// One row for the kind's last register, when it reads.
template <class Register, class Bind>
void LoadLast(MFManager* manager, sqlite3* db, const char* sql, Bind bind) {
  int count = CountOf(manager, Register().Get_Type(), kNoLimit);
  Register reg;
  if (count == 0 || !ReadRegister(manager, &reg, count - 1)) return;
  DbStatement insert(db, sql);
  bind(&reg, &insert);
  insert.Execute();
}

void LoadLifeRegisters(MFManager* manager, sqlite3* db) {
  LoadLast<MFDadosECF>(
      manager, db,
      "INSERT INTO dados_ecf (num_ecf, num_serie, marca, modelo, tipo, "
      "num_caixa) VALUES(1, ?, ?, ?, ?, 0)",
      [](MFDadosECF* reg, DbStatement* row) {
        row->Text(reg->Get_Serial())
            .Text(reg->Get_Marca())
            .Text(reg->Get_Modelo())
            .Text(reg->Get_Tipo());
      });
  LoadLast<MFDadosUsuario>(
      manager, db,
      "INSERT INTO dados_usuario (cnpj, ie, im, uf, data_hora_gravacao, "
      "cont_cro, valor_gt) VALUES(?, ?, ?, ?, ?, ?, ?)",
      [manager](MFDadosUsuario* reg, DbStatement* row) {
        row->Text(reg->Get_CNPJ())
            .Text(reg->Get_IE())
            .Text(reg->Get_IM())
            .Text(reg->Get_UF())
            .DateTimeOrNull(TimeOf(reg->Get_timeStamp()))
            .Int(reg->Get_CRO() == 0 ? 1 : reg->Get_CRO());
        // The GT at the taxpayer's recording: the start value of the
        // reduction before it.
        MFReducaoZ z;
        if (ReadRegister(manager, &z, reg->Get_CRZ() - 1)) {
          row->Money(z.Get_BaseContabil(0)->GetFinGTIni());
        } else {
          row->Int(0);
        }
      });
  LoadEvery<MFIntervencoes>(
      manager, db,
      "INSERT INTO intervencao (cont_cro, cont_crz, cont_coo, num_ecf, "
      "data_hora_intervencao, id_tipo_intervencao, id_perda_dados_mt) "
      "VALUES(?, ?, ?, 1, ?, ?, ?)",
      [](MFIntervencoes* reg, DbStatement* row) {
        row->Int(reg->Get_CRO())
            .Int(reg->Get_CRZ())
            .Int(reg->Get_COO())
            .DateTimeOrNull(TimeOf(reg->Get_timeIntervencao()))
            .Text(reg->Get_Tipo() == MF_MIL ? "L" : "T")
            .Text(reg->Get_FlagPerdaMT() == 1 ? "S" : "N");
      });
  LoadLast<MFCodificacaoGT>(
      manager, db,
      "INSERT INTO codificacao_gt (num_ecf, data_hora_gravacao, codificacao) "
      "VALUES(1, ?, ?)",
      [](MFCodificacaoGT* reg, DbStatement* row) {
        row->DateTimeOrNull(TimeOf(reg->Get_timeStamp()))
            .Text(reg->Get_Codificacao());
      });
  LoadEvery<MFFitaDetalhe>(
      manager, db,
      "INSERT INTO fita_detalhe (cont_cfd, num_ecf, data_hora_emissao, "
      "coo_inicial, coo_final) VALUES(?, 1, ?, ?, ?)",
      [](MFFitaDetalhe* reg, DbStatement* row) {
        row->Int(reg->Get_CFD())
            .DateTimeOrNull(TimeOf(reg->Get_timeStamp()))
            .Int(reg->Get_ulFirstCOO())
            .Int(reg->Get_ulLastCOO());
      });
  LoadEvery<MFMoedas>(
      manager, db,
      "INSERT INTO moeda (num_ecf, data_hora_gravacao, simbolo_moeda) "
      "VALUES(1, ?, ?)",
      [](MFMoedas* reg, DbStatement* row) {
        row->DateTimeOrNull(TimeOf(reg->Get_timeStamp()))
            .Text(reg->Get_Moeda());
      });
  LoadEvery<MFSoftwareBasico>(
      manager, db,
      "INSERT INTO versao_sb (num_ecf, data_hora_gravacao, versao) "
      "VALUES(1, ?, ?)",
      [](MFSoftwareBasico* reg, DbStatement* row) {
        row->DateTimeOrNull(TimeOf(reg->Get_timeStamp()))
            .Text(reg->Get_VersaoSB());
      });
  LoadEvery<MFContadorCTM>(
      manager, db,
      "INSERT INTO tentativas_sb (num_ecf, data_hora_gravacao, cont_cro) "
      "VALUES(1, ?, ?)",
      [](MFContadorCTM* reg, DbStatement* row) {
        row->DateTimeOrNull(TimeOf(reg->Get_timeStamp())).Int(reg->Get_CRO());
      });
}

int Counter(const MFReducaoZ& z, int index) {
  return z.Get_Contadores(index).Getm_nValue();
}

void InsertReducaoZ(sqlite3* db, MFReducaoZ* z) {
  BaseContabil* base = z->Get_BaseContabil(0);
  DbStatement insert(db,
                     "INSERT INTO reducao_z (cont_crz, num_ecf, "
                     "data_hora_emissao, data_movimento, cont_coo, cont_gnf, "
                     "cont_cro, valor_gt, valor_vb, valor_base_icms, "
                     "valor_icms, valor_desc_icms, valor_acres_icms, "
                     "valor_canc_icms, valor_base_iss, valor_iss, "
                     "valor_desc_iss, valor_acres_iss, valor_canc_iss) "
                     "VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                     "?, ?, ?)");
  insert.Int(Counter(*z, COUNTER_CRZ))
      .DateTime(TimeOf(z->Get_timeReducaoZ()))
      .DateTime(TimeOf(z->Get_dataMovimento()))
      .Int(Counter(*z, COUNTER_COO))
      .Int(Counter(*z, COUNTER_GNF))
      .Int(Counter(*z, COUNTER_CRO))
      .Money(base->GetFinGT())
      .Money(base->GetFinVB());
  for (int tax = 0; tax < 2; ++tax) {
    const BaseImposto* bi = base->GetBaseImposto(tax);
    insert.Money(bi->GetFinVL())
        .Money(bi->GetFinTrib())
        .Money(bi->GetFinDesc())
        .Money(bi->GetFinAcr())
        .Money(bi->GetFinCanc());
  }
  insert.Execute();
}

void InsertTotalizadores(sqlite3* db, MFReducaoZ* z) {
  const int crz = Counter(*z, COUNTER_CRZ);
  BaseContabil* base = z->Get_BaseContabil(0);
  char name[32];

  // Programmed rates: "01T18.00" (ICMS), "03S05.00" (ISS).
  DbStatement programmed(db,
                         "INSERT INTO totalizador_reducao(cont_crz, "
                         "totalizador, valor_base_calculo, id_fiscal, "
                         "valor_imposto) VALUES(?, ?, ?, 'S', ?)");
  for (int tax = 0; tax < 2; ++tax) {
    const BaseImposto* bi = base->GetBaseImposto(tax);
    for (int t = 0; t < 30; ++t) {
      const Totalizador* tot = bi->GetTotalizador(t);
      if (tot->GetProgramado() == 0) continue;
      int rate = tot->GetPercTrib();
      snprintf(name, sizeof name, "%02d%c%02d.%02d", t + 1,
               tax == 0 ? 'T' : 'S', rate / 100, rate % 100);
      programmed.Int(crz).Text(name).Money(tot->GetFinVL()).Money(
          tot->GetTrib());
      programmed.Execute();
    }
  }

  // Fixed situations F, I, N (ICMS) and FS, IS, NS (ISS), numbered 1 to 3,
  // then the summary rows.
  DbStatement fixed(db,
                    "INSERT INTO totalizador_reducao(totalizador, cont_crz, "
                    "valor_base_calculo, id_fiscal, valor_imposto) "
                    "VALUES(?, ?, ?, 'S', 0)");
  FiscalDataController resolver;  // maps codes to indexes only
  static const char* const kCodes[2][3] = {{"F", "I", "N"},
                                           {"FS", "IS", "NS"}};
  for (int tax = 0; tax < 2; ++tax) {
    const BaseImposto* bi = base->GetBaseImposto(tax);
    for (int n = 1; n <= 3; ++n) {
      for (const char* code : kCodes[tax]) {
        int index = resolver.ResolveTotIndex(tax, code, n);
        const Totalizador* tot = bi->GetTotalizador(index);
        if (tot == nullptr || tot->GetProgramado() == 0) continue;
        snprintf(name, sizeof name, "%s%d", code, n);
        fixed.Text(name).Int(crz).Money(tot->GetFinVL()).Execute();
      }
    }
  }
  const BaseImposto* icms = base->GetBaseImposto(0);
  const BaseImposto* iss = base->GetBaseImposto(1);
  fixed.Text("DT").Int(crz).Money(icms->GetFinDesc()).Execute();
  fixed.Text("DS").Int(crz).Money(iss->GetFinDesc()).Execute();
  fixed.Text("AT").Int(crz).Money(icms->GetFinAcr()).Execute();
  fixed.Text("AS").Int(crz).Money(iss->GetFinAcr()).Execute();
  fixed.Text("Can-T").Int(crz).Money(icms->GetFinCanc()).Execute();
  fixed.Text("Can-S").Int(crz).Money(iss->GetFinCanc()).Execute();

  // Non-fiscal operations: the register keeps the day's entries and exits
  // as two sums, not operation by operation; both rows are written, zero or
  // not, as the reduction's programmed non-fiscal totalizers are.
  DbStatement non_fiscal(db,
                         "INSERT INTO totalizador_reducao(totalizador, "
                         "cont_crz, valor_base_calculo, id_fiscal, "
                         "valor_imposto) VALUES(?, ?, ?, 'N', 0)");
  const Financial entries = z->Get_SomaTotalizadores(ENTRADA);
  const Financial exits = z->Get_SomaTotalizadores(SAIDA);
  non_fiscal.Text("ONE").Int(crz).Money(entries).Execute();
  non_fiscal.Text("ONS").Int(crz).Money(exits).Execute();
}

void InsertReducaoZDocument(sqlite3* db, const MFReducaoZ& z) {
  RtcAbsoluteTime first = TimeOf(z.Get_timeStampInicioEmissao());
  DbStatement(db,
              "INSERT INTO outros_documentos (cont_coo, num_ecf, cont_gnf, "
              "cont_grg, cont_cdc, cont_crz, data_hora_inicio_emissao, "
              "data_hora_fim_emissao, id_tipo_documento) "
              "VALUES (?, 1, ?, ?, ?, ?, ?, ?, 'RZ')")
      .Int(Counter(z, COUNTER_COO))
      .Int(Counter(z, COUNTER_GNF))
      .Int(Counter(z, COUNTER_GRG))
      .Int(Counter(z, COUNTER_CDC))
      .Int(Counter(z, COUNTER_CRZ))
      .DateTime(first)
      .DateTime(first)
      .Execute();
}

void InsertPosicao(sqlite3* db, MFReducaoZ* z) {
  DbStatement(db,
              "INSERT INTO posicao_totalizadores_contadores(cont_coo, "
              "cont_crz, cont_cro, cont_gnf, cont_ccf, cont_grg, cont_cfd, "
              "cont_cdc, valor_gt) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .Int(Counter(*z, COUNTER_COO))
      .Int(Counter(*z, COUNTER_CRZ))
      .Int(Counter(*z, COUNTER_CRO))
      .Int(Counter(*z, COUNTER_GNF))
      .Int(Counter(*z, COUNTER_CCF))
      .Int(Counter(*z, COUNTER_GRG))
      .Int(Counter(*z, COUNTER_CFD))
      .Int(Counter(*z, COUNTER_CDC))
      .Money(z->Get_BaseContabil(0)->GetFinGT())
      .Execute();
}

}  // namespace

int LogMFDataToDB(const char* strMfFileName, sqlite3* db) {
  Velqara_GravaLog("Carregando dados da MF!");
  MFManager manager;
  int rc = manager.MFLoadFromFile(strMfFileName);
  if (rc != 0) {
    char message[64];
    snprintf(message, sizeof message, "Erro carregando MF de arquivo: %d!", rc);
    Velqara_GravaLog(message);
    return 0;
  }
  manager.LoadFolders();
  Velqara_GravaLog("Sucesso carregando MF de arquivo!");
  {
    DbTransaction transaction(db);
    LoadLifeRegisters(&manager, db);
  }
  manager.MFFree();
  Velqara_GravaLog("Dados da MF Carregados!");
  return 1;
}

int LogRZFromMFToDB(const char* strMfFileName, sqlite3* db) {
  Velqara_GravaLog("Carregando dados de Redu\xE7\xF5" "es Z a partir da MF!");
  MFManager manager;
  if (manager.MFLoadFromFile(strMfFileName) != 0) return 0;
  manager.LoadFolders();
  // File numbers run from 0 to the count less one; none lies beyond.
  int count = CountOf(&manager, MFREDUCOESZ, kMaxReducoesZ);
  {
    DbTransaction transaction(db);
    MFReducaoZ z;
    MFReducaoZ last;
    bool any = false;
    for (int i = 0; i < count; ++i) {
      z.Init();
      if (!ReadRegister(&manager, &z, i)) continue;
      InsertReducaoZ(db, &z);
      InsertTotalizadores(db, &z);
      InsertReducaoZDocument(db, z);
      last = z;
      any = true;
    }
    if (any) InsertPosicao(db, &last);
  }
  manager.MFFree();
  return 1;
}
