/*
 * Signs, checks and deciphers blocks through a crypto chip, and tests the fields of deciphered
 * authorisations against the device's own data. One device handle, the selected session profile
 * and the maker's texts live in a single shared state, so Open must succeed before chip calls can
 * work. A typical call passes a fail check, selects a session profile from a table and then runs
 * one key operation; the fail check may reset the chip and drop the profile, which is why a
 * session is selected anew for each key operation. Authorisation checks turn hexadecimal text into
 * a 128-byte block, have the chip transform it, and compare fields at fixed offsets. Results are
 * mostly 1 for success and 0 for failure, but the driver-key calls and Program_Fisco_Key use their
 * own codes.
 */
#include "platform/signature.h"

#include <stdio.h>
#include <string.h>

#include "platform/device_stubs.h"

namespace {

// One session profile: what Session selects on the chip.
struct SessionProfile {
  // Key group, key index and use, and the algorithm, are copied by Session into the chip's session
  // request; the key operations take the group and index from here again for their package.
  uint8_t key_group;
  uint8_t key_index;  // 0xFF: the caller's key_index
  uint8_t key_use;
  uint8_t algorithm;
};

// Marks a profile whose slot is chosen per call: in the table only profile 6, on group 4, has it,
// so Session's key_index argument has no effect for the others.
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
// Slots are numbered from 1, so loops over them run from 1 to 5 inclusive.
const int kFiscoSlots = 5;
const int kDocKeyModulusSize = 32;
const int kKeyExponentTextBytes = 4;  // 8 hexadecimal digits in key texts

// Indexed by a 6-bit value, 0 to 63, in StreamHexToBase64.
const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The maker's texts inside its authorisations (settings, see the header).
const SignatureMakerTexts kDefaultMakerTexts = {"VQINTERV01", "VQINTERV00",
                                                "VELQUIST"};

// Deciphered intervention authorisation.
const int kMilTag = 0, kMilTagSize = 10;
// The fields lie end to end: tag 0 to 9, version 10 to 12, serial 13 to 32, CNPJ 33 to 46,
// deadline 47 to 65, CRO in two bytes at 66, command count at 68, and two-byte command codes from
// 69. Changing one width moves all the offsets after it.
const int kMilVersion = 10, kMilVersionSize = 3;
const int kMilSerial = 13, kSerialSize = 20;
const int kMilCnpj = 33, kCnpjSize = 14;
const int kMilDeadline = 47, kMilDeadlineSize = 19;
const int kMilCro = 66;
const int kMilCount = 68;
const int kMilCommands = 69;
const uint16_t kAnyCro = 0xFFFF;

// Deciphered taxpayer-change authorisation.
const int kRegName = 0, kRegNameSize = 8;
// The name ends at byte 7 and bytes 8 to 12 are not looked at. From here the fields are
// contiguous: 13 + 20 = 33, 33 + 14 = 47, and so on up to the single user-type digit at 92.
const int kRegSerial = 13;
const int kRegCnpj = 33;
const int kRegIe = 47, kRegIeSize = 20;
const int kRegIm = 67, kRegImSize = 20;
const int kRegUf = 87, kRegUfSize = 2;
const int kRegMunicipio = 89, kRegMunicipioSize = 3;
const int kRegTipoUsuario = 92;

// Deciphered authority messages.
const int kQuotaSerial = 0;
// Nine digits at 20, then two dates of 14 characters at 29 and 43, so the part of the message that
// is read ends at byte 56.
const int kQuotaCoo = 20, kQuotaCooSize = 9;
const int kQuotaStart = 29, kQuotaEnd = 43, kQuotaDateSize = 14;
// The serial's 20 bytes and the counter's 4 digits end exactly at the block's end: 104 + 20 + 4 =
// 128.
const int kRtdSerial = 104;
const int kRtdCrz = 124, kRtdCrzSize = 4;

// Shared by all callers of the service. The profile records the last session the chip accepted and
// goes back to SIGN_PROFILE_NONE whenever a session is refused, the chip is reset or the device is
// closed.
struct ServiceState {
  int handle = -1;
  int profile = SIGN_PROFILE_NONE;
  unsigned char challenge[128] = {};
  SignatureMakerTexts maker = kDefaultMakerTexts;
};

// The state is created on the first call and kept until the program ends, so the maker's texts
// survive Close and a later Open.
ServiceState& State() {
  static ServiceState state;
  return state;
}

// A chip operation on the block of the current profile's key.
int ChipOperation(bool private_key, unsigned char profile,
                  const unsigned char* in, int in_size, unsigned char* out,
                  int out_size, unsigned option) {
  // The profile is used as an index without a range check; SessionOperation calls Session first,
  // which refuses numbers beyond the table.
  const SessionProfile& p = kProfiles[profile];
  CRYPTOCHIP_PACKAGE package = {};
  package.KeyGroup = p.key_group;
  package.KeyIndex = p.key_index;
  package.SourceLen = in_size;
  package.Source = const_cast<unsigned char*>(in);
  package.DestLen = out_size;
  package.Dest = out;
  package.option = option;
  // A private-key operation maps to the chip's encrypt call and a public-key one to its decrypt
  // call, whatever the caller uses the result for.
  int rc = private_key ? CryptochipEncrypt(State().handle, &package)
                       : CryptochipDecrypt(State().handle, &package);
  return rc == 0 ? 1 : 0;
}

// Fail check, session, then one operation; the output is cleared first and
// again when the operation fails.
int SessionOperation(bool private_key, unsigned char profile,
                     unsigned char key_index, const unsigned char* in,
                     int in_size, unsigned char* out, int out_size,
                     unsigned option) {
  // The output is cleared before the input is read, so in and out must not overlap: Document,
  // Verify_File and Fisco hand over their caller's buffers directly.
  memset(out, 0, out_size);
  if (CSignature::Fail()) return 0;
  // The session has to come after the fail check, because a reset there drops the selected
  // profile, and before the operation, which relies on the key selected here.
  if (!CSignature::Session(profile, key_index)) return 0;
  if (!ChipOperation(private_key, profile, in, in_size, out, out_size, option)) {
    // A failed operation may have left partial data, and callers must not find it in the output.
    memset(out, 0, out_size);
    return 0;
  }
  return 1;
}

// Gives -1 for the terminator too, which is what stops StreamASCIItoHex at the end of a short
// text.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

// The field up to its width or its first zero byte, as a terminated text.
void FieldText(const unsigned char* field, int width, char* out) {
  // The output needs width + 1 bytes, since a field without a zero byte fills the whole width
  // before the terminator is added.
  int n = 0;
  while (n < width && field[n] != 0) {
    out[n] = static_cast<char>(field[n]);
    ++n;
  }
  out[n] = '\0';
}

// The field without its leading blanks, up to the next blank.
void TrimmedField(const unsigned char* field, int width, char* out) {
  // For a field holding "  123  45" the result is "123": the leading blanks are skipped and the
  // first blank after the text ends it. A field of blanks gives an empty text. The output needs
  // width + 1 bytes.
  int i = 0;
  while (i < width && field[i] == ' ') ++i;
  int n = 0;
  while (i < width && field[i] != ' ' && field[i] != 0) out[n++] = field[i++];
  out[n] = '\0';
}

// Three asterisks at the start are enough; the rest of the field is not looked at.
bool IsWildcard(const unsigned char* field) {
  return memcmp(field, "***", 3) == 0;
}

// Equal when the field's text (up to its width) equals the given text.
bool FieldEquals(const unsigned char* field, int width, const char* text) {
  // A null text equals nothing, so a missing serial or CNPJ can pass only through a wildcard. A
  // text shorter than the field matches only when a zero byte follows it in the field; blank
  // padding makes the two differ.
  if (text == nullptr) return false;
  return strncmp(reinterpret_cast<const char*>(field), text, width) == 0;
}

bool SerialOrWildcard(const unsigned char* field, const char* serial) {
  return IsWildcard(field) || FieldEquals(field, kSerialSize, serial);
}

// Compares exactly ten bytes without looking for a terminator, so a tag set through SetMakerTexts
// must fill all ten.
bool HasTag(const unsigned char* block, const char* tag) {
  return memcmp(block + kMilTag, tag, kMilTagSize) == 0;
}

// The count comes from the block, so it is capped before it drives the loop. Codes start at byte
// 69 and take two bytes each, which leaves room for 29 in a 128-byte block; MIL_CMD_LIST_MAX must
// not go beyond that.
void FillCommandList(const unsigned char* block, MIL_CMD_List* list) {
  memset(list, 0, sizeof(*list));
  int count = block[kMilCount];
  if (count > MIL_CMD_LIST_MAX) count = MIL_CMD_LIST_MAX;
  list->Valid = 0;
  list->Quantity = static_cast<uint8_t>(count);
  for (int i = 0; i < count; ++i) {
    const unsigned char* code = block + kMilCommands + 2 * i;
    // The high byte comes first: bytes 0x01 0x2C give 300.
    list->CMD[i] = static_cast<uint16_t>((code[0] << 8) | code[1]);
  }
}

// Callers run this before converting digits, because their conversion subtracts '0' from each byte
// without a check of its own.
bool AllDigits(const unsigned char* field, int width) {
  for (int i = 0; i < width; ++i)
    if (field[i] < '0' || field[i] > '9') return false;
  return true;
}

// Reads a public key and writes its text "<modulus>|<exponent>|".
int ReadKeyText(uint8_t key_type, uint8_t group, uint8_t index, char* buffer) {
  // Both buffers start as zeros and are converted at full width, so the text has a constant
  // length: 256 digits, a bar, 8 digits and a bar, 266 characters before the terminator.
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
  // StreamHextoASCII writes no terminator; the extra zeroed byte in each array supplies it for
  // snprintf.
  char modulus_text[SIGNATURE_HEX_SIZE + 1] = {};
  char exponent_text[2 * kKeyExponentTextBytes + 1] = {};
  CSignature::StreamHextoASCII(modulus, modulus_text, sizeof(modulus));
  CSignature::StreamHextoASCII(exponent, exponent_text, sizeof(exponent));
  // The limit is the constant and not the caller's real size, so every buffer passed in must hold
  // SIGNATURE_KEY_TEXT_SIZE bytes.
  snprintf(buffer, SIGNATURE_KEY_TEXT_SIZE, "%s|%s|", modulus_text,
           exponent_text);
  return 1;
}

// Reads key 1 of the group straight into the caller's structure. It is cleared first, so a failed
// fail check leaves zeros and a key smaller than the arrays, such as the 32-byte document modulus,
// is followed by zeros.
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
  // Results are the number of bytes written, -5 for bad arguments or a chip failure, and -12 when
  // outbuf is too small for the result.
  if (inbuf == nullptr || outbuf == nullptr || insize < 0) return -5;
  unsigned char staging[SIGNATURE_BLOCK_SIZE] = {};
  // At most 128 bytes are staged. The private-key operation then sends the whole block, with zeros
  // after a shorter input, while the public-key one sends just the staged bytes.
  int staged = insize < SIGNATURE_BLOCK_SIZE ? insize : SIGNATURE_BLOCK_SIZE;
  memcpy(staging, inbuf, staged);
  unsigned char result[2 * SIGNATURE_BLOCK_SIZE] = {};
  // The fail check and session are done here and not through SessionOperation, because the
  // result's length must be read back from the package.
  if (CSignature::Fail() || !CSignature::Session(profile)) return -5;
  const SessionProfile& p = kProfiles[profile];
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
  // The chip reports the result's length in DestLen. It is checked against the local buffer before
  // the copy, so a wild value cannot make memcpy read past it.
  int length = package.DestLen;
  if (length < 0 || length > static_cast<int>(sizeof(result))) return -5;
  if (length > outsize) return -12;
  memcpy(outbuf, result, length);
  return length;
}

