// What the commands of a sale print: the opening of the fiscal receipt, the
// item lines, item cancellations, discounts and surcharges and their
// cancellations, the payments, the closing with its promotional message and
// additional receipt, the cash drawer, and the two cancellation documents.
//
// Each Print() runs after its command's Fiscal(): every figure is read back
// from the model; the command's own fields give only texts. The adjustment,
// payment and cancellation layouts also serve the non-fiscal receipt and ask
// the model which document is open.
#include <stdio.h>
#include <string.h>

#include "commands/fiscal_commands.h"
#include "documents/document_frame.h"
#include "fiscaldata/cupom.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/jornada.h"
#include "platform/services/nvram_config.h"
#include "printer/printer_device.h"

namespace {

// Condensed item lines are 63 columns; the 64th is the GT symbol's.
constexpr int kItemColumns = 63;
// Width at which the printer wraps a condensed line, so a remainder by it gives the column reached
// after a long text.
constexpr int kCondensedWrap = 64;
// Detailed item lines are 47 columns; the 48th is the GT symbol's.
constexpr int kDetailedColumns = 47;
// The item text with code and description.
constexpr int kItemTextSize = 253;

// Returns int rather than size_t so that the padding sums below are signed and can go below zero
// without wrapping to a huge count.
int Len(const char* text) { return static_cast<int>(strlen(text)); }

// Selects between the fiscal and non-fiscal wording, counters and GT symbol throughout the shared
// layouts. It asks the model each time, so it must be called while the model still describes the
// receipt being printed.
bool IsFiscalReceipt(FiscalDataController* fdc) {
  return fdc->Cupom_GetTipoCupom() == CUPOM_FISCAL;
}

// Prints at the current position and does not end the line: callers send it right after the value
// and before their own NewLine.
void PrintGTSymbol(PrinterDevice* device, FiscalDataController* fdc) {
  unsigned char symbol[9] = {};
  fdc->GetSimboloGT(symbol, sizeof(symbol));
  device->PrintGraphic8(symbol, sizeof(symbol));
}

// "12,50%" of a percentage in hundredths.
void PercentText(int hundredths, char* out, int size) {
  // The two digits are a minimum width: 1250 gives "12,50%", 5 gives "00,05%" and 10000 gives
  // "100,00%".
  snprintf(out, size, "%02d%c%02d%%", hundredths / 100, ',', hundredths % 100);
}

// A signed value line with the GT symbol after the value on a fiscal
// receipt.
void PrintAdjustmentLine(PrinterDevice* device, FiscalDataController* fdc, const char* label,
                         const Financial& value, char sign, bool gt_symbol) {
  char text[50] = {};
  MoneyText(value, text, sizeof(text));
  // The line is left open here because the symbol must follow the value on the same line; NewLine
  // below ends it in both cases.
  PrintValueLineNoEnd(device, label, text, sign, gt_symbol ? 1 : 0);
  if (gt_symbol) PrintGTSymbol(device, fdc);
  device->NewLine(1);
}

// The item texts of the last registered item: A (number, code,
// description), B (quantity, unit, price, tax code), R (B without the
// price) and V (the item's total).
struct ItemTexts {
  int number;  // the item's number, 1 for the receipt's first
  char a[kItemTextSize];
  char b[128];
  char r[128];
  char v[50];
};

// Appends at most `max` bytes of `text` to the terminated `out` of `size`
// bytes, cutting what does not fit.
void AppendBounded(char* out, size_t size, const char* text, size_t max) {
  // The search stops at size - 1, so used never exceeds that and the subtraction below cannot
  // wrap. With size 253 and 250 bytes used, 2 bytes of room remain, and a longer text is cut to
  // them.
  size_t used = strnlen(out, size - 1);
  size_t length = strnlen(text, max);
  if (length > size - 1 - used) length = size - 1 - used;
  memcpy(out + used, text, length);
  out[used + length] = '\0';
}

// A template because both sale commands pass themselves here. Item must declare m_cCodigo,
// m_cDescricao and m_cUnidMedida as char arrays, not pointers, since their sizeof bounds the
// reading.
template <class Item>
void BuildItemTexts(const Item& item, FiscalDataController* fdc, int number, bool trailing_blank,
                    ItemTexts* texts) {
  // Item numbers on paper start at 1 while the model's index starts at 0.
  const int index = number - 1;
  char quantity[40] = {};
  char price[40] = {};
  char tax[10] = {};
  const char* q = fdc->Cupom_GetItemQtdeStr(index, quantity, sizeof(quantity));
  const char* p = fdc->Cupom_GetItemValorUnitarioStr(index, price, sizeof(price));
  fdc->Cupom_GetDescTributacaoItemFiscal(index, tax, sizeof(tax));
  tax[sizeof(tax) - 1] = '\0';
  // Both pointers go to a %s below, which must not receive null; a missing quantity or price is
  // printed as empty text.
  if (q == nullptr) q = "";
  if (p == nullptr) p = "";
  const char* blank = trailing_blank ? " " : "";
  // The longest code and description do not fit: the text is cut.
  snprintf(texts->a, sizeof(texts->a), "%03d ", number);
  // One byte less than the field is the most that is read, so a field filled to the end without a
  // terminator does not run into its neighbour.
  AppendBounded(texts->a, sizeof(texts->a), item.m_cCodigo, sizeof(item.m_cCodigo) - 1);
  AppendBounded(texts->a, sizeof(texts->a), " ", 1);
  AppendBounded(texts->a, sizeof(texts->a), item.m_cDescricao, sizeof(item.m_cDescricao) - 1);
  AppendBounded(texts->a, sizeof(texts->a), blank, 1);
  // For quantity "2", unit "UN", price "5,00" and tax code "F1" this gives "2 UNX5,00 F1", plus
  // the blank when asked for. The precision bounds the unit as the codes above are bounded.
  snprintf(texts->b, sizeof(texts->b), "%s %.*sX%s %s%s", q,
           static_cast<int>(sizeof(item.m_cUnidMedida) - 1), item.m_cUnidMedida, p, tax, blank);
  // The same item gives "2 UN F1 ". The closing blank is fixed here, as this form is used by the
  // condensed layout, which asks for trailing blanks anyway.
  snprintf(texts->r, sizeof(texts->r), "%s %.*s %s ", q,
           static_cast<int>(sizeof(item.m_cUnidMedida) - 1), item.m_cUnidMedida, tax);
  MoneyText(fdc->Cupom_GetItemValorTotal(index), texts->v, sizeof(texts->v));
}

// The model keeps the quantity as an integer scaled by the item's decimal places: with 3 places
// one unit is 1000, with none it is 1. The limit of 9 keeps the power of ten at 1000000000, which
// still fits in 32 bits.
bool QuantityIsOne(FiscalDataController* fdc, int index) {
  uint32_t one = 1;
  for (int i = 0; i < fdc->Cupom_GetItemCasasDecQtde(index) && i < 9; ++i) one *= 10;
  return fdc->Cupom_GetItemQtde(index) == one;
}

}  // namespace

