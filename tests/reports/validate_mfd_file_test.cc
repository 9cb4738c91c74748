/*
 * Checks the signatures of downloaded fiscal files against a printer's key text, using signed
 * fixtures that are damaged in one place and written to a temporary folder. A key text is a
 * modulus of 256 hex digits, a bar and an exponent. Most tests go through Check, which compares
 * the verdict of validateMFD and returns the log lines, the last of which gives the outcome. The
 * others call the footer and signature searches directly or go through velqara::api::Validate, and
 * the final test holds InputSignatureCheck against validateMFD.
 */
#include "reports/validate_mfd_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "platform/host/software_crypto_chip.h"
#include "reports/entry_points.h"
#include "reports/report_fixtures.h"
#include "reports/report_texts.h"

namespace {

using velqara_test::kKeySize;
using velqara_test::LogCapture;
using velqara_test::ReadFile;
using velqara_test::WriteFile;

const char kMfdValid[] = "Assinatura valida";
const char kMfdInvalid[] = "Assinatura invalida";
const char kNotFound[] = "Arquivo informado n\xE3o encontrado!";
const char kNoKey[] =
    "Chave da impressora n\xE3o foi informada, arquivo n\xE3o ser\xE1 "
    "validado!";
const char kNoSignature[] = "Arquivo MFD nao possui assinatura!";

class ValidateMfdFileTest : public ::testing::Test {
 protected:
  // The clock stands still, so two checks whose log lines are compared cannot differ by the time.
  ValidateMfdFileTest() : clock_(5, 3, 2024, 14, 7, 9) {}

  // Validates bytes written to a file; the log lines the check wrote.
  std::vector<std::string> Check(const std::string& bytes, const char* key,
                                 BOOL expected) {
    // Each call overwrites the same file and leaves it behind; the last test opens it again after
    // its call to Check.
    WriteFile(dir_.File("input"), bytes);
    LogCapture log;
    ValidateMFDFile validator;
    EXPECT_EQ(expected, validator.validateMFD(dir_.File("input").c_str(), key));
    return log.Lines();
  }

