/*
 * Opens signed authorisations and messages with the chip's keys and compares the fixed-position
 * fields of the deciphered 128-byte block with what the caller knows about this printer. Maker
 * authorisations go through MIL_MIT, and their tag or name is compared before any other field is
 * believed. Authority messages are converted from hexadecimal once and then tried through Fisco
 * against slot after slot. Field positions live in the constants at the top, and the small helpers
 * there do the comparing. The maker texts are the one piece of state kept here, shared by the
 * maker checks and the settings functions.
 */
#include "platform/services/signature.h"

#include <stdio.h>
#include <string.h>

#include "platform/services/signature_session.h"

// The authorisations the chip's keys open: interventions, taxpayer changes,
// document quotas and the tax authority's messages.

namespace {

using signature_internal::FieldText;
using signature_internal::kFiscoSlots;
using signature_internal::SessionOperation;

// The maker's texts inside its authorisations (settings, see the header).
const SignatureMakerTexts kDefaultMakerTexts = {"VQINTERV01", "VQINTERV00",
                                                "VELQUIST"};

// The one changeable copy, set from the defaults on first use. Callers get a reference, so a later
// SetMakerTexts shows through it.
SignatureMakerTexts& Maker() {
  static SignatureMakerTexts maker = kDefaultMakerTexts;
  return maker;
}

// Deciphered intervention authorisation.
const int kMilTag = 0, kMilTagSize = 10;
// The fields abut: version 10 to 12, serial 13 to 32, CNPJ 33 to 46, deadline 47 to 65, CRO 66 and
// 67, count 68, then two bytes per command from 69. Changing one width shifts everything behind
// it.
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
// Serial and CNPJ sit where the intervention block has them. Bytes 8 to 12, between name and
// serial, are not compared.
const int kRegSerial = 13;
const int kRegCnpj = 33;
const int kRegIe = 47, kRegIeSize = 20;
const int kRegIm = 67, kRegImSize = 20;
const int kRegUf = 87, kRegUfSize = 2;
const int kRegMunicipio = 89, kRegMunicipioSize = 3;
const int kRegTipoUsuario = 92;

// Deciphered authority messages.
const int kQuotaSerial = 0;
const int kQuotaCoo = 20, kQuotaCooSize = 9;
const int kQuotaStart = 29, kQuotaEnd = 43, kQuotaDateSize = 14;
// Serial and CRZ fill the end of the block exactly: 104 + 20 = 124 and 124 + 4 = 128.
const int kRtdSerial = 104;
const int kRtdCrz = 124, kRtdCrzSize = 4;

// The field without its leading blanks, up to the next blank.
void TrimmedField(const unsigned char* field, int width, char* out) {
  // The output needs width + 1 bytes. A zero byte also ends the text, "  123 45" gives "123", and
  // a field of blanks gives an empty text.
  int i = 0;
  while (i < width && field[i] == ' ') ++i;
  int n = 0;
  while (i < width && field[i] != ' ' && field[i] != 0) out[n++] = field[i++];
  out[n] = '\0';
}

// Only the first three bytes decide; the rest of the field is ignored.
bool IsWildcard(const unsigned char* field) {
  return memcmp(field, "***", 3) == 0;
}

// Equal when the field's text (up to its width) equals the given text.
bool FieldEquals(const unsigned char* field, int width, const char* text) {
  if (text == nullptr) return false;
  // The field has no terminator, so the width bounds the comparison. A text shorter than the field
  // matches only if the field has a zero byte where the text ends: "ABC" does not equal "ABC"
  // padded with blanks.
  return strncmp(reinterpret_cast<const char*>(field), text, width) == 0;
}

bool SerialOrWildcard(const unsigned char* field, const char* serial) {
  return IsWildcard(field) || FieldEquals(field, kSerialSize, serial);
}

bool HasTag(const unsigned char* block, const char* tag) {
  return memcmp(block + kMilTag, tag, kMilTagSize) == 0;
}

void FillCommandList(const unsigned char* block, MIL_CMD_List* list) {
  memset(list, 0, sizeof(*list));
  int count = block[kMilCount];
  // The count byte can say up to 255. Capped at 29, the last command ends at byte 69 + 2 * 29 - 1
  // = 126, inside both the block and the CMD array.
  if (count > MIL_CMD_LIST_MAX) count = MIL_CMD_LIST_MAX;
  list->Valid = 0;
  list->Quantity = static_cast<uint8_t>(count);
  for (int i = 0; i < count; ++i) {
    const unsigned char* code = block + kMilCommands + 2 * i;
    // High byte first: 0xFF, 0x12 becomes 0xFF12.
    list->CMD[i] = static_cast<uint16_t>((code[0] << 8) | code[1]);
  }
}

bool AllDigits(const unsigned char* field, int width) {
  for (int i = 0; i < width; ++i)
    if (field[i] < '0' || field[i] > '9') return false;
  return true;
}

// 256 hexadecimal characters into a 128-byte block.
bool HexBlock(const unsigned char* text, unsigned char* block) {
  if (text == nullptr) return false;
  return CSignature::StreamASCIItoHex(reinterpret_cast<const char*>(text),
                                      block, SIGNATURE_HEX_SIZE) == 1;
}

// An empty text would equal a field that starts with a zero byte, so the authority checks turn it
// away before opening anything.
bool SerialGiven(const char* serial) {
  return serial != nullptr && serial[0] != '\0';
}

}  // namespace

