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
#include "platform/kernel.h"
#include "printer/printer_device.h"
#include "storage/mf_registers.h"

namespace {

const int kCols = 48;
const int kHalf = 24;
const int kMoneySize = 50;
const int kMaxReducoes = 3650;
const char kRule[] = "------------------------------------------------";
const char kInvalidRegister[] = "*** Registro Inv\xE1lido ***\n";
const char kColumnsZ[] = "CRZ    TR   CRO   COO      DATA       HORA      ";

// The value rounded to two places, as "1.234,56".
const char* MoneyText(Financial value, char* out) {
  value.Arredonda(2);
  return value.ToString(out, kMoneySize, FIN_STR_DEFAULT);
}

char SummerMark(const MFRegister& reg) {
  return reg.Get_timeStamp().verao ? 'V' : ' ';
}

// Register load answers.
const int kRead = 0;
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
    int used = d_->Print("%s", label);
    d_->PrintRepeat(" ", kCols - used - static_cast<int>(strlen(value)));
    d_->Print("%s", value);
    d_->NewLine(1);
  }
  // Two 24-column halves.
  void Pair(const char* left_format, const char* left, const char* right_format,
            const char* right) {
    d_->PrintRepeat(" ", kHalf - d_->Print(left_format, left));
    d_->PrintRepeat(" ", kHalf - d_->Print(right_format, right));
    d_->NewLine(1);
  }
  void MoneyPair(const char* left_format, Financial left,
                 const char* right_format, Financial right) {
    char a[kMoneySize], b[kMoneySize];
    Pair(left_format, MoneyText(left, a), right_format, MoneyText(right, b));
  }
 private:
  PrinterDevice* d_;
};

// One run of the reading on one command.
class Reading {
 public:
  explicit Reading(CmdLeituraMF* cmd)
      : cmd_(cmd), d_(cmd->GetPrinterDevice()), fd_(cmd->GetFDController()) {}
  BOOL Run();

 private:
  // Before register r of a printed reading: every hundredth register waits
  // for the printer and pauses.
  void WaitRule(int r);
  void PrintSalesColumns(const char* moeda);
  void PrintMonthBlock(int month, int year, const char* moeda, Financial one,
                       Financial ons);
  void PrintPeriodBlock(const char* moeda, Financial one, Financial ons);
  void PrintTotals(const char* moeda, BaseContabil_TotLMF* totals,
                   Financial one, Financial ons);
  BOOL EndReading(bool from_mf);

  CmdLeituraMF* cmd_;
  PrinterDevice* d_;
  FiscalDataController* fd_;
};

