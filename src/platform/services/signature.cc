/*
 * Signs, verifies, hashes and handles keys through a cryptographic chip reached by one shared
 * device handle. Open gets the handle and has to come before the chip operations. A signing or
 * verifying call checks or pads its input, asks Fail about the chip's health, selects a session
 * profile and sends one package. Key reads skip the session and name the key directly. The text
 * conversions at the end touch no chip; the key and signature methods use them to turn bytes into
 * hexadecimal or base64 text and hexadecimal text into bytes.
 */
#include "platform/services/signature.h"

#include <stdio.h>
#include <string.h>

#include "platform/devices/hardware.h"
#include "platform/services/signature_session.h"

namespace {

// One session profile: what Session selects on the chip.
struct SessionProfile {
  uint8_t key_group;
  uint8_t key_index;  // 0xFF: the caller's key_index
  uint8_t key_use;
  uint8_t algorithm;
};

// Marks a profile whose key index Session takes from its own argument; in the table only profile 6
// does so.
const uint8_t kCallerIndex = 0xFF;

// Profiles 1 to 9; profile 0 selects nothing.
const SessionProfile kProfiles[10] = {
    {0, 0, 0, 0},            {1, 1, 2, 68}, {3, 1, 1, 68}, {3, 2, 2, 68},
    {2, 1, 1, 68},           {2, 2, 2, 68}, {4, kCallerIndex, 1, 68},
    {0, 0, 8, 48},           {5, 1, 1, 68}, {5, 2, 2, 68},
};

// Key groups and key types on the chip.
const uint8_t kGroupIntervention = 1;
const uint8_t kGroupFile = 2;
const uint8_t kGroupDocument = 3;
const uint8_t kGroupFisco = 4;
const uint8_t kGroupDriver = 5;
const uint8_t kKeyTypeIntervention = 146;
const uint8_t kKeyTypeOther = 3;
const int kDocKeyModulusSize = 32;
const int kKeyExponentTextBytes = 4;  // 8 hexadecimal digits in key texts

const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The one chip connection of the process. handle is -1 until Open and after Close. profile is the
// last session the chip accepted; it goes back to SIGN_PROFILE_NONE when a session is refused, the
// chip is reset or the service closes.
struct ServiceState {
  int handle = -1;
  int profile = SIGN_PROFILE_NONE;
  unsigned char challenge[128] = {};
};

ServiceState& State() {
  static ServiceState state;
  return state;
}

// A chip operation on the block of the current profile's key.
int ChipOperation(bool private_key, unsigned char profile,
                  const unsigned char* in, int in_size, unsigned char* out,
                  int out_size, unsigned option) {
  const SessionProfile& p = kProfiles[profile];
  CRYPTOCHIP_PACKAGE package = {};
  package.KeyGroup = p.key_group;
  package.KeyIndex = p.key_index;
  package.SourceLen = in_size;
  package.Source = const_cast<unsigned char*>(in);
  package.DestLen = out_size;
  package.Dest = out;
  package.option = option;
  int rc = private_key ? CryptochipEncrypt(State().handle, &package)
                       : CryptochipDecrypt(State().handle, &package);
  // The chip calls give 0 for success; this turns it into the 1 that the class answers.
  return rc == 0 ? 1 : 0;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

// Reads a public key and writes its text "<modulus>|<exponent>|".
int ReadKeyText(uint8_t key_type, uint8_t group, uint8_t index, char* buffer) {
  unsigned char modulus[SIGNATURE_BLOCK_SIZE] = {};
  unsigned char exponent[kKeyExponentTextBytes] = {};
  CRYPTOCHIP_KEY key = {};
  key.KeyType = key_type;
  key.KeyGroup = group;
  key.KeyIndex = index;
  key.ModuleLen = sizeof(modulus);
  key.Module = modulus;
  key.ExpoentLen = sizeof(exponent);
  key.Expoent = exponent;
  if (CryptochipReadKey(State().handle, &key) != 0) return 0;
  // The extra zeroed byte is the terminator, since StreamHextoASCII writes none. The finished text
  // has 256 modulus digits, a bar, 8 exponent digits and a bar: 266 characters. buffer must have
  // room for SIGNATURE_KEY_TEXT_SIZE bytes.
  char modulus_text[SIGNATURE_HEX_SIZE + 1] = {};
  char exponent_text[2 * kKeyExponentTextBytes + 1] = {};
  CSignature::StreamHextoASCII(modulus, modulus_text, sizeof(modulus));
  CSignature::StreamHextoASCII(exponent, exponent_text, sizeof(exponent));
  snprintf(buffer, SIGNATURE_KEY_TEXT_SIZE, "%s|%s|", modulus_text,
           exponent_text);
  return 1;
}

// Reads the key at index 1 of the group straight into the caller's struct. The struct is cleared
// before the chip is asked, so a call that Fail stops leaves zeros there and not an older key.
int ExportKey(uint8_t group, int modulus_size, int exponent_size, RSA_KEY* out) {
  if (out == nullptr) return 0;
  memset(out, 0, sizeof(*out));
  if (CSignature::Fail()) return 0;
  CRYPTOCHIP_KEY key = {};
  key.KeyType = kKeyTypeOther;
  key.KeyGroup = group;
  key.KeyIndex = 1;
  key.ModuleLen = modulus_size;
  key.Module = out->Modulo;
  key.ExpoentLen = exponent_size;
  key.Expoent = out->Expoente;
  return CryptochipReadKey(State().handle, &key) == 0 ? 1 : 0;
}

// Driver-key operation through a 128-byte staging block.
int DriverOperation(bool private_key, unsigned char profile, const char* inbuf,
                    int insize, char* outbuf, int outsize) {
  if (inbuf == nullptr || outbuf == nullptr || insize < 0) return -5;
  unsigned char staging[SIGNATURE_BLOCK_SIZE] = {};
  // Only the first 128 bytes are staged: an insize of 200 is cut to 128.
  int staged = insize < SIGNATURE_BLOCK_SIZE ? insize : SIGNATURE_BLOCK_SIZE;
  memcpy(staging, inbuf, staged);
  unsigned char result[2 * SIGNATURE_BLOCK_SIZE] = {};
  if (CSignature::Fail() || !CSignature::Session(profile)) return -5;
  const SessionProfile& p = kProfiles[profile];
  // The private-key side sends the whole block, with zeros behind a short input; the public-key
  // side sends just the staged bytes.
  CRYPTOCHIP_PACKAGE package = {};
  package.KeyGroup = p.key_group;
  package.KeyIndex = p.key_index;
  package.SourceLen = private_key ? SIGNATURE_BLOCK_SIZE : staged;
  package.Source = staging;
  package.DestLen = sizeof(result);
  package.Dest = result;
  package.option = 0;
  int rc = private_key ? CryptochipEncrypt(State().handle, &package)
                       : CryptochipDecrypt(State().handle, &package);
  if (rc != 0) return -5;
  // DestLen is read back as the length produced. It is checked against the local buffer first and
  // then against the caller's room, so -12 tells that a result was made but did not fit, while
  // other failures give -5.
  int length = package.DestLen;
  if (length < 0 || length > static_cast<int>(sizeof(result))) return -5;
  if (length > outsize) return -12;
  memcpy(outbuf, result, length);
  return length;
}

}  // namespace

namespace signature_internal {

// Fail check, session, then one operation; the output is cleared first and
// again when the operation fails.
int SessionOperation(bool private_key, unsigned char profile,
                     unsigned char key_index, const unsigned char* in,
                     int in_size, unsigned char* out, int out_size,
                     unsigned option) {
  // Because out is cleared first, in and out must not overlap: a shared buffer would lose its
  // input before the chip reads it.
  memset(out, 0, out_size);
  if (CSignature::Fail()) return 0;
  if (!CSignature::Session(profile, key_index)) return 0;
  if (!ChipOperation(private_key, profile, in, in_size, out, out_size, option)) {
    // Whatever a failed operation may have written is wiped, so that nobody takes a partial block
    // for a result.
    memset(out, 0, out_size);
    return 0;
  }
  return 1;
}

// The field up to its width or its first zero byte, as a terminated text.
void FieldText(const unsigned char* field, int width, char* out) {
  // out needs width + 1 bytes, for a field that fills its whole width has no zero byte of its own.
  int n = 0;
  while (n < width && field[n] != 0) {
    out[n] = static_cast<char>(field[n]);
    ++n;
  }
  out[n] = '\0';
}

}  // namespace signature_internal

using signature_internal::FieldText;
using signature_internal::kFiscoSlots;
using signature_internal::SessionOperation;

// --- Service ----------------------------------------------------------------

int CSignature::Open(int) {
  ServiceState& s = State();
  s.handle = dev_open("crypto0", 3);
  if (s.handle < 0) return 0;
  memset(s.challenge, 0, sizeof(s.challenge));
  // Document signing is selected at once, so Open gives 1 only when the chip accepts this session
  // too. When it does not, the handle stays open until Close.
  return Session(SIGN_PROFILE_DOC_SIGN);
}

int CSignature::Close() {
  dev_close(State().handle);
  State().handle = -1;
  State().profile = SIGN_PROFILE_NONE;
  return 1;
}

// Returns 1 only for a chip that cannot be used. A normal status or 1 passes. For other values a
// reset is tried; when it works, the remembered profile is dropped, so a session must be selected
// again before the next key operation. Only when the reset fails as well is the hardware failure
// recorded and signalled.
int CSignature::Fail() {
  char status = 0;
  CryptochipStatus(State().handle, &status);
  if (status == CRYPTOCHIP_STATUS_NORMAL || status == 1) return 0;
  if (CryptochipReset(State().handle) == 0) {
    State().profile = SIGN_PROFILE_NONE;
    return 0;
  }
  hardware_fail_add(SIGNATURE_HW_FAIL_CHIP_STUCK);
  hardware_create_ledfail();
  return 1;
}

// Asks Fail first, so even SIGN_PROFILE_NONE gives 0 with a stuck chip. SIGN_PROFILE_NONE merely
// forgets the current profile and sends no session request. key_index matters just for a profile
// that leaves its index to the caller.
int CSignature::Session(unsigned char profile, unsigned char key_index) {
  ServiceState& s = State();
  if (Fail()) return 0;
  if (profile == SIGN_PROFILE_NONE) {
    s.profile = SIGN_PROFILE_NONE;
    return 1;
  }
  // Must come before kProfiles is indexed. The old profile is forgotten too, so a refused request
  // leaves no selection behind in CurrentProfile.
  if (profile > SIGN_PROFILE_DLL_ENCRYPT) {
    s.profile = SIGN_PROFILE_NONE;
    return 0;
  }
  const SessionProfile& p = kProfiles[profile];
  CRYPTOCHIP_SESSION session = {};
  session.KeyGroup = p.key_group;
  session.KeyIndex = p.key_index == kCallerIndex ? key_index : p.key_index;
  session.KeyEncrypt = p.key_use;
  session.AlgId = p.algorithm;
  if (CryptochipSession(s.handle, &session) != 0) {
    s.profile = SIGN_PROFILE_NONE;
    return 0;
  }
  s.profile = profile;
  return 1;
}

int CSignature::CurrentProfile() { return State().profile; }

// --- Signing and verifying --------------------------------------------------

int CSignature::File(const unsigned char* signature_md5,
                     unsigned char* signature_crypt, int signatureLen) {
  if (signature_md5 == nullptr || signature_crypt == nullptr) return 0;
  // Two bytes go ahead of the hash, so 126 is the most that fits. For a 16-byte MD5 the block is
  // 0, 16, the digest in bytes 2 to 17, then zeros.
  if (signatureLen < 1 || signatureLen > SIGNATURE_BLOCK_SIZE - 2) return 0;
  unsigned char block[SIGNATURE_BLOCK_SIZE] = {};
  block[1] = 16;
  memcpy(block + 2, signature_md5, signatureLen);
  return SessionOperation(true, SIGN_PROFILE_FILE_SIGN, 0, block, sizeof(block),
                          signature_crypt, SIGNATURE_BLOCK_SIZE, 1);
}

int CSignature::FileAny(const unsigned char* data,
                        unsigned char* signature_crypt, int dataLen) {
  if (data == nullptr || signature_crypt == nullptr) return 0;
  // The data is set at the end of the block with zeros ahead of it: 20 bytes land in bytes 108 to
  // 127. RSA needs a number below the modulus, which a clear top bit ensures for a full 128-byte
  // input; shorter inputs are held to the same check.
  if (dataLen < 1 || dataLen > SIGNATURE_BLOCK_SIZE || data[0] >= 0x80) return 0;
  unsigned char block[SIGNATURE_BLOCK_SIZE] = {};
  memcpy(block + SIGNATURE_BLOCK_SIZE - dataLen, data, dataLen);
  return SessionOperation(true, SIGN_PROFILE_FILE_SIGN, 0, block, sizeof(block),
                          signature_crypt, SIGNATURE_BLOCK_SIZE, 0);
}

int CSignature::FileEAD(const unsigned char* signature_md5,
                        char* signature_crypt, int signatureLen) {
  if (signature_md5 == nullptr || signature_crypt == nullptr) return 0;
  // Here the input is a ready 128-byte block that is read in full, and signatureLen is the room in
  // signature_crypt. Exactly 256 digits are written, with no terminator.
  if (signature_md5[0] >= 0x80 || signatureLen < SIGNATURE_HEX_SIZE) return 0;
  memset(signature_crypt, 0, SIGNATURE_HEX_SIZE);
  unsigned char result[SIGNATURE_BLOCK_SIZE];
  if (!SessionOperation(true, SIGN_PROFILE_FILE_SIGN, 0, signature_md5,
                        SIGNATURE_BLOCK_SIZE, result, sizeof(result), 0))
    return 0;
  return StreamHextoASCII(result, signature_crypt, sizeof(result));
}

int CSignature::FileCFe(const unsigned char* signature_sha1,
                        char* signature_crypt, int signatureLen) {
  static const unsigned char kSha1DigestInfo[15] = {
      0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
      0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
  if (signature_sha1 == nullptr || signature_crypt == nullptr) return 0;
  const int n = signatureLen;
  // n is the length of the hash. One byte, 110 - n filler bytes, a zero, 15 DigestInfo bytes, the
  // hash and a final zero make 128 for each n allowed. With a 20-byte SHA-1 the filler is bytes 1
  // to 90, the zero is byte 91, DigestInfo takes 92 to 106 and the hash 107 to 126.
  if (n < 1 || n > 110 || signature_sha1[0] >= 0x80) return 0;
  unsigned char block[SIGNATURE_BLOCK_SIZE] = {};
  block[0] = 0x01;
  memset(block + 1, 0xFF, 110 - n);
  block[111 - n] = 0x00;
  memcpy(block + 112 - n, kSha1DigestInfo, sizeof(kSha1DigestInfo));
  memcpy(block + 127 - n, signature_sha1, n);
  block[127] = 0x00;
  unsigned char result[SIGNATURE_BLOCK_SIZE];
  // The extra byte ends the text, because StreamHexToBase64 writes no terminator.
  memset(signature_crypt, 0, SIGNATURE_BASE64_SIZE + 1);
  if (!SessionOperation(true, SIGN_PROFILE_FILE_SIGN, 0, block, sizeof(block),
                        result, sizeof(result), 0))
    return 0;
  return StreamHexToBase64(result, signature_crypt, sizeof(result));
}

// Gives back the whole block recovered with the public key and compares nothing: 1 means that the
// chip did the operation, not that the signature matches. The caller has to compare the block with
// the expected one; the same holds for Verify_Document.
int CSignature::Verify_File(const unsigned char* signature_crypt,
                            unsigned char* signature_md5) {
  if (signature_crypt == nullptr || signature_md5 == nullptr) return 0;
  return SessionOperation(false, SIGN_PROFILE_FILE_VERIFY, 0, signature_crypt,
                          SIGNATURE_BLOCK_SIZE, signature_md5,
                          SIGNATURE_BLOCK_SIZE, 0);
}

int CSignature::Document(const unsigned char* signature_doc,
                         unsigned char* signature_crypt) {
  if (signature_doc == nullptr || signature_crypt == nullptr) return 0;
  // No padding is added: signature_doc must hold a full block of SIGNATURE_DOC_BLOCK_SIZE bytes,
  // with the top bit of its first byte clear.
  if (signature_doc[0] >= 0x80) return 0;
  return SessionOperation(true, SIGN_PROFILE_DOC_SIGN, 0, signature_doc,
                          SIGNATURE_DOC_BLOCK_SIZE, signature_crypt,
                          SIGNATURE_DOC_BLOCK_SIZE, 0);
}

int CSignature::Verify_Document(const unsigned char* signature_crypt,
                                unsigned char* signature_doc) {
  if (signature_crypt == nullptr || signature_doc == nullptr) return 0;
  return SessionOperation(false, SIGN_PROFILE_DOC_VERIFY, 0, signature_crypt,
                          SIGNATURE_DOC_BLOCK_SIZE, signature_doc,
                          SIGNATURE_DOC_BLOCK_SIZE, 0);
}

// Digest_algo is a session profile number, not a chip algorithm: Session looks the algorithm up in
// the table. The call therefore replaces the selected profile.
int CSignature::Digest(const unsigned char* Dig_buf, int Dig_buf_size,
                       unsigned char* Hash, int Hash_size,
                       unsigned char Digest_algo) {
  if (Dig_buf == nullptr || Hash == nullptr) return 0;
  if (Fail() || !Session(Digest_algo)) return 0;
  CRYPTOCHIP_PACKAGE package = {};
  package.SourceLen = Dig_buf_size;
  package.Source = const_cast<unsigned char*>(Dig_buf);
  package.DestLen = Hash_size;
  package.Dest = Hash;
  return CryptochipDigest(State().handle, &package) == 0 ? 1 : 0;
}

// Asks for 32 bytes, so buffer must have that room. It selects no session, and the current profile
// stays unless Fail resets the chip.
int CSignature::Random(unsigned char* buffer) {
  if (buffer == nullptr || Fail()) return 0;
  CRYPTOCHIP_PACKAGE package = {};
  package.DestLen = 32;
  package.Dest = buffer;
  return CryptochipRandom(State().handle, &package) == 0 ? 1 : 0;
}

// --- Keys -------------------------------------------------------------------

int CSignature::Export_File_Key(RSA_KEY* key) {
  return ExportKey(kGroupFile, SIGNATURE_BLOCK_SIZE, SIGNATURE_BLOCK_SIZE, key);
}

int CSignature::Export_Document_Key(RSA_KEY* key) {
  return ExportKey(kGroupDocument, kDocKeyModulusSize, kKeyExponentTextBytes,
                   key);
}

int CSignature::Export_MIL_MIT_Key(char* buffer) {
  if (buffer == nullptr || Fail()) return 0;
  return ReadKeyText(kKeyTypeIntervention, kGroupIntervention, 1, buffer);
}

int CSignature::Read_Fisco_Key(char* buffer, unsigned char index) {
  if (buffer == nullptr || Fail()) return 0;
  return ReadKeyText(kKeyTypeOther, kGroupFisco, index, buffer);
}

// Appends with strcat, so buffer must already hold a terminated text, with room behind it for up
// to kFiscoSlots key texts. The walk ends at the first slot that cannot be read, so a key behind a
// gap is not exported.
int CSignature::Export_Fisco_Key(char* buffer) {
  if (buffer == nullptr) return 0;
  int read = 0;
  for (int slot = 1; slot <= kFiscoSlots; ++slot) {
    char text[SIGNATURE_KEY_TEXT_SIZE];
    if (!Read_Fisco_Key(text, static_cast<unsigned char>(slot))) break;
    strcat(buffer, text);
    ++read;
  }
  return read > 0 ? 1 : 0;
}

// Returns 0 when the key is stored, 1 when no session or slot is to be had, and -1 for a refused
// key or a failing chip. The slot is looked for before the arguments are checked, so a chip
// without a free slot gives 1 even for a null module.
int CSignature::Program_Fisco_Key(const char* module, unsigned module_size,
                                  const char* expoent, unsigned expoent_size) {
  const int kRefused = -1;
  const int kNoSlot = 1;
  if (Fail()) return kRefused;
  if (!Session(SIGN_PROFILE_NONE)) return kNoSlot;
  int free_slot = 0;
  for (int slot = 1; slot <= kFiscoSlots && free_slot == 0; ++slot) {
    char text[SIGNATURE_KEY_TEXT_SIZE];
    // A slot counts as free when its key cannot be read. Taking the lowest one fills the slots in
    // a row, which Export_Fisco_Key relies on.
    if (!Read_Fisco_Key(text, static_cast<unsigned char>(slot))) free_slot = slot;
  }
  if (free_slot == 0) return kNoSlot;
  if (module == nullptr || expoent == nullptr) return kRefused;
  // Together the two tests allow exactly 256 digits, which become the 128 modulus bytes.
  if (module_size < SIGNATURE_HEX_SIZE || module_size > SIGNATURE_HEX_SIZE)
    return kRefused;
  if ((expoent_size & 6u) != 0 || expoent_size > SIGNATURE_HEX_SIZE)
    return kRefused;
  unsigned char modulus[SIGNATURE_BLOCK_SIZE] = {};
  unsigned char exponent[SIGNATURE_BLOCK_SIZE] = {};
  if (StreamASCIItoHex(module, modulus, module_size) != 1) return kRefused;
  if (StreamASCIItoHex(expoent, exponent, expoent_size) != 1) return kRefused;
  CRYPTOCHIP_KEY key = {};
  key.KeyType = kKeyTypeOther;
  key.KeyGroup = kGroupFisco;
  key.KeyIndex = static_cast<uint8_t>(free_slot);
  key.ModuleLen = static_cast<int>(module_size / 2);
  key.Module = modulus;
  key.ExpoentLen = static_cast<int>(expoent_size / 2);
  key.Expoent = exponent;
  key.PrivRead = key.PrivWrite = key.PrivExecute = key.PrivDelete = 0xFF;
  return CryptochipPutKey(State().handle, &key) == 0 ? 0 : kRefused;
}

int CSignature::Read_Dll_PubKey(char* buffer, int size) {
  // A key text takes 266 characters and a terminator, which 270 bytes can hold.
  if (buffer == nullptr || size < 270 || Fail()) return 0;
  return ReadKeyText(kKeyTypeOther, kGroupDriver, 1, buffer);
}

int CSignature::GetId(int id, char* buf, int bufsize) {
  // A name or version that fills its 20 characters needs 21 bytes with its terminator. The serial
  // number takes 16 digits and is ended by the cleared buffer.
  if (buf == nullptr || bufsize <= 20 || id < 0 || id > 2) return 0;
  if (Fail()) return 0;
  CRYPTOCHIP_ID chip = {};
  if (CryptochipGetId(State().handle, &chip) != 0) return 0;
  memset(buf, 0, bufsize);
  if (id == 1) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 8; ++i) {
      unsigned char b = static_cast<unsigned char>(chip.m_SerialNumber[i]);
      buf[2 * i] = kDigits[b >> 4];
      buf[2 * i + 1] = kDigits[b & 0x0F];
    }
    return 1;
  }
  const char* field = id == 0 ? chip.m_ChipName : chip.m_FirmwareVersion;
  FieldText(reinterpret_cast<const unsigned char*>(field), 20, buf);
  return 1;
}

