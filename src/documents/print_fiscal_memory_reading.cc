// The fiscal-memory reading: counters, interventions, journal reprints, the
// daily Z reductions (newest first) with their month and period totals,
// currencies, basic-software versions, replacement attempts, GT codings and
// the exhaustion warnings, in 48-column lines through the command's device.
//
// The library's own reading (ARQUIVO_DLL) takes everything it can from the
// mounted fiscal-memory image: header and footer, counters, the heading COO,
// the currency it starts with, the remaining reductions and the footer's
// coded grand total; only the journal's free share and the summer-time flag
// come from the controller's model.
#include <stdio.h>
#include <string.h>

#include "commands/fiscal_commands_readings.h"
#include "documents/reading_stream.h"
#include "fiscaldata/busca_mf.h"
#include "fiscaldata/contador.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/mf_reducao_z.h"
#include "fiscaldata/totalizador_lmf.h"
#include "platform/os/kernel.h"
#include "printer/printer_device.h"
#include "storage/mf_registers.h"

namespace {

// Width of a paper line. The titles and column headings below are spaced by hand for it and kHalf
// is half of it, so changing this number alone would leave them misaligned.
const int kCols = 48;
const int kHalf = 24;
const int kMoneySize = 50;
// Starting point for the remaining reductions when the reading comes from the image:
// PrintRemaining subtracts the CRZ of the last Z reduction from it.
const int kMaxReducoes = 3650;
const char kRule[] = "------------------------------------------------";
const char kInvalidRegister[] = "*** Registro Inv\xE1lido ***\n";
const char kColumnsZ[] = "CRZ    TR   CRO   COO      DATA       HORA      ";

// The value rounded to two places, as "1.234,56".
const char* MoneyText(Financial value, char* out) {
  // The parameter is a copy, so rounding here changes only the printed text and the running totals
  // keep their full precision.
  value.Arredonda(2);
  return value.ToString(out, kMoneySize, FIN_STR_DEFAULT);
}

// Gives one character in either case, so the columns after a date and time stay in place.
char SummerMark(const MFRegister& reg) {
  return reg.Get_timeStamp().verao ? 'V' : ' ';
}

// Register load answers.
const int kRead = 0;
// The loops that list registers print a notice for this answer. An answer that is neither of the
// two is skipped without a line.
const int kInvalid = 1;

// Prints the lines of one reading through one device.
class ReadingLines {
 public:
  explicit ReadingLines(PrinterDevice* device) : d_(device) {}

  PrinterDevice* device() const { return d_; }

  void Title(const char* text) {
    d_->Print("%s", text);
    d_->NewLine(1);
  }
  // Label at the left, value ending at column 48.
  void Label(const char* label, const char* value) {
    // The padding is whatever the label and value leave of the 48 columns. "Contador de
    // Fita-Detalhe:" takes 25 and a six-digit counter takes 6, so 17 spaces go between them. This
    // relies on Print answering the number of characters it printed.
    int used = d_->Print("%s", label);
    d_->PrintRepeat(" ", kCols - used - static_cast<int>(strlen(value)));
    d_->Print("%s", value);
    d_->NewLine(1);
  }
  // Two 24-column halves.
  void Pair(const char* left_format, const char* left, const char* right_format,
            const char* right) {
    // The inner Print runs first, as an argument, so the text is already out when the padding that
    // completes its 24 columns follows. A right half of 10 characters likewise gets 14 trailing
    // spaces.
    d_->PrintRepeat(" ", kHalf - d_->Print(left_format, left));
    d_->PrintRepeat(" ", kHalf - d_->Print(right_format, right));
    d_->NewLine(1);
  }
  void MoneyPair(const char* left_format, Financial left,
                 const char* right_format, Financial right) {
    // Both texts are in use at once in the call to Pair, so each needs its own buffer.
    char a[kMoneySize], b[kMoneySize];
    Pair(left_format, MoneyText(left, a), right_format, MoneyText(right, b));
  }
 private:
  PrinterDevice* d_;
};

// One run of the reading on one command.
class Reading {
 public:
  // Keeps borrowed pointers only: the command must outlive the reading, and nothing here frees the
  // device or the controller. Either of those may be null, which Run checks before using them.
  explicit Reading(CmdLeituraMF* cmd)
      : cmd_(cmd), d_(cmd->GetPrinterDevice()), fd_(cmd->GetFDController()) {}
  BOOL Run();

