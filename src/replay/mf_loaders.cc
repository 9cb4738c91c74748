#include "replay/mf_loaders.h"

#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include "fiscaldata/base_contabil.h"
#include "fiscaldata/contador.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/mf_reducao_z.h"
#include "fiscaldata/totalizador.h"
#include "foundation/log.h"
#include "replay/db_statement.h"
#include "platform/devices/mffs.h"
#include "platform/devices/mffs_format.h"
#include "storage/mf_lock.h"
#include "storage/mf_manager.h"
#include "storage/mf_registers.h"

namespace {

// The fiscal memory holds at most this many Z reductions.
const int kMaxReducoesZ = 3650;

RtcAbsoluteTime TimeOf(const LocalTimeStamp& stamp) { return stamp.timeStamp; }

// Whether the mount's walk takes an entry of this name field: a name of
// letters, digits and single '/', terminated within the field and short of
// 32 characters.
bool MountTakesName(const uint8_t* field, size_t width) {
  size_t length = 0;
  for (; length < width && field[length] != 0; ++length) {
    const uint8_t c = field[length];
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       (c >= '0' && c <= '9');
    if (c == '/' ? length > 0 && field[length - 1] == '/' : !alnum) {
      return false;
    }
  }
  return length < velqara::kMfLegacyNameWidth;
}

// Open flag of a register file read.
const int kOpenRead = 1;
// Largest stored register file looked at; a register text is at most
// MF_MAX_REGISTER_TEXT bytes, which no larger stream is needed for.
const uint32_t kMaxStoredRegister = MF_MAX_REGISTER_TEXT;

// Whether a zlib stream inflates to its end within MF_MAX_REGISTER_TEXT
// bytes (bytes after its end do not count).
bool StreamEnds(const std::vector<uint8_t>& stored) {
  z_stream stream;
  memset(&stream, 0, sizeof stream);
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(stored.data());
  stream.avail_in = static_cast<uInt>(stored.size());
  uint8_t scratch[16384];
  int result = Z_OK;
  while (result == Z_OK && stream.total_out <= MF_MAX_REGISTER_TEXT) {
    stream.next_out = scratch;
    stream.avail_out = sizeof scratch;
    result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      break;  // the input ran out before the stream's end
    }
  }
  const bool ended =
      result == Z_STREAM_END && stream.total_out <= MF_MAX_REGISTER_TEXT;
  inflateEnd(&stream);
  return ended;
}

// The image's name of register file `index` of `type` into name[64]; false
// when it is too long to be one.
bool RegisterFileName(MFManager* manager, int type, int index, char* name)
    REQUIRES(MFMutex) {
  const int length = snprintf(name, 64, "%s/%04d",
                              manager->m_Folder[type].m_strPath, index);
  return length > 0 && static_cast<size_t>(length) < 32;
}

// Whether the image holds register file `index` of `type`, empty or not.
bool HoldsFile(MFManager* manager, int type, int index) {
  MFLock lock;
  char name[64];
  struct mffs_stat st;
  return RegisterFileName(manager, type, index, name) && mffs_stat(name, &st) == 0;
}

// The lowest Z-reduction file number the image holds (`count` when it holds
// none). A download by dates or by CRZ exports the reductions of its range
// only, numbered as on the printer: the numbers below its first one are
// reductions it left out, not registers lost.
int FirstReductionHeld(MFManager* manager, int count) {
  int first = 0;
  while (first < count && !HoldsFile(manager, MFREDUCOESZ, first)) ++first;
  return first;
}

// Whether the stored stream of register `index` of `type` inflates to its
// end.
bool StoredStreamEnds(MFManager* manager, int type, int index) {
  std::vector<uint8_t> stored;
  {
    // The volume's one open-file slot is the store's, under its lock.
    MFLock lock;
    char name[64];
    struct mffs_stat st;
    if (!RegisterFileName(manager, type, index, name) ||
        mffs_stat(name, &st) != 0 || st.st_size == 0 ||
        st.st_size > kMaxStoredRegister) {
      return false;
    }
    const int fd = mffs_open(name, kOpenRead, 0600);
    if (fd < 0) return false;
    stored.resize(st.st_size);
    const int got = mffs_read(fd, stored.data(), st.st_size);
    mffs_close(fd);
    if (got < 0 || static_cast<uint32_t>(got) != st.st_size) return false;
  }
  return StreamEnds(stored);
}

