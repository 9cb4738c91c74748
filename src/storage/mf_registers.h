// The fiscal-memory registers of identification, counters, interventions
// and tax programming: one class per kind, each a register of the store
// (see mf_register.h for the header and the catalogue).
//
// Every class sets its kind and layout version in its constructor and
// clears its own fields. Its text is the twelve header fields followed by
// its own fields in declaration order. Reading never fails: a text that
// ends early leaves the missing numbers at 0 and the missing texts empty.
// Text members are fixed arrays that always end in a terminator: the
// setters (Set_X(text, size)) copy the first `size` characters, at most the
// array's size less one; Get_XSize answers the text's length unless noted.
#ifndef VELQARA_STORAGE_MF_REGISTERS_H_
#define VELQARA_STORAGE_MF_REGISTERS_H_

#include "storage/mf_register.h"

// The coding word of the grand total (kind MFCODIFICACAOGT).
class MFCodificacaoGT : public MFRegister {
 public:
  MFCodificacaoGT();
  virtual ~MFCodificacaoGT() {}
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  char* Get_Codificacao() { return m_Codificacao; }
  void Set_Codificacao(const char* src, int srcsize);
  int Get_CodificacaoSize() const;

 private:
  char m_Codificacao[11];
};

// The CTM and CRO counters at the time of writing (kind MFCONTADORCTM).
class MFContadorCTM : public MFRegister {
 public:
  MFContadorCTM();
  virtual ~MFContadorCTM() {}
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  int Get_CTM() const { return m_CTM; }
  void Set_CTM(int v) { m_CTM = v; }
  int Get_CRO() const { return m_CRO; }
  void Set_CRO(int v) { m_CRO = v; }

 private:
  int m_CTM;
  int m_CRO;
};

// Brand, model, type and serial number of the printer (kind MFDADOSECF).
class MFDadosECF : public MFRegister {
 public:
  MFDadosECF();
  virtual ~MFDadosECF() {}
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  char* Get_Marca() { return m_Marca; }
  void Set_Marca(const char* src, int srcsize);
  int Get_MarcaSize() const;
  char* Get_Modelo() { return m_Modelo; }
  void Set_Modelo(const char* src, int srcsize);
  int Get_ModeloSize() const;
  char* Get_Tipo() { return m_Tipo; }
  void Set_Tipo(const char* src, int srcsize);
  int Get_TipoSize() const;
  char* Get_Serial() { return m_Serial; }
  void Set_Serial(const char* src, int srcsize);
  int Get_SerialSize() const;

 private:
  char m_Marca[16];
  char m_Modelo[21];
  char m_Tipo[7];
  char m_Serial[21];
};

// The taxpayer's data (kind MFDADOSUSUARIO, version 1). Texts of version 0
// carry no flags: they read back as "AAA".
class MFDadosUsuario : public MFRegister {
 public:
  MFDadosUsuario();
  virtual ~MFDadosUsuario() {}
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  char* Get_CNPJ() { return m_CNPJ; }
  void Set_CNPJ(const char* src, int srcsize);
  int Get_CNPJSize() const;
  char* Get_IE() { return m_IE; }
  void Set_IE(const char* src, int srcsize);
  int Get_IESize() const;
  char* Get_IM() { return m_IM; }
  void Set_IM(const char* src, int srcsize);
  int Get_IMSize() const;
  char* Get_UF() { return m_UF; }
  void Set_UF(const char* src, int srcsize);
  int Get_UFSize() const;
  char* Get_SiglaMun() { return m_SiglaMun; }
  void Set_SiglaMun(const char* src, int srcsize);
  int Get_SiglaMunSize() const;
  int Get_TipoUsuario() const { return m_TipoUsuario; }
  void Set_TipoUsuario(int v) { m_TipoUsuario = v; }
  int Get_CRO() const { return m_CRO; }
  void Set_CRO(int v) { m_CRO = v; }
  // The printed width of the CRO: always 6.
  int Get_CROSize() const { return 6; }
  char* Get_Flags() { return m_Flags; }
  void Set_Flags(const char* src, int srcsize);
  int Get_FlagsSize() const;

 private:
  char m_CNPJ[15];
  char m_IE[21];
  char m_IM[21];
  char m_UF[3];
  char m_SiglaMun[4];
  int m_TipoUsuario;
  int m_CRO;
  char m_Flags[4];
};