 private:
  // The steps of the reading, in their order on the paper.
  void Start();
  void PrintHeading();
  void PrintNotRecoverable();
  void PrintRange(int* first, int* last);
  void PrintCounters();
  void PrintInterventions();
  void PrintReprints();
  void PrintReductionsLegend();
  void PrintReductions(int first, int last);
  int PrintRemaining();
  void PrintCurrencies();
  void PrintSoftwareVersions();
  void PrintReplacementAttempts();
  void PrintGtCodings();
  void PrintWarnings(int restantes);

  // Before register r of a printed reading: every hundredth register waits
  // for the printer and pauses.
  void WaitRule(int r);
  // Lists the `count` registers that `load` reads: an unreadable one as
  // such, a read one by `print`; `paced`, with the hundredth-register wait.
  template <typename Register, typename Print>
  void ListRegisters(int count, int (FiscalDataController::*load)(Register*, int),
                     bool paced, Print print);
  // Closes the month (and with a new currency the period) before `reg`
  // when it starts another one.
  void TurnMonth(MFReducaoZ& reg);
  void PrintAnalytic(MFReducaoZ& reg, Financial one, Financial ons);
  void PrintSalesColumns(const char* moeda);
  void PrintMonthBlock(int month, int year, const char* moeda, Financial one,
                       Financial ons);
  void PrintPeriodBlock(const char* moeda, Financial one, Financial ons);
  void PrintTotals(const char* moeda, BaseContabil_TotLMF* totals,
                   Financial one, Financial ons);
  BOOL EndReading();

