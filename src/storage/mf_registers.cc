/*
 * Implements the register kinds that add their own fields to the common header. Each constructor
 * here sets the kind and its catalogue version, GetDataToSave starts the record and writes header
 * and fields, and GetDataToRead takes them back by position. The fields carry no names, so both
 * methods must list them in the same order. When a layout grows, the version in the header tells
 * the reader which fields to expect, as MFDadosUsuario and MFFitaDetalhe show.
 */
#include "storage/mf_registers.h"

#include <string.h>

#include "storage/mf_register_text.h"

using velqara::CopyRegisterText;
using velqara::ReadRegisterText;

namespace {

// Relies on the terminator that the constructors, setters and readers keep in each text array;
// without it strlen would run past the end.
int TextLength(const char* text) { return static_cast<int>(strlen(text)); }

}  // namespace

// MFCodificacaoGT

MFCodificacaoGT::MFCodificacaoGT() {
  m_Type = MFCODIFICACAOGT;
  m_Versao = MFRegisterVersion(MFCODIFICACAOGT);
  // Clearing the text here lets an object be measured or saved before its setter is called; the
  // field is then empty.
  memset(m_Codificacao, 0, sizeof(m_Codificacao));
}

void MFCodificacaoGT::GetDataToSave(ComponentLogger* Component_MFReg) {
  // Init must come first, since it starts the record that the header is written to; if it fails,
  // neither header nor fields are written.
  if (!Component_MFReg->Init(m_Type, MFRegisterCapacity(MFCODIFICACAOGT))) return;
  SaveStandardHeader(Component_MFReg);
  // This is field 12, the first after the header.
  Component_MFReg->SetField(m_Codificacao);
}

void MFCodificacaoGT::GetDataToRead(ComponentLogger* Component_MFReg) {
  ReadStandardHeader(Component_MFReg);
  // The header read has left the position at field 12, so the text is simply the next field.
  // Calling this before the header read would take a header field instead.
  ReadRegisterText(Component_MFReg, m_Codificacao, sizeof(m_Codificacao));
}

// The override is needed because the base method would give only the size of MFRegister, without
// the members added here.
int MFCodificacaoGT::GetSizeToSave() { return static_cast<int>(sizeof(*this)); }
int MFCodificacaoGT::GetSizeToRead() { return static_cast<int>(sizeof(*this)); }

// The text is cut to the array's size less one, and a null src or a size of 0 empties it.
void MFCodificacaoGT::Set_Codificacao(const char* src, int srcsize) {
  CopyRegisterText(m_Codificacao, sizeof(m_Codificacao), src, srcsize);
}

// The length is counted from the stored text, so it shows what the setter kept after any cut, not
// the srcsize it was given.
int MFCodificacaoGT::Get_CodificacaoSize() const { return TextLength(m_Codificacao); }

// MFContadorCTM

MFContadorCTM::MFContadorCTM() : m_CTM(0), m_CRO(0) {
  m_Type = MFCONTADORCTM;
  m_Versao = MFRegisterVersion(MFCONTADORCTM);
}

void MFContadorCTM::GetDataToSave(ComponentLogger* Component_MFReg) {
  if (!Component_MFReg->Init(m_Type, MFRegisterCapacity(MFCONTADORCTM))) return;
  SaveStandardHeader(Component_MFReg);
  // The two counters are fields 12 and 13. Both are plain integers, so swapping them in only one
  // of the two methods would exchange their values without any error.
  Component_MFReg->SetField(m_CTM);
  Component_MFReg->SetField(m_CRO);
}

void MFContadorCTM::GetDataToRead(ComponentLogger* Component_MFReg) {
  ReadStandardHeader(Component_MFReg);
  m_CTM = Component_MFReg->GetFieldInteger(-1);
  m_CRO = Component_MFReg->GetFieldInteger(-1);
}

int MFContadorCTM::GetSizeToSave() { return static_cast<int>(sizeof(*this)); }
int MFContadorCTM::GetSizeToRead() { return static_cast<int>(sizeof(*this)); }

