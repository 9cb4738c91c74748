/*
 * Checks the loaders that copy a fiscal-memory image into the report database, and the rule that
 * decides whether an unreadable reduction falls in a selection. The load tests build registers in
 * memory, write them to a temporary image, run one or both loaders on its path and compare whole
 * table rows as text. LogMFDataToDB fills the tables of the device's life registers and
 * LogRZFromMFToDB those of the Z reductions; both return 1 once the image mounts, even if it holds
 * nothing for them. The last test needs neither image nor database.
 */
#include "replay/mf_loaders.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "fiscaldata/base_contabil.h"
#include "replay/db_statement.h"
#include "replay/mf_image_fixture.h"
#include "replay/report_database.h"
#include "storage/mf_registers.h"

namespace {

using velqara::MakeReducaoZ;
using velqara::MfTestImage;

// The order is day, month, year: At(5, 3, 2014, 10, 11, 12) is expected back as 2014-03-05
// 10:11:12.
RtcAbsoluteTime At(int day, int month, int year, int hour, int minute,
                   int second) {
  RtcAbsoluteTime t;
  t.Set(day, month, year, hour, minute, second);
  return t;
}

// The text uses a decimal comma, as in "1234,5678", while the database columns show a point.
Financial Money(const char* text) {
  Financial value;
  value = text;
  return value;
}

// Each test gets its own fixture object and so its own in-memory database; rows of one test cannot
// reach another.
class MfLoadersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(database_.Create(":memory:")); }
  sqlite3* db() { return database_.db(); }

  // The rows of `table` as quote()d columns joined by '|'.
  std::vector<std::string> Table(const char* table, const char* columns) {
    // Each column is wrapped in quote() because joining a bare NULL would turn the whole row into
    // NULL. It also keeps types apart: text comes in quotes, an integer zero as 0 and a real zero
    // as 0.0, so expected rows must match the stored type too.
    std::string list;
    std::string cols(columns);
    size_t start = 0;
    // For "a,b" the pieces start at 0 and 2; the last piece ends at the size, 3, which moves start
    // to 4 and ends the loop.
    while (start <= cols.size()) {
      size_t end = cols.find(',', start);
      if (end == std::string::npos) end = cols.size();
      if (!list.empty()) list += " || '|' || ";
      list += "quote(" + cols.substr(start, end - start) + ")";
      start = end + 1;
    }
    // Rows are compared in rowid order, so the expected lists also fix the order in which the
    // loader writes them.
    std::string sql = "SELECT " + list + " FROM " + table + " ORDER BY rowid";
    std::vector<std::string> rows;
    DbStatement query(db(), sql.c_str());
    while (query.Step()) rows.push_back(query.ColumnText(0));
    return rows;
  }

  ReportDatabase database_;
};