// Having no printer or no model counts as success: there is nothing to print and the command is
// not refused for it. The Print() methods below follow the same rule.
BOOL CmdAbreCupom::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  PrintHeader(IMPRESSAO);
  // The setting picks where the consumer is identified: 1 puts it here at the head, 0 leaves it to
  // the closing or cancellation, just before the footer.
  if (FDController->DadosConsumidor_GetImprimeCabecalho() == 1) PrintConsumerId();
  device->CenterAlign();
  PrintDocumentLine(device, FDController, m_dtExecStart, " CCF:%09d",
                    FDController->Contador_Get(COUNTER_CCF));
  device->NewLine(1);
  device->ExpandedOn();
  device->Print("CUPOM FISCAL");
  device->ExpandedOff();
  device->NewLine(1);
  device->CondensedOn();
  char moeda[8] = {};
  FDController->Conf_GetMoeda(moeda, sizeof(moeda));
  // The literal is split after \xD3 because the D that follows is a hexadecimal digit and would be
  // taken into the escape. The currency text is used twice, for the unit price and for the item
  // value.
  device->Print("ITEM C\xD3" "DIGO DESCRI\xC7\xC3O QTD. UN. VL UNIT(%s) ST VL ITEM(%s)", moeda, moeda);
  device->CondensedOff();
  device->NewLine(1);
  device->HorizontalRule();
  device->WaitPrinting();
  return 1;
}