// MFDadosECF

MFDadosECF::MFDadosECF() {
  m_Type = MFDADOSECF;
  m_Versao = MFRegisterVersion(MFDADOSECF);
  memset(m_Marca, 0, sizeof(m_Marca));
  memset(m_Modelo, 0, sizeof(m_Modelo));
  memset(m_Tipo, 0, sizeof(m_Tipo));
  memset(m_Serial, 0, sizeof(m_Serial));
}

void MFDadosECF::GetDataToSave(ComponentLogger* Component_MFReg) {
  if (!Component_MFReg->Init(m_Type, MFRegisterCapacity(MFDADOSECF))) return;
  SaveStandardHeader(Component_MFReg);
  // The four texts are fields 12 to 15. An empty one is still written, so that those after it keep
  // their positions.
  Component_MFReg->SetField(m_Marca);
  Component_MFReg->SetField(m_Modelo);
  Component_MFReg->SetField(m_Tipo);
  Component_MFReg->SetField(m_Serial);
}

void MFDadosECF::GetDataToRead(ComponentLogger* Component_MFReg) {
  ReadStandardHeader(Component_MFReg);
  // sizeof gives the capacity only because the members are arrays; if one became a pointer, it
  // would give the pointer's size and the text would be cut short.
  ReadRegisterText(Component_MFReg, m_Marca, sizeof(m_Marca));
  ReadRegisterText(Component_MFReg, m_Modelo, sizeof(m_Modelo));
  ReadRegisterText(Component_MFReg, m_Tipo, sizeof(m_Tipo));
  ReadRegisterText(Component_MFReg, m_Serial, sizeof(m_Serial));
}

int MFDadosECF::GetSizeToSave() { return static_cast<int>(sizeof(*this)); }
int MFDadosECF::GetSizeToRead() { return static_cast<int>(sizeof(*this)); }

void MFDadosECF::Set_Marca(const char* src, int srcsize) {
  CopyRegisterText(m_Marca, sizeof(m_Marca), src, srcsize);
}
int MFDadosECF::Get_MarcaSize() const { return TextLength(m_Marca); }
void MFDadosECF::Set_Modelo(const char* src, int srcsize) {
  CopyRegisterText(m_Modelo, sizeof(m_Modelo), src, srcsize);
}
int MFDadosECF::Get_ModeloSize() const { return TextLength(m_Modelo); }
void MFDadosECF::Set_Tipo(const char* src, int srcsize) {
  CopyRegisterText(m_Tipo, sizeof(m_Tipo), src, srcsize);
}
int MFDadosECF::Get_TipoSize() const { return TextLength(m_Tipo); }
void MFDadosECF::Set_Serial(const char* src, int srcsize) {
  CopyRegisterText(m_Serial, sizeof(m_Serial), src, srcsize);
}
int MFDadosECF::Get_SerialSize() const { return TextLength(m_Serial); }

// MFDadosUsuario

MFDadosUsuario::MFDadosUsuario() : m_TipoUsuario(0), m_CRO(0) {
  m_Type = MFDADOSUSUARIO;
  m_Versao = MFRegisterVersion(MFDADOSUSUARIO);
  memset(m_CNPJ, 0, sizeof(m_CNPJ));
  memset(m_IE, 0, sizeof(m_IE));
  memset(m_IM, 0, sizeof(m_IM));
  memset(m_UF, 0, sizeof(m_UF));
  memset(m_SiglaMun, 0, sizeof(m_SiglaMun));
  memset(m_Flags, 0, sizeof(m_Flags));
}

void MFDadosUsuario::GetDataToSave(ComponentLogger* Component_MFReg) {
  if (!Component_MFReg->Init(m_Type, MFRegisterCapacity(MFDADOSUSUARIO))) return;
  SaveStandardHeader(Component_MFReg);
  Component_MFReg->SetField(m_CNPJ);
  Component_MFReg->SetField(m_IE);
  Component_MFReg->SetField(m_IM);
  Component_MFReg->SetField(m_UF, 2);
  Component_MFReg->SetField(m_SiglaMun, 3);
  Component_MFReg->SetField(m_TipoUsuario);
  Component_MFReg->SetField(m_CRO);
  // The flags are field 19 and stand last on purpose of position: fields 12 to 18 are the same in
  // texts with and without them, so the reader needs to branch only at the end.
  Component_MFReg->SetField(m_Flags, 3);
}