// --- Authorisations ---------------------------------------------------------

int CSignature::MIL_MIT(const unsigned char* signature_crypt,
                        unsigned char* signature_decrypt, unsigned a_Option) {
  if (signature_decrypt == nullptr) return 0;
  // Cleared ahead of the chip and text checks, so those early refusals leave zeros, which match no
  // maker tag, rather than an earlier authorisation.
  memset(signature_decrypt, 0, SIGNATURE_BLOCK_SIZE);
  if (Fail()) return 0;
  unsigned char block[SIGNATURE_BLOCK_SIZE] = {};
  if (!HexBlock(signature_crypt, block)) return 0;
  return SessionOperation(true, SIGN_PROFILE_AUTHORISATION, 0, block,
                          sizeof(block), signature_decrypt,
                          SIGNATURE_BLOCK_SIZE, a_Option);
}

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
  const SignatureMakerTexts& maker = Maker();
  // Must stay ahead of the wildcard checks: only a matching tag shows that the block was opened
  // properly and that its "***" or 0xFFFF means anything.
  if (!HasTag(b, a_eInterface != 0 ? maker.TagInterface : maker.TagNoInterface))
    return 0;
  // Written before the remaining checks, so the caller's version may have changed even when the
  // answer is 0.
  memcpy(m_VersaoSB, b + kMilVersion, kMilVersionSize);
  if (!SerialOrWildcard(b + kMilSerial, Num_Serie)) return 0;
  if (!IsWildcard(b + kMilCnpj) && !FieldEquals(b + kMilCnpj, kCnpjSize, CNPJ))
    return 0;
  // Big-endian: 0x01, 0x2C is CRO 300.
  uint16_t cro = static_cast<uint16_t>((b[kMilCro] << 8) | b[kMilCro + 1]);
  if (cro != kAnyCro && cro != CRO) return 0;
  char deadline_text[kMilDeadlineSize + 1];
  FieldText(b + kMilDeadline, kMilDeadlineSize, deadline_text);
  RtcAbsoluteTime deadline;
  if (!deadline.SetFromStr("DD/MM/YYYY hh:mm:ss", deadline_text)) return 0;
  // A deadline equal to the start is still accepted. The deadline and command list are handed out
  // only past this point, so a refusal leaves both untouched.
  if (deadline.s != 0 && deadline < datahora_inicio) return 0;
  *datahora_timeout = deadline;
  FillCommandList(b, m_MIL_CMD_List);
  return 1;
}

int CSignature::Manufacturer_MIL_CMD_List(const unsigned char* AssinaturaDigital,
                                          MIL_CMD_List* m_MIL_CMD_List) {
  if (m_MIL_CMD_List == nullptr) return 0;
  unsigned char b[SIGNATURE_BLOCK_SIZE];
  const SignatureMakerTexts& maker = Maker();
  // No interface is given here, so either tag will do. Serial, CNPJ, CRO and deadline are not
  // compared.
  if (!MIL_MIT(AssinaturaDigital, b, 1) ||
      !(HasTag(b, maker.TagInterface) || HasTag(b, maker.TagNoInterface))) {
    memset(m_MIL_CMD_List, 0, sizeof(*m_MIL_CMD_List));
    return 0;
  }
  FillCommandList(b, m_MIL_CMD_List);
  return 1;
}