// 256 hexadecimal characters into a 128-byte block.
bool HexBlock(const unsigned char* text, unsigned char* block) {
  // The text must hold 256 hexadecimal characters; a shorter one fails at its terminator.
  if (text == nullptr) return false;
  return CSignature::StreamASCIItoHex(reinterpret_cast<const char*>(text),
                                      block, SIGNATURE_HEX_SIZE) == 1;
}

bool SerialGiven(const char* serial) {
  return serial != nullptr && serial[0] != '\0';
}

}  // namespace

// --- Service ----------------------------------------------------------------

int CSignature::Open(int) {
  // Returns 1 only when both the device opens and the document signing session is accepted. When
  // just the session is refused, the handle stays open in the state. A second Open overwrites the
  // handle, so Close belongs between the two.
  ServiceState& s = State();
  s.handle = dev_open("crypto0", 3);
  if (s.handle < 0) return 0;
  memset(s.challenge, 0, sizeof(s.challenge));
  return Session(SIGN_PROFILE_DOC_SIGN);
}

int CSignature::Close() {
  dev_close(State().handle);
  State().handle = -1;
  State().profile = SIGN_PROFILE_NONE;
  return 1;
}

// Returns 0 when the chip can be used and 1 when it cannot. A bad status is answered with a reset;
// if that works, the chip counts as usable but the profile is dropped and the next operation needs
// a new session. If the reset fails too, the hardware failure is recorded and signalled.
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

