/*
 * Checks the signature calls of CSignature: text conversions, file and document signing, the
 * footer of download files, and the authorisations and keys accepted from outside. Tests without a
 * SoftwareCryptoChip run on the platform's chip, where signing fails; declaring one puts a working
 * software chip behind the same static calls. Most authorisation tests lay out a 128-byte block,
 * sign it with a chosen key, and pass the signature as 256 hex digits to the call that must open
 * and judge it. The selected session profile is state that lasts between calls.
 */
#include "platform/services/signature.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <array>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "foundation/md5.h"
#include "gtest/gtest.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/host/host_board.h"

namespace velqara {
namespace {

// One RSA block of 1024 bits, which is 256 digits as hex text.
typedef std::array<unsigned char, 128> Block;

// --- Text conversions -------------------------------------------------------

TEST(SignatureConversionTest, HexTextAndBytes) {
  // StreamHextoASCII takes its size in bytes and writes lowercase digits. StreamASCIItoHex takes
  // its size in characters and reads either case, so "0AfF" with size 4 gives the two bytes 0A FF.
  const unsigned char bytes[2] = {0x0A, 0xFF};
  char text[5] = {};
  EXPECT_EQ(1, CSignature::StreamHextoASCII(bytes, text, 2));
  EXPECT_STREQ("0aff", text);

  unsigned char back[2] = {};
  EXPECT_EQ(1, CSignature::StreamASCIItoHex("0AfF", back, 4));
  EXPECT_EQ(0, memcmp(bytes, back, 2));

  unsigned char partial[2] = {0x55, 0x55};
  EXPECT_EQ(0, CSignature::StreamASCIItoHex("0-1F", partial, 4));
  EXPECT_EQ(0x55, partial[0]);  // stopped at the first pair

  // A text shorter than Size stops at its terminator.
  const char* short_text = "0a";
  unsigned char three[3] = {};
  EXPECT_EQ(0, CSignature::StreamASCIItoHex(short_text, three, 6));
  // The pair before the terminator is already written when the call reports failure, so the output
  // cannot be taken as unchanged after a 0.
  EXPECT_EQ(0x0A, three[0]);

  unsigned char first[2] = {0x55, 0x55};
  EXPECT_EQ(0, CSignature::StreamASCIItoHex("1F0-", first, 4));
  EXPECT_EQ(0x1F, first[0]);  // the bytes before the bad pair are written
}

TEST(SignatureConversionTest, CompareHexTextWithBytes) {
  const unsigned char bytes[3] = {0x12, 0xAB, 0x00};
  // The size counts characters: 6 compares three bytes, while 4 compares the first two and ignores
  // the rest.
  EXPECT_EQ(1, CSignature::StreamCmpASCIItoHex("12ab00", bytes, 6));
  EXPECT_EQ(1, CSignature::StreamCmpASCIItoHex("12AB", bytes, 4));
  EXPECT_EQ(0, CSignature::StreamCmpASCIItoHex("12ac00", bytes, 6));
  // Characters that are not hex digits count as a mismatch; there is no separate error value.
  EXPECT_EQ(0, CSignature::StreamCmpASCIItoHex("12zz00", bytes, 6));
  // Both texts match the zero bytes, so the size alone decides: 514 characters, or 257 bytes, are
  // still compared and 516 are refused.
  std::string long_text(516, '0');
  unsigned char zeros[258] = {};
  EXPECT_EQ(1, CSignature::StreamCmpASCIItoHex(long_text.c_str(), zeros, 514));
  EXPECT_EQ(0, CSignature::StreamCmpASCIItoHex(long_text.c_str(), zeros, 516));
}

TEST(SignatureConversionTest, Base64AppendsOneEqualsSign) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"f", "Zg="}, {"fo", "Zm8="}, {"foo", "Zm9v="}, {"foob", "Zm9vYg="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy="},
      {"\xFB\xFF", "+/8="},
  };
  // Ordinary Base64 pads to a multiple of four, giving "Zg==" for "f" and no sign at all for
  // "foo". Here exactly one '=' follows whatever the length, so a strict decoder may not accept
  // the text.
  for (const Case& c : cases) {
    char out[32] = {};
    EXPECT_EQ(1, CSignature::StreamHexToBase64(
                     reinterpret_cast<const unsigned char*>(c.in), out,
                     static_cast<int>(strlen(c.in))));
    EXPECT_STREQ(c.out, out) << c.in;
  }
  // 128 bytes are 42 groups of three, giving 168 characters, and two bytes left over, giving 3
  // more: 171 and the '='.
  unsigned char zeros[128] = {};
  char out[200] = {};
  CSignature::StreamHexToBase64(zeros, out, 128);
  EXPECT_EQ(std::string(171, 'A') + "=", std::string(out));
}

// --- The platform's chip: everything fails closed ---------------------------

// A block that the maker would sign: valid for a printer "VQ0000000000000001"
// with CNPJ 12345678000195 and CRO 3.
struct Intervention {
  std::string tag = "VQINTERV01";
  // Make copies the first three characters, so the block carries "010".
  std::string version = "0107";
  std::string serial = "VQ000000000000000001";
  std::string cnpj = "12345678000195";
  std::string deadline = "31/12/2030 23:59:59";
  uint16_t cro = 3;
  // Kept apart from the size of commands, so that a test can claim more commands than the block
  // holds.
  int count = 3;
  std::vector<uint16_t> commands = {0x0015, 0xFF01, 0x0042};

  // Layout: tag at 0, version at 10, serial at 13, CNPJ at 33, deadline at 47, CRO at 66, command
  // count at 68, then the commands from 69. Numbers of two bytes have the high byte first. A short
  // text such as "***" leaves zeros behind it, and a long one is cut so that it cannot run into
  // the next field.
  Block Make() const {
    Block b = {};
    memcpy(&b[0], tag.data(), std::min<size_t>(tag.size(), 10));
    memcpy(&b[10], version.data(), 3);
    memcpy(&b[13], serial.data(), std::min<size_t>(serial.size(), 20));
    memcpy(&b[33], cnpj.data(), std::min<size_t>(cnpj.size(), 14));
    memcpy(&b[47], deadline.data(), std::min<size_t>(deadline.size(), 19));
    b[66] = static_cast<unsigned char>(cro >> 8);
    b[67] = static_cast<unsigned char>(cro & 0xFF);
    b[68] = static_cast<unsigned char>(count);
    // The limit lets in 29 commands: index 28 fills bytes 125 and 126, and index 29 would need
    // byte 128, past the end.
    for (size_t i = 0; i < commands.size() && 69 + 2 * i + 1 < 128; ++i) {
      b[69 + 2 * i] = static_cast<unsigned char>(commands[i] >> 8);
      b[70 + 2 * i] = static_cast<unsigned char>(commands[i] & 0xFF);
    }
    return b;
  }
};

