/*
 * Keeps four fixed-width header texts and, for three of them, a raw byte array with its own size.
 * Text setters and raw setters work on separate storage, so changing one leaves the other as it
 * was. Save writes the texts first and the raw arrays after them; Load reads in the same order,
 * because a missing or blank raw array is rebuilt from the text just loaded.
 */
#include "fiscaldata/info_usuario.h"

#include <cstring>

#include "fiscaldata/component_fields.h"
#include "fiscaldata/fiscal_data_components.h"
#include "storage/component_logger.h"

namespace {

// Clears a text array and stores a text that fits it; -1 when it does not.
int SaveText(char* a_sField, int a_iWidth, const char* a_sText) {
  // The array is cleared before the text is checked, so a_sText must not point into the field
  // itself: it would be wiped before it is measured.
  std::memset(a_sField, 0, a_iWidth);
  if (a_sText == nullptr) return -1;
  size_t length = std::strlen(a_sText);
  // A text exactly as long as the array is accepted and has no terminator, so readers must go by
  // the width: 41 characters fill a 41-byte name, 42 are refused.
  if (length > static_cast<size_t>(a_iWidth)) return -1;
  std::memcpy(a_sField, a_sText, length);
  return 0;
}

// Unlike SaveText, this cuts an oversized input instead of refusing it, and a null buffer leaves
// the stored bytes and size untouched. Bytes past the new count are not cleared, so only the first
// *a_pSize bytes count.
int SaveRaw(unsigned char* a_pField, int a_iArraySize, int* a_pSize,
            const unsigned char* a_pBuf, int a_iBufSize) {
  if (a_pBuf == nullptr) return -22;
  // Amounts to the smaller of the two sizes: for a 53-byte array, 52 stays 52, while 53 and 200
  // both give 53.
  int count = a_iBufSize > a_iArraySize - 1 ? a_iArraySize : a_iBufSize;
  if (count < 0) count = 0;
  std::memcpy(a_pField, a_pBuf, count);
  *a_pSize = count;
  return 0;
}

// The raw array becomes the text's bytes and a terminator.
void RawFromText(unsigned char* a_pField, int a_iArraySize, int* a_pSize,
                 const char* a_sText, int a_iTextWidth) {
  // This clearing also supplies the terminator counted in the size below; each raw array is 12
  // bytes longer than its text, which leaves room for it.
  std::memset(a_pField, 0, a_iArraySize);
  int length = velqara::FixedTextLength(a_sText, a_iTextWidth);
  std::memcpy(a_pField, a_sText, length);
  *a_pSize = length + 1;
}

bool RawIsEmpty(const unsigned char* a_pField, int a_iSize) {
  for (int i = 0; i < a_iSize; ++i) {
    if (a_pField[i] != 0) return false;
  }
  return true;
}

// Reads a raw field of hexadecimal pairs; a missing raw copy becomes a
// copy of its text.
void LoadRaw(ComponentLogger* a_pComponent, bool a_bCarried,
             unsigned char* a_pField, int a_iArraySize, int* a_pSize,
             const char* a_sText, int a_iTextWidth) {
  if (a_bCarried) {
    std::memset(a_pField, 0, a_iArraySize);
    *a_pSize = a_pComponent->GetFieldBYTE(a_pField, a_iArraySize, -1);
  } else {
    RawFromText(a_pField, a_iArraySize, a_pSize, a_sText, a_iTextWidth);
  }
  // A count outside the array is treated as no bytes, which leads into the fallback below.
  if (*a_pSize < 0 || *a_pSize > a_iArraySize) *a_pSize = 0;
  // If the text is empty too, the result is one zero byte with size 1.
  if (*a_pSize == 0 || RawIsEmpty(a_pField, *a_pSize)) {
    RawFromText(a_pField, a_iArraySize, a_pSize, a_sText, a_iTextWidth);
  }
}

// Keeps the count handed to SetField within the array, whatever the size member holds.
int BoundedRawSize(int a_iSize, int a_iArraySize) {
  return a_iSize < 0 ? 0 : a_iSize > a_iArraySize ? a_iArraySize : a_iSize;
}

}  // namespace

InfoUsuario::InfoUsuario() { Init(); }

int InfoUsuario::Init() {
  std::memset(m_sEndereco, 0, sizeof(m_sEndereco));
  std::memset(m_sRazaoSocial, 0, sizeof(m_sRazaoSocial));
  std::memset(m_sNomeFantasia, 0, sizeof(m_sNomeFantasia));
  std::memset(m_sLogomarca, 0, sizeof(m_sLogomarca));
  // Seven bytes leave out the literal's terminator; the zeros from the clearing above end the
  // text.
  std::memcpy(m_sEndereco, "Cliche3", 7);
  std::memcpy(m_sRazaoSocial, "Cliche1", 7);
  std::memcpy(m_sNomeFantasia, "Cliche2", 7);
  RawFromText(m_RawEndereco, m_RawEnderecoMaxSize, &m_RawEnderecoSize,
              m_sEndereco, m_sEnderecoMaxSize);
  RawFromText(m_RawRazaoSocial, m_RawNameMaxSize, &m_RawRazaoSocialSize,
              m_sRazaoSocial, m_sNameMaxSize);
  RawFromText(m_RawNomeFantasia, m_RawNameMaxSize, &m_RawNomeFantasiaSize,
              m_sNomeFantasia, m_sNameMaxSize);
  return 0;
}