BOOL Reading::Run() {
  if (fd_ == nullptr || d_ == nullptr) return 1;
  FiscalDataController* fd = fd_;
  PrinterDevice* d = d_;
  const bool from_mf = cmd_->m_eMidia == ARQUIVO_DLL;
  const bool replayed = cmd_->GetInstanceType() != IT_EXEC_NORMAL;

  // 1. Start.
  BuscaMF busca;
  BCM.Init(Financial());
  BCP.Init(Financial());
  fd->LoadMF();
  if (from_mf) {
    cmd_->PrintCabecalhoFromMF();
  } else {
    cmd_->PrintHeader(cmd_->m_eMidia == ARQUIVO ? ARQUIVO : IMPRESSAO);
  }

  // The last Z reduction: the counters and the remaining reductions of the
  // library's reading.
  const int z_count = fd->ReducaoZ_MFGetRegistersCount();
  MFReducaoZ last_z;
  last_z.Init();
  int last_z_answer = z_count > 0 ? fd->ReducaoZ_MFLoad(&last_z, z_count - 1)
                                  : kInvalid;
  const bool last_z_read = last_z_answer == kRead;

  char moeda[24] = {};
  fd->Conf_GetMoeda(moeda, sizeof moeda);
  if (from_mf) {
    // The image's newest currency register, when it has one.
    MFMoedas reg;
    for (int i = fd->Moeda_MFGetRegistersCount() - 1; i >= 0; --i) {
      if (fd->Moeda_MFLoad(&reg, i) == kRead) {
        snprintf(moeda, sizeof moeda, "%s", reg.Get_Moeda());
        break;
      }
    }
  }

  // 2. Heading.
  ReadingLines out(d);
  char text[kMoneySize * 2];
  int coo = fd->Contador_Get(COUNTER_COO);
  if (from_mf) coo = last_z_read ? last_z.Get_Contadores(COUNTER_COO).Getm_nValue() : 0;
  d->CenterAlign();
  d->Print("%s%c               ", cmd_->GetExecStart().ToStrDateTime(text),
           fd->Conf_GetFlagHorarioVerao());
  d->BoldOn();
  d->Print("COO:%09d", coo);
  d->BoldOff();
  d->NewLine(2);
  d->Print("LEITURA MEM\xD3RIA FISCAL");
  d->NewLine(1);

  // 3. A reading rebuilt from the journal cannot be reprinted.
  if (replayed) {
    out.Title(kRule);
    out.Title("N\xC3O \xC9 POSSIVEL RECUPERAR O RESTANTE DO DOCUMENTO");
    out.Title("                A PARTIR DA MFD                 ");
    out.Title(kRule);
    return EndReading(from_mf);
  }

  // 4. Type and range.
  if (cmd_->m_eTipo == SIMPLIFICADO) {
    d->Print("SIMPLIFICADA");
    d->NewLine(1);
  }
  int first = -1, last = -1;
  if (cmd_->m_eSearchMode == DATA) {
    char a[12], b[12], ia[12], ib[12];
    d->Print("DATA: %s a %s", cmd_->m_DataInicial.ToStrDate("dd/mm/yyyy", a),
             cmd_->m_DataFinal.ToStrDate("dd/mm/yyyy", b));
    busca.BuscaMFData(fd, cmd_->m_DataInicial.ToStrDate("yyyymmdd", ia),
                      cmd_->m_DataFinal.ToStrDate("yyyymmdd", ib), &first, &last);
  } else if (cmd_->m_eSearchMode == CRZ) {
    d->Print("REDU\xC7\xC3O: %04d a %04d", cmd_->m_uiCrzInicial, cmd_->m_uiCrzFinal);
    busca.BuscaMFCRZ(fd, cmd_->m_uiCrzInicial, cmd_->m_uiCrzFinal, &first, &last);
  } else {
    // Other modes list every Z reduction.
    d->Print("TOTAL");
    first = 0;
    last = z_count - 1;
  }
  d->NewLine(2);

  // 5. Counters.
  struct CounterLine {
    const char* label;
    FISCALDATA_COUNTER_INDEX counter;
    const char* format;
  };
  static const CounterLine kCounters[] = {
      {"Geral de Opera\xE7\xE3o N\xE3o-Fiscal:", COUNTER_GNF, "%09d"},
      {"Contador de Redu\xE7\xF5" "es Z:", COUNTER_CRZ, "%04d"},
      {"Contador de Rein\xED" "cio de Opera\xE7\xE3o:", COUNTER_CRO, "%03d"},
      {"Contador de Fita-Detalhe:", COUNTER_CFD, "%06d"},
      {"Contador Geral de CF Cancelado", COUNTER_GFC, "%04d"},
      {"Tentativas Mal Suced. de Sub. SB", COUNTER_CTM, "%04d"},
  };
  for (const CounterLine& line : kCounters) {
    int value = fd->Contador_Get(line.counter);
    if (from_mf) value = last_z_read ? last_z.Get_Contadores(line.counter).Getm_nValue() : 0;
    char number[16];
    snprintf(number, sizeof number, line.format, value);
    out.Label(line.label, number);
  }
  d->LeftAlign();

  // 6. Interventions.
  out.Title("------------------INTERVEN\xC7\xD5" "ES------------------");
  out.Title("CRO  TIPO  DATA       HORA       CRZ   COO      ");
  int count = fd->Intervencoes_MFGetRegistersCount();
  for (int r = 0; r < count; ++r) {
    WaitRule(r);
    MFIntervencoes reg;
    int answer = fd->Intervencoes_MFLoad(&reg, r);
    if (answer == kInvalid) {
      d->Print("%s", kInvalidRegister);
    } else if (answer == kRead) {
      char type = reg.Get_Tipo() == MF_MIT ? 'F'
                  : reg.Get_Tipo() == MF_MIL ? 'L' : '?';
      d->Print("%03d  %c     %s%c  %04d  %09d", reg.Get_CRO(), type,
               reg.Get_timeIntervencao().timeStamp.ToStrDateTime(text),
               SummerMark(reg), reg.Get_CRZInt(), reg.Get_COO());
      d->NewLine(1);
    }
  }
  d->WaitPrinting();

  // 7. Journal reprints.
  out.Title("-----------IMPRESS\xC3O DE FITA DETALHE------------");
  out.Title("CFD      DATA       HORA        COOi     COOf   ");
  count = fd->DadosReimpressao_MFGetRegistersCount();
  for (int r = 0; r < count; ++r) {
    WaitRule(r);
    MFFitaDetalhe reg;
    int answer = fd->DadosReimpressao_MFLoad(&reg, r);
    if (answer == kInvalid) {
      d->Print("%s", kInvalidRegister);
    } else if (answer == kRead) {
      d->Print("%06d %s%c %09d %09d ", reg.Get_CFD(),
               reg.Get_dataReimpressao().timeStamp.ToStrDateTime(text),
               SummerMark(reg), reg.Get_ulFirstCOO(), reg.Get_ulLastCOO());
      d->NewLine(1);
    }
  }
  d->WaitPrinting();

  // 8. Daily Z reductions: heading and legend.
  out.Title("---------------REDU\xC7\xD5" "ES Z DI\xC1RIAS---------------");
  out.Title(kColumnsZ);
  PrintSalesColumns(moeda);
  out.Title("DT = desconto ICMS      DS = desconto ISSQN     ");
  out.Title("AT = acr\xE9scimo ICMS     AS = acr\xE9scimo ISSQN    ");
  out.Title("CT = canc. ICMS         CS = canc. ISSQN        ");
  out.Title("ONE = Opera\xE7\xE3o n\xE3o-fiscal de entrada");
  out.Title("ONS = Opera\xE7\xE3o n\xE3o-fiscal de sa\xED" "da  ");
  out.Title(kRule);

  // 9. The list, newest first.
  Financial one_month, ons_month, one_period, ons_period;
  int month = 0, year = 0;
  MFReducaoZ reg;
  for (int r = last; r >= first && r >= 0; --r) {
    WaitRule(r);
    reg.Init();
    int answer = fd->ReducaoZ_MFLoad(&reg, r);
    if (answer == kInvalid) {
      d->Print("%s", kInvalidRegister);
      continue;
    }
    if (answer != kRead) continue;
    char date[12];
    reg.Get_timeReducaoZ().timeStamp.ToStrDate("dd/mm/yyyy", date);
    int reg_month = (date[3] - '0') * 10 + (date[4] - '0');
    int reg_year = 0;
    for (int i = 6; i < 10; ++i) reg_year = reg_year * 10 + (date[i] - '0');
    const bool other_currency = strcmp(reg.Get_Moeda(), moeda) != 0;
    if (reg_month != month || reg_year != year || other_currency) {
      if (month != 0) {
        PrintMonthBlock(month, year, moeda, one_month, ons_month);
        if (other_currency) {
          PrintPeriodBlock(moeda, one_period, ons_period);
          out.Title(kRule);
          BCP.Init(Financial());
          one_period = Financial();
          ons_period = Financial();
        } else {
          out.Title(kRule);
        }
      }
      month = reg_month;
      year = reg_year;
      BCM.Init(Financial());
      one_month = Financial();
      ons_month = Financial();
      snprintf(moeda, sizeof moeda, "%s", reg.Get_Moeda());
      d->WaitPrinting();
    }
    const Financial one = reg.Get_SomaTotalizadores(ENTRADA);
    const Financial ons = reg.Get_SomaTotalizadores(SAIDA);
    if (cmd_->m_eTipo == ANALITICO) {
      out.Title(kColumnsZ);
      d->Print("%04d   %01d   %03d  %09d  %s%c", reg.Get_CRZ(), reg.Get_TR(),
               reg.Get_Contadores(COUNTER_CRO).Getm_nValue(),
               reg.Get_Contadores(COUNTER_COO).Getm_nValue(),
               reg.Get_dataMovimento().timeStamp.ToStrDateTime(text),
               SummerMark(reg));
      d->NewLine(1);
      PrintSalesColumns(moeda);
      char cfc[16], money[kMoneySize];
      snprintf(cfc, sizeof cfc, "%06d", reg.Get_Contadores(COUNTER_CFC).Getm_nValue());
      out.Label(cfc, MoneyText(reg.GetTotVB(0), money));
      cmd_->BaseImpostoPrintResumoLMF(reg.Get_BaseContabil(0));
      out.MoneyPair("ONE = %s", one, "ONS = %s", ons);
      out.Title(kRule);
    }
    BCM.AdicionaBaseContabil(reg.Get_BaseContabil(0));
    BCP.AdicionaBaseContabil(reg.Get_BaseContabil(0));
    one_month += one;
    one_period += one;
    ons_month += ons;
    ons_period += ons;
    d->WaitPrinting();
  }
  if (month != 0) PrintMonthBlock(month, year, moeda, one_month, ons_month);
  PrintPeriodBlock(moeda, one_period, ons_period);
  out.Title("------------------DADOS GERAIS------------------");

  // 12. General data.
  int restantes = fd->Info_GetRZRestantes();
  char value[32];
  if (from_mf) {
    restantes = kMaxReducoes;
    if (z_count > 0 && last_z_answer == kInvalid) {
      restantes = fd->Info_GetRZRestantes();
      snprintf(value, sizeof value, "%s", kInvalidRegister);
    } else {
      if (last_z_read) restantes = kMaxReducoes - last_z.Get_CRZ();
      snprintf(value, sizeof value, "%04d", restantes);
    }
  } else {
    snprintf(value, sizeof value, "%04d", restantes);
  }
  out.Label("Quantidade de Redu\xE7\xF5" "es Restantes", value);

  count = fd->Moeda_MFGetRegistersCount();
  for (int r = 0; r < count; ++r) {
    MFMoedas currency;
    int answer = fd->Moeda_MFLoad(&currency, r);
    if (answer == kInvalid) {
      d->Print("%s", kInvalidRegister);
    } else if (answer == kRead) {
      char right[24];
      snprintf(right, sizeof right, "%s%c",
               currency.Get_timeStamp().timeStamp.ToStrDateTime(text),
               SummerMark(currency));
      char left[16];
      snprintf(left, sizeof left, "MOEDA: %s", currency.Get_Moeda());
      out.Label(left, right);
    }
  }

  out.Title("-----------------SOFTWARE B\xC1SICO----------------");
  count = fd->SB_MFGetRegistersCount();
  for (int r = 0; r < count; ++r) {
    WaitRule(r);
    MFSoftwareBasico sb;
    int answer = fd->SB_MFLoad(&sb, r);
    if (answer == kInvalid) {
      d->Print("%s", kInvalidRegister);
    } else if (answer == kRead) {
      char right[24];
      snprintf(right, sizeof right, "%s%c",
               sb.Get_timeStamp().timeStamp.ToStrDateTime(text),
               SummerMark(sb));
      out.Label(sb.Get_VersaoSB(), right);
    }
  }

  out.Title("--------TENTATIVAS DE SUBSTITUI\xC7\xC3O DO SB--------");
  count = fd->CTM_MFGetRegistersCount();
  for (int r = 0; r < count; ++r) {
    WaitRule(r);
    MFContadorCTM ctm;
    int answer = fd->CTM_MFLoad(&ctm, r);
    if (answer == kInvalid) {
      d->Print("%s", kInvalidRegister);
    } else if (answer == kRead) {
      char left[24], right[16];
      snprintf(left, sizeof left, "%s%c",
               ctm.Get_timeStamp().timeStamp.ToStrDateTime(text),
               SummerMark(ctm));
      snprintf(right, sizeof right, "CRO: %03d", ctm.Get_CRO());
      out.Label(left, right);
    }
  }

  out.Title("----------------CODIFICA\xC7\xC3O DO GT---------------");
  count = fd->CodGT_MFGetRegistersCount();
  for (int r = 0; r < count; ++r) {
    MFCodificacaoGT gt;
    int answer = fd->CodGT_MFLoad(&gt, r);
    if (answer == kInvalid) {
      d->Print("%s", kInvalidRegister);
    } else if (answer == kRead) {
      const char* c = gt.Get_Codificacao();
      d->CenterAlign();
      d->Print("a partir de: %s%c",
               gt.Get_timeStamp().timeStamp.ToStrDateTime(text),
               SummerMark(gt));
      d->NewLine(1);
      d->Print("0=%c, 1=%c, 2=%c, 3=%c, 4=%c, 5=%c, 6=%c, 7=%c, 8=%c, 9=%c",
               c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9]);
      d->NewLine(1);
    }
  }

  // Warnings.
  bool warned = false;
  auto warn = [&](const char* message) {
    if (!warned) {
      d->HorizontalRule();
      d->NewLine(1);
      warned = true;
    }
    d->Print("%s", message);
    d->NewLine(2);
  };
  if (restantes <= 59) warn("MEM\xD3RIA FISCAL EM ESGOTAMENTO");
  if (fd->InfoMFD_GetPercentualLivreMFD() < 3.0) {
    warn("MEM\xD3RIA DE FITA DETALHE EM ESGOTAMENTO");
  }
  return EndReading(from_mf);
}