// Starts the line of the item just sold: false (once the printer is done)
// when the receipt has no item, else its texts, centred.
template <class Item>
bool StartItemLine(const Item& item, PrinterDevice* device, FiscalDataController* fdc,
                   bool trailing_blank, ItemTexts* texts) {
  // Fiscal() has already registered the sale, so the item count is also the number of the item
  // just sold.
  const int number = fdc->Cupom_GetQuantidadeDeItens();
  if (number <= 0) {
    device->WaitPrinting();
    return false;
  }
  texts->number = number;
  BuildItemTexts(item, fdc, number, trailing_blank, texts);
  device->CenterAlign();
  return true;
}

// Ends an item line: the GT symbol when due, the line end, the wait.
void EndItemLine(PrinterDevice* device, FiscalDataController* fdc) {
  // The caller has padded the line to one column short of the full width, which leaves the last
  // column for this symbol.
  PrintGTSymbol(device, fdc);
  device->NewLine(1);
  device->WaitPrinting();
}

// Tries three layouts, from shortest to longest: reduced on one line, full on one line, then code
// and description followed by the remaining texts, on a new line if needed. In each of them the
// value is pushed right by blanks so that it ends in column 63, just before the GT symbol.
BOOL CmdVendeItem::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  ItemTexts texts;
  if (!StartItemLine(*this, device, FDController, true, &texts)) return 1;
  const int a = Len(texts.a);
  const int v = Len(texts.v);
  // One line: the reduced form for a single unit, else the full form.
  const char* rest = nullptr;
  // The reduced text leaves out the unit price and is taken only for a quantity of exactly one.
  // Any other quantity needs the price on paper and goes on to the full form.
  if (a + Len(texts.r) + v <= kItemColumns && QuantityIsOne(FDController, texts.number - 1)) {
    rest = texts.r;
  } else if (a + Len(texts.b) + v <= kItemColumns) {
    rest = texts.b;
  }
  if (rest != nullptr) {
    device->CondensedOn();
    int used = device->Print("%s%s", texts.a, rest);
    // Padding follows what Print reports as sent, with a negative result taken as 0. With 40
    // columns used and a value of 8, 15 blanks follow and the value ends at 63.
    device->PrintRepeat(" ", kItemColumns - (used > 0 ? used : 0) - v);
    device->Print("%s", texts.v);
    device->CondensedOff();
  } else {
    device->CondensedOn();
    // Left alignment matters here: the column computed below assumes that the text starts at the
    // left edge.
    device->LeftAlign();
    int printed = device->Print("%s", texts.a);
    // A long description wraps by itself, so only the part on the last row counts: 70 characters
    // sent leave the column at 6.
    int column = (printed > 0 ? printed : 0) % kCondensedWrap;
    const int b = Len(texts.b);
    // Quantity, price and value stay together on one row. At column 50 with texts of 20 and 8 the
    // sum is 78, over 63, so a new line is started and 35 blanks separate the two.
    if (column + b + v > kItemColumns) {
      device->NewLine(1);
      column = 0;
    }
    device->Print("%s", texts.b);
    device->PrintRepeat(" ", kItemColumns - column - b - v);
    device->Print("%s", texts.v);
    device->CondensedOff();
  }
  EndItemLine(device, FDController);
  return 1;
}

// The same item in normal width, without condensed print and without the reduced form: it goes on
// one line if all fits in 47 columns, otherwise on two.
BOOL CmdVendeItemDetalhado::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  ItemTexts texts;
  // No trailing blanks are asked for: the format of the one-line form supplies its own two, which
  // are the 2 in the width test.
  if (!StartItemLine(*this, device, FDController, false, &texts)) return 1;
  const int a = Len(texts.a);
  const int b = Len(texts.b);
  const int v = Len(texts.v);
  if (a + b + v + 2 <= kDetailedColumns) {
    device->Print("%s %s ", texts.a, texts.b);
    // With texts of 15 and 18 and a value of 6, the test gives 41, and 6 blanks bring the line to
    // 47.
    device->PrintRepeat(" ", kDetailedColumns - (a + b + 2) - v);
  } else {
    device->LeftAlign();
    device->Print("%s", texts.a);
    device->NewLine(1);
    device->Print("%s", texts.b);
    // On its own line the second text needs no separating blanks in the sum: 18 and 6 leave 23
    // blanks between them.
    device->PrintRepeat(" ", kDetailedColumns - b - v);
  }
  device->Print("%s", texts.v);
  EndItemLine(device, FDController);
  return 1;
}

