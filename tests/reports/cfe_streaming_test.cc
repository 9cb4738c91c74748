// The sale document in pieces: where the pieces are cut, the payments that a
// cut repeats, and the signature the printer puts over the pieces.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/host/software_crypto_chip.h"
#include "reports/cfe_receipt_fixture.h"
#include "reports/report_fixtures.h"
#include "reports/validate_cfe_file.h"

namespace {

using velqara_test::FileKeyText;
using velqara_test::RecoverEadBlock;
using velqara_test::WriteFile;

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

std::string Join(const std::vector<std::string>& pieces) {
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

// The MD5 of the text, through OpenSSL.
std::string Md5(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EXPECT_EQ(1, EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr));
  return std::string(reinterpret_cast<char*>(digest), size);
}

// The block a 128-byte signature opens to with the chip's public file key
// (raw RSA, no padding); "" when it cannot be opened.
std::string RecoverBlock(const std::string& signature) {
  const std::string pem = velqara::SoftwareCryptoChip::FilePublicKeyPem();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  std::string block;
  EVP_PKEY_CTX* ctx = key != nullptr ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
  unsigned char out[256];
  size_t out_size = sizeof(out);
  if (ctx != nullptr && EVP_PKEY_verify_recover_init(ctx) > 0 &&
      EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) > 0 &&
      EVP_PKEY_verify_recover(ctx, out, &out_size,
                              reinterpret_cast<const unsigned char*>(signature.data()),
                              signature.size()) > 0) {
    block.assign(reinterpret_cast<char*>(out), out_size);
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  return block;
}

// The signature digits of a document and the document without them.
struct Signed {
  std::string digits;
  std::string unsigned_text;
};

Signed SplitSignature(const std::string& document) {
  const std::string open = "<Assinatura>";
  const size_t start = document.find(open);
  const size_t end = document.find("</Assinatura>");
  if (start == std::string::npos || end == std::string::npos) return {};
  const size_t from = start + open.size();
  return {document.substr(from, end - from), document.substr(0, from) + document.substr(end)};
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
  }
  return bytes;
}

}  // namespace

class CFeStreamingTest : public CFeReceiptTest {
 protected:
  // A receipt of `items` plain ICMS items, the last one with an additional
  // text of `last_text` characters, paid with `payments` payments of 1,00.
  void Receipt(int items, size_t last_text, int payments) {
    OpenFor("", "");
    const std::string text(last_text, 'X');
    for (int i = 0; i < items; ++i) {
      ASSERT_EQ(1, SellDetailed({"ITEM", "", "", "", i + 1 == items ? text.c_str() : ""}));
    }
    for (int i = 0; i < payments; ++i) ASSERT_EQ(1, PayCFe(1, "1,00", 1 + i));
  }

  // The firmware's pieces, signed with the chip after the last one.
  std::vector<std::string> FirmwarePieces(int* result) {
    CFeController cfe;
    cfe.Init(1);
    std::vector<char> buffer(kCFeBufferSize);
    std::vector<std::string> pieces;
    int more = 0;
    do {
      *result = cfe.GetXmlCFeNormal(&fdc_, buffer.data(), kCFeBufferSize, &more);
      pieces.push_back(buffer.data());
    } while (*result == 1 && more == 1);
    return pieces;
  }

  // Checks that a signed document carries the chip's signature of its MD5
  // without the signature digits, also as the CF-e check reads a file.
  void ExpectSignatureVerifies(const std::string& document) {
    const Signed split = SplitSignature(document);
    ASSERT_EQ(256u, split.digits.size());
    EXPECT_EQ(std::string::npos, split.digits.find_first_not_of("0123456789abcdef"));
    const std::string block = RecoverBlock(FromHex(split.digits));
    ASSERT_EQ(128u, block.size());
    EXPECT_EQ(std::string(1, '\0'), block.substr(0, 1));
    EXPECT_EQ(std::string(1, '\x10'), block.substr(1, 1));
    EXPECT_EQ(Md5(split.unsigned_text), block.substr(2, 16));
    EXPECT_EQ(std::string(110, '\0'), block.substr(18));

    velqara_test::TempDir dir;
    // The openssl command line recovers the same block.
    WriteFile(dir.File("key.pem"), velqara::SoftwareCryptoChip::FilePublicKeyPem());
    EXPECT_EQ(block, RecoverEadBlock(dir, "EAD" + split.digits, dir.File("key.pem")));

    WriteFile(dir.File("doc.xml"), document);
    ValidateCFeFile check;
    EXPECT_EQ(1, check.validateCFe(dir.File("doc.xml").c_str(), FileKeyText().c_str()));
  }
};