// These must equal the serial and CNPJ that Intervention uses by default, or every case meant to
// pass would fail.
const char kSerial[] = "VQ000000000000000001";
const char kCnpj[] = "12345678000195";

RtcAbsoluteTime Moment(int d, int mo, int y, int h, int mi, int s) {
  RtcAbsoluteTime t;
  t.Set(d, mo, y, h, mi, s);
  return t;
}

// Takes 1 June 2025, 10:00:00 as the present moment, so the deadline cases do not depend on the
// system clock. The default CRO and interface agree with an unchanged Intervention.
int CheckIntervention(const std::string& hex, MIL_CMD_List* list,
                      RtcAbsoluteTime* timeout, char* version,
                      unsigned short cro = 3, unsigned interface = 1) {
  return CSignature::Manufacturer_MIL_MIT(
      reinterpret_cast<const unsigned char*>(hex.c_str()),
      Moment(1, 6, 2025, 10, 0, 0), timeout, kSerial, kCnpj, cro, list,
      version, interface);
}

// Zero raised to any exponent is zero, so this text opens to an all-zero block under every RSA
// key. The refusal must therefore come from checking the contents or the chip's result.
std::string ZeroHex() { return std::string(256, '0'); }

TEST(SignaturePlatformChipTest, SigningAndAuthorisationsFailClosed) {
  unsigned char md5[16] = {1, 2, 3};
  unsigned char out[128];
  EXPECT_EQ(0, CSignature::File(md5, out, 16));
  unsigned char doc[32] = {};
  EXPECT_EQ(0, CSignature::Document(doc, out));
  EXPECT_EQ(0, CSignature::Verify_File(out, out));

  // Whatever the authorisation text, nothing opens it: not even an
  // all-zero block that a silent chip would leave behind.
  MIL_CMD_List list;
  // Filled with a pattern, so that Quantity and Valid read 0 below only if they were really
  // cleared.
  memset(&list, 0x5A, sizeof(list));
  RtcAbsoluteTime timeout;
  char version[4] = "xyz";
  EXPECT_EQ(0, CheckIntervention(ZeroHex(), &list, &timeout, version));
  EXPECT_STREQ("xyz", version);
  EXPECT_EQ(0, CSignature::Manufacturer_MIL_CMD_List(
                   reinterpret_cast<const unsigned char*>(ZeroHex().c_str()),
                   &list));
  EXPECT_EQ(0, list.Quantity);
  EXPECT_EQ(0, list.Valid);
  EXPECT_EQ(0, CSignature::Manufacturer_CNPJ_IE_IM(
                   reinterpret_cast<const unsigned char*>(ZeroHex().c_str()),
                   "", "", "", "", "", "", 0));
  char serial[32] = "";
  int coo = -1;
  RtcAbsoluteTime start, end;
  EXPECT_EQ(0, CSignature::ProgramaQtDocAutorizados(
                   reinterpret_cast<const unsigned char*>(ZeroHex().c_str()),
                   serial, &coo, &start, &end));
  // The caller's value survives a refused message.
  EXPECT_EQ(-1, coo);
  EXPECT_EQ(0, CSignature::VerifyRTD(
                   reinterpret_cast<const unsigned char*>(ZeroHex().c_str()),
                   "", 0));
  char dll[256];
  // Unlike the calls that answer 1 or 0, EncryptDLL returns a length or a negative code, so a test
  // for zero would miss this failure.
  EXPECT_EQ(-5, CSignature::EncryptDLL("abc", 3, dll, sizeof(dll)));
}

TEST(SignaturePlatformChipTest, EveryAuthoritySlotReadsBackSoNoKeyIsStored) {
  std::string modulus(256, 'a');
  // The answer 1 means that no slot was free; 0 would mean stored and -1 refused or failed.
  EXPECT_EQ(1, CSignature::Program_Fisco_Key(modulus.c_str(), 256, "00010001", 8));
  char keys[5 * SIGNATURE_KEY_TEXT_SIZE] = "";
  EXPECT_EQ(1, CSignature::Export_Fisco_Key(keys));
  // Each of the five slots gives 256 modulus digits, a bar, 8 exponent digits and a bar, which
  // makes 266 characters.
  EXPECT_EQ(5u * 266u, strlen(keys));
  EXPECT_EQ(std::string(256, '0') + "|00000000|", std::string(keys, 266));
}

TEST(SignaturePlatformChipTest, SessionAndIdentificationLimits) {
  EXPECT_EQ(1, CSignature::Session(4));
  EXPECT_EQ(4, CSignature::CurrentProfile());
  // A refused session also drops the profile selected before it: the current one becomes
  // SIGN_PROFILE_NONE and does not stay at 4.
  EXPECT_EQ(0, CSignature::Session(10, 0));
  EXPECT_EQ(SIGN_PROFILE_NONE, CSignature::CurrentProfile());
  EXPECT_EQ(1, CSignature::Open(0));
  EXPECT_EQ(SIGN_PROFILE_DOC_SIGN, CSignature::CurrentProfile());
  char id[21];
  // The buffer must have room for 21 bytes; one byte less is refused.
  EXPECT_EQ(0, CSignature::GetId(0, id, 20));
  EXPECT_EQ(1, CSignature::GetId(0, id, 21));
  EXPECT_EQ(0, CSignature::GetId(3, id, 21));
  char key[300];
  EXPECT_EQ(0, CSignature::Read_Dll_PubKey(key, 269));
}

// --- The information footer -------------------------------------------------

