/*
 * Checks how a finished report gets its closing line of 259 bytes: an EAD signature, or a notice
 * of the same length when the input was not valid. The signature tests recover the signed block
 * with the openssl tool and compare it with one computed from the report, so they need that tool
 * and the public key in the source tree. EadLineAhead may make the line before the verdict is
 * known, and CloseSignedReport has to end in the same result with it as without it.
 */
#include "reports/sign_report_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "foundation/md5.h"
#include "reports/report_fixtures.h"

namespace {

using velqara_test::LogCapture;
using velqara_test::ReadFile;
using velqara_test::WriteFile;

class SignReportFileTest : public ::testing::Test {
 protected:
  // Recovers the signed block of an EAD line with the published public key
  // and the openssl command line; "" when the tool fails.
  std::string RecoverWithOpenssl(const std::string& ead_line) {
    return velqara_test::RecoverEadBlock(
        dir_, ead_line, VELQARA_SOURCE_DIR "/keys/ead_public.pem");
  }

  static std::string ExpectedBlock(const std::string& report) {
    return velqara_test::ExpectedEadBlock(report);
  }

  velqara_test::TempDir dir_;
};

// 259 is "EAD" and 256 digits for a 128-byte signature. The digits are upper case and nothing
// follows them, not even a line feed.
TEST_F(SignReportFileTest, EadLineIsRecoveredByTheOpensslToolWithThePublishedKey) {
  const std::string report = "E01 first record\nE02 second record\n";
  const std::string path = dir_.File("report.txt");
  WriteFile(path, report);
  SignReportFile signer;
  ASSERT_EQ(1, signer.generateEAD(path.c_str()));

  std::string signed_report = ReadFile(path);
  ASSERT_EQ(report.size() + 259, signed_report.size());
  EXPECT_EQ(report, signed_report.substr(0, report.size()));
  std::string ead = signed_report.substr(report.size());
  EXPECT_EQ("EAD", ead.substr(0, 3));
  EXPECT_EQ(std::string::npos, ead.find_first_not_of("0123456789ABCDEF", 3));
  EXPECT_EQ(ExpectedBlock(report), RecoverWithOpenssl(ead));
}

// 55, 119 = 64 + 55 and 183 = 128 + 55 get the line feed; 54, 56 and 64 do not. At 55 bytes into a
// block, MD5's padding byte and 8 length bytes fill that block exactly: 55 + 1 + 8 = 64.
TEST_F(SignReportFileTest, ReportsOf64kPlus55BytesGetALineFeedOutsideTheDigest) {
  struct Case {
    size_t size;
    bool line_feed;
  };
  const Case cases[] = {{54, false}, {55, true}, {56, false}, {119, true},
                        {183, true}, {64, false}};
  for (const Case& c : cases) {
    const std::string report(c.size, 'r');
    const std::string path = dir_.File("report.txt");
    WriteFile(path, report);
    SignReportFile signer;
    ASSERT_EQ(1, signer.generateEAD(path.c_str()));
    std::string all = ReadFile(path);
    size_t extra = c.line_feed ? 1 : 0;
    ASSERT_EQ(c.size + extra + 259, all.size()) << c.size;
    if (c.line_feed) {
      EXPECT_EQ('\n', all[c.size]);
    }
    // The EAD line starts behind the added line feed, yet the expected digest is that of the
    // report without it.
    EXPECT_EQ(ExpectedBlock(report),
              RecoverWithOpenssl(all.substr(c.size + extra)))
        << c.size;
  }
}

TEST_F(SignReportFileTest, SigningTwiceLeavesOneEadLine) {
  const std::string path = dir_.File("report.txt");
  WriteFile(path, "some report\n");
  SignReportFile signer;
  ASSERT_EQ(1, signer.generateEAD(path.c_str()));
  std::string once = ReadFile(path);
  EXPECT_EQ(1, signer.generateEAD(path.c_str()));
  EXPECT_EQ(once, ReadFile(path));
  EXPECT_EQ(1, signer.checkEADSignature(path.c_str()));
}

// A null key and an empty one choose different texts. Their 91 and 109 characters, padded with 164
// and 146 blanks and closed by the 4 of "/EAD", both come to 259, the length of a signature line.
TEST_F(SignReportFileTest, NoticeLinesAreExactly259BytesAndCountAsSigned) {
  const std::string no_key = velqara::EadNoticeLine(nullptr);
  const std::string invalid = velqara::EadNoticeLine("");
  EXPECT_EQ(259u, no_key.size());
  EXPECT_EQ(259u, invalid.size());
  EXPECT_EQ(0u, no_key.find("EAD nao foi possivel gerar a assinatura EAD, pois "
                            "a chave da impressora n\xE3o foi encontrada!" +
                            std::string(164, ' ') + "/EAD"));
  EXPECT_EQ(0u, invalid.find("EAD nao foi possivel gerar a assinatura EAD pois "
                             "o arquivo original nao possui uma assinatura "
                             "digital valida!" +
                             std::string(146, ' ') + "/EAD"));

  const std::string path = dir_.File("report.txt");
  WriteFile(path, "report\n" + invalid);
  SignReportFile signer;
  // A notice counts as a closing line, so generateEAD answers 1 and adds no signature behind it.
  EXPECT_EQ(1, signer.checkEADSignature(path.c_str()));
  EXPECT_EQ(1, signer.generateEAD(path.c_str()));
  EXPECT_EQ("report\n" + invalid, ReadFile(path));
  WriteFile(path, std::string(258, 'x'));
  EXPECT_EQ(0, signer.checkEADSignature(path.c_str()));
  EXPECT_EQ(0, signer.checkEADSignature(dir_.File("absent").c_str()));
}

// When valid is 0 the key chooses the notice and nothing is logged. The SPED case has a carriage
// return and line feed after the notice, outside its 259 bytes.
TEST_F(SignReportFileTest, ClosingStepChoosesBetweenEadAndNotice) {
  const std::string report = "report body\n";
  struct Case {
    const char* name;
    int valid;
    const char* key;
    bool crlf;
    std::string tail;  // what follows the report; "EAD" for a signature
  };
  const Case cases[] = {
      {"valid input", 1, "k", false, "EAD"},
      {"no key", 0, nullptr, false, velqara::EadNoticeLine(nullptr)},
      {"empty key", 0, "", false, velqara::EadNoticeLine("")},
      {"invalid, SPED", 0, "k", true, velqara::EadNoticeLine("k") + "\r\n"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const std::string path = dir_.File("r.txt");
    WriteFile(path, report);
    EXPECT_EQ(0, velqara::CloseSignedReport(path.c_str(), c.valid, c.key,
                                            "Assinando Segunda Via", c.crlf))
        << c.name;
    std::string tail = ReadFile(path).substr(report.size());
    if (c.tail == "EAD") {
      EXPECT_EQ(259u, tail.size());
      EXPECT_EQ(ExpectedBlock(report), RecoverWithOpenssl(tail));
      EXPECT_EQ(std::vector<std::string>(
                    {"Assinando Segunda Via",
                     "Gera\xE7\xE3o da assinatura concluida"}),
                log.Lines());
    } else {
      EXPECT_EQ(c.tail, tail) << c.name;
      EXPECT_TRUE(log.Lines().empty()) << c.name;
    }
  }

  // An empty report of a valid input gets neither line.
  const std::string empty = dir_.File("empty.txt");
  WriteFile(empty, "");
  EXPECT_EQ(0, velqara::CloseSignedReport(empty.c_str(), 1, "k", "x", false));
  EXPECT_EQ("", ReadFile(empty));
}

// The closing of a report whose line was made ahead of the verdict leaves
// the same report, answer and log as the closing that makes it then; where
// the line cannot be made ahead, none is, and the closing does it all.
TEST_F(SignReportFileTest, ALineMadeAheadClosesAsTheLineMadeAtTheClosing) {
  // Z is no hexadecimal digit: the line has the start and length of an EAD line without being a
  // signature, and still has to count as one already there.
  const std::string invalid_ead = "EAD" + std::string(256, 'Z');
  struct Case {
    const char* name;
    std::string report;
    int valid;
    bool crlf;
    bool made_ahead;
  };
  // No line is made ahead for 119 = 64 + 55 bytes, where a line feed has to go in first, nor for a
  // signed or an empty report. The verdict makes no difference, as EadLineAhead is not told of it.
  const Case cases[] = {
      {"valid input", "report body\n", 1, false, true},
      {"valid input, SPED", std::string(300, 's'), 1, true, true},
      {"invalid input", "report body\n", 0, false, true},
      {"invalid input, SPED", "report body\n", 0, true, true},
      {"64k + 55 bytes", std::string(119, 'r'), 1, false, false},
      {"already signed", "report\n" + invalid_ead, 1, false, false},
      {"empty report", "", 1, false, false},
  };
  for (const Case& c : cases) {
    std::string closed[2], lines[2];
    int code[2];
    // Pass 0 closes without a ready line, pass 1 with what EadLineAhead gave. The report is
    // written anew each time because closing changes it.
    for (int ahead = 0; ahead < 2; ++ahead) {
      const std::string path = dir_.File("r.txt");
      WriteFile(path, c.report);
      const std::string ready =
          ahead ? velqara::EadLineAhead(path.c_str()) : std::string();
      // Making the line must leave the file alone, since the verdict may still call for a notice.
      EXPECT_EQ(c.report, ReadFile(path)) << c.name;
      if (ahead) {
        EXPECT_EQ(c.made_ahead ? 259u : 0u, ready.size()) << c.name;
      }
      // Opened after EadLineAhead, so that only what the closing logs is compared.
      LogCapture log;
      code[ahead] = velqara::CloseSignedReport(path.c_str(), c.valid, "k",
                                               "Assinando", c.crlf, ready);
      closed[ahead] = ReadFile(path);
      for (const std::string& line : log.Lines()) lines[ahead] += line + "\n";
    }
    EXPECT_EQ(code[0], code[1]) << c.name;
    EXPECT_EQ(closed[0], closed[1]) << c.name;
    EXPECT_EQ(lines[0], lines[1]) << c.name;
  }
  EXPECT_EQ("", velqara::EadLineAhead(dir_.File("absent").c_str()));
  EXPECT_EQ("", velqara::EadLineAhead(nullptr));
}

TEST_F(SignReportFileTest, AReportThatCannotBeOpenedIsLeftAlone) {
  LogCapture log;
  // A directory cannot be opened for reading and writing.
  const std::string path = dir_.path();
  // An answer of 0 does not prove that a line was added: a file that cannot be opened gives 0 as
  // well, without a log line. For generateEAD 0 is the failure, and it is logged.
  EXPECT_EQ(0, velqara::CloseSignedReport(path.c_str(), 1, "k", "Assinando",
                                          false));
  EXPECT_TRUE(log.Lines().empty());
  SignReportFile signer;
  EXPECT_EQ(0, signer.generateEAD(path.c_str()));
  EXPECT_EQ(0, signer.generateEAD(dir_.File("absent").c_str()));
  EXPECT_EQ(std::vector<std::string>(
                {"Falha ao abrir o arquivo!", "Falha ao abrir o arquivo!"}),
            log.Lines());
}

TEST_F(SignReportFileTest, StoredPrivateExponentRoundTripsThroughTheCipher) {
  SignReportFile signer;
  const unsigned char salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const unsigned char phrase[] = "twenty-two characters!";
  EVP_CIPHER_CTX* e = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* d = EVP_CIPHER_CTX_new();
  ASSERT_EQ(0, signer.aes_init(phrase, 22, salt, e, d));
  unsigned char plain[128];
  // i * 7 wraps at 256, yet all 128 bytes differ because 7 is odd, so bytes out of place would be
  // noticed.
  for (int i = 0; i < 128; ++i) plain[i] = static_cast<unsigned char>(i * 7);
  int len = 128;
  unsigned char* cipher = signer.aes_encrypt(e, plain, &len);
  ASSERT_NE(nullptr, cipher);
  // len goes in as the plain length and comes out as the cipher's: 128 fills whole blocks of 16,
  // so the padding adds one more, 144. Decrypting takes it back to 128.
  EXPECT_EQ(144, len);
  unsigned char* back = signer.aes_decrypt(d, cipher, &len);
  ASSERT_NE(nullptr, back);
  ASSERT_EQ(128, len);
  EXPECT_EQ(0, memcmp(plain, back, 128));
  // The returned buffers belong to the caller and are released with free, the contexts with
  // OpenSSL's own call.
  free(cipher);
  free(back);
  EVP_CIPHER_CTX_free(e);
  EVP_CIPHER_CTX_free(d);
}

}  // namespace
