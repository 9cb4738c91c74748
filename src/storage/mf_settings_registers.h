// The fiscal-memory registers of the printer's settings and operating
// modes: mode changes, tax-authority transmission, priority, paper cutter,
// hardware flags and the extended flags of the memory test (see
// mf_register.h for the header and the catalogue).
//
// Every class sets its kind and layout version and clears its fields in
// its constructor (MFHardware takes its defaults). Texts are the twelve
// header fields followed by the class's own fields; reading never fails and
// a text that ends early leaves the missing numbers at 0 and texts empty.
// Unsigned fields of 2^31 or more read back as 2147483647.
#ifndef VELQARA_STORAGE_MF_SETTINGS_REGISTERS_H_
#define VELQARA_STORAGE_MF_SETTINGS_REGISTERS_H_

#include <stdint.h>

#include "modes/mode_requests.h"
#include "storage/mf_register.h"

// One change of operating mode (kind MFMODO, version 2). Texts of version
// 1 or below carry no extended causes: they read back as 0.
class MFMode : public MFRegister {
 public:
  MFMode();
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  // Sets the write time to now, the entering flag and a copy of the mode
  // record.
  void SetMode(int entering, const ModeManagerDataStruct* mode);
  // Copies the entering flag and the mode record out (null pointers are
  // skipped).
  void GetMode(int* entering, ModeManagerDataStruct* mode) const;

 private:
  BOOL m_Entering;
  ModeManagerData m_Mode;
};

// Settings of the transmission to the tax authority (kind MFFISCO).
class MFFisco : public MFRegister {
 public:
  static const int kUrlSize = 1025;

  MFFisco();
  virtual ~MFFisco() {}
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  const char* getUrlEnderecoEletronico() const { return m_urlReportZedTransmission; }
  // At most 1024 characters and a terminator; null clears the address.
  void setUrlEnderecoEletronico(const char* url);
  int getTimeoutToSendRtdSecs() const { return m_timeoutToSendRtdSecs; }
  void setTimeoutToSendRtdSecs(int v) { m_timeoutToSendRtdSecs = v; }
  int getTimeoutRemoteSesssionSecs() const { return m_timeoutRemoteSesssionSecs; }
  void setTimeoutRemoteSesssionSecs(int v) { m_timeoutRemoteSesssionSecs = v; }
  // 60 and 3600 seconds and an empty address.
  void setDefaultValues();

 private:
  char m_urlReportZedTransmission[kUrlSize];
  int m_timeoutToSendRtdSecs;
  int m_timeoutRemoteSesssionSecs;
};

// The printer's priority setting (kind MFPRIORITY).
class MFPriority final : public MFRegister {
 public:
  MFPriority();
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  void SetPriority(int priority) { m_Priority = priority; }
  // Stores the priority through the pointer (nothing for null).
  void GetPriority(int* priority) const;

 private:
  int m_Priority;
};

// The paper cutter settings (kind MFGUILHOTINA, version 1). Texts of
// version 0 carry no paper-back setting: it reads back as 0.
class MFGuilhotina final : public MFRegister {
 public:
  MFGuilhotina();
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  void SetPaperCutType(int type) { m_PaperCutType = type; }
  int GetPaperCutType() const { return m_PaperCutType; }
  // Stores 1 for any non-zero value, 0 for 0.
  void SetPaperBackConfig(int config) { m_nPaperBackConfig = config != 0 ? 1 : 0; }
  int GetPaperBackConfig() const { return m_nPaperBackConfig; }

 private:
  int m_PaperCutType;
  int m_nPaperBackConfig;
};

enum EModemMounted : int {
  MODEM_NOT_MOUNTED = 0,
  MODEM_MOUNTED = 1,
  MODEM_NOT_IMPLEMENTED = 2,
};

// Hardware flags (kind MFHARDWARE).
class MFHardware : public MFRegister {
 public:
  MFHardware();
  virtual ~MFHardware() {}
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  // Kind MFHARDWARE, modem not implemented, answer 0.
  void setDefaultValues();
  EModemMounted getFlagMountedModem() const { return flagMountedModem; }
  void setFlagMountedModem(EModemMounted flag) { flagMountedModem = flag; }
  BOOL isFlagAnswer() const { return flagAnswer; }
  void setFlagAnswer(int flag) { flagAnswer = flag; }

 private:
  EModemMounted flagMountedModem;
  BOOL flagAnswer;
};

// The extended flags of the fiscal-memory and journal test (kind
// MFCMBDTEST).
class MFCmbdTest : public MFRegister {
 public:
  MFCmbdTest();
  virtual ~MFCmbdTest() {}
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;

  void SetExtFlags(int flags) { m_ExtendedFlags = static_cast<uint32_t>(flags); }
  uint32_t GetExtFlags() const { return m_ExtendedFlags; }

 private:
  uint32_t m_ExtendedFlags;
};

#endif  // VELQARA_STORAGE_MF_SETTINGS_REGISTERS_H_