// Reads register `index` of reg's kind; true when it was filled. When
// `damaged` is given, a register that does not read whole sets it.
bool ReadRegister(MFManager* manager, MFRegister* reg, int index,
                  bool* damaged = nullptr) {
  bool whole = true;
  const int read = ReadMfRegister(manager, reg, index,
                                  damaged != nullptr ? &whole : nullptr);
  if (damaged != nullptr && !whole) *damaged = true;
  return read == kRegisterRead;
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
void LoadEvery(MFManager* manager, sqlite3* db, const char* sql, Bind bind,
               bool* damaged) {
  int count = CountOf(manager, Register().Get_Type(), kNoLimit);
  DbStatement insert(db, sql);
  for (int i = 0; i < count; ++i) {
    Register reg;
    if (!ReadRegister(manager, &reg, i, damaged)) continue;
    bind(&reg, &insert);
    insert.Execute();
  }
}

// One row for the kind's last register, when it reads.
template <class Register, class Bind>
void LoadLast(MFManager* manager, sqlite3* db, const char* sql, Bind bind,
              bool* damaged) {
  int count = CountOf(manager, Register().Get_Type(), kNoLimit);
  Register reg;
  if (count == 0 || !ReadRegister(manager, &reg, count - 1, damaged)) return;
  DbStatement insert(db, sql);
  bind(&reg, &insert);
  insert.Execute();
}

// `damaged` (when given) is set by a register that does not read whole.
void LoadLifeRegisters(MFManager* manager, sqlite3* db, bool* damaged) {
  LoadLast<MFDadosECF>(
      manager, db,
      "INSERT INTO dados_ecf (num_ecf, num_serie, marca, modelo, tipo, "
      "num_caixa) VALUES(1, ?, ?, ?, ?, 0)",
      [](MFDadosECF* reg, DbStatement* row) {
        row->Text(reg->Get_Serial())
            .Text(reg->Get_Marca())
            .Text(reg->Get_Modelo())
            .Text(reg->Get_Tipo());
      },
      damaged);
  LoadLast<MFDadosUsuario>(
      manager, db,
      "INSERT INTO dados_usuario (cnpj, ie, im, uf, data_hora_gravacao, "
      "cont_cro, valor_gt) VALUES(?, ?, ?, ?, ?, ?, ?)",
      [manager, damaged](MFDadosUsuario* reg, DbStatement* row) {
        row->Text(reg->Get_CNPJ())
            .Text(reg->Get_IE())
            .Text(reg->Get_IM())
            .Text(reg->Get_UF())
            .DateTimeOrNull(TimeOf(reg->Get_timeStamp()))
            .Int(reg->Get_CRO() == 0 ? 1 : reg->Get_CRO());
        // The GT at the taxpayer's recording: the start value of the
        // reduction before it (none before the first reduction).
        MFReducaoZ z;
        const int index = reg->Get_CRZ() - 1;
        const bool held =
            index >= 0 && index < CountOf(manager, MFREDUCOESZ, kNoLimit);
        if (ReadRegister(manager, &z, index, held ? damaged : nullptr)) {
          row->Money(z.Get_BaseContabil(0)->GetFinGTIni());
        } else {
          row->Int(0);
        }
      },
      damaged);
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
      },
      damaged);
  LoadLast<MFCodificacaoGT>(
      manager, db,
      "INSERT INTO codificacao_gt (num_ecf, data_hora_gravacao, codificacao) "
      "VALUES(1, ?, ?)",
      [](MFCodificacaoGT* reg, DbStatement* row) {
        row->DateTimeOrNull(TimeOf(reg->Get_timeStamp()))
            .Text(reg->Get_Codificacao());
      },
      damaged);
  LoadEvery<MFFitaDetalhe>(
      manager, db,
      "INSERT INTO fita_detalhe (cont_cfd, num_ecf, data_hora_emissao, "
      "coo_inicial, coo_final) VALUES(?, 1, ?, ?, ?)",
      [](MFFitaDetalhe* reg, DbStatement* row) {
        row->Int(reg->Get_CFD())
            .DateTimeOrNull(TimeOf(reg->Get_timeStamp()))
            .Int(reg->Get_ulFirstCOO())
            .Int(reg->Get_ulLastCOO());
      },
      damaged);
  LoadEvery<MFMoedas>(
      manager, db,
      "INSERT INTO moeda (num_ecf, data_hora_gravacao, simbolo_moeda) "
      "VALUES(1, ?, ?)",
      [](MFMoedas* reg, DbStatement* row) {
        row->DateTimeOrNull(TimeOf(reg->Get_timeStamp()))
            .Text(reg->Get_Moeda());
      },
      damaged);
  LoadEvery<MFSoftwareBasico>(
      manager, db,
      "INSERT INTO versao_sb (num_ecf, data_hora_gravacao, versao) "
      "VALUES(1, ?, ?)",
      [](MFSoftwareBasico* reg, DbStatement* row) {
        row->DateTimeOrNull(TimeOf(reg->Get_timeStamp()))
            .Text(reg->Get_VersaoSB());
      },
      damaged);
  LoadEvery<MFContadorCTM>(
      manager, db,
      "INSERT INTO tentativas_sb (num_ecf, data_hora_gravacao, cont_cro) "
      "VALUES(1, ?, ?)",
      [](MFContadorCTM* reg, DbStatement* row) {
        row->DateTimeOrNull(TimeOf(reg->Get_timeStamp())).Int(reg->Get_CRO());
      },
      damaged);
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

int LogMFDataToDB(const char* strMfFileName, sqlite3* db, MfDamage* damage) {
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
    LoadLifeRegisters(&manager, db,
                      damage != nullptr ? &damage->registers : nullptr);
  }
  manager.MFFree();
  Velqara_GravaLog("Dados da MF Carregados!");
  return 1;
}

