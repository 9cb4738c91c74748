// ComponentLogger: the text record in which every fiscal-memory register and
// every fiscal-data snapshot keeps its fields.
//
// A record is the component identifier and then every field, each one
// followed by '|' ("7|1|-2|R$|"). Writers call Init, then one SetField per
// field; readers adopt a buffer with SetComponentBuffer and walk the fields
// in the same order with the GetField* readers. Field texts:
//   int "%d", UINT32 and RtcAbsoluteTime/RtcRelativeTime seconds "%u",
//   double "%.3f" (always with a '.'), strings as they are, bytes as "%02X"
//   pairs, Financial as its default money text (two decimals, "1.234,56").
//
// Ownership: the record owns its PRN_BUFFER (the one Init allocates or the
// one SetComponentBuffer adopts) until Free releases it; the destructor
// releases a buffer still held. A record cannot be copied.
// The text grows as fields are appended: the size given to Init is a first
// capacity, never a limit, and nothing is written past the buffer.
// Failures: Init answers 0; readers never fail, a malformed, missing or
// overlong field reads as 0, 0.0, an empty text or time 0. Unsigned fields
// of 2^31 or more read back as 2147483647 on every build; times read back
// as written up to 2^32 - 1, and a time that an older record wrote with a
// sign (the moments from 2038-01-19 03:14:08 to 2099-12-31 23:59:59 as
// their signed 32-bit reading) reads as that moment.
#ifndef VELQARA_STORAGE_COMPONENT_LOGGER_H_
#define VELQARA_STORAGE_COMPONENT_LOGGER_H_

#include <stdint.h>

#include "foundation/financial.h"
#include "foundation/rtc_time.h"
#include "platform/devices/prn_buffer.h"

class ComponentLogger {
 public:
  ComponentLogger();
  ~ComponentLogger();
  ComponentLogger(const ComponentLogger&) = delete;
  ComponentLogger& operator=(const ComponentLogger&) = delete;

  // Starts a record with identifier `id` and a first capacity of
  // bufferMinimunSize bytes. 0 when the record was already initialised,
  // adopted a text or was freed, when id or the size is negative, or when
  // the buffer cannot be allocated; 1 otherwise.
  int Init(int id, int bufferMinimunSize);

  void SetField(int inteiro);
  void SetField(uint32_t inteiro);
  void SetField(double valor);
  void SetField(const char* string);
  // At most `tamanho` characters of arry, fewer when a terminator comes
  // first.
  void SetField(const char* arry, int tamanho);
  // bufferLength bytes as upper-case hexadecimal pairs.
  void SetField(const unsigned char* buffer, int bufferLength);
  // The default money text; nCasasDec has no effect.
  void SetField(Financial financial, int nCasasDec);
  void SetField(RtcAbsoluteTime data);
  void SetField(RtcRelativeTime data);
  void AddPipe();

  // The record's buffer (the record keeps it). Null when there is none.
  PRN_BUFFER* GetComponentBuffer() const { return m_ComponentBuffer; }

  // Adopts CompBuffer (whose m_Length is the text length) and releases the
  // buffer held before. The identifier becomes field 0 and the read position
  // 0. A null buffer leaves an empty record.
  void SetComponentBuffer(PRN_BUFFER* CompBuffer);

  // Typed readers. index -1 reads the field at the read position and
  // advances it; any other index reads that field and sets the read
  // position to index + 1.
  int GetFieldInteger(int index);
  uint32_t GetFieldUnsignedInt(int index);
  double GetFieldDouble(int index);
  Financial GetFieldFinancial(int index);
  RtcAbsoluteTime GetFieldDate(int index);
  RtcRelativeTime GetFieldTime(int index);
  int GetFieldBOOL(int index);
  // Copies at most maxTextLength characters of the field and a terminator:
  // txt must hold maxTextLength + 1 bytes. Returns txt.
  char* GetFieldString(char* txt, int maxTextLength, int index);
  // Decodes the field's hexadecimal pairs into at most bufferLength bytes;
  // returns how many were stored.
  int GetFieldBYTE(unsigned char* buffer, int bufferLength, int index);
  // The field scanner: at most maxTextLength - 1 characters and a
  // terminator; returns the number of characters. The read position does
  // not move.
  int GetTextField(char* text, int maxTextLength, int index);

  int GetID() const { return m_ID; }
  int GetNrOfFields() const { return m_NrOfFields; }
  int CountNrOfFields() const;

  // Releases the buffer; the identifier and field count become 0, so a freed
  // record refuses Init.
  void Free();

  // Link used only by FiscalDataLoggerQueue.
  ComponentLogger* m_Next;

 private:
  // Appends text (len bytes) after the current text, growing the buffer as
  // needed; false when the buffer cannot grow (nothing is then written).
  bool AppendText(const char* text, uint32_t len);
  // Appends one field: the opening '|' of a record without fields, the text,
  // and the closing '|'.
  void AppendField(const char* text, uint32_t len);
  bool EnsureCapacity(uint32_t needed);
  uint32_t TextLength() const;
  // Index of the field to read for `index`, moving the read position.
  int NextIndex(int index);
  // Locates field `index` among the first `limit` bytes of the text: its
  // first byte and length. False when there is no such field. Readers walk
  // the fields in order, so the search starts after the separator that
  // closed the last field located when the next one is asked for, or else
  // from the last field located when it lies before the one asked for: a
  // whole walk reads each byte once.
  bool LocateField(int index, uint32_t limit, uint32_t* start,
                   uint32_t* len);
  // Forgets the last field located; every change of the text calls it.
  void ForgetLocatedField() {
    m_LocatedField = 0;
    m_LocatedStart = 0;
    m_LocatedEnd = kNoSeparator;
  }
  // Scans field `index` into a work text of `width` + 1 bytes: its
  // characters (at most `width`) up to a terminator, then a terminator.
  // Answers whether every one of them is in the character sets `accepted`
  // (when not, the work text is left unfinished).
  bool ScanChecked(int index, char* work, int width, unsigned char accepted);
  // The seconds of a time field (see the failures above); 0 for a field
  // that is no time.
  uint32_t GetFieldSeconds(int index);

  int m_ID;
  int m_NrOfFields;
  int m_ReadFieldPosition;
  PRN_BUFFER* m_ComponentBuffer;
  uint32_t m_Capacity;  // bytes of m_ComponentBuffer's data known to exist
  int m_LocatedField;       // the last field located (0: none yet)
  uint32_t m_LocatedStart;  // and its first byte
  // The separator that closed it, kNoSeparator when none did within the
  // limit it was located in (or nothing was located).
  static constexpr uint32_t kNoSeparator = 0xFFFFFFFFu;
  uint32_t m_LocatedEnd;
  // The text's length as the last append left it (no terminator before
  // it, one at it), so that appending is not a scan of the whole text;
  // kNoAppendedEnd after any other change. Trusted only while the buffer's
  // length and terminator still say the same.
  static constexpr uint32_t kNoAppendedEnd = 0xFFFFFFFFu;
  uint32_t m_AppendedEnd;
};

// A first-in-first-out list of records chained through m_Next. It does not
// own them.
class FiscalDataLoggerQueue {
 public:
  FiscalDataLoggerQueue() : m_NrOfComponents(0), m_Head(nullptr), m_Tail(nullptr) {}
  void AddComponent(ComponentLogger* component);
  // The head record, or null when the queue is empty.
  ComponentLogger* GetComponent();

 private:
  int m_NrOfComponents;
  ComponentLogger* m_Head;
  ComponentLogger* m_Tail;
};

#endif  // VELQARA_STORAGE_COMPONENT_LOGGER_H_
