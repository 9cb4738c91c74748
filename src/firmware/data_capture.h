// The settings and sources of the electronic data-capture reply
// (CmdCapturaEletronicaDados::FillReply, data_capture.cc and
// data_capture_maker.cc).
//
// The reply reads the live fiscal data controller it is given, the fiscal
// memory, the crypto chip, the printer device and the communication board;
// the two things it cannot find by itself are set here: the public key that
// group 20 reports as its first key, and the print engine whose low-paper
// line count item 9 of the maker's group reports.
//
// Threads: set both before the interpreter answers requests (start-up or a
// test's set-up); the reply reads them under MainManagerLock.
#ifndef VELQARA_FIRMWARE_DATA_CAPTURE_H_
#define VELQARA_FIRMWARE_DATA_CAPTURE_H_

#include <stdint.h>

class CExecuter;

// A 1024-bit RSA public key: the modulus big-endian and the public exponent.
struct DataCaptureKey {
  unsigned char modulus[128];
  uint64_t exponent;
};

// The printer's own key reported as key 1 of group 20 (its modulus as 256
// hexadecimal digits, its exponent as 16). The default is a key this
// project generated for itself (exponent 65537); it is a public key, not a
// secret. A null key restores the default. The key is copied.
void SetDataCaptureKey(const DataCaptureKey* key);
const DataCaptureKey& DefaultDataCaptureKey();

// The print engine whose lines printed since paper near its end item 9
// reports; not owned, it must outlive its use. Null (the default): 0 lines.
void SetDataCaptureEngine(const CExecuter* engine);

#endif  // VELQARA_FIRMWARE_DATA_CAPTURE_H_
