/*
 * Holds the catalogue of register kinds and the header that their texts share. The lookup
 * functions check a kind's number before it indexes the tables, and the register classes take
 * their version and capacity from them. SaveHeader and ReadHeader walk the same fields in the same
 * order, with one switch for the place of the version, so a change in one needs the same change in
 * the other.
 */
#include "storage/mf_register.h"

namespace {

struct MFKindInfo {
  int version;
  int capacity;
  bool alternate_header;
};

// The kind's number is the row index, so the rows must keep the order of MFRegisterType, as must
// those of MFFolderPath.
const MFKindInfo kKinds[MF_REGISTER_TYPE_COUNT] = {
    {0, 128, false},   // MFCODIFICACAOGT
    {0, 128, false},   // MFCONTADORCTM
    {0, 500, false},   // MFDADOSECF
    {1, 256, false},   // MFDADOSUSUARIO
    {1, 128, false},   // MFFITADETALHE
    {0, 128, true},    // MFINTERVENCOES
    {0, 128, false},   // MFMOEDAS
    {0, 8192, false},  // MFREDUCOESZ
    {0, 128, false},   // MFSOFTWAREBASICO
    {0, 128, false},   // MFALIQUOTAS
    {0, 160, false},   // MFMEIOPAGAMENTO
    {0, 600, true},    // MFCHAVESPUBLICAS
    {2, 128, false},   // MFMODO
    {0, 128, false},   // MFFISCO
    {0, 128, false},   // MFPRIORITY
    {1, 160, false},   // MFGUILHOTINA
    {0, 128, false},   // MFHARDWARE
    {0, 128, false},   // MFCMBDTEST
};

}  // namespace

// The longest path, /flash/cfg/mfmeiopagamento, has 26 characters; a slash and four digits bring
// it to 31, all that MFFile's name can hold. A longer path could fit this table and still give no
// usable file name.
const char MFFolderPath[MF_REGISTER_TYPE_COUNT][MF_FOLDER_PATH_SIZE] = {
    "/flash/mfcodificacaogt",
    "/flash/mfcontadorctm",
    "/flash/mfdadosecf",
    "/flash/mfdadosusuario",
    "/flash/mffitadetalhe",
    "/flash/mfintervencoes",
    "/flash/mfmoedas",
    "/flash/mfreducoesz",
    "/flash/mfsoftwarebasico",
    "/flash/cfg/mfaliquotas",
    "/flash/cfg/mfmeiopagamento",
    "/flash/mfchavespub",
    "/flash/mfmodo",
    "/flash/mffisco",
    "/flash/cfg/mfpriority",
    "/flash/cfg/mfguilhotina",
    "/flash/cfg/mfhardware",
    "/flash/mfcmbdtest",
};

bool MFRegisterTypeIsValid(int type) {
  return type >= 0 && type < MF_REGISTER_TYPE_COUNT;
}

const char* MFRegisterFolder(int type) {
  return MFRegisterTypeIsValid(type) ? MFFolderPath[type] : nullptr;
}

int MFRegisterVersion(int type) {
  return MFRegisterTypeIsValid(type) ? kKinds[type].version : 0;
}

int MFRegisterCapacity(int type) {
  return MFRegisterTypeIsValid(type) ? kKinds[type].capacity : 0;
}

bool MFRegisterUsesAlternateHeader(int type) {
  return MFRegisterTypeIsValid(type) && kKinds[type].alternate_header;
}

// A plain MFRegister, such as the work register of MFFile, stays kind 0 with version 0 until a
// read or a setter changes it; derived constructors put in their own kind and version.
MFRegister::MFRegister()
    : m_RegIndex(0), m_CRC(0), m_CRZ(0), m_Versao(0), m_Type(MFCODIFICACAOGT) {}

void MFRegister::GetDataToSave(ComponentLogger* Component_MFReg) {
  int capacity = MFRegisterCapacity(m_Type);
  // A kind outside the catalogue has capacity 0, and the record is then started with 128 instead.
  if (!Component_MFReg->Init(m_Type, capacity > 0 ? capacity : 128)) return;
  SaveStandardHeader(Component_MFReg);
}

void MFRegister::GetDataToRead(ComponentLogger* Component_MFReg) {
  ReadStandardHeader(Component_MFReg);
}

// This is the size of the object in memory, not the length of its text.
int MFRegister::GetSizeToSave() { return static_cast<int>(sizeof(MFRegister)); }