// Unlike the 1 or 0 of the signing methods, this and DecryptDLL return the number of bytes written
// to outbuf, or a negative code.
int CSignature::EncryptDLL(const char* inbuf, int insize, char* outbuf,
                           int outsize) {
  return DriverOperation(true, SIGN_PROFILE_DLL_ENCRYPT, inbuf, insize, outbuf,
                         outsize);
}

int CSignature::DecryptDLL(const char* inbuf, int insize, char* outbuf,
                           int outsize) {
  return DriverOperation(false, SIGN_PROFILE_DLL_DECRYPT, inbuf, insize, outbuf,
                         outsize);
}

// --- Text conversions -------------------------------------------------------

int CSignature::StreamASCIItoHex(const char* StrIn, unsigned char* StrOut,
                                 int Size) {
  if (StrIn == nullptr || StrOut == nullptr) return 0;
  // Each pair of digits gives one byte: 4A becomes 4 * 16 + 10 = 74. A last single digit is
  // skipped, so a Size of 5 gives 2 bytes. Bytes converted before a bad digit stay in StrOut.
  for (int i = 0; i + 1 < Size; i += 2) {
    // A short text ends at its terminator: nothing past it is read.
    int high = HexDigitValue(StrIn[i]);
    if (high < 0) return 0;
    int low = HexDigitValue(StrIn[i + 1]);
    if (low < 0) return 0;
    StrOut[i / 2] = static_cast<unsigned char>((high << 4) + low);
  }
  return 1;
}

