// The fixed-width fields of the type-E record file and the conversions of
// database texts into them.
//
// RecordLine builds one record left to right in a fixed buffer (no
// allocation per record). Every field is written exactly at its width: a
// text longer than its field is cut, a shorter one padded with blanks, so
// a record is always as long as the sum of its fields. A null text counts
// as empty. Numbers are zero-padded ("%0*lld"); a negative value keeps its
// '-' inside the width. A number is never cut: one that needs more
// characters than its field is written whole and the line no longer fits()
// (a writer refuses such a line rather than write it). A line longer than
// the buffer is cut there.
//
// The conversions read database texts (every column is read as text) and
// are locale-independent; a null or unreadable text gives zero.
#ifndef VELQARA_REPORTS_COTEPE_LINE_H_
#define VELQARA_REPORTS_COTEPE_LINE_H_

#include <stddef.h>
#include <stdint.h>

class DbStatement;

namespace velqara {

class RecordLine {
 public:
  RecordLine() : length_(0), fits_(true) { text_[0] = '\0'; }

  RecordLine& Clear();
  // The text left-justified in `width` characters ("%-Ns", cut to N).
  RecordLine& Text(const char* text, int width);
  // The text as it is (fixed literals).
  RecordLine& Literal(const char* text);
  // The text with every `removed` character taken out, then as Text().
  RecordLine& TextWithout(const char* text, char removed, int width);
  RecordLine& Blanks(int width);
  // "%0*lld"; a value wider than `width` makes the line not fit.
  RecordLine& Number(int64_t value, int width);
  // yyyymmdd from a database date-time "yyyy-mm-dd hh:mm:ss": characters
  // 0-3, 5-6 and 8-9; positions the text does not reach are blanks.
  RecordLine& formataData(const char* date_time);
  // hhmmss: characters 11-12, 14-15 and 17-18, likewise.
  RecordLine& formataHora(const char* date_time);
  // A stored one-character flag copied unchanged; a blank when empty.
  RecordLine& Flag(const char* text);

  const char* c_str() const { return text_; }
  int length() const { return length_; }
  // False once a number wider than its field went in since Clear().
  bool fits() const { return fits_; }

 private:
  static const int kCapacity = 1024;
  void Append(const char* bytes, int count);
  void Fill(char c, int count);

  int length_;
  bool fits_;
  char text_[kCapacity];
};

// A row of a query, or the empty row that stands for "no row" (every column
// null), so that a record's zero line is built by the same code as its rows.
class CotepeRow {
 public:
  CotepeRow() : query_(nullptr) {}
  explicit CotepeRow(const DbStatement* query) : query_(query) {}
  bool empty() const { return query_ == nullptr; }
  const char* Text(int column) const;
  // The integer value of the column as a 32-bit atoi reads it.
  int32_t Int(int column) const;

 private:
  const DbStatement* query_;
};

// Whole cents of a stored amount in reais ("1234.5" gives 123450): the text
// read as money with four decimals, truncated to two, as the money text of
// the report database does.
int64_t MoneyCents(const char* amount);
// Whole cents of a stored amount rounded to two decimals as "%.2f" rounds
// the floating-point value ("10.019" gives 1002).
int64_t RoundedCents(const char* amount);
// The leading decimal digits of a text (after leading blanks) as a number;
// 0 when it starts with none. Saturates at the largest int64_t.
int64_t LeadingNumber(const char* text);
// The text read as a floating-point number ("1.5", "1e3"); 0 when unreadable.
double ParseDouble(const char* text);
// Half away from zero, then toward zero to an int (saturating).
int RoundInteger(double value);
// Copies text (null as empty) into out of `size` bytes, cut to size - 1.
void CopyText(char* out, size_t size, const char* text);
// Replaces every byte below the blank and every byte of 0x80 and above by a
// blank, in place; returns str.
char* CharRemoveNonAscii(char* str);

}  // namespace velqara

#endif  // VELQARA_REPORTS_COTEPE_LINE_H_
