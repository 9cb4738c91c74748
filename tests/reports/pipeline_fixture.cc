/*
 * Supplies the pipeline tests with small signed journals and with doubles for the two ends of a
 * replay. While a TaggedCommandReplay is alive, g_Velqara's command builder turns replayed frames
 * into commands that print their tag and insert it into the database. WriterDouble takes the place
 * of the report writers: it reads those rows back where it is given a database, records its
 * arguments as one line of text and returns a preset answer. EntryPipelineTest writes the input
 * files and looks into the log.
 */
#include "reports/pipeline_fixture.h"

#include <stdio.h>
#include <string.h>

#include "commands/command.h"
#include "foundation/md5.h"
#include "platform/host/host_board.h"
#include "platform/services/signature.h"
#include "printer/printer_device.h"
#include "replay/cvelqara.h"
#include "replay/db_replay.h"
#include "replay/db_statement.h"
#include "replay/journal_fixture.h"
#include "reports/report_fixtures.h"

namespace velqara_test {

namespace {

// Goes into the events that are built here. TaggedDispatch does not look at it, so any frame
// replayed with that builder becomes a tagged command.
const int kTaggedCode = 21;

// A replayed command that writes its tag and the apportioning flag.
class TaggedReplayCommand : public Command {
 public:
  COMMAND_IN_PLACE_COPY(TaggedReplayCommand)
  TaggedReplayCommand() { memset(m_cTag, 0, sizeof m_cTag); }

  // Accepts any frame and takes its first parameter as the tag. The limit is 15, one less than the
  // array, so the last zero from the constructor remains as terminator.
  BOOL InitCheck(CommandDataFisco* frame) override {
    m_eCmdType = frame->m_Cmd;
    frame->GetParameter(reinterpret_cast<unsigned char*>(m_cTag), nullptr, 0,
                        0, sizeof m_cTag - 1);
    m_bValidCmd = 1;
    m_eError = ERR_NO_ERROR;
    return 1;
  }
  BOOL Fiscal() override { return 1; }
  BOOL Print() override {
    // Printed through %s so that a percent sign in a tag is not taken as a format.
    CurrentPrinterDevice()->Print("%s", m_cTag);
    CurrentPrinterDevice()->NewLine(1);
    return 1;
  }
  // Borrows two columns of an existing table: the tag goes into totalizador and the apportioning
  // flag into cont_crz. The row therefore shows which flag value was in force when the command was
  // logged, which TaggedRows later reads back as a/0 or a/1.
  BOOL DBLogger(sqlite3* db) override {
    return DbStatement(db,
                       "INSERT INTO totalizador_reducao(totalizador, cont_crz) "
                       "VALUES(?, ?)")
        .Text(m_cTag)
        .Int(GetRatearSubtotal())
        .Execute();
  }

