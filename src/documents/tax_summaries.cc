// The tax and non-fiscal summaries of the X and Z reports and of the
// fiscal-memory reading: one tax base's rates with their taxable base and
// tax, the non-fiscal operations of one direction, and the compact
// two-column summary of a Z register or of a month or period.
#include <stdio.h>
#include <string.h>

#include "commands/command.h"
#include "documents/document_frame.h"
#include "fiscaldata/base_contabil.h"
#include "fiscaldata/base_imposto.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/totalizador.h"
#include "fiscaldata/totalizador_lmf.h"
#include "foundation/financial.h"
#include "printer/printer_device.h"

namespace {

constexpr int kRates = 30;         // programmable rate totalizers 0 to 29
constexpr int kFixedFirst = 30;    // F1..F3, I1..I3, N1..N3 at 30 to 38
constexpr int kNonFiscal = 39;     // non-fiscal totalizers 0 to 38
constexpr int kHalfColumns = 24;   // a half of the two-column summary
constexpr int kBaseEndColumn = 30; // the taxable base ends here

char RateLetter(int bi) { return bi == 0 ? 'T' : bi == 1 ? 'S' : 'X'; }

// `text` printed so that it ends `width` columns after the current one.
void PrintRightAligned(PrinterDevice* device, const char* text, int width) {
  device->PrintRepeat(" ", width - static_cast<int>(strlen(text)));
  device->Print("%s", text);
}

// A line of a label, a taxable base and its tax, the tax ending at column
// 48. `lead` is the label as the summaries lay it out (the rate in its 10
// columns and the state code in 4, or "Total ICMS: "), the base
// right-aligned in `base_width` columns after it (so that it ends at column
// 30) and the tax in the 18 columns that follow. A base or a tax too wide
// for that layout (the totalizers hold 17 characters of money text, their
// sums more) never runs past column 48: the label is then `compact` (its
// words one blank apart) and the base ends one blank before the tax; when
// even that is too wide, the base ends the line and the tax stands on the
// next one, ending at column 48.
void PrintAmountsLine(PrinterDevice* device, const char* lead, const char* compact,
                      int base_width, const char* base, const char* tax) {
  const int tax_width = kColumns - kBaseEndColumn;
  const int base_length = static_cast<int>(strlen(base));
  const int tax_length = static_cast<int>(strlen(tax));
  if (base_length <= base_width && tax_length < tax_width) {
    device->Print("%s", lead);
    PrintRightAligned(device, base, base_width);
    PrintRightAligned(device, tax, tax_width);
    device->NewLine(1);
    return;
  }
  const int label = static_cast<int>(strlen(compact));
  const int gap = kColumns - label - base_length - 1 - tax_length;
  device->Print("%s", compact);
  if (gap >= 1) {
    device->PrintRepeat(" ", gap);
    device->Print("%s %s", base, tax);
    device->NewLine(1);
    return;
  }
  PrintRightAligned(device, base, kColumns - label);
  device->NewLine(1);
  PrintRightAligned(device, tax, kColumns);
  device->NewLine(1);
}

// A left text and a right text ending at column 48, then the line end.
void PrintTitleLine(PrinterDevice* device, int left, const char* right) {
  device->PrintRepeat(" ", kColumns - (left > 0 ? left : 0) - static_cast<int>(strlen(right)));
  device->Print("%s", right);
  device->NewLine(1);
}

// Money text of the day summaries, replaced by its coded form when asked.
const char* SummaryMoney(FiscalDataController* fdc, const Financial& value, int coded,
                         char* text, char* coded_text) {
  MoneyText(value, text, 50);
  if (coded != 1) return text;
  memset(coded_text, 0, 50);
  fdc->CodificacaoGT_GetValorCodificado(text, static_cast<int>(strlen(text)), coded_text, 50);
  return coded_text;
}

// Money of the fiscal-memory summaries: rounded to two decimals first.
const char* RoundedMoney(Financial value, char* text) {
  value.Arredonda(2);
  return MoneyText(value, text, 50);
}

// Places the entries of the two-column summary: short ones two to a line,
// one of a half's width or more on a line of its own.
class TwoColumns {
 public:
  explicit TwoColumns(PrinterDevice* device) : device_(device) {}