// One journal reprint (kind MFFITADETALHE, version 1). Texts of version 0
// carry no reprint date: the register's write time stands for it.
class MFFitaDetalhe : public MFRegister {
 public:
  MFFitaDetalhe();
  virtual ~MFFitaDetalhe() {}
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  int Get_CFD() const { return CFD; }
  void Set_CFD(int v) { CFD = v; }
  int Get_ulFirstCOO() const { return ulFirstCOO; }
  void Set_ulFirstCOO(int v) { ulFirstCOO = v; }
  int Get_ulLastCOO() const { return ulLastCOO; }
  void Set_ulLastCOO(int v) { ulLastCOO = v; }
  // The reprint date, or the write time when the reprint date is 0.
  LocalTimeStamp Get_dataReimpressao() const;
  void Set_dataReimpressao(RtcAbsoluteTime time, int verao);

 private:
  int CFD;
  int ulFirstCOO;
  int ulLastCOO;
  LocalTimeStamp m_dataReimpressao;
};

enum eIntervType : int { MF_MIT = 0, MF_MIL = 1 };

// One technical intervention (kind MFINTERVENCOES, alternate header).
class MFIntervencoes : public MFRegister {
 public:
  MFIntervencoes();
  virtual ~MFIntervencoes() {}
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  eIntervType Get_Tipo() const { return m_Tipo; }
  void Set_Tipo(eIntervType v) { m_Tipo = v; }
  LocalTimeStamp Get_timeIntervencao() const { return m_timeIntervencao; }
  void Set_timeIntervencao(RtcAbsoluteTime time, BOOL verao);
  // Flag first, then the time from the calendar fields: 1, or 0 with the
  // time unchanged for an invalid date.
  int Set_timeIntervencao(int day, int month, int year, int hour, int minute,
                          int second, BOOL verao);
  int Get_COO() const { return m_COO; }
  void Set_COO(int v) { m_COO = v; }
  int Get_CRO() const { return m_CRO; }
  void Set_CRO(int v) { m_CRO = v; }
  int Get_CRZInt() const { return m_CRZInt; }
  void Set_CRZInt(int v) { m_CRZInt = v; }
  BOOL Get_FlagPerdaMT() const { return m_bFlagPerdaMT; }
  void Set_FlagPerdaMT(BOOL v) { m_bFlagPerdaMT = v; }

 private:
  eIntervType m_Tipo;
  LocalTimeStamp m_timeIntervencao;
  int m_COO;
  int m_CRO;
  int m_CRZInt;
  BOOL m_bFlagPerdaMT;
};

// The currency symbol (kind MFMOEDAS).
class MFMoedas : public MFRegister {
 public:
  MFMoedas();
  virtual ~MFMoedas() {}
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  char* Get_Moeda() { return m_Moeda; }
  void Set_Moeda(const char* src, int srcsize);
  // The symbol's width: always 4.
  int Get_MoedaSize() const { return 4; }

 private:
  char m_Moeda[5];
};

// The version of the printer's basic software (kind MFSOFTWAREBASICO).
class MFSoftwareBasico : public MFRegister {
 public:
  MFSoftwareBasico();
  virtual ~MFSoftwareBasico() {}
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  char* Get_VersaoSB() { return m_VersaoSB; }
  void Set_VersaoSB(const char* src, int srcsize);
  // The version's width: always 8.
  int Get_VersaoSBsize() const { return 8; }

 private:
  char m_VersaoSB[9];
};

// One tax rate (kind MFALIQUOTAS).
class MFAliquotas : public MFRegister {
 public:
  MFAliquotas();
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  int Get_IndiceAliquota() const { return m_IndiceAliquota; }
  // Stores 1 for a value of 0 or below.
  void Set_IndiceAliquota(int v);
  int Get_Imposto() const { return m_Imposto; }
  // Stores 0 for a negative value.
  void Set_Imposto(int v);
  double Get_ValorPercentual() const { return m_ValorPercentual; }
  // Stores 0 unless the value is above 0.
  void Set_ValorPercentual(double v);

 private:
  int m_IndiceAliquota;
  int m_Imposto;
  double m_ValorPercentual;
};

// One payment method (kind MFMEIOPAGAMENTO).
class MFMeioPagamento final : public MFRegister {
 public:
  MFMeioPagamento();
  void GetDataToSave(ComponentLogger* Component_MFReg) override;
  void GetDataToRead(ComponentLogger* Component_MFReg) override;
  int GetSizeToSave() override;
  int GetSizeToRead() override;

  int Get_Indice() const { return m_Indice; }
  // Stores 0 for a negative value.
  void Set_Indice(int v);
  char* Get_Nome() { return m_Nome; }
  void Set_Nome(const char* src, int srcsize);
  int Get_NomeSize() const;
  BOOL Get_VinculacaoCCD() const { return m_VinculacaoCCD; }
  void Set_VinculacaoCCD(BOOL v) { m_VinculacaoCCD = v; }

 private:
  int m_Indice;
  char m_Nome[16];
  BOOL m_VinculacaoCCD;
};

#endif  // VELQARA_STORAGE_MF_REGISTERS_H_
