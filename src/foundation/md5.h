// MD5 digests (RFC 1321), in two implementations with the same results:
// the C functions MD5Init/MD5Update/MD5Final over an MD5_CTX, and the class
// cMD5. Neither produces text; callers turn the 16 bytes into hexadecimal.
// Contexts and objects keep no shared state: each thread uses its own.
#ifndef VELQARA_FOUNDATION_MD5_H_
#define VELQARA_FOUNDATION_MD5_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MD5_CTX {
  uint32_t state[4];
  uint32_t count[2];  // message length in bits, low word first
  unsigned char buffer[64];
} MD5_CTX;

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const unsigned char* input,
               unsigned inputLen);
// Pads, writes the digest and clears the whole context to zeros.
void MD5Final(unsigned char digest[16], MD5_CTX* context);

#ifdef __cplusplus
}  // extern "C"

// The digest accumulates across update() calls; final() completes it and
// getMD5() points at the 16 digest bytes inside the object (valid while the
// object lives). A second final() without new input changes nothing.
class cMD5 {
 public:
  cMD5();
  virtual ~cMD5();

  cMD5* init();  // back to the initial state, nothing pending
  void update(const unsigned char* input, unsigned inputLength);
  void final();
  unsigned char* getMD5();

 private:
  uint32_t mMD5[4];
  bool mUpdated;    // input was added since the last completion
  bool mFinished;   // a completion happened since init
  unsigned char mBuffer[64];
  uint32_t mCount[2];
  unsigned char mDigest[16];  // mMD5 in RFC 1321 byte order
};
#endif

#endif  // VELQARA_FOUNDATION_MD5_H_
