// Support of the report tests: the library log captured in a private
// folder, a private temporary folder, and download files signed the way the
// printer signs them (information footer made by the signature service with
// the software crypto chip's file key).
#ifndef VELQARA_TESTS_REPORTS_REPORT_FIXTURES_H_
#define VELQARA_TESTS_REPORTS_REPORT_FIXTURES_H_

#include <string>
#include <vector>

namespace velqara_test {

// A folder made with mkdtemp, removed with its content at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path/name.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// The names in a folder but "." and "..", sorted; none when it cannot be
// read.
std::vector<std::string> FolderEntries(const std::string& folder);

// Switches the library log on into a private folder, at a fixed clock
// (05/03/2024 14:07:09), for its lifetime.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The messages logged so far, without their date and time.
  std::vector<std::string> Lines() const;
  // Forgets what was logged so far.
  void Clear();

 private:
  TempDir dir_;
};

// data followed by the information footer of a download file of kind tipo
// ("MF", "MFD", "TDM"), signed with the chip's file key. A SoftwareCryptoChip
// must be installed.
std::string SignedDownload(const std::string& data, const char* tipo);

// The file key's public half as the host passes it: 256 hexadecimal digits
// of modulus, '|', the exponent in hexadecimal. A SoftwareCryptoChip must be
// installed.
std::string FileKeyText();

// A small fiscal-memory image without the information footer.
std::string MfImageFixture();

// Signed fixtures of the three input kinds.
std::string SignedMfFixture();
std::string SignedMfdFixture();
std::string SignedTdmFixture();

// The block signed in an EAD line ("EAD" and 256 hexadecimal digits),
// recovered with the public key in the PEM file `key_path` by the openssl
// command line (files in dir); "" when the tool fails.
std::string RecoverEadBlock(const TempDir& dir, const std::string& ead_line,
                            const std::string& key_path);
// The block an EAD line of `report` signs: 0x10, the report's MD5 and 111
// '0' characters.
std::string ExpectedEadBlock(const std::string& report);

}  // namespace velqara_test

#endif  // VELQARA_TESTS_REPORTS_REPORT_FIXTURES_H_
