// The replies of the commands that open, fill, pay, close or reverse a
// document, and of the Z reduction: a short text of the counters, amounts
// and identifiers the host needs to carry on with the document. A failed
// command answers its error alone (SendTextReply).
#include "commands/fiscal_commands.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "firmware/reply_texts.h"

namespace {

// The payment list's own buffer.
constexpr int kPaymentListSize = 1024;
// At most this many payment records are listed.
constexpr int kListedPayments = 20;

// The identification fields of an opened or closed document: COO, the
// date and time the command was stamped with (`stamp`, its end; the clock
// when it has none) with the summer-time flag, the gross total of the
// fiscal base and, when asked, the serial number. The stamp, not the clock
// at the reply: the reply goes out after the document, and a second later
// it could name a time past the movement the document belongs to.
void AppendDocumentFields(ReplyText& text, FiscalDataController* fdc, RtcAbsoluteTime stamp,
                          bool with_serial) {
  RtcAbsoluteTime now = stamp;
  if (now.Seconds() == 0) now.GetCurrentDateTime();
  char date_time[16];
  now.ToStrDateTimeSummerFlag(date_time);
  char money[40];
  text.Append("%d|%s|%s|", fdc->Contador_Get(COUNTER_COO), date_time,
              MoneyText(fdc->Totalizador_GetVB(BC_IND_FISCAL), money));
  if (with_serial) {
    char serial[32] = {};
    fdc->DadosECF_GetNrFabrECF(serial, sizeof(serial));
    text.Append("%s|", serial);
  }
}

// The registered payments whose method allows a linked voucher, each as
// record number, method number, value and instalments.
void AppendPaymentList(ReplyText& text, FiscalDataController* fdc) {
  char list[kPaymentListSize] = {};
  const int records = fdc->Cupom_GetQuantidadeFP();
  for (int i = 0; i < records && i < kListedPayments; ++i) {
    if (fdc->Cupom_GetRPStatus(i) != RP_REGISTRADO) continue;
    const int method = fdc->Cupom_GetRPIndiceFP(i);
    if (fdc->BaseFormasPagamento_GetVinculacaoMeioPagamento(method) != 1) continue;
    char money[40];
    AppendBounded(list, sizeof(list), "%d|%d|%s|%d|", i + 1, method + 1,
                  MoneyText(fdc->Cupom_GetValorRP(i), money), fdc->Cupom_GetNrParcelasRP(i));
  }
  text.Append("%s", list);
}

void AppendTotal(ReplyText& text, FiscalDataController* fdc) {
  char money[40];
  text.Append("%s|", MoneyText(fdc->Cupom_GetTotal(), money));
}

// The total of item `number` (counted from 1) and the receipt's total.
void AppendItemAndTotal(ReplyText& text, FiscalDataController* fdc, int number) {
  char money[40];
  text.Append("%s|", MoneyText(fdc->Cupom_GetItemValorTotal(number - 1), money));
  AppendTotal(text, fdc);
}

}  // namespace

// The replies that name the document alone: COO, date-time, VB and serial.
#define DOCUMENT_FIELDS_REPLY(Class)                                     \
  BOOL Class::FillReply(BYTE spr) {                                      \
    return SendTextReply(this, spr, [this](ReplyText& text) {            \
      AppendDocumentFields(text, FDController, m_dtExecEnd, true);       \
    });                                                                  \
  }
DOCUMENT_FIELDS_REPLY(CmdAbreCupom)
DOCUMENT_FIELDS_REPLY(CmdAbreGerencial)
DOCUMENT_FIELDS_REPLY(CmdAbreCNF)
DOCUMENT_FIELDS_REPLY(CmdSangria)
#undef DOCUMENT_FIELDS_REPLY

// The replies that give the receipt's total alone.
#define RECEIPT_TOTAL_REPLY(Class)                                                       \
  BOOL Class::FillReply(BYTE spr) {                                                      \
    return SendTextReply(this, spr, [this](ReplyText& text) { AppendTotal(text, FDController); }); \
  }
RECEIPT_TOTAL_REPLY(CmdCancelaItem)
RECEIPT_TOTAL_REPLY(CmdEfetuaDescAcresSubtotal)
RECEIPT_TOTAL_REPLY(CmdCancelaDescAcresSubtotal)
#undef RECEIPT_TOTAL_REPLY