int CSignature::Manufacturer_CNPJ_IE_IM(const unsigned char* AssinaturaDigital,
                                        const char* Num_Serie, const char* CNPJ,
                                        const char* IE, const char* IM,
                                        const char* UF, const char* Municipio,
                                        int TipoUsuario) {
  unsigned char b[SIGNATURE_BLOCK_SIZE];
  if (!MIL_MIT(AssinaturaDigital, b, 1)) return 0;
  if (memcmp(b + kRegName, Maker().Name, kRegNameSize) != 0) return 0;
  if (!SerialOrWildcard(b + kRegSerial, Num_Serie)) return 0;
  // Unlike the intervention check, no wildcard is accepted for the CNPJ.
  if (!FieldEquals(b + kRegCnpj, kCnpjSize, CNPJ)) return 0;
  // Reused for IE, IM, UF and Municipio; 21 bytes hold the widest of them, 20 characters, with its
  // terminator.
  char field[kRegIeSize + 1];
  TrimmedField(b + kRegIe, kRegIeSize, field);
  // Compares whole texts after trimming, so blank padding does not matter but a longer IE fails. A
  // blank field matches an empty IE.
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
  // One ASCII digit: '2' matches TipoUsuario 2, and values outside 0 to 9 never match.
  if (tipo < '0' || tipo > '9' || tipo - '0' != TipoUsuario) return 0;
  return 1;
}

int CSignature::Fisco(unsigned char index, const unsigned char* signature_fisco,
                      unsigned char* signature_decrypt) {
  if (signature_fisco == nullptr || signature_decrypt == nullptr) return 0;
  return SessionOperation(false, SIGN_PROFILE_FISCO, index, signature_fisco,
                          SIGNATURE_BLOCK_SIZE, signature_decrypt,
                          SIGNATURE_BLOCK_SIZE, 0);
}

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
  // Stops at the first match, so b still holds the matching slot's block for the fields read
  // below.
  for (int slot = 1; slot <= kFiscoSlots && !found; ++slot) {
    found = Fisco(static_cast<unsigned char>(slot), message, b) &&
            FieldEquals(b + kQuotaSerial, kSerialSize, Num_Serie);
  }
  if (!found) return 0;
  // Writes 20 bytes without adding a terminator, so the caller's buffer needs that room. It
  // happens before the dates and quota are checked.
  memcpy(Num_Serie, b + kQuotaSerial, kSerialSize);
  char text[kQuotaDateSize + 1];
  // Working copies: the caller's dates and quota change together, and only after every field has
  // been accepted.
  RtcAbsoluteTime start = *a_Data_hora_inicial, end = *a_Data_hora_final;
  FieldText(b + kQuotaStart, kQuotaDateSize, text);
  if (!start.SetFromStr("DDMMYYYYhhmmss", text)) return 0;
  FieldText(b + kQuotaEnd, kQuotaDateSize, text);
  if (!end.SetFromStr("DDMMYYYYhhmmss", text)) return 0;
  // Any other character would enter the sum below as its code minus '0'. Nine digits give at most
  // 999,999,999, which fits a 32-bit int; "000001500" gives 1500.
  if (!AllDigits(b + kQuotaCoo, kQuotaCooSize)) return 0;
  int quota = 0;
  for (int i = 0; i < kQuotaCooSize; ++i) quota = quota * 10 + (b[kQuotaCoo + i] - '0');
  *a_Data_hora_inicial = start;
  *a_Data_hora_final = end;
  *a_COO = quota;
  return 1;
}

int CSignature::VerifyRTD(const unsigned char* rtd, const char* numSerie,
                          int crz) {
  if (!SerialGiven(numSerie)) return 0;
  unsigned char message[SIGNATURE_BLOCK_SIZE];
  if (!HexBlock(rtd, message)) return 0;
  unsigned char b[SIGNATURE_BLOCK_SIZE];
  for (int slot = 1; slot <= kFiscoSlots; ++slot) {
    // A slot that fails to open, or whose block fails any check, only passes the turn to the next
    // slot; 0 comes after the last one.
    if (!Fisco(static_cast<unsigned char>(slot), message, b)) continue;
    if (!FieldEquals(b + kRtdSerial, kSerialSize, numSerie)) continue;
    if (!AllDigits(b + kRtdCrz, kRtdCrzSize)) continue;
    int value = 0;
    for (int i = 0; i < kRtdCrzSize; ++i) value = value * 10 + (b[kRtdCrz + i] - '0');
    // Four digits, so "0042" matches 42, and a crz above 9999 or below 0 cannot match.
    if (value == crz) return 1;
  }
  return 0;
}

// --- Settings ---------------------------------------------------------------

void CSignature::SetMakerTexts(const SignatureMakerTexts& texts) {
  // Takes effect from the next check. Tags are compared over 10 bytes and the name over 8, so a
  // shorter text has its terminator and the bytes after it compared too.
  Maker() = texts;
}

SignatureMakerTexts CSignature::GetMakerTexts() { return Maker(); }

SignatureMakerTexts CSignature::DefaultMakerTexts() { return kDefaultMakerTexts; }
