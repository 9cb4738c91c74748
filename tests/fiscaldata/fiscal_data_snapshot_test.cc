// Fiscal-data snapshots: the record a model writes, the rules by which
// records of every model version load, and hostile records.

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fiscaldata/fd_record.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/rtc_seconds.h"
#include "fiscaldata/snapshot_text.h"
#include "gtest/gtest.h"
#include "platform/host/host_env.h"
#include "storage/component_logger.h"
#include "storage/record_text.h"

namespace {

using velqara::test::CountFields;
using velqara::test::JoinFields;
using velqara::test::LoadSnapshotText;
using velqara::test::SavedPart;
using velqara::test::SnapshotText;
using velqara::test::SplitFields;

// Fields of the tail of a current snapshot: the kind of the last document
// and the extension part (identifier, version and two fields).
constexpr int kTipoUltimoDocFields = 1;
constexpr int kExtensionFields = 4;

using velqara_test::At;

// Puts something into every saved part of the model through the controller.
void ChangeThroughController(FiscalDataController* fdc) {
  OwnModel own;
  FiscalDataModel* model = fdc->GetFiscalDataModel();
  model->Init(1);
  fdc->InitMandatoryConfig();
  fdc->DadosECF_SetMarca("MARCA          ");
  fdc->DadosECF_SetModelo("MODELO X            ");
  fdc->DadosECF_SetTipoECF("ECF-IF ");
  fdc->DadosECF_SetNrFabrECF("VQ0123456789ABCDEFGH");
  fdc->DadosECF_SetVersaoSB("01.02.03", 8);
  fdc->ProgramaCnpjIeIm("12345678000195", "111222333444", "98765", "SP",
                        "@@@");
  fdc->Conf_SetParDefaultItemCFe(CRT, "3");
  fdc->DadosReimpressao_SetCOOInicial(10);
  fdc->DadosReimpressao_SetCOOFinal(20);
  fdc->DadosReimpressao_SetData(At(1300000000), 1);
  model->ProgramaFormaDePagamento(2, "CARTAO", 6, 1, 0);
  model->GetBaseFormasPagamento()->AdicionaValor(2, Financial(150000));
  fdc->BaseRelGerencial_SetTipoRG(0, "CONFERENCIA", 11);
  fdc->BaseRelGerencial_SetContador(0, 7);
  fdc->Conf_SetMoeda("US$");
  fdc->Conf_SetParDefaultItemCFe(CST_ICMS, "40");
  fdc->Conf_EnableBitmap(1);
  fdc->Contador_Set(COUNTER_COO, 1234);
  fdc->Contador_Set(COUNTER_CRZ, 56);
  fdc->Contador_Incrementa(COUNTER_CCF, 3);
  fdc->Contador_InsereQtdCOOAutorizados(500);
  fdc->Jornada_IniciaJornada(At(1300000100));
  fdc->Jornada_Habilita_MovimentoFiscal(At(1300000200));
  fdc->Jornada_IniciaMovimentoFiscal(At(1300000300));
  fdc->Jornada_AcumulaTempoEmitindoDocFiscal(RtcRelativeTime(45));
  fdc->Jornada_Salva();
  fdc->Totalizador_SetICMS(0, 1800, BC_IND_FISCAL);
  fdc->Totalizador_SetISSQN(1, 500, BC_IND_FISCAL);
  fdc->Totalizador_Set_UF(0, "SP", 2, 1, BC_IND_FISCAL_BI_IND_ICMS,
                          BC_IND_FISCAL);
  fdc->Totalizador_SetTotNF(0, "FUNDO DE TROCO", 'E');
  fdc->Totalizador_SetTotNF(1, "SANGRIA", 'S');
  fdc->Totalizador_LoadTotNF(1, 4, Financial(1250000));
  model->GetBaseContabil(BC_IND_FISCAL)->AdicionaValor(0, 0, Financial(2000000));
  fdc->BaseContabilFiscal_Salva();
  fdc->BaseContabilFiscal_Consolida();
  fdc->DadosContribuinte_SetInfo("RUA DAS FLORES 10", "EMPRESA LTDA",
                                 "LOJA DO CENTRO");
  fdc->DadosContribuinte_SetLogomarca("LOGO1");
  fdc->CodificacaoGT_SetCodificacaoGT("ABCDEFGHIJ", 10);
  fdc->DadosPDV_SetNumeroLoja("0042", 4);
  fdc->DadosPDV_SetNomeOperador("MARIA", 5);
  fdc->DadosPDV_SetIdAplicativo("PDV 1.0", 7);
  fdc->InfoMFD_SetPercentualLivreMFD(87.25);
  fdc->SetFlag(FLAG_PERMITE_CCD, 1);
  fdc->SetFlag(FLAG_RG_ABERTO, 1);
  fdc->SetTipoUltimoDocumentoImpresso(TD_REDUCAO_Z);
  fdc->Ext_SetImpressaoDocumentos(0);
  fdc->Extension_GravaTempoEmitindoDocFiscalUltimoCupom(RtcRelativeTime(33));
}

// Bytes of the model after its marker, which a load does not keep.
bool SameBeyondMarker(const FiscalDataModel& a, const FiscalDataModel& b) {
  const unsigned char* pa = reinterpret_cast<const unsigned char*>(&a);
  const unsigned char* pb = reinterpret_cast<const unsigned char*>(&b);
  return std::memcmp(pa + sizeof(uint32_t), pb + sizeof(uint32_t),
                     sizeof(FiscalDataModel) - sizeof(uint32_t)) == 0;
}

// Number of fields before the first counter part.
int PartsBeforeCounters(FiscalDataModel* model) {
  return 23 + CountFields(SavedPart(*model->GetDadosECF())) +
         CountFields(SavedPart(*model->GetDadosContribuinte())) +
         CountFields(SavedPart(*model->GetDadosReimpressao())) +
         CountFields(SavedPart(*model->GetBaseFormasPagamento())) +
         CountFields(SavedPart(*model->GetBaseRelatorioGerencial())) +
         CountFields(SavedPart(*model->GetConfig())) +
         CountFields(SavedPart(*model->GetJornada())) +
         CountFields(SavedPart(*model->GetJornadaUltimaRZ()));
}

class SnapshotTest : public ::testing::Test {
 protected:
  SnapshotTest()
      : source_(new FiscalDataModel), target_(new FiscalDataModel) {
    source_fdc_.Init(source_.get());
    target_fdc_.Init(target_.get());
  }

