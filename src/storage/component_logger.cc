#include "storage/component_logger.h"

#include <stdio.h>
#include <string.h>

#include <charconv>
#include <new>
#include <utility>

#include "foundation/c_conversions.h"

namespace {

// Work text widths of the typed readers (characters, without terminator).
constexpr int kNumberWidth = 14;
constexpr int kDecimalWidth = 39;
// Work text of the money writer.
constexpr int kMoneyTextSize = 40;

// The character sets of the typed readers, one bit each.
enum : unsigned char {
  kDigits = 1,        // 0-9
  kIntegerChars = 2,  // 0-9 -
  kDoubleChars = 4,   // 0-9 . -
  kMoneyChars = 8     // 0-9 , . -
};

constexpr unsigned char SetsOf(int c) {
  return (c >= '0' && c <= '9')
             ? (kDigits | kIntegerChars | kDoubleChars | kMoneyChars)
         : c == '-' ? (kIntegerChars | kDoubleChars | kMoneyChars)
         : c == '.' ? (kDoubleChars | kMoneyChars)
         : c == ',' ? kMoneyChars
                    : 0;
}

// The sets of every byte value.
struct CharSetTable {
  unsigned char sets[256];
  constexpr CharSetTable() : sets() {
    for (int c = 0; c < 256; ++c) sets[c] = SetsOf(c);
  }
};
constexpr CharSetTable kCharSets;

// Financial's reading of a money text (characters of kMoneyChars): the
// characters but '.' and ',' make the number, a '-' first makes it
// negative, any later one counts as a digit of value '-' - '0', and the
// value is scaled to four decimals. For a text of at most 14 such
// characters and four decimals the value is exact in 64 bits, and so
// equal to Financial's 96-bit one; false for any other text.
bool ReadShortMoney(const char* text, Financial* value) {
  int64_t number = 0;
  int used = 0;
  int decimals = 0;
  bool in_decimals = false;
  bool negative = false;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '.') continue;
    if (c == ',') {
      in_decimals = true;
      continue;
    }
    if (used == 0 && c == '-') {
      negative = true;
    } else {
      number = number * 10 + (c - '0');
    }
    if (++used > 14) return false;
    if (in_decimals) ++decimals;
  }
  if (decimals > 4) return false;
  for (; decimals < 4; ++decimals) number *= 10;
  if (negative) number = -number;
  const uint64_t bits = static_cast<uint64_t>(number);
  *value = Financial(BigInt(static_cast<uint32_t>(bits),
                            static_cast<uint32_t>(bits >> 32),
                            number < 0 ? 0xFFFFFFFFu : 0u));
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // any other character counts as 0
}

}  // namespace

ComponentLogger::ComponentLogger()
    : m_Next(nullptr),
      m_ID(-1),
      m_NrOfFields(0),
      m_ReadFieldPosition(0),
      m_ComponentBuffer(nullptr),
      m_Capacity(0),
      m_LocatedField(0),
      m_LocatedStart(0),
      m_LocatedEnd(kNoSeparator),
      m_AppendedEnd(kNoAppendedEnd) {}

ComponentLogger::~ComponentLogger() {
  if (m_ComponentBuffer != nullptr) ReleasePrnBuffer(m_ComponentBuffer);
}

int ComponentLogger::Init(int id, int bufferMinimunSize) {
  if (m_ID != -1 || id < 0 || bufferMinimunSize < 0) return 0;
  PRN_BUFFER* buffer = AllocatePrnBuffer(static_cast<unsigned>(bufferMinimunSize));
  if (buffer == nullptr) return 0;
  ForgetLocatedField();
  m_ComponentBuffer = buffer;
  m_Capacity = static_cast<uint32_t>(bufferMinimunSize);
  m_ComponentBuffer->m_Length = 0;
  if (m_Capacity > 0) m_ComponentBuffer->m_Data[0] = '\0';
  m_ID = id;
  char text[16];
  int len = snprintf(text, sizeof(text), "%d|", id);
  if (!AppendText(text, static_cast<uint32_t>(len))) {
    ReleasePrnBuffer(m_ComponentBuffer);
    m_ComponentBuffer = nullptr;
    m_Capacity = 0;
    m_ID = -1;
    return 0;
  }
  m_NrOfFields = 1;
  return 1;
}

uint32_t ComponentLogger::TextLength() const {
  if (m_ComponentBuffer == nullptr) return 0;
  uint32_t length = m_ComponentBuffer->m_Length;
  const char* data = m_ComponentBuffer->m_Data;
  if (length == m_AppendedEnd && length < m_Capacity && data[length] == '\0') return length;
  if (length > m_Capacity) length = m_Capacity;
  const void* nul = memchr(data, '\0', length);
  return nul == nullptr ? length : static_cast<uint32_t>(static_cast<const char*>(nul) - data);
}

