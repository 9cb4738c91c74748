// MFRegister: base of the fiscal-memory register classes, and the catalogue
// of the eighteen register kinds (folder, layout version, header layout and
// first record capacity of each).
//
// One register object is one file of the fiscal-memory store: its content is
// the register's ComponentLogger text, compressed. Every text begins with
// twelve header fields (the kind stands both as the record identifier and as
// field 11); the kind's own fields follow from field 12. Two header layouts
// exist: the standard one, and the alternate one of the intervention and
// public-key kinds (MFRegisterUsesAlternateHeader).
//
// Kinds override GetDataToSave (Init the record with the kind and its
// capacity, write the header, then their fields) and GetDataToRead (read the
// header, then their fields). The base versions handle the standard header.
// Register objects are local values built for one store or load; they are
// never deleted through an MFRegister pointer.
#ifndef VELQARA_STORAGE_MF_REGISTER_H_
#define VELQARA_STORAGE_MF_REGISTER_H_

#include "foundation/rtc_time.h"
#include "storage/component_logger.h"

enum MFRegisterType : int {
  MFCODIFICACAOGT = 0,
  MFCONTADORCTM = 1,
  MFDADOSECF = 2,
  MFDADOSUSUARIO = 3,
  MFFITADETALHE = 4,
  MFINTERVENCOES = 5,
  MFMOEDAS = 6,
  MFREDUCOESZ = 7,
  MFSOFTWAREBASICO = 8,
  MFALIQUOTAS = 9,
  MFMEIOPAGAMENTO = 10,
  MFCHAVESPUBLICAS = 11,
  MFMODO = 12,
  MFFISCO = 13,
  MFPRIORITY = 14,
  MFGUILHOTINA = 15,
  MFHARDWARE = 16,
  MFCMBDTEST = 17,
};

// Number of register kinds.
const int MF_REGISTER_TYPE_COUNT = 18;
// Width of a row of the folder table (paths have at most 29 characters).
const int MF_FOLDER_PATH_SIZE = 30;
// Number of header fields before a kind's own fields.
const int MF_REGISTER_HEADER_FIELDS = 12;

// Folder of each kind, indexed by MFRegisterType.
extern const char MFFolderPath[MF_REGISTER_TYPE_COUNT][MF_FOLDER_PATH_SIZE];

// Catalogue lookups. For a value outside 0-17: false, null or 0.
bool MFRegisterTypeIsValid(int type);
const char* MFRegisterFolder(int type);
// Layout version that the kind's constructor sets.
int MFRegisterVersion(int type);
// Capacity that the kind's save operation asks of ComponentLogger::Init.
int MFRegisterCapacity(int type);
// True for the kinds whose header uses the alternate layout
// (MFINTERVENCOES, MFCHAVESPUBLICAS).
bool MFRegisterUsesAlternateHeader(int type);

class MFRegister {
 public:
  MFRegister();

  // Starts the record with Init(m_Type, capacity) and writes the header;
  // the base writes the standard header with the capacity of its kind.
  virtual void GetDataToSave(ComponentLogger* Component_MFReg);
  // Reads the header from the record's read position 0 (the base reads the
  // standard layout).
  virtual void GetDataToRead(ComponentLogger* Component_MFReg);
  virtual int GetSizeToSave();
  virtual int GetSizeToRead();

  int Get_RegIndex() const { return m_RegIndex; }
  void Set_RegIndex(int v) { m_RegIndex = v; }
  int Get_CRC() const { return m_CRC; }
  void Set_CRC(int v) { m_CRC = v; }
  int Get_CRZ() const { return m_CRZ; }
  void Set_CRZ(int v) { m_CRZ = v; }
  int Get_Versao() const { return m_Versao; }
  void Set_Versao(int v) { m_Versao = v; }
  MFRegisterType Get_Type() const { return m_Type; }
  void Set_Type(MFRegisterType v) { m_Type = v; }
  MFRegisterType getType() const { return m_Type; }
  void setType(MFRegisterType v) { m_Type = v; }

  LocalTimeStamp Get_timeStamp() const { return m_timeStamp; }
  // The movement date, or the Z time (with its flag) when the movement date
  // is 0.
  LocalTimeStamp Get_dataMovimento() const;
  LocalTimeStamp Get_timeReducaoZ() const { return m_timeReducaoZ; }

  void Set_timeStamp(RtcAbsoluteTime time, BOOL verao);
  void Set_dataMovimento(RtcAbsoluteTime time, BOOL verao);
  void Set_timeReducaoZ(RtcAbsoluteTime time, BOOL verao);
  // The flag is stored first; then the time is set from the calendar fields:
  // 1, or 0 with the time unchanged when the date is not valid.
  int Set_timeStamp(int day, int month, int year, int hour, int minute,
                    int second, BOOL verao);
  int Set_dataMovimento(int day, int month, int year, int hour, int minute,
                        int second, BOOL verao);
  int Set_timeReducaoZ(int day, int month, int year, int hour, int minute,
                       int second, BOOL verao);

 protected:
  // Header writers and readers for the kinds: the record must have been
  // started with Init. Readers start at field 0.
  void SaveStandardHeader(ComponentLogger* record) { SaveHeader(record, false); }
  void ReadStandardHeader(ComponentLogger* record) { ReadHeader(record, false); }
  void SaveAlternateHeader(ComponentLogger* record) { SaveHeader(record, true); }
  void ReadAlternateHeader(ComponentLogger* record) { ReadHeader(record, true); }

  int m_RegIndex;
  int m_CRC;
  int m_CRZ;
  int m_Versao;
  MFRegisterType m_Type;
  LocalTimeStamp m_timeStamp;
  LocalTimeStamp m_dataMovimento;
  LocalTimeStamp m_timeReducaoZ;

 private:
  void SaveHeader(ComponentLogger* record, bool alternate);
  void ReadHeader(ComponentLogger* record, bool alternate);
  static void SaveTimeStamp(ComponentLogger* record, const LocalTimeStamp& t);
  static void ReadTimeStamp(ComponentLogger* record, LocalTimeStamp* t);
  static int SetFromCalendar(LocalTimeStamp* t, int day, int month, int year,
                             int hour, int minute, int second, BOOL verao);
};

#endif  // VELQARA_STORAGE_MF_REGISTER_H_
