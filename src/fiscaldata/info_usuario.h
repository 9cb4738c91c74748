// InfoUsuario: the taxpayer's header texts: address, company name, trade
// name and logo name, each text also kept as raw bytes that may hold
// print-formatting bytes.
//
// Texts fill their arrays without a terminator. A raw copy with no bytes,
// or only zero bytes, is replaced on load by a copy of its text. A plain
// value type inside the fiscal data model.

#ifndef VELQARA_FISCALDATA_INFO_USUARIO_H_
#define VELQARA_FISCALDATA_INFO_USUARIO_H_

#include <type_traits>

class ComponentLogger;

class InfoUsuario {
 public:
  static constexpr int m_nVersaoFD = 2;
  static constexpr int m_sEnderecoMaxSize = 121;
  static constexpr int m_sNameMaxSize = 41;
  static constexpr int m_sLogoMaxSize = 8;
  static constexpr int m_RawEnderecoMaxSize = 133;
  static constexpr int m_RawNameMaxSize = 53;

  InfoUsuario();  // runs Init
  // Clears everything, then address "Cliche3", company name "Cliche1",
  // trade name "Cliche2", each copied into its raw array with a
  // terminator (raw size: length + 1). Returns 0.
  int Init();

  // Clear the text, then store it: 0, or -1 (text left empty) when it is
  // longer than the array (121, 41, 41). Raw arrays are not touched.
  int SaveEndereco(const char* a_sText);
  int SaveRazaoSocial(const char* a_sText);
  int SaveNomeFantasia(const char* a_sText);

  // Store raw bytes: -22 for a null buffer; a size above the array's size
  // less one is taken as the whole array; the raw size becomes the count
  // stored. Return 0.
  int SaveRawEndereco(const unsigned char* a_pBuf, int a_iBufSize);
  int SaveRawRazaoSocial(const unsigned char* a_pBuf, int a_iBufSize);
  int SaveRawNomeFantasia(const unsigned char* a_pBuf, int a_iBufSize);

  // 0 (nothing changed) for a name longer than 8 characters; else stores
  // it and returns 1.
  int SetLogomarca(const char* a_sLogo);

  char* GetEndereco() { return m_sEndereco; }
  char* GetRazaoSocial() { return m_sRazaoSocial; }
  char* GetNomeFantasia() { return m_sNomeFantasia; }
  char* GetLogomarca() { return m_sLogomarca; }
  unsigned char* GetRawEndereco() { return m_RawEndereco; }
  unsigned char* GetRawRazaoSocial() { return m_RawRazaoSocial; }
  unsigned char* GetRawNomeFantasia() { return m_RawNomeFantasia; }
  int GetRawEnderecoSize() const { return m_RawEnderecoSize; }
  int GetRawRazaoSocialSize() const { return m_RawRazaoSocialSize; }
  int GetRawNomeFantasiaSize() const { return m_RawNomeFantasiaSize; }
  int GetEnderecoSize() const { return m_sEnderecoMaxSize; }
  int GetRazaoSocialSize() const { return m_sNameMaxSize; }
  int GetNomeFantasiaSize() const { return m_sNameMaxSize; }

  // Snapshot part (identifier 13). Version 1 has no raw fields: each raw
  // array becomes a copy of its text. Load returns 0 for another
  // identifier.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  char m_sEndereco[m_sEnderecoMaxSize];
  char m_sRazaoSocial[m_sNameMaxSize];
  char m_sNomeFantasia[m_sNameMaxSize];
  char m_sLogomarca[m_sLogoMaxSize];
  unsigned char m_RawEndereco[m_RawEnderecoMaxSize];
  unsigned char m_RawRazaoSocial[m_RawNameMaxSize];
  unsigned char m_RawNomeFantasia[m_RawNameMaxSize];
  int m_RawEnderecoSize;
  int m_RawRazaoSocialSize;
  int m_RawNomeFantasiaSize;
};

static_assert(std::is_trivially_copyable<InfoUsuario>::value,
              "InfoUsuario is copied byte for byte");

#endif  // VELQARA_FISCALDATA_INFO_USUARIO_H_