  std::unique_ptr<FiscalDataModel> source_;
  std::unique_ptr<FiscalDataModel> target_;
  FiscalDataController source_fdc_;
  FiscalDataController target_fdc_;
};

TEST_F(SnapshotTest, FreshModelRecordBeginsWithVersionMarkerFlagsAndPrinter) {
  source_->Init(1);
  std::string expected = "0|11|3735928559|";
  for (int i = 0; i < 20; ++i) expected += "0|";
  expected += "2|1|0|";
  EXPECT_EQ(expected, SnapshotText(*source_).substr(0, expected.size()));
}

TEST_F(SnapshotTest, SaveIntoUsedRecordAnswers0AndLeavesIt) {
  ComponentLogger record;
  ASSERT_EQ(1, record.Init(5, 100));
  record.SetField(7);
  EXPECT_EQ(0, source_fdc_.Save(&record));
  const PRN_BUFFER* buffer = record.GetComponentBuffer();
  EXPECT_EQ("5|7|", std::string(buffer->m_Data, buffer->m_Length));
  record.Free();
}

TEST_F(SnapshotTest, RoundTripOfChangedModelGivesIdenticalModel) {
  ChangeThroughController(&source_fdc_);
  const std::string text = SnapshotText(*source_);
  ASSERT_EQ(1, LoadSnapshotText(&target_fdc_, text));
  EXPECT_TRUE(SameBeyondMarker(*source_, *target_));
  EXPECT_EQ(text, SnapshotText(*target_).replace(5, 10, "3735928559"));
  // The marker text saturates at 2147483647 on every build.
  EXPECT_EQ(2147483647u, target_->GetInitMarker());
  EXPECT_EQ(0, target_->Initialized());
}

TEST_F(SnapshotTest, CountersGetFixedWidthsAfterLoad) {
  std::vector<std::string> fields = SplitFields(SnapshotText(*source_));
  // Give every counter part width 2 (the part's fourth field).
  const int start = PartsBeforeCounters(source_.get());
  const int contador_fields = CountFields(SavedPart(Contador()));
  for (int i = 0; i < 20; ++i) {
    const int part = start + i * contador_fields;
    ASSERT_EQ("8", fields[part]);
    fields[part + 3] = "2";
  }
  ASSERT_EQ(1, LoadSnapshotText(&target_fdc_, JoinFields(fields)));
  const int widths[17] = {9, 4, 3, 9, 9, 6, 6, 9, 4, 4, 4, 4, 4, 4, 4, 9, 9};
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(widths[i], target_->GetContador(i)->Getm_nSize()) << i;
  }
  for (int i = 17; i < 20; ++i) {
    EXPECT_EQ(2, target_->GetContador(i)->Getm_nSize()) << i;
  }
}