// Selects a profile on the chip and records it. SIGN_PROFILE_NONE just clears the record without a
// session call, and a number above the last profile is refused. Each refusal after the fail check
// leaves the profile at none, so CurrentProfile does not report a session that was not accepted.
int CSignature::Session(unsigned char profile, unsigned char key_index) {
  ServiceState& s = State();
  if (Fail()) return 0;
  if (profile == SIGN_PROFILE_NONE) {
    s.profile = SIGN_PROFILE_NONE;
    return 1;
  }
  if (profile > SIGN_PROFILE_DLL_ENCRYPT) {
    s.profile = SIGN_PROFILE_NONE;
    return 0;
  }
  const SessionProfile& p = kProfiles[profile];
  CRYPTOCHIP_SESSION session = {};
  session.KeyGroup = p.key_group;
  // For the profile marked with kCallerIndex the caller's slot goes to the chip; for example Fisco
  // with index 3 selects key 3 of group 4.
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
  // Two bytes of the block come before the data, so at most 126 bytes fit.
  if (signatureLen < 1 || signatureLen > SIGNATURE_BLOCK_SIZE - 2) return 0;
  unsigned char block[SIGNATURE_BLOCK_SIZE] = {};
  block[1] = 16;
  memcpy(block + 2, signature_md5, signatureLen);
  return SessionOperation(true, SIGN_PROFILE_FILE_SIGN, 0, block, sizeof(block),
                          signature_crypt, SIGNATURE_BLOCK_SIZE, 1);
}