// A sale reports the item just sold, the last one.
#define ITEM_SALE_REPLY(Class)                                                     \
  BOOL Class::FillReply(BYTE spr) {                                                \
    return SendTextReply(this, spr, [this](ReplyText& text) {                      \
      const int count = FDController->Cupom_GetQuantidadeDeItens();                \
      text.Append("%d|", count);                                                   \
      AppendItemAndTotal(text, FDController, count);                               \
    });                                                                            \
  }
ITEM_SALE_REPLY(CmdVendeItem)
ITEM_SALE_REPLY(CmdVendeItemDetalhado)
#undef ITEM_SALE_REPLY

// An item's discount or surcharge reports the item it names.
#define ITEM_ADJUSTMENT_REPLY(Class)                                                  \
  BOOL Class::FillReply(BYTE spr) {                                                   \
    return SendTextReply(this, spr, [this](ReplyText& text) {                         \
      AppendItemAndTotal(text, FDController, m_iNrItem);                              \
    });                                                                               \
  }
ITEM_ADJUSTMENT_REPLY(CmdEfetuaDescAcresItem)
ITEM_ADJUSTMENT_REPLY(CmdCancelaDescAcresItem)
#undef ITEM_ADJUSTMENT_REPLY

// Closing a receipt or voucher lists the payments that take a voucher.
#define CLOSING_REPLY(Class)                                           \
  BOOL Class::FillReply(BYTE spr) {                                    \
    return SendTextReply(this, spr, [this](ReplyText& text) {          \
      AppendDocumentFields(text, FDController, m_dtExecEnd, false);    \
      AppendPaymentList(text, FDController);                           \
    });                                                                \
  }
CLOSING_REPLY(CmdFechaCupom)
CLOSING_REPLY(CmdFechaCupomNF)
#undef CLOSING_REPLY

// What is still to pay; nothing below zero.
BOOL CmdEfetuaPagamento::FillReply(BYTE spr) {
  return SendTextReply(this, spr, [this](ReplyText& text) {
    Financial rest = FDController->Cupom_GetTotal() - FDController->Cupom_GetSomaFP();
    if (rest < Financial()) rest = Financial();
    char money[40];
    text.Append("%s|", MoneyText(rest, money));
  });
}

BOOL CmdAbreCCD::FillReply(BYTE spr) {
  return SendTextReply(this, spr, [this](ReplyText& text) {
    AppendDocumentFields(text, FDController, m_dtExecEnd, true);
    text.Append("%d|%d|%d|", m_iSequenciaPagto, m_iNrParcela,
                FDController->Cupom_GetQtdCCDfaltantes(m_iSequenciaPagto - 1));
  });
}

BOOL CmdFechaCCDGerencial::FillReply(BYTE spr) {
  return SendTextReply(this, spr, [this](ReplyText& text) {
    AppendDocumentFields(text, FDController, m_dtExecEnd, false);
  });
}

BOOL CmdAbreEstornoCCD::FillReply(BYTE spr) {
  return SendTextReply(this, spr, [this](ReplyText& text) {
    AppendDocumentFields(text, FDController, m_dtExecEnd, true);
    text.Append("%d|%d|", m_iPagamento, m_iParcela);
  });
}

BOOL CmdVendeItemNF::FillReply(BYTE spr) {
  return SendTextReply(this, spr, [this](ReplyText& text) {
    text.Append("%d|", FDController->Cupom_GetQuantidadeDeItens());
    AppendTotal(text, FDController);
  });
}

BOOL CmdEstornaMeioPagamento::FillReply(BYTE spr) {
  return SendTextReply(this, spr, [this](ReplyText& text) {
    AppendDocumentFields(text, FDController, m_dtExecEnd, true);
    AppendPaymentList(text, FDController);
  });
}

// The movement date of the reduced day, or the reduction's own start when
// the day had none.
BOOL CmdReducaoZ::FillReply(BYTE spr) {
  return SendTextReply(this, spr, [this](ReplyText& text) {
    RtcAbsoluteTime date = FDController->Jornada_GetDataMovimento();
    if (date == RtcAbsoluteTime()) date = m_dtExecStart;
    char day[16];
    date.ToStrDate("ddmmyyyy", day);
    text.Append("%s|", day);
  });
}