int MFRegister::GetSizeToRead() { return static_cast<int>(sizeof(MFRegister)); }

void MFRegister::SaveTimeStamp(ComponentLogger* record, const LocalTimeStamp& t) {
  // A stamp takes two fields, so the three stamps of the header fill six; ReadTimeStamp must take
  // them in this order.
  record->SetField(t.timeStamp);
  record->SetField(static_cast<int>(t.verao));
}

void MFRegister::ReadTimeStamp(ComponentLogger* record, LocalTimeStamp* t) {
  t->timeStamp = record->GetFieldDate(-1);
  t->verao = record->GetFieldInteger(-1);
}

// The two layouts differ only in where the version stands: field 1 of the
// standard layout, field 10 of the alternate one.
void MFRegister::SaveHeader(ComponentLogger* record, bool alternate) {
  // Init has already supplied field 0. In the standard layout the version is field 1, the stamps 2
  // to 7 and the three counters 8 to 10; in the alternate one the stamps are 1 to 6, the counters
  // 7 to 9 and the version 10.
  if (!alternate) record->SetField(m_Versao);
  SaveTimeStamp(record, m_timeStamp);
  SaveTimeStamp(record, m_dataMovimento);
  SaveTimeStamp(record, m_timeReducaoZ);
  record->SetField(m_RegIndex);
  record->SetField(m_CRC);
  record->SetField(m_CRZ);
  if (alternate) record->SetField(m_Versao);
  record->SetField(static_cast<int>(m_Type));
}

void MFRegister::ReadHeader(ComponentLogger* record, bool alternate) {
  // Index 0 sets the read position to the start of the record; the -1 of the later calls takes the
  // next field, so none of them may be left out or moved.
  m_Type = static_cast<MFRegisterType>(record->GetFieldInteger(0));
  if (!alternate) m_Versao = record->GetFieldInteger(-1);
  ReadTimeStamp(record, &m_timeStamp);
  ReadTimeStamp(record, &m_dataMovimento);
  ReadTimeStamp(record, &m_timeReducaoZ);
  m_RegIndex = record->GetFieldInteger(-1);
  m_CRC = record->GetFieldInteger(-1);
  m_CRZ = record->GetFieldInteger(-1);
  if (alternate) m_Versao = record->GetFieldInteger(-1);
  // The kind from field 11 replaces the one from field 0, and the read position is left at field
  // 12, where the kind's own fields begin.
  m_Type = static_cast<MFRegisterType>(record->GetFieldInteger(-1));
}

LocalTimeStamp MFRegister::Get_dataMovimento() const {
  // A time of 0 seconds means that no movement date was set.
  if (m_dataMovimento.timeStamp.Seconds() != 0) return m_dataMovimento;
  return m_timeReducaoZ;
}

void MFRegister::Set_timeStamp(RtcAbsoluteTime time, BOOL verao) {
  m_timeStamp.timeStamp = time;
  m_timeStamp.verao = verao;
}

void MFRegister::Set_dataMovimento(RtcAbsoluteTime time, BOOL verao) {
  m_dataMovimento.timeStamp = time;
  m_dataMovimento.verao = verao;
}

void MFRegister::Set_timeReducaoZ(RtcAbsoluteTime time, BOOL verao) {
  m_timeReducaoZ.timeStamp = time;
  m_timeReducaoZ.verao = verao;
}

int MFRegister::SetFromCalendar(LocalTimeStamp* t, int day, int month, int year,
                                int hour, int minute, int second, BOOL verao) {
  // The flag is replaced even if the date is refused, so after a result of 0 the stamp holds the
  // new flag with the old time.
  t->verao = verao;
  return t->timeStamp.Set(day, month, year, hour, minute, second);
}

int MFRegister::Set_timeStamp(int day, int month, int year, int hour, int minute,
                              int second, BOOL verao) {
  return SetFromCalendar(&m_timeStamp, day, month, year, hour, minute, second, verao);
}

int MFRegister::Set_dataMovimento(int day, int month, int year, int hour,
                                  int minute, int second, BOOL verao) {
  return SetFromCalendar(&m_dataMovimento, day, month, year, hour, minute, second, verao);
}

int MFRegister::Set_timeReducaoZ(int day, int month, int year, int hour,
                                 int minute, int second, BOOL verao) {
  return SetFromCalendar(&m_timeReducaoZ, day, month, year, hour, minute, second, verao);
}