// Kinds with an old and a new register check that only the last is loaded (device data, taxpayer,
// GT coding); interventions and currencies expect a row for each register. The older registers
// carry different values so that picking the wrong one shows.
TEST_F(MfLoadersTest, LifeRegistersLoadLastOrAllWithNullForZeroTimes) {
  const RtcAbsoluteTime t1 = At(5, 3, 2014, 10, 11, 12);
  const RtcAbsoluteTime t2 = At(6, 4, 2015, 8, 0, 1);
  // Left as constructed, this is the zero time that the taxpayer row must show as NULL.
  const RtcAbsoluteTime zero;
  MfTestImage image;

  MFDadosECF ecf_old, ecf;
  ecf_old.Set_Serial("OLDSERIAL", 9);
  ecf.Set_Serial("VQ123456789012345678", 20);
  ecf.Set_Marca("VELQ", 4);
  ecf.Set_Modelo("VQ-7100 RX SZ", 13);
  ecf.Set_Tipo("ECF-IF", 6);
  image.Add(&ecf_old, 0).Add(&ecf, 1);

  // Two taxpayers: only the second counts; its CRO 0 reads as 1 and its GT
  // is the start value of the reduction before its CRZ (CRZ 2 -> register 1).
  MFDadosUsuario user_old, user;
  user_old.Set_CNPJ("11111111111111", 14);
  user.Set_CNPJ("12345678000195", 14);
  // The apostrophe checks that text reaches the table unharmed; quote() doubles it, hence IE''1 in
  // the expected row.
  user.Set_IE("IE'1", 4);
  user.Set_IM("IM2", 3);
  user.Set_UF("SP", 2);
  user.Set_CRO(0);
  user.Set_CRZ(2);
  user.Set_timeStamp(zero, 0);
  image.Add(&user_old, 0).Add(&user, 1);
  MFReducaoZ z1 = MakeReducaoZ(1, t1), z2 = MakeReducaoZ(2, t2);
  z1.Get_BaseContabil(0)->Init(Money("10,00"));
  // Four decimals show how the GT is cut to cents: 1234,5678 is expected as 1234.56, where
  // rounding would give 1234.57.
  z2.Get_BaseContabil(0)->Init(Money("1234,5678"));
  image.Add(&z1, 0).Add(&z2, 1);

  MFIntervencoes mit, mil;
  mit.Set_CRO(1);
  mit.Set_CRZ(0);
  mit.Set_COO(7);
  mit.Set_Tipo(MF_MIT);
  mit.Set_timeIntervencao(t1, 0);
  mil.Set_CRO(2);
  mil.Set_CRZ(3);
  mil.Set_COO(90);
  // This intervention gets no time and has the loss flag set, so its row expects NULL, 'L' and
  // 'S'; the one before it has a time and no flag, and expects 'T' and 'N'.
  mil.Set_Tipo(MF_MIL);
  mil.Set_FlagPerdaMT(1);
  image.Add(&mit, 0).Add(&mil, 1);

  MFCodificacaoGT gt_old, gt;
  gt_old.Set_Codificacao("ABCDEFGHIJ", 10);
  gt.Set_Codificacao("QWERTYUIOP", 10);
  gt.Set_timeStamp(t2, 1);
  image.Add(&gt_old, 0).Add(&gt, 1);

  MFFitaDetalhe fita;
  fita.Set_CFD(3);
  fita.Set_ulFirstCOO(10);
  fita.Set_ulLastCOO(20);
  fita.Set_timeStamp(t1, 0);
  image.Add(&fita, 0);

  MFMoedas real, dollar;
  real.Set_Moeda("R$", 2);
  real.Set_timeStamp(t1, 0);
  dollar.Set_Moeda("US$", 3);
  image.Add(&real, 0).Add(&dollar, 1);

  MFSoftwareBasico sb;
  sb.Set_VersaoSB("01.02.03", 8);
  sb.Set_timeStamp(t2, 0);
  image.Add(&sb, 0);

  MFContadorCTM ctm;
  ctm.Set_CRO(7);
  image.Add(&ctm, 0);

  // The temporary file is removed with this object, so it must stay in scope until the load is
  // done.
  auto file = image.Write();
  ASSERT_EQ(1, LogMFDataToDB(file->path().c_str(), db()));

  EXPECT_EQ(std::vector<std::string>{"1|'VQ123456789012345678'|'VELQ'|"
                                     "'VQ-7100 RX SZ'|'ECF-IF'|0"},
            Table("dados_ecf", "num_ecf,num_serie,marca,modelo,tipo,num_caixa"));
  EXPECT_EQ(std::vector<std::string>{"1|'12345678000195'|'IE''1'|'IM2'|'SP'|"
                                     "NULL|1|1234.56"},
            Table("dados_usuario", "seq_usuario,cnpj,ie,im,uf,"
                                   "data_hora_gravacao,cont_cro,valor_gt"));
  EXPECT_EQ((std::vector<std::string>{
                "1|0|7|1|'2014-03-05 10:11:12'|'T'|'N'",
                "2|3|90|1|NULL|'L'|'S'"}),
            Table("intervencao", "cont_cro,cont_crz,cont_coo,num_ecf,"
                                 "data_hora_intervencao,id_tipo_intervencao,"
                                 "id_perda_dados_mt"));
  EXPECT_EQ(std::vector<std::string>{"1|'2015-04-06 08:00:01'|'QWERTYUIOP'"},
            Table("codificacao_gt", "num_ecf,data_hora_gravacao,codificacao"));
  EXPECT_EQ(std::vector<std::string>{"3|1|'2014-03-05 10:11:12'|10|20"},
            Table("fita_detalhe", "cont_cfd,num_ecf,data_hora_emissao,"
                                  "coo_inicial,coo_final"));
  EXPECT_EQ((std::vector<std::string>{"1|'2014-03-05 10:11:12'|'R$'",
                                      "1|NULL|'US$'"}),
            Table("moeda", "num_ecf,data_hora_gravacao,simbolo_moeda"));
  EXPECT_EQ(std::vector<std::string>{"1|'2015-04-06 08:00:01'|'01.02.03'"},
            Table("versao_sb", "num_ecf,data_hora_gravacao,versao"));
  EXPECT_EQ(std::vector<std::string>{"1|NULL|7"},
            Table("tentativas_sb", "num_ecf,data_hora_gravacao,cont_cro"));
  // The Z reductions are not this loader's.
  EXPECT_EQ(0, CountRows(db(), "SELECT count(*) FROM reducao_z"));
}

