// Reports over downloads that do not read whole, signed as a printer whose
// storage was damaged signs them: a report is signed only when its range
// read whole; the signed reports then close with the notice line of a
// damaged input, the others fail with 6 and leave nothing. Damage outside a
// report's range changes nothing of it. And files that are not what an
// argument names are refused by every entry point, leaving nothing.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rtc_time.h"
#include "platform/host/host_env.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/services/signature.h"
#include "reports/pipeline_fixture.h"
#include "reports/report_fixtures.h"
#include "reports/sign_report_file.h"
#include "sample/suite_sample.h"
#include "storage/journal_builder.h"
#include "velqara.h"

namespace {

using velqara_test::FolderEntries;
using velqara_test::ReadFile;
using velqara_test::TempDir;
using velqara_test::WriteFile;

const uint32_t kSeed = 11;
const char kFooterStart[] = "\r\n<InformacoesSobreArquivo>";

// A record of a model-II journal (no block framing): where its head is and
// its stored length; and a sub-file with its records.
struct Record {
  size_t at;
  uint8_t type;
  size_t length;
};
struct SubFile {
  size_t start, content, end;
  std::vector<Record> records;  // the snapshot first
};

std::vector<SubFile> SubFiles(const std::string& mfd) {
  auto word = [&](size_t at, int bytes) {
    size_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      value = (value << 8) | static_cast<uint8_t>(mfd[at + i]);
    }
    return value;
  };
  std::vector<SubFile> found;
  size_t at = 0;
  while (at + 5 <= mfd.size() && word(at, 4) != 0) {
    SubFile sub{at, at + 5, at + 5 + word(at, 4) - 1, {}};
    size_t r = sub.content + static_cast<uint8_t>(mfd[sub.content]);
    while (r + 3 <= sub.end) {
      sub.records.push_back({r, static_cast<uint8_t>(mfd[r]), word(r + 1, 2)});
      r += 3 + word(r + 1, 2);
    }
    found.push_back(sub);
    at = sub.end;
  }
  return found;
}

// A journal file as a download carries it: its sub-file type and its
// content, stored in the printer model's form; or, `as_stored`, bytes that
// the container holds as they are.
struct Piece {
  uint8_t type;
  std::string bytes;
  bool as_stored;
};

// The journal files of a model-II download's data.
std::vector<Piece> Pieces(const std::string& data) {
  std::vector<Piece> pieces;
  for (const SubFile& sub : SubFiles(data)) {
    pieces.push_back({static_cast<uint8_t>(data[sub.start + 4]),
                      data.substr(sub.content, sub.end - sub.content), false});
  }
  return pieces;
}

// The data of a journal download of `pieces` by a printer of `model`, up to
// its footer: each piece in the model's stored form (in 32-byte blocks
// unless VQ7100RXSZ_II), then the signature sub-file's head.
std::string Download(const std::vector<Piece>& pieces, MODELO_ECF model) {
  std::string out;
  for (const Piece& piece : pieces) {
    std::string stored = piece.bytes;
    if (!piece.as_stored && model != VQ7100RXSZ_II) {
      const velqara_test::Bytes framed =
          velqara_test::FrameInBlocks(velqara_test::ToBytes(piece.bytes));
      stored.assign(framed.begin(), framed.end());
    }
    uint8_t size[4];
    velqara::WriteBigEndian32(static_cast<uint32_t>(stored.size()) + 1, size);
    out.append(reinterpret_cast<const char*>(size), sizeof(size));
    out += static_cast<char>(piece.type);
    out += stored;
  }
  return out + std::string("\0\0\0\0\x01", 5);
}

// The bytes of a download before its information footer.
std::string DataOf(const std::string& file) {
  return file.substr(0, file.rfind(kFooterStart));
}

