/*
 * Decides, one file at a time, whether a journal file belongs to a searched range, by comparing
 * one value of its header with the range's bounds. Both public rules share Validate and differ
 * only in the extensions they admit. Progress lives in the caller's SearchParameters, so a block
 * serves one walk, asked in order.
 */
#include "journal_volume/journal_search_rules.h"

namespace {

int Validate(const char* name, SearchParameters* params, bool rez_only) {
  if (params == nullptr) return MFD_CANCEL_SEARCH;
  if (name == nullptr) {
    if (params->m_bSearchFlag == 1) return MFD_CANCEL_SEARCH;
    params->m_bSearchFlag = 1;
    return params->m_iSearchMode == hCRZ ? MFD_CANCEL_SEARCH
                                         : MFD_LAST_FILE_REWIND;
  }
  int type = velqara::DetectLogExtensiontype(name);
  if (rez_only ? type != REZ_FILE : type == UNKNOWN_FILE) {
    return MFD_INVALID_FILE_CONTINUE;
  }
  ++params->m_iRezFileCounter;
  if (params->m_iSearchMode == hTOTAL) {
    params->m_bSearchFlag = 1;
    return MFD_VALID_FILE_ACCEPTED;
  }

  MFDService volume;
  int handle = volume.mfdOpen(name, "r");
  if (handle == 0) return MFD_INVALID_FILE_CONTINUE;
  FileHeader header;
  int read = ReadJournalFileHeader(&volume, handle, &header);
  volume.mfdClose(handle);
  if (read != 0) return MFD_INVALID_FILE_CONTINUE;
  // A wider mode would be cut to its low byte and could match an unrelated element, 0x101 as type
  // 1.
  FileHeaderElement* element =
      params->m_iSearchMode <= 0xFF
          ? header.GetFromType(static_cast<uint8_t>(params->m_iSearchMode))
          : nullptr;
  if (element == nullptr) return MFD_INVALID_FILE_CONTINUE;

  uint32_t v = element->m_oHeaderInfoValue;
  uint32_t initial = params->m_iSearchIniValue;
  uint32_t end = params->m_iSearchEndValue;
  if (v < initial || params->m_bSearchFlag == 1) {
    if (params->m_bSearchFlag == 1) {
      if (v > end) {
        params->m_bSearchFlag = 0;
        return MFD_CANCEL_SEARCH;
      }
      return MFD_VALID_FILE_ACCEPTED;
    }
    return MFD_VALID_FILE_NOT_ACCEPTED;
  }
  // Set before answering, so that a file presented again after a rewind counts as inside the
  // range. For a range of 10 to 20, file 8 is not accepted and 12 rewinds; 12 again is accepted,
  // and 21 cancels.
  params->m_bSearchFlag = 1;
  if (v == initial) return MFD_VALID_FILE_ACCEPTED;
  if (params->m_iRezFileCounter != 1) return MFD_LAST_FILE_REWIND;
  return v > end ? MFD_CANCEL_SEARCH : MFD_VALID_FILE_ACCEPTED;
}

}  // namespace

int ReadJournalFileHeader(MFDService* volume, int handle, FileHeader* header) {
  if (volume == nullptr || header == nullptr || handle == 0) return -2;
  uint8_t length = 0;
  if (volume->mfdRead(handle, &length, 1) != 1 || length < 2) return -2;
  uint8_t bytes[256];
  // At most 254, so it fits in bytes; a length of 22 leaves 21, four five-byte elements and the
  // terminator.
  int rest = length - 1;
  if (volume->mfdRead(handle, bytes, rest) != rest) return -2;
  // All but the terminator, in steps of five.
  velqara::AddFileHeaderElements(header, bytes, static_cast<uint32_t>(rest - 1));
  return 0;
}

int ValidateJournalFile(const char* name, SearchParameters* params) {
  return Validate(name, params, false);
}

int ValidateRZJournalFile(const char* name, SearchParameters* params) {
  return Validate(name, params, true);
}