void MFDadosUsuario::GetDataToRead(ComponentLogger* Component_MFReg) {
  ReadStandardHeader(Component_MFReg);
  ReadRegisterText(Component_MFReg, m_CNPJ, sizeof(m_CNPJ));
  ReadRegisterText(Component_MFReg, m_IE, sizeof(m_IE));
  ReadRegisterText(Component_MFReg, m_IM, sizeof(m_IM));
  ReadRegisterText(Component_MFReg, m_UF, sizeof(m_UF));
  ReadRegisterText(Component_MFReg, m_SiglaMun, sizeof(m_SiglaMun));
  m_TipoUsuario = Component_MFReg->GetFieldInteger(-1);
  m_CRO = Component_MFReg->GetFieldInteger(-1);
  // ReadStandardHeader has replaced the constructor's version 1 with the text's own, so this tests
  // the text. Version 0 gives the flags AAA without reading a field; version 1 reads field 19. The
  // object is left with the text's version, unlike MFFitaDetalhe.
  if (m_Versao <= 0) {
    // Texts written before the flags existed.
    CopyRegisterText(m_Flags, sizeof(m_Flags), "AAA", 3);
  } else {
    ReadRegisterText(Component_MFReg, m_Flags, sizeof(m_Flags));
  }
}

int MFDadosUsuario::GetSizeToSave() { return static_cast<int>(sizeof(*this)); }
int MFDadosUsuario::GetSizeToRead() { return static_cast<int>(sizeof(*this)); }

void MFDadosUsuario::Set_CNPJ(const char* src, int srcsize) {
  CopyRegisterText(m_CNPJ, sizeof(m_CNPJ), src, srcsize);
}
int MFDadosUsuario::Get_CNPJSize() const { return TextLength(m_CNPJ); }
void MFDadosUsuario::Set_IE(const char* src, int srcsize) {
  CopyRegisterText(m_IE, sizeof(m_IE), src, srcsize);
}
int MFDadosUsuario::Get_IESize() const { return TextLength(m_IE); }
void MFDadosUsuario::Set_IM(const char* src, int srcsize) {
  CopyRegisterText(m_IM, sizeof(m_IM), src, srcsize);
}
int MFDadosUsuario::Get_IMSize() const { return TextLength(m_IM); }
void MFDadosUsuario::Set_UF(const char* src, int srcsize) {
  CopyRegisterText(m_UF, sizeof(m_UF), src, srcsize);
}
int MFDadosUsuario::Get_UFSize() const { return TextLength(m_UF); }
void MFDadosUsuario::Set_SiglaMun(const char* src, int srcsize) {
  CopyRegisterText(m_SiglaMun, sizeof(m_SiglaMun), src, srcsize);
}
int MFDadosUsuario::Get_SiglaMunSize() const { return TextLength(m_SiglaMun); }
void MFDadosUsuario::Set_Flags(const char* src, int srcsize) {
  CopyRegisterText(m_Flags, sizeof(m_Flags), src, srcsize);
}
int MFDadosUsuario::Get_FlagsSize() const { return TextLength(m_Flags); }

// MFFitaDetalhe

MFFitaDetalhe::MFFitaDetalhe() : CFD(0), ulFirstCOO(0), ulLastCOO(0) {
  m_Type = MFFITADETALHE;
  m_Versao = MFRegisterVersion(MFFITADETALHE);
}

void MFFitaDetalhe::GetDataToSave(ComponentLogger* Component_MFReg) {
  if (!Component_MFReg->Init(m_Type, MFRegisterCapacity(MFFITADETALHE))) return;
  SaveStandardHeader(Component_MFReg);
  Component_MFReg->SetField(CFD);
  Component_MFReg->SetField(ulFirstCOO);
  Component_MFReg->SetField(ulLastCOO);
  // The reprint stamp takes fields 15 and 16, after the three numbers in 12 to 14. It stands last
  // so that older texts differ only by ending earlier.
  velqara::SaveRegisterTime(Component_MFReg, m_dataReimpressao);
}