// One row of the version rules: the record's version, how many tail fields
// it keeps, and what the model holds after the load.
struct VersionCase {
  const char* name;
  const char* version;
  int tail_fields_kept;
  uint32_t tipo;
  int impressao;
  uint32_t tempo;
};

TEST_F(SnapshotTest, VersionRulesDecideTheTailFields) {
  ChangeThroughController(&source_fdc_);  // tipo 7, printing 0, 33 s
  const std::vector<std::string> full = SplitFields(SnapshotText(*source_));
  const int tail = kTipoUltimoDocFields + kExtensionFields;
  const VersionCase cases[] = {
      {"version 8 reads nothing after InfoMFD", "8", 0, 0, 1, 0},
      {"version 8 ignores a tail that is there", "8", tail, 0, 1, 0},
      {"version 9 has the last document only", "9", 1, 7, 1, 0},
      {"version 10 has both", "10", tail, 7, 0, 33},
      {"version 11 has both", "11", tail, 7, 0, 33},
      {"later versions read as 11", "25", tail, 7, 0, 33},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> fields(full.begin(),
                                    full.end() - tail + c.tail_fields_kept);
    fields[1] = c.version;
    std::unique_ptr<FiscalDataModel> owned(new FiscalDataModel);
    FiscalDataModel& model = *owned;
    FiscalDataController fdc;
    fdc.Init(&model);
    model.SetTipoUltimoDocumento(TD_LEITURA_X);
    model.GetExtension()->SetTempoDocFiscalUltimoCupom(RtcRelativeTime(99));
    ASSERT_EQ(1, LoadSnapshotText(&fdc, JoinFields(fields)));
    EXPECT_EQ(c.tipo, static_cast<uint32_t>(model.GetTipoUltimoDocumento()));
    EXPECT_EQ(c.impressao, model.GetExtension()->GetImpressaoDocumentos());
    EXPECT_EQ(c.tempo, model.GetExtension()->GetTempoDocFiscalUltimoCupom().s);
    EXPECT_EQ(1234, fdc.Contador_Get(COUNTER_COO));
  }
}