 private:
  // An array inside the object and not a pointer, so a copy in the builder's slot carries its own
  // text.
  char m_cTag[16];
};

// Builds the command locally and copies it into the slot at the end. The version has to be fetched
// first, because the copy takes the place of what the slot held, and InitCheck must come before
// the copy so that the tag goes along.
void TaggedDispatch(CommandDataFisco* frame, Command* slot) {
  TaggedReplayCommand command;
  command.SetCmdVersion(slot->GetCmdVersion());
  command.InitCheck(frame);
  command.CopyInto(slot);
}

// The footer identity of the tagged journals: a model-II printer.
void ModelTwoIdentity(SignatureFooterIdentity* out) {
  strcpy(out->Modelo, "VQ-7100 RX SZ II");
  strcpy(out->Tipo, "ECF-IF");
  strcpy(out->Fab, "VQ0000000000000042");
  strcpy(out->VersaoSB, "01.02.03");
}

// A download signed with the model-II identity in its footer.
std::string SignedModelTwo(const std::string& data, const char* tipo) {
  // The identity is a board setting and not an argument, so it is switched on just around the
  // signing.
  velqara::ChangeBoard(&velqara::Board::footer_identity, ModelTwoIdentity);
  std::string signed_data = SignedDownload(data, tipo);
  // Sets null and not an earlier value; a test with its own footer identity has to set it again
  // after building a journal.
  velqara::ChangeBoard(&velqara::Board::footer_identity, nullptr);
  return signed_data;
}

// Building a std::string from a null pointer is undefined. The visible (null) also lets a recorded
// call tell a null argument from an empty one.
std::string Text(const char* s) { return s == nullptr ? "(null)" : s; }

}  // namespace

RtcAbsoluteTime At(int day, int month, int year, int hour, int minute,
                   int second) {
  // Callers may leave out the time of day, as SetUp does with At(4, 3, 2014); the defaults stand
  // in the header.
  RtcAbsoluteTime t;
  t.Set(day, month, year, hour, minute, second);
  return t;
}

namespace {

// TaggedJournal, with the commands or with the snapshots alone.
std::string Journal(const std::vector<TaggedCommand>& commands,
                    bool with_commands) {
  // The container's model agrees with the model name in ModelTwoIdentity, which signs it; change
  // both together.
  MfdContainerBuilder mfd(VQ7100RXSZ_II);
  // Numbers the sub-files from 1 by position, so the second command has COO 2. CRZ and CCF stay at
  // 1 throughout.
  uint32_t coo = 1;
  for (const TaggedCommand& command : commands) {
    JournalFileBuilder file;
    uint32_t at = command.at.Seconds();
    // The same COO goes into the header and into the snapshot, so the two agree on where the
    // sub-file starts.
    file.Header(at, 1, coo, 1).Snapshot(SnapshotWithCounter(COUNTER_COO, coo));
    if (with_commands) {
      // The bar closes the tag as a parameter, so tag a travels as a| and InitCheck gets back a.
      // Both times of the event equal the opening time of its sub-file.
      file.Event(BOTH_TIMES_CMD,
                 CommandEvent(kTaggedCode, command.tag + "|", at, at));
    }
    mfd.SubFile(file.content());
    ++coo;
  }
  mfd.Signature("");
  const Bytes& bytes = mfd.bytes();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::string TaggedJournal(const std::vector<TaggedCommand>& commands) {
  return Journal(commands, true);
}

// Same sub-files, times and counters as the tagged journal but no events, so the tags in days have
// no effect and a replay finds no command to run.
std::string SignedSnapshotJournal(const std::vector<TaggedCommand>& days) {
  return SignedModelTwo(Journal(days, false), "MFD");
}

std::string SignedTaggedJournal(const std::vector<TaggedCommand>& commands) {
  return SignedModelTwo(TaggedJournal(commands), "MFD");
}

// The signature covers the whole container; the journal inside is the one from TaggedJournal,
// without the signed footer.
std::string SignedTaggedTdm(const std::vector<TaggedCommand>& commands,
                            const std::string& mf) {
  std::string tdm = (mf.empty() ? std::string() : "<MF>" + mf) + "</MF><MFD>" +
                    TaggedJournal(commands) + "</MFD><MT>snapshot</MT>";
  return SignedModelTwo(tdm, "TDM");
}

// Installs the builder for the life of this object. Two of them must not overlap: the first to be
// destroyed sets the builder to null for the other as well.
TaggedCommandReplay::TaggedCommandReplay() {
  g_Velqara.m_CommandBuilder = TaggedDispatch;
}

TaggedCommandReplay::~TaggedCommandReplay() {
  g_Velqara.m_CommandBuilder = nullptr;
}

// Gives the rows in insertion order, each followed by a space: tags a and b with the flag off read
// "a/0 b/0 ", including the last space. Without a database the result is empty, and rows with a
// null tag are left out.
std::string TaggedRows(sqlite3* db) {
  std::string rows;
  if (db == nullptr) return rows;
  DbStatement query(db,
                    "SELECT totalizador || '/' || cont_crz FROM "
                    "totalizador_reducao WHERE totalizador IS NOT NULL "
                    "ORDER BY rowid");
  while (query.Step()) rows += std::string(query.ColumnText(0)) + " ";
  return rows;
}

std::string TimeText(RtcAbsoluteTime t) {
  // Zero seconds is shown as a short fixed text, so a date that was not set stands out in a
  // recorded call.
  if (t.Seconds() == 0) return "0";
  char text[32];
  t.ToStrDateTime(text);
  return text;
}

// Common end of the writers that produce one file. The call is recorded first, then report_text,
// if set, is written to the given name. This does not depend on answer, so a test can combine a
// failure code with a file that already exists.
int WriterDouble::Report(const char* strReportFileName,
                         const std::string& call) {
  calls.push_back(call);
  if (!report_text.empty() && strReportFileName != nullptr) {
    FILE* f = fopen(strReportFileName, "wb");
    if (f != nullptr) {
      fwrite(report_text.data(), 1, report_text.size(), f);
      fclose(f);
    }
  }
  return answer;
}

int WriterDouble::GeraRegistrosTipoE(sqlite3* db, BOOL cat52, int version,
                                     const char* strReportFileName,
                                     const char* dataIni, const char* dataFin,
                                     const char* kind) {
  // Read during the call, while the caller still holds the database open. A later call replaces
  // rows, whereas calls keeps growing.
  rows = TaggedRows(db);
  return Report(strReportFileName,
                "TipoE " + Text(kind) + " " + Text(dataIni) + "-" +
                    Text(dataFin) + " cat52=" + std::to_string(cat52) +
                    " v" + std::to_string(version));
}

// The seven texts are recorded in parameter order, separated by commas, so two swapped arguments
// change the line. The last field tells the complete variant from the other.
int WriterDouble::RegistrosSped(sqlite3* db, const char* strReportFileName,
                                const char* initialDate, const char* finalDate,
                                const char* strPerfil, const char* strCfop,
                                const char* strCobs, const char* strPis,
                                const char* strCofins, const char* strEmpresa,
                                const char* strCodIBGE, BOOL completo) {
  rows = TaggedRows(db);
  return Report(strReportFileName,
                "Sped " + Text(initialDate) + "-" + Text(finalDate) + " " +
                    Text(strPerfil) + "," + Text(strCfop) + "," +
                    Text(strCobs) + "," + Text(strPis) + "," +
                    Text(strCofins) + "," + Text(strEmpresa) + "," +
                    Text(strCodIBGE) + " completo=" + std::to_string(completo));
}

// Dates arrive as time values here, not as texts, and go through TimeText. The report mask is a
// byte but is printed as a number: 0xFF is recorded as 255.
int WriterDouble::geraSintegra(sqlite3* db, const char* strReportFileName,
                               const char* strNomeContribuinte,
                               const char* strLogradouro, int numero,
                               const char* strComplemento,
                               const char* strBairro, const char* strCEP,
                               const char* strMunicipio,
                               const char* strTelefone, const char* strFax,
                               const char* strNomeContato,
                               unsigned char relatorios,
                               RtcAbsoluteTime dataIni,
                               RtcAbsoluteTime dataFin) {
  rows = TaggedRows(db);
  return Report(strReportFileName,
                "Sintegra " + TimeText(dataIni) + "-" + TimeText(dataFin) +
                    " " + Text(strNomeContribuinte) + "," +
                    Text(strLogradouro) + "," + std::to_string(numero) + "," +
                    Text(strComplemento) + "," + Text(strBairro) + "," +
                    Text(strCEP) + "," + Text(strMunicipio) + "," +
                    Text(strTelefone) + "," + Text(strFax) + "," +
                    Text(strNomeContato) + "," + std::to_string(relatorios));
}

// Takes a folder and not a report name, so it bypasses Report: report_text is not written, and
// rows keeps what an earlier call left there.
int WriterDouble::GeraXmlCfe(const char* strMfdTdmFileName,
                             const char* strFolder, EModoParametro tipoPar,
                             int CooIni, int CooFin, RtcAbsoluteTime dataIni,
                             RtcAbsoluteTime dataFin) {
  calls.push_back("Cfe " + Text(strMfdTdmFileName) + " " + Text(strFolder) +
                  " mode=" + std::to_string(tipoPar) + " " +
                  std::to_string(CooIni) + "-" + std::to_string(CooFin) + " " +
                  TimeText(dataIni) + "-" + TimeText(dataFin));
  return answer;
}

// Counter range and date range are both recorded whatever the mode, so a test also sees what is
// passed for the range that is not in use.
int WriterDouble::GeraText(const char* strMfdTdmFileName,
                           const char* strReportFileName,
                           EModoParametro tipoPar, int CooCrzIni,
                           int CooCrzFin, RtcAbsoluteTime dataIni,
                           RtcAbsoluteTime dataFin) {
  return Report(strReportFileName,
                "Text " + Text(strMfdTdmFileName) + " mode=" +
                    std::to_string(tipoPar) + " " + std::to_string(CooCrzIni) +
                    "-" + std::to_string(CooCrzFin) + " " + TimeText(dataIni) +
                    "-" + TimeText(dataFin));
}

int WriterDouble::GeraMFText(const char* strMfFileName,
                             const char* strReportFileName,
                             ETipoRelatorio tipoRel, EModoParametro tipoPar,
                             int CrzIni, int CrzFin, RtcAbsoluteTime dataIni,
                             RtcAbsoluteTime dataFin) {
  // kind and mode are recorded as the numeric values of their enumerators, so reordering either
  // enumeration changes the expected lines.
  return Report(strReportFileName,
                "MFText " + Text(strMfFileName) + " kind=" +
                    std::to_string(tipoRel) + " mode=" +
                    std::to_string(tipoPar) + " " + std::to_string(CrzIni) +
                    "-" + std::to_string(CrzFin) + " " + TimeText(dataIni) +
                    "-" + TimeText(dataFin));
}

int WriterDouble::findDateDownloadCOO_CRZ(const char* strMfdTdmFileName,
                                          int typeCounter,
                                          const char* initialCounter,
                                          const char* finalCounter,
                                          char* initialDate, char* finalDate) {
  calls.push_back("Lookup " + Text(strMfdTdmFileName) + " type=" +
                  std::to_string(typeCounter) + " " + Text(initialCounter) +
                  "-" + Text(finalCounter));
  // The answers are fixed: a start date of eight digits and an empty end date. The buffers must
  // hold at least 9 bytes and 1 byte, and both are filled even when answer is a failure code.
  strcpy(initialDate, "01022014");
  strcpy(finalDate, "");
  return answer;
}

// Writes 16 bytes to md5. The length is narrowed to unsigned, which is ample for the small files
// of these tests.
void Md5Of(const std::string& bytes, unsigned char md5[16]) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, reinterpret_cast<const unsigned char*>(bytes.data()),
            static_cast<unsigned>(bytes.size()));
  MD5Final(md5, &ctx);
}

void EntryPipelineTest::SetUp() {
  // Three consecutive days with one command each, so the date range 5 to 5 March and the COO range
  // 2 to 2 both pick out b.
  days_ = {{"a", At(4, 3, 2014)}, {"b", At(5, 3, 2014)}, {"c", At(6, 3, 2014)}};
  journal_ = dir_.File("journal.mfd");
  // The files are written anew for each test, in the fixture's own directory, so a test may alter
  // them without affecting another.
  WriteFile(journal_, SignedTaggedJournal(days_));
  mf_ = dir_.File("memory.mf");
  WriteFile(mf_, SignedMfFixture());
  report_ = dir_.File("report.txt");
  key_ = FileKeyText();
}

std::string EntryPipelineTest::LastLine() const {
  std::vector<std::string> lines = log_.Lines();
  // An empty log gives an empty text, since back() on an empty vector is undefined.
  return lines.empty() ? "" : lines.back();
}

// Matches whole lines; a part of a line is not found.
bool EntryPipelineTest::Logged(const std::string& line) const {
  for (const std::string& l : log_.Lines())
    if (l == line) return true;
  return false;
}

}  // namespace velqara_test