BOOL CmdCancelaItem::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  device->CenterAlign();
  char label[64];
  snprintf(label, sizeof(label),
           IsFiscalReceipt(FDController) ? "cancelamento item %03d" : "cancelamento de item: %03d",
           m_iSeqItem);
  // The item number of the command starts at 1, hence the minus one for the model. The amount
  // carries a minus because the cancellation takes it off the receipt.
  PrintValueLine(device, label, FDController->Cupom_GetItemValorTotal(m_iSeqItem - 1), '-');
  device->WaitPrinting();
  return 1;
}

// Labels the adjustment by value or by percentage, but takes the amount from the model in both
// cases, so the paper shows what was registered and not what was asked for.
BOOL CmdEfetuaDescAcresItem::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  device->CenterAlign();
  const int items = FDController->Cupom_GetQuantidadeDeItens();
  // Number 0 means the last item sold: with 5 items it gives index 4, and any other number n gives
  // n - 1.
  const int index = m_iNrItem == 0 ? items - 1 : m_iNrItem - 1;
  // Without items, number 0 would give index -1, so this is refused with an error before anything
  // is read from the model.
  if (items <= 0 || index < 0) {
    m_eError = ERR_PAR_INVALIDO;
    return 0;
  }
  if (m_eOperacao != DESCONTO && m_eOperacao != ACRESCIMO) return 0;
  // Rebuilt from the index, so that a command that gave 0 still prints the real number, 005 in the
  // example of five items.
  const int number = index + 1;
  const bool discount = m_eOperacao == DESCONTO;
  const char* word = discount ? "desconto" : "acr\xE9scimo";
  char label[64];
  if (m_eTipo == VALOR) {
    snprintf(label, sizeof(label), "%s item %03d", word, number);
  } else if (m_eTipo == PERCENTUAL) {
    char percent[16];
    PercentText(static_cast<int>(discount ? FDController->Cupom_GetItemPercDesc(index)
                                          : FDController->Cupom_GetItemPercAcr(index)),
                percent, sizeof(percent));
    snprintf(label, sizeof(label), "%s item %03d %s", word, number, percent);
  } else {
    // A type other than value or percentage yields just an empty line and is accepted.
    device->NewLine(1);
    device->WaitPrinting();
    return 1;
  }
  if (discount) {
    // A discount goes without the GT symbol; a surcharge has it, but on a fiscal receipt only.
    PrintAdjustmentLine(device, FDController, label, FDController->Cupom_GetItemValorDesc(index),
                        '-', false);
  } else {
    PrintAdjustmentLine(device, FDController, label, FDController->Cupom_GetItemValorAcr(index),
                        '+', IsFiscalReceipt(FDController));
  }
  device->WaitPrinting();
  return 1;
}

BOOL CmdCancelaDescAcresItem::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  device->CenterAlign();
  const int index = m_iNrItem - 1;
  const bool fiscal = IsFiscalReceipt(FDController);
  // On a fiscal receipt an operation that is neither discount nor surcharge is refused before
  // printing. On a non-fiscal one it passes and is printed as a surcharge by the else branch
  // below.
  if (fiscal && m_eOperacao != DESCONTO && m_eOperacao != ACRESCIMO) return 0;
  char label[64];
  if (m_eOperacao == DESCONTO) {
    snprintf(label, sizeof(label), "cancelamento desconto item %03d", m_iNrItem);
    // Signs are the reverse of the original adjustment: undoing a discount gives the amount back
    // and has no minus, while undoing a surcharge takes it off and has one.
    PrintValueLine(device, label, FDController->Cupom_GetItemValorCanceladoDesc(index));
  } else {
    snprintf(label, sizeof(label), "cancelamento acr\xE9scimo item %03d", m_iNrItem);
    PrintValueLine(device, label, FDController->Cupom_GetItemValorCanceladoAcr(index), '-');
  }
  device->WaitPrinting();
  return 1;
}