TEST_F(SnapshotTest, VersionOneStoresTheMarkerAsABoolean) {
  source_->Init(1);
  std::vector<std::string> fields = SplitFields(SnapshotText(*source_));
  fields[1] = "1";
  const struct {
    const char* field;
    uint32_t marker;
  } cases[] = {{"1", 0xDEADBEEFu}, {"0", 0u}, {"3735928559", 0u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    fields[2] = c.field;
    ASSERT_EQ(1, LoadSnapshotText(&target_fdc_, JoinFields(fields)));
    EXPECT_EQ(c.marker, target_->GetInitMarker());
  }
}

TEST_F(SnapshotTest, FlagSlotsLoadOnlyTheTextOneAsSet) {
  std::vector<std::string> fields = SplitFields(SnapshotText(*source_));
  fields[3] = "2";
  fields[4] = "1";
  fields[5] = "01";
  fields[22] = "1";
  ASSERT_EQ(1, LoadSnapshotText(&target_fdc_, JoinFields(fields)));
  EXPECT_EQ(0, target_->GetFlag(0));
  EXPECT_EQ(1, target_->GetFlag(1));
  EXPECT_EQ(1, target_->GetFlag(2));  // "01" is the number 1
  EXPECT_EQ(1, target_->GetFlag(19));
}

TEST_F(SnapshotTest, RecordOfAnotherComponentIsRefusedBeforeAnyChange) {
  ChangeThroughController(&source_fdc_);
  std::vector<std::string> fields = SplitFields(SnapshotText(*source_));
  fields[0] = "3";
  target_->SetFlag(7, 1);
  std::unique_ptr<FiscalDataModel> before(new FiscalDataModel);
  std::memcpy(static_cast<void*>(before.get()),
              static_cast<const void*>(target_.get()), sizeof(FiscalDataModel));
  EXPECT_EQ(0, LoadSnapshotText(&target_fdc_, JoinFields(fields)));
  EXPECT_EQ(0, std::memcmp(static_cast<const void*>(before.get()),
                           static_cast<const void*>(target_.get()),
                           sizeof(FiscalDataModel)));
}

TEST_F(SnapshotTest, ConfigPartWithWrongIdentifierLeavesEarlierPartsLoaded) {
  ChangeThroughController(&source_fdc_);
  std::vector<std::string> fields = SplitFields(SnapshotText(*source_));
  const int config_start =
      23 + CountFields(SavedPart(*source_->GetDadosECF())) +
      CountFields(SavedPart(*source_->GetDadosContribuinte())) +
      CountFields(SavedPart(*source_->GetDadosReimpressao())) +
      CountFields(SavedPart(*source_->GetBaseFormasPagamento())) +
      CountFields(SavedPart(*source_->GetBaseRelatorioGerencial()));
  ASSERT_EQ("1", fields[config_start]);
  ASSERT_EQ("4", fields[config_start + 1]);
  fields[config_start] = "2";

  target_->Init(1);
  EXPECT_EQ(0, LoadSnapshotText(&target_fdc_, JoinFields(fields)));
  // Overwritten: marker, flags, printer, taxpayer, re-print, payment
  // methods, report types.
  EXPECT_EQ(2147483647u, target_->GetInitMarker());
  EXPECT_EQ(1, target_fdc_.GetFlag(FLAG_PERMITE_CCD));
  char text[32];
  EXPECT_STREQ("MARCA          ", target_fdc_.DadosECF_GetMarca(text, 32));
  EXPECT_STREQ("12345678000195", target_fdc_.DadosContribuinte_GetCNPJ(text, 32));
  EXPECT_EQ(20, target_fdc_.DadosReimpressao_GetCOOFinal());
  EXPECT_EQ(1, target_->GetBaseFormasPagamento()->CheckFormaPagamentoProgramada(2));
  EXPECT_STREQ("CONFERENCIA", target_fdc_.BaseRelGerencial_GetTipoRG(0, text, 32));
  // Not read: configuration, fiscal day, counters, bases and the rest.
  EXPECT_STREQ("", target_fdc_.Conf_GetMoeda(text, 32));
  EXPECT_EQ(JORNADA_STATUS_INVALIDO, target_fdc_.Jornada_GetStatus());
  EXPECT_EQ(0, target_fdc_.Contador_Get(COUNTER_COO));
  EXPECT_EQ(0, target_fdc_.Totalizador_GetTotPercTrib(0, 0, 0));
  EXPECT_EQ(TD_DESCONHECIDO, target_fdc_.GetTipoUltimoDocumentoImpresso());
}

TEST_F(SnapshotTest, TableCountOutsideItsRangeIsRefused) {
  const std::vector<std::string> fields = SplitFields(SnapshotText(*source_));
  // Every table part is "identifier|version|count|...": find each one's
  // count field by its identifier and version and forge it.
  const struct {
    const char* identifier;
    const char* slots;
    const char* too_many;
  } tables[] = {{"4", "20", "21"}, {"12", "30", "31"}, {"9", "2", "3"}, {"10", "39", "40"}};
  for (const auto& table : tables) {
    for (const char* count : {table.too_many, "-1"}) {
      SCOPED_TRACE(std::string(table.identifier) + " count " + count);
      std::vector<std::string> forged = fields;
      size_t at = 0;
      for (size_t i = 23; i + 2 < forged.size(); ++i) {
        if (forged[i] == table.identifier && forged[i + 1] == "1" &&
            forged[i + 2] == table.slots) {
          at = i + 2;
          break;
        }
      }
      ASSERT_NE(0u, at);
      forged[at] = count;
      EXPECT_EQ(0, LoadSnapshotText(&target_fdc_, JoinFields(forged)));
    }
  }
  EXPECT_EQ(1, LoadSnapshotText(&target_fdc_, JoinFields(fields)));
}

TEST_F(SnapshotTest, EmptyAndTruncatedRecordsAreRefused) {
  ChangeThroughController(&source_fdc_);
  const std::string text = SnapshotText(*source_);
  EXPECT_EQ(0, LoadSnapshotText(&target_fdc_, ""));
  EXPECT_EQ(0, LoadSnapshotText(&target_fdc_, "0|"));
  EXPECT_EQ(0, LoadSnapshotText(&target_fdc_, text.substr(0, text.size() / 2)));
  // Without the last field of the extension part the part still reads (its
  // missing field reads as 0), so the cut must reach into an identifier.
  const std::vector<std::string> fields = SplitFields(text);
  std::vector<std::string> cut(fields.begin(), fields.end() - kExtensionFields);
  EXPECT_EQ(0, LoadSnapshotText(&target_fdc_, JoinFields(cut)));
}

// Mutated and truncated records must load or be refused, never read outside
// the record (run under the sanitizers).
TEST_F(SnapshotTest, MutatedAndTruncatedRecordsNeverBreakTheReader) {
  ChangeThroughController(&source_fdc_);
  const std::string text = SnapshotText(*source_);
  std::mt19937 random(20240611u);
  const char alphabet[] = "0123456789|-,.AZ \xFF";
  for (int round = 0; round < 300; ++round) {
    std::string mutated = text;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits && !mutated.empty(); ++e) {
      const size_t at = random() % mutated.size();
      switch (random() % 5) {
        case 0:
          mutated[at] = alphabet[random() % (sizeof(alphabet) - 1)];
          break;
        case 1:
          mutated.erase(at, 1 + random() % 20);
          break;
        case 2:
          mutated.insert(at, std::string(1 + random() % 300, '9'));
          break;
        case 3:
          mutated.resize(at);
          break;
        default:
          mutated.insert(at, "|");
          break;
      }
    }
    std::unique_ptr<FiscalDataModel> owned(new FiscalDataModel);
    FiscalDataModel& model = *owned;
    FiscalDataController fdc;
    fdc.Init(&model);
    const int result = LoadSnapshotText(&fdc, mutated);
    ASSERT_TRUE(result == 0 || result == 1);
    // A record that loads gets the fixed counter widths whatever it said.
    if (result == 1) {
      EXPECT_EQ(9, model.GetContador(COUNTER_COO)->Getm_nSize());
    }
  }
  // Every cut before the extension part's identifier is refused (a part cut
  // after its identifier reads its missing fields as 0).
  const std::vector<std::string> fields = SplitFields(text);
  const std::string extension = JoinFields(
      std::vector<std::string>(fields.end() - kExtensionFields, fields.end()));
  for (size_t cut = 0; cut < text.size() - extension.size(); cut += 97) {
    std::unique_ptr<FiscalDataModel> owned(new FiscalDataModel);
    FiscalDataModel& model = *owned;
    FiscalDataController fdc;
    fdc.Init(&model);
    EXPECT_EQ(0, LoadSnapshotText(&fdc, text.substr(0, cut))) << cut;
  }
}