// `data` closed by `original`'s footer, whose signature is made anew over
// data with the sample's key: a download the printer signed as it read it.
std::string Resigned(const std::string& original, const std::string& data,
                     const char* tipo) {
  unsigned char md5[16];
  velqara_test::Md5Of(data, md5);
  std::vector<char> xml(4096, '\0');
  {
    velqara::SoftwareCryptoChip chip;
    velqara::SoftwareCryptoChip::SeededKeys keys("velqara-sample " +
                                                 std::to_string(kSeed));
    EXPECT_TRUE(keys.ok());
    EXPECT_EQ(1, CSignature::FileXML(tipo, md5, xml.data()));
  }
  auto element = [](const std::string& text) {
    const size_t begin = text.find("<Assinatura>");
    return std::make_pair(begin, text.find("</Assinatura>", begin) - begin);
  };
  std::string footer = original.substr(original.rfind(kFooterStart));
  const std::string made(xml.data());
  const auto old_one = element(footer), new_one = element(made);
  footer.replace(old_one.first, old_one.second,
                 made.substr(new_one.first, new_one.second));
  return data + footer;
}

// One report call over a journal (or fiscal memory) `in`, into `out`.
struct Export {
  const char* name;
  bool is_signed;
  bool folder;  // CF-e documents into a folder
  std::function<int(const char* in, const char* out)> call;
};

class DamagedInputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    velqara_sample::SampleOptions options;
    options.days = 3;
    options.receiptsPerDay = 4;
    options.itemsPerReceipt = 3;
    options.seed = kSeed;
    velqara_sample::SampleFiles files;
    std::string error;
    ASSERT_TRUE(velqara_test::MakeSuiteSample(dir_->File("in"), options,
                                              &files, &key_, &error))
        << error;
    mfd_ = ReadFile(files.mfd);
    mf_ = ReadFile(files.mf);
    // The three business days: each opens its sub-file (the header's first
    // element, its opening time).
    const std::vector<SubFile> subs = SubFiles(DataOf(mfd_));
    ASSERT_EQ(3u, subs.size());
    for (int day = 0; day < 3; ++day) {
      const size_t at = subs[day].content + 2;  // past the length and type
      uint32_t opened = 0;
      for (int i = 0; i < 4; ++i) {
        opened = (opened << 8) | static_cast<uint8_t>(mfd_[at + i]);
      }
      RtcAbsoluteTime t;
      t = opened;
      char date[16];
      days_[day] = t.ToStrDate("dd/mm/yyyy", date);
    }
    ASSERT_NE(days_[0], days_[1]);
    ASSERT_NE(days_[1], days_[2]);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // A journal download of `pieces` by a printer of `model` (its footer
  // names the model), signed as the printer read it, in a file of this
  // test's.
  static std::string WriteJournal(const std::string& name, MODELO_ECF model,
                                  const std::vector<Piece>& pieces) {
    std::string file = Resigned(mfd_, Download(pieces, model), "MFD");
    if (model != VQ7100RXSZ_II) {
      const std::string two = "<Modelo>VQ-7100 RX SZ II</Modelo>";
      const size_t at = file.rfind(two);
      EXPECT_NE(std::string::npos, at);
      if (at != std::string::npos) {
        file.replace(at, two.size(), "<Modelo>VQ-7100 RX SZ</Modelo>");
      }
    }
    const std::string path = Write(name, file);
    EXPECT_EQ(0, VelqValidate(path.c_str(), key_.c_str())) << name;
    return path;
  }

  // A file of this test's.
  static std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_->File(name);
    WriteFile(path, bytes);
    return path;
  }

  // The exports of a journal over the days from `first` to `last`.
  static std::vector<Export> JournalExports(int first, int last) {
    const std::string from = days_[first], to = days_[last];
    const char* key = key_.c_str();
    return {
        {"text copy", true, false,
         [=](const char* in, const char* out) {
           return first == 0 && last == 2 ? VelqGeraTxtTotal(in, out, key)
                                          : VelqGeraTxtPorData(in, out, from.c_str(),
                                                               to.c_str(), key);
         }},
        {"type-E", true, false,
         [=](const char* in, const char* out) {
           return VelqGeraRegistrosTipoE(in, nullptr, out, from.c_str(),
                                         to.c_str(), "MFD", key);
         }},
        {"SPED", true, false,
         [=](const char* in, const char* out) {
           return VelqGeraSpedFiscalECF(in, out, from.c_str(), to.c_str(), "A",
                                        "5102", "", "65", "300", key);
         }},
        {"database", false, false,
         [=](const char* in, const char* out) {
           return first == 0 && last == 2
                      ? VelqGeraSqliteDBTotal(in, nullptr, out)
                      : VelqGeraSqliteDBPorData(in, nullptr, out, from.c_str(),
                                                to.c_str());
         }},
        {"CF-e", false, true,
         [=](const char* in, const char* out) {
           return VelqGeraXmlCfePorData(in, out, from.c_str(), to.c_str(), key);
         }},
    };
  }

  // The exports of a journal by a printer of `model` over the days from
  // `first` to `last`: a printer that stores its journal in blocks makes no
  // CF-e documents.
  static std::vector<Export> JournalExports(MODELO_ECF model, int first,
                                            int last) {
    std::vector<Export> exports = JournalExports(first, last);
    if (model != VQ7100RXSZ_II) {
      exports.erase(std::remove_if(exports.begin(), exports.end(),
                                   [](const Export& e) { return e.folder; }),
                    exports.end());
    }
    return exports;
  }

  // Runs `e` over `in` into a folder of its own; the code, and the report
  // (the names of the documents, for the CF-e export) or "" when none is
  // left.
  static std::pair<int, std::string> Run(const Export& e, const std::string& in,
                                         const std::string& label) {
    const std::string folder = dir_->File(label + " " + e.name);
    EXPECT_EQ(0, mkdir(folder.c_str(), 0700));
    const std::string out = folder + "/report";
    if (e.folder) {
      EXPECT_EQ(0, mkdir(out.c_str(), 0700));
    }
    const int code = e.call(in.c_str(), out.c_str());
    std::string left;
    if (e.folder) {
      for (const std::string& name : FolderEntries(out)) left += name + " ";
      EXPECT_EQ(std::vector<std::string>{"report"}, FolderEntries(folder));
    } else {
      std::vector<std::string> entries = FolderEntries(folder);
      if (!entries.empty()) {
        EXPECT_EQ(std::vector<std::string>{"report"}, entries);
        left = ReadFile(out);
        if (left.empty()) left = "(empty)";
      }
    }
    return {code, left};
  }

  // The closing line of a signed report (the SPED file's is followed by CR
  // LF).
  static std::string Closing(const Export& e, const std::string& report) {
    const bool crlf = report.size() >= 2 &&
                      report.compare(report.size() - 2, 2, "\r\n") == 0;
    const size_t after = e.name == std::string("SPED") && crlf ? 2 : 0;
    return report.substr(report.size() - velqara::kEadLineSize - after,
                         velqara::kEadLineSize);
  }

  // Every export of `exports` over the damaged `in` is unsigned: a signed
  // one answers 0 and ends with the notice line of a damaged input, any
  // other answers 6 and leaves nothing.
  static void ExpectDamaged(const std::vector<Export>& exports,
                            const std::string& in, const std::string& label) {
    for (const Export& e : exports) {
      SCOPED_TRACE(label + ", " + e.name);
      const auto result = Run(e, in, label);
      if (e.is_signed) {
        EXPECT_EQ(0, result.first);
        const std::string& report = result.second;
        const std::string notice = velqara::EadNoticeLine(key_.c_str(), true);
        ASSERT_GT(report.size(), notice.size() + 2);
        EXPECT_EQ(notice, Closing(e, report));
      } else {
        EXPECT_EQ(6, result.first);
        EXPECT_EQ("", result.second);
      }
    }
  }

  // Every export of `exports` makes over `in` what it makes over `whole`,
  // signed (the EAD line), byte for byte.
  static void ExpectAsWhole(const std::vector<Export>& exports,
                            const std::string& in, const std::string& whole,
                            const std::string& label) {
    for (const Export& e : exports) {
      SCOPED_TRACE(label + ", " + e.name);
      const auto got = Run(e, in, label);
      const auto expected = Run(e, whole, label + " (whole)");
      EXPECT_EQ(0, got.first);
      EXPECT_EQ(0, expected.first);
      EXPECT_FALSE(got.second.empty());
      EXPECT_TRUE(got.second == expected.second);
      if (e.is_signed) {
        ASSERT_GT(got.second.size(), velqara::kEadLineSize + 2);
        const std::string closing = Closing(e, got.second);
        EXPECT_EQ("EAD", closing.substr(0, 3));
        EXPECT_EQ(std::string::npos, closing.find("nao foi possivel"));
      }
    }
  }

  static TempDir* dir_;
  static std::string mfd_, mf_, key_;
  static std::string days_[3];
  velqara::ScopedFixedClock clock_{14, 12, 2026, 12, 0, 0};
};