// Prints the subtotal under a rule, then the adjustment made to it, so that the customer can
// follow the sum from one to the other.
BOOL CmdEfetuaDescAcresSubtotal::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  device->CenterAlign();
  device->HorizontalRule();
  char moeda[8] = {};
  FDController->Conf_GetMoeda(moeda, sizeof(moeda));
  char label[64];
  snprintf(label, sizeof(label), "Subtotal %s", moeda);
  PrintValueLine(device, label, FDController->Cupom_GetSubTotal());
  if ((m_eOperacao != DESCONTO && m_eOperacao != ACRESCIMO) ||
      (m_eTipo != VALOR && m_eTipo != PERCENTUAL)) {
    return 0;
  }
  const bool discount = m_eOperacao == DESCONTO;
  const char* word = discount ? "desconto" : "acr\xE9scimo";
  if (m_eTipo == PERCENTUAL) {
    char percent[16];
    // The percentage goes only into the label; the amount on the line comes from the model for
    // both types.
    PercentText(FDController->Cupom_GetSTPercDescAcrComandado(), percent, sizeof(percent));
    snprintf(label, sizeof(label), "%s %s", word, percent);
  } else {
    snprintf(label, sizeof(label), "%s", word);
  }
  // As for items, the GT symbol goes with a surcharge on a fiscal receipt and not with a discount.
  PrintAdjustmentLine(device, FDController, label, FDController->Cupom_GetSTValorDescAcr(),
                      discount ? '-' : '+', !discount && IsFiscalReceipt(FDController));
  device->WaitPrinting();
  return 1;
}

BOOL CmdCancelaDescAcresSubtotal::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  device->CenterAlign();
  // One getter gives the cancelled amount for both operations; the command's operation decides the
  // wording and the sign.
  Financial value = FDController->Cupom_GetSTValorCanceladoDescAcr();
  if (m_eOperacao == DESCONTO) {
    PrintValueLine(device, "DESCONTO CANCELADO", value);
  } else {
    PrintValueLine(device, "ACR\xC9SCIMO CANCELADO", value, '-');
  }
  device->WaitPrinting();
  return 1;
}

BOOL CmdEfetuaPagamento::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  device->CenterAlign();
  char moeda[8] = {};
  FDController->Conf_GetMoeda(moeda, sizeof(moeda));
  char label[64];
  const Financial soma = FDController->Cupom_GetSomaFP();
  // The sum of payments equals this payment when it is the first, which is when the total is due
  // on paper. With payments of 30 and then 20 the sums are 30 and 50, so TOTAL comes before the
  // first and not before the second.
  if (m_Valor == soma) {
    device->BoldOn();
    char total[50] = {};
    snprintf(label, sizeof(label), "TOTAL %s", moeda);
    PrintValueLineNoEnd(device, label, MoneyText(FDController->Cupom_GetTotal(), total,
                                                 sizeof(total)));
    // The line is left open so that bold can be switched off before the line end.
    device->BoldOff();
    device->NewLine(1);
  }
  char name[32] = {};
  // The command counts payment means from 1, the model from 0. A number out of range leaves the
  // name empty, and the amount is printed all the same.
  const int means = m_iIndicePagto - 1;
  if (means >= 0 && means < FDController->BaseFormasPagamento_GetNumeroDeFormasDePagamento()) {
    FDController->BaseFormasPagamento_GetMeioPagamento(means, name, sizeof(name));
  }
  PrintValueLine(device, name, m_Valor);
  // One byte less than the field is copied, so the last byte stays zero and the text is terminated
  // even when the field is full.
  char info[sizeof(m_cInfoAdic)] = {};
  memcpy(info, m_cInfoAdic, sizeof(info) - 1);
  if (info[0] != '\0') {
    device->LeftAlign();
    device->Print("%s", info);
    device->NewLine(1);
    // Centring is restored because the lines below rely on the alignment set at the start.
    device->CenterAlign();
  }
  // The sum and the change make sense once the receipt is fully paid. For a total of 50 paid with
  // 30 and 40, the lines are SOMA 70 and TROCO 20; a single payment gets no SOMA, which would
  // repeat it, and zero change gets no line.
  if (FDController->Cupom_GetStatusCupomAtual() == PAGO) {
    if (FDController->Cupom_GetQuantidadeFP() > 1) {
      snprintf(label, sizeof(label), "SOMA %s", moeda);
      PrintValueLine(device, label, soma);
    }
    const Financial troco = FDController->Cupom_GetTroco();
    if (troco != Financial(0)) {
      snprintf(label, sizeof(label), "TROCO %s", moeda);
      PrintValueLine(device, label, troco);
    }
  }
  device->WaitPrinting();
  return 1;
}

