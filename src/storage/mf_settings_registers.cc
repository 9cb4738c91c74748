/*
 * Turns six kinds of settings register into a record's fields and back. On save, a class starts
 * the record, writes the shared header and appends its own fields; on read, it takes the header
 * first and then its fields in the same order. The fields are matched by position alone, so the
 * two sequences of a class must change together. Some classes call Init and stop if it fails,
 * while others let the base write the header and check the outcome through SaveBaseHeader. Setters
 * touch only the object, and a record sees their values at the next GetDataToSave.
 */
#include "storage/mf_settings_registers.h"

#include <string.h>

#include "storage/mf_register_text.h"

namespace {

// The header as the base writes it; false when the record was not started
// by it (a record already in use), so nothing more may be appended.
bool SaveBaseHeader(MFRegister* reg, ComponentLogger* record) {
  // The qualified name bypasses virtual dispatch. A plain call would run the derived override,
  // which calls this helper again without end.
  reg->MFRegister::GetDataToSave(record);
  // Success is judged from the record itself: it has a buffer, carries this register's kind and
  // holds exactly the header. With one own field already appended the count would be 13 instead of
  // 12, and the answer false.
  return record->GetComponentBuffer() != nullptr && record->GetID() == reg->Get_Type() &&
         record->GetNrOfFields() == MF_REGISTER_HEADER_FIELDS;
}

// Unsigned fields that the readers take as int.
uint32_t ReadUnsignedAsInt(ComponentLogger* record) {
  // The limit applies before the cast: a stored 2147483648 comes back as 2147483647, while smaller
  // values return unchanged.
  return static_cast<uint32_t>(record->GetFieldInteger(-1));
}

}  // namespace

// MFMode

MFMode::MFMode() : m_Entering(0) {
  m_Type = MFMODO;
  m_Versao = MFRegisterVersion(MFMODO);
  memset(&m_Mode, 0, sizeof(m_Mode));
}

void MFMode::GetDataToSave(ComponentLogger* Component_MFReg) {
  if (!Component_MFReg->Init(m_Type, MFRegisterCapacity(MFMODO))) return;
  SaveStandardHeader(Component_MFReg);
  Component_MFReg->SetField(static_cast<uint32_t>(m_Entering));
  Component_MFReg->SetField(m_Mode.m_Checksum);
  Component_MFReg->SetField(static_cast<int>(m_Mode.m_Mode));
  Component_MFReg->SetField(m_Mode.m_Causes);
  Component_MFReg->SetField(static_cast<uint32_t>(m_Mode.m_Forced));
  Component_MFReg->SetField(m_Mode.m_Date_Event);
  Component_MFReg->SetField(static_cast<int>(m_Mode.m_Summer_Flag_Event));
  Component_MFReg->SetField(static_cast<int>(m_Mode.m_Retry_Event));
  Component_MFReg->SetField(m_Mode.m_Timeout_MIL_MIT);
  Component_MFReg->SetField(m_Mode.m_ExtCauses);
}

void MFMode::GetDataToRead(ComponentLogger* Component_MFReg) {
  // The text's version decides the layout; the object keeps its own.
  const int own_version = m_Versao;
  // Reading the header overwrites m_Versao, so the object's version is kept aside first and put
  // back after. A later save then states the version that matches the ten fields it writes.
  ReadStandardHeader(Component_MFReg);
  const int text_version = m_Versao;
  m_Versao = own_version;
  m_Entering = static_cast<BOOL>(Component_MFReg->GetFieldUnsignedInt(-1));
  m_Mode.m_Checksum = ReadUnsignedAsInt(Component_MFReg);
  m_Mode.m_Mode = IntToMode(static_cast<unsigned>(Component_MFReg->GetFieldInteger(-1)));
  m_Mode.m_Causes = ReadUnsignedAsInt(Component_MFReg);
  m_Mode.m_Forced = Component_MFReg->GetFieldInteger(-1);
  m_Mode.m_Date_Event = ReadUnsignedAsInt(Component_MFReg);
  m_Mode.m_Summer_Flag_Event = static_cast<uint8_t>(Component_MFReg->GetFieldInteger(-1));
  m_Mode.m_Retry_Event = static_cast<uint8_t>(Component_MFReg->GetFieldInteger(-1));
  m_Mode.m_Timeout_MIL_MIT = ReadUnsignedAsInt(Component_MFReg);
  // A version 1 text has only nine fields of its own, so no tenth is requested. Storing 0 also
  // clears a value left by an earlier read.
  m_Mode.m_ExtCauses = text_version >= 2 ? ReadUnsignedAsInt(Component_MFReg) : 0;
}