int LogRZFromMFToDB(const char* strMfFileName, sqlite3* db,
                    MfDamage* damage) {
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
    for (int i = FirstReductionHeld(&manager, count); i < count; ++i) {
      z.Init();
      bool whole = true;
      const int read =
          ReadMfRegister(&manager, &z, i, damage != nullptr ? &whole : nullptr);
      if (damage != nullptr && read != kRegisterEmpty) {
        damage->reductions.push_back(
            {whole, TimeOf(z.Get_dataMovimento()), Counter(z, COUNTER_COO),
             Counter(z, COUNTER_CRZ)});
      }
      if (read != kRegisterRead) continue;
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

int ReadMfRegister(MFManager* manager, MFRegister* reg, int index,
                   bool* whole) {
  reg->Set_RegIndex(index);
  const int read = manager->MFRead(reg);
  if (whole != nullptr) {
    *whole = read == kRegisterEmpty ||
             (read == kRegisterRead &&
              StoredStreamEnds(manager, reg->Get_Type(), index));
  }
  return read;
}

bool MfImageClosed(const char* strMfFileName) {
  FILE* file = strMfFileName != nullptr ? fopen(strMfFileName, "rb") : nullptr;
  if (file == nullptr) return false;
  uint8_t info[velqara::kMfInfoSize];
  bool closed = false;
  if (fread(info, 1, sizeof info, file) == sizeof info) {
    const size_t width = velqara::MfNameWidthForVersion(
        reinterpret_cast<const char*>(info + velqara::kMfVersionOffset));
    uint8_t head[velqara::kMfMaxNameWidth + velqara::kMfSizeFieldWidth];
    const size_t head_size = width + velqara::kMfSizeFieldWidth;
    while (fread(head, 1, head_size, file) == head_size) {
      if (memcmp(head, velqara::kMfTrailerName,
                 sizeof(velqara::kMfTrailerName) - 1) == 0) {
        closed = true;
        break;
      }
      // Any other name the mount does not take ends its walk too.
      if (!MountTakesName(head, width)) break;
      const long size = velqara::LoadBigEndian16(head + width);
      if (fseek(file, size, SEEK_CUR) != 0) break;
    }
  }
  fclose(file);
  return closed;
}

std::vector<ReductionRead> ReadReductions(MFManager* manager) {
  std::vector<ReductionRead> reductions;
  const int count = CountOf(manager, MFREDUCOESZ, kMaxReducoesZ);
  MFReducaoZ z;
  for (int i = FirstReductionHeld(manager, count); i < count; ++i) {
    z.Init();
    bool whole = true;
    if (ReadMfRegister(manager, &z, i, &whole) == kRegisterEmpty) continue;
    reductions.push_back({whole, TimeOf(z.Get_dataMovimento()),
                          Counter(z, COUNTER_COO), Counter(z, COUNTER_CRZ)});
  }
  return reductions;
}

namespace {

template <class Register>
bool WholeRegisters(MFManager* manager, bool last_only) {
  const int count = CountOf(manager, Register().Get_Type(), kNoLimit);
  for (int i = last_only ? count - 1 : 0; i >= 0 && i < count; ++i) {
    Register reg;
    bool whole = true;
    ReadMfRegister(manager, &reg, i, &whole);
    if (!whole) return false;
  }
  return true;
}

}  // namespace

bool LifeRegistersWhole(MFManager* manager, int type, bool last_only) {
  switch (type) {
    case MFCODIFICACAOGT:
      return WholeRegisters<MFCodificacaoGT>(manager, last_only);
    case MFCONTADORCTM:
      return WholeRegisters<MFContadorCTM>(manager, last_only);
    case MFDADOSECF: return WholeRegisters<MFDadosECF>(manager, last_only);
    case MFDADOSUSUARIO:
      return WholeRegisters<MFDadosUsuario>(manager, last_only);
    case MFFITADETALHE:
      return WholeRegisters<MFFitaDetalhe>(manager, last_only);
    case MFINTERVENCOES:
      return WholeRegisters<MFIntervencoes>(manager, last_only);
    case MFMOEDAS: return WholeRegisters<MFMoedas>(manager, last_only);
    case MFSOFTWAREBASICO:
      return WholeRegisters<MFSoftwareBasico>(manager, last_only);
    default: return true;
  }
}

bool DamagedReductionSelected(
    const std::vector<ReductionRead>& reductions,
    const std::function<int(const ReductionRead&)>& side) {
  const size_t count = reductions.size();
  for (size_t i = 0; i < count; ++i) {
    if (reductions[i].whole) continue;
    if (i + 1 == count) return true;
    // The nearest whole reductions around it bound it.
    size_t below = i, above = i + 1;
    while (below > 0 && !reductions[below - 1].whole) --below;
    while (above < count && !reductions[above].whole) ++above;
    const bool before = above < count && side(reductions[above]) < 0;
    const bool after = below > 0 && side(reductions[below - 1]) > 0;
    if (!before && !after) return true;
  }
  return false;
}
