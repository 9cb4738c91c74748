// CFeData: the data of the CF-e document being built: the layout versions
// of the sale and cancellation documents, the fiscal document model code,
// the 3-digit document number and the 44-digit search key.
//
// The setters take only the exact array size (45 for the key, 4 for the
// number): any other size answers 0 and changes nothing. The key and number
// are copied byte for byte, so the caller's buffer must hold that many
// bytes. Not part of the fiscal-data snapshot; a plain value inside the
// model.

#ifndef VELQARA_FISCALDATA_CFE_DATA_H_
#define VELQARA_FISCALDATA_CFE_DATA_H_

#include <type_traits>

class CFeData {
 public:
  static constexpr int m_nRandomNumberCFeSize = 4;
  static constexpr int kChaveDeBuscaCFeSize = 45;
  static constexpr int kVersaoLeiauteSize = 5;
  static constexpr int kCodigoModeloDocFiscalSize = 3;

  CFeData() { Init(); }

  // Both layout versions "1.00", model code "60", number and key zero
  // bytes. Returns 0.
  int Init();

  // Size 45 only: the key is cleared and 45 bytes copied; answers 1, else 0.
  int SetChaveDeBuscaCFe(const char* a_sChaveDeBuscaCFe,
                         int a_iChaveDeBuscaCFeSize);
  // Size 4 only: the number is cleared and 4 bytes copied; answers 1,
  // else 0.
  int SetRandomNumberCFe(const char* a_sRandomNumberCFe,
                         int a_iRandomNumberCFeSize);

  char* GetChaveDeBuscaCFe() { return m_sChaveDeBuscaCFe; }
  char* GetRandomNumberCFe() { return m_sRandomNumberCFe; }
  char* GetVersaoLeiauteCFeNormal() { return m_sVersaoLeiauteCFeNormal; }
  char* GetVersaoLeiauteCFeCancelamento() {
    return m_sVersaoLeiauteCFeCancelamento;
  }
  char* GetCodigoModeloDocFiscal() { return m_sCodigoModeloDocFiscal; }

  int GetChaveDeBuscaSize() const { return kChaveDeBuscaCFeSize; }
  int GetRandomNumberCFeSize() const { return m_nRandomNumberCFeSize; }
  int GetVersaoLeiauteCFeNormalSize() const { return kVersaoLeiauteSize; }
  int GetVersaoLeiauteCFeCancelamentoSize() const {
    return kVersaoLeiauteSize;
  }
  int GetCodigoModeloDocFiscalSize() const {
    return kCodigoModeloDocFiscalSize;
  }

 private:
  char m_sVersaoLeiauteCFeNormal[kVersaoLeiauteSize];
  char m_sVersaoLeiauteCFeCancelamento[kVersaoLeiauteSize];
  char m_sRandomNumberCFe[m_nRandomNumberCFeSize];
  char m_sChaveDeBuscaCFe[kChaveDeBuscaCFeSize];
  char m_sCodigoModeloDocFiscal[kCodigoModeloDocFiscalSize];
};

static_assert(std::is_trivially_copyable<CFeData>::value,
              "CFeData is copied byte for byte with the model");

#endif  // VELQARA_FISCALDATA_CFE_DATA_H_
