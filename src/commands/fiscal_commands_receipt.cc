#include "commands/fiscal_commands_receipt.h"

#include <new>

CMD_DEFINE_COPY(CmdAbreCupom)
CMD_DEFINE_COPY(CmdVendeItem)
CMD_DEFINE_COPY(CmdVendeItemDetalhado)
CMD_DEFINE_COPY(CmdCancelaItem)
CMD_DEFINE_COPY(CmdEfetuaPagamento)
CMD_DEFINE_COPY(CmdFechaCupom)
CMD_DEFINE_COPY(CmdCancelaCupom)
CMD_DEFINE_COPY(CmdEfetuaDescAcresItem)
CMD_DEFINE_COPY(CmdCancelaDescAcresItem)
CMD_DEFINE_COPY(CmdEfetuaDescAcresSubtotal)
CMD_DEFINE_COPY(CmdCancelaDescAcresSubtotal)
CMD_DEFINE_COPY(CmdCancelaCupomFiscalNfEmEmissao)
CMD_DEFINE_COPY(CmdIdentificacaoConsumidorRodape)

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