void TestIdentity(SignatureFooterIdentity* id) {
  // These texts appear literally in Footer, so the two must be changed together.
  strcpy(id->Modelo, "VQ7100RXSZ");
  strcpy(id->Tipo, "ECF-IF");
  strcpy(id->Fab, kSerial);
  strcpy(id->VersaoSB, "01.00.07");
  strcpy(id->CNPJ, kCnpj);
  strcpy(id->IE, "111222333444");
  strcpy(id->IM, "98765");
}

// Builds the whole expected footer, byte for byte. The date and time are those of the fixture's
// fixed clock, and the other fields come from TestIdentity.
std::string Footer(const std::string& signature) {
  return std::string("\r\n<InformacoesSobreArquivo>\n") +
         "     <Conteudo>MFD</Conteudo>\n"
         "     <Data>05/03/2024</Data>\n"
         "     <Horario>14:07:09</Horario>\n"
         "     <ECF>\n"
         "         <Fabricante>Velquist S.A.</Fabricante>\n"
         "         <Modelo>VQ7100RXSZ</Modelo>\n"
         "         <Tipo>ECF-IF</Tipo>\n"
         "         <Fab>VQ000000000000000001</Fab>\n"
         "         <VersaoSB>01.00.07</VersaoSB>\n"
         "     </ECF>\n"
         "     <Usuario>\n"
         "         <CNPJ>12345678000195</CNPJ>\n"
         "         <IE>111222333444</IE>\n"
         "         <IM>98765</IM>\n"
         "     </Usuario>\n"
         "</InformacoesSobreArquivo>\n"
         "<AssinaturaDigital>\n"
         "     <Algoritmo>RSA</Algoritmo>\n"
         "     <Versao>RSAES-X509</Versao>\n"
         "     <ExtensaoChave>1024</ExtensaoChave>\n"
         "     <Hash>MD5</Hash>\n"
         "     <Assinatura>" +
         signature + "</Assinatura>\n</AssinaturaDigital>\n";
}

class FooterTest : public ::testing::Test {
 protected:
  // Fixes the time at 5 March 2024, 14:07:09 and supplies the identity through the board hook. The
  // destructor takes the hook out again, so later tests do not see it.
  FooterTest() : clock_(5, 3, 2024, 14, 7, 9) {
    velqara::ChangeBoard(&velqara::Board::footer_identity, TestIdentity);
  }
  ~FooterTest() override { velqara::ChangeBoard(&velqara::Board::footer_identity, nullptr); }

  // A download file: some data followed by its footer.
  std::string MakeFile(const std::string& data, int* result) {
    unsigned char md5[16];
    Md5(data, md5);
    // FileXML appends to the text already in the buffer, so the buffer must begin as an empty
    // string.
    std::vector<char> xml(4096, '\0');
    *result = CSignature::FileXML("MFD", md5, xml.data());
    return data + xml.data();
  }

  static void Md5(const std::string& data, unsigned char md5[16]) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, reinterpret_cast<const unsigned char*>(data.data()),
              static_cast<unsigned>(data.size()));
    MD5Final(md5, &ctx);
  }

  // The block a file signature must recover to: zeros, 16, the MD5 of the
  // bytes before the footer.
  static Block Expected(const std::string& file) {
    // The search text includes the line break that opens the footer, so the digest covers the data
    // alone.
    size_t footer = file.find("\r\n<InformacoesSobreArquivo>");
    Block b = {};
    b[1] = 16;
    Md5(file.substr(0, footer), &b[2]);
    return b;
  }

  static std::vector<unsigned char> SignatureOf(const std::string& file) {
    // With its closing '>' the search text does not match the earlier "<AssinaturaDigital>" tag.
    // The 12 added below is the length of "<Assinatura>".
    size_t open = file.find("<Assinatura>");
    size_t close = file.find("</Assinatura>");
    std::string hex = file.substr(open + 12, close - open - 12);
    std::vector<unsigned char> bytes(hex.size() / 2);
    CSignature::StreamASCIItoHex(hex.c_str(), bytes.data(),
                                 static_cast<int>(hex.size()));
    return bytes;
  }

  ScopedFixedClock clock_;
};

TEST_F(FooterTest, PlatformChipWritesEveryLineWithAnEmptySignature) {
  int result = -1;
  std::string file = MakeFile("journal bytes", &result);
  // A result of 0 does not mean that nothing was written: the complete footer is there, with an
  // empty signature element.
  EXPECT_EQ(0, result);
  EXPECT_EQ("journal bytes" + Footer(""), file);
}

TEST_F(FooterTest, AppendsToTheCallersText) {
  SoftwareCryptoChip chip;
  char xml[4096] = "head";
  unsigned char md5[16] = {};
  EXPECT_EQ(1, CSignature::FileXML("MF", md5, xml));
  EXPECT_EQ(0, strncmp(xml, "head\r\n<InformacoesSobreArquivo>\n     <Conteudo>MF<",
                       49));
}

TEST_F(FooterTest, SoftwareChipSignatureVerifiesAndAFlippedByteFails) {
  SoftwareCryptoChip chip;
  int result = 0;
  // The length is given because the data contains a zero byte, where a plain C string would end.
  // The 12 bytes are the 11 written out and the literal's own terminator, which is why the footer
  // is looked for at offset 12.
  std::string file = MakeFile(std::string("MF\x00\x01 data \xFF", 12), &result);
  ASSERT_EQ(1, result);
  std::vector<unsigned char> sig = SignatureOf(file);
  ASSERT_EQ(128u, sig.size());

  std::string hex(256, '\0');
  CSignature::StreamHextoASCII(sig.data(), &hex[0], 128);
  EXPECT_EQ(file.substr(12), Footer(hex));

  Block recovered;
  ASSERT_EQ(1, CSignature::Verify_File(sig.data(), recovered.data()));
  EXPECT_EQ(Expected(file), recovered);

  std::string flipped = file;
  // Changes the data and leaves the signature alone. The recovered block still holds the digest of
  // the old data, so it must differ from the block expected for the new data.
  flipped[3] ^= 0x01;
  EXPECT_NE(Expected(flipped), recovered);
}

