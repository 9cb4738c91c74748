// Command classes that program the printer's fiscal tables and identity:
// tax rates and the special totalizers, payment methods, non-fiscal and
// management totalizers, the tax authority's public key and transmission
// address, shop and sequence numbers, operator, taxpayer header, the quota
// of authorised documents, CNPJ/IE/IM, currency symbol, grand-total coding
// and the serial number.
//
// Parameter fields are filled by InitCheck; the default constructors clear
// them (the few other defaults are noted per class). No class here acquires
// anything, so none replaces Destroy().
#ifndef VELQARA_COMMANDS_FISCAL_COMMANDS_PROGRAMMING_H_
#define VELQARA_COMMANDS_FISCAL_COMMANDS_PROGRAMMING_H_

#include "commands/fiscal_commands_declare.h"
#include "commands/fiscal_commands_enums.h"
#include "foundation/rtc_time.h"

class CmdInsereAliquota : public Command {
 public:
  CmdInsereAliquota() = default;
  CMD_CLASS(CmdInsereAliquota);
  CMD_ALL_ASPECTS;

  int m_iIndice = 0;
  EImposto m_eImposto = ICMS;
  int m_nValorPercentual = 0;
};

// The special totalizers (tax substitution, exempt, not levied) of ICMS
// and ISSQN: -1 not given, else the number of totalizers.
class CmdHabilitaTotalizadores : public Command {
 public:
  CmdHabilitaTotalizadores() = default;
  CMD_CLASS(CmdHabilitaTotalizadores);
  CMD_ALL_ASPECTS;

  int m_iSubstTributariaICMS = 0;
  int m_iIsentoICMS = 0;
  int m_iNaoIncidenciaICMS = 0;
  int m_iSubstTributariaISSQN = 0;
  int m_iIsentoISSQN = 0;
  int m_iNaoIncidenciaISSQN = 0;
};

class CmdDesabilitaTotalizadores : public Command {
 public:
  CmdDesabilitaTotalizadores() = default;
  CMD_CLASS(CmdDesabilitaTotalizadores);
  CMD_ALL_ASPECTS;

  int m_iSubstTributariaICMS = 0;
  int m_iIsentoICMS = 0;
  int m_iNaoIncidenciaICMS = 0;
  int m_iSubstTributariaISSQN = 0;
  int m_iIsentoISSQN = 0;
  int m_iNaoIncidenciaISSQN = 0;
};

class CmdInsereMeiosPagamento : public Command {
 public:
  CmdInsereMeiosPagamento() = default;
  CMD_CLASS(CmdInsereMeiosPagamento);
  CMD_ALL_ASPECTS;

  int m_iIndice = 0;
  char m_cNome[16] = {};
  EVinculacaoCCD m_eVinculacaoCCD = SEM_CCD;
};

// A non-fiscal totalizer ('E' or 'S': entry or exit).
class CmdInsereRegOpeNF : public Command {
 public:
  CmdInsereRegOpeNF() = default;
  CMD_CLASS(CmdInsereRegOpeNF);
  CMD_ALL_ASPECTS;

  int m_iIndice = 0;
  char m_cNome[16] = {};
  char m_cEntradaSaida = 0;
};

class CmdInsereRelGerencial : public Command {
 public:
  CmdInsereRelGerencial() = default;
  CMD_CLASS(CmdInsereRelGerencial);
  CMD_ASPECTS_BUT_DB_LOGGER;

  int m_iIndice = 0;
  char m_cNome[16] = {};
};

class CmdProgramaChavePublicaFisco : public Command {
 public:
  CmdProgramaChavePublicaFisco() = default;
  CMD_CLASS(CmdProgramaChavePublicaFisco);
  CMD_ASPECTS_BUT_DB_LOGGER;

  char m_cModulo[257] = {};
  char m_cExpoente[257] = {};
};

class CmdProgramaEndTransEletronica : public Command {
 public:
  CmdProgramaEndTransEletronica() = default;
  CMD_CLASS(CmdProgramaEndTransEletronica);
  CMD_ASPECTS_BUT_DB_LOGGER;