  void Place(const char* entry) {
    if (static_cast<int>(strlen(entry)) < kHalfColumns) {
      int printed = device_->Print("%s", entry);
      device_->PrintRepeat(" ", kHalfColumns - (printed > 0 ? printed : 0));
      if (++placed_ % 2 == 0) device_->NewLine(1);
      return;
    }
    if (++placed_ % 2 == 0) device_->NewLine(1);
    device_->Print("%s", entry);
    device_->NewLine(1);
  }

  void Finish() {
    if (placed_ % 2 != 0) device_->NewLine(1);
  }

 private:
  PrinterDevice* device_;
  int placed_ = 0;
};

// A pair line of two halves.
void PrintPair(PrinterDevice* device, const char* first, const char* second) {
  for (const char* half : {first, second}) {
    int printed = device->Print("%s", half);
    device->PrintRepeat(" ", kHalfColumns - (printed > 0 ? printed : 0));
  }
  device->NewLine(1);
}

// The tax bases of a Z register or of an accumulation, seen alike.
struct SummarySource {
  Financial desc[2];
  Financial acr[2];
  Financial canc[2];
  // Rate totalizers of tax base `bi` in print order; null past the end.
  virtual const Totalizador* Rate(int bi, int n) const = 0;
  // Fixed totalizer F1..N3 (0 to 8) of tax base `bi`.
  virtual const Totalizador* Fixed(int bi, int n) const = 0;
  virtual ~SummarySource() {}
};

void PrintTwoColumnSummary(PrinterDevice* device, const SummarySource& source) {
  char a[50];
  char b[50];
  char first[80];
  char second[80];
  struct {
    const char* labels[2];
    const Financial* values;
  } adjustments[] = {{{"DT = %s", "DS = %s"}, source.desc},
                     {{"AT = %s", "AS = %s"}, source.acr},
                     {{"CT = %s", "CS = %s"}, source.canc}};
  for (const auto& adjustment : adjustments) {
    snprintf(first, sizeof(first), adjustment.labels[0], RoundedMoney(adjustment.values[0], a));
    snprintf(second, sizeof(second), adjustment.labels[1], RoundedMoney(adjustment.values[1], b));
    PrintPair(device, first, second);
  }

  TwoColumns columns(device);
  char entry[96];
  for (int bi = 0; bi < 2; ++bi) {
    const char letter = RateLetter(bi);
    for (int n = 0;; ++n) {
      const Totalizador* tot = source.Rate(bi, n);
      if (tot == nullptr) break;
      if (!tot->GetProgramado()) continue;
      int perc = tot->GetPercTrib();
      RoundedMoney(tot->GetFinVL(), a);
      if (tot->GetUFProgramado() == 1) {
        snprintf(entry, sizeof(entry), "%c%02d%c%02d%%(%c%c) = %s", letter, perc / 100, ',',
                 perc % 100, tot->GetUF()[0], tot->GetUF()[1], a);
      } else {
        snprintf(entry, sizeof(entry), "%c%02d%c%02d%% = %s", letter, perc / 100, ',',
                 perc % 100, a);
      }
      columns.Place(entry);
    }
    static const char* const kNames[2][3] = {{"F", "I", "N"}, {"FS", "IS", "NS"}};
    for (int name = 0; name < 3; ++name) {
      for (int k = 1; k <= 3; ++k) {
        const Totalizador* tot = source.Fixed(bi, name * 3 + k - 1);
        if (tot == nullptr || !tot->GetProgramado()) continue;
        snprintf(entry, sizeof(entry), "%s%d = %s", kNames[bi][name], k,
                 RoundedMoney(tot->GetFinVL(), a));
        columns.Place(entry);
      }
    }
  }
  columns.Finish();
}

class RegisterSource : public SummarySource {
 public:
  explicit RegisterSource(const BaseContabil* bc) : bc_(bc) {
    for (int bi = 0; bi < 2; ++bi) {
      const BaseImposto* base = bc->GetBaseImposto(bi);
      if (base == nullptr) continue;
      desc[bi] = base->GetFinDesc();
      acr[bi] = base->GetFinAcr();
      canc[bi] = base->GetFinCanc();
    }
  }
  const Totalizador* Rate(int bi, int n) const override {
    // Ends after index 29; an index without a totalizer counts as not
    // programmed.
    if (n >= kRates) return nullptr;
    const Totalizador* tot = bc_->GetTotalizador(bi, n);
    return tot != nullptr ? tot : &kNone;
  }
  const Totalizador* Fixed(int bi, int n) const override {
    return bc_->GetTotalizador(bi, kFixedFirst + n);
  }