  CmdLeituraMF* cmd_;
  PrinterDevice* d_;
  FiscalDataController* fd_;
  // Set once by Start. It decides between values held in the fiscal-memory image and the
  // controller's current ones in the heading, counters, remaining reductions and footer.
  bool from_mf_ = false;
  // The last Z reduction: the counters and the remaining reductions of the
  // library's reading.
  int z_count_ = 0;
  MFReducaoZ last_z_;
  // Stays kInvalid when there is no Z reduction at all, so kInvalid alone does not mean a damaged
  // register. PrintRemaining also looks at z_count_ to tell the two cases apart.
  int last_z_answer_ = kInvalid;
  bool last_z_read_ = false;
  // Holds more than the starting currency: while the reductions are listed it is the currency of
  // the open month and period, and TurnMonth replaces it after closing their blocks.
  char moeda_[24] = {};
  // The month being listed (0 none yet) and the totals of the month and of
  // the period.
  int month_ = 0, year_ = 0;
  // Only the non-fiscal entry and exit sums live here. The sales and tax totals of the same month
  // and period are in BCM and BCP, which are not members, so each reset has to empty both places
  // together.
  Financial one_month_, ons_month_, one_period_, ons_period_;
};

BOOL Reading::Run() {
  // Without a controller or a device nothing is printed, and the answer is the same 1 that a
  // complete reading gives.
  if (fd_ == nullptr || d_ == nullptr) return 1;
  Start();
  PrintHeading();
  // A reading rebuilt from the journal cannot be reprinted.
  if (cmd_->GetInstanceType() != IT_EXEC_NORMAL) {
    // The heading is already out at this point, and the closing still follows, so a rebuilt
    // reading is a complete document with a notice in place of its body.
    PrintNotRecoverable();
    return EndReading();
  }
  // With both left at -1 the list in PrintReductions does not run, so a search that sets neither
  // lists no reduction.
  int first = -1, last = -1;
  PrintRange(&first, &last);
  PrintCounters();
  PrintInterventions();
  PrintReprints();
  PrintReductionsLegend();
  PrintReductions(first, last);
  const int restantes = PrintRemaining();
  PrintCurrencies();
  PrintSoftwareVersions();
  PrintReplacementAttempts();
  PrintGtCodings();
  PrintWarnings(restantes);
  return EndReading();
}

// 1. Start: the totals emptied, the memory loaded, the header, the last Z
// reduction and the currency.
void Reading::Start() {
  from_mf_ = cmd_->m_eMidia == ARQUIVO_DLL;
  // BCM and BCP outlive this object, so amounts left in them would be added to this reading's
  // first month and period. EndReading empties them again.
  BCM.Init(Financial());
  BCP.Init(Financial());
  // Comes before the register counts and loads below, which read the fiscal memory.
  fd_->LoadMF();
  if (from_mf_) {
    cmd_->PrintCabecalhoFromMF();
  } else {
    cmd_->PrintHeader(cmd_->m_eMidia == ARQUIVO ? ARQUIVO : IMPRESSAO);
  }
  z_count_ = fd_->ReducaoZ_MFGetRegistersCount();
  last_z_.Init();
  // Registers are counted from 0, so the newest is at z_count_ - 1. With a count of 0 no load is
  // tried and the answer is set to kInvalid by hand.
  last_z_answer_ = z_count_ > 0 ? fd_->ReducaoZ_MFLoad(&last_z_, z_count_ - 1)
                                : kInvalid;
  last_z_read_ = last_z_answer_ == kRead;

  fd_->Conf_GetMoeda(moeda_, sizeof moeda_);
  if (!from_mf_) return;
  // The image's newest currency register, when it has one.
  MFMoedas reg;
  // Goes from the newest register back and stops at the first that can be read. If none can, the
  // controller's currency fetched above remains.
  for (int i = fd_->Moeda_MFGetRegistersCount() - 1; i >= 0; --i) {
    if (fd_->Moeda_MFLoad(&reg, i) == kRead) {
      snprintf(moeda_, sizeof moeda_, "%s", reg.Get_Moeda());
      break;
    }
  }
}

// 2. Heading.
void Reading::PrintHeading() {
  char text[kMoneySize * 2];
  int coo = fd_->Contador_Get(COUNTER_COO);
  if (from_mf_) {
    // The image holds no running COO for this purpose, so the heading shows the one stored with
    // the last Z reduction, or 0 when that register is missing or unreadable.
    coo = last_z_read_ ? last_z_.Get_Contadores(COUNTER_COO).Getm_nValue() : 0;
  }
  d_->CenterAlign();
  d_->Print("%s%c               ", cmd_->GetExecStart().ToStrDateTime(text),
            fd_->Conf_GetFlagHorarioVerao());
  d_->BoldOn();
  d_->Print("COO:%09d", coo);
  d_->BoldOff();
  d_->NewLine(2);
  d_->Print("LEITURA MEM\xD3RIA FISCAL");
  d_->NewLine(1);
}

// 3. What a reading rebuilt from the journal prints instead of the rest.
void Reading::PrintNotRecoverable() {
  ReadingLines out(d_);
  out.Title(kRule);
  out.Title("N\xC3O \xC9 POSSIVEL RECUPERAR O RESTANTE DO DOCUMENTO");
  out.Title("                A PARTIR DA MFD                 ");
  out.Title(kRule);
}

// 4. Type and range: the first and last Z registers listed.
void Reading::PrintRange(int* first, int* last) {
  if (cmd_->m_eTipo == SIMPLIFICADO) {
    d_->Print("SIMPLIFICADA");
    d_->NewLine(1);
  }
  BuscaMF busca;
  // Each date is formatted twice, day first for the paper and year first for the search. The
  // 12-byte buffers hold the ten characters of "dd/mm/yyyy" and its terminator.
  if (cmd_->m_eSearchMode == DATA) {
    char a[12], b[12], ia[12], ib[12];
    d_->Print("DATA: %s a %s", cmd_->m_DataInicial.ToStrDate("dd/mm/yyyy", a),
              cmd_->m_DataFinal.ToStrDate("dd/mm/yyyy", b));
    busca.BuscaMFData(fd_, cmd_->m_DataInicial.ToStrDate("yyyymmdd", ia),
                      cmd_->m_DataFinal.ToStrDate("yyyymmdd", ib), first, last);
  } else if (cmd_->m_eSearchMode == CRZ) {
    d_->Print("REDU\xC7\xC3O: %04d a %04d", cmd_->m_uiCrzInicial,
              cmd_->m_uiCrzFinal);
    busca.BuscaMFCRZ(fd_, cmd_->m_uiCrzInicial, cmd_->m_uiCrzFinal, first,
                     last);
  } else {
    // Other modes list every Z reduction.
    d_->Print("TOTAL");
    *first = 0;
    *last = z_count_ - 1;
  }
  d_->NewLine(2);
}

// 5. Counters.
void Reading::PrintCounters() {
  struct CounterLine {
    const char* label;
    FISCALDATA_COUNTER_INDEX counter;
    const char* format;
  };
  // The table order is the order on paper, and each format fixes the counter's width. Some
  // literals are split after a hex escape because the next letter, as the "e" in "es" or the "c"
  // in "cio", is itself a hex digit and would be taken into the escape.
  static const CounterLine kCounters[] = {
      {"Geral de Opera\xE7\xE3o N\xE3o-Fiscal:", COUNTER_GNF, "%09d"},
      {"Contador de Redu\xE7\xF5" "es Z:", COUNTER_CRZ, "%04d"},
      {"Contador de Rein\xED" "cio de Opera\xE7\xE3o:", COUNTER_CRO, "%03d"},
      {"Contador de Fita-Detalhe:", COUNTER_CFD, "%06d"},
      {"Contador Geral de CF Cancelado", COUNTER_GFC, "%04d"},
      {"Tentativas Mal Suced. de Sub. SB", COUNTER_CTM, "%04d"},
  };
  ReadingLines out(d_);
  for (const CounterLine& line : kCounters) {
    int value = fd_->Contador_Get(line.counter);
    if (from_mf_) {
      // From the image, each counter is the value stored with the last Z reduction, not the
      // current one; without a readable Z reduction all of them print as 0.
      value = last_z_read_ ? last_z_.Get_Contadores(line.counter).Getm_nValue() : 0;
    }
    char number[16];
    snprintf(number, sizeof number, line.format, value);
    out.Label(line.label, number);
  }
  // Ends the centring that PrintHeading turned on, so the lists that follow start at the left.
  d_->LeftAlign();
}

// 6. Interventions.
void Reading::PrintInterventions() {
  ReadingLines out(d_);
  out.Title("------------------INTERVEN\xC7\xD5" "ES------------------");
  out.Title("CRO  TIPO  DATA       HORA       CRZ   COO      ");
  ListRegisters(fd_->Intervencoes_MFGetRegistersCount(),
                &FiscalDataController::Intervencoes_MFLoad, true,
                [this](MFIntervencoes& reg) {
                  // Large enough for the date and time text; the type letter falls back to "?" for
                  // a value that is neither of the two known ones, so the line is still printed.
                  char text[kMoneySize * 2];
                  char type = reg.Get_Tipo() == MF_MIT ? 'F'
                              : reg.Get_Tipo() == MF_MIL ? 'L' : '?';
                  d_->Print("%03d  %c     %s%c  %04d  %09d", reg.Get_CRO(), type,
                            reg.Get_timeIntervencao().timeStamp.ToStrDateTime(text),
                            SummerMark(reg), reg.Get_CRZInt(), reg.Get_COO());
                  d_->NewLine(1);
                });
  d_->WaitPrinting();
}

// 7. Journal reprints.
void Reading::PrintReprints() {
  ReadingLines out(d_);
  out.Title("-----------IMPRESS\xC3O DE FITA DETALHE------------");
  out.Title("CFD      DATA       HORA        COOi     COOf   ");
  ListRegisters(fd_->DadosReimpressao_MFGetRegistersCount(),
                &FiscalDataController::DadosReimpressao_MFLoad, true,
                [this](MFFitaDetalhe& reg) {
                  char text[kMoneySize * 2];
                  d_->Print("%06d %s%c %09d %09d ", reg.Get_CFD(),
                            reg.Get_dataReimpressao().timeStamp.ToStrDateTime(text),
                            SummerMark(reg), reg.Get_ulFirstCOO(), reg.Get_ulLastCOO());
                  d_->NewLine(1);
                });
  d_->WaitPrinting();
}

// 8. Daily Z reductions: heading and legend.
void Reading::PrintReductionsLegend() {
  ReadingLines out(d_);
  out.Title("---------------REDU\xC7\xD5" "ES Z DI\xC1RIAS---------------");
  out.Title(kColumnsZ);
  // Uses the currency Start chose. The reductions below may carry another one, and their own
  // headings then show it.
  PrintSalesColumns(moeda_);
  out.Title("DT = desconto ICMS      DS = desconto ISSQN     ");
  out.Title("AT = acr\xE9scimo ICMS     AS = acr\xE9scimo ISSQN    ");
  out.Title("CT = canc. ICMS         CS = canc. ISSQN        ");
  out.Title("ONE = Opera\xE7\xE3o n\xE3o-fiscal de entrada");
  out.Title("ONS = Opera\xE7\xE3o n\xE3o-fiscal de sa\xED" "da  ");
  out.Title(kRule);
}

// 9. The list, newest first, with the month and period totals.
void Reading::PrintReductions(int first, int last) {
  MFReducaoZ reg;
  // Counts down from last to first, so first 10 and last 12 give 12, 11, 10. An empty memory gives
  // last = -1 and no pass, and the check against 0 keeps a first of -1 from reaching a negative
  // register.
  for (int r = last; r >= first && r >= 0; --r) {
    WaitRule(r);
    reg.Init();
    int answer = fd_->ReducaoZ_MFLoad(&reg, r);
    // An unreadable register adds nothing to the totals and does not turn the month, since its
    // date and currency cannot be relied on.
    if (answer == kInvalid) {
      d_->Print("%s", kInvalidRegister);
      continue;
    }
    if (answer != kRead) continue;
    // Must come before the sums below: it prints the previous month with what was gathered so far
    // and then empties the month's totals. Adding this register first would put its amounts in the
    // wrong month.
    TurnMonth(reg);
    const Financial one = reg.Get_SomaTotalizadores(ENTRADA);
    const Financial ons = reg.Get_SomaTotalizadores(SAIDA);
    if (cmd_->m_eTipo == ANALITICO) PrintAnalytic(reg, one, ons);
    // Added for both types of reading; the simplified one leaves out only the block of each
    // reduction. Month and period are kept side by side because they are emptied at different
    // moments.
    BCM.AdicionaBaseContabil(reg.Get_BaseContabil(0));
    BCP.AdicionaBaseContabil(reg.Get_BaseContabil(0));
    one_month_ += one;
    one_period_ += one;
    ons_month_ += ons;
    ons_period_ += ons;
    d_->WaitPrinting();
  }
  // TurnMonth closes a month only when a register of another one arrives, so the last month listed
  // is closed here. The period block below is printed even when no reduction was listed.
  if (month_ != 0) PrintMonthBlock(month_, year_, moeda_, one_month_, ons_month_);
  PrintPeriodBlock(moeda_, one_period_, ons_period_);
  ReadingLines(d_).Title("------------------DADOS GERAIS------------------");
}

void Reading::TurnMonth(MFReducaoZ& reg) {
  char date[12];
  // Months are told apart by when the reduction was made, while PrintAnalytic shows the movement
  // date. A movement of 31/01 reduced on 01/02 is therefore totalled in February.
  reg.Get_timeReducaoZ().timeStamp.ToStrDate("dd/mm/yyyy", date);
  // Takes the digits by position: in "15/08/2023" places 3 and 4 give 0 * 10 + 8 = 8, and places 6
  // to 9 build 2023.
  int reg_month = (date[3] - '0') * 10 + (date[4] - '0');
  int reg_year = 0;
  for (int i = 6; i < 10; ++i) reg_year = reg_year * 10 + (date[i] - '0');
  const bool other_currency = strcmp(reg.Get_Moeda(), moeda_) != 0;
  // The currency counts as much as the date: a change of currency in the middle of a month splits
  // it into two blocks, as amounts of different currencies cannot be summed.
  if (reg_month == month_ && reg_year == year_ && !other_currency) return;
  ReadingLines out(d_);
  // At the first register there is no month to close, so a currency different from the starting
  // one only replaces moeda_ below and prints no totals.
  if (month_ != 0) {
    PrintMonthBlock(month_, year_, moeda_, one_month_, ons_month_);
    if (other_currency) {
      PrintPeriodBlock(moeda_, one_period_, ons_period_);
      out.Title(kRule);
      // Only a new currency restarts the period; on a plain change of month its totals go on
      // growing.
      BCP.Init(Financial());
      one_period_ = Financial();
      ons_period_ = Financial();
    } else {
      out.Title(kRule);
    }
  }
  month_ = reg_month;
  year_ = reg_year;
  BCM.Init(Financial());
  one_month_ = Financial();
  ons_month_ = Financial();
  // Has to follow the blocks above, which still print the old currency beside the old totals.
  snprintf(moeda_, sizeof moeda_, "%s", reg.Get_Moeda());
  d_->WaitPrinting();
}

void Reading::PrintAnalytic(MFReducaoZ& reg, Financial one,
                            Financial ons) {
  ReadingLines out(d_);
  char text[kMoneySize * 2];
  out.Title(kColumnsZ);
  d_->Print("%04d   %01d   %03d  %09d  %s%c", reg.Get_CRZ(), reg.Get_TR(),
            reg.Get_Contadores(COUNTER_CRO).Getm_nValue(),
            reg.Get_Contadores(COUNTER_COO).Getm_nValue(),
            reg.Get_dataMovimento().timeStamp.ToStrDateTime(text),
            SummerMark(reg));
  d_->NewLine(1);
  PrintSalesColumns(moeda_);
  char cfc[16], money[kMoneySize];
  snprintf(cfc, sizeof cfc, "%06d", reg.Get_Contadores(COUNTER_CFC).Getm_nValue());
  // The receipt counter takes the place of a label, so it stands under "CFC" and the gross sales
  // end at column 48 under their own heading.
  out.Label(cfc, MoneyText(reg.GetTotVB(0), money));
  cmd_->BaseImpostoPrintResumoLMF(reg.Get_BaseContabil(0));
  out.MoneyPair("ONE = %s", one, "ONS = %s", ons);
  out.Title(kRule);
}

// 12. General data: the reductions remaining (returned).
int Reading::PrintRemaining() {
  // The controller's count stands unless the image supplies another below. The returned number
  // also decides the exhaustion warning in PrintWarnings.
  int restantes = fd_->Info_GetRZRestantes();
  char value[32];
  if (from_mf_) {
    restantes = kMaxReducoes;
    // Registers exist but the newest cannot be read: the paper shows the invalid-register text
    // instead of a number, while the controller's count is still returned for the warning.
    if (z_count_ > 0 && last_z_answer_ == kInvalid) {
      restantes = fd_->Info_GetRZRestantes();
      snprintf(value, sizeof value, "%s", kInvalidRegister);
    } else {
      // With a last CRZ of 1200 the line shows 3650 - 1200 = 2450. An image without any Z
      // reduction shows the full 3650.
      if (last_z_read_) restantes = kMaxReducoes - last_z_.Get_CRZ();
      snprintf(value, sizeof value, "%04d", restantes);
    }
  } else {
    snprintf(value, sizeof value, "%04d", restantes);
  }
  ReadingLines(d_).Label("Quantidade de Redu\xE7\xF5" "es Restantes", value);
  return restantes;
}

// The currencies and when each was set.
void Reading::PrintCurrencies() {
  ListRegisters(fd_->Moeda_MFGetRegistersCount(), &FiscalDataController::Moeda_MFLoad,
                false, [this](MFMoedas& currency) {
                  char text[kMoneySize * 2];
                  char right[24];
                  snprintf(right, sizeof right, "%s%c",
                           currency.Get_timeStamp().timeStamp.ToStrDateTime(text),
                           SummerMark(currency));
                  // Room for "MOEDA: " and eight more characters; snprintf cuts a longer currency.
                  char left[16];
                  snprintf(left, sizeof left, "MOEDA: %s", currency.Get_Moeda());
                  ReadingLines(d_).Label(left, right);
                });
}

void Reading::PrintSoftwareVersions() {
  ReadingLines(d_).Title("-----------------SOFTWARE B\xC1SICO----------------");
  ListRegisters(fd_->SB_MFGetRegistersCount(), &FiscalDataController::SB_MFLoad, true,
                [this](MFSoftwareBasico& sb) {
                  char text[kMoneySize * 2];
                  char right[24];
                  snprintf(right, sizeof right, "%s%c",
                           sb.Get_timeStamp().timeStamp.ToStrDateTime(text),
                           SummerMark(sb));
                  ReadingLines(d_).Label(sb.Get_VersaoSB(), right);
                });
}

void Reading::PrintReplacementAttempts() {
  ReadingLines(d_).Title("--------TENTATIVAS DE SUBSTITUI\xC7\xC3O DO SB--------");
  ListRegisters(fd_->CTM_MFGetRegistersCount(), &FiscalDataController::CTM_MFLoad, true,
                [this](MFContadorCTM& ctm) {
                  char text[kMoneySize * 2];
                  char left[24], right[16];
                  snprintf(left, sizeof left, "%s%c",
                           ctm.Get_timeStamp().timeStamp.ToStrDateTime(text),
                           SummerMark(ctm));
                  snprintf(right, sizeof right, "CRO: %03d", ctm.Get_CRO());
                  ReadingLines(d_).Label(left, right);
                });
}

void Reading::PrintGtCodings() {
  ReadingLines(d_).Title("----------------CODIFICA\xC7\xC3O DO GT---------------");
  ListRegisters(fd_->CodGT_MFGetRegistersCount(), &FiscalDataController::CodGT_MFLoad,
                false, [this](MFCodificacaoGT& gt) {
                  char text[kMoneySize * 2];
                  // The position is the digit and the character there is what stands for it, so
                  // the text must hold at least ten characters.
                  const char* c = gt.Get_Codificacao();
                  d_->CenterAlign();
                  d_->Print("a partir de: %s%c",
                            gt.Get_timeStamp().timeStamp.ToStrDateTime(text),
                            SummerMark(gt));
                  d_->NewLine(1);
                  d_->Print("0=%c, 1=%c, 2=%c, 3=%c, 4=%c, 5=%c, 6=%c, 7=%c, 8=%c, 9=%c",
                            c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9]);
                  d_->NewLine(1);
                });
}