// This is the size of the object in memory, base class included, not the length of the text.
int MFMode::GetSizeToSave() { return static_cast<int>(sizeof(*this)); }
int MFMode::GetSizeToRead() { return static_cast<int>(sizeof(*this)); }

// With a null mode the write time and the entering flag still change, while the previous mode
// record stays, checksum included. The checksum is copied as given and not computed here.
void MFMode::SetMode(int entering, const ModeManagerDataStruct* mode) {
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  m_timeStamp.timeStamp = now;
  m_Entering = entering;
  if (mode != nullptr) m_Mode = *mode;
}

void MFMode::GetMode(int* entering, ModeManagerDataStruct* mode) const {
  if (entering != nullptr) *entering = m_Entering;
  if (mode != nullptr) *mode = m_Mode;
}

// MFFisco

MFFisco::MFFisco() : m_timeoutToSendRtdSecs(0), m_timeoutRemoteSesssionSecs(0) {
  m_Type = MFFISCO;
  m_Versao = MFRegisterVersion(MFFISCO);
  memset(m_urlReportZedTransmission, 0, sizeof(m_urlReportZedTransmission));
}

void MFFisco::GetDataToSave(ComponentLogger* Component_MFReg) {
  if (!SaveBaseHeader(this, Component_MFReg)) return;
  Component_MFReg->SetField(m_urlReportZedTransmission);
  Component_MFReg->SetField(m_timeoutToSendRtdSecs);
  Component_MFReg->SetField(m_timeoutRemoteSesssionSecs);
}

void MFFisco::GetDataToRead(ComponentLogger* Component_MFReg) {
  MFRegister::GetDataToRead(Component_MFReg);
  velqara::ReadRegisterText(Component_MFReg, m_urlReportZedTransmission,
                            sizeof(m_urlReportZedTransmission));
  m_timeoutToSendRtdSecs = Component_MFReg->GetFieldInteger(-1);
  m_timeoutRemoteSesssionSecs = Component_MFReg->GetFieldInteger(-1);
}

int MFFisco::GetSizeToSave() { return static_cast<int>(sizeof(*this)); }
int MFFisco::GetSizeToRead() { return static_cast<int>(sizeof(*this)); }

void MFFisco::setUrlEnderecoEletronico(const char* url) {
  velqara::CopyRegisterText(m_urlReportZedTransmission, sizeof(m_urlReportZedTransmission),
                            url, kUrlSize - 1);
}

// The constructor does not call this: a new object has both timeouts at 0 until the defaults are
// requested or a text is read.
void MFFisco::setDefaultValues() {
  m_timeoutToSendRtdSecs = 60;
  m_timeoutRemoteSesssionSecs = 3600;
  memset(m_urlReportZedTransmission, 0, sizeof(m_urlReportZedTransmission));
}

// MFPriority

MFPriority::MFPriority() : m_Priority(0) {
  m_Type = MFPRIORITY;
  m_Versao = MFRegisterVersion(MFPRIORITY);
}

void MFPriority::GetDataToSave(ComponentLogger* Component_MFReg) {
  if (!Component_MFReg->Init(m_Type, MFRegisterCapacity(MFPRIORITY))) return;
  SaveStandardHeader(Component_MFReg);
  // Written as unsigned but read back as int, so a priority must lie between 0 and 2147483647 to
  // survive the round trip.
  Component_MFReg->SetField(static_cast<uint32_t>(m_Priority));
}

void MFPriority::GetDataToRead(ComponentLogger* Component_MFReg) {
  ReadStandardHeader(Component_MFReg);
  m_Priority = Component_MFReg->GetFieldInteger(-1);
}