  char m_cEndEletronico[1025] = {};
};

class CmdProgramaLoja : public Command {
 public:
  CmdProgramaLoja() = default;
  CMD_CLASS(CmdProgramaLoja);
  CMD_ALL_ASPECTS;

  char m_cIdentificacaoLoja[5] = {};
};

class CmdProgramaSequenciaECF : public Command {
 public:
  CmdProgramaSequenciaECF() = default;
  CMD_CLASS(CmdProgramaSequenciaECF);
  CMD_ALL_ASPECTS;

  int m_iNrSequenciaECF = 0;
};

class CmdProgramaOperador : public Command {
 public:
  CmdProgramaOperador() = default;
  CMD_CLASS(CmdProgramaOperador);
  CMD_ASPECTS_BUT_DB_LOGGER;

  char m_cTexto[21] = {};
};

class CmdProgramaMoeda : public Command {
 public:
  CmdProgramaMoeda() = default;
  CMD_CLASS(CmdProgramaMoeda);
  CMD_ALL_ASPECTS;

  char m_cSimboloMoeda[5] = {};
};

// The taxpayer's company name, trade name and address as printed in the
// header: plain texts and their raw forms with print-formatting sequences.
class CmdProgramaUsuario : public Command {
 public:
  CmdProgramaUsuario() = default;
  CMD_CLASS(CmdProgramaUsuario);
  CMD_ALL_ASPECTS;

  char m_cRazaoSocial[41] = {};
  char m_cNomeFantasia[41] = {};
  char m_cEndereco[121] = {};
  unsigned char m_RawRazaoSocial[53] = {};
  unsigned char m_RawNomeFantasia[53] = {};
  unsigned char m_RawEndereco[133] = {};
  int m_RawRazaoSocialSize = 0;
  int m_RawNomeFantasiaSize = 0;
  int m_RawEnderecoSize = 0;
};

// The quota of documents authorised by the tax authority.
class CmdProgramaQtDocAutorizados : public Command {
 public:
  CmdProgramaQtDocAutorizados();  // version 2
  CMD_CLASS(CmdProgramaQtDocAutorizados);
  CMD_ASPECTS_BUT_DB_LOGGER;

  unsigned char m_cParametrosEnc[257] = {};
  int m_iCOO = 0;
  char m_sNrFabECF[30] = {};
  RtcAbsoluteTime m_Datahora_inicial;
  RtcAbsoluteTime m_Datahora_final;
};

// The taxpayer's CNPJ, IE and IM. The constructor sets version 2, the flag
// word "@@@@", COMERCIO and document printing on.
class CmdProgramaCNPJ_IE_IM : public Command {
 public:
  CmdProgramaCNPJ_IE_IM();
  CMD_CLASS(CmdProgramaCNPJ_IE_IM);
  CMD_ALL_ASPECTS;

  char m_cCNPJ[15] = {};
  char m_cIE[21] = {};
  char m_cIM[21] = {};
  char m_cUF[3] = {};
  char m_cMunicipio[4] = {};
  ETipoUsuario m_eTipoUsuario = COMERCIO;
  int m_iHabilitaImpressaoDocumentos = 1;
  unsigned char m_cAssinaturaDigital[257] = {};
  char m_flags[4] = {'@', '@', '@', '@'};
};

// The ten-letter coding of the grand total.
class CmdProgramaCodificacaoGT : public Command {
 public:
  CmdProgramaCodificacaoGT();  // version 2
  CMD_CLASS(CmdProgramaCodificacaoGT);
  CMD_ASPECTS_BUT_DB_LOGGER;

  char m_cCodificacaoGT[11] = {};
};

// The maker's data and the serial number.
class CmdProgramaNrSerie : public Command {
 public:
  CmdProgramaNrSerie();  // version 2
  CMD_CLASS(CmdProgramaNrSerie);
  CMD_ALL_ASPECTS;

  char m_cMarca[16] = {};
  char m_cModelo[21] = {};
  char m_cTipo[8] = {};
  char m_cSerial[21] = {};
};

#endif  // VELQARA_COMMANDS_FISCAL_COMMANDS_PROGRAMMING_H_