TempDir* DamagedInputTest::dir_ = nullptr;
std::string DamagedInputTest::mfd_, DamagedInputTest::mf_,
    DamagedInputTest::key_, DamagedInputTest::days_[3];

// The second day's sub-file damaged four ways, and the journal cut short:
// no report of the whole journal is signed or handed out.
TEST_F(DamagedInputTest, DamagedJournalsAreNeverSignedAsWhole) {
  const std::string data = DataOf(mfd_);
  const std::vector<SubFile> subs = SubFiles(data);
  ASSERT_EQ(3u, subs.size());
  const SubFile& day2 = subs[1];
  ASSERT_GT(day2.records.size(), 10u);
  const Record& middle = day2.records[day2.records.size() / 2];
  ASSERT_LE(middle.type, EVENT_WITH_SIGNATURE);  // a command stored plain
  const Record& snapshot = day2.records[0];
  ASSERT_EQ(FISCAL_DATA_ZLIB, snapshot.type);

  struct Damage {
    const char* what;
    std::string data;
  };
  std::vector<Damage> damages;
  std::string flipped = data;
  flipped[middle.at + 3 + middle.length - 1] ^= 0x5A;  // its frame checksum
  damages.push_back({"a byte in a record", flipped});
  std::string longer = data;
  longer[middle.at + 1] = static_cast<char>(longer[middle.at + 1] + 1);
  damages.push_back({"a byte in a length", longer});
  std::string snapshot_byte = data;
  snapshot_byte[snapshot.at + 3 + snapshot.length / 2] ^= 0x5A;
  damages.push_back({"a byte in a snapshot", snapshot_byte});
  damages.push_back({"cut short in a record", data.substr(0, middle.at + 2)});
  damages.push_back({"cut short between two days", data.substr(0, subs[2].start)});

  const std::string whole = Write("whole.mfd", Resigned(mfd_, data, "MFD"));
  ASSERT_EQ(0, VelqValidate(whole.c_str(), key_.c_str()));
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    const std::string in = Write(std::string(d.what) + ".mfd",
                                 Resigned(mfd_, d.data, "MFD"));
    ASSERT_EQ(0, VelqValidate(in.c_str(), key_.c_str()))
        << "signed as the printer read it";
    ExpectDamaged(JournalExports(0, 2), in, d.what);
  }
}

// A journal damaged in its second day: the reports of the first and the
// third day alone are the same as over the whole journal, signed.
TEST_F(DamagedInputTest, AnUndamagedRangeOfADamagedJournalIsSignedAsBefore) {
  const std::string data = DataOf(mfd_);
  const std::vector<SubFile> subs = SubFiles(data);
  ASSERT_EQ(3u, subs.size());
  const Record& middle = subs[1].records[subs[1].records.size() / 2];
  std::string flipped = data;
  flipped[middle.at + 3 + middle.length - 1] ^= 0x5A;
  const std::string whole = Write("whole2.mfd", Resigned(mfd_, data, "MFD"));
  const std::string in = Write("day2.mfd", Resigned(mfd_, flipped, "MFD"));
  ExpectAsWhole(JournalExports(0, 0), in, whole, "first day");
  ExpectAsWhole(JournalExports(2, 2), in, whole, "third day");
  ExpectDamaged(JournalExports(1, 1), in, "second day");
  ExpectDamaged(JournalExports(0, 1), in, "first two days");
}

