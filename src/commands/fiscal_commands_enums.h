// Enumerations that the command classes keep in their parameter fields, and
// the default conditions a command needs before it executes.
//
// Every enumeration is a 32-bit signed value, stored as it is inside the
// command objects.
#ifndef VELQARA_COMMANDS_FISCAL_COMMANDS_ENUMS_H_
#define VELQARA_COMMANDS_FISCAL_COMMANDS_ENUMS_H_

#include "journal/journal_format.h"  // EModoParametro

// Default conditions a command needs before it executes (m_iCondicoes).
enum ECondicoes : int {
  CONDICOES_NENHUMA = 1,        // needs nothing
  CONDICOES_NVRAM_OK = 2,       // nothing is tested for this bit
  CONDICOES_RTC_OK = 4,         // the clock is trustworthy
  CONDICOES_CAN_PRINT = 8,      // the printer device can print
  CONDICOES_COO_OVERFLOW = 16,  // the document counter is below its maximum
  CONDICOES_HW_OK_FNC = 32,     // nothing is tested for this bit
  CONDICOES_HW_OK = 64          // no hardware failure
};

// Where a reading goes.
enum EMidia : int {
  IMPRESSAO = 1,   // printed
  ARQUIVO = 2,     // to a file for the host
  ARQUIVO_DLL = 3  // to a file of the library
};

// Which X reading: a plain one, or the one that opens or closes an
// intervention.
enum ETransicaoEstado : int {
  LX_NORMAL = 0,
  LX_ENTRADA_EM_INTERVENCAO = 1,
  LX_SAIDA_DE_INTERVENCAO = 2
};

// Kind of fiscal-memory reading.
enum ETipoRelatorio : int { ANALITICO = 1, SIMPLIFICADO = 2 };

// Discount or surcharge.
enum EOperacao : int { DESCONTO = 0, ACRESCIMO = 1 };

// An amount or a percentage.
enum ETipoValor : int { VALOR = 0, PERCENTUAL = 1 };

// Non-fiscal operation of a cash withdrawal command.
enum ETipoOPNF : int { FUNDO_TROCO = 0, SANGRIA = 1 };

// Tax of a rate.
enum EImposto : int { ICMS = 0, ISSQN = 1 };

// Whether a payment method may issue a credit or debit voucher.
enum EVinculacaoCCD : int { COM_CCD = 0, SEM_CCD = 1 };

// Kind of taxpayer.
enum ETipoUsuario : int { COMERCIO = 0, TRANSPORTE = 1 };

#endif  // VELQARA_COMMANDS_FISCAL_COMMANDS_ENUMS_H_
