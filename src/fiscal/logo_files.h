// Logo files of the journal volume and the logo text they hold.
//
// Logos live in the folder "\LOGO", named LOGO and three digits (LOGO001 to
// LOGO999); the newest is the highest number. A file (and an upload) holds
// the width and the height in dots as decimal text, each followed by one
// blank, then width x height / 8 bytes of pixel bits.
//
// Functions answer the command error a failure reports (ERR_NO_ERROR on
// success) or a bool; nothing is kept between calls. They run on the
// executor's thread.
#ifndef VELQARA_FISCAL_LOGO_FILES_H_
#define VELQARA_FISCAL_LOGO_FILES_H_

#include <stddef.h>
#include <stdint.h>

#include "fiscaldata/error_types.h"

constexpr int kLogoNameSize = 8;   // "LOGO001" and its terminator
constexpr int kLogoPathSize = 16;  // "\LOGO\LOGO001" and its terminator
constexpr int kLogoMaxSide = 576;  // dots

struct LogoHeader {
  int width;
  int height;
  int header_size;  // bytes up to and with the second blank
  int total_size;   // header_size + width x height / 8
};

// Reads the header from the first `size` bytes: two numbers from 1 to
// kLogoMaxSide, each followed by one blank, both within the bytes. false
// otherwise.
bool ParseLogoHeader(const uint8_t* bytes, int size, LogoHeader* header);

// The name of the newest logo of "\LOGO" (created when it does not open),
// empty when there is none.
void FindLastLogoMFD(char* a_strLogoName, int a_iLogoNameSize);
// The name after `current` (LOGO001 when `current` does not begin with 'L');
// false when the number would pass 999.
bool NextLogoName(const char* current, char* next, size_t size);
// "\LOGO\" followed by the name.
void LogoPath(const char* name, char* path, size_t size);

// Writes the bytes to a new file: ERR_INT_GRAVACAO_MFD when it cannot be
// created or written, ERR_COMANDO_NAO_IMPLEMENTADO when it does not close.
EErrorType StoreLogoFile(const char* path, const uint8_t* bytes, int size);
// Loads a logo file into the printer's logo: ERR_INT_RECUPERACAO_MFD when
// it does not open or read or its pixel bytes fall short,
// ERR_FALHA_HARDWARE without memory, ERR_COMANDO_NAO_IMPLEMENTADO when it
// does not close.
EErrorType LoadLogoFile(const char* path);
// Loads logo bytes into the printer's logo; false when their header is bad
// or their pixel bytes fall short.
bool LoadLogoBitmap(const uint8_t* bytes, int size);

#endif  // VELQARA_FISCAL_LOGO_FILES_H_