void MFFitaDetalhe::GetDataToRead(ComponentLogger* Component_MFReg) {
  // The text's version decides the layout; the object keeps its own.
  const int own_version = m_Versao;
  // The header read overwrites m_Versao, which is why the object's version is put aside before it
  // and restored after it. A version 0 text read into a new object is taken by the old layout, yet
  // the object stays at version 1 and would be saved with the reprint date.
  ReadStandardHeader(Component_MFReg);
  const int text_version = m_Versao;
  m_Versao = own_version;
  CFD = Component_MFReg->GetFieldInteger(-1);
  ulFirstCOO = Component_MFReg->GetFieldInteger(-1);
  ulLastCOO = Component_MFReg->GetFieldInteger(-1);
  // A version 0 text ends at field 14, so there is no stamp left to read.
  if (text_version != 0) {
    velqara::ReadRegisterTime(Component_MFReg, &m_dataReimpressao);
  } else {
    // Texts written before the reprint date existed: the write time.
    m_dataReimpressao = m_timeStamp;
  }
}

int MFFitaDetalhe::GetSizeToSave() { return static_cast<int>(sizeof(*this)); }
int MFFitaDetalhe::GetSizeToRead() { return static_cast<int>(sizeof(*this)); }

LocalTimeStamp MFFitaDetalhe::Get_dataReimpressao() const {
  // A time of 0 seconds means that no reprint date was set. The whole write stamp is returned
  // then, so time and summer-time flag come from the same moment.
  if (m_dataReimpressao.timeStamp.Seconds() != 0) return m_dataReimpressao;
  return m_timeStamp;
}

void MFFitaDetalhe::Set_dataReimpressao(RtcAbsoluteTime time, int verao) {
  m_dataReimpressao.timeStamp = time;
  m_dataReimpressao.verao = verao;
}

// MFIntervencoes

MFIntervencoes::MFIntervencoes()
    : m_Tipo(MF_MIT), m_COO(0), m_CRO(0), m_CRZInt(0), m_bFlagPerdaMT(0) {
  m_Type = MFINTERVENCOES;
  m_Versao = MFRegisterVersion(MFINTERVENCOES);
}

void MFIntervencoes::GetDataToSave(ComponentLogger* Component_MFReg) {
  if (!Component_MFReg->Init(m_Type, MFRegisterCapacity(MFINTERVENCOES))) return;
  // This kind uses the alternate header and must be read with the same one. The standard reader
  // would take the first stamp's seconds for the version and shift the fields up to the tenth.
  SaveAlternateHeader(Component_MFReg);
  // The cast stores the enumeration as its number, so the values of eIntervType are part of the
  // file format and must not be renumbered.
  Component_MFReg->SetField(static_cast<int>(m_Tipo));
  // The stamp fills fields 13 and 14, which puts the three counters in 15 to 17 and the flag in
  // 18.
  velqara::SaveRegisterTime(Component_MFReg, m_timeIntervencao);
  Component_MFReg->SetField(m_COO);
  Component_MFReg->SetField(m_CRO);
  // m_CRZInt is kept apart from the header's m_CRZ, which the alternate layout has already written
  // as field 9.
  Component_MFReg->SetField(m_CRZInt);
  Component_MFReg->SetField(static_cast<int>(m_bFlagPerdaMT));
}

void MFIntervencoes::GetDataToRead(ComponentLogger* Component_MFReg) {
  ReadAlternateHeader(Component_MFReg);
  m_Tipo = static_cast<eIntervType>(Component_MFReg->GetFieldInteger(-1));
  velqara::ReadRegisterTime(Component_MFReg, &m_timeIntervencao);
  m_COO = Component_MFReg->GetFieldInteger(-1);
  m_CRO = Component_MFReg->GetFieldInteger(-1);
  m_CRZInt = Component_MFReg->GetFieldInteger(-1);
  m_bFlagPerdaMT = Component_MFReg->GetFieldInteger(-1);
}

