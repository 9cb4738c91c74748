/*
 * Turns the parameter bytes of one command frame into typed values and tests the frame's checksum
 * and parameter count. Typed readers go through ReadField, which collects one field into the
 * shared work area par, and the digit-only ones through ReadDigits on top of it;
 * GetParameterBYTEPAR and GetParameterBYTE copy straight from m_CmdBuffer instead. Each ReadField
 * call overwrites par, so a reader converts or copies its field out before returning. The buffers,
 * m_CmdLength and m_Checksum must be in place before Validate, whose result CheckNoParameters
 * relies on.
 */
#include "commands/command_data.h"

#include <stdio.h>
#include <string.h>

#include <type_traits>

#include "foundation/big_int.h"
#include "foundation/c_conversions.h"
#include "foundation/financial.h"

static_assert(std::is_trivially_copyable<CommandDataFisco>::value,
              "frames are copied byte for byte");
static_assert(std::is_trivially_copyable<SSitTributaria>::value,
              "tax situations are copied byte for byte");

namespace {

constexpr unsigned char kSeparator = '|';
constexpr unsigned char kDelete = 0x7F;
constexpr int32_t kCodeUnknown = -2;
// The longest decimal text GetParameterFINANCIAL builds, terminator excluded.
constexpr int kMaxFinancialText = 99;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The parameter is unsigned, so bytes from 0x80 up count as text; as a signed char they would
// compare below 0x20 and be refused.
bool IsTextByte(unsigned char c) { return c >= 0x20 && c != kSeparator && c != kDelete; }

// The value of up to `count` digits at `text`, stopping at its terminator.
int DigitsValue(const unsigned char* text, int count) {
  int value = 0;
  for (int i = 0; i < count && IsDigit(text[i]); ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

CommandData::CommandData()
    : m_CmdManager(nullptr),
      m_Protocol(PROT_ESC_FISCO),
      m_Cmd(static_cast<EEscCmd>(kCodeUnknown)),
      m_CmdIsOK(0) {}

CommandDataFisco::CommandDataFisco() : m_Checksum(0), m_CmdLength(0) {
  memset(m_CtrlBuffer, 0, sizeof(m_CtrlBuffer));
  memset(m_CmdBuffer, 0, sizeof(m_CmdBuffer));
  memset(par, 0, sizeof(par));
}

EEscCmd CommandDataFisco::DecodeCommandCode() const {
  return static_cast<EEscCmd>(
      host_frame::DecodeCode(m_CtrlBuffer[host_frame::kCode], m_CtrlBuffer[host_frame::kExtension]));
}

uint32_t CommandDataFisco::ParameterLength() const {
  // The raw length may exceed the buffer, so loops and sums over the parameter bytes take their
  // bound from here and not from m_CmdLength.
  return m_CmdLength < kMaxParameterBytes ? m_CmdLength : kMaxParameterBytes;
}

uint8_t CommandDataFisco::Sum() const {
  // Starts at the sequence byte, leaving out the SOH, and hands the partial sum to the second call
  // as its starting value.
  const uint8_t control = host_frame::SumBytes(m_CtrlBuffer + host_frame::kSequence,
                                               host_frame::kControlBytes - host_frame::kSequence);
  return host_frame::SumBytes(m_CmdBuffer, ParameterLength(), control);
}

// The result is a snapshot: changing a buffer, the length or the checksum afterwards leaves
// m_CmdIsOK stale until the next call.
void CommandDataFisco::Validate() { m_CmdIsOK = Sum() == m_Checksum ? 1 : 0; }

void CommandDataFisco::RecalculateChecksum() { m_Checksum = Sum(); }

void CommandDataFisco::SetCommandLength(const unsigned char* ctrl) {
  m_CmdLength = host_frame::ParameterCount(ctrl);
}

int CommandDataFisco::GetCmdSeq() const { return m_CtrlBuffer[host_frame::kSequence]; }

int CommandDataFisco::GetCountParameter() const {
  uint32_t length = ParameterLength();
  int count = 0;
  for (uint32_t i = 0; i < length; ++i) {
    // Separators are counted, not fields: "12|34" gives 1, although ReadField can still deliver
    // "34" as field 1.
    if (m_CmdBuffer[i] == kSeparator) ++count;
  }
  return count;
}

BOOL CommandDataFisco::CheckQtParameters(int iQtParameters, EErrorType* eError) const {
  int count = GetCountParameter();
  if (count == iQtParameters) {
    *eError = ERR_NO_ERROR;
    return 1;
  }
  *eError = count > iQtParameters ? ERR_PAR_EXCESSO_PARAMETROS : ERR_PAR_FALTA_PARAMETROS;
  return 0;
}

BOOL CommandDataFisco::CheckNoParameters(EErrorType* eError) const {
  // The checksum is tested first because a parameter count taken from a damaged frame would mean
  // nothing.
  if (m_CmdIsOK == 0) {
    *eError = ERR_PRT_CHECKSUM_INVALIDO;
    return 0;
  }
  return CheckQtParameters(0, eError);
}

double CommandDataFisco::IntToDouble(int64_t iNum, int iCasas) {
  if (iCasas < 1 || iCasas > 6) return static_cast<double>(iNum);
  double divisor = 1;
  for (int i = 0; i < iCasas; ++i) divisor *= 10;
  return static_cast<double>(iNum) / divisor;
}

BOOL CommandDataFisco::ReadField(int index, int iMinLength, int iMaxLength, int* length) {
  // Clearing the whole area terminates whatever is collected next, which the text conversions,
  // DigitsValue and the look at par[1] in GetParameterSitTributaria depend on.
  memset(par, 0, sizeof(par));
  const int capacity = static_cast<int>(sizeof(par)) - 1;  // room for the terminator
  uint32_t total = ParameterLength();
  int field = 0;
  int k = 0;
  // For index 1 in "12|345|" the first separator raises field to 1, then 3, 4 and 5 are stored,
  // and the second separator ends the loop with k at 3.
  for (uint32_t i = 0; i < total; ++i) {
    unsigned char c = m_CmdBuffer[i];
    if (c == kSeparator) {
      ++field;
      if (field > index) break;
    } else if (field == index && k <= iMaxLength) {
      // One byte more than the maximum is counted to tell an overlong field.
      if (k < capacity) par[k] = c;
      ++k;
    }
  }
  if (k > iMaxLength) return 0;
  if (k > capacity) return 0;  // a separator-less area of 1024 bytes
  // With iMinLength 0 an empty field passes, so callers must cope with a length of 0.
  if (iMinLength > 0 && k < iMinLength) return 0;
  *length = k;
  return 1;
}

BOOL CommandDataFisco::ReadDigits(int index, int iMinLength, int iMaxLength, int* length) {
  if (!ReadField(index, iMinLength, iMaxLength, length)) return 0;
  // An empty field has nothing to reject and passes; the conversions then see an empty string.
  for (int i = 0; i < *length; ++i) {
    if (!IsDigit(par[i])) return 0;
  }
  return 1;
}

BOOL CommandDataFisco::GetParameter(unsigned char* ret, int* retLen, int index,
                                    int iMinLength, int iMaxLength) {
  ret[0] = 0;
  int length = 0;
  if (!ReadField(index, iMinLength, iMaxLength, &length)) return 0;
  // Copies by length, not as a C string, because a field may itself contain zero bytes.
  memcpy(ret, par, static_cast<size_t>(length));
  ret[length] = 0;
  if (retLen != nullptr) *retLen = length;
  return 1;
}

BOOL CommandDataFisco::GetParameterINTEGER(int* num, int index, int iMinLength,
                                           int iMaxLength) {
  int length = 0;
  if (!ReadDigits(index, iMinLength, iMaxLength, &length)) return 0;
  *num = velqara::Atoi32(reinterpret_cast<const char*>(par));
  return 1;
}

BOOL CommandDataFisco::GetParameterUINT32(uint32_t* num, int index, int iMinLength,
                                          int iMaxLength) {
  int length = 0;
  if (!ReadDigits(index, iMinLength, iMaxLength, &length)) return 0;
  *num = static_cast<uint32_t>(velqara::Atoi32(reinterpret_cast<const char*>(par)));
  return 1;
}

// The result has three states, so testing it for non-zero would take the failure value -1 for
// success. A field "0" returns 1 with *num 0, while an empty field returns 0 with *num 0.
int CommandDataFisco::GetParameterBOOLEAN(int* num, int index, int iMinLength) {
  int length = 0;
  if (!ReadField(index, iMinLength, 1, &length)) return -1;
  if (length == 0) {
    *num = 0;
    return 0;
  }
  if (par[0] != '0' && par[0] != '1') return -1;
  *num = par[0] - '0';
  return 1;
}

BOOL CommandDataFisco::GetParameterDOUBLE(double* val, int index, int iMinLength,
                                          int iMaxLength, int iCasasDec) {
  int length = 0;
  if (!ReadDigits(index, iMinLength, iMaxLength, &length)) return 0;
  int64_t number = velqara::Atoi32(reinterpret_cast<const char*>(par));
  *val = IntToDouble(number, iCasasDec);
  return 1;
}

BOOL CommandDataFisco::GetParameterFINANCIAL(Financial* value, int index, int iMinLength,
                                             int iMaxLength, int iCasasDec) {
  int length = 0;
  if (!ReadDigits(index, iMinLength, iMaxLength, &length)) return 0;
  const char* digits = reinterpret_cast<const char*>(par);
  if (iCasasDec <= 0) {
    *value = digits;
    return 1;
  }
  // Digits, zero-padded on the left to at least iCasasDec, with a ',' in
  // front of the last iCasasDec of them.
  int width = length > iCasasDec ? length : iCasasDec;
  // The extra 1 is the comma, so at most 98 digits fit and the terminator lands on the last byte
  // of text at the latest.
  if (width + 1 > kMaxFinancialText) return 0;
  char text[kMaxFinancialText + 1];
  int padding = width - length;
  memset(text, '0', static_cast<size_t>(padding));
  memcpy(text + padding, digits, static_cast<size_t>(length));
  int whole = width - iCasasDec;
  // Source and destination overlap by all but one byte, hence memmove; the shift opens the gap for
  // the comma.
  memmove(text + whole + 1, text + whole, static_cast<size_t>(iCasasDec));
  text[whole] = ',';
  text[width + 1] = 0;
  *value = text;
  return 1;
}

BOOL CommandDataFisco::GetParameterBIGINT(BigInt* value, int index, int iMinLength,
                                          int iMaxLength) {
  int length = 0;
  if (!ReadDigits(index, iMinLength, iMaxLength, &length)) return 0;
  *value = reinterpret_cast<const char*>(par);
  return 1;
}

BOOL CommandDataFisco::GetParameterDATETIME(RtcAbsoluteTime* value, int index,
                                            int iMinLength, int iMaxLength, char iTipo) {
  RtcCalendar calendar;
  // Loading the current value first is what preserves the half that is not being read.
  calendar = *value;
  int length = 0;
  if (!ReadDigits(index, iMinLength, iMaxLength, &length)) return 0;
  if (iTipo == 'D') {
    // When iMinLength is above 0 a short date goes on to the conversion, where missing digits
    // count as nothing: "0102" yields day 1, month 2, year 0, and IsValid decides.
    if (length <= 7 && iMinLength == 0) return 1;
    // "25122023" splits into day 25, month 12 and year 2023; the weekday passed is the one already
    // held.
    calendar.setDate(static_cast<unsigned char>(DigitsValue(par, 2)), calendar.day_of_week,
                     static_cast<unsigned char>(DigitsValue(par + 2, 2)),
                     static_cast<unsigned short>(DigitsValue(par + 4, 4)));
  } else if (iTipo == 'H') {
    if (length <= 5 && iMinLength == 0) return 1;
    // The arguments run from seconds to hours, the reverse of the text: "134501" passes 1, 45, 13.
    calendar.setTime(static_cast<unsigned char>(DigitsValue(par + 4, 2)),
                     static_cast<unsigned char>(DigitsValue(par + 2, 2)),
                     static_cast<unsigned char>(DigitsValue(par, 2)));
  }
  // The check works on the local copy, so *value is assigned only after it passes. Any other iTipo
  // changes nothing and reaches this point with the original moment.
  if (!calendar.IsValid()) return 0;
  *value = calendar;
  return 1;
}

BOOL CommandDataFisco::GetParameterSitTributaria(SSitTributaria* value, int index) {
  int length = 0;
  if (!ReadField(index, 2, 4, &length)) return 0;
  const unsigned char first = par[0];
  int start;
  if (first == 'F' || first == 'I' || first == 'N') {
    value->m_cTipo[0] = static_cast<char>(first);
    // The minimum length of 2 guarantees a second byte here. After "S" or "T" a second letter is
    // not accepted and fails the digit test below.
    if (par[1] == 'S') {
      value->m_cTipo[1] = 'S';
      value->m_cTipo[2] = 0;
      start = 2;
    } else {
      value->m_cTipo[1] = 0;
      start = 1;
    }
  } else if (first == 'S' || first == 'T') {
    value->m_cTipo[0] = static_cast<char>(first);
    value->m_cTipo[1] = 0;
    start = 1;
  } else {
    return 0;
  }
  int indice = 0;
  // At most three digits remain after the type letter, so indice cannot overflow. "FS" alone
  // leaves none, and its index of 0 is refused below.
  for (int i = start; i < length; ++i) {
    if (!IsDigit(par[i])) return 0;
    indice = indice * 10 + (par[i] - '0');
  }
  value->m_iIndice = indice;
  if (indice == 0) return 0;
  // "T30" and "FS3" pass, "T31" and "F4" fail.
  const int limit = (first == 'T' || first == 'S') ? 30 : 3;
  return indice <= limit ? 1 : 0;
}

BOOL CommandDataFisco::GetParameterSTRING(char* txt, int index, int iMinLength,
                                          int iMaxLength) {
  int length = 0;
  if (!ReadField(index, iMinLength, iMaxLength, &length)) return 0;
  // The whole field is checked before the copy, so a refused byte leaves txt untouched.
  for (int i = 0; i < length; ++i) {
    if (!IsTextByte(par[i])) return 0;
  }
  memcpy(txt, par, static_cast<size_t>(length));
  txt[length] = 0;
  return 1;
}

BOOL CommandDataFisco::GetParameterSTRINGNumerico(char* txt, int index, int iMinLength,
                                                  int iMaxLength) {
  int length = 0;
  if (!ReadDigits(index, iMinLength, iMaxLength, &length)) return 0;
  memcpy(txt, par, static_cast<size_t>(length));
  txt[length] = 0;
  return 1;
}

BOOL CommandDataFisco::GetParameterCHAR(char* ch, int index, int iMinLength) {
  int length = 0;
  if (!ReadField(index, iMinLength, 1, &length)) return 0;
  // The length test makes an empty field fail even when iMinLength is 0 and ReadField accepted it.
  if (length == 0 || !IsTextByte(par[0])) return 0;
  *ch = static_cast<char>(par[0]);
  return 1;
}

BOOL CommandDataFisco::GetParameterHEX(unsigned char* txt, int index, int iMinLength,
                                       int iMaxLength, int* iRetLength) {
  int length = 0;
  if (!ReadField(index, iMinLength, iMaxLength, &length)) return 0;
  memcpy(txt, par, static_cast<size_t>(length));
  if (iRetLength != nullptr) {
    *iRetLength = length;
  } else {
    txt[length] = 0;
  }
  return 1;
}

BOOL CommandDataFisco::GetParameterBYTEPAR(unsigned char* ret, int index, int iLength,
                                           int* piRetLength) {
  if (iLength < 0) iLength = 0;
  // With a length of 0 the destination may have no room at all, so nothing is written.
  if (iLength > 0) ret[0] = 0;
  const uint32_t total = ParameterLength();
  uint32_t start = 0;
  // Stops on the byte after the separator numbered index: for index 1 in "AB|CD" start ends at 3.
  // With too few separators it ends at total, available is 0 and nothing is copied.
  for (int passed = 0; start < total && passed < index; ++start) {
    if (m_CmdBuffer[start] == kSeparator) ++passed;
  }
  uint32_t available = total - start;
  uint32_t count = static_cast<uint32_t>(iLength) > available ? available
                                                              : static_cast<uint32_t>(iLength);
  memcpy(ret, m_CmdBuffer + start, count);
  if (piRetLength != nullptr) *piRetLength = static_cast<int>(count);
  return 1;
}

BOOL CommandDataFisco::GetParameterBYTE(unsigned char* ret, int iLength) {
  if (iLength < 0) iLength = 0;
  // The bound is the buffer size, not m_CmdLength, and no count is returned, so the caller has to
  // know how many of the bytes belong to the frame.
  uint32_t count = static_cast<uint32_t>(iLength) > kMaxParameterBytes
                       ? kMaxParameterBytes
                       : static_cast<uint32_t>(iLength);
  memcpy(ret, m_CmdBuffer, count);
  return 1;
}