// Ends the receipt, cuts it when asked, and then prints the additional receipt as a second slip
// with its own heading, counters and cut.
BOOL CmdFechaCupom::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  if (m_cMsgPromocional[0] != 0) {
    PrintMessageBlock(device, m_iCmdVersion, false, m_cMsgPromocional, m_iTamanhoMsgPromocional,
                      static_cast<int>(sizeof(m_cMsgPromocional)));
  }
  PrintIdPafEcf();
  // Counterpart of the test in CmdAbreCupom::Print(): the consumer is identified here when the
  // setting kept it out of the head.
  if (FDController->DadosConsumidor_GetImprimeCabecalho() == 0) PrintConsumerId();
  PrintFooter(1, 0);

  // Paper is cut only by a normal run that asked for the cutter. A recovered command skips the cut
  // too, unless an additional receipt follows and has to be parted from this one.
  const bool live_cut = m_eInstanceType == IT_EXEC_NORMAL && m_bAcionaGuilhotina;
  if (live_cut && (m_State != CMD_PF_RECOVER || m_bImprimeCupomAdicional == 1)) {
    CutPaper(device);
  }
  if (m_bImprimeCupomAdicional) {
    device->LeftAlign();
    // With no cut between the slips, two blank lines part them.
    if (!m_bAcionaGuilhotina) device->NewLine(2);
    char value[21] = {};
    char mask[32] = {};
    FDController->DadosContribuinte_GetCNPJ(value, sizeof(value));
    // Each registration number is optional: an empty one drops its whole line rather than printing
    // a bare label.
    if (value[0] != '\0') PrintValueLine(device, "CNPJ:", MaskedCpfCnpj(value, mask, sizeof(mask)));
    FDController->DadosContribuinte_GetIE(value, sizeof(value));
    if (value[0] != '\0') PrintValueLine(device, "IE:", value);
    FDController->DadosContribuinte_GetIM(value, sizeof(value));
    if (value[0] != '\0') PrintValueLine(device, "IM:", value);
    device->CenterAlign();
    device->Print("CUPOM ADICIONAL");
    device->NewLine(1);
    device->HorizontalRule();
    // The blanks in this literal and in the COO one below pad both labels to the same width, so
    // the nine-digit numbers stand under each other.
    device->Print("N\xFAmero do Cupom Fiscal(CCF):           %09d",
                  FDController->Contador_Get(COUNTER_CCF));
    device->NewLine(1);
    device->Print("COO do Cupom Fiscal:                   %09d",
                  FDController->Contador_Get(COUNTER_COO));
    device->NewLine(1);
    int used = device->Print("FAB:");
    device->BoldOn();
    char serial[49] = {};
    int printed = device->Print("%s", FDController->DadosECF_GetNrFabrECF(serial, sizeof(serial)));
    device->BoldOff();
    // Label and serial are printed separately because only the serial is bold; their lengths are
    // added up to place the date and time at the right edge. A serial of 20 gives 24 columns used.
    used = (used > 0 ? used : 0) + (printed > 0 ? printed : 0);
    char when[32] = {};
    DocumentDateTime(m_dtExecStart, FDController->Conf_GetHorarioVerao() == 1,
                     static_cast<char>(FDController->Conf_GetFlagHorarioVerao()), when,
                     sizeof(when));
    device->PrintRepeat(" ", kColumns - used - Len(when));
    device->Print("%s", when);
    device->NewLine(1);
    // Feeds the text clear of the head before the cut below.
    device->NewLine(3);
    if (live_cut && m_State != CMD_PF_RECOVER) CutPaper(device);
  }
  device->WaitPrinting();
  return 1;
}

// Needs the printer alone, so unlike its neighbours it does not test for the model.
BOOL CmdAbreGaveta::Print() {
  if (m_PrinterDevice == nullptr) return 1;
  m_PrinterDevice->OpenCashDrawer(1, 150);
  m_PrinterDevice->WaitPrinting();
  return 1;
}

