/*
 * Routes object allocation to the C heap and supplies small C-string helpers. getat and remove
 * both go through offset, which clamps an index into the text, so neither steps outside it. The
 * copy made by strndup comes from the same heap and is released with free.
 */
#include "foundation/vyr_object.h"

#include <cstdlib>
#include <cstring>

#include "foundation/text_utils.h"

void* VyrObject::operator new(size_t size) noexcept { return std::malloc(size); }

void* VyrObject::operator new[](size_t size) noexcept {
  return std::malloc(size);
}

void VyrObject::operator delete(void* p) noexcept { std::free(p); }

void VyrObject::operator delete[](void* p) noexcept { std::free(p); }

void* VyrObject::malloc(size_t size) { return std::malloc(size); }

void VyrObject::free(void* p) { std::free(p); }

const char* VyrObject::basename(const char* file) {
  // "dir\x.txt" gives "x.txt", while "\x.txt" comes back whole.
  const char* last = strrchr(file, '\\');
  if (last == nullptr || last == file) return file;
  return last + 1;
}

char* VyrObject::strndup(const char* str, unsigned n) {
  size_t length = strnlen(str, n);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return nullptr;
  memcpy(copy, str, length);
  copy[length] = '\0';
  return copy;
}

char VyrObject::getxc(const char** src) { return *(*src)++; }

int VyrObject::setc(char* s, char c) {
  *s = c;
  return 1;
}

char VyrObject::_IO_getc(const char* s) { return *s; }

int VyrObject::offset(const char* s, int index) {
  int length = static_cast<int>(strlen(s));
  // In "abc", -1 becomes 2, -5 ends at 0, and 7 gives 3, the terminator's place.
  if (index < 0) index += length;
  if (index < 0) return 0;
  return index < length ? index : length;
}

char VyrObject::getat(const char* s, int index) { return s[offset(s, index)]; }

int VyrObject::remove(char* s, int index) {
  char* at = s + offset(s, index);
  // The last + 1 moves the terminator too; at the terminator itself there is nothing to remove.
  if (*at != '\0') memmove(at, at + 1, strlen(at + 1) + 1);
  return -1;
}

int VyrObject::strsize(const char* s) { return static_cast<int>(strlen(s)); }

int VyrObject::strsizez(const char* s) { return strsize(s) + 1; }

char* VyrObject::strupr(char* s) { return StrToUpper(s); }

char* VyrObject::strzcpy(char* dest, int size, const char* src) {
  // Without this test, size 0 would turn size - 1 into a huge unsigned limit.
  if (size <= 0) return dest;
  size_t length = strnlen(src, static_cast<size_t>(size - 1));
  memcpy(dest, src, length);
  dest[length] = '\0';
  return dest;
}