 private:
  static const Totalizador kNone;
  const BaseContabil* bc_;
};
const Totalizador RegisterSource::kNone;

class AccumulationSource : public SummarySource {
 public:
  explicit AccumulationSource(BaseContabil_TotLMF* bc) : bc_(bc) {
    for (int bi = 0; bi < 2; ++bi) {
      BaseImposto_TotLMF* base = bc->GetBaseImposto(bi);
      desc[bi] = base->GetFinDesc();
      acr[bi] = base->GetFinAcr();
      canc[bi] = base->GetFinCanc();
    }
  }
  const Totalizador* Rate(int bi, int n) const override {
    BaseImposto_TotLMF* base = bc_->GetBaseImposto(bi);
    if (n < 0 || static_cast<uint32_t>(n) >= base->GetTotProgCount()) return nullptr;
    return base->GetTotalizadorProg(n);
  }
  const Totalizador* Fixed(int bi, int n) const override {
    return bc_->GetBaseImposto(bi)->GetTotalizadorIFN(n);
  }

 private:
  BaseContabil_TotLMF* bc_;
};

}  // namespace

void Command::BaseImpostoPrintResumo(int a_BCIndex, int a_BIIndex, int a_bCodificado) {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return;
  char moeda[20] = {};
  FDController->Conf_GetMoeda(moeda, sizeof(moeda));
  char right[64];
  char text[50];
  char coded[50];

  snprintf(right, sizeof(right), "Imposto(%s)", moeda);
  PrintTitleLine(device, device->Print("Totalizador   Base C\xE1lculo(%s)", moeda), right);

  // One line of a base and its tax, their money texts coded when asked.
  auto amounts_line = [&](const char* lead, const char* compact, int base_width,
                          const Financial& base, const Financial& tax) {
    char base_text[50];
    char tax_text[50];
    snprintf(base_text, sizeof(base_text), "%s",
             SummaryMoney(FDController, base, a_bCodificado, text, coded));
    snprintf(tax_text, sizeof(tax_text), "%s",
             SummaryMoney(FDController, tax, a_bCodificado, text, coded));
    PrintAmountsLine(device, lead, compact, base_width, base_text, tax_text);
  };
  const char letter = RateLetter(a_BIIndex);
  Financial base_total;
  Financial tax_total;
  for (int index = 0; index < kRates; ++index) {
    if (!FDController->Totalizador_GetTotProgramado(a_BCIndex, a_BIIndex, index)) continue;
    int perc = FDController->Totalizador_GetTotPercTrib(a_BCIndex, a_BIIndex, index);
    char rate[48];
    if (a_bCodificado != 1) {
      snprintf(rate, sizeof(rate), "%c%02d%c%02d%%", letter, perc / 100, ',', perc % 100);
    } else {
      snprintf(rate, sizeof(rate), "%02d%c%02d%c%02d%%", index + 1, letter, perc / 100, ',',
               perc % 100);
    }
    char state[8] = "";
    if (FDController->Totalizador_GetTotUFProgramado(a_BCIndex, a_BIIndex, index) == 1) {
      char uf[50] = {};
      FDController->Totalizador_GetTotUF(a_BCIndex, a_BIIndex, index, uf, sizeof(uf));
      snprintf(state, sizeof(state), "(%c%c)", uf[0], uf[1]);
    }
    char lead[64];
    char compact[64];
    snprintf(lead, sizeof(lead), "%s%s%-4s", rate, a_bCodificado != 1 ? "   " : " ", state);
    snprintf(compact, sizeof(compact), "%s%s%s", rate, state[0] != '\0' ? " " : "", state);
    Financial base = FDController->Totalizador_GetTot(a_BCIndex, a_BIIndex, index);
    base_total += base;
    Financial tax = FDController->Totalizador_GetTotTrib(a_BCIndex, a_BIIndex, index);
    tax_total += tax;
    amounts_line(lead, compact, kBaseEndColumn - 14, base, tax);
  }

  const char* total = a_BIIndex == 0 ? "Total ICMS: " : a_BIIndex == 1 ? "Total ISSQN:" : "";
  char total_compact[16];
  snprintf(total_compact, sizeof(total_compact), "%s", total);
  if (a_BIIndex == 0) total_compact[11] = '\0';  // without its blank
  amounts_line(total, total_compact, kBaseEndColumn - 12, base_total, tax_total);

  snprintf(right, sizeof(right), "Valor Acumulado(%s)", moeda);
  PrintTitleLine(device, device->Print("N\xE3o Tributados"), right);

  if (a_BIIndex != 0 && a_BIIndex != 1) return;
  static const char* const kNames[2][3] = {{"F", "I", "N"}, {"FS", "IS", "NS"}};
  for (int k = 1; k <= 3; ++k) {
    for (const char* name : kNames[a_BIIndex]) {
      int index = FDController->ResolveTotIndex(a_BIIndex, name, k);
      if (!FDController->Totalizador_GetTotProgramado(a_BCIndex, a_BIIndex, index)) continue;
      int used = device->Print("%s%d = ", name, k);
      const char* value = SummaryMoney(
          FDController, FDController->Totalizador_GetTot(a_BCIndex, a_BIIndex, index),
          a_bCodificado, text, coded);
      PrintTitleLine(device, used, value);
    }
  }
}

