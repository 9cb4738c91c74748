// The basic-software version record: which firmware image may be installed.
//
// Entering logical intervention stores the version that the intervention's
// authorisation names; InitSbVersionVerification stores FF FF FF, which no
// real image carries, so that an upload passes only after an intervention
// authorised its version. The uploader checks an image against a valid
// record; without one no version is imposed. The record lives in
// non-volatile memory; it is written by the executor's and the mode
// manager's threads at moments that never overlap, without a lock.
#ifndef VELQARA_MODE_MANAGER_SB_VERSION_H_
#define VELQARA_MODE_MANAGER_SB_VERSION_H_

#include <stdint.h>

struct Verify_Versao_SB {
  char versao[3];
  uint16_t Checksum;  // SbVersionChecksum(versao)
};
extern Verify_Versao_SB nvram_Verify_Versao_SB;

// The bitwise NOT of the 16-bit sum of the three version bytes, each taken
// as a signed 8-bit value.
uint16_t SbVersionChecksum(const char versao[3]);
// Stores the three bytes with their checksum.
void SetSbVersionRecord(const char versao[3]);
// 1 when the record's checksum matches its bytes.
int IsSbVersionRecordValid();
// Stores FF FF FF with a valid checksum (the mode manager runs it when the
// printer enters MNI).
void InitSbVersionVerification();

// The firmware version this system is, "01.00.02", as stored in the
// software-version registers and the ECF data.
constexpr char kSoftwareVersion[] = "01.00.02";

#endif  // VELQARA_MODE_MANAGER_SB_VERSION_H_