// Signs data as one big-endian number: it is set against the end of the block with zeros in front.
// A 20-byte input lands in bytes 108 to 127.
int CSignature::FileAny(const unsigned char* data,
                        unsigned char* signature_crypt, int dataLen) {
  if (data == nullptr || signature_crypt == nullptr) return 0;
  // With a full 128-byte input, data[0] is the top byte of the block. Keeping its high bit clear
  // keeps the number below a 1024-bit modulus, which an RSA operation needs.
  if (dataLen < 1 || dataLen > SIGNATURE_BLOCK_SIZE || data[0] >= 0x80) return 0;
  unsigned char block[SIGNATURE_BLOCK_SIZE] = {};
  memcpy(block + SIGNATURE_BLOCK_SIZE - dataLen, data, dataLen);
  return SessionOperation(true, SIGN_PROFILE_FILE_SIGN, 0, block, sizeof(block),
                          signature_crypt, SIGNATURE_BLOCK_SIZE, 0);
}

// Signs a ready 128-byte block without adding padding and gives the result as 256 lowercase
// hexadecimal characters. The input is read for 128 bytes whatever signatureLen says; signatureLen
// must be at least the number of characters written. No terminator is added.
int CSignature::FileEAD(const unsigned char* signature_md5,
                        char* signature_crypt, int signatureLen) {
  if (signature_md5 == nullptr || signature_crypt == nullptr) return 0;
  if (signature_md5[0] >= 0x80 || signatureLen < SIGNATURE_HEX_SIZE) return 0;
  memset(signature_crypt, 0, SIGNATURE_HEX_SIZE);
  unsigned char result[SIGNATURE_BLOCK_SIZE];
  if (!SessionOperation(true, SIGN_PROFILE_FILE_SIGN, 0, signature_md5,
                        SIGNATURE_BLOCK_SIZE, result, sizeof(result), 0))
    return 0;
  return StreamHextoASCII(result, signature_crypt, sizeof(result));
}

// Builds the padded block itself, signs it and returns the signature as Base64 text.
int CSignature::FileCFe(const unsigned char* signature_sha1,
                        char* signature_crypt, int signatureLen) {
  static const unsigned char kSha1DigestInfo[15] = {
      0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
      0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
  if (signature_sha1 == nullptr || signature_crypt == nullptr) return 0;
  const int n = signatureLen;
  if (n < 1 || n > 110 || signature_sha1[0] >= 0x80) return 0;
  unsigned char block[SIGNATURE_BLOCK_SIZE] = {};
  block[0] = 0x01;
  // The block's parts depend on n. For a 20-byte hash, byte 0 is 0x01, bytes 1 to 90 are 0xFF,
  // byte 91 is zero, the 15-byte prefix takes 92 to 106, the hash 107 to 126, and byte 127 is
  // zero. With the largest n, 110, no 0xFF bytes remain.
  memset(block + 1, 0xFF, 110 - n);
  block[111 - n] = 0x00;
  memcpy(block + 112 - n, kSha1DigestInfo, sizeof(kSha1DigestInfo));
  memcpy(block + 127 - n, signature_sha1, n);
  block[127] = 0x00;
  unsigned char result[SIGNATURE_BLOCK_SIZE];
  // StreamHexToBase64 adds no terminator, so the cleared buffer provides it. The buffer must hold
  // SIGNATURE_BASE64_SIZE + 1 bytes.
  memset(signature_crypt, 0, SIGNATURE_BASE64_SIZE + 1);
  if (!SessionOperation(true, SIGN_PROFILE_FILE_SIGN, 0, block, sizeof(block),
                        result, sizeof(result), 0))
    return 0;
  return StreamHexToBase64(result, signature_crypt, sizeof(result));
}

// A result of 1 means only that the chip did the operation. The recovered block is left in
// signature_md5, which needs room for all 128 bytes, and the caller must compare it with the
// expected one.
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
  // The high bit of the first byte must be clear for the same reason as in FileAny: the block must
  // be a smaller number than the modulus.
  if (signature_doc[0] >= 0x80) return 0;
  return SessionOperation(true, SIGN_PROFILE_DOC_SIGN, 0, signature_doc,
                          SIGNATURE_DOC_BLOCK_SIZE, signature_crypt,
                          SIGNATURE_DOC_BLOCK_SIZE, 0);
}

