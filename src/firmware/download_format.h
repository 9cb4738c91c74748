// The layout of the files the printer hands out: the MF, MFD, TDM and SB
// download streams sent to the host in reply packages, and the same files
// written to a USB volume. Both writers build them from these pieces, so a
// file is the same byte for byte whichever road it took.
//
//   MF : the 34-byte information block, one chunk per fiscal-memory file,
//        the 33-byte closing block ("Signature.MF" and zeros), the footer.
//   MFD: per journal file a 5-byte header (stored size + 1, big-endian;
//        the sub-file type) and its stored bytes; the end block
//        00 00 00 00 01; the footer.
//   TDM: "<MF>", the MF image without its closing block, "</MF><MFD>",
//        the journal files with their headers (no end block),
//        "</MFD><MT>", the fiscal-data snapshot text, "</MT>", the footer.
//   SB : the first image-size bytes of the serial flash, the footer.
//
// The footer is the XML information text of CSignature::FileXML, signed
// over the MD5 of every byte of the file before it.
//
// Every function here is stateless and thread-compatible; the journal read
// goes through the logger service (a message to its thread) and sleeps
// through the platform's Sleep between attempts.
#ifndef VELQARA_FIRMWARE_DOWNLOAD_FORMAT_H_
#define VELQARA_FIRMWARE_DOWNLOAD_FORMAT_H_

#include <stdint.h>

#include "foundation/md5.h"
#include "journal/journal_format.h"

class MF_Extractor;

namespace download_format {

// Journal part.
constexpr int kJournalHeaderSize = 5;
constexpr int kEndBlockSize = 5;

// Fiscal-memory part.
constexpr int kMfInfoSize = 34;
constexpr int kMfClosingBlockSize = 33;

// The TDM container's tags (no terminator is sent).
constexpr char kTdmOpenMf[] = "<MF>";
constexpr char kTdmMfToMfd[] = "</MF><MFD>";
constexpr char kTdmMfdToMt[] = "</MFD><MT>";
constexpr char kTdmCloseMt[] = "</MT>";
constexpr int kTdmOpenMfSize = 4;
constexpr int kTdmMfToMfdSize = 10;
constexpr int kTdmMfdToMtSize = 10;
constexpr int kTdmCloseMtSize = 5;

// The footer kinds.
constexpr char kKindMf[] = "MF";
constexpr char kKindMfd[] = "MFD";
constexpr char kKindTdm[] = "TDM";
constexpr char kKindSb[] = "SB";

// Room a footer needs behind what precedes it in its buffer.
constexpr int kFooterRoom = 2048;

// The 5-byte header of a journal file whose stored size is `stored_size`.
void PutJournalFileHeader(uint32_t stored_size, uint8_t type, uint8_t out[kJournalHeaderSize]);

// The type byte of a journal file: REZ_FILE for the first file of a download,
// else the kind its name tells (DetectLogExtensiontype).
uint8_t JournalFileType(bool first_file, const char* name);

// The end block of the MFD file: a header of size 0, type SIGNATURE_FILE.
void PutEndBlock(uint8_t out[kEndBlockSize]);

// The closing block of the MF image.
void PutMfClosingBlock(uint8_t out[kMfClosingBlockSize]);

// Answers of NextMfPiece besides a byte count.
constexpr int kMfImageEnd = -1;        // no chunk is left, nothing placed
constexpr int kMfChunkTooLarge = -2;   // the next chunk exceeds the room

// Places the next piece of a fiscal-memory image at `out` (`room` bytes):
// the information block first while *info_pending (which it then clears),
// followed by the exporter's next chunk when it fits in the room left.
// A chunk is one whole fiscal-memory file and is never cut. Returns the
// bytes placed (the information block alone when the chunk does not fit
// beside it, or when no chunk is left), kMfImageEnd once the image is
// complete, or kMfChunkTooLarge when the next chunk cannot fit in `room`.
int NextMfPiece(MF_Extractor* exporter, bool* info_pending, uint8_t* out, int room);

// Ends a file: places `block` (`block_size` bytes, none for a null block)
// at `out`, adds it to `md5`, completes the digest and writes the footer of
// `kind` right behind the block. `out` holds `room` bytes, at least
// block_size + kFooterRoom; they are cleared first. Returns the bytes
// placed (block and footer), or -1 when the room is too small (nothing is
// placed and the digest is left as it was). A footer whose signature the
// chip refused carries an empty signature element; it is still placed.
int CloseWithFooter(const char* kind, const uint8_t* block, int block_size, MD5_CTX* md5,
                    uint8_t* out, int room);

// Attempts of a journal read that yields nothing, and the pause between
// them.
constexpr int kJournalReadRetries = 5;
constexpr unsigned kJournalReadRetryMs = 50;

// Reads up to `size` bytes of an open journal file (VyrReadFileAbs). A
// read that yields nothing is tried again kJournalReadRetries times,
// kJournalReadRetryMs apart. The bytes read, or 0 or less when every
// attempt failed; the failed bytes are never made up.
int ReadJournalPiece(int handle, uint8_t* out, int size);

}  // namespace download_format

#endif  // VELQARA_FIRMWARE_DOWNLOAD_FORMAT_H_