// Runs "openssl pkeyutl -verifyrecover" on the footer's signature; false when
// the tool cannot run.
bool RecoverWithOpenssl(const std::vector<unsigned char>& sig, Block* out) {
  // mkdtemp writes the final name over the X characters, so it needs a writable copy that ends in
  // zero.
  std::string dir = ::testing::TempDir() + "sigtest_XXXXXX";
  std::vector<char> path(dir.begin(), dir.end());
  path.push_back('\0');
  if (mkdtemp(path.data()) == nullptr) return false;
  std::string base(path.data());
  std::string pem = base + "/file.pem", in = base + "/sig.bin",
              rec = base + "/rec.bin";
  FILE* f = fopen(pem.c_str(), "wb");
  std::string key = SoftwareCryptoChip::FilePublicKeyPem();
  fwrite(key.data(), 1, key.size(), f);
  fclose(f);
  f = fopen(in.c_str(), "wb");
  fwrite(sig.data(), 1, sig.size(), f);
  fclose(f);
  // With padding set to none the tool returns the raw 128 bytes, which can be compared with the
  // expected block as they are.
  std::string cmd = "openssl pkeyutl -verifyrecover -pubin -inkey " + pem +
                    " -pkeyopt rsa_padding_mode:none -in " + in + " -out " +
                    rec + " 2>/dev/null";
  bool ok = system(cmd.c_str()) == 0;
  f = fopen(rec.c_str(), "rb");
  if (f != nullptr) {
    // A short result counts as failure, so the caller never compares a block that is only partly
    // filled.
    ok = ok && fread(out->data(), 1, out->size(), f) == out->size();
    fclose(f);
  } else {
    ok = false;
  }
  // The files go first, as rmdir removes only an empty directory.
  remove(pem.c_str());
  remove(in.c_str());
  remove(rec.c_str());
  rmdir(base.c_str());
  return ok;
}

