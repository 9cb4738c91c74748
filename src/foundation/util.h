// Util: stateless helpers for identifiers and compact numbers.
//
// CPF and CNPJ check digits and display masks, the all-zero test of raw
// fields, hexadecimal conversion, and the 1 to 4 byte variable-length integer
// of the journal's compact sale-item records (big-endian, the length in the
// top bits of the first byte):
//   0xxxxxxx                1 byte,  0 .. 127
//   101xxxxx + 1 byte       2 bytes, .. 8191
//   110xxxxx + 2 bytes      3 bytes, .. 2097151
//   111xxxxx + 3 bytes      4 bytes, .. 536870911
//   100xxxxx                invalid
// EncodeInt writes the shortest form; DecodeInt accepts any form. Both return
// the bytes used, or 0 (nothing written / value untouched) on any failure.
#ifndef VELQARA_FOUNDATION_UTIL_H_
#define VELQARA_FOUNDATION_UTIL_H_

class Util {
 public:
  static const int NUM_0 = 48;            // '0'
  static const int PERSON_MAX_CNPJ = 15;  // identifier text is measured up to
  static const int PERSON_MAX_CPF = 12;   // these lengths

  virtual ~Util() {}

  // True for 14 characters, not all '0', whose last two digits are the CNPJ
  // check digits. The characters are not checked to be digits.
  static bool ValidateCnpj(const char* cnpj);
  // True for 11 characters, not all '0', whose last two digits are the CPF
  // check digits.
  static bool ValidateCpf(const char* cpf);

  // True for a null pointer or an empty string.
  static bool IsEmpty(const char* str);
  // 1 when all insize bytes are 0 (also for insize 0); 0 for a null pointer,
  // a negative size or a byte that is not 0.
  static int IsZero(const unsigned char* in, int insize);

  // Writes "ddd.ddd.ddd-dd" (11-character source) or "dd.ddd.ddd/dddd-dd"
  // (14-character source) into a cleared mask of a_iMaskLength bytes; 0 on
  // success. -22 when a_iMaskLength is 17 or less, the mask cannot hold the
  // result and its terminator, or the source has another length.
  static int GetMask_CPF_CNPJ(char* a_strMask, int a_iMaskLength,
                              const char* a_strSrc);

  static int Bin2Hex(const unsigned char* in, int insize, char* out,
                     int outsize);
  static int Hex2Bin(const char* in, int insize, unsigned char* out,
                     int outsize);

  static unsigned EncodeInt(unsigned value, unsigned char* buf,
                            unsigned bufsize);
  static unsigned DecodeInt(unsigned* value, const unsigned char* buf,
                            unsigned bufsize);
};

#endif  // VELQARA_FOUNDATION_UTIL_H_
