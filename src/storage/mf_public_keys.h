// MFPublicKeys: the fiscal-memory register of the two public keys of the
// printer's signature device, the document key and the file key (kind
// MFCHAVESPUBLICAS, alternate header).
//
// The text holds each modulus and exponent as upper-case hexadecimal: the
// first 32 bytes of the document modulus, 4 of its exponent, 128 of the
// file modulus and 4 of its exponent. A register that is saved holds the
// keys as bytes; a register that has been read holds the same arrays as
// hexadecimal text with a terminator (the arrays hold either form), so
// whoever reads the keys from the fiscal memory receives text. Reading never
// fails: missing fields leave empty texts.
// The keys come from the signature device (CSignature) through Set_Keys.
#ifndef VELQARA_STORAGE_MF_PUBLIC_KEYS_H_
#define VELQARA_STORAGE_MF_PUBLIC_KEYS_H_

#include "storage/mf_register.h"

struct t_public_keys {
  struct Document {
    unsigned char Modulo[65];
    unsigned char Expoente[9];
  } Doc_Key;
  struct File {
    unsigned char Modulo[257];
    unsigned char Expoente[9];
  } File_Key;
};

class MFPublicKeys final : public MFRegister {
 public:
  // Bytes of each key part that the text carries.
  static const int kDocModuloBytes = 32;
  static const int kDocExpoenteBytes = 4;
  static const int kFileModuloBytes = 128;
  static const int kFileExpoenteBytes = 4;

  MFPublicKeys();
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  // Fills the arrays with the keys the signature device exports: 1, or 0
  // with the arrays unchanged when either key cannot be read.
  int Set_Keys();
  // Clears the four arrays; returns 1.
  int Clean_keys();

  t_public_keys m_public_keys;
};

#endif  // VELQARA_STORAGE_MF_PUBLIC_KEYS_H_
