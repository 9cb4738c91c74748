/*
 * Finds, names, stores and loads the numbered logo files of the journal volume. Both the search
 * for the newest logo and the making of the next name read numbers through LogoNumber. A load
 * reads the whole file into a printer buffer, and LoadLogoBitmap then uses ParseLogoHeader to find
 * the sides and where the pixels start. Files that were opened are closed on the failure paths
 * too.
 */
#include "fiscal/logo_files.h"

#include <stdio.h>
#include <string.h>

#include "journal_volume/mfd_service.h"
#include "platform/devices/fatfs.h"
#include "platform/devices/prn_buffer.h"
#include "printer/bitmap.h"

namespace {

constexpr char kLogoFolder[] = "\\LOGO";
constexpr int kLogoLastNumber = 999;

// Digits up to a blank, as a number of at most kLogoMaxSide; the position
// after the blank, or -1.
int ReadSide(const uint8_t* bytes, int size, int at, int* side) {
  int value = 0;
  int digits = 0;
  while (at < size && bytes[at] >= '0' && bytes[at] <= '9') {
    value = value * 10 + (bytes[at] - '0');
    // Tested after each digit, so a long run of digits stops here before the value can overflow.
    if (value > kLogoMaxSide) return -1;
    ++at;
    ++digits;
  }
  // Refuses a missing number, a zero, and a number that runs to the end of the bytes with no blank
  // after it.
  if (digits == 0 || value < 1 || at >= size || bytes[at] != ' ') return -1;
  *side = value;
  return at + 1;
}

// "LOGOnnn": its number, else 0.
int LogoNumber(const char* name) {
  if (strncmp(name, "LOGO", 4) != 0) return 0;
  int number = 0;
  for (const char* p = name + 4; *p != '\0'; ++p) {
    // The limit is tested before the digit is added, so "LOGO1000" still gives 1000 and the
    // callers check the range themselves.
    if (*p < '0' || *p > '9' || number > kLogoLastNumber) return 0;
    number = number * 10 + (*p - '0');
  }
  return number;
}

}  // namespace

bool ParseLogoHeader(const uint8_t* bytes, int size, LogoHeader* header) {
  if (bytes == nullptr || header == nullptr) return false;
  int width = 0;
  int height = 0;
  int at = ReadSide(bytes, size, 0, &width);
  if (at < 0) return false;
  at = ReadSide(bytes, size, at, &height);
  if (at < 0) return false;
  header->width = width;
  header->height = height;
  header->header_size = at;
  // Cannot overflow with sides of at most 576: the largest is 576 x 576 / 8 = 41472 bytes, plus
  // the header.
  header->total_size = at + width * height / 8;
  return true;
}

void FindLastLogoMFD(char* a_strLogoName, int a_iLogoNameSize) {
  if (a_strLogoName == nullptr || a_iLogoNameSize <= 0) return;
  memset(a_strLogoName, 0, static_cast<size_t>(a_iLogoNameSize));
  // Opened just to learn whether the folder exists.
  FS_DIR* dir = fatfs_OpenDir(kLogoFolder);
  if (dir == nullptr) {
    fatfs_MkDir(kLogoFolder);
  } else {
    fatfs_CloseDir(dir);
  }
  FS_FIND_DATA find;
  memset(&find, 0, sizeof(find));
  char first[sizeof(find.m_FileName)] = {};
  // The two search calls answer in opposite ways: 0 means found here, but no more files in the
  // loop below.
  if (fatfs_FindFirstFile(&find, kLogoFolder, first, sizeof(first)) != 0) return;
  int newest = 0;
  do {
    const int number = LogoNumber(find.m_FileName);
    // Keeps the highest number, whatever order the files come in; the upper limit keeps the name
    // at seven characters.
    if (number > newest && number <= kLogoLastNumber) {
      newest = number;
      snprintf(a_strLogoName, static_cast<size_t>(a_iLogoNameSize), "LOGO%03d", number);
    }
  } while (fatfs_FindNextFile(&find) != 0);
  fatfs_FindClose(&find);
}

bool NextLogoName(const char* current, char* next, size_t size) {
  int number = 0;
  // A name that begins with 'L' but has no valid number counts as 0 too, and so leads to LOGO001.
  if (current != nullptr && current[0] == 'L') number = LogoNumber(current);
  if (number + 1 > kLogoLastNumber) return false;
  snprintf(next, size, "LOGO%03d", number + 1);
  return true;
}

void LogoPath(const char* name, char* path, size_t size) {
  snprintf(path, size, "%s\\%s", kLogoFolder, name);
}

EErrorType StoreLogoFile(const char* path, const uint8_t* bytes, int size) {
  if (bytes == nullptr || size <= 0) return ERR_INT_GRAVACAO_MFD;
  MFDService volume;
  const int handle = volume.mfdOpen(path, "w");
  if (handle == 0) return ERR_INT_GRAVACAO_MFD;
  // A short write counts as a failure, and the file is closed before the error is returned.
  if (volume.mfdWrite(handle, path, bytes, size) != size) {
    volume.mfdClose(handle);
    return ERR_INT_GRAVACAO_MFD;
  }
  return volume.mfdClose(handle) < 0 ? ERR_COMANDO_NAO_IMPLEMENTADO : ERR_NO_ERROR;
}

bool LoadLogoBitmap(const uint8_t* bytes, int size) {
  LogoHeader header;
  // Extra bytes after the pixels are accepted; too few are refused before the bitmap is set.
  if (!ParseLogoHeader(bytes, size, &header) || header.total_size > size) return false;
  BitmapStatic::getInstance()->SetBitmap(header.width, header.height,
                                         bytes + header.header_size);
  return true;
}

EErrorType LoadLogoFile(const char* path) {
  MFDService volume;
  const int handle = volume.mfdOpen(path, "r");
  if (handle == 0) return ERR_INT_RECUPERACAO_MFD;
  const int size = volume.mfdGetFileSize(handle);
  // An empty file asks for no buffer and reports a recovery error; a failed allocation reports a
  // hardware one.
  PRN_BUFFER* buffer = size > 0 ? AllocatePrnBuffer(static_cast<unsigned>(size)) : nullptr;
  if (buffer == nullptr) {
    volume.mfdClose(handle);
    return size > 0 ? ERR_FALHA_HARDWARE : ERR_INT_RECUPERACAO_MFD;
  }
  const int read = volume.mfdRead(handle, buffer->m_Data, size);
  const bool loaded =
      read == size && LoadLogoBitmap(reinterpret_cast<const uint8_t*>(buffer->m_Data), read);
  ReleasePrnBuffer(buffer);
  if (!loaded) {
    volume.mfdClose(handle);
    return ERR_INT_RECUPERACAO_MFD;
  }
  return volume.mfdClose(handle) < 0 ? ERR_COMANDO_NAO_IMPLEMENTADO : ERR_NO_ERROR;
}