bool ComponentLogger::EnsureCapacity(uint32_t needed) {
  if (needed <= m_Capacity) return true;
  uint32_t capacity = m_Capacity < 64 ? 64 : m_Capacity;
  while (capacity < needed) {
    if (capacity > 0x7FFFFFFFu) return false;
    capacity *= 2;
  }
  PRN_BUFFER* larger = AllocatePrnBuffer(capacity);
  if (larger == nullptr) return false;
  memcpy(larger->m_Data, m_ComponentBuffer->m_Data, m_Capacity);
  // Keep the caller-visible header; only its data moves.
  std::swap(larger->m_Data, m_ComponentBuffer->m_Data);
  ReleasePrnBuffer(larger);
  m_Capacity = capacity;
  return true;
}

bool ComponentLogger::AppendText(const char* text, uint32_t len) {
  if (m_ComponentBuffer == nullptr) return false;
  uint32_t end = TextLength();
  if (len > 0xFFFFFFF0u - end) return false;
  if (!EnsureCapacity(end + len + 1)) return false;
  ForgetLocatedField();
  char* data = m_ComponentBuffer->m_Data;
  memcpy(data + end, text, len);
  data[end + len] = '\0';
  m_ComponentBuffer->m_Length = end + len;
  m_AppendedEnd = memchr(text, '\0', len) == nullptr ? end + len : kNoAppendedEnd;
  return true;
}

void ComponentLogger::AppendField(const char* text, uint32_t len) {
  if (m_ComponentBuffer == nullptr) return;
  // A buffer without any '|' gets one first: an empty text becomes an empty
  // field 0, any other text is closed as field 0.
  if (m_NrOfFields == 0 && !AppendText("|", 1)) return;
  if (!AppendText(text, len)) return;
  if (!AppendText("|", 1)) return;
  m_NrOfFields++;
}

void ComponentLogger::AddPipe() { AppendField("", 0); }

// The "%d" and "%u" texts, without the formatter's parsing: a snapshot
// writes some thousands of them.
void ComponentLogger::SetField(int inteiro) {
  char text[16];
  const std::to_chars_result r = std::to_chars(text, text + sizeof(text), inteiro);
  AppendField(text, static_cast<uint32_t>(r.ptr - text));
}

void ComponentLogger::SetField(uint32_t inteiro) {
  char text[16];
  const std::to_chars_result r = std::to_chars(text, text + sizeof(text), inteiro);
  AppendField(text, static_cast<uint32_t>(r.ptr - text));
}

void ComponentLogger::SetField(double valor) {
  // "%.3f" in the C locale, whatever the host's locale.
  char text[400];
  std::to_chars_result r =
      std::to_chars(text, text + sizeof(text), valor, std::chars_format::fixed, 3);
  uint32_t len = r.ec == std::errc() ? static_cast<uint32_t>(r.ptr - text) : 0;
  AppendField(text, len);
}

void ComponentLogger::SetField(const char* string) {
  if (string == nullptr) string = "";
  AppendField(string, static_cast<uint32_t>(strlen(string)));
}

void ComponentLogger::SetField(const char* arry, int tamanho) {
  uint32_t len = 0;
  if (arry != nullptr && tamanho > 0) {
    const void* nul = memchr(arry, '\0', static_cast<size_t>(tamanho));
    len = nul == nullptr ? static_cast<uint32_t>(tamanho)
                         : static_cast<uint32_t>(static_cast<const char*>(nul) - arry);
  }
  AppendField(arry, len);
}

void ComponentLogger::SetField(const unsigned char* buffer, int bufferLength) {
  static const char kHex[] = "0123456789ABCDEF";
  uint32_t count = (buffer != nullptr && bufferLength > 0) ? static_cast<uint32_t>(bufferLength) : 0;
  if (count > 0x3FFFFFFFu) count = 0;
  char* text = new (std::nothrow) char[count * 2 + 1];
  if (text == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    text[2 * i] = kHex[buffer[i] >> 4];
    text[2 * i + 1] = kHex[buffer[i] & 0x0F];
  }
  AppendField(text, count * 2);
  delete[] text;
}

void ComponentLogger::SetField(Financial financial, int nCasasDec) {
  char text[kMoneyTextSize] = {0};
  const char* money = financial.ToString(text, kMoneyTextSize, FIN_STR_DEFAULT, nCasasDec, 0);
  SetField(money != nullptr ? money : text);
}

// Times are written without sign, so that every moment up to the end of
// the time type reads back as written.
void ComponentLogger::SetField(RtcAbsoluteTime data) {
  SetField(static_cast<uint32_t>(data.Seconds()));
}

