// ValidateMFDFile: checks the printer's signature at the end of a
// downloaded file (fiscal memory, journal or TDM container).
//
// The file ends with an XML information footer that begins with CR LF and
// "<InformacoesSobreArquivo>"; its "<Assinatura>" element holds the RSA
// signature (256 hexadecimal digits) of the MD5 of every byte before that
// CR LF. The host supplies the printer's public key as text: the modulus as
// hexadecimal digits (256 of them for the printer's 1024-bit key), '|', and
// the exponent as hexadecimal digits.
//
// The object keeps no state; every operation opens, reads and closes the
// file itself and never writes to it. Each step of validateMFD logs one
// line; every failure (unreadable file, missing footer, malformed key text,
// refused RSA operation) answers 0: the check fails closed.
#ifndef VELQARA_REPORTS_VALIDATE_MFD_FILE_H_
#define VELQARA_REPORTS_VALIDATE_MFD_FILE_H_

#include <stdint.h>

#include <atomic>
#include <string>

#include "foundation/rtc_time.h"  // BOOL
#include "foundation/side_thread.h"

class ValidateMFDFile {
 public:
  ValidateMFDFile() {}
  ~ValidateMFDFile() {}

  // 1 when the file carries a valid signature for the key text, else 0.
  BOOL validateMFD(const char* strMfdFileName, const char* printerKey);

  // Length of the signed data: the offset of the footer's '<' minus 2 when
  // the footer element starts within the last 1000 bytes, else the whole
  // size. 0 when the file cannot be opened, is empty, or the footer leaves
  // no signed data before it.
  int64_t findLastData(const char* strMfdFileName);

  // Searches from byte origin for "<Assinatura>" and copies the 256
  // characters after it into signature (at least 257 bytes), always
  // terminated at index 256. 0 when the element is not found or fewer than
  // 256 characters follow it (signature is then empty).
  BOOL findSignature(const char* strMfdFileName, int64_t origin,
                     char* signature);
};

namespace velqara {

// The exponent text of a host key text (after its first '|'): null, after
// logging the key-size message, when the text has no '|', is shorter than
// 256 characters or its exponent text is longer than 256.
const char* HostKeyExponentText(const char* printerKey);

// The MD5 of a file's signed bytes: signed_length as findLastData gives it
// and, when it is not 0, the digest as 32 upper-case hexadecimal digits or
// the log line of the hash's failure.
struct SignedDigest {
  int64_t signed_length = 0;
  const char* failure = nullptr;
  std::string hex;
};

// ValidateMFDFile::validateMFD's check, its answer and every line it logs,
// taking the file's signed length and digest from *hashed when given
// instead of reading and hashing the file.
BOOL CheckInputSignature(const char* strMfdFileName, const char* printerKey,
                         const SignedDigest* hashed);

// The signature check of a signed export's input, begun where the export
// checks its input and answered where it closes its report: Verdict()
// answers what validateMFD answers, with the same log lines. While the log
// is off, the hash of the signed bytes (the check's whole cost on a long
// journal) runs on a thread of its own beside the export's replay, and the
// rest of the check waits for Verdict(); the answer, the report and the
// export's codes stay as they were. While the log is on, and for a file
// shorter than 256 KiB (hashed quicker than a thread starts), the check
// runs whole in the constructor, so that its lines still come before the
// replay's. The file is only read. The destructor stops the hash and waits
// for its thread.
class InputSignatureCheck {
 public:
  InputSignatureCheck(const char* file, const char* key);
  ~InputSignatureCheck();
  InputSignatureCheck(const InputSignatureCheck&) = delete;
  InputSignatureCheck& operator=(const InputSignatureCheck&) = delete;

  BOOL Verdict();
  // Whether the answer is still to come: the hash runs beside the caller,
  // and Verdict() waits for it.
  bool Pending() const { return !decided_; }

 private:
  void Hash();

  const bool has_key_;
  const std::string key_;
  std::string file_;
  bool decided_ = false;
  BOOL verdict_ = 0;
  SignedDigest hashed_;
  std::atomic<bool> abandon_{false};
  SideThread hasher_;
};

}  // namespace velqara

#endif  // VELQARA_REPORTS_VALIDATE_MFD_FILE_H_