TEST_F(MfLoadersTest, TaxpayerGtIsZeroWithoutTheReductionBeforeIt) {
  MfTestImage image;
  MFDadosUsuario user;
  // There is no reduction before CRZ 0, so the GT falls back to 0.0. The CRO of 4 is kept, unlike
  // a CRO of 0, which is read as 1.
  user.Set_CRZ(0);  // recorded before the first reduction
  user.Set_CRO(4);
  image.Add(&user, 0);
  auto file = image.Write();
  ASSERT_EQ(1, LogMFDataToDB(file->path().c_str(), db()));
  EXPECT_EQ(std::vector<std::string>{"4|0.0"},
            Table("dados_usuario", "cont_cro,valor_gt"));
}

// The first reduction carries sales, a discount and non-fiscal sums, the second file is unreadable
// and the third reduction has no movement. Rows for CRZ 1 and 3 show that the load goes on past
// the bad file.
TEST_F(MfLoadersTest, ReductionsLoadWithTheirTotalizersSkippingDamagedOnes) {
  const RtcAbsoluteTime t1 = At(5, 3, 2014, 23, 0, 0);
  MFReducaoZ z1 = MakeReducaoZ(1, t1);
  BaseImposto* icms = z1.Get_BaseContabil(0)->GetBaseImposto(0);
  BaseImposto* iss = z1.Get_BaseContabil(0)->GetBaseImposto(1);
  // The arguments are slot, rate in hundredths of a percent, name and name length. Slot 0 at 1800
  // is expected as 01T18.00 and slot 2 at 500 as 03S05.00, the slot counted from one; slots 30 and
  // 31 keep their names, F1 and FS2.
  icms->ProgramaTotalizador(0, 1800, "T1800", 5, 1);
  icms->ProgramaTotalizador(1, 750, "T0750", 5, 1);
  icms->ProgramaTotalizador(30, 0, "F1", 2, 1);
  iss->ProgramaTotalizador(2, 500, "S0500", 5, 1);
  iss->ProgramaTotalizador(31, 0, "FS2", 3, 1);
  z1.Get_BaseContabil(0)->AdicionaValor(0, 0, Money("100,00"));
  z1.Get_BaseContabil(0)->AdicionaValor(0, 30, Money("5,5"));
  z1.Get_BaseContabil(0)->AdicionaValor(1, 2, Money("40,00"));
  // The discount lowers the tax base but not the GT: slot 0 has a base of 100,00 - 1,25 = 98.75,
  // while the GT stays 100 + 5.5 + 40 = 145.5.
  icms->GetTotalizador(0)->AddDesc(Money("1,25"));
  // The day's non-fiscal operations: a change fund in, withdrawals out.
  z1.Set_SomaTotalizadores(Money("200,00"), ENTRADA);
  // These sums go to the ONE and ONS rows, marked 'N' as not fiscal, and stay out of the GT and
  // the tax bases.
  z1.Set_SomaTotalizadores(Money("312,50"), SAIDA);
  MFReducaoZ z3 = MakeReducaoZ(3, RtcAbsoluteTime());  // zero times

  MfTestImage image;
  image.Add(&z1, 0).AddDamaged(MFREDUCOESZ, 1).Add(&z3, 2);
  auto file = image.Write();
  ASSERT_EQ(1, LogRZFromMFToDB(file->path().c_str(), db()));

  // The ICMS base is 98.75 + 5.5 = 104.25. Its tax, 18% of 98.75, is 17.775: the reduction row
  // expects 17.78, but the totalizer row below expects 17.77, so the two columns must not be
  // assumed equal to the cent. Zero times come out here as 1970-01-01 00:00:00, not as NULL as in
  // the life registers.
  EXPECT_EQ((std::vector<std::string>{
                "1|1|'2014-03-05 23:00:00'|'2014-03-05 23:00:00'|100|104|102|"
                "145.5|145.5|104.25|17.78|1.25|0.0|0.0|40.0|2.0|0.0|0.0|0.0|"
                "NULL|NULL",
                "3|1|'1970-01-01 00:00:00'|'1970-01-01 00:00:00'|300|304|302|"
                "0|0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|NULL|NULL"}),
            Table("reducao_z",
                  "cont_crz,num_ecf,data_hora_emissao,data_movimento,cont_coo,"
                  "cont_gnf,cont_cro,valor_gt,valor_vb,valor_base_icms,"
                  "valor_icms,valor_desc_icms,valor_acres_icms,valor_canc_icms,"
                  "valor_base_iss,valor_iss,valor_desc_iss,valor_acres_iss,"
                  "valor_canc_iss,tempo_operacional,tempo_emitindo_doc"));
  std::vector<std::string> totals =
      Table("totalizador_reducao",
            "cont_crz,totalizador,valor_base_calculo,valor_imposto,id_fiscal");
  // Programmed totalizers come first, by slot across both taxes, then the fixed discount,
  // surcharge, cancellation and non-fiscal rows. A reduction with nothing programmed still gets
  // the eight fixed rows, as CRZ 3 does.
  EXPECT_EQ((std::vector<std::string>{
                "1|'01T18.00'|98.75|17.77|'S'",
                "1|'02T07.50'|0.0|0.0|'S'",
                "1|'03S05.00'|40.0|2.0|'S'",
                "1|'F1'|5.5|0.0|'S'",
                "1|'FS2'|0.0|0.0|'S'",
                "1|'DT'|1.25|0.0|'S'",
                "1|'DS'|0.0|0.0|'S'",
                "1|'AT'|0.0|0.0|'S'",
                "1|'AS'|0.0|0.0|'S'",
                "1|'Can-T'|0.0|0.0|'S'",
                "1|'Can-S'|0.0|0.0|'S'",
                "1|'ONE'|200.0|0.0|'N'",
                "1|'ONS'|312.5|0.0|'N'",
                "3|'DT'|0.0|0.0|'S'",
                "3|'DS'|0.0|0.0|'S'",
                "3|'AT'|0.0|0.0|'S'",
                "3|'AS'|0.0|0.0|'S'",
                "3|'Can-T'|0.0|0.0|'S'",
                "3|'Can-S'|0.0|0.0|'S'",
                "3|'ONE'|0.0|0.0|'N'",
                "3|'ONS'|0.0|0.0|'N'"}),
            totals);
  // Every reduction loaded is also entered as a document of type 'RZ', under its own COO.
  EXPECT_EQ((std::vector<std::string>{
                "100|1|104|107|106|1|'2014-03-05 23:00:00'|"
                "'2014-03-05 23:00:00'|'RZ'",
                "300|1|304|307|306|3|'1970-01-01 00:00:00'|"
                "'1970-01-01 00:00:00'|'RZ'"}),
            Table("outros_documentos",
                  "cont_coo,num_ecf,cont_gnf,cont_grg,cont_cdc,cont_crz,"
                  "data_hora_inicio_emissao,data_hora_fim_emissao,"
                  "id_tipo_documento"));
  // The position comes from the last reduction read.
  EXPECT_EQ(std::vector<std::string>{"300|3|302|304|303|307|305|306|0.0"},
            Table("posicao_totalizadores_contadores",
                  "cont_coo,cont_crz,cont_cro,cont_gnf,cont_ccf,cont_grg,"
                  "cont_cfd,cont_cdc,valor_gt"));
}