int MFIntervencoes::GetSizeToSave() { return static_cast<int>(sizeof(*this)); }
int MFIntervencoes::GetSizeToRead() { return static_cast<int>(sizeof(*this)); }

void MFIntervencoes::Set_timeIntervencao(RtcAbsoluteTime time, BOOL verao) {
  m_timeIntervencao.timeStamp = time;
  m_timeIntervencao.verao = verao;
}

int MFIntervencoes::Set_timeIntervencao(int day, int month, int year, int hour,
                                        int minute, int second, BOOL verao) {
  // The flag is set whether or not the date is accepted. The result of Set is passed on, so a
  // caller must check it before relying on the time.
  m_timeIntervencao.verao = verao;
  return m_timeIntervencao.timeStamp.Set(day, month, year, hour, minute, second);
}

// MFMoedas

MFMoedas::MFMoedas() {
  m_Type = MFMOEDAS;
  m_Versao = MFRegisterVersion(MFMOEDAS);
  memset(m_Moeda, 0, sizeof(m_Moeda));
}

void MFMoedas::GetDataToSave(ComponentLogger* Component_MFReg) {
  if (!Component_MFReg->Init(m_Type, MFRegisterCapacity(MFMOEDAS))) return;
  SaveStandardHeader(Component_MFReg);
  Component_MFReg->SetField(m_Moeda);
}

void MFMoedas::GetDataToRead(ComponentLogger* Component_MFReg) {
  ReadStandardHeader(Component_MFReg);
  ReadRegisterText(Component_MFReg, m_Moeda, sizeof(m_Moeda));
}

int MFMoedas::GetSizeToSave() { return static_cast<int>(sizeof(*this)); }
int MFMoedas::GetSizeToRead() { return static_cast<int>(sizeof(*this)); }

// The currency text is cut to fit like the other register texts, and the rest of the array is
// cleared, so nothing of a longer earlier text remains.
void MFMoedas::Set_Moeda(const char* src, int srcsize) {
  CopyRegisterText(m_Moeda, sizeof(m_Moeda), src, srcsize);
}

// MFSoftwareBasico

MFSoftwareBasico::MFSoftwareBasico() {
  m_Type = MFSOFTWAREBASICO;
  m_Versao = MFRegisterVersion(MFSOFTWAREBASICO);
  memset(m_VersaoSB, 0, sizeof(m_VersaoSB));
}

void MFSoftwareBasico::GetDataToSave(ComponentLogger* Component_MFReg) {
  if (!Component_MFReg->Init(m_Type, MFRegisterCapacity(MFSOFTWAREBASICO))) return;
  SaveStandardHeader(Component_MFReg);
  // This text is the register's own field 12; the layout version, m_Versao, is a separate number
  // that the header has already written.
  Component_MFReg->SetField(m_VersaoSB);
}

void MFSoftwareBasico::GetDataToRead(ComponentLogger* Component_MFReg) {
  ReadStandardHeader(Component_MFReg);
  ReadRegisterText(Component_MFReg, m_VersaoSB, sizeof(m_VersaoSB));
}

int MFSoftwareBasico::GetSizeToSave() { return static_cast<int>(sizeof(*this)); }
int MFSoftwareBasico::GetSizeToRead() { return static_cast<int>(sizeof(*this)); }

void MFSoftwareBasico::Set_VersaoSB(const char* src, int srcsize) {
  CopyRegisterText(m_VersaoSB, sizeof(m_VersaoSB), src, srcsize);
}

// MFAliquotas

MFAliquotas::MFAliquotas() : m_IndiceAliquota(0), m_Imposto(0), m_ValorPercentual(0.0) {
  m_Type = MFALIQUOTAS;
  m_Versao = MFRegisterVersion(MFALIQUOTAS);
}

