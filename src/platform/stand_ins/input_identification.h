// Stand-in for the replay's input identification and TDM split (the
// CVelqara members GetFileType, DetectModelFromFile and ProcessTDMFile,
// declared in reports/cvelqara.h) until the replay subsystem defines them.
// Delete input_identification.cc when the real members land: the two
// definitions cannot be linked together.
//
// It answers what the report code relies on: the file type by the first four
// bytes ("MFEX" 0, "<MF>" 2, "</MF" 4, anything else 1, 3 when unreadable),
// the model named by the footer's "<Modelo>" element in the last 1215
// bytes, and the split of a TDM container at "<MF>", "</MF>", "<MFD>",
// "</MFD>" into a fiscal-memory file (ending with '\n') and a journal
// container ending with the one-byte signature sub-file 00 00 00 02 01 0A.
// Nothing is logged.
#ifndef VELQARA_PLATFORM_STAND_INS_INPUT_IDENTIFICATION_H_
#define VELQARA_PLATFORM_STAND_INS_INPUT_IDENTIFICATION_H_

#include "reports/cvelqara.h"

#endif  // VELQARA_PLATFORM_STAND_INS_INPUT_IDENTIFICATION_H_