// An unusable image, a path that does not exist and a null path all return 0, which keeps them
// apart from a mounted image without matching registers.
TEST_F(MfLoadersTest, ImagesThatDoNotMountLoadNothing) {
  velqara::TempImageFile not_image("MFEX03 but nothing after it");
  EXPECT_EQ(0, LogMFDataToDB(not_image.path().c_str(), db()));
  EXPECT_EQ(0, LogRZFromMFToDB(not_image.path().c_str(), db()));
  EXPECT_EQ(0, LogMFDataToDB("/nonexistent/velqara/mf.bin", db()));
  EXPECT_EQ(0, LogRZFromMFToDB(nullptr, db()));

  // An image without the loaders' registers mounts: 1 and no rows.
  MFAliquotas rate;
  // The temporary image ends with this statement; the returned pointer owns the file on its own,
  // so its path stays valid for both loads.
  auto empty = MfTestImage().Add(&rate, 0).Write();
  EXPECT_EQ(1, LogMFDataToDB(empty->path().c_str(), db()));
  EXPECT_EQ(1, LogRZFromMFToDB(empty->path().c_str(), db()));
  for (const char* table : {"dados_ecf", "dados_usuario", "reducao_z",
                            "posicao_totalizadores_contadores", "moeda"}) {
    std::string sql = std::string("SELECT count(*) FROM ") + table;
    EXPECT_EQ(0, CountRows(db(), sql.c_str())) << table;
  }
}