// A power cut at the creation of a movement's journal file can leave the
// file empty, or its header cut short, on the journal volume, and a
// download takes it between two movements (or after the last). Such a file
// holds no record: every export reads the journal as the one without it,
// answers 0 and gives the same report, signed; the dates of a CRZ range
// are the movements' own.
TEST_F(DamagedInputTest, EventFilesThatHoldNoRecordAreReadAsNothing) {
  const std::string data = DataOf(mfd_);
  const std::vector<SubFile> subs = SubFiles(data);
  ASSERT_EQ(3u, subs.size());
  // Model II: the stored form is the content.
  const std::string empty_rez("\0\0\0\x01\0", 5);
  const std::string empty_rec("\0\0\0\x01\x02", 5);
  std::string cut_header("\0\0\0\x08\0", 5);
  cut_header += data.substr(subs[2].content, 7);
  const std::string with_empty =
      data.substr(0, subs[1].start) + empty_rez +
      data.substr(subs[1].start, subs[2].start - subs[1].start) + cut_header +
      data.substr(subs[2].start, subs[2].end - subs[2].start) + empty_rec +
      data.substr(subs[2].end);
  const std::string whole = Write("whole3.mfd", Resigned(mfd_, data, "MFD"));
  const std::string in =
      Write("empty files.mfd", Resigned(mfd_, with_empty, "MFD"));
  ASSERT_EQ(0, VelqValidate(in.c_str(), key_.c_str()));

  std::vector<Export> exports = JournalExports(0, 2);
  int year = 0, month = 0;
  ASSERT_EQ(2, sscanf(days_[0].c_str(), "%*d/%d/%d", &month, &year));
  exports.push_back({"Sintegra", false, false,
                     [=](const char* journal, const char* out) {
                       std::string input = journal, output = out;
                       char name[] = "Loja", street[] = "Rua", none[] = "",
                            district[] = "Centro", zip[] = "01000-000",
                            city[] = "Cidade", phone[] = "1100000000",
                            contact[] = "Ana";
                       return VelqGeraSintegra(&input[0], &output[0], year,
                                               month, name, street, 10, none,
                                               district, zip, city, phone,
                                               none, contact, 0x3F);
                     }});
  ExpectAsWhole(exports, in, whole, "empty event files");
  ExpectAsWhole(JournalExports(1, 1), in, whole, "empty event files, day 2");

  for (const char* last : {"1", "2", "3"}) {
    SCOPED_TRACE(last);
    char from[2][16] = {}, to[2][16] = {};
    EXPECT_EQ(0, VelqFindDateDownloadCRZ(in.c_str(), "1", last, from[0], to[0]));
    EXPECT_EQ(0, VelqFindDateDownloadCRZ(whole.c_str(), "1", last, from[1], to[1]));
    EXPECT_STREQ(from[1], from[0]);
    EXPECT_STREQ(to[1], to[0]);
    EXPECT_NE('\0', from[0][0]);
  }
}

// What a cut at a journal file's creation leaves, at every byte of the
// header the writer was writing, as a movement's file and as either twin,
// on printers of both stored forms: every export reads the journal as the
// one without those files, signed.
TEST_F(DamagedInputTest, EveryCutAtAJournalFilesCreationIsReadAsNothing) {
  const std::vector<Piece> days = Pieces(DataOf(mfd_));
  ASSERT_EQ(3u, days.size());
  const std::string header =
      days[2].bytes.substr(0, velqara::kJournalHeaderLength);
  ASSERT_EQ(static_cast<char>(velqara::kHeaderTerminator), header.back());
  std::vector<Piece> cut = {days[0], days[1]};
  const uint8_t kinds[] = {REZ_FILE, REC_FILE, FD_REC_FILE};
  for (size_t n = 0; n < header.size(); ++n) {
    cut.push_back({kinds[n % 3], header.substr(0, n), false});
  }
  cut.push_back(days[2]);
  const std::string whole = WriteJournal("days.mfd", VQ7100RXSZ_II, days);
  for (MODELO_ECF model : {VQ7100RXSZ_II, VQ7100RXSZ}) {
    const std::string label = "every cut, model " + std::to_string(model);
    SCOPED_TRACE(label);
    const std::string in = WriteJournal(label + ".mfd", model, cut);
    ExpectAsWhole(JournalExports(model, 0, 2), in, whole, label);
    ExpectAsWhole(JournalExports(model, 1, 1), in, whole, label + ", day 2");
  }
}