TEST_F(FooterTest, OpensslCommandLineVerifiesTheSignature) {
  if (system("command -v openssl >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no openssl command line";
  SoftwareCryptoChip chip;
  int result = 0;
  std::string file = MakeFile("fiscal memory image", &result);
  ASSERT_EQ(1, result);
  Block recovered = {};
  ASSERT_TRUE(RecoverWithOpenssl(SignatureOf(file), &recovered));
  EXPECT_EQ(Expected(file), recovered);

  std::string flipped = file;
  flipped[0] ^= 0x20;
  EXPECT_NE(Expected(flipped), recovered);
}

// --- Signing with the software chip -----------------------------------------

TEST(SignatureSoftwareChipTest, EadAndCfeBlocksRecoverToTheirLayouts) {
  SoftwareCryptoChip chip;
  Block ead = {};
  // The block starts with byte 0, so as a number it is below the modulus, which raw RSA requires.
  for (int i = 0; i < 128; ++i) ead[i] = static_cast<unsigned char>(i);
  char text[257] = {};
  // The size passed is the 256 digits without the terminator, for which the array has one byte
  // more.
  ASSERT_EQ(1, CSignature::FileEAD(ead.data(), text, 256));
  EXPECT_EQ(256u, strlen(text));
  Block sig, recovered;
  ASSERT_EQ(1, CSignature::StreamASCIItoHex(text, sig.data(), 256));
  ASSERT_TRUE(SoftwareCryptoChip::FilePublicOperation(sig.data(), recovered.data()));
  EXPECT_EQ(ead, recovered);
  // A block with its top bit set is refused.
  ead[0] = 0x80;
  EXPECT_EQ(0, CSignature::FileEAD(ead.data(), text, 256));
  // recovered still holds the block that was signed without trouble above, so it is the size of
  // 255 that makes this call fail.
  EXPECT_EQ(0, CSignature::FileEAD(recovered.data(), text, 255));

  unsigned char sha1[20];
  for (int i = 0; i < 20; ++i) sha1[i] = static_cast<unsigned char>(0x10 + i);
  char b64[SIGNATURE_BASE64_SIZE + 1];
  ASSERT_EQ(1, CSignature::FileCFe(sha1, b64, 20));
  EXPECT_EQ(172u, strlen(b64));
  unsigned char decoded[130];
  // EVP_DecodeBlock turns every 4 characters into 3 bytes and counts the padding too: 172
  // characters give 129. Only the first 128 bytes are the signature; the last comes from the '='.
  ASSERT_EQ(129, EVP_DecodeBlock(decoded, reinterpret_cast<unsigned char*>(b64),
                                 172));  // 171 characters and the '='
  ASSERT_TRUE(SoftwareCryptoChip::FilePublicOperation(decoded, recovered.data()));
  // Byte 0 is 0x01, bytes 1 to 90 are 0xFF and byte 91 is zero. The 15 fixed bytes follow at 92
  // and the SHA-1 digest at 107, ending at byte 126. Byte 127 stays zero, so the layout has no
  // leading zero byte but a trailing one.
  Block cfe = {};
  cfe[0] = 0x01;
  memset(&cfe[1], 0xFF, 90);
  const unsigned char info[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                  0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
  memcpy(&cfe[92], info, 15);
  memcpy(&cfe[107], sha1, 20);
  EXPECT_EQ(cfe, recovered);
}

TEST(SignatureSoftwareChipTest, DocumentSignatureRoundTrips) {
  SoftwareCryptoChip chip;
  unsigned char doc[32], sig[32], back[32];
  // Document signatures work on blocks of 32 bytes. This one starts with 0x41, so its top bit is
  // clear; setting that byte to 0x80 below makes the same call fail.
  for (int i = 0; i < 32; ++i) doc[i] = static_cast<unsigned char>(0x41 + i);
  ASSERT_EQ(1, CSignature::Document(doc, sig));
  EXPECT_NE(0, memcmp(doc, sig, 32));
  ASSERT_EQ(1, CSignature::Verify_Document(sig, back));
  EXPECT_EQ(0, memcmp(doc, back, 32));
  doc[0] = 0x80;
  EXPECT_EQ(0, CSignature::Document(doc, sig));
}

TEST(SignatureSoftwareChipTest, KeysExportAndDriverBlocksRoundTrip) {
  SoftwareCryptoChip chip;
  RSA_KEY file, doc;
  ASSERT_EQ(1, CSignature::Export_File_Key(&file));
  // The top bit of the modulus is set, so the key has its full length.
  EXPECT_GE(file.Modulo[0], 0x80);
  EXPECT_EQ(0, file.Expoente[0]);
  EXPECT_EQ(1, file.Expoente[1]);
  ASSERT_EQ(1, CSignature::Export_Document_Key(&doc));
  EXPECT_GE(doc.Modulo[0], 0x80);
  // The document key's modulus takes 32 bytes, and the byte after them must be zero.
  EXPECT_EQ(0, doc.Modulo[32]);

  char text[SIGNATURE_KEY_TEXT_SIZE];
  ASSERT_EQ(1, CSignature::Export_MIL_MIT_Key(text));
  EXPECT_EQ(266u, strlen(text));
  // The bar at index 256 ends the modulus; the exponent starts at 257 and has its own bar at the
  // end.
  EXPECT_EQ('|', text[256]);
  EXPECT_EQ(std::string("00010001|"), std::string(text + 257));
  EXPECT_EQ(0, CSignature::Read_Fisco_Key(text, 1));  // slot still empty

  char id[21];
  ASSERT_EQ(1, CSignature::GetId(1, id, sizeof(id)));
  EXPECT_STREQ("0123456789ABCDEF", id);

  char enciphered[256], plain[256];
  // The 11 bytes of text are enciphered as one whole block of 128 bytes, so room for 100 is
  // refused with -12.
  int n = CSignature::EncryptDLL("driver data", 11, enciphered, sizeof(enciphered));
  ASSERT_EQ(128, n);
  EXPECT_EQ(-12, CSignature::EncryptDLL("driver data", 11, enciphered, 100));
  // Deciphering returns the block's length, not the 11 bytes put in, so the caller has to know
  // where the data ends. Comparing 13 bytes also shows that zeros follow the text.
  ASSERT_EQ(128, CSignature::DecryptDLL(enciphered, 128, plain, sizeof(plain)));
  EXPECT_EQ(0, memcmp("driver data\0\0", plain, 13));
}

TEST(SignatureSoftwareChipTest, StuckChipFailsAndResetChipRecovers) {
  SoftwareCryptoChip chip;
  unsigned char md5[16] = {}, out[128];
  // Status 3 is a bad one. Signing answers it with a reset of the chip and then carries on, so the
  // caller sees success.
  chip.SetStatus(3);
  EXPECT_EQ(1, CSignature::File(md5, out, 16));  // a reset brought it back
  EXPECT_EQ(1, chip.resets());
  chip.SetStatus(3);
  // With resets made useless the bad status lasts, and Fail, File and Session all report it.
  chip.SetResetWorks(false);
  EXPECT_EQ(1, CSignature::Fail());
  EXPECT_EQ(0, CSignature::File(md5, out, 16));
  EXPECT_EQ(0, CSignature::Session(5));
  chip.SetStatus(1);  // also a good status
  EXPECT_EQ(0, CSignature::Fail());
  // The chip's status is good again here, so the refused session alone causes the failures. It
  // leaves no profile selected, and signing fails as well.
  chip.SetSessionRefused(true);
  EXPECT_EQ(0, CSignature::Session(5));
  EXPECT_EQ(SIGN_PROFILE_NONE, CSignature::CurrentProfile());
  EXPECT_EQ(0, CSignature::File(md5, out, 16));
}

TEST(SignatureSoftwareChipTest, SessionProfilesSelectTheirKeys) {
  SoftwareCryptoChip chip;
  // Each row gives a profile and index and then the key group, key index, use and algorithm that
  // the chip must be handed. Profile 6 is the one row with an index other than 0, and its key
  // index is expected to be 4 as well. Profile 7 is the one row with a different algorithm number.
  struct Case {
    unsigned char profile, index, group, key, use, alg;
  } cases[] = {
      {1, 0, 1, 1, 2, 68}, {2, 0, 3, 1, 1, 68}, {3, 0, 3, 2, 2, 68},
      {4, 0, 2, 1, 1, 68}, {5, 0, 2, 2, 2, 68}, {6, 4, 4, 4, 1, 68},
      {7, 0, 0, 0, 8, 48}, {8, 0, 5, 1, 1, 68}, {9, 0, 5, 2, 2, 68},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(1, CSignature::Session(c.profile, c.index));
    // The chip keeps the last session it was given, which shows what Session really asked for.
    CRYPTOCHIP_SESSION s = chip.last_session();
    EXPECT_EQ(c.group, s.KeyGroup) << int(c.profile);
    EXPECT_EQ(c.key, s.KeyIndex) << int(c.profile);
    EXPECT_EQ(c.use, s.KeyEncrypt) << int(c.profile);
    EXPECT_EQ(c.alg, s.AlgId) << int(c.profile);
  }
}

// --- Intervention authorisations --------------------------------------------

TEST(SignatureAuthorisationTest, InterventionChecks) {
  SoftwareCryptoChip chip;
  // auth is what the block says, while cro and interface are what the printer presents. A forged
  // case is signed with a key other than the maker's.
  struct Case {
    const char* name;
    Intervention auth;
    unsigned short cro;
    unsigned interface;
    bool forged;
    int expected;
  };
  std::vector<Case> cases;
  Intervention base;
  cases.push_back({"exact", base, 3, 1, false, 1});
  Intervention any_serial = base;
  any_serial.serial = "***";
  cases.push_back({"any serial", any_serial, 3, 1, false, 1});
  Intervention any_cnpj = base;
  any_cnpj.cnpj = "***";
  cases.push_back({"any cnpj", any_cnpj, 3, 1, false, 1});
  Intervention any_cro = base;
  // 0xFFFF in the block stands for any CRO, so a printer at 77 is accepted.
  any_cro.cro = 0xFFFF;
  cases.push_back({"any cro", any_cro, 77, 1, false, 1});
  Intervention no_deadline = base;
  no_deadline.deadline = "00/00/0000 00:00:00";
  cases.push_back({"no deadline", no_deadline, 3, 1, false, 1});
  Intervention past = base;
  // This deadline ends about ten hours before the moment that CheckIntervention passes in.
  past.deadline = "31/05/2025 23:59:59";
  cases.push_back({"deadline passed", past, 3, 1, false, 0});
  Intervention bad_date = base;
  // 31 February must be refused, not treated like the zero date that means no deadline.
  bad_date.deadline = "31/02/2030 10:00:00";
  cases.push_back({"deadline not a date", bad_date, 3, 1, false, 0});
  cases.push_back({"other cro", base, 4, 1, false, 0});
  Intervention other_serial = base;
  other_serial.serial = "VQ000000000000000002";
  cases.push_back({"other serial", other_serial, 3, 1, false, 0});
  Intervention other_cnpj = base;
  other_cnpj.cnpj = "12345678000276";
  cases.push_back({"other cnpj", other_cnpj, 3, 1, false, 0});
  // The block's tag ends in 01 and the caller asks for interface 0, whose tag ends in 00.
  cases.push_back({"tag of the other interface", base, 3, 0, false, 0});
  Intervention no_interface = base;
  no_interface.tag = "VQINTERV00";
  cases.push_back({"interface 0", no_interface, 3, 0, false, 1});
  // With every field a wildcard, only the signing key still separates the accepted case from the
  // forged one.
  Intervention wildcards = base;
  wildcards.serial = wildcards.cnpj = "***";
  wildcards.cro = 0xFFFF;
  wildcards.deadline = "00/00/0000 00:00:00";
  cases.push_back({"all wildcards, maker's key", wildcards, 9, 1, false, 1});
  cases.push_back({"all wildcards, forged", wildcards, 9, 1, true, 0});
  cases.push_back({"exact, forged", base, 3, 1, true, 0});

  for (const Case& c : cases) {
    Block block = c.auth.Make();
    std::string hex = c.forged ? SoftwareCryptoChip::ForgerSign(block.data())
                               : SoftwareCryptoChip::MakerSign(block.data());
    ASSERT_EQ(256u, hex.size()) << c.name;
    MIL_CMD_List list;
    memset(&list, 0x5A, sizeof(list));
    RtcAbsoluteTime timeout;
    // A marker value: a refusal must leave it in place, and an acceptance must replace it.
    timeout = 12345;
    char version[4] = "---";
    EXPECT_EQ(c.expected,
              CheckIntervention(hex, &list, &timeout, version, c.cro, c.interface))
        << c.name;
    if (c.expected == 1) {
      EXPECT_STREQ("010", version) << c.name;
      // Valid stays 0 even when the authorisation is accepted, so the return value is what tells
      // success.
      EXPECT_EQ(0, list.Valid);
      EXPECT_EQ(3, list.Quantity);
      EXPECT_EQ(0xFF01, list.CMD[1]);
      // Entries past the three commands are cleared too; the fill pattern would show here
      // otherwise.
      EXPECT_EQ(0, list.CMD[3]);
      // A date starting with '0' marks the cases without a deadline, for which the timeout becomes
      // 0.
      bool none = c.auth.deadline[0] == '0';
      EXPECT_EQ(none ? 0u : Moment(31, 12, 2030, 23, 59, 59).s, timeout.s)
          << c.name;
    } else {
      EXPECT_EQ(12345u, timeout.s) << c.name;
    }
  }
}

// The checks run in order: the tag, then the copy of the version, then the serial. A refused
// authorisation can therefore still change the caller's version text, and a changed version is no
// sign of acceptance.
TEST(SignatureAuthorisationTest, VersionCopiedOnlyAfterTheTagMatched) {
  SoftwareCryptoChip chip;
  Intervention other = Intervention();
  other.serial = "VQ999999999999999999";
  MIL_CMD_List list;
  RtcAbsoluteTime timeout;
  char version[4] = "---";
  Block block = other.Make();
  EXPECT_EQ(0, CheckIntervention(SoftwareCryptoChip::MakerSign(block.data()),
                                 &list, &timeout, version));
  EXPECT_STREQ("010", version);
  other.tag = "SOMEONE001";
  block = other.Make();
  strcpy(version, "---");
  EXPECT_EQ(0, CheckIntervention(SoftwareCryptoChip::MakerSign(block.data()),
                                 &list, &timeout, version));
  EXPECT_STREQ("---", version);
}

TEST(SignatureAuthorisationTest, CommandCountCappedAt29) {
  SoftwareCryptoChip chip;
  Intervention many;
  // The block claims 40 commands, but the 59 bytes from offset 69 hold only 29. The count must be
  // lowered to 29, or reading would run past the block.
  many.count = 40;
  many.commands.clear();
  for (int i = 0; i < 29; ++i) many.commands.push_back(static_cast<uint16_t>(100 + i));
  Block block = many.Make();
  std::string hex = SoftwareCryptoChip::MakerSign(block.data());
  MIL_CMD_List list;
  RtcAbsoluteTime timeout;
  char version[4];
  ASSERT_EQ(1, CheckIntervention(hex, &list, &timeout, version));
  EXPECT_EQ(29, list.Quantity);
  // The last command is 100 + 28, so the final pair of bytes was read and nothing beyond it.
  EXPECT_EQ(128, list.CMD[28]);

  memset(&list, 0, sizeof(list));
  ASSERT_EQ(1, CSignature::Manufacturer_MIL_CMD_List(
                   reinterpret_cast<const unsigned char*>(hex.c_str()), &list));
  EXPECT_EQ(29, list.Quantity);
  EXPECT_EQ(100, list.CMD[0]);
}

TEST(SignatureAuthorisationTest, CommandListClearedWhenTheAuthorisationFails) {
  SoftwareCryptoChip chip;
  Block block = Intervention().Make();
  // Three ways to fail: a signature made with another key, a last character that is no hex digit,
  // and a number too large for the modulus.
  const std::string bad[] = {
      SoftwareCryptoChip::ForgerSign(block.data()),
      std::string(255, '1') + "x",
      std::string(256, 'f'),  // not below the modulus
  };
  for (const std::string& hex : bad) {
    MIL_CMD_List list;
    memset(&list, 0x5A, sizeof(list));
    EXPECT_EQ(0, CSignature::Manufacturer_MIL_CMD_List(
                     reinterpret_cast<const unsigned char*>(hex.c_str()), &list));
    // Cleared with memset so that any padding bytes are zero too, as memcmp compares those as
    // well.
    MIL_CMD_List empty;
    memset(&empty, 0, sizeof(empty));
    EXPECT_EQ(0, memcmp(&empty, &list, sizeof(list)));
  }
}

// --- Taxpayer-change authorisations -----------------------------------------

Block Registration(const char* name, const char* serial, const char* cnpj,
                   const char* ie, const char* im, const char* uf,
                   const char* municipio, char tipo) {
  // Layout: name at 0, serial at 13, CNPJ at 33, IE at 47, IM at 67, UF at 87, municipality at 89
  // and user type at 92. Short texts are padded with spaces, unlike the zeros in an intervention
  // block, and the bytes after 92 stay zero.
  Block b = {};
  memset(&b[0], ' ', 13);
  memcpy(&b[0], name, strlen(name));
  memset(&b[13], ' ', 80);
  memcpy(&b[13], serial, strlen(serial));
  memcpy(&b[33], cnpj, strlen(cnpj));
  memcpy(&b[47], ie, strlen(ie));
  memcpy(&b[67], im, strlen(im));
  memcpy(&b[87], uf, strlen(uf));
  memcpy(&b[89], municipio, strlen(municipio));
  b[92] = static_cast<unsigned char>(tipo);
  return b;
}

TEST(SignatureAuthorisationTest, TaxpayerChangeChecks) {
  SoftwareCryptoChip chip;
  // The first case also shows what is tolerated: the maker's name may be followed by more text,
  // and the IE may have leading spaces. "***" is accepted for the serial but refused for the CNPJ,
  // where an intervention block may use it for both.
  struct Case {
    const char* name;
    Block block;
    const char* uf;
    const char* municipio;
    // The caller passes a number while the block holds a digit character, so 2 has to match '2'.
    int tipo;
    bool forged;
    int expected;
  } cases[] = {
      {"exact", Registration("VELQUIST S.A", kSerial, kCnpj, "  111222", "98765", "SP", "ABC", '2'), "SP", "ABC", 2, false, 1},
      {"any serial", Registration("VELQUIST", "***", kCnpj, "111222", "98765", "SP", "ABC", '2'), "SP", "ABC", 2, false, 1},
      {"uf and municipality not given", Registration("VELQUIST", kSerial, kCnpj, "111222", "98765", "RJ", "XYZ", '2'), "", "", 2, false, 1},
      {"other uf", Registration("VELQUIST", kSerial, kCnpj, "111222", "98765", "RJ", "ABC", '2'), "SP", "ABC", 2, false, 0},
      {"other municipality", Registration("VELQUIST", kSerial, kCnpj, "111222", "98765", "SP", "ABD", '2'), "SP", "ABC", 2, false, 0},
      {"other ie", Registration("VELQUIST", kSerial, kCnpj, "111223", "98765", "SP", "ABC", '2'), "SP", "ABC", 2, false, 0},
      {"other im", Registration("VELQUIST", kSerial, kCnpj, "111222", "9876", "SP", "ABC", '2'), "SP", "ABC", 2, false, 0},
      {"other cnpj", Registration("VELQUIST", kSerial, "***", "111222", "98765", "SP", "ABC", '2'), "SP", "ABC", 2, false, 0},
      {"other user type", Registration("VELQUIST", kSerial, kCnpj, "111222", "98765", "SP", "ABC", '3'), "SP", "ABC", 2, false, 0},
      {"user type not a digit", Registration("VELQUIST", kSerial, kCnpj, "111222", "98765", "SP", "ABC", 'x'), "SP", "ABC", 2, false, 0},
      {"other maker", Registration("VELQUISS", kSerial, kCnpj, "111222", "98765", "SP", "ABC", '2'), "SP", "ABC", 2, false, 0},
      {"forged", Registration("VELQUIST", "***", kCnpj, "111222", "98765", "SP", "ABC", '2'), "SP", "ABC", 2, true, 0},
  };
  for (const Case& c : cases) {
    std::string hex = c.forged ? SoftwareCryptoChip::ForgerSign(c.block.data())
                               : SoftwareCryptoChip::MakerSign(c.block.data());
    EXPECT_EQ(c.expected,
              CSignature::Manufacturer_CNPJ_IE_IM(
                  reinterpret_cast<const unsigned char*>(hex.c_str()), kSerial,
                  kCnpj, "111222", "98765", c.uf, c.municipio, c.tipo))
        << c.name;
  }
}

TEST(SignatureAuthorisationTest, MakerTextsAreSettings) {
  SoftwareCryptoChip chip;
  // The maker texts are shared by all callers. This copy is kept to put them back at the end,
  // since other tests rely on the default tag.
  SignatureMakerTexts texts = CSignature::DefaultMakerTexts();
  EXPECT_STREQ("VELQUIST", texts.Name);
  Intervention auth;
  auth.tag = "OTHERTAG01";
  Block block = auth.Make();
  std::string hex = SoftwareCryptoChip::MakerSign(block.data());
  MIL_CMD_List list;
  RtcAbsoluteTime timeout;
  char version[4];
  EXPECT_EQ(0, CheckIntervention(hex, &list, &timeout, version));
  SignatureMakerTexts other = texts;
  strcpy(other.TagInterface, "OTHERTAG01");
  CSignature::SetMakerTexts(other);
  EXPECT_EQ(1, CheckIntervention(hex, &list, &timeout, version));
  CSignature::SetMakerTexts(texts);
  EXPECT_EQ(0, CheckIntervention(hex, &list, &timeout, version));
}

// --- Tax-authority keys and messages ----------------------------------------

Block QuotaMessage(const char* serial, const char* quota, const char* start,
                   const char* end) {
  // Layout: serial at 0, a quota of nine digits at 20, then the start at 29 and the end at 43.
  // Both moments are written as 14 digits in the order day, month, year, hour, minute, second.
  Block b = {};
  memcpy(&b[0], serial, strlen(serial));
  memcpy(&b[20], quota, 9);
  memcpy(&b[29], start, 14);
  memcpy(&b[43], end, 14);
  return b;
}

Block RtdMessage(const char* serial, const char* crz) {
  // The serial sits at 104 and the four counter digits fill the last bytes, 124 to 127.
  Block b = {};
  memcpy(&b[104], serial, strlen(serial));
  memcpy(&b[124], crz, 4);
  return b;
}

int Quota(const std::string& hex, char* serial, int* coo, RtcAbsoluteTime* start,
          RtcAbsoluteTime* end) {
  return CSignature::ProgramaQtDocAutorizados(
      reinterpret_cast<const unsigned char*>(hex.c_str()), serial, coo, start, end);
}

TEST(SignatureAuthorityTest, KeysStoreInFreeSlotsAndOpenTheirMessages) {
  SoftwareCryptoChip chip;
  std::string mod0 = SoftwareCryptoChip::AuthorityModulusHex(0);
  std::string exp0 = SoftwareCryptoChip::AuthorityExponentHex(0);
  std::string mod1 = SoftwareCryptoChip::AuthorityModulusHex(1);
  std::string exp1 = SoftwareCryptoChip::AuthorityExponentHex(1);

  // Refused texts store nothing and report it.
  EXPECT_EQ(-1, CSignature::Program_Fisco_Key(mod0.c_str(), 254, exp0.c_str(), 8));
  EXPECT_EQ(-1, CSignature::Program_Fisco_Key(mod0.c_str(), 256, exp0.c_str(), 6));
  std::string bad = mod0;
  bad[10] = '*';
  EXPECT_EQ(-1, CSignature::Program_Fisco_Key(bad.c_str(), 256, exp0.c_str(), 8));
  char text[SIGNATURE_KEY_TEXT_SIZE];
  EXPECT_EQ(0, CSignature::Read_Fisco_Key(text, 1));

  // Keys go into the first free slots, and Read_Fisco_Key counts slots from 1: the second key is
  // read from slot 2.
  EXPECT_EQ(0, CSignature::Program_Fisco_Key(mod0.c_str(), 256, exp0.c_str(), 8));
  EXPECT_EQ(0, CSignature::Program_Fisco_Key(mod1.c_str(), 256, exp1.c_str(), 8));
  ASSERT_EQ(1, CSignature::Read_Fisco_Key(text, 2));
  EXPECT_EQ(mod1 + "|" + exp1 + "|", std::string(text));
  char all[5 * SIGNATURE_KEY_TEXT_SIZE] = "";
  // Empty slots add nothing to the export, so two stored keys give two entries and not five.
  EXPECT_EQ(1, CSignature::Export_Fisco_Key(all));
  EXPECT_EQ(mod0 + "|" + exp0 + "|" + mod1 + "|" + exp1 + "|", std::string(all));

  // A quota signed by the second authority opens with slot 2.
  Block quota = QuotaMessage(kSerial, "000012345", "01062025080000",
                             "31122025235959");
  // AuthoritySign counts authorities from 0, so 1 here is the owner of the key in slot 2.
  std::string hex = SoftwareCryptoChip::AuthoritySign(1, quota.data());
  char serial[32];
  strcpy(serial, kSerial);
  int coo = 0;
  RtcAbsoluteTime start, end;
  ASSERT_EQ(1, Quota(hex, serial, &coo, &start, &end));
  // The leading zeros of "000012345" are dropped, and the value is read as decimal.
  EXPECT_EQ(12345, coo);
  EXPECT_EQ(Moment(1, 6, 2025, 8, 0, 0).s, start.s);
  EXPECT_EQ(Moment(31, 12, 2025, 23, 59, 59).s, end.s);

  // In each case one thing is wrong: the printer's serial, the signing key, a quota with a letter
  // in it, or an end date on day 32.
  struct Bad {
    const char* name;
    std::string hex;
    const char* serial;
  } bad_cases[] = {
      {"other printer", hex, "VQ000000000000000002"},
      {"empty serial", hex, ""},
      {"unknown authority", SoftwareCryptoChip::MakerSign(quota.data()), kSerial},
      {"quota not digits",
       SoftwareCryptoChip::AuthoritySign(
           0, QuotaMessage(kSerial, "00001234a", "01062025080000",
                           "31122025235959").data()),
       kSerial},
      {"bad end date",
       SoftwareCryptoChip::AuthoritySign(
           0, QuotaMessage(kSerial, "000001234", "01062025080000",
                           "32122025235959").data()),
       kSerial},
  };
  for (const Bad& c : bad_cases) {
    strcpy(serial, c.serial);
    // Set to -1 before each case to prove that a refusal leaves the caller's quota alone.
    coo = -1;
    EXPECT_EQ(0, Quota(c.hex, serial, &coo, &start, &end)) << c.name;
    EXPECT_EQ(-1, coo) << c.name;
  }

  Block rtd = RtdMessage(kSerial, "0042");
  std::string rtd_hex = SoftwareCryptoChip::AuthoritySign(0, rtd.data());
  const unsigned char* rtd_text = reinterpret_cast<const unsigned char*>(rtd_hex.c_str());
  // The block's "0042" is compared as a number, so it matches 42.
  EXPECT_EQ(1, CSignature::VerifyRTD(rtd_text, kSerial, 42));
  EXPECT_EQ(0, CSignature::VerifyRTD(rtd_text, kSerial, 43));
  EXPECT_EQ(0, CSignature::VerifyRTD(rtd_text, "VQ000000000000000002", 42));
  std::string forged = SoftwareCryptoChip::ForgerSign(rtd.data());
  EXPECT_EQ(0, CSignature::VerifyRTD(
                   reinterpret_cast<const unsigned char*>(forged.c_str()),
                   kSerial, 42));
}

TEST(SignatureAuthorityTest, NoFreeSlotOrFailingChipIsNotStored) {
  SoftwareCryptoChip chip;
  std::string mod = SoftwareCryptoChip::AuthorityModulusHex(0);
  std::string exp = SoftwareCryptoChip::AuthorityExponentHex(0);
  // The same key is accepted five times and takes a new slot each time; duplicates are not
  // detected. The sixth attempt finds no free slot and returns 1.
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(0, CSignature::Program_Fisco_Key(mod.c_str(), 256, exp.c_str(), 8));
  EXPECT_EQ(1, CSignature::Program_Fisco_Key(mod.c_str(), 256, exp.c_str(), 8));

  // With the chip in a bad status the answer changes from 1 to -1, although the slots are as full
  // as before, so a caller can tell a failing chip from a full one.
  chip.SetStatus(0);
  chip.SetResetWorks(false);
  EXPECT_EQ(-1, CSignature::Program_Fisco_Key(mod.c_str(), 256, exp.c_str(), 8));
}

}  // namespace
}  // namespace velqara