// Like Verify_File, it recovers the signed block and leaves the comparison to the caller.
int CSignature::Verify_Document(const unsigned char* signature_crypt,
                                unsigned char* signature_doc) {
  if (signature_crypt == nullptr || signature_doc == nullptr) return 0;
  return SessionOperation(false, SIGN_PROFILE_DOC_VERIFY, 0, signature_crypt,
                          SIGNATURE_DOC_BLOCK_SIZE, signature_doc,
                          SIGNATURE_DOC_BLOCK_SIZE, 0);
}

int CSignature::Digest(const unsigned char* Dig_buf, int Dig_buf_size,
                       unsigned char* Hash, int Hash_size,
                       unsigned char Digest_algo) {
  if (Dig_buf == nullptr || Hash == nullptr) return 0;
  // Digest_algo is a profile number handed to Session, not the chip's algorithm number; the table
  // supplies that one.
  if (Fail() || !Session(Digest_algo)) return 0;
  CRYPTOCHIP_PACKAGE package = {};
  package.SourceLen = Dig_buf_size;
  package.Source = const_cast<unsigned char*>(Dig_buf);
  package.DestLen = Hash_size;
  package.Dest = Hash;
  return CryptochipDigest(State().handle, &package) == 0 ? 1 : 0;
}

// Writes 32 bytes, so the buffer must be at least that large. No session is selected, just the
// fail check is made.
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

// Appends the keys in slot order and stops at the first slot that cannot be read, so a key after a
// gap is left out. Because the texts are appended, the buffer must already hold a terminated text,
// usually an empty one, and have room for five key texts. Returns 0 when no key was read.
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

// Writes a key into the lowest slot that has no readable key. Returns 0 when the key was stored, 1
// when no slot is free or the session could not be cleared, and -1 for the other refusals; unlike
// most methods here, 0 is success.
int CSignature::Program_Fisco_Key(const char* module, unsigned module_size,
                                  const char* expoent, unsigned expoent_size) {
  const int kRefused = -1;
  const int kNoSlot = 1;
  if (Fail()) return kRefused;
  if (!Session(SIGN_PROFILE_NONE)) return kNoSlot;
  int free_slot = 0;
  for (int slot = 1; slot <= kFiscoSlots && free_slot == 0; ++slot) {
    char text[SIGNATURE_KEY_TEXT_SIZE];
    if (!Read_Fisco_Key(text, static_cast<unsigned char>(slot))) free_slot = slot;
  }
  // The slot search comes before the argument checks, so a full set of slots gives 1 even when
  // module or expoent is null.
  if (free_slot == 0) return kNoSlot;
  if (module == nullptr || expoent == nullptr) return kRefused;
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
  // Sizes arrive as counts of hexadecimal characters and the chip wants bytes: 256 characters
  // become 128.
  key.ModuleLen = static_cast<int>(module_size / 2);
  key.Module = modulus;
  key.ExpoentLen = static_cast<int>(expoent_size / 2);
  key.Expoent = exponent;
  key.PrivRead = key.PrivWrite = key.PrivExecute = key.PrivDelete = 0xFF;
  return CryptochipPutKey(State().handle, &key) == 0 ? 0 : kRefused;
}

// Asks for more than the 267 bytes that the key text and its terminator take.
int CSignature::Read_Dll_PubKey(char* buffer, int size) {
  if (buffer == nullptr || size < 270 || Fail()) return 0;
  return ReadKeyText(kKeyTypeOther, kGroupDriver, 1, buffer);
}

