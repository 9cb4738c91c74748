// Field helpers shared by the fiscal-data components' snapshot parts and
// setters: bounded text copies into fixed-width arrays and the reading of
// the decimal fields that older snapshot versions wrote with "%.3f".

#ifndef VELQARA_FISCALDATA_COMPONENT_FIELDS_H_
#define VELQARA_FISCALDATA_COMPONENT_FIELDS_H_

#include <cstdint>

class ComponentLogger;

namespace velqara {

// Copies at most `count` bytes of `src` into `dst`, stopping at the source's
// terminator and filling the rest of the `count` bytes with zeros (strncpy);
// a null `src` or a count of 0 or less copies nothing but the zeros.
void CopyFixedText(char* dst, const char* src, int count);

// Length of a fixed-width text: up to its terminator, at most `width`.
int FixedTextLength(const char* text, int width);

// Reads the next text field of the record into a fixed array of `width`
// bytes: the array is cleared and receives at most `width` characters, with
// no terminator when the text fills it.
void ReadFixedTextField(ComponentLogger* record, char* dst, int width);

// Converts the text of a decimal number (an optional '-', digits, an
// optional '.' and decimals) into hundredths, truncated toward zero;
// reading stops at the first character that does not fit that shape.
// Magnitudes saturate far below the int64_t limit. Independent of the
// locale and of floating point.
int64_t DecimalTextToHundredths(const char* text);

// Reads the next field of the record as a decimal number in hundredths
// under the rules of the record's double reader: a field holding anything
// but digits, '.' and '-' reads as 0; only its first 39 characters count.
int64_t ReadDecimalFieldHundredths(ComponentLogger* record);

}  // namespace velqara

#endif  // VELQARA_FISCALDATA_COMPONENT_FIELDS_H_
