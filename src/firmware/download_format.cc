/*
 * Builds the byte layouts shared by the download streams: journal headers, end and closing blocks,
 * fiscal-memory pieces and the signed footer. The functions keep no state of their own; callers
 * pass in the exporter, the pending flag, the digest and the buffer. Callers hash each piece as
 * they send it, and CloseWithFooter must come last because it finishes that digest.
 */
#include "firmware/download_format.h"

#include <string.h>

#include "platform/devices/mffs_format.h"
#include "platform/os/kernel.h"
#include "platform/services/signature.h"
#include "storage/logger_service.h"
#include "storage/mf_extractor.h"

namespace download_format {

static_assert(kMfInfoSize == static_cast<int>(velqara::kMfInfoSize), "information block");
static_assert(kMfClosingBlockSize == static_cast<int>(velqara::kMfTrailerSize), "closing block");
static_assert(kJournalHeaderSize == static_cast<int>(velqara::kSubFileHeadSize), "file header");

// A stored size of 4096 is written as 4097, bytes 00 00 10 01, with the type in the fifth byte.
void PutJournalFileHeader(uint32_t stored_size, uint8_t type, uint8_t out[kJournalHeaderSize]) {
  velqara::WriteBigEndian32(stored_size + 1, out);
  out[4] = type;
}

uint8_t JournalFileType(bool first_file, const char* name) {
  if (first_file) return REZ_FILE;
  return static_cast<uint8_t>(velqara::DetectLogExtensiontype(name));
}

// Not built with PutJournalFileHeader, which would turn size 0 into 1.
void PutEndBlock(uint8_t out[kEndBlockSize]) {
  memset(out, 0, kEndBlockSize);
  out[4] = SIGNATURE_FILE;
}

void PutMfClosingBlock(uint8_t out[kMfClosingBlockSize]) {
  memset(out, 0, kMfClosingBlockSize);
  memcpy(out, velqara::kMfTrailerName, sizeof(velqara::kMfTrailerName) - 1);
}

int NextMfPiece(MF_Extractor* exporter, bool* info_pending, uint8_t* out, int room) {
  int placed = 0;
  if (*info_pending) {
    // Returns with the flag still set, so the block stays due.
    if (room < kMfInfoSize) return kMfChunkTooLarge;
    memcpy(out, exporter->GetInfo(), kMfInfoSize);
    *info_pending = false;
    placed = kMfInfoSize;
  }
  int chunk = exporter->GetData(reinterpret_cast<char*>(out + placed), room - placed);
  if (chunk > 0) return placed + chunk;
  if (placed > 0) return placed;  // the chunk follows in the next piece
  // Reached only with nothing placed: a negative answer means no chunk is left, zero that it did
  // not fit.
  return chunk < 0 ? kMfImageEnd : kMfChunkTooLarge;
}

int CloseWithFooter(const char* kind, const uint8_t* block, int block_size, MD5_CTX* md5,
                    uint8_t* out, int room) {
  if (block == nullptr) block_size = 0;
  if (block_size < 0 || room < block_size + kFooterRoom) return -1;
  // Clears before copying, so the block must not lie inside this buffer; the zeros also bound the
  // footer text measured below.
  memset(out, 0, static_cast<size_t>(room));
  if (block_size > 0) {
    memcpy(out, block, static_cast<size_t>(block_size));
    MD5Update(md5, out, static_cast<unsigned>(block_size));
  }
  unsigned char digest[16];
  MD5Final(digest, md5);
  char* footer = reinterpret_cast<char*>(out + block_size);
  CSignature::FileXML(kind, digest, footer);
  return block_size + static_cast<int>(strnlen(footer, static_cast<size_t>(room - block_size)));
}

int ReadJournalPiece(int handle, uint8_t* out, int size) {
  int got = VyrReadFileAbs(handle, out, size);
  // At most six reads and 250 ms of pauses; a short read returns at once, leaving the caller to
  // ask for the rest.
  for (int retry = 0; got <= 0 && retry < kJournalReadRetries; ++retry) {
    Sleep(kJournalReadRetryMs);
    got = VyrReadFileAbs(handle, out, size);
  }
  return got;
}

}  // namespace download_format
