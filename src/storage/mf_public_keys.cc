/*
 * Moves the two public keys of the signature device into a register text and back. Set_Keys fills
 * the four arrays with raw bytes, GetDataToSave writes them behind the alternate header, and
 * GetDataToRead puts hexadecimal text into the same arrays. An object that has been read needs a
 * new Set_Keys before it is saved, since the save takes the arrays as bytes.
 */
#include "storage/mf_public_keys.h"

#include <string.h>

#include "platform/services/signature.h"

namespace {

// Reads a hexadecimal field into a key array as text of at most
// `size` - 1 characters.
void ReadKeyText(ComponentLogger* record, unsigned char* array, size_t size) {
  // The clearing supplies the terminator, because at most size - 1 characters follow: the 65-byte
  // document modulus takes 64 digits, which are 32 key bytes.
  memset(array, 0, size);
  record->GetFieldString(reinterpret_cast<char*>(array), static_cast<int>(size - 1), -1);
}

}  // namespace

MFPublicKeys::MFPublicKeys() {
  m_Type = MFCHAVESPUBLICAS;
  m_Versao = MFRegisterVersion(MFCHAVESPUBLICAS);
  Clean_keys();
}

void MFPublicKeys::GetDataToSave(ComponentLogger* Component_MFReg) {
  if (!Component_MFReg->Init(m_Type, MFRegisterCapacity(MFCHAVESPUBLICAS))) return;
  SaveAlternateHeader(Component_MFReg);
  // The byte count is passed because key bytes may be zero, so no terminator could mark their end.
  Component_MFReg->SetField(m_public_keys.Doc_Key.Modulo, kDocModuloBytes);
  Component_MFReg->SetField(m_public_keys.Doc_Key.Expoente, kDocExpoenteBytes);
  Component_MFReg->SetField(m_public_keys.File_Key.Modulo, kFileModuloBytes);
  Component_MFReg->SetField(m_public_keys.File_Key.Expoente, kFileExpoenteBytes);
}

void MFPublicKeys::GetDataToRead(ComponentLogger* Component_MFReg) {
  ReadAlternateHeader(Component_MFReg);
  ReadKeyText(Component_MFReg, m_public_keys.Doc_Key.Modulo, sizeof(m_public_keys.Doc_Key.Modulo));
  ReadKeyText(Component_MFReg, m_public_keys.Doc_Key.Expoente,
              sizeof(m_public_keys.Doc_Key.Expoente));
  ReadKeyText(Component_MFReg, m_public_keys.File_Key.Modulo,
              sizeof(m_public_keys.File_Key.Modulo));
  ReadKeyText(Component_MFReg, m_public_keys.File_Key.Expoente,
              sizeof(m_public_keys.File_Key.Expoente));
}

int MFPublicKeys::GetSizeToSave() { return static_cast<int>(sizeof(*this)); }
int MFPublicKeys::GetSizeToRead() { return static_cast<int>(sizeof(*this)); }

int MFPublicKeys::Set_Keys() {
  RSA_KEY document;
  RSA_KEY file;
  // Both exports are checked before the first copy, so a failure of the second cannot leave a new
  // document key beside an old file key.
  if (!CSignature::Export_Document_Key(&document)) return 0;
  if (!CSignature::Export_File_Key(&file)) return 0;
  memcpy(m_public_keys.Doc_Key.Modulo, document.Modulo, kDocModuloBytes);
  memcpy(m_public_keys.Doc_Key.Expoente, document.Expoente, kDocExpoenteBytes);
  memcpy(m_public_keys.File_Key.Modulo, file.Modulo, kFileModuloBytes);
  memcpy(m_public_keys.File_Key.Expoente, file.Expoente, kFileExpoenteBytes);
  return 1;
}

int MFPublicKeys::Clean_keys() {
  memset(&m_public_keys, 0, sizeof(m_public_keys));
  return 1;
}