void Reading::WaitRule(int r) {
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
  cmd_->BaseImpostoPrintResumoLMF(totals);
  out.MoneyPair("ONE = %s", one, "ONS = %s", ons);
}

BOOL Reading::EndReading(bool from_mf) {
  if (from_mf) {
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

void CmdLeituraMF::PrintLine(char* buffer, int maxlen, const char* textToPrint) {
  if (buffer == nullptr || textToPrint == nullptr || maxlen < 1) return;
  char scratch[256];
  if (maxlen > static_cast<int>(sizeof scratch)) return;
  int n = 0;
  while (n < maxlen && textToPrint[n] != '\0') {
    scratch[n] = textToPrint[n];
    ++n;
  }
  memset(buffer, '-', maxlen - 1);
  buffer[maxlen - 1] = '\0';
  if (n < maxlen - 1) memcpy(buffer + (maxlen - 1 - n) / 2, scratch, n);
}

// A streamed reading is served by the executor without its lock, whatever
// way the reading ends; a replayed one prints nothing.
BOOL CmdLeituraMF::Print() {
  if (m_eMidia != ARQUIVO) return Reading(this).Run();
  if (GetInstanceType() != IT_EXEC_NORMAL) return 1;
  return reading_stream::ServeReadingStream(this, [this] { return Reading(this).Run(); });
}