// Prints the cancellation as a document of its own, with header and footer, that names the
// cancelled one by its numbers and total. The cancelled document may be fiscal or not; that choice
// is made once and steers counter, title and labels.
BOOL CmdCancelaCupom::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  const bool fiscal = IsFiscalReceipt(FDController);
  PrintHeader(IMPRESSAO);
  if (FDController->DadosConsumidor_GetImprimeCabecalho() == 1) PrintConsumerId();
  device->CenterAlign();
  if (fiscal) {
    // Four blanks and six digits make this text 14 characters long, the same as the CCF text with
    // nine digits in CmdAbreCupom, so the document line keeps its width.
    PrintDocumentLine(device, FDController, m_dtExecStart, "    CFC:%06d",
                      FDController->Contador_Get(COUNTER_CFC));
  } else {
    PrintDocumentLine(device, FDController, m_dtExecStart, "    NFC:%06d",
                      FDController->Contador_Get(COUNTER_NFC));
  }
  device->NewLine(1);
  device->Print(fiscal ? "CUPOM FISCAL" : "COMPROVANTE N\xC3O-FISCAL");
  device->NewLine(1);
  device->Print("CANCELAMENTO");
  device->NewLine(1);

  char number[16];
  // These two numbers belong to the cancelled document as the model holds it, whereas the counter
  // in the line above belongs to this cancellation.
  snprintf(number, sizeof(number), "%09d", FDController->Cupom_GetCCF_GNF());
  PrintValueLine(device, fiscal ? "CCF do Cupom Fiscal cancelado:" : "GNF do comprovante cancelado:",
                 number);
  snprintf(number, sizeof(number), "%09d", FDController->Cupom_GetCOO());
  PrintValueLine(device, fiscal ? "COO do Cupom Fiscal cancelado:" : "COO do comprovante cancelado:",
                 number);
  char moeda[8] = {};
  FDController->Conf_GetMoeda(moeda, sizeof(moeda));
  char label[64];
  snprintf(label, sizeof(label), "Valor total da opera\xE7\xE3o %s", moeda);
  PrintValueLine(device, label, FDController->Cupom_GetTotal());
  const Financial desconto = FDController->Cupom_GetTotalDesc();
  // Discount and CCD lines appear only when there is something to report; zero leaves them out.
  if (desconto != Financial(0)) {
    snprintf(label, sizeof(label), "Valor do desconto cancelado %s", moeda);
    PrintValueLine(device, label, desconto);
  }
  const int ccds = FDController->Cupom_GetQtdCCDcancelados();
  if (ccds != 0) {
    snprintf(number, sizeof(number), "%d", ccds);
    PrintValueLine(device, "Quantidade de CCD cancelados:", number);
  }
  PrintIdPafEcf();
  if (FDController->DadosConsumidor_GetImprimeCabecalho() == 0) PrintConsumerId();
  PrintFooter(fiscal ? 1 : 0, 1);
  device->WaitPrinting();
  return 1;
}

// Cancels the document still being printed: the notice goes on the same paper below the lines
// already there, so there is no new header, only the closing parts and the footer.
BOOL CmdCancelaCupomFiscalNfEmEmissao::Print() {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return 1;
  const bool fiscal = IsFiscalReceipt(FDController);
  device->CenterAlign();
  device->NewLine(1);
  if (fiscal) {
    device->Print("CUPOM FISCAL CANCELADO");
  } else {
    device->Print("COMPROVANTE N\xC3O-FISCAL");
    device->NewLine(1);
    device->Print("CANCELADO");
  }
  device->NewLine(2);
  PrintIdPafEcf();
  if (FDController->DadosConsumidor_GetImprimeCabecalho() == 0) PrintConsumerId();
  PrintFooter(fiscal ? 1 : 0, 0);
  // A recovered command or another kind of run leaves the paper uncut.
  if (m_eInstanceType == IT_EXEC_NORMAL && m_State != CMD_PF_RECOVER) {
    device->PaperCut(static_cast<PrinterDevice::EPaperCutType>(nvramConfig.GetPaperCutType()), 5);
  }
  device->WaitPrinting();
  // Comes after the cut, so the notice that the Z reduction is awaited stands on the next piece of
  // paper and not on the customer's receipt. The long feed at the end brings it out of the
  // printer.
  if (FDController->Jornada_GetStatus() == JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO) {
    device->CenterAlign();
    device->NewLine(1);
    device->HorizontalRule();
    device->NewLine(1);
    device->Print("ECF AGUARDANDO RZ");
    device->NewLine(2);
    device->HorizontalRule();
    device->NewLine(10);
  }
  return 1;
}