// The exhaustion warnings, under one rule.
void Reading::PrintWarnings(int restantes) {
  bool warned = false;
  // Both warnings go through here so that the rule is printed once, before whichever comes first,
  // and not at all when there is nothing to warn about.
  auto warn = [&](const char* message) {
    if (!warned) {
      d_->HorizontalRule();
      d_->NewLine(1);
      warned = true;
    }
    d_->Print("%s", message);
    d_->NewLine(2);
  };
  // The limit is inclusive: 59 remaining reductions warn and 60 do not. In a reading from the
  // image that is reached at CRZ 3591. The journal's check below is strict, so exactly 3.0 gives
  // no warning.
  if (restantes <= 59) warn("MEM\xD3RIA FISCAL EM ESGOTAMENTO");
  if (fd_->InfoMFD_GetPercentualLivreMFD() < 3.0) {
    warn("MEM\xD3RIA DE FITA DETALHE EM ESGOTAMENTO");
  }
}

// The load function is passed as a member pointer, so one loop serves register classes that need
// share no base. Registers are listed from 0 upwards, the opposite of the Z reductions.
template <typename Register, typename Print>
void Reading::ListRegisters(int count,
                            int (FiscalDataController::*load)(Register*, int),
                            bool paced, Print print) {
  for (int r = 0; r < count; ++r) {
    if (paced) WaitRule(r);
    // Built anew on each pass, so no field of the previous register can show through in this one.
    Register reg;
    const int answer = (fd_->*load)(&reg, r);
    if (answer == kInvalid) {
      d_->Print("%s", kInvalidRegister);
    } else if (answer == kRead) {
      print(reg);
    }
  }
}