// A damaged copy of `text`: a few random edits drawn from what breaks a
// record (stray characters, lost or doubled separators, cuts, long or odd
// numbers, money texts of every form).
std::string Damaged(const std::string& text, std::mt19937* random) {
  static const char kAlphabet[] = "0123456789|-,.+ AZx\xFF";
  static const char* const kNumbers[] = {
      "0",        "-0,001",     "1.234,5",   "12,3456",   "7,12345",
      "-99,99",   "1-2",        ",",         "-",         "4294967296",
      "2147483648", "-2147483649", "999999999999999,99", "12345678901234",
      "0x1F",     "1.5",        "..,,--",    "123456789012345678901234567890"};
  std::string damaged = text;
  const int edits = 1 + static_cast<int>((*random)() % 6);
  for (int e = 0; e < edits && !damaged.empty(); ++e) {
    const size_t at = (*random)() % damaged.size();
    switch ((*random)() % 7) {
      case 0:
        damaged[at] = kAlphabet[(*random)() % (sizeof(kAlphabet) - 1)];
        break;
      case 1:
        damaged.erase(at, 1 + (*random)() % 20);
        break;
      case 2:
        damaged.insert(at, std::string(1 + (*random)() % 60, '9'));
        break;
      case 3:
        damaged.resize(at);
        break;
      case 4:
        damaged.insert(at, 1, '\0');
        break;
      case 5: {
        // A whole field replaced by a number of another form.
        const size_t begin = damaged.rfind('|', at);
        const size_t end = damaged.find('|', at);
        if (begin == std::string::npos || end == std::string::npos) break;
        damaged.replace(begin + 1, end - begin - 1,
                        kNumbers[(*random)() % (sizeof(kNumbers) /
                                                sizeof(kNumbers[0]))]);
        break;
      }
      default:
        damaged.insert(at, "|");
        break;
    }
  }
  return damaged;
}

