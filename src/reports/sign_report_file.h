// SignReportFile: the EAD line that closes a signed report, and the closing
// step that chooses between it and the notice line.
//
// The EAD line is "EAD" and 256 upper-case hexadecimal digits: the raw RSA
// signature, with the library's own key (reports/ead_key.h), of the block
// 0x10, the report's MD5 (16 bytes), then 111 bytes '0' (0x30). It is the
// last thing in the file, without a line end. A report whose size is of the
// form 64k + 55 first gets one line feed, which the digest does not cover.
//
// The object keeps no state. The private exponent is deciphered for each
// signing and wiped as soon as the signature is made. Failures are logged
// and answered with 0; a line feed already appended stays, but a report
// whose append fails in the writing (a full disk) is removed, being cut.
#ifndef VELQARA_REPORTS_SIGN_REPORT_FILE_H_
#define VELQARA_REPORTS_SIGN_REPORT_FILE_H_

#include <string>

#include <openssl/evp.h>

#include "foundation/rtc_time.h"  // BOOL

class SignReportFile {
 public:
  SignReportFile() {}
  ~SignReportFile() {}

  // Appends the EAD line; 1 when appended or when the file already ends
  // with one (checkEADSignature), 0 on failure.
  BOOL generateEAD(const char* strReportFileName);
  // 1 when the file is at least 259 bytes long and its last 259 bytes begin
  // with "EAD" (an EAD line or a notice line); 0 otherwise.
  BOOL checkEADSignature(const char* strReportFileName);

  // Derives the AES-256-CBC key and IV from the pass phrase and the 8-byte
  // salt (EVP_BytesToKey, SHA-1, 5 rounds) and initialises both contexts
  // with them; 0, or -1 when the derivation fails.
  int aes_init(const unsigned char* key_data, int key_data_len,
               const unsigned char* salt, EVP_CIPHER_CTX* e_ctx,
               EVP_CIPHER_CTX* d_ctx);
  // Deciphers *len bytes into a new buffer (free with free(), after wiping
  // it) and sets *len to the plaintext length; null on failure.
  unsigned char* aes_decrypt(EVP_CIPHER_CTX* e, const unsigned char* ciphertext,
                             int* len);
  // Enciphers *len bytes into a new buffer of *len + 16 bytes and sets *len
  // to the ciphertext length; null on failure.
  unsigned char* aes_encrypt(EVP_CIPHER_CTX* e, const unsigned char* plaintext,
                             int* len);
};

namespace velqara {

// Size of an EAD line and of a notice line.
const size_t kEadLineSize = 259;

// The notice line (259 bytes, Windows-1252) of a report that is not signed:
// the damaged-input text when the report met damaged records of its input,
// else the missing-key text when printerKey is null, else the invalid-input
// text.
std::string EadNoticeLine(const char* printerKey, bool damaged = false);

// The closing step of a signing pipeline, run once its report writer
// succeeded. With a validly signed input whose report met no damaged
// records: a report that exists and is not empty gets its EAD line, after
// signingLine and before "Geração da assinatura concluida" in the log; the
// answer is 7 when signing failed, else 0. Otherwise (an input not validly
// signed, or `damaged`: the report met records of its input that could not
// be read whole, so it is not signed) the notice line is appended (followed
// by CR LF when crlfAfterNotice), nothing is logged and the answer is 0.
// Either way, a write of the closing line that fails removes the report and
// answers 4. A readyLine of 259 bytes (EadLineAhead's, taken once the
// report was complete) is appended in place of a line made now; the log,
// the report and the answer are the same.
int CloseSignedReport(const char* strReportFileName, BOOL inputValid,
                      const char* printerKey, const char* signingLine,
                      bool crlfAfterNotice,
                      const std::string& readyLine = std::string(),
                      bool damaged = false);

// The EAD line CloseSignedReport would append to the report as it stands,
// made ahead of the input's verdict by a caller that would otherwise wait
// for it. Empty when the report is empty or cannot be read, already ends
// with an EAD line, would first get a line feed, or the line cannot be
// made: the closing then does all of it itself. Logs nothing and leaves
// the report as it is.
std::string EadLineAhead(const char* strReportFileName);

}  // namespace velqara

#endif  // VELQARA_REPORTS_SIGN_REPORT_FILE_H_