int InfoUsuario::SaveEndereco(const char* a_sText) {
  return SaveText(m_sEndereco, m_sEnderecoMaxSize, a_sText);
}

int InfoUsuario::SaveRazaoSocial(const char* a_sText) {
  return SaveText(m_sRazaoSocial, m_sNameMaxSize, a_sText);
}

int InfoUsuario::SaveNomeFantasia(const char* a_sText) {
  return SaveText(m_sNomeFantasia, m_sNameMaxSize, a_sText);
}

int InfoUsuario::SaveRawEndereco(const unsigned char* a_pBuf, int a_iBufSize) {
  return SaveRaw(m_RawEndereco, m_RawEnderecoMaxSize, &m_RawEnderecoSize,
                 a_pBuf, a_iBufSize);
}

int InfoUsuario::SaveRawRazaoSocial(const unsigned char* a_pBuf,
                                    int a_iBufSize) {
  return SaveRaw(m_RawRazaoSocial, m_RawNameMaxSize, &m_RawRazaoSocialSize,
                 a_pBuf, a_iBufSize);
}

int InfoUsuario::SaveRawNomeFantasia(const unsigned char* a_pBuf,
                                     int a_iBufSize) {
  return SaveRaw(m_RawNomeFantasia, m_RawNameMaxSize, &m_RawNomeFantasiaSize,
                 a_pBuf, a_iBufSize);
}

int InfoUsuario::SetLogomarca(const char* a_sLogo) {
  if (a_sLogo == nullptr || std::strlen(a_sLogo) > m_sLogoMaxSize) return 0;
  velqara::CopyFixedText(m_sLogomarca, a_sLogo, m_sLogoMaxSize);
  return 1;
}

int InfoUsuario::Save(ComponentLogger* a_pComponent) const {
  // Load picks fields up by position, so a field added here needs the same place in Load and a
  // higher version to tell older snapshots apart.
  a_pComponent->SetField(static_cast<int>(FDC_INFO_USUARIO));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(m_sEndereco, m_sEnderecoMaxSize);
  a_pComponent->SetField(m_sRazaoSocial, m_sNameMaxSize);
  a_pComponent->SetField(m_sNomeFantasia, m_sNameMaxSize);
  a_pComponent->SetField(m_sLogomarca, m_sLogoMaxSize);
  a_pComponent->SetField(m_RawEndereco,
                         BoundedRawSize(m_RawEnderecoSize, m_RawEnderecoMaxSize));
  a_pComponent->SetField(m_RawRazaoSocial,
                         BoundedRawSize(m_RawRazaoSocialSize, m_RawNameMaxSize));
  a_pComponent->SetField(m_RawNomeFantasia,
                         BoundedRawSize(m_RawNomeFantasiaSize, m_RawNameMaxSize));
  return 1;
}

int InfoUsuario::Load(ComponentLogger* a_pComponent) {
  // On a mismatch the identifier has already been read from the component, but no member has
  // changed.
  if (a_pComponent->GetFieldInteger(-1) != FDC_INFO_USUARIO) return 0;
  int version = a_pComponent->GetFieldInteger(-1);
  velqara::ReadFixedTextField(a_pComponent, m_sEndereco, m_sEnderecoMaxSize);
  velqara::ReadFixedTextField(a_pComponent, m_sRazaoSocial, m_sNameMaxSize);
  velqara::ReadFixedTextField(a_pComponent, m_sNomeFantasia, m_sNameMaxSize);
  velqara::ReadFixedTextField(a_pComponent, m_sLogomarca, m_sLogoMaxSize);
  bool carried = version > 1;
  LoadRaw(a_pComponent, carried, m_RawEndereco, m_RawEnderecoMaxSize,
          &m_RawEnderecoSize, m_sEndereco, m_sEnderecoMaxSize);
  LoadRaw(a_pComponent, carried, m_RawRazaoSocial, m_RawNameMaxSize,
          &m_RawRazaoSocialSize, m_sRazaoSocial, m_sNameMaxSize);
  LoadRaw(a_pComponent, carried, m_RawNomeFantasia, m_RawNameMaxSize,
          &m_RawNomeFantasiaSize, m_sNomeFantasia, m_sNameMaxSize);
  return 1;
}