  velqara::SoftwareCryptoChip chip_;
  velqara::ScopedFixedClock clock_;
  velqara_test::TempDir dir_;
};

TEST_F(ValidateMfdFileTest, AcceptsSignedMfMfdAndTdmFilesAndRefusesAFlippedByte) {
  const std::string key = velqara_test::FileKeyText();
  // Other tests cut the key at these places: the modulus is 0 to 255, the bar stands at 256 and
  // the 8-digit exponent starts at 257.
  ASSERT_EQ(256u + 1 + 8, key.size());
  const std::string fixtures[] = {velqara_test::SignedMfFixture(),
                                  velqara_test::SignedMfdFixture(),
                                  velqara_test::SignedTdmFixture()};
  for (const std::string& file : fixtures) {
    EXPECT_EQ(std::vector<std::string>({"Validando assinatura digital", kMfdValid}),
              Check(file, key.c_str(), 1));
    size_t footer = file.find("\r\n<InformacoesSobreArquivo>");
    ASSERT_NE(std::string::npos, footer);
    // The first, a middle and the last signed byte; footer - 1 is the last because the signed data
    // stops before the line end.
    for (size_t at : {size_t{0}, footer / 2, footer - 1}) {
      std::string flipped = file;
      flipped[at] ^= 0x20;
      EXPECT_EQ(kMfdInvalid, Check(flipped, key.c_str(), 0).back()) << at;
    }
  }
}

TEST_F(ValidateMfdFileTest, FooterDateIsNotSignedButTheKeyMustMatch) {
  const std::string key = velqara_test::FileKeyText();
  std::string file = velqara_test::SignedMfdFixture();
  size_t date = file.find("<Data>");
  ASSERT_NE(std::string::npos, date);
  // The tag has 6 characters, so this is the first character of the date, and choosing between 1
  // and 2 makes sure that it changes.
  file[date + 6] = file[date + 6] == '1' ? '2' : '1';
  EXPECT_EQ(kMfdValid, Check(file, key.c_str(), 1).back());

  std::string other_key = key;
  // Position 100 lies in the modulus. The file has just passed with its changed date, so only the
  // key can cause the refusal.
  other_key[100] = other_key[100] == '1' ? '2' : '1';
  EXPECT_EQ(kMfdInvalid, Check(file, other_key.c_str(), 0).back());
}

TEST_F(ValidateMfdFileTest, MissingFilesKeysAndSignaturesGiveTheirLines) {
  const std::string key = velqara_test::FileKeyText();
  const std::string signed_file = velqara_test::SignedMfdFixture();
  std::string unsigned_large(1500, 'x');
  std::string no_bar = key;
  no_bar[256] = '0';
  std::string short_key = key.substr(0, 255);
  std::string long_exponent = key.substr(0, 257) + std::string(257, '1');
  struct Case {
    const char* name;
    std::string bytes;
    const char* key;
    const char* last_line;
  };
  // The cases with two faults fix the order of the tests: an empty file is reported before a
  // missing key, and a missing key before a missing footer.
  const Case cases[] = {
      {"empty file", "", key.c_str(), kNotFound},
      {"empty file, no key", "", nullptr, kNotFound},
      {"no key", signed_file, nullptr, kNoKey},
      {"no key, no footer", unsigned_large, nullptr, kNoKey},
      {"no footer", unsigned_large, key.c_str(), kNoSignature},
      {"no bar", signed_file, no_bar.c_str(), kKeySize},
      {"255 characters", signed_file, short_key.c_str(), kKeySize},
      {"257-digit exponent", signed_file, long_exponent.c_str(), kKeySize},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = Check(c.bytes, c.key, 0);
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ("Validando assinatura digital", lines.front()) << c.name;
    EXPECT_EQ(c.last_line, lines.back()) << c.name;
  }

}

TEST_F(ValidateMfdFileTest, ValidateAnswers0ForAValidFileAnd10Otherwise) {
  const std::string key = velqara_test::FileKeyText();
  WriteFile(dir_.File("tdm"), velqara_test::SignedTdmFixture());
  LogCapture log;
  EXPECT_EQ(0, velqara::api::Validate(dir_.File("tdm").c_str(), key.c_str()));
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(5u, lines.size());  // the call frame and the check's two lines
  EXPECT_EQ(kMfdValid, lines[4]);
  EXPECT_EQ(10, velqara::api::Validate(dir_.File("absent").c_str(), key.c_str()));
  // The capture is still the first one, so it holds the lines of both calls, the newest last.
  EXPECT_EQ(kNotFound, log.Lines().back());
}

TEST_F(ValidateMfdFileTest, MalformedKeyTextsFailClosedThroughTheLog) {
  const std::string key = velqara_test::FileKeyText();
  const std::string file = velqara_test::SignedMfdFixture();
  // A modulus of 254 digits (127 bytes): the operation is refused, and the
  // reason goes to the log, not to standard output.
  std::string short_modulus = key.substr(0, 254) + "|" + key.substr(257) +
                              std::string(10, ' ');
  // The shape is right, 256 characters and a bar, but z is no hex digit; the next key has that
  // fault in its exponent.
  std::string no_digits = std::string(256, 'z') + "|11";
  std::string no_exponent = key.substr(0, 257) + "zz";
  // None of the three is turned away with kKeySize: the log must show a failed RSA operation and
  // then kMfdInvalid.
  for (const std::string& bad : {short_modulus, no_digits, no_exponent}) {
    // GoogleTest allows one stdout capture at a time, so each round has to end its own with
    // GetCapturedStdout.
    testing::internal::CaptureStdout();
    std::vector<std::string> lines = Check(file, bad.c_str(), 0);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(kMfdInvalid, lines.back());
    EXPECT_EQ(0u, lines[lines.size() - 2].find("Falha na opera\xE7\xE3o RSA: "))
        << lines[lines.size() - 2];
  }
}

TEST_F(ValidateMfdFileTest, SignedLengthStopsBeforeTheFootersLineEnd) {
  ValidateMFDFile validator;
  const std::string file = velqara_test::SignedMfdFixture();
  WriteFile(dir_.File("f"), file);
  EXPECT_EQ(static_cast<int64_t>(file.find("\r\n<InformacoesSobreArquivo>")),
            validator.findLastData(dir_.File("f").c_str()));

  // A footer pushed out of the last 1000 bytes is not found: the whole file
  // is taken as data.
  WriteFile(dir_.File("g"), file + std::string(1000, ' '));
  EXPECT_EQ(static_cast<int64_t>(file.size() + 1000),
            validator.findLastData(dir_.File("g").c_str()));

  // A footer at the very start leaves nothing signed.
  WriteFile(dir_.File("h"), "<InformacoesSobreArquivo>\n<Assinatura>00");
  EXPECT_EQ(0, validator.findLastData(dir_.File("h").c_str()));
  // An absent file gives 0 too, so 0 alone does not tell it from a file with nothing signed.
  EXPECT_EQ(0, validator.findLastData(dir_.File("absent").c_str()));
}

TEST_F(ValidateMfdFileTest, SignatureSearchNeedsAll256Characters) {
  ValidateMFDFile validator;
  char signature[257];
  const std::string digits(256, 'a');
  WriteFile(dir_.File("f"), "xx<Assinatura>" + digits + "</Assinatura>");
  EXPECT_EQ(1, validator.findSignature(dir_.File("f").c_str(), 0, signature));
  EXPECT_EQ(digits, std::string(signature));

  WriteFile(dir_.File("g"), "<Assinatura></Assinatura>\n</AssinaturaDigital>\n");
  EXPECT_EQ(0, validator.findSignature(dir_.File("g").c_str(), 0, signature));
  // The buffer still held 256 digits from the first search, so a zero here shows that the failed
  // search cleared it.
  EXPECT_EQ('\0', signature[0]);
  EXPECT_EQ('\0', signature[256]);
}

TEST_F(ValidateMfdFileTest, AnUnsignedFooterIsRefused) {
  const std::string key = velqara_test::FileKeyText();
  std::string file = velqara_test::SignedMfdFixture();
  size_t open = file.find("<Assinatura>") + 12;
  size_t close = file.find("</Assinatura>");
  // The footer and both tags stay and only the digits go; the answer is the same as for no footer
  // at all.
  file.erase(open, close - open);
  EXPECT_EQ(kNoSignature, Check(file, key.c_str(), 0).back());
}

// The check begun before an export's replay answers what validateMFD
// answers: with the log off (its hash on a thread of its own) and with the
// log on, where its lines are all written before the constructor returns.
TEST_F(ValidateMfdFileTest, CheckBesideTheReplayAnswersAsTheWholeCheck) {
  const std::string key = velqara_test::FileKeyText();
  // Long enough to be hashed on a thread of its own (256 KiB and more), and
  // longer than one read of the hash (1 MiB).
  const std::string long_file = velqara_test::SignedDownload(
      std::string(3 * 1048576 + 17, 'j'), "MFD");
  // 300 KiB lies between the two limits: enough for a thread, but a single read. The longer file
  // above takes several reads, and its size is no multiple of 1 MiB.
  const std::string signed_file = velqara_test::SignedDownload(
      std::string(300 * 1024, 'k'), "MFD");
  std::string flipped = signed_file;
  flipped[flipped.find("\r\n<InformacoesSobreArquivo>") / 2] ^= 0x20;
  std::string other_key = key;
  other_key[100] = other_key[100] == '1' ? '2' : '1';
  struct Case {
    const char* name;
    std::string bytes;
    const char* key;
    BOOL expected;
  };
  const Case cases[] = {
      {"signed", signed_file, key.c_str(), 1},
      {"signed, several reads", long_file, key.c_str(), 1},
      {"signed, short", velqara_test::SignedTdmFixture(), key.c_str(), 1},
      {"flipped byte", flipped, key.c_str(), 0},
      {"another key", signed_file, other_key.c_str(), 0},
      {"no key", signed_file, nullptr, 0},
      {"empty file", "", key.c_str(), 0},
      {"no footer", std::string(300 * 1024, 'x'), key.c_str(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference answer. This call also writes the input file that the checks below open, so it
    // has to come first.
    const std::vector<std::string> whole = Check(c.bytes, c.key, c.expected);
    const std::string path = dir_.File("input");
    const char* file = path.c_str();
    {
      LogCapture log;
      velqara::InputSignatureCheck check(file, c.key);
      // The lines are complete before Verdict is asked and equal after it, so Verdict adds none of
      // its own.
      EXPECT_EQ(whole, log.Lines());
      EXPECT_EQ(c.expected, check.Verdict());
      EXPECT_EQ(whole, log.Lines());
    }
    // The capture ended with the block above, so this check runs without it. Asking twice must
    // give the same verdict.
    velqara::InputSignatureCheck beside(file, c.key);
    EXPECT_EQ(c.expected, beside.Verdict());
    EXPECT_EQ(c.expected, beside.Verdict());
    // Dropped unanswered (a refused or failed export): the thread ends.
    velqara::InputSignatureCheck dropped(file, c.key);
  }
}

}  // namespace