int CSignature::GetId(int id, char* buf, int bufsize) {
  // The chip's texts are up to 20 characters wide, and FieldText adds a terminator, so the buffer
  // needs at least 21 bytes.
  if (buf == nullptr || bufsize <= 20 || id < 0 || id > 2) return 0;
  if (Fail()) return 0;
  CRYPTOCHIP_ID chip = {};
  if (CryptochipGetId(State().handle, &chip) != 0) return 0;
  memset(buf, 0, bufsize);
  if (id == 1) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 8; ++i) {
      // The cast stops a negative char from giving a negative index after the shift. The 8 bytes
      // become 16 uppercase digits, so 0xA7 is written as "A7".
      unsigned char b = static_cast<unsigned char>(chip.m_SerialNumber[i]);
      buf[2 * i] = kDigits[b >> 4];
      buf[2 * i + 1] = kDigits[b & 0x0F];
    }
    return 1;
  }
  // Id 0 gives the chip's name and id 2 its firmware version; id 1 was answered above.
  const char* field = id == 0 ? chip.m_ChipName : chip.m_FirmwareVersion;
  FieldText(reinterpret_cast<const unsigned char*>(field), 20, buf);
  return 1;
}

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

// --- Authorisations ---------------------------------------------------------

int CSignature::MIL_MIT(const unsigned char* signature_crypt,
                        unsigned char* signature_decrypt, unsigned a_Option) {
  if (signature_decrypt == nullptr) return 0;
  // Cleared here as well as in SessionOperation, because the fail check or a bad hexadecimal text
  // can return before that call.
  memset(signature_decrypt, 0, SIGNATURE_BLOCK_SIZE);
  if (Fail()) return 0;
  unsigned char block[SIGNATURE_BLOCK_SIZE] = {};
  if (!HexBlock(signature_crypt, block)) return 0;
  return SessionOperation(true, SIGN_PROFILE_AUTHORISATION, 0, block,
                          sizeof(block), signature_decrypt,
                          SIGNATURE_BLOCK_SIZE, a_Option);
}

// Checks an intervention authorisation field by field: tag, serial, CNPJ, CRO and deadline must
// all agree with the device. The deadline and the command list are written only once every check
// has passed.
int CSignature::Manufacturer_MIL_MIT(const unsigned char* AssinaturaDigital,
                                     RtcAbsoluteTime datahora_inicio,
                                     RtcAbsoluteTime* datahora_timeout,
                                     const char* Num_Serie, const char* CNPJ,
                                     unsigned short CRO,
                                     MIL_CMD_List* m_MIL_CMD_List,
                                     char* m_VersaoSB, unsigned a_eInterface) {
  if (datahora_timeout == nullptr || m_MIL_CMD_List == nullptr ||
      m_VersaoSB == nullptr)
    return 0;
  unsigned char b[SIGNATURE_BLOCK_SIZE];
  if (!MIL_MIT(AssinaturaDigital, b, 1)) return 0;
  const SignatureMakerTexts& maker = State().maker;
  if (!HasTag(b, a_eInterface != 0 ? maker.TagInterface : maker.TagNoInterface))
    return 0;
  // Three bytes are copied without a terminator, as soon as the tag matches, so m_VersaoSB may
  // have changed even when a later check returns 0.
  memcpy(m_VersaoSB, b + kMilVersion, kMilVersionSize);
  if (!SerialOrWildcard(b + kMilSerial, Num_Serie)) return 0;
  if (!IsWildcard(b + kMilCnpj) && !FieldEquals(b + kMilCnpj, kCnpjSize, CNPJ))
    return 0;
  // Stored high byte first, so bytes 0x00 0x07 mean CRO 7. The value 0xFFFF fits any CRO.
  uint16_t cro = static_cast<uint16_t>((b[kMilCro] << 8) | b[kMilCro + 1]);
  if (cro != kAnyCro && cro != CRO) return 0;
  char deadline_text[kMilDeadlineSize + 1];
  FieldText(b + kMilDeadline, kMilDeadlineSize, deadline_text);
  RtcAbsoluteTime deadline;
  if (!deadline.SetFromStr("DD/MM/YYYY hh:mm:ss", deadline_text)) return 0;
  // A deadline equal to datahora_inicio still passes. One whose s is zero is not compared and is
  // handed back as it is.
  if (deadline.s != 0 && deadline < datahora_inicio) return 0;
  *datahora_timeout = deadline;
  FillCommandList(b, m_MIL_CMD_List);
  return 1;
}