void Command::TotNFPrintResumo(int a_BCIndex, int a_BIIndex) {
  PrinterDevice* device = m_PrinterDevice;
  if (device == nullptr || FDController == nullptr) return;
  char moeda[20] = {};
  FDController->Conf_GetMoeda(moeda, sizeof(moeda));
  char right[64];
  char text[50];
  snprintf(right, sizeof(right), " Valor Acumulado(%s)", moeda);
  PrintTitleLine(device, device->Print("N\xBA Opera\xE7\xE3o           CON"), right);

  for (int index = 0; index < kNonFiscal; ++index) {
    if (FDController->Totalizador_GetTotNFProgramado(a_BCIndex, index) <= 0) continue;
    if (FDController->Totalizador_GetBIIndexTotNF(a_BCIndex, index) != a_BIIndex) continue;
    char name[50] = {};
    FDController->Totalizador_GetNomeNF(a_BCIndex, index, name, sizeof(name));
    name[sizeof(name) - 1] = '\0';
    int used = device->Print("%02d %s", index + 1, name);
    if (used < 0) used = 0;
    used += device->PrintRepeat(" ", 22 - used);
    int counter = device->Print("%04d", FDController->Totalizador_GetCON(a_BCIndex, index));
    used += counter > 0 ? counter : 0;
    PrintTitleLine(device, used,
                   MoneyText(FDController->Totalizador_GetTotalNF(a_BCIndex, index), text,
                             sizeof(text)));
  }
  PrintValueLine(device, a_BIIndex == 0 ? "Total OPNF de Entrada" : "Total OPNF de Sa\xED" "da",
                 FDController->Totalizador_GetSomaTotNF(a_BCIndex, a_BIIndex));
}

void Command::BaseImpostoPrintResumoLMF(const BaseContabil* a_BC) {
  if (m_PrinterDevice == nullptr || a_BC == nullptr) return;
  PrintTwoColumnSummary(m_PrinterDevice, RegisterSource(a_BC));
}

void Command::BaseImpostoPrintResumoLMF(BaseContabil_TotLMF* a_BC) {
  if (m_PrinterDevice == nullptr || a_BC == nullptr) return;
  PrintTwoColumnSummary(m_PrinterDevice, AccumulationSource(a_BC));
}