void MFAliquotas::GetDataToSave(ComponentLogger* Component_MFReg) {
  if (!Component_MFReg->Init(m_Type, MFRegisterCapacity(MFALIQUOTAS))) return;
  SaveStandardHeader(Component_MFReg);
  Component_MFReg->SetField(m_IndiceAliquota);
  Component_MFReg->SetField(m_Imposto);
  // The percentage is passed as a double and must be read back with GetFieldDouble; an integer
  // read could not return a fraction such as 17.5.
  Component_MFReg->SetField(m_ValorPercentual);
}

void MFAliquotas::GetDataToRead(ComponentLogger* Component_MFReg) {
  ReadStandardHeader(Component_MFReg);
  // The values go straight into the members and not through the setters, so the setters' limits
  // are not applied to what a text holds.
  m_IndiceAliquota = Component_MFReg->GetFieldInteger(-1);
  m_Imposto = Component_MFReg->GetFieldInteger(-1);
  m_ValorPercentual = Component_MFReg->GetFieldDouble(-1);
}

int MFAliquotas::GetSizeToSave() { return static_cast<int>(sizeof(*this)); }
int MFAliquotas::GetSizeToRead() { return static_cast<int>(sizeof(*this)); }

// Indexes start at 1: both -3 and 0 become 1, while 5 stays 5. There is no upper limit here.
void MFAliquotas::Set_IndiceAliquota(int v) { m_IndiceAliquota = v <= 0 ? 1 : v; }

// A negative value becomes 0, and 0 itself is accepted.
void MFAliquotas::Set_Imposto(int v) { m_Imposto = v < 0 ? 0 : v; }

// The test is written as v > 0.0 so that a NaN, for which every such comparison is false, also
// becomes 0.0; testing for v < 0.0 instead would let it through.
void MFAliquotas::Set_ValorPercentual(double v) { m_ValorPercentual = v > 0.0 ? v : 0.0; }

// MFMeioPagamento

MFMeioPagamento::MFMeioPagamento() : m_Indice(0), m_VinculacaoCCD(0) {
  m_Type = MFMEIOPAGAMENTO;
  m_Versao = MFRegisterVersion(MFMEIOPAGAMENTO);
  memset(m_Nome, 0, sizeof(m_Nome));
}

void MFMeioPagamento::GetDataToSave(ComponentLogger* Component_MFReg) {
  if (!Component_MFReg->Init(m_Type, MFRegisterCapacity(MFMEIOPAGAMENTO))) return;
  SaveStandardHeader(Component_MFReg);
  Component_MFReg->SetField(m_Indice);
  // The name stands between two numbers as field 13. It is written even when empty, as otherwise
  // the reader would take the link flag for the name.
  Component_MFReg->SetField(m_Nome);
  Component_MFReg->SetField(static_cast<int>(m_VinculacaoCCD));
}

void MFMeioPagamento::GetDataToRead(ComponentLogger* Component_MFReg) {
  ReadStandardHeader(Component_MFReg);
  m_Indice = Component_MFReg->GetFieldInteger(-1);
  ReadRegisterText(Component_MFReg, m_Nome, sizeof(m_Nome));
  // The flag is field 14 and is read as the integer that the save method wrote through its cast.
  m_VinculacaoCCD = Component_MFReg->GetFieldInteger(-1);
}

int MFMeioPagamento::GetSizeToSave() { return static_cast<int>(sizeof(*this)); }
int MFMeioPagamento::GetSizeToRead() { return static_cast<int>(sizeof(*this)); }

// Unlike Set_IndiceAliquota, this setter accepts 0, and a negative index becomes 0 rather than 1.
void MFMeioPagamento::Set_Indice(int v) { m_Indice = v < 0 ? 0 : v; }

void MFMeioPagamento::Set_Nome(const char* src, int srcsize) {
  CopyRegisterText(m_Nome, sizeof(m_Nome), src, srcsize);
}

// Counts the characters really stored, so a name cut by Set_Nome gives at most the array's size
// less one.
int MFMeioPagamento::Get_NomeSize() const { return TextLength(m_Nome); }
