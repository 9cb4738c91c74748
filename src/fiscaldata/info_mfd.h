// InfoMFD: the journal volume's size, free space and free percentage (in
// hundredths of a percent: 10000 is 100 %). A plain value type inside the
// fiscal data model.

#ifndef VELQARA_FISCALDATA_INFO_MFD_H_
#define VELQARA_FISCALDATA_INFO_MFD_H_

#include <cstdint>
#include <type_traits>

class ComponentLogger;

class InfoMFD {
 public:
  static constexpr int m_nVersaoFD = 2;

  InfoMFD();  // runs Init
  int Init();  // all three 0; returns 0

  // Ask the journal logger service for the volume's total size or free
  // space, store the answer and return it. Without the service (always in
  // the library) the answer is -19, stored as 4294967277.
  uint32_t ReadSizeMFD();
  uint32_t ReadFreeSpaceMFD();

  uint32_t GetSizeMFD() const { return m_iMFDSize; }
  uint32_t GetFreeSpaceMFD() const { return m_iMFDFreeSpace; }
  void SetFreeSpaceMFD(uint32_t a_iFreeSpace) { m_iMFDFreeSpace = a_iFreeSpace; }
  uint32_t GetFreePercentage() const { return m_iMFDFreePercentage; }
  void SetFreePercentage(uint32_t a_iPercentage) {
    m_iMFDFreePercentage = a_iPercentage;
  }

  // Snapshot part (identifier 17). Version 1 wrote the percentage as a
  // decimal number (99.500 loads as 9950); a version of 0 or less has no
  // percentage field and keeps the stored one. Load returns 0 for another
  // identifier.
  int Save(ComponentLogger* a_pComponent) const;
  int Load(ComponentLogger* a_pComponent);

 private:
  uint32_t m_iMFDSize;
  uint32_t m_iMFDFreeSpace;
  uint32_t m_iMFDFreePercentage;
};

static_assert(std::is_trivially_copyable<InfoMFD>::value,
              "InfoMFD is copied byte for byte");

#endif  // VELQARA_FISCALDATA_INFO_MFD_H_
