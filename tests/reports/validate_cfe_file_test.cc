/*
 * Builds a small CF-e XML document around a signature computed from its own text, damages one
 * thing at a time, and compares the code and the log lines that velqara::api::ValidaCFe answers.
 * The signature covers the document with the signature text left out, so a test document is signed
 * first and filled in afterwards. Code 0 means a valid signature, 10 a failed check and 9 a
 * missing argument. Two tests go below the entry point and call the tag scans and the Base64
 * decoder of ValidateCFeFile directly.
 */
#include "reports/validate_cfe_file.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/software_crypto_chip.h"
#include "platform/services/signature.h"
#include "reports/decod_cod_barras.h"
#include "reports/entry_points.h"
#include "reports/pipeline_fixture.h"
#include "reports/report_fixtures.h"
#include "reports/report_texts.h"

namespace {

using velqara_test::FolderEntries;
using velqara_test::kKeySize;
using velqara_test::LogCapture;
using velqara_test::WriteFile;

const char kValid[] = "Assinatura V\xC1LIDA!";
const char kInvalid[] = "Assinatura INV\xC1LIDA!";
const char kNoTag[] = "Tag de assinatura n\xE3o encontrada no arquivo XML";
const char kNoValue[] = "Valor da assinatura n\xE3o encontrada no arquivo XML";

// kHead ends with the 12 characters of the opening tag and kTail starts at the closing one, so the
// signature goes between them with no blank or line end. The tests rely on that 12 and on the
// amount 12,50.
const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<CFe>\n<infCFe "
    "versao=\"0.06\">\n<ide>\n<nCFe>000123</nCFe>\n</ide>\n<total>\n"
    "<vCFe>12,50</vCFe>\n</total>\n</infCFe>\n<AssinaturaDigital>\n"
    "<Assinatura>";
const char kTail[] = "</Assinatura>\n</AssinaturaDigital>\n</CFe>\n";

// The signature text of a document whose text is left out, as the printer
// makes it: the file key's signature of the block 0, 16, then the MD5.
std::string SignatureText(const std::string& without_text, bool upper) {
  unsigned char md5[16];
  velqara_test::Md5Of(without_text, md5);
  unsigned char crypt[128];
  // A refused signature gives an empty text, which leaves the element empty and makes the tests
  // that expect code 0 fail.
  if (CSignature::File(md5, crypt, 16) != 1) return "";
  char hex[257] = {};
  CSignature::StreamHextoASCII(crypt, hex, 128);
  std::string text(hex);
  if (upper) std::transform(text.begin(), text.end(), text.begin(), ::toupper);
  return text;
}

// The digest is taken over head and tail joined directly, so the check has to drop exactly the
// inserted digits to reach the same MD5.
std::string SignedDocument(bool upper) {
  std::string plain = std::string(kHead) + kTail;
  return std::string(kHead) + SignatureText(plain, upper) + kTail;
}


class ValidateCFeFileTest : public ::testing::Test {
 protected:
  velqara::SoftwareCryptoChip chip_;
  velqara_test::TempDir dir_;
};

TEST_F(ValidateCFeFileTest, ChecksDocumentsThroughTheEntryPoint) {
  const std::string key = velqara_test::FileKeyText();
  const std::string good = SignedDocument(false);
  const size_t text_at = good.find("<Assinatura>") + 12;
  std::string changed = good;
  // Index 3 of 12,50 is the 5, so the amount becomes 12,60: one signed byte differs and the length
  // stays the same.
  changed[good.find("12,50") + 3] = '6';
  // Cuts the opening tag off kHead. The outer element is still whole, so the log must name the
  // value and not the tag.
  std::string no_element = std::string(kHead, strlen(kHead) - 12) +
                           "\n</AssinaturaDigital>\n</CFe>\n";
  std::string too_long = good;
  too_long.insert(text_at, "0");
  std::string no_closing = good.substr(0, good.find("</AssinaturaDigital>"));
  std::string other_key = key;
  // A digit of another value: the key text is upper-case hex, so 'A' -> 'a'
  // would name the same key.
  other_key[10] = other_key[10] == '1' ? '2' : '1';
  struct Case {
    const char* name;
    std::string document;
    std::string key;
    int code;
    std::vector<std::string> lines;  // after the call frame
  } cases[] = {
      {"lower case", good, key, 0, {kValid}},
      {"upper case", SignedDocument(true), key, 0, {kValid}},
      {"changed byte", changed, key, 10, {kInvalid}},
      {"other key", good, other_key, 10, {kInvalid}},
      {"no element", no_element, key, 10, {kNoValue, kInvalid}},
      {"257 characters", too_long, key, 10, {kNoValue, kInvalid}},
      {"no closing tag", no_closing, key, 10, {kNoTag, kInvalid}},
      {"key without bar", good, std::string(300, 'a'), 10,
       {kKeySize, kInvalid}},
  };
  // Run in the temporary folder: the check leaves nothing in the working
  // directory.
  char previous[4096];
  ASSERT_NE(nullptr, getcwd(previous, sizeof(previous)));
  // doc.xml stays outside this folder, so an entry found in it was left by the check.
  const std::string work = dir_.File("work");
  ASSERT_EQ(0, mkdir(work.c_str(), 0700));
  ASSERT_EQ(0, chdir(work.c_str()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_.File("doc.xml"), c.document);
    LogCapture log;
    EXPECT_EQ(c.code,
              velqara::api::ValidaCFe(dir_.File("doc.xml").c_str(),
                                      c.key.c_str()));
    std::vector<std::string> lines = log.Lines();
    // The comparison of the lines starts at the fourth; with fewer than three lines, begin() + 3
    // would run past the end.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::string(103, '='), lines[0]);
    EXPECT_EQ(c.lines, std::vector<std::string>(lines.begin() + 3, lines.end()));
    EXPECT_TRUE(FolderEntries(work).empty());
  }
  ASSERT_EQ(0, chdir(previous));
}

// Only 256 hexadecimal digits are a signature: a letter past 'f' would be
// read as a digit value above 15 and spill into the digit before it ('f'
// into 'v' gave the same block), and a short text would end in zeros.
TEST_F(ValidateCFeFileTest, SignatureTextOtherThanHexDigitsIsInvalid) {
  const std::string key = velqara_test::FileKeyText();
  const std::string good = SignedDocument(false);
  const std::string doc = dir_.File("doc.xml");
  const size_t text_at = good.find("<Assinatura>") + 12;
  auto code_of = [&](const std::string& document) {
    WriteFile(doc, document);
    return velqara::api::ValidaCFe(doc.c_str(), key.c_str());
  };
  ASSERT_EQ(0, code_of(good));
  // One byte changed in place at a time (rewriting the whole file each time
  // is slow on some file systems).
  auto put_byte = [&](size_t at, char byte) {
    FILE* f = fopen(doc.c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, fseek(f, static_cast<long>(at), SEEK_SET));
    ASSERT_EQ(byte, fputc(byte, f));
    ASSERT_EQ(0, fclose(f));
  };
  std::string replacements = "ghijklmnopqrstuvwxyz ";
  // Added apart because a NUL inside the literal would end it. That makes 22 replacements at 256
  // places, 5632 checks.
  replacements += '\0';
  for (size_t i = 0; i < 256; ++i) {
    for (char r : replacements) {
      put_byte(text_at + i, r);
      ASSERT_EQ(10, velqara::api::ValidaCFe(doc.c_str(), key.c_str()))
          << "digit " << i << " replaced by code " << static_cast<int>(r);
    }
    // Puts the digit back, so that each position is tried with the rest of the signature intact.
    put_byte(text_at + i, good[text_at + i]);
  }
  // Shows that the 10s came from the replacements and not from a digit left damaged.
  EXPECT_EQ(0, velqara::api::ValidaCFe(doc.c_str(), key.c_str()));
  std::string short_one = good;
  short_one.erase(text_at + 255, 1);
  EXPECT_EQ(10, code_of(short_one));
  std::string long_one = good;
  long_one.insert(text_at + 256, "0");
  EXPECT_EQ(10, code_of(long_one));
}

TEST_F(ValidateCFeFileTest, MissingArgumentsAreRefused) {
  LogCapture log;
  EXPECT_EQ(9, velqara::api::ValidaCFe(nullptr, "k"));
  EXPECT_EQ("Par\xE2metro Inv\xE1lido: strXmlFileName", log.Lines().back());
  EXPECT_EQ(9, velqara::api::ValidaCFe("doc.xml", ""));
  EXPECT_EQ("Par\xE2metro Inv\xE1lido: strKeyName", log.Lines().back());
  // Both arguments are present here, so an absent file counts as a failed check, 10, and not as a
  // refused argument, 9.
  EXPECT_EQ(10, velqara::api::ValidaCFe(dir_.File("absent.xml").c_str(), "k"));
}

// The scans record the span of the text alone: the tags stay in the digest.
TEST_F(ValidateCFeFileTest, SignatureSpanIsTheElementTextAlone) {
  const std::string good = SignedDocument(false);
  WriteFile(dir_.File("doc.xml"), good);
  ValidateCFeFile check;
  ASSERT_EQ(1, check.findSignatureTag(dir_.File("doc.xml").c_str()));
  // Positions count from 1, hence the + 1 on the index from find. The second scan then moves
  // m_SignStartPos from the outer tag to the first digit.
  EXPECT_EQ(static_cast<int64_t>(good.find("<AssinaturaDigital>") + 1),
            check.m_SignStartPos);
  char text[ValidateCFeFile::kSignatureTextMax + 1];
  ASSERT_EQ(1, check.findSignatureValue(dir_.File("doc.xml").c_str(), text,
                                        sizeof(text)));
  const int64_t first = static_cast<int64_t>(good.find("<Assinatura>") + 12);
  EXPECT_EQ(first + 1, check.m_SignStartPos);
  // The end is inclusive: first + 1 to first + 256 is 256 characters.
  EXPECT_EQ(first + 256, check.m_SignEndPos);
  EXPECT_EQ(good.substr(static_cast<size_t>(first), 256), text);
}

TEST_F(ValidateCFeFileTest, Base64TextOfADocumentBlockDecodes) {
  unsigned char block[32];
  // 37 is odd, so the 32 values all differ, and some pass 127; i = 7 gives 264, stored as 8.
  for (int i = 0; i < 32; ++i) block[i] = static_cast<unsigned char>(i * 37 + 5);
  char text[64] = {};
  ASSERT_EQ(1, DocToBase64(reinterpret_cast<const char*>(block), text));
  std::string base64 = std::string(text);
  // 32 bytes take 43 characters and one pad; the pad is added if the encoder left it out, to make
  // the 44 passed below.
  if (base64.size() == 43) base64 += "=";
  ASSERT_EQ(44u, base64.size());
  unsigned char out[40] = {};
  EXPECT_EQ(1, ValidateCFeFile::Base64ToStreamHex(base64.c_str(), out, 44));
  EXPECT_EQ(0, memcmp(block, out, 32));
  // 44 characters hold at most 33 bytes, so nothing may be written from index 34 on.
  for (int i = 34; i < 40; ++i) EXPECT_EQ(0, out[i]);
  base64[5] = '-';
  unsigned char refused[40] = {};
  EXPECT_EQ(0, ValidateCFeFile::Base64ToStreamHex(base64.c_str(), refused, 44));
  EXPECT_EQ(0, ValidateCFeFile::Base64ToStreamHex("QUJD", refused, 44));
}

}  // namespace