void Reading::WaitRule(int r) {
  // Only a reading on paper pauses; files are produced without delay. The test is on the
  // register's index and not on lines printed: a list going down from 250 to 150 pauses once, at
  // 200, and register 0 never does.
  if (cmd_->m_eMidia == IMPRESSAO && r > 0 && r % 100 == 0) {
    d_->WaitPrinting();
    Sleep(10000);
  }
}

void Reading::PrintSalesColumns(const char* moeda) {
  char sales[48];
  snprintf(sales, sizeof sales, "VENDA BRUTA DI\xC1RIA(%s)", moeda);
  ReadingLines(d_).Label("CFC", sales);
}

void Reading::PrintMonthBlock(int month, int year, const char* moeda,
                                   Financial one, Financial ons) {
  ReadingLines out(d_);
  char line[kCols + 1];
  snprintf(line, sizeof line, "TOTAL DO MES %s DE %04d",
           RtcAbsoluteTime::GetTextMonthFull(month), year);
  // The same buffer is source and target, which works because PrintLine copies the text aside
  // before it fills the buffer with dashes.
  CmdLeituraMF::PrintLine(line, kCols + 1, line);
  out.Title(line);
  PrintTotals(moeda, &BCM, one, ons);
}

void Reading::PrintPeriodBlock(const char* moeda, Financial one,
                                    Financial ons) {
  ReadingLines(d_)
      .Title("-----------TOTAL DO PER\xCDODO DA LEITURA----------");
  PrintTotals(moeda, &BCP, one, ons);
}

