/*
 * Draws into a packed one-bit picture and reads it back. Each drawn pixel goes through PutPixel
 * and each one read through GetPixel, and both ask Inside first, so the eight-pixel helpers can
 * run over an edge harmlessly. A bitmap needs a buffer from Init or SetBitmap before drawing has
 * an effect. The mustfree flag records whether Free may release that buffer; the static variant
 * aims the same data field at its own array.
 */
#include "printer/bitmap.h"

#include <stdlib.h>
#include <string.h>

Bitmap::Bitmap()
    : data(nullptr), width(-1), height(-1), valid(false), mustfree(false) {}

Bitmap::~Bitmap() { Free(); }

int64_t Bitmap::ByteCount(int width, int height) {
  // The product is taken in 64 bits so that large sides do not overflow int. Adding 7 rounds up: 9
  // x 1 pixels give 16 / 8 = 2 bytes.
  return (static_cast<int64_t>(width) * height + 7) / 8;
}

void Bitmap::Init(int w, int h) {
  data = nullptr;
  valid = false;
  mustfree = false;
  width = -1;
  height = -1;
  if (w <= 0 || h <= 0) return;
  int64_t bytes = ByteCount(w, h);
  if (static_cast<uint64_t>(bytes) > SIZE_MAX) return;
  uint8_t* p = static_cast<uint8_t*>(calloc(static_cast<size_t>(bytes), 1));
  if (p == nullptr) return;
  data = p;
  width = w;
  height = h;
  valid = true;
  mustfree = true;
}

void Bitmap::Free() {
  // The sides keep their values after a release, but valid is false, so Inside still refuses every
  // pixel. A second call finds mustfree false and does nothing.
  if (!mustfree) return;
  free(data);
  data = nullptr;
  valid = false;
  mustfree = false;
}

void Bitmap::SetBitmap(int w, int h, uint8_t* d) {
  if (d == nullptr || w <= 0 || h <= 0) {
    data = nullptr;
    width = -1;
    height = -1;
    valid = false;
    mustfree = false;
    return;
  }
  data = d;
  width = w;
  height = h;
  valid = true;
  mustfree = false;
}

bool Bitmap::Inside(int x, int y) const {
  return valid && data != nullptr && x >= 0 && y >= 0 && x < width &&
         y < height;
}

void Bitmap::PutPixel(int x, int y, int c) {
  if (!Inside(x, y)) return;
  int64_t bit = static_cast<int64_t>(y) * width + x;
  // With width 12, pixel (3, 1) is bit 15: byte 1, mask 0x80 >> 7 = 0x01.
  uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
  if (c != 0) {
    data[bit / 8] |= mask;
  } else {
    data[bit / 8] &= static_cast<uint8_t>(~mask);
  }
}

void Bitmap::PutPixelsX(int x, int y, uint8_t p) {
  for (int i = 0; i < 8; ++i) PutPixel(x + i, y, (p >> (7 - i)) & 1);
}

void Bitmap::PutPixelsY(int x, int y, uint8_t p) {
  for (int i = 0; i < 8; ++i) PutPixel(x, y + i, (p >> (7 - i)) & 1);
}

int Bitmap::GetPixel(int x, int y) const {
  if (!Inside(x, y)) return 0;
  int64_t bit = static_cast<int64_t>(y) * width + x;
  return (data[bit / 8] >> (7 - bit % 8)) & 1;
}

uint8_t Bitmap::GetPixelsX(int x, int y) const {
  uint8_t p = 0;
  for (int i = 0; i < 8; ++i) p = static_cast<uint8_t>((p << 1) | GetPixel(x + i, y));
  return p;
}

uint8_t Bitmap::GetPixelsY(int x, int y) const {
  uint8_t p = 0;
  for (int i = 0; i < 8; ++i) p = static_cast<uint8_t>((p << 1) | GetPixel(x, y + i));
  return p;
}

BOOL Bitmap::PutBitmap(int x, int y, const Bitmap* src) {
  if (src == nullptr || x < 0 || y < 0 || !src->valid) return 0;
  // The 64-bit sums cannot wrap for a large x or y. A target never given a picture has width -1
  // and so refuses every source.
  if (static_cast<int64_t>(x) + src->width > width ||
      static_cast<int64_t>(y) + src->height > height) {
    return 0;
  }
  for (int j = 0; j < src->height; ++j) {
    for (int i = 0; i < src->width; ++i) {
      PutPixel(x + i, y + j, src->GetPixel(i, j));
    }
  }
  return 1;
}

BOOL Bitmap::PutCharacter(int x, int y, char character) {
  if (x < 0 || y < 0 || static_cast<int64_t>(x) + 12 > width ||
      static_cast<int64_t>(y) + 24 > height) {
    return 0;
  }
  // The cast matters where char is signed: byte E9 would otherwise index the table at a negative
  // place.
  const uint8_t* glyph = Font12_Set00.glyph[static_cast<uint8_t>(character)];
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < 3; ++j) PutPixelsY(x + i, y + 8 * j, glyph[3 * i + j]);
  }
  return 1;
}

BOOL Bitmap::PutString(int x, int y, const char* string, int string_length) {
  if (string == nullptr || static_cast<int64_t>(y) + 24 > height ||
      static_cast<int64_t>(string_length) * 12 > width) {
    return 0;
  }
  for (int i = 0; i < string_length && string[i] != '\0'; ++i) {
    PutCharacter(x + 12 * i, y, string[i]);
  }
  return 1;
}

BitmapStatic::BitmapStatic() { data = data_static; }

BitmapStatic* BitmapStatic::getInstance() {
  static BitmapStatic Logomarca;
  return &Logomarca;
}

bool BitmapStatic::Fits(int w, int h) {
  // The base methods are not virtual, so a call through a Bitmap pointer may have moved data
  // elsewhere; it is pointed back here.
  data = data_static;
  mustfree = false;
  if (w <= 0 || h <= 0 || ByteCount(w, h) > kStaticSize) {
    width = -1;
    height = -1;
    valid = false;
    return false;
  }
  width = w;
  height = h;
  valid = true;
  return true;
}

void BitmapStatic::SetBitmap(int w, int h, const uint8_t* source) {
  if (source == nullptr) {
    Fits(0, 0);
    return;
  }
  if (Fits(w, h)) {
    memcpy(data_static, source, static_cast<size_t>(ByteCount(w, h)));
  }
}

void BitmapStatic::Init(int w, int h) {
  if (Fits(w, h)) memset(data_static, 0, static_cast<size_t>(ByteCount(w, h)));
}