int MFPriority::GetSizeToSave() { return static_cast<int>(sizeof(*this)); }
int MFPriority::GetSizeToRead() { return static_cast<int>(sizeof(*this)); }

void MFPriority::GetPriority(int* priority) const {
  if (priority != nullptr) *priority = m_Priority;
}

// MFGuilhotina

MFGuilhotina::MFGuilhotina() : m_PaperCutType(0), m_nPaperBackConfig(0) {
  m_Type = MFGUILHOTINA;
  m_Versao = MFRegisterVersion(MFGUILHOTINA);
}

void MFGuilhotina::GetDataToSave(ComponentLogger* Component_MFReg) {
  if (!Component_MFReg->Init(m_Type, MFRegisterCapacity(MFGUILHOTINA))) return;
  SaveStandardHeader(Component_MFReg);
  Component_MFReg->SetField(m_PaperCutType);
  Component_MFReg->SetField(m_nPaperBackConfig);
}

void MFGuilhotina::GetDataToRead(ComponentLogger* Component_MFReg) {
  // Must come first, because it puts the text's version in m_Versao, which decides below whether a
  // second field is read. The paper-back value is then stored as found, without the setter's
  // reduction to 0 or 1.
  ReadStandardHeader(Component_MFReg);
  m_PaperCutType = Component_MFReg->GetFieldInteger(-1);
  // Texts written before the paper-back setting existed.
  m_nPaperBackConfig = m_Versao >= 1 ? Component_MFReg->GetFieldInteger(-1) : 0;
}

int MFGuilhotina::GetSizeToSave() { return static_cast<int>(sizeof(*this)); }
int MFGuilhotina::GetSizeToRead() { return static_cast<int>(sizeof(*this)); }

// MFHardware

MFHardware::MFHardware() {
  m_Versao = MFRegisterVersion(MFHARDWARE);
  setDefaultValues();
}

// Also serves as a reset after construction: it restores the kind and both flags but leaves the
// version and the header's write time alone, which is why the constructor sets the version itself.
void MFHardware::setDefaultValues() {
  m_Type = MFHARDWARE;
  flagMountedModem = MODEM_NOT_IMPLEMENTED;
  flagAnswer = 0;
}

void MFHardware::GetDataToSave(ComponentLogger* Component_MFReg) {
  if (!SaveBaseHeader(this, Component_MFReg)) return;
  Component_MFReg->SetField(static_cast<int>(flagMountedModem));
  Component_MFReg->SetField(static_cast<uint32_t>(flagAnswer));
}

void MFHardware::GetDataToRead(ComponentLogger* Component_MFReg) {
  MFRegister::GetDataToRead(Component_MFReg);
  // The number is not checked against the enumerators. A text that ends before this field gives 0,
  // which is MODEM_NOT_MOUNTED and not the default MODEM_NOT_IMPLEMENTED.
  flagMountedModem = static_cast<EModemMounted>(Component_MFReg->GetFieldUnsignedInt(-1));
  flagAnswer = static_cast<BOOL>(Component_MFReg->GetFieldUnsignedInt(-1));
}

int MFHardware::GetSizeToSave() { return static_cast<int>(sizeof(*this)); }
int MFHardware::GetSizeToRead() { return static_cast<int>(sizeof(*this)); }

// MFCmbdTest

MFCmbdTest::MFCmbdTest() : m_ExtendedFlags(0) {
  m_Type = MFCMBDTEST;
  m_Versao = MFRegisterVersion(MFCMBDTEST);
}

void MFCmbdTest::GetDataToSave(ComponentLogger* Component_MFReg) {
  if (!Component_MFReg->Init(m_Type, MFRegisterCapacity(MFCMBDTEST))) return;
  SaveStandardHeader(Component_MFReg);
  // The flags go out as unsigned, so SetExtFlags(-1) is passed on as 4294967295.
  Component_MFReg->SetField(m_ExtendedFlags);
}

void MFCmbdTest::GetDataToRead(ComponentLogger* Component_MFReg) {
  ReadStandardHeader(Component_MFReg);
  m_ExtendedFlags = Component_MFReg->GetFieldUnsignedInt(-1);
}