TEST_F(CFeStreamingTest, APieceIsCutBeforeTheItemThatFollowsMoreThan4095Characters) {
  // Items of 474 characters each: after the seventh the first piece holds
  // more than 4,095 characters, so the eighth starts the second.
  Receipt(8, 0, 1);
  int result = 0;
  const std::vector<std::string> pieces = SalePieces(&result);
  EXPECT_EQ(1, result);
  ASSERT_EQ(2u, pieces.size());
  EXPECT_GT(pieces[0].size(), 4095u);
  const size_t last_item = pieces[0].rfind("<Det ");
  EXPECT_LE(last_item, 4095u);
  EXPECT_EQ("</Det>\n", pieces[0].substr(pieces[0].size() - 7));
  EXPECT_EQ(7u, Count(pieces[0], "<Det "));
  EXPECT_EQ(0u, pieces[1].find("<Det nItem=\"8\">\n"));
  const std::string document = Join(pieces);
  EXPECT_EQ(8u, Count(document, "<Det "));
  EXPECT_EQ(1u, Count(document, "<MP>"));
  EXPECT_EQ(0u, document.find("<?xml "));
  EXPECT_EQ(1u, Count(document, "<?xml "));
}

TEST_F(CFeStreamingTest, ACutBetweenPaymentsWritesTheFirstPaymentsAgain) {
  // Six items and 430 more characters bring the text to 4,095 characters
  // exactly: no cut before the first payment, one before the second.
  Receipt(6, 430, 3);
  int result = 0;
  const std::vector<std::string> pieces = SalePieces(&result);
  EXPECT_EQ(1, result);
  ASSERT_EQ(2u, pieces.size());
  EXPECT_EQ(4095u, pieces[0].find("<MP>"));
  EXPECT_EQ("<MP>\n<cMP>1</cMP>\n<xMP>Dinheiro</xMP>\n<vMP>1,00</vMP>\n</MP>\n",
            pieces[0].substr(4095));
  EXPECT_EQ(0u, pieces[1].find("<MP>\n<cMP>1</cMP>\n"));
  EXPECT_EQ(3u, Count(pieces[1], "<MP>"));
  EXPECT_EQ(4u, Count(Join(pieces), "<MP>"));
  EXPECT_EQ(6u, Count(Join(pieces), "<Det "));
}

TEST_F(CFeStreamingTest, ItemsFillingTheLastPieceCutBeforeThePayments) {
  Receipt(7, 0, 2);
  const std::vector<std::string> pieces = SalePieces();
  ASSERT_EQ(2u, pieces.size());
  EXPECT_EQ(7u, Count(pieces[0], "<Det "));
  EXPECT_EQ(0u, pieces[1].find("<MP>\n"));
  EXPECT_EQ(2u, Count(pieces[1], "<MP>"));
}

TEST_F(CFeStreamingTest, ThePrinterSignsTheDigestOfEveryPiece) {
  velqara::SoftwareCryptoChip chip;
  Receipt(8, 0, 2);
  int result = 0;
  const std::vector<std::string> pieces = FirmwarePieces(&result);
  EXPECT_EQ(1, result);
  ASSERT_EQ(2u, pieces.size());
  const std::string document = Join(pieces);
  ExpectSignatureVerifies(document);
  // Without the digits it is the library's unsigned document.
  EXPECT_EQ(Join(SalePieces()), SplitSignature(document).unsigned_text);

  // The signature recorded alone is the same, and the library inserts it
  // into the same text.
  unsigned char signature[128] = {};
  CFeController cfe;
  cfe.Init(1);
  ASSERT_EQ(1, cfe.GetSignatureCFeNormal(&fdc_, signature, sizeof(signature)));
  EXPECT_EQ(document, SaleDocument(signature));
}

