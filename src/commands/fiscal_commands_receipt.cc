/*
 * Constructors that set what differs from the base: a version of 2, or the code and accepted state
 * of a cancellation built without a frame.
 */
#include "commands/fiscal_commands_receipt.h"

CmdEfetuaPagamento::CmdEfetuaPagamento() { m_iCmdVersion = 2; }

CmdFechaCupom::CmdFechaCupom() { m_iCmdVersion = 2; }

CmdCancelaCupom::CmdCancelaCupom() {
  m_iCmdVersion = 2;
  m_eCmdType = CMD_CANCELA_CUPOM;
  CMD_SET_ACCEPTED_STATE();
}

CmdCancelaCupomFiscalNfEmEmissao::CmdCancelaCupomFiscalNfEmEmissao(
    EOrigemCmd a_eOrigem, EEscCmd a_eCmd, int a_iSeq) {
  m_eCmdType = a_eCmd;
  CMD_SET_ACCEPTED_STATE();
  if (a_iSeq >= 0) m_iCmdSeq = a_iSeq;
  m_eOrigem = a_eOrigem;
}
