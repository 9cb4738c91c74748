// MF_Extractor: writes the fiscal-memory volume as a download image.
//
// The image is the 34-byte information block (GetInfo) followed by one chunk
// per file under /flash, in the volume's entry order: the file's name in 31
// NUL-padded bytes, its size as a big-endian 16-bit number and its whole
// data (platform/devices/mffs_format.h). Z-reduction files are exported only when
// their number lies in the range given to Start; every other file always.
// The callers close the image with the "Signature.MF" trailer and the
// information footer.
//
// Use: Init, Start, GetInfoSize/GetInfo once, then GetData until it returns
// -1, then Close (or destruction). One extractor serves one export. The
// extractor owns its chunk buffer; it reads the volume through the mffs_
// calls, one file at a time, each package's reads under the fiscal-memory
// lock (storage/mf_lock.h), so that the store's other users wait for the
// volume's open-file slot instead of finding it taken.
#ifndef VELQARA_STORAGE_MF_EXTRACTOR_H_
#define VELQARA_STORAGE_MF_EXTRACTOR_H_

#include <stdint.h>

#include "platform/devices/mffs.h"
#include "platform/devices/mffs_format.h"
#include "platform/devices/prn_buffer.h"

// Every file of the fiscal memory.
constexpr char MF_SEARCH_PATTERN[] = "/flash*";
// The Z-reduction folder; a file's number follows it.
constexpr char MF_Z_PATH[] = "/flash/mfreducoesz/";

class MF_Extractor {
 public:
  // Size of the chunk buffer that Init allocates. A file too large for it
  // gets a buffer of its own size (at most 33 + 65535 bytes).
  static constexpr unsigned INTERNAL_BUFFER_SIZE = 4096;

  MF_Extractor();
  ~MF_Extractor();

  // Allocates the chunk buffer; 0, or -1 when memory runs out.
  int Init();
  // Releases the buffer, if any.
  void Close();
  // Sets the Z-reduction range (both ends inclusive) and loads the first
  // chunk. A start below -98 exports no Z reduction, -98 to -1 means from
  // the first; a negative end means to the last. 0; -3 when end < start
  // after those adjustments; -1 without a buffer.
  int Start(int start, int end);
  int GetInfoSize();  // 34
  // Fills the information block from the volume and returns its 34 bytes.
  const char* GetInfo();
  // Copies the current chunk into `buffer`, loads the next one and returns
  // the chunk's size; -1 when no chunk is left; 0 (nothing copied, the
  // chunk stays current) without a buffer of its own, for a null `buffer`
  // or when `size` is smaller than the chunk.
  int GetData(char* buffer, int size);
  const char* GetVersion();  // "MFEX03"

 private:
  // Finds the next file to export and loads its chunk; when there is none,
  // or it cannot be read whole, the export ends.
  void LoadNextChunk();
  bool Wanted(const char* name) const;
  bool LoadChunk();
  bool ReserveChunk(uint32_t size);

  PRN_BUFFER* m_Buffer;
  uint32_t m_BufferSize;  // bytes of m_Buffer's data
  int m_UsedSize;
  int m_TotalSize;
  int m_FindHandle;
  mffs_find_t m_FindData;
  int m_HasData;  // BOOL
  int m_HasFile;  // BOOL
  int m_Start;
  int m_End;
  int m_FD;
  int m_HeaderSize;
  char m_Version[8];
  MF_INFO m_Info;
};

#endif  // VELQARA_STORAGE_MF_EXTRACTOR_H_