TEST_F(CFeStreamingTest, ThePrinterSignsTheCancellation) {
  velqara::SoftwareCryptoChip chip;
  SampleReceipt();
  CmdCancelaCupom cancel;
  ASSERT_EQ(1, Run(cancel, At(10, 5)));
  CFeController cfe;
  cfe.Init(1);
  std::vector<char> buffer(kCFeBufferSize);
  ASSERT_EQ(1, cfe.GetXmlCFeCancelamento(&fdc_, buffer.data(), kCFeBufferSize));
  const std::string document = buffer.data();
  ExpectSignatureVerifies(document);

  unsigned char signature[128] = {};
  CFeController record;
  record.Init(1);
  ASSERT_EQ(1, record.GetSignatureCFeCancelamento(&fdc_, signature, sizeof(signature)));
  EXPECT_EQ(document, CancellationDocument(signature));
}

TEST_F(CFeStreamingTest, NoSignatureWithoutAChipOrRoomForIt) {
  // The platform's chip refuses to sign.
  SampleReceipt();
  std::vector<char> buffer(kCFeBufferSize);
  unsigned char signature[128] = {};
  int more = 1;
  CFeController cfe;
  cfe.Init(1);
  EXPECT_EQ(0, cfe.GetXmlCFeNormal(&fdc_, buffer.data(), kCFeBufferSize, &more));
  EXPECT_EQ(0, more);
  cfe.Init(1);
  EXPECT_EQ(0, cfe.GetSignatureCFeNormal(&fdc_, signature, sizeof(signature)));
  cfe.Init(1);
  EXPECT_EQ(0, cfe.GetXmlCFeCancelamento(&fdc_, buffer.data(), kCFeBufferSize));
  EXPECT_EQ(0, cfe.GetSignatureCFeCancelamento(&fdc_, signature, sizeof(signature)));

  velqara::SoftwareCryptoChip chip;
  cfe.Init(1);
  EXPECT_EQ(0, cfe.GetSignatureCFeNormal(&fdc_, signature, 127));
  EXPECT_EQ(0, cfe.GetSignatureCFeNormal(&fdc_, nullptr, 128));
  // A complete document without a signature buffer.
  ASSERT_EQ(1, cfe.PrintCFeCancelamento(&fdc_, buffer.data(), kCFeBufferSize));
  EXPECT_EQ(0, cfe.CalculeHashAndSign(buffer.data(), kCFeBufferSize, nullptr, 128));
}

TEST(CFeSignCFe, InsertsTheDigitsOnlyWhereTheyFit) {
  const std::string document = "<a>\n<Assinatura></Assinatura>\n</a>\n";
  unsigned char signature[128];
  for (int i = 0; i < 128; ++i) signature[i] = static_cast<unsigned char>(i * 2 + 1);
  std::string digits;
  for (int i = 0; i < 128; ++i) {
    char pair[3];
    snprintf(pair, sizeof(pair), "%02x", signature[i]);
    digits += pair;
  }
  const std::string signed_text = "<a>\n<Assinatura>" + digits + "</Assinatura>\n</a>\n";
  const std::string long_tail = "<Assinatura>" + std::string(2047, 'T');
  struct Case {
    const char* name;
    std::string text;
    int size;  // of the buffer
    unsigned char* signature;
    int signature_size;
    int result;
    std::string expected;
  } cases[] = {
      {"signed", document, 1024, signature, 128, 1, signed_text},
      {"no signature", document, 1024, nullptr, 128, 1, document},
      {"short signature", document, 1024, signature, 127, 1, document},
      {"no element", "<a>\n</a>\n", 1024, signature, 128, 0, "<a>\n</a>\n"},
      {"2,047 after the tag", long_tail, 4096, signature, 128, 1,
       "<Assinatura>" + digits + std::string(2047, 'T')},
      {"2,048 after the tag", long_tail + "T", 4096, signature, 128, 0, long_tail + "T"},
      {"exactly room", document, static_cast<int>(signed_text.size()) + 1, signature, 128, 1,
       signed_text},
      {"no room", document, static_cast<int>(signed_text.size()), signature, 128, 0, document},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> buffer(static_cast<size_t>(c.size) + 16, '\0');
    memcpy(buffer.data(), c.text.c_str(), c.text.size() + 1);
    CFeController cfe;
    EXPECT_EQ(c.result, cfe.SignCFe(buffer.data(), c.size, c.signature, c.signature_size));
    EXPECT_EQ(c.expected, std::string(buffer.data()));
  }
}