// Size counts input bytes, so StrOut needs twice as many characters; no terminator is added. The
// byte 74 becomes 4a, in lower case.
int CSignature::StreamHextoASCII(const unsigned char* StrIn, char* StrOut,
                                 int Size) {
  static const char kDigits[] = "0123456789abcdef";
  if (StrIn == nullptr || StrOut == nullptr) return 0;
  for (int i = 0; i < Size; ++i) {
    StrOut[2 * i] = kDigits[StrIn[i] >> 4];
    StrOut[2 * i + 1] = kDigits[StrIn[i] & 0x0F];
  }
  return 1;
}

int CSignature::StreamCmpASCIItoHex(const char* StrIn1,
                                    const unsigned char* StrIn2, int Size) {
  // Size counts characters of text: 514 of them fill the 257 local bytes. Comparing bytes and not
  // text makes upper and lower case digits equal.
  const int kMaxText = 514;
  if (StrIn1 == nullptr || StrIn2 == nullptr || Size < 0 || Size > kMaxText)
    return 0;
  unsigned char bytes[kMaxText / 2] = {};
  if (!StreamASCIItoHex(StrIn1, bytes, Size)) return 0;
  return memcmp(bytes, StrIn2, Size / 2) == 0 ? 1 : 0;
}

int CSignature::StreamHexToBase64(const unsigned char* StrIn, char* StrOut,
                                  int InSize) {
  if (StrIn == nullptr || StrOut == nullptr || InSize < 0) return 0;
  const int total_bits = InSize * 8;
  int out = 0;
  for (int bit = 0; bit < total_bits; bit += 6) {
    int value = 0;
    for (int k = 0; k < 6; ++k) {
      int b = bit + k;
      // Bits past the input count as 0 and fill up the last group. 128 bytes are 1024 bits: 170
      // groups use 1020, and the last 4 bits with two zeros make character 171.
      int set = b < total_bits ? (StrIn[b / 8] >> (7 - b % 8)) & 1 : 0;
      value = (value << 1) | set;
    }
    StrOut[out++] = kBase64Alphabet[value];
  }
  // 128 is 3 * 42 + 2, a length whose base64 padding is exactly one equals sign. No terminator
  // follows it.
  StrOut[out] = '=';
  return 1;
}