// Extracts just the command list and takes either of the two tags; the serial, CNPJ, CRO and
// deadline are compared only in Manufacturer_MIL_MIT. On failure the list is cleared, whereas that
// method leaves it untouched.
int CSignature::Manufacturer_MIL_CMD_List(const unsigned char* AssinaturaDigital,
                                          MIL_CMD_List* m_MIL_CMD_List) {
  if (m_MIL_CMD_List == nullptr) return 0;
  unsigned char b[SIGNATURE_BLOCK_SIZE];
  const SignatureMakerTexts& maker = State().maker;
  if (!MIL_MIT(AssinaturaDigital, b, 1) ||
      !(HasTag(b, maker.TagInterface) || HasTag(b, maker.TagNoInterface))) {
    memset(m_MIL_CMD_List, 0, sizeof(*m_MIL_CMD_List));
    return 0;
  }
  FillCommandList(b, m_MIL_CMD_List);
  return 1;
}

// Confirms a taxpayer change by matching each field with the given values. The serial may be a
// wildcard, the CNPJ may not; IE and IM are required, UF and Municipio are compared only when
// given.
int CSignature::Manufacturer_CNPJ_IE_IM(const unsigned char* AssinaturaDigital,
                                        const char* Num_Serie, const char* CNPJ,
                                        const char* IE, const char* IM,
                                        const char* UF, const char* Municipio,
                                        int TipoUsuario) {
  unsigned char b[SIGNATURE_BLOCK_SIZE];
  if (!MIL_MIT(AssinaturaDigital, b, 1)) return 0;
  if (memcmp(b + kRegName, State().maker.Name, kRegNameSize) != 0) return 0;
  if (!SerialOrWildcard(b + kRegSerial, Num_Serie)) return 0;
  if (!FieldEquals(b + kRegCnpj, kCnpjSize, CNPJ)) return 0;
  // Sized for the widest trimmed field, 20 characters plus the terminator, and reused for the
  // narrower ones.
  char field[kRegIeSize + 1];
  TrimmedField(b + kRegIe, kRegIeSize, field);
  // The whole trimmed text must match. An all-blank field becomes an empty text, so it matches an
  // empty IE but not a null one; IM works the same way.
  if (IE == nullptr || strcmp(field, IE) != 0) return 0;
  TrimmedField(b + kRegIm, kRegImSize, field);
  if (IM == nullptr || strcmp(field, IM) != 0) return 0;
  if (UF != nullptr && UF[0] != '\0') {
    TrimmedField(b + kRegUf, kRegUfSize, field);
    if (strcmp(field, UF) != 0) return 0;
  }
  if (Municipio != nullptr && Municipio[0] != '\0') {
    TrimmedField(b + kRegMunicipio, kRegMunicipioSize, field);
    if (strcmp(field, Municipio) != 0) return 0;
  }
  unsigned char tipo = b[kRegTipoUsuario];
  // The user type is one decimal digit, so a TipoUsuario outside 0 to 9 can never match.
  if (tipo < '0' || tipo > '9' || tipo - '0' != TipoUsuario) return 0;
  return 1;
}

// Applies the authority key in slot index to a 128-byte message. Success does not show that the
// key was the right one; callers look for a known serial in the result.
int CSignature::Fisco(unsigned char index, const unsigned char* signature_fisco,
                      unsigned char* signature_decrypt) {
  if (signature_fisco == nullptr || signature_decrypt == nullptr) return 0;
  return SessionOperation(false, SIGN_PROFILE_FISCO, index, signature_fisco,
                          SIGNATURE_BLOCK_SIZE, signature_decrypt,
                          SIGNATURE_BLOCK_SIZE, 0);
}