// FNV-1a over 8-byte words (a last piece zero-filled).
uint64_t Fnv1a(uint64_t hash, const void* data, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, p + i, size - i < 8 ? size - i : 8);
    hash = (hash ^ word) * 0x100000001B3u;
  }
  return hash;
}

// Loads, on a fresh model and on a changed one, many damaged copies of a
// changed model's record and of a fresh one's, and digests every answer
// and every byte of the models after the loads; the snapshot parts alone
// give every answer too. The digests were taken
// from the loads as they were first written, one field at a time (with
// time fields read as times are now: whole up to 2^32 - 1, and an older
// record's signed moment from 2038 to 2099 as that moment), so a faster
// reading that loads any text differently fails here. They hold for the
// 64-bit layout of the model.
TEST_F(SnapshotTest, DamagedRecordsLoadIntoTheSameBytesAsEver) {
  if (sizeof(FiscalDataModel) != 1067040u || sizeof(void*) != 8u) {
    GTEST_SKIP() << "digests taken on the 64-bit layout";
  }
  // The total's coding date, in local time as the model keeps it.
  velqara::ScopedFixedClock clock(15, 1, 2027, 10, 0, 0);
  ChangeThroughController(&source_fdc_);
  const std::string texts[] = {SnapshotText(*source_),
                               SnapshotText(FiscalDataModel())};
  struct Case {
    int text;
    bool onto_changed;
    uint64_t digest;
  };
  const Case cases[] = {
      {0, false, 0x67f81ce7560b1e00u},
      {0, true, 0xe94b81e15f58f0a0u},
      {1, false, 0xc5aaded8bf5d960fu},
      {1, true, 0x462bd61f163f5a04u},
  };
  // One set of parts for every load, as the replay's plan keeps one.
  FiscalDataSnapshotParts parts;
  for (const Case& c : cases) {
    std::mt19937 random(20261215u + static_cast<unsigned>(c.text));
    uint64_t digest = 0xCBF29CE484222325u;
    int loaded = 0;
    for (int round = 0; round < 300; ++round) {
      const std::string damaged = Damaged(texts[c.text], &random);
      std::unique_ptr<FiscalDataModel> model(new FiscalDataModel);
      if (c.onto_changed) {
        std::memcpy(static_cast<void*>(model.get()), source_.get(),
                    sizeof(FiscalDataModel));
      }
      FiscalDataController fdc;
      fdc.Init(model.get());
      const unsigned char result =
          static_cast<unsigned char>(LoadSnapshotText(&fdc, damaged));
      loaded += result;
      // The parts alone answer as the model does, whatever they held.
      ComponentLogger record;
      velqara::test::AdoptText(&record, damaged);
      EXPECT_EQ(result, parts.Load(&record)) << round;
      record.Free();
      digest = Fnv1a(digest, &result, 1);
      digest = Fnv1a(digest, model.get(), sizeof(FiscalDataModel));
    }
    // Both answers occur.
    EXPECT_GT(loaded, 20) << c.text << c.onto_changed;
    EXPECT_LT(loaded, 270) << c.text << c.onto_changed;
    EXPECT_EQ(c.digest, digest)
        << std::hex << "0x" << digest << " " << c.text << c.onto_changed;
  }
}

TEST_F(SnapshotTest, LogFailsWithoutTheJournalLoggerAndReleasesTheRecord) {
  source_->Init(1);
  ComponentLogger record;
  ASSERT_EQ(1, source_fdc_.Save(&record));
  EXPECT_EQ(-1, source_fdc_.Log(&record));
  EXPECT_EQ(nullptr, record.GetComponentBuffer());
  EXPECT_EQ(-1, source_fdc_.SaveAndLog());
}

}  // namespace