// The loads note every register they read that does not read whole: a file
// that does not inflate, a stream cut short (its row still written, from
// the text it gave); an empty file is a register a power cut stopped before
// its data, and no damage.
TEST_F(MfLoadersTest, LoadsNoteTheRegistersThatDoNotReadWhole) {
  MFReducaoZ z1 = MakeReducaoZ(1, At(5, 3, 2014, 23, 0, 0));
  MFReducaoZ z2 = MakeReducaoZ(2, At(6, 3, 2014, 23, 0, 0));
  MFIntervencoes intervention;
  intervention.Set_CRO(1);
  struct Case {
    const char* what;
    std::function<void(MfTestImage*)> build;
    bool registers;             // a life register not whole
    std::vector<bool> whole;    // the reductions read, by number
    int rows;                   // reducao_z rows written
  };
  // The builders share the registers declared above by reference. That works because adding a
  // register sets its index anew, so the same one can be number 0 in one case and 2 in another.
  const Case cases[] = {
      {"whole", [&](MfTestImage* i) { i->Add(&z1, 0).Add(&z2, 1); }, false,
       {true, true}, 2},
      {"a reduction that does not inflate",
       [&](MfTestImage* i) { i->AddDamaged(MFREDUCOESZ, 0).Add(&z2, 1); },
       false, {false, true}, 1},
      {"a reduction cut short",
       [&](MfTestImage* i) { i->Add(&z1, 0).AddCutShort(&z2, 1); }, false,
       {true, false}, 2},
      {"an empty reduction written again",
       [&](MfTestImage* i) { i->AddEmpty(MFREDUCOESZ, 0).Add(&z1, 1); },
       false, {true}, 1},
      {"a download of a range, its first reductions left out",
       [&](MfTestImage* i) { i->Add(&z1, 2).Add(&z2, 3); }, false,
       {true, true}, 2},
      {"a reduction missing after the first one held",
       [&](MfTestImage* i) { i->Add(&z1, 1).Add(&z2, 3); }, false,
       {true, false, true}, 2},
      {"an intervention that does not inflate",
       [&](MfTestImage* i) {
         // Register numbers are counted per kind, so an intervention and a reduction can both be
         // number 0.
         i->Add(&intervention, 0).AddDamaged(MFINTERVENCOES, 1).Add(&z1, 0);
       },
       true, {true}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new database for each case keeps the row counts from adding up.
    ASSERT_TRUE(database_.Create(":memory:"));
    MfTestImage image;
    c.build(&image);
    auto file = image.Write();
    // Both loads write into the same record: the first notes life registers, the second
    // reductions. The intervention case would fail if the second load cleared the flag set by the
    // first.
    MfDamage damage;
    ASSERT_EQ(1, LogMFDataToDB(file->path().c_str(), db(), &damage));
    ASSERT_EQ(1, LogRZFromMFToDB(file->path().c_str(), db(), &damage));
    EXPECT_EQ(c.registers, damage.registers);
    // A gap counts only after the first reduction held: files 1 and 3 give true, false, true,
    // while files 2 and 3 give just true, true. An empty file adds no entry at all.
    std::vector<bool> whole;
    for (const ReductionRead& z : damage.reductions) whole.push_back(z.whole);
    EXPECT_EQ(c.whole, whole);
    EXPECT_EQ(c.rows, CountRows(db(), "SELECT count(*) FROM reducao_z"));
    // Damaged registers leave the image closed; this check concerns the end of the download, not
    // what the registers hold.
    EXPECT_TRUE(MfImageClosed(file->path().c_str()));
  }
  // A download cut short after a whole register lacks its trailer.
  MfTestImage image;
  image.Add(&z1, 0);
  velqara::TempImageFile cut(image.bytes(false));
  EXPECT_FALSE(MfImageClosed(cut.path().c_str()));
  // Here the cut falls after 60 bytes of a closed image, so the trailer is lost along with most of
  // the content.
  velqara::TempImageFile inside(image.bytes().substr(0, 60));
  EXPECT_FALSE(MfImageClosed(inside.path().c_str()));
}

// A reduction that did not read whole lies between its whole neighbours:
// selected unless one of them shows it before or after the selection; the
// last one is always selected.
TEST(DamagedReductionSelectedTest, NeighboursBoundADamagedReduction) {
  // Both numbers of the entry get the same value; the cases give unreadable reductions 0, which
  // must not be taken as a real CRZ.
  auto z = [](bool whole, int crz) {
    return ReductionRead{whole, RtcAbsoluteTime(), crz, crz};
  };
  // The selection: CRZ 3 to 4.
  auto side = [](const ReductionRead& r) {
    // The result is -1 before the selection, 0 inside it and 1 after it, so CRZ 2, 3 and 5 give
    // -1, 0 and 1.
    return r.crz < 3 ? -1 : r.crz > 4 ? 1 : 0;
  };
  // In the third case the damaged entry is followed by CRZ 2, already before the selection, so it
  // is out; in the fourth it follows CRZ 5, already past it. In the fifth, two damaged entries lie
  // between 3 and 5: neither whole neighbour rules them out, so they count as selected. The first
  // case has no damage and gives false.
  const struct {
    std::vector<ReductionRead> reductions;
    bool selected;
  } cases[] = {
      {{z(true, 1), z(true, 2)}, false},
      {{z(true, 1), z(false, 0), z(true, 3), z(true, 4)}, true},
      {{z(false, 0), z(true, 2), z(true, 3)}, false},
      {{z(true, 3), z(true, 4), z(true, 5), z(false, 0), z(true, 7)}, false},
      {{z(true, 3), z(false, 0), z(false, 0), z(true, 5)}, true},
      {{z(true, 1), z(true, 2), z(false, 0)}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.selected, DamagedReductionSelected(c.reductions, side));
  }
}

}  // namespace
