// Text members of the fiscal-memory registers.
//
// A register keeps each text in a fixed character array that always ends
// in a terminator: setters copy at most the array's size less one
// characters, readers clear the array and read at most as many.
#ifndef VELQARA_STORAGE_MF_REGISTER_TEXT_H_
#define VELQARA_STORAGE_MF_REGISTER_TEXT_H_

#include <stddef.h>

#include "storage/component_logger.h"

namespace velqara {

// Clears dst (dstSize bytes) and copies the first srcsize characters of src,
// at most dstSize - 1, stopping early at a terminator. A null src or a size
// of 0 or below leaves dst empty.
void CopyRegisterText(char* dst, size_t dstSize, const char* src, int srcsize);

// Clears dst (dstSize bytes) and reads the next field of the record into it,
// at most dstSize - 1 characters.
void ReadRegisterText(ComponentLogger* record, char* dst, size_t dstSize);

// Writes a time stamp as two fields: seconds and the daylight-saving flag.
void SaveRegisterTime(ComponentLogger* record, const LocalTimeStamp& t);
// Reads a time stamp written by SaveRegisterTime.
void ReadRegisterTime(ComponentLogger* record, LocalTimeStamp* t);

}  // namespace velqara

#endif  // VELQARA_STORAGE_MF_REGISTER_TEXT_H_