// Reads an authority message that grants a number of documents for a period. The message does not
// say which key made it, so each slot is tried until the deciphered serial is the device's own.
int CSignature::ProgramaQtDocAutorizados(const unsigned char* AssinaturaDigital,
                                         char* Num_Serie, int* a_COO,
                                         RtcAbsoluteTime* a_Data_hora_inicial,
                                         RtcAbsoluteTime* a_Data_hora_final) {
  if (!SerialGiven(Num_Serie) || a_COO == nullptr ||
      a_Data_hora_inicial == nullptr || a_Data_hora_final == nullptr)
    return 0;
  unsigned char message[SIGNATURE_BLOCK_SIZE];
  if (!HexBlock(AssinaturaDigital, message)) return 0;
  unsigned char b[SIGNATURE_BLOCK_SIZE];
  bool found = false;
  for (int slot = 1; slot <= kFiscoSlots && !found; ++slot) {
    // The loop ends at the first match, which leaves that slot's block in b for the checks that
    // follow.
    found = Fisco(static_cast<unsigned char>(slot), message, b) &&
            FieldEquals(b + kQuotaSerial, kSerialSize, Num_Serie);
  }
  if (!found) return 0;
  // Writes 20 bytes without a terminator, so Num_Serie must point to a writable buffer of at least
  // that size, not just to a short text.
  memcpy(Num_Serie, b + kQuotaSerial, kSerialSize);
  char text[kQuotaDateSize + 1];
  // The dates are parsed into copies, so a bad date or quota leaves the caller's dates and a_COO
  // unchanged.
  RtcAbsoluteTime start = *a_Data_hora_inicial, end = *a_Data_hora_final;
  FieldText(b + kQuotaStart, kQuotaDateSize, text);
  if (!start.SetFromStr("DDMMYYYYhhmmss", text)) return 0;
  FieldText(b + kQuotaEnd, kQuotaDateSize, text);
  if (!end.SetFromStr("DDMMYYYYhhmmss", text)) return 0;
  if (!AllDigits(b + kQuotaCoo, kQuotaCooSize)) return 0;
  int quota = 0;
  // Nine digits give at most 999999999, which fits a 32-bit int. The text "000000150" gives 150.
  for (int i = 0; i < kQuotaCooSize; ++i) quota = quota * 10 + (b[kQuotaCoo + i] - '0');
  *a_Data_hora_inicial = start;
  *a_Data_hora_final = end;
  *a_COO = quota;
  return 1;
}

// Tries each authority key and accepts the message when the serial and the counter both match. A
// mismatch moves on to the next slot instead of ending the search, since a wrong key merely gives
// a block that does not fit.
int CSignature::VerifyRTD(const unsigned char* rtd, const char* numSerie,
                          int crz) {
  if (!SerialGiven(numSerie)) return 0;
  unsigned char message[SIGNATURE_BLOCK_SIZE];
  if (!HexBlock(rtd, message)) return 0;
  unsigned char b[SIGNATURE_BLOCK_SIZE];
  for (int slot = 1; slot <= kFiscoSlots; ++slot) {
    if (!Fisco(static_cast<unsigned char>(slot), message, b)) continue;
    if (!FieldEquals(b + kRtdSerial, kSerialSize, numSerie)) continue;
    if (!AllDigits(b + kRtdCrz, kRtdCrzSize)) continue;
    int value = 0;
    // Four digits cover 0 to 9999; "0042" matches a crz of 42.
    for (int i = 0; i < kRtdCrzSize; ++i) value = value * 10 + (b[kRtdCrz + i] - '0');
    if (value == crz) return 1;
  }
  return 0;
}

// --- Text conversions -------------------------------------------------------

int CSignature::StreamASCIItoHex(const char* StrIn, unsigned char* StrOut,
                                 int Size) {
  // Size counts characters, not bytes. Each pair makes one byte, "1f" giving 0x1F; an odd last
  // character is ignored. On a bad character the bytes already written stay in StrOut, so callers
  // must drop the output when 0 is returned.
  if (StrIn == nullptr || StrOut == nullptr) return 0;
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

// Size counts input bytes, and twice as many characters are written, in lowercase and without a
// terminator.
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

// Returns 1 when the bytes are equal, the reverse of memcmp's convention. Size counts characters
// of the text, so half as many bytes of StrIn2 are compared; the limit of 514 matches the 257-byte
// local buffer.
int CSignature::StreamCmpASCIItoHex(const char* StrIn1,
                                    const unsigned char* StrIn2, int Size) {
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
  // Each pass takes the next six bits, high bit first, and fills up with zeros after the last
  // byte. Bytes 0x4D 0x61 give the values 19, 22 and 4, hence "TWE" and then "=".
  for (int bit = 0; bit < total_bits; bit += 6) {
    int value = 0;
    for (int k = 0; k < 6; ++k) {
      int b = bit + k;
      int set = b < total_bits ? (StrIn[b / 8] >> (7 - b % 8)) & 1 : 0;
      value = (value << 1) | set;
    }
    StrOut[out++] = kBase64Alphabet[value];
  }
  // One "=" is the padding for an input that leaves 2 over a multiple of 3, as 128 bytes do: 171
  // characters and the sign, 172 in all. No terminator follows.
  StrOut[out] = '=';
  return 1;
}

// --- Settings ---------------------------------------------------------------

void CSignature::SetMakerTexts(const SignatureMakerTexts& texts) {
  // Takes effect from the next authorisation check, as the checks read the texts from the state
  // each time.
  State().maker = texts;
}

SignatureMakerTexts CSignature::GetMakerTexts() { return State().maker; }

// Gives the built-in texts whatever is currently set; passing them to SetMakerTexts restores them.
SignatureMakerTexts CSignature::DefaultMakerTexts() { return kDefaultMakerTexts; }
