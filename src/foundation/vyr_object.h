// VyrObject: the empty base of the platform's objects.
//
// Objects of its subclasses are allocated with plain malloc and freed with
// free (operator new answers nullptr when memory runs out, and the
// new-expression then yields nullptr). Its static helpers are the small
// C-string functions of the printer-side journal file search; they never
// read past a terminator.
#ifndef VELQARA_FOUNDATION_VYR_OBJECT_H_
#define VELQARA_FOUNDATION_VYR_OBJECT_H_

#include <cstddef>

class VyrObject {
 public:
  VyrObject() {}

  static void* operator new(size_t size) noexcept;
  static void* operator new[](size_t size) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete[](void* p) noexcept;
  static void* malloc(size_t size);
  static void free(void* p);

  // The part after the last '\\' (one in the first position does not
  // count); the whole text when there is none.
  static const char* basename(const char* file);
  // A malloc'ed copy of at most n characters of str, terminated; nullptr when
  // allocation fails.
  static char* strndup(const char* str, unsigned n);
  // The character at *src; advances *src by one.
  static char getxc(const char** src);
  // Stores c at s; returns 1.
  static int setc(char* s, char c);
  static char _IO_getc(const char* s);
  // Byte offset of character `index`; a negative index counts from the end.
  // Never beyond the terminator nor before the start.
  static int offset(const char* s, int index);
  static char getat(const char* s, int index);
  // Removes the character at offset(s, index); returns -1.
  static int remove(char* s, int index);
  static int strsize(const char* s);   // strlen
  static int strsizez(const char* s);  // strlen + 1
  // Upper case in place (C-locale letters only); returns s.
  static char* strupr(char* s);
  // Copies at most size - 1 characters and always terminates (nothing for a
  // size of 0 or less); returns dest.
  static char* strzcpy(char* dest, int size, const char* src);
};

#endif  // VELQARA_FOUNDATION_VYR_OBJECT_H_
