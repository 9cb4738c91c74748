// Layout of the fiscal-memory download image, shared by the image reader
// (platform/devices/mffs.cc) and the export writer (storage/mf_extractor.cc).
//
// An image is a 34-byte information block followed by one entry per file,
// back to back: the file's full name in a NUL-padded field of 31 bytes (32
// bytes for exporter versions ending "00", "01" or "02"), its size as a
// big-endian 16-bit number, then that many data bytes. Images written by the
// exporter end with a 33-byte trailer whose name field begins with
// "Signature.MF" (an invalid name, so a reader's walk stops there) followed by
// the XML file-information footer. Every multi-byte number is big-endian.
#ifndef VELQARA_PLATFORM_DEVICES_MFFS_FORMAT_H_
#define VELQARA_PLATFORM_DEVICES_MFFS_FORMAT_H_

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

// The information block at the start of an image. Numbers are stored as
// big-endian byte arrays so that the record has no padding.
struct MF_INFO {
  char m_Version[6];        // exporter version, e.g. "MFEX03", no terminator
  char m_MFFS_Version[4];   // volume signature ("MF") and version ("01")
  uint8_t m_MF_Type;        // flash chip type (row of the chip table)
  uint8_t m_MF_Version;     // fiscal-memory version byte
  uint8_t m_RootReservedPages[2];
  uint8_t m_RootFirstPage[2];
  uint8_t m_RootLastPage[2];
  uint8_t m_FileEntrySize[2];
  uint8_t m_RootFileEntries[2];
  uint8_t m_FirstFilePage[2];
  uint8_t m_LastFilePage[2];
  uint8_t m_TotalSpace[4];
  uint8_t m_FreeSpace[4];
};
static_assert(sizeof(MF_INFO) == 34, "the information block is 34 bytes");
static_assert(std::is_trivially_copyable<MF_INFO>::value,
              "the information block is copied byte for byte");

namespace velqara {

// Information block.
constexpr size_t kMfInfoSize = sizeof(MF_INFO);
constexpr size_t kMfVersionOffset = offsetof(MF_INFO, m_Version);
constexpr size_t kMfVolumeSignatureOffset = offsetof(MF_INFO, m_MFFS_Version);
constexpr size_t kMfVolumeVersionOffset = kMfVolumeSignatureOffset + 2;
constexpr size_t kMfChipTypeOffset = offsetof(MF_INFO, m_MF_Type);
constexpr size_t kMfRootReservedPagesOffset =
    offsetof(MF_INFO, m_RootReservedPages);
constexpr size_t kMfRootLastPageOffset = offsetof(MF_INFO, m_RootLastPage);
constexpr size_t kMfTotalSpaceOffset = offsetof(MF_INFO, m_TotalSpace);
constexpr size_t kMfFreeSpaceOffset = offsetof(MF_INFO, m_FreeSpace);

// The text every image starts with; the library recognises an MF file by it.
constexpr char kMfImageMagic[] = "MFEX";
constexpr size_t kMfImageMagicSize = 4;
// The exporter version this system writes.
constexpr char kMfExporterVersion[] = "MFEX03";
constexpr size_t kMfExporterVersionSize = 6;

// Volume signature and version.
constexpr char MFFS_Signature[] = "MF";
constexpr char MFFS_Version[] = "01";

// Entries.
constexpr size_t kMfNameWidth = 31;        // exporter versions "03" and later
constexpr size_t kMfLegacyNameWidth = 32;  // versions "00", "01" and "02"
constexpr size_t kMfMaxNameWidth = kMfLegacyNameWidth;
constexpr size_t kMfSizeFieldWidth = 2;
constexpr uint32_t kMfMaxFileSize = 0xFFFF;  // the size field's largest value
// Head of an entry as this system writes it: name and size.
constexpr size_t kMfChunkHeadSize = kMfNameWidth + kMfSizeFieldWidth;

// Size of a directory entry as the volume reports it.
constexpr uint16_t kMffsFileEntrySize = 44;

// Trailer that closes an exported image, before the XML footer.
constexpr char kMfTrailerName[] = "Signature.MF";
constexpr size_t kMfTrailerSize = kMfChunkHeadSize;

// Name width of an image whose exporter version is `version` (6 bytes):
// 32 when its fifth byte is '0' and its sixth at most '2', else 31.
inline size_t MfNameWidthForVersion(const char* version) {
  return (version[4] == '0' && version[5] <= '2') ? kMfLegacyNameWidth
                                                  : kMfNameWidth;
}

inline uint16_t LoadBigEndian16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t LoadBigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) |
         (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline void StoreBigEndian16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void StoreBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace velqara

#endif  // VELQARA_PLATFORM_DEVICES_MFFS_FORMAT_H_