// A journal file that no cut at a file's creation leaves: a small recovery
// twin whose first byte was damaged, content of zero-length blocks alone,
// and a header's first bytes in another form than the writer's. Each is
// damage: no export over it is signed as whole.
TEST_F(DamagedInputTest, EventFilesThatACutDoesNotLeaveAreDamage) {
  const std::string data = DataOf(mfd_);
  const std::vector<SubFile> subs = SubFiles(data);
  const std::vector<Piece> days = Pieces(data);
  ASSERT_EQ(3u, days.size());
  // A recovery twin that took one record: a header in the writer's form
  // (the third day's) and the second day's shortest command record.
  const std::string header =
      days[2].bytes.substr(0, velqara::kJournalHeaderLength);
  const Record* shortest = nullptr;
  for (const Record& r : subs[1].records) {
    if (r.type != FISCAL_DATA_ZLIB &&
        (shortest == nullptr || r.length < shortest->length)) {
      shortest = &r;
    }
  }
  ASSERT_NE(nullptr, shortest);
  const std::string twin =
      header + data.substr(shortest->at, 3 + shortest->length);
  ASSERT_LT(twin.size(), 100u);
  auto with_byte = [](std::string bytes, size_t at, uint8_t value) {
    bytes[at] = static_cast<char>(value);
    return bytes;
  };
  struct Case {
    const char* what;
    MODELO_ECF model;
    Piece piece;
  };
  const std::string zero_block(velqara::kBlockSize, '\0');
  const Case cases[] = {
      // 127 is the length of a header of 25 elements, longer than the twin.
      {"a twin whose first byte is a longer header's length", VQ7100RXSZ_II,
       {REC_FILE, with_byte(twin, 0, 127), false}},
      {"a twin whose first byte is a longer header's length, in blocks",
       VQ7100RXSZ, {REC_FILE, with_byte(twin, 0, 127), false}},
      {"a twin whose first byte is no header's length", VQ7100RXSZ_II,
       {REC_FILE, with_byte(twin, 0, 23), false}},
      {"a zero-length block", VQ7100RXSZ, {REZ_FILE, zero_block, true}},
      {"two zero-length blocks of a twin", VQ7100RXSZ,
       {REC_FILE, zero_block + zero_block, true}},
      {"a header's first bytes with another length", VQ7100RXSZ_II,
       {REZ_FILE, with_byte(header.substr(0, 7), 0, 27), false}},
      {"a header's first bytes with a type out of place", VQ7100RXSZ,
       {FD_REC_FILE, with_byte(header.substr(0, 12), 6, hCOO), false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Piece> pieces = {days[0], days[1], c.piece, days[2]};
    const std::string in =
        WriteJournal(std::string(c.what) + ".mfd", c.model, pieces);
    ExpectDamaged(JournalExports(c.model, 0, 2), in, c.what);
  }
}

// The fiscal memory: a byte in the first day's compressed Z reduction
// register. The reports that read it are unsigned or fail; those of the
// last day alone read what they read before. And the download cut short.
TEST_F(DamagedInputTest, DamagedFiscalMemoryRegisters) {
  const std::string data = DataOf(mf_);
  const size_t name = data.find("/flash/mfreducoesz/0000");
  ASSERT_NE(std::string::npos, name);
  const size_t stream = name + 31 + 2;  // the name field, then the size
  ASSERT_EQ('\x78', data[stream]);
  const size_t size = (static_cast<uint8_t>(data[stream - 2]) << 8) |
                      static_cast<uint8_t>(data[stream - 1]);
  std::string flipped = data;
  flipped[stream + size / 2] ^= 0x5A;
  const std::string whole = Write("whole.mf", Resigned(mf_, data, "MF"));
  const std::string in = Write("z1.mf", Resigned(mf_, flipped, "MF"));
  ASSERT_EQ(0, VelqValidate(in.c_str(), key_.c_str()));

  const char* key = key_.c_str();
  auto exports = [&](int first, int last) {
    const std::string from = days_[first], to = days_[last];
    return std::vector<Export>{
        {"type-E", true, false,
         [=](const char* mf, const char* out) {
           return VelqGeraRegistrosTipoE(nullptr, mf, out, from.c_str(),
                                         to.c_str(), "MF", key);
         }},
        {"reading by CRZ", false, false,
         [=](const char* mf, const char* out) {
           return VelqGeraTxtMFPorCRZ(mf, out, first + 1, last + 1, 1);
         }},
        {"reading by date", false, false,
         [=](const char* mf, const char* out) {
           return VelqGeraTxtMFPorData(mf, out, from.c_str(), to.c_str(), 0);
         }},
    };
  };
  ExpectDamaged(exports(0, 2), in, "memory, every day");
  ExpectDamaged(exports(0, 0), in, "memory, first day");
  ExpectAsWhole(exports(2, 2), in, whole, "memory, third day");
  const Export database = {"database", false, false,
                           [](const char* mf, const char* out) {
                             return VelqGeraSqliteDBTotal(nullptr, mf, out);
                           }};
  ExpectDamaged({database}, in, "fiscal memory");

  // The download cut short inside the last reduction's register (and signed
  // as sent): what it lost is unseen, so no report of it is whole.
  const size_t last = data.find("/flash/mfreducoesz/0002");
  ASSERT_NE(std::string::npos, last);
  const std::string cut =
      Write("cut.mf", Resigned(mf_, data.substr(0, last + 40), "MF"));
  ExpectDamaged(exports(0, 2), cut, "memory cut short");
  ExpectDamaged(exports(0, 0), cut, "memory cut short, first day");
  ExpectDamaged({database}, cut, "memory cut short");
}

// Files that are not what the argument names, through every entry point
// that reads a journal or a fiscal memory: refused (1 for a journal that
// does not open as one, 6 where the entry's own rule says so, 9 where a
// kind is refused first, 10 for a signature check) and nothing is left.
TEST_F(DamagedInputTest, InputsOfAnotherKindAreRefusedEverywhere) {
  std::string random(4096, '\0');
  uint32_t x = 77;
  for (char& c : random) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  const std::string text = Write(
      "services", "# Network services\nftp 21/tcp\nssh 22/tcp\nsmtp 25/tcp\n");
  const std::string noise = Write("random", random);
  const std::string empty = Write("empty", "");
  const std::string mf = Write("memory.mf", mf_);
  const std::string mfd = Write("journal.mfd", mfd_);
  const std::string from = days_[0], to = days_[2];
  const char* key = key_.c_str();
  char buffers[2][16];
  struct Entry {
    const char* name;
    bool folder;
    std::function<int(const char* in, const char* out)> call;
    int code;        // for a file that is no download at all
    int other_kind;  // for a download of the other kind
  };
  auto sintegra = [](const char* in, const char* out) {
    std::string input = in, output = out;
    char name[] = "Loja", street[] = "Rua", none[] = "", district[] = "Centro",
         zip[] = "01000-000", city[] = "Cidade", phone[] = "1100000000",
         contact[] = "Ana";
    return VelqGeraSintegra(&input[0], &output[0], 2026, 3, name, street, 10,
                            none, district, zip, city, phone, none, contact,
                            0x3F);
  };
  const std::vector<Entry> journal_entries = {
      {"type-E MFD", false, [&](const char* in, const char* out) {
         return VelqGeraRegistrosTipoE(in, nullptr, out, from.c_str(), to.c_str(), "MFD", key);
       }, 1, 1},
      {"type-E V2 RZ", false, [&](const char* in, const char* out) {
         return VelqGeraRegistrosTipoE_V2(in, nullptr, out, from.c_str(), to.c_str(), "RZ", key);
       }, 1, 1},
      {"type-E CAT52 MFD", false, [&](const char* in, const char* out) {
         return VelqGeraRegistrosTipoE_CAT52(in, nullptr, out, from.c_str(), to.c_str(), "MFD", key);
       }, 1, 1},
      {"type-E CAT52 V2 MFD", false, [&](const char* in, const char* out) {
         return VelqGeraRegistrosTipoE_CAT52_V2(in, nullptr, out, from.c_str(), to.c_str(), "MFD", key);
       }, 1, 1},
      {"SPED ECF", false, [&](const char* in, const char* out) {
         return VelqGeraSpedFiscalECF(in, out, from.c_str(), to.c_str(), "A", "", "", "65", "300", key);
       }, 1, 1},
      // A fiscal memory is refused as a kind the complete file does not take.
      {"SPED complete", false, [&](const char* in, const char* out) {
         return VelqGeraSpedFiscalCompleto(in, out, from.c_str(), to.c_str(), "A", "", "", "65",
                                           "300", "LOJA", "3550308", key);
       }, 1, 9},
      {"Sintegra", false, sintegra, 1, 1},
      {"text copy", false, [&](const char* in, const char* out) {
         return VelqGeraTxtTotal(in, out, key);
       }, 1, 1},
      {"text copy by COO", false, [&](const char* in, const char* out) {
         return VelqGeraTxtPorCOO(in, out, 1, 999999, key);
       }, 1, 1},
      {"text copy by CRZ", false, [&](const char* in, const char* out) {
         return VelqGeraTxtPorCRZ(in, out, 1, 3, key);
       }, 1, 1},
      {"text copy by date", false, [&](const char* in, const char* out) {
         return VelqGeraTxtPorData(in, out, from.c_str(), to.c_str(), key);
       }, 1, 1},
      {"database", false, [&](const char* in, const char* out) {
         return VelqGeraSqliteDBTotal(in, nullptr, out);
       }, 1, 1},
      {"database by COO", false, [&](const char* in, const char* out) {
         return VelqGeraSqliteDBPorCOO(in, nullptr, out, 1, 999999);
       }, 1, 1},
      {"database by date", false, [&](const char* in, const char* out) {
         return VelqGeraSqliteDBPorData(in, nullptr, out, from.c_str(), to.c_str());
       }, 1, 1},
      // A file that names no printer model that journals CF-e signatures is
      // refused first.
      {"CF-e by COO", true, [&](const char* in, const char* out) {
         return VelqGeraXmlCfePorCOO(in, out, 1, 999999, key);
       }, 6, 1},
      {"CF-e by date", true, [&](const char* in, const char* out) {
         return VelqGeraXmlCfePorData(in, out, from.c_str(), to.c_str(), key);
       }, 6, 1},
      {"date lookup by COO", false, [&](const char* in, const char*) {
         return VelqFindDateDownloadCOO(in, "1", "9", buffers[0], buffers[1]);
       }, 1, 1},
      {"date lookup by CRZ", false, [&](const char* in, const char*) {
         return VelqFindDateDownloadCRZ(in, "1", "3", buffers[0], buffers[1]);
       }, 1, 1},
      {"information report", false, [&](const char* in, const char* out) {
         return VelqGeraInfoArquivoMfdTdm(in, out);
       }, 6, 6},
      // A fiscal memory is a signed download as well.
      {"signature check", false, [&](const char* in, const char*) {
         return VelqValidate(in, key);
       }, 10, 0},
  };
  const std::vector<Entry> memory_entries = {
      {"type-E MF", false, [&](const char* in, const char* out) {
         return VelqGeraRegistrosTipoE(nullptr, in, out, from.c_str(), to.c_str(), "MF", key);
       }, 6, 6},
      {"reading by CRZ", false, [&](const char* in, const char* out) {
         return VelqGeraTxtMFPorCRZ(in, out, 1, 3, 1);
       }, 6, 6},
      {"reading by date", false, [&](const char* in, const char* out) {
         return VelqGeraTxtMFPorData(in, out, from.c_str(), to.c_str(), 0);
       }, 6, 6},
      {"database of the fiscal memory", false, [&](const char* in, const char* out) {
         return VelqGeraSqliteDBTotal(nullptr, in, out);
       }, 6, 6},
  };
  const struct {
    const char* what;
    const std::string& as_journal;
    const std::string& as_memory;
  } inputs[] = {
      {"text", text, text},
      {"random bytes", noise, noise},
      {"empty file", empty, empty},
      {"the other kind", mf, mfd},
  };
  int row = 0;
  for (const auto& input : inputs) {
    for (bool memory : {false, true}) {
      for (const Entry& e : memory ? memory_entries : journal_entries) {
        SCOPED_TRACE(std::string(input.what) + " to " + e.name);
        const std::string folder = dir_->File("kind" + std::to_string(++row));
        ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
        const std::string out = folder + "/report";
        if (e.folder) {
          ASSERT_EQ(0, mkdir(out.c_str(), 0700));
        }
        const std::string& in = memory ? input.as_memory : input.as_journal;
        const bool other_kind = input.what == std::string("the other kind");
        EXPECT_EQ(other_kind ? e.other_kind : e.code,
                  e.call(in.c_str(), out.c_str()));
        if (e.folder) {
          EXPECT_TRUE(FolderEntries(out).empty());
        } else {
          EXPECT_TRUE(FolderEntries(folder).empty());
        }
      }
    }
  }
}

}  // namespace
