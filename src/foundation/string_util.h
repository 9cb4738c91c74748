// Bounded string helpers of the platform (the firmware's shell answers).
//
// StringConcat appends string_b only when the whole result (without its
// terminator) stays below string_a_max_size; otherwise string_a is left as
// it was: a text that does not fit is dropped, never cut.
// StringPrintf formats into a work text of at most 249 characters, then
// appends it with StringConcat.
// StringClear zeroes string_size bytes and returns string_size (0 for a
// negative size). StringLength is the length up to the terminator (0 for a
// null pointer).
#ifndef VELQARA_FOUNDATION_STRING_UTIL_H_
#define VELQARA_FOUNDATION_STRING_UTIL_H_

void StringConcat(char* string_a, unsigned string_a_max_size,
                  const char* string_b);
void StringPrintf(char* string_a, unsigned string_a_max_size,
                  const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int StringClear(char* string, int string_size);
int StringLength(const char* string);

#endif  // VELQARA_FOUNDATION_STRING_UTIL_H_