void Reading::PrintTotals(const char* moeda, BaseContabil_TotLMF* totals,
                               Financial one, Financial ons) {
  ReadingLines out(d_);
  char label[40], money[kMoneySize];
  snprintf(label, sizeof label, "Venda Bruta(%s)", moeda);
  out.Label(label, MoneyText(totals->GetFinVB(), money));
  // Prints the tax lines from the totals handed in, BCM for a month or BCP for the period, so both
  // blocks share one layout.
  cmd_->BaseImpostoPrintResumoLMF(totals);
  out.MoneyPair("ONE = %s", one, "ONS = %s", ons);
}

BOOL Reading::EndReading() {
  // Each reading that started ends here, rebuilt ones included, so the footer and the emptying of
  // the shared totals happen on both paths of Run.
  if (from_mf_) {
    cmd_->PrintFooterFromMF();
  } else {
    cmd_->PrintIdPafEcf();
    cmd_->PrintFooter(0, 1);
  }
  d_->WaitPrinting();
  BCM.Init(Financial());
  BCP.Init(Financial());
  return 1;
}
}  // namespace

// Centres a text in a line of maxlen - 1 dashes. With maxlen 49 and a text of 25 characters, the
// text starts at (48 - 25) / 2 = 11, leaving 11 dashes before it and 12 after.
void CmdLeituraMF::PrintLine(char* buffer, int maxlen, const char* textToPrint) {
  if (buffer == nullptr || textToPrint == nullptr || maxlen < 1) return;
  char scratch[256];
  // A line longer than the scratch space is refused and the buffer is left as it was.
  if (maxlen > static_cast<int>(sizeof scratch)) return;
  int n = 0;
  while (n < maxlen && textToPrint[n] != '\0') {
    scratch[n] = textToPrint[n];
    ++n;
  }
  memset(buffer, '-', maxlen - 1);
  buffer[maxlen - 1] = '\0';
  // The text is laid over the dashes only when it is shorter than the line; one of maxlen - 1
  // characters or more leaves the dashes alone.
  if (n < maxlen - 1) memcpy(buffer + (maxlen - 1 - n) / 2, scratch, n);
}

// A streamed reading is served by the executor without its lock, whatever
// way the reading ends; a replayed one prints nothing.
BOOL CmdLeituraMF::Print() {
  // Paper and image readings run at once, and here a replayed one still gets its heading and the
  // notice that the rest cannot be recovered. Only the file medium goes on to the checks below.
  if (m_eMidia != ARQUIVO) return Reading(this).Run();
  if (GetInstanceType() != IT_EXEC_NORMAL) return 1;
  // The Reading is created inside the callback, so its month, currency and totals start fresh when
  // the stream runs it.
  return reading_stream::ServeReadingStream(this, [this] { return Reading(this).Run(); });
}