void ComponentLogger::SetField(RtcRelativeTime data) {
  SetField(static_cast<uint32_t>(data.Seconds()));
}

void ComponentLogger::SetComponentBuffer(PRN_BUFFER* CompBuffer) {
  if (m_ComponentBuffer != nullptr && m_ComponentBuffer != CompBuffer) {
    ReleasePrnBuffer(m_ComponentBuffer);
  }
  m_ComponentBuffer = CompBuffer;
  m_Capacity = CompBuffer != nullptr ? CompBuffer->m_Length : 0;
  ForgetLocatedField();
  m_AppendedEnd = kNoAppendedEnd;
  m_ID = GetFieldInteger(0);
  m_NrOfFields = CountNrOfFields();
  m_ReadFieldPosition = 0;
}

int ComponentLogger::CountNrOfFields() const {
  if (m_ComponentBuffer == nullptr) return 0;
  uint32_t length = m_ComponentBuffer->m_Length;
  if (length > m_Capacity) length = m_Capacity;
  const char* data = m_ComponentBuffer->m_Data;
  int count = 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (data[i] == '|') count++;
  }
  return count;
}

int ComponentLogger::NextIndex(int index) {
  if (index == -1) {
    index = m_ReadFieldPosition;
    m_ReadFieldPosition++;
  } else {
    m_ReadFieldPosition = index + 1;
  }
  return index;
}

bool ComponentLogger::LocateField(int index, uint32_t limit, uint32_t* start,
                                  uint32_t* len) {
  if (m_ComponentBuffer == nullptr || index < 0) return false;
  if (limit > m_Capacity) limit = m_Capacity;
  const char* data = m_ComponentBuffer->m_Data;
  int field = 0;
  uint32_t i = 0;
  if (index - 1 == m_LocatedField && m_LocatedEnd < limit) {
    // The next field in order begins after the separator that closed the
    // last one, where a scan from the start would find it too.
    field = index;
    i = m_LocatedEnd + 1;
  } else if (m_LocatedField <= index && m_LocatedStart <= limit) {
    // A scan from the start passes the last field located on the way when
    // that field starts within the limit; it can resume there.
    field = m_LocatedField;
    i = m_LocatedStart;
  }
  while (field < index && i < limit) {
    if (data[i] == '|') field++;
    i++;
  }
  if (field < index) return false;
  const uint32_t first = i;
  while (i < limit && data[i] != '|') i++;
  m_LocatedField = index;
  m_LocatedStart = first;
  m_LocatedEnd = i < limit ? i : kNoSeparator;
  *start = first;
  *len = i - first;
  return true;
}

int ComponentLogger::GetTextField(char* text, int maxTextLength, int index) {
  if (text == nullptr || maxTextLength <= 0) return 0;
  text[0] = '\0';
  uint32_t start = 0;
  uint32_t len = 0;
  uint32_t limit = m_ComponentBuffer != nullptr ? m_ComponentBuffer->m_Length : 0;
  if (!LocateField(index, limit, &start, &len)) return 0;
  uint32_t room = static_cast<uint32_t>(maxTextLength - 1);
  if (len > room) len = room;
  memcpy(text, m_ComponentBuffer->m_Data + start, len);
  text[len] = '\0';
  return static_cast<int>(len);
}

bool ComponentLogger::ScanChecked(int index, char* work, int width,
                                  unsigned char accepted) {
  const int field = NextIndex(index);
  work[0] = '\0';
  uint32_t start = 0;
  uint32_t len = 0;
  const uint32_t limit =
      m_ComponentBuffer != nullptr ? m_ComponentBuffer->m_Length : 0;
  if (!LocateField(field, limit, &start, &len)) return true;
  if (len > static_cast<uint32_t>(width)) len = static_cast<uint32_t>(width);
  // Every reader stops at a terminator, so the text is copied up to one.
  const char* text = m_ComponentBuffer->m_Data + start;
  uint32_t i = 0;
  for (; i < len && text[i] != '\0'; ++i) {
    if ((kCharSets.sets[static_cast<unsigned char>(text[i])] & accepted) == 0) {
      return false;
    }
    work[i] = text[i];
  }
  work[i] = '\0';
  return true;
}

int ComponentLogger::GetFieldInteger(int index) {
  char work[kNumberWidth + 1];
  if (!ScanChecked(index, work, kNumberWidth, kIntegerChars)) return 0;
  return velqara::Atoi32(work);
}

uint32_t ComponentLogger::GetFieldUnsignedInt(int index) {
  char work[kNumberWidth + 1];
  if (!ScanChecked(index, work, kNumberWidth, kIntegerChars)) return 0;
  unsigned value = 0;
  if (atoui(work, &value) < 0) return 0;
  return value;
}

