/*
 * Builds the inputs the report tests read and the means to check what the reports leave behind.
 * The builders make images and journals, and SignedDownload hashes those bytes and appends a
 * signed footer, so a crypto chip has to be installed first. LogCapture ties the log to a private
 * folder and a fixed clock. RecoverEadBlock and ExpectedEadBlock give the two sides of one
 * comparison: the block a signature holds and the block it ought to hold.
 */
#include "reports/report_fixtures.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "foundation/clock.h"
#include "foundation/hex.h"
#include "foundation/log.h"
#include "foundation/md5.h"
#include "platform/host/host_env.h"
#include "platform/mf_image_builder.h"
#include "platform/services/signature.h"
#include "reports/pipeline_fixture.h"
#include "storage/journal_builder.h"

namespace velqara_test {

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") +
                        "/velqara_reports_XXXXXX";
  // mkdtemp writes the final name over the X's in place, so it needs a writable buffer ended by a
  // zero. path_ stays empty when it fails, and the destructor then removes nothing.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::string command = "rm -rf '" + path_ + "'";
  if (system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", path_.c_str());
}

std::string TempDir::File(const std::string& name) const {
  return path_ + "/" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

LogCapture::LogCapture() {
  velqara::ChangeEnv(&velqara::Env::log_directory, dir_.path().c_str());
  // Lines and Clear look for a file named after this date, and Lines strips this very time, so a
  // change here has to be made there as well.
  velqara::FixLocalClock(5, 3, 2024, 14, 7, 9);
  setenv("VELQARA_LOG", "1", 1);
}

// dir_ is destroyed after this body, so the folder still exists while the log is switched away
// from it.
LogCapture::~LogCapture() {
  unsetenv("VELQARA_LOG");
  velqara::ReleaseClock();
  velqara::ChangeEnv(&velqara::Env::log_directory, nullptr);
}

std::vector<std::string> LogCapture::Lines() const {
  std::string all = ReadFile(dir_.File("Velqara_05032024.log"));
  std::vector<std::string> lines;
  const std::string stamp = "05/03/2024 14:07:09 - ";
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    if (line.compare(0, stamp.size(), stamp) == 0) line.erase(0, stamp.size());
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

void LogCapture::Clear() { unlink(dir_.File("Velqara_05032024.log").c_str()); }

std::string SignedDownload(const std::string& data, const char* tipo) {
  unsigned char md5[16];
  Md5Of(data, md5);
  // The zeros end the footer as a C string for the append below; data may hold zero bytes itself
  // and is kept whole by std::string.
  std::vector<char> xml(4096, '\0');
  CSignature::FileXML(tipo, md5, xml.data());
  return data + xml.data();
}

std::string FileKeyText() {
  RSA_KEY key;
  if (CSignature::Export_File_Key(&key) != 1) return "";
  // Two digits per byte and a closing zero need 257 and 9 bytes; the text is then 256 + 1 + 8 =
  // 265 characters.
  char modulus[2 * 128 + 1], exponent[2 * 4 + 1];
  bin2hex(key.Modulo, 128, modulus, sizeof(modulus));
  bin2hex(key.Expoente, 4, exponent, sizeof(exponent));
  std::string text = std::string(modulus) + "|" + exponent;
  return text;
}

namespace {

std::string MfdPart() {
  JournalFileBuilder journal;
  journal.Header(1709650000u, 1, 10, 5).Snapshot("FD|1|2|3|");
  MfdContainerBuilder mfd(VQ7100RXSZ);
  mfd.SubFile(journal.content()).Signature("");
  const Bytes& bytes = mfd.bytes();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::string MfImageFixture() {
  velqara::MfImageBuilder image;
  // The length 13 takes in the literal's closing zero: 3 bytes, 9 characters and the zero.
  image.AddFile("RZ/00000001", std::string("\x01\x02\x03 register", 13));
  image.AddTrailer("");
  return image.bytes();
}

std::string SignedMfFixture() { return SignedDownload(MfImageFixture(), "MF"); }

std::string SignedMfdFixture() { return SignedDownload(MfdPart(), "MFD"); }

std::string SignedTdmFixture() {
  // The parts go in without footers of their own; the one TDM footer covers both of them and their
  // tags.
  std::string tdm = "<MF>" + MfImageFixture() + "</MF><MFD>" + MfdPart() +
                    "</MFD><MT>snapshot</MT>";
  return SignedDownload(tdm, "TDM");
}

std::string RecoverEadBlock(const TempDir& dir, const std::string& ead_line,
                            const std::string& key_path) {
  std::string signature;
  // Starts after "EAD" and takes whole pairs: a line of 259 characters gives 128 bytes, the last
  // pair at 257.
  for (size_t i = 3; i + 1 < ead_line.size(); i += 2) {
    signature += static_cast<char>(
        strtoul(ead_line.substr(i, 2).c_str(), nullptr, 16));
  }
  WriteFile(dir.File("sig.bin"), signature);
  // With no padding removed, openssl hands back the whole 128-byte block, so its filling of '0'
  // characters can be compared too.
  std::string command =
      std::string("openssl pkeyutl -verifyrecover -pubin -inkey '") +
      key_path + "' -pkeyopt "
      "rsa_padding_mode:none -in '" + dir.File("sig.bin") + "' -out '" +
      dir.File("block.bin") + "' 2>/dev/null";
  if (system(command.c_str()) != 0) return "";
  return ReadFile(dir.File("block.bin"));
}

std::string ExpectedEadBlock(const std::string& report) {
  unsigned char digest[16];
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, reinterpret_cast<const unsigned char*>(report.data()),
            static_cast<unsigned>(report.size()));
  MD5Final(digest, &ctx);
  return "\x10" + std::string(reinterpret_cast<char*>(digest), 16) +
         std::string(111, '0');
}

}  // namespace velqara_test
