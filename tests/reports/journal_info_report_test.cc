/*
 * Runs GeraInfoArquivoMfdTdm on journals built in memory and compares the text it writes.
 * JournalFileBuilder makes the content of a sub-file, MfdContainerBuilder joins the contents and
 * adds the signature, and the fixture's Report writes the bytes to a temporary file, calls the
 * entry point and reads the report back. The clock is fixed because the title carries the current
 * time. The tests cover a complete report, snapshots that cannot be used, a journal inside a TDM
 * container, and the failure codes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "fiscaldata/snapshot_text.h"
#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "replay/cvelqara.h"
#include "reports/entry_points.h"
#include "reports/report_fixtures.h"
#include "storage/journal_builder.h"

namespace {

using velqara_test::Bytes;
using velqara_test::JournalFileBuilder;
using velqara_test::MfdContainerBuilder;
using velqara_test::ReadFile;
using velqara_test::WriteFile;

const char kFooter[] =
    "\r\n<InformacoesSobreArquivo>\n"
    "         <Modelo>VQ-7100 RX SZ</Modelo>\n"
    "</InformacoesSobreArquivo>\n";

// The time is that of the fixture's fixed clock, so the two must be changed together. The literal
// is split after \xF5 because the e that follows would otherwise be read as a further hex digit.
const char kTitle[] =
    "+-------------------------------------------------------------------+\n"
    "|                Informa\xE7\xF5" "es sobre o arquivo MFD/TDM                |\n"
    "|                         05/03/2024 14:07:09                       |\n"
    "+-------------------------------------------------------------------+\n";

// The snapshot text of a model with the given counters.
std::string Snapshot(int coo, int crz, int ccf, int gnf, int grg) {
  OwnModel own;
  // Declared before the controller, which works on it through a plain pointer, and therefore
  // destroyed after it.
  std::unique_ptr<FiscalDataModel> model(new FiscalDataModel());
  FiscalDataController controller;
  controller.Init(model.get());
  // The counters come back in the report's snapshot block, so the expected text repeats these
  // numbers. The grand total is not set and shows as 0,00.
  controller.Contador_Set(COUNTER_COO, coo);
  controller.Contador_Set(COUNTER_CRZ, crz);
  controller.Contador_Set(COUNTER_CCF, ccf);
  controller.Contador_Set(COUNTER_GNF, gnf);
  controller.Contador_Set(COUNTER_GRG, grg);
  return velqara::test::SnapshotText(*model);
}

// 4 March 2024, 08:30:00, a day before the fixed clock, so a header time cannot be mistaken for
// the time in the title.
uint32_t OpeningTime() {
  RtcAbsoluteTime t;
  t.Set(4, 3, 2024, 8, 30, 0);
  return t.Seconds();
}

std::string ToText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

class JournalInfoReportTest : public ::testing::Test {
 protected:
  // Day, month and year come first, then the time: 5 March 2024, 14:07:09.
  JournalInfoReportTest() : clock_(5, 3, 2024, 14, 7, 9) {}

  // The report on a file of these bytes; its code in *code.
  std::string Report(const std::string& bytes, int* code) {
    // The same two names serve every call, so a second Report in one test replaces the input of
    // the first.
    WriteFile(dir_.File("input"), bytes);
    *code = velqara::api::GeraInfoArquivoMfdTdm(dir_.File("input").c_str(),
                                                dir_.File("info.txt").c_str());
    return ReadFile(dir_.File("info.txt"));
  }

  velqara::ScopedFixedClock clock_;
  velqara_test::TempDir dir_;
};

// The four sub-files differ on purpose: a compressed snapshot, an event that is not a snapshot in
// a REC file, no content at all, and an uncompressed snapshot under an incomplete header. The
// second gives its header data without a snapshot block, the third just position and size.
TEST_F(JournalInfoReportTest, JournalGivesOneBlockPerSubFileAndTheSignature) {
  JournalFileBuilder rez, rec, ref;
  rez.Header(OpeningTime(), 7, 120, 45).Snapshot(Snapshot(120, 7, 45, 3, 2));
  rec.Header(OpeningTime(), 7, 121, 46).Event(BOTH_TIMES_CMD, {1, 2, 0, {}, {1}});
  // With CRZ as the one field present, the report must keep the labels for date, COO and CCF and
  // leave their values blank.
  FileHeader partial;
  partial.Add(hCRZ, 8);
  // The false stores the snapshot uncompressed. The block title then lacks the word Compactado,
  // and the size is the length of the text itself and not of its deflated form.
  ref.Header(partial).Snapshot(Snapshot(130, 8, 50, 4, 3), false);
  MfdContainerBuilder mfd(VQ7100RXSZ);
  mfd.SubFile(rez.content(), REZ_FILE)
      .SubFile(rec.content(), REC_FILE)
      .SubFile(Bytes(), REZ_FILE)
      .SubFile(ref.content(), FD_REC_FILE)
      .Signature(kFooter);
  const std::vector<uint32_t>& at = mfd.sub_file_starts();
  // The distance between two starts exceeds the reported size by 5 bytes. It needs the start that
  // follows, so it serves sub-files 0 to 3; at[4] is the start of the signature.
  auto size_of = [&](size_t i) { return at[i + 1] - at[i] - 5; };

  velqara_test::LogCapture log;
  int code = -1;
  std::string report = Report(ToText(mfd.bytes()), &code);
  EXPECT_EQ(0, code);
  char expected[4096];
  // The header prints CRZ with nine digits and the snapshot with six, so 7 appears as 000000007
  // and as 000007. The arguments follow the blocks in order; the first block's position and the
  // third's size are written out as 0. The signature of a plain journal is expected with size -1,
  // unlike the 1 of a split TDM.
  snprintf(
      expected, sizeof(expected),
      "%s%s\n\n"
      "\n================== Arquivo de Eventos 0001 ================[REZ]\n"
      "Posi\xE7\xE3o Inicial no Arquivo MFD: 0\nTamanho: %u\n"
      "Dados Cabe\xE7" "alho:\n\tData: 04/03/2024 08:30:00\n\tCRZ: 000000007\n"
      "\tCOO: 000000120\n\tCCF: 000000045\n"
      "Dados FiscalData Compactado:\n\tTamanho: %d Bytes\n"
      "\tTOTALIZADOR GERAL: 0,00\n\tCOO: 000000120\n\tCRZ: 000007\n"
      "\tCCF: 000000045\n\tGNF: 000000003\n\tGRG: 000000002\n"
      "\n================== Arquivo de Eventos 0002 ================[REC]\n"
      "Posi\xE7\xE3o Inicial no Arquivo MFD: %u\nTamanho: %u\n"
      "Dados Cabe\xE7" "alho:\n\tData: 04/03/2024 08:30:00\n\tCRZ: 000000007\n"
      "\tCOO: 000000121\n\tCCF: 000000046\n"
      "\n================== Arquivo de Eventos 0003 ================[REZ]\n"
      "Posi\xE7\xE3o Inicial no Arquivo MFD: %u\nTamanho: 0\n"
      "\n================== Arquivo de Eventos 0004 ================[REF]\n"
      "Posi\xE7\xE3o Inicial no Arquivo MFD: %u\nTamanho: %u\n"
      "Dados Cabe\xE7" "alho:\n\tData: \n\tCRZ: 000000008\n\tCOO: \n\tCCF: \n"
      "Dados FiscalData:\n\tTamanho: %d Bytes\n"
      "\tTOTALIZADOR GERAL: 0,00\n\tCOO: 000000130\n\tCRZ: 000008\n"
      "\tCCF: 000000050\n\tGNF: 000000004\n\tGRG: 000000003\n"
      "\n====================== Arquivo de Assinatura =======================\n"
      "Posi\xE7\xE3o Inicial no Arquivo MFD: %u\nTamanho: -1\n",
      kTitle, dir_.File("input").c_str(), size_of(0),
      static_cast<int>(velqara_test::Deflate(velqara_test::ToBytes(
                           Snapshot(120, 7, 45, 3, 2))).size()),
      at[1], size_of(1), at[2], at[3], size_of(3),
      static_cast<int>(Snapshot(130, 8, 50, 4, 3).size()), at[4]);
  EXPECT_EQ(std::string(expected), report);
  // The call frame and the identification's line; nothing else.
  ASSERT_EQ(4u, log.Lines().size());
  EXPECT_EQ("GetFileType: Arquivo MFD", log.Lines()[3]);
}

// None of these problems makes the call fail: the code stays 0, the sub-file gets its message, and
// the report goes on.
TEST_F(JournalInfoReportTest, SnapshotProblemsGiveTheirLines) {
  // The last two bytes are the size, high byte first: 0x7F * 256 + 0xFF = 32512 + 255 = 32767. The
  // sub-file ends right after them.
  Bytes huge = {FISCAL_DATA, 0, 0, 0x7F, 0xFF};  // long form, 32767 bytes
  struct Case {
    const char* name;
    JournalFileBuilder journal;
    const char* line;
  };
  // Not const, because the journals are filled in afterwards by index. The order here must match
  // the assignments below the table.
  Case cases[] = {
      {"not a snapshot", JournalFileBuilder(),
       "Primeiro evento do arquivo n\xE3o \xE9 um FiscalData V\xE1lido\n"},
      {"stated size beyond the file", JournalFileBuilder(),
       "\tTamanho: 32767 Bytes\nImposs\xEDvel ler informa\xE7\xF5"
       "es do FiscalData\n"},
      {"does not inflate", JournalFileBuilder(),
       "Dados FiscalData Compactado:\n\tTamanho: 3 Bytes\nImposs\xEDvel ler "
       "informa\xE7\xF5" "es do FiscalData\n"},
      {"does not load", JournalFileBuilder(),
       "\tTamanho: 5 Bytes\nErro ao carregar o FiscalData\n"},
      {"no event", JournalFileBuilder(),
       "Imposs\xEDvel ler informa\xE7\xF5" "es do primeiro evento\n"},
  };
  cases[0].journal.Header(OpeningTime(), 1, 1, 1).Event(TIMELESS_CMD, {0, 0, 0, {}, {9}});
  cases[1].journal.Header(OpeningTime(), 1, 1, 1).Raw(huge);
  // Three bytes that are no zlib stream, hence the expected size of 3; the size is printed before
  // inflating fails.
  cases[2].journal.Header(OpeningTime(), 1, 1, 1).RawRecord(FISCAL_DATA_ZLIB, {1, 2, 3});
  // Stored uncompressed, so the size is the five characters of the text. It can be read, but not
  // loaded as a model.
  cases[3].journal.Header(OpeningTime(), 1, 1, 1).Snapshot("9|x|y", false);
  cases[4].journal.Header(OpeningTime(), 1, 1, 1);
  for (Case& c : cases) {
    MfdContainerBuilder mfd(VQ7100RXSZ);
    // The same content goes in twice, so the report has to get past a bad sub-file to reach number
    // 0002.
    mfd.SubFile(c.journal.content()).SubFile(c.journal.content()).Signature(kFooter);
    int code = -1;
    std::string report = Report(ToText(mfd.bytes()), &code);
    EXPECT_EQ(0, code) << c.name;
    EXPECT_NE(std::string::npos, report.find(c.line)) << c.name << "\n" << report;
    // The next sub-file follows, and the signature ends the report.
    EXPECT_NE(std::string::npos, report.find("Eventos 0002")) << c.name;
    EXPECT_NE(std::string::npos, report.find("Arquivo de Assinatura")) << c.name;
  }
}

// The inner journal is built without a signature of its own, and the footer stands after the last
// section of the container. The report must still end with a signature block.
TEST_F(JournalInfoReportTest, TdmJournalEndsWithTheSplitsSignatureSubFile) {
  JournalFileBuilder rez;
  rez.Header(OpeningTime(), 7, 120, 45).Snapshot(Snapshot(120, 7, 45, 3, 2));
  MfdContainerBuilder mfd(VQ7100RXSZ);
  mfd.SubFile(rez.content());
  std::string tdm = "<MF>MFEX03 image</MF><MFD>" + ToText(mfd.bytes()) +
                    "</MFD><MT>x</MT>" + kFooter;
  int code = -1;
  std::string report = Report(tdm, &code);
  EXPECT_EQ(0, code);
  EXPECT_EQ(0u, report.find(kTitle));
  EXPECT_NE(std::string::npos, report.find("\tCOO: 000000120\n\tCRZ: 000007\n"));
  char tail[200];
  // The signature is expected right behind the journal's bytes, so its position equals their
  // count, whatever the sections around them measure.
  snprintf(tail, sizeof(tail),
           "\n====================== Arquivo de Assinatura =======================\n"
           "Posi\xE7\xE3o Inicial no Arquivo MFD: %u\nTamanho: 1\n",
           static_cast<unsigned>(mfd.bytes().size()));
  // Keeps the unsigned subtraction below from wrapping round when the report is shorter than the
  // tail.
  ASSERT_GE(report.size(), strlen(tail));
  EXPECT_EQ(tail, report.substr(report.size() - strlen(tail)));
}

// Code 6 stands for a journal that cannot be opened, split or recognised, 4 for a report that
// cannot be created, 9 for a refused argument. The case for 4 names an absent journal as well, so
// it also shows that the report's failure is the one returned.
TEST_F(JournalInfoReportTest, FailuresGiveTheirCodes) {
  // One capture serves the whole test and keeps growing, so the checks look at the last line,
  // which belongs to the latest call.
  velqara_test::LogCapture log;
  // The input below is given with its length, 6, since it starts with zero bytes and would
  // otherwise end up empty.
  int code = -1;
  // A first sub-file of an unknown type.
  std::string report = Report(std::string("\x00\x00\x00\x02\x09\x00", 6), &code);
  EXPECT_EQ(6, code);
  // A report that fails is not left, not even the title it began with.
  EXPECT_EQ("", report);
  EXPECT_EQ("Tipo de Arquivo Invalido", log.Lines().back());
  // A journal that cannot be opened.
  EXPECT_EQ(6, velqara::api::GeraInfoArquivoMfdTdm(dir_.File("absent").c_str(),
                                                   dir_.File("info.txt").c_str()));
  EXPECT_EQ("Erro ao abrir arquivo MFD! (MFDFile.Open())", log.Lines().back());
  // A report that cannot be created.
  EXPECT_EQ(4, velqara::api::GeraInfoArquivoMfdTdm(
                   dir_.File("absent").c_str(), dir_.File("no/info.txt").c_str()));
  // A TDM container that cannot be split.
  Report("<MF>image without its end", &code);
  EXPECT_EQ(6, code);
  EXPECT_EQ("Erro ao processar arquivo TDM! (ProcessTDMFile)", log.Lines().back());
  EXPECT_EQ(9, velqara::api::GeraInfoArquivoMfdTdm("f", nullptr));
}

}  // namespace