double ComponentLogger::GetFieldDouble(int index) {
  char work[kDecimalWidth + 1];
  if (!ScanChecked(index, work, kDecimalWidth, kDoubleChars)) return 0.0;
  // atof in the C locale: the longest leading decimal number, else 0.
  double value = 0.0;
  std::from_chars(work, work + strlen(work), value, std::chars_format::fixed);
  return value;
}

Financial ComponentLogger::GetFieldFinancial(int index) {
  char work[kDecimalWidth + 1];
  Financial value;
  if (!ScanChecked(index, work, kDecimalWidth, kMoneyChars)) return value;
  if (!ReadShortMoney(work, &value)) value = static_cast<const char*>(work);
  return value;
}

RtcAbsoluteTime ComponentLogger::GetFieldDate(int index) {
  RtcAbsoluteTime value;
  value = static_cast<unsigned long>(GetFieldSeconds(index));
  return value;
}

RtcRelativeTime ComponentLogger::GetFieldTime(int index) {
  return RtcRelativeTime(static_cast<unsigned long>(GetFieldSeconds(index)));
}

uint32_t ComponentLogger::GetFieldSeconds(int index) {
  char work[kNumberWidth + 1];
  if (!ScanChecked(index, work, kNumberWidth, kIntegerChars)) return 0;
  const bool negative = work[0] == '-';
  const char* digits = negative ? work + 1 : work;
  uint64_t value = 0;
  for (const char* c = digits; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(*c - '0');
  }
  if (*digits == '\0') return 0;
  if (!negative) return value <= UINT32_MAX ? static_cast<uint32_t>(value) : 0;
  // Records written before times were stored without sign hold the moments
  // from 2038-01-19 03:14:08 on as their signed 32-bit reading: such a text
  // reads as the moment it stood for, up to the last the type holds. Any
  // other negative text is no time.
  const uint64_t kWrap = uint64_t{1} << 32;
  if (value == 0 || value > (kWrap >> 1)) return 0;
  const uint64_t moment = kWrap - value;
  return moment <= kRtcMaxTime ? static_cast<uint32_t>(moment) : 0;
}

int ComponentLogger::GetFieldBOOL(int index) {
  return GetFieldInteger(index) == 1 ? 1 : 0;
}

char* ComponentLogger::GetFieldString(char* txt, int maxTextLength, int index) {
  if (txt == nullptr) return txt;
  if (maxTextLength < 0) maxTextLength = 0;
  GetTextField(txt, maxTextLength + 1, NextIndex(index));
  return txt;
}

int ComponentLogger::GetFieldBYTE(unsigned char* buffer, int bufferLength, int index) {
  index = NextIndex(index);
  if (buffer == nullptr || bufferLength <= 0 || m_ComponentBuffer == nullptr) return 0;
  // The byte reader scans one byte less than the text holds.
  uint32_t limit = m_ComponentBuffer->m_Length;
  if (limit > 0) limit--;
  uint32_t start = 0;
  uint32_t len = 0;
  if (!LocateField(index, limit, &start, &len)) return 0;
  const char* field = m_ComponentBuffer->m_Data + start;
  int stored = 0;
  // A lone last character (no writer leaves one) is not decoded.
  for (uint32_t i = 0; i + 2 <= len && stored < bufferLength; i += 2) {
    buffer[stored++] = static_cast<unsigned char>((HexValue(field[i]) << 4) | HexValue(field[i + 1]));
  }
  return stored;
}

void ComponentLogger::Free() {
  if (m_ComponentBuffer != nullptr) ReleasePrnBuffer(m_ComponentBuffer);
  m_ComponentBuffer = nullptr;
  m_Capacity = 0;
  ForgetLocatedField();
  m_AppendedEnd = kNoAppendedEnd;
  m_ID = 0;
  m_NrOfFields = 0;
}

void FiscalDataLoggerQueue::AddComponent(ComponentLogger* component) {
  if (component == nullptr) return;
  component->m_Next = nullptr;
  if (m_Tail == nullptr) {
    m_Head = component;
  } else {
    m_Tail->m_Next = component;
  }
  m_Tail = component;
  m_NrOfComponents++;
}

ComponentLogger* FiscalDataLoggerQueue::GetComponent() {
  if (m_NrOfComponents <= 0 || m_Head == nullptr) return nullptr;
  ComponentLogger* component = m_Head;
  m_Head = component->m_Next;
  if (m_Head == nullptr) m_Tail = nullptr;
  component->m_Next = nullptr;
  m_NrOfComponents--;
  return component;
}
