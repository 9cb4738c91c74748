/*
 * Writes the report on the programmed settings into the caller's buffer, one section after another
 * in a fixed order. The sections read the model through the controller and append to one shared
 * ReportText. That object goes on counting when the buffer is full, so a returned length equal to
 * or above the buffer size tells the caller that the text was cut.
 */
#include "fiscal/mil_report.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "fiscaldata/dados_contribuinte.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/rtc_time.h"
#include "platform/services/nvram_config.h"

namespace {

// Appends formatted text, keeping the count of the whole text even when it
// no longer fits.
class ReportText {
 public:
  // With a size of 0 the buffer is never written, so such a call just measures the report.
  ReportText(char* text, int size) : text_(text), size_(size), length_(0) {
    if (size_ > 0) text_[0] = 0;
  }
  void Add(const char* format, ...) {
    // One call adds at most 511 characters; longer text is cut here and counted as cut.
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    const int n = static_cast<int>(strlen(line));
    // The strict test leaves room for the terminator: with size 10 and length 7, two characters
    // fit and three do not. Once a piece is left out the count has reached the size, so nothing
    // later is written and the text ends at a whole piece.
    if (length_ + n < size_) memcpy(text_ + length_, line, static_cast<size_t>(n) + 1);
    length_ += n;
  }
  // Spaces up to column `column` of the current line.
  void PadTo(int line_start, int column) {
    while (length_ - line_start < column) Add(" ");
  }
  int length() const { return length_; }

 private:
  char* text_;
  int size_;
  int length_;
};

// The ICMS and ISSQN totalizers with their rates.
void AddTaxTotalizers(FiscalDataController* fdc, ReportText* out) {
  out->Add("- Totalizadores ICMS ou ISSQN:\n");
  const char letters[2] = {'T', 'S'};
  for (int table = 0; table < 2; ++table) {
    for (int i = 0; i < 30; ++i) {
      if (!fdc->Totalizador_GetTotProgramado(0, table, i)) continue;
      const int rate = fdc->Totalizador_GetTotPercTrib(0, table, i);
      // The rate is in hundredths of a percent: 1750 in the first place of table 0 prints as
      // "01T17,50%".
      out->Add("  %02d%c%02d%c%02d%%\n", i + 1, letters[table], rate / 100, ',', rate % 100);
    }
  }
  out->Add("\n");
}

// The exempt, non-taxed and substitution totalizers enabled.
void AddEnabledTotalizers(FiscalDataController* fdc, ReportText* out) {
  out->Add("- Totalizadores I, F, N, IS, FS, NS habilitados:\n");
  const char* kinds[3] = {"F%s", "I%s", "N%s"};
  for (int table = 0; table < 2; ++table) {
    for (int number = 1; number <= 3; ++number) {
      for (int kind = 0; kind < 3; ++kind) {
        // Each kind has three places in a row from 30 on: F 30 to 32, I 33 to 35, N 36 to 38. N2
        // is 30 + 6 + 1 = 37. The order of the kinds above must match this.
        if (!fdc->Totalizador_GetTotProgramado(0, table, 30 + 3 * kind + number - 1)) continue;
        char label[8];
        // The second table adds an S to the letter, as in "FS2".
        snprintf(label, sizeof(label), kinds[kind], table == 0 ? "" : "S");
        out->Add("%s%d ", label, number);
      }
    }
    out->Add("\n");
  }
  out->Add("\n\n");
}

// The payment means programmed, (V) when tied to a voucher.
void AddPaymentMeans(FiscalDataController* fdc, ReportText* out) {
  char buf[160];
  out->Add("- Tot. de Meios de Pagamento programados:\n");
  const int means = fdc->BaseFormasPagamento_GetNumeroDeFormasDePagamento();
  // Lists at most 20 means, even when the model reports more.
  for (int i = 0; i < means && i < 20; ++i) {
    if (!fdc->BaseFormasPagamento_GetMeioPagamentoProgramado(i)) continue;
    memset(buf, 0, sizeof(buf));
    fdc->BaseFormasPagamento_GetMeioPagamento(i, buf, 16);
    // The line's start is kept as a count, not a pointer, so the padding below still comes out
    // right once the buffer is full.
    const int start = out->length();
    out->Add("  %02d %s ", i + 1, buf);
    if (fdc->BaseFormasPagamento_GetVinculacaoMeioPagamento(i) == 1) {
      out->PadTo(start, 22);
      out->Add("(V)");
    }
    out->Add("\n");
  }
  out->Add("\n");
}

// The non-fiscal totalizers programmed with their direction.
void AddNonFiscalTotalizers(FiscalDataController* fdc, ReportText* out) {
  char buf[160];
  // The literal is split after \xF5 because the "e" that follows is a hex digit and would be read
  // as part of the escape.
  out->Add("- Tot. de Opera\xE7\xF5" "es N\xE3o Fiscais programados:\n");
  for (int i = 0; i < 38; ++i) {
    if (fdc->Totalizador_GetTotNFProgramado(1, i) == 0) continue;
    memset(buf, 0, sizeof(buf));
    fdc->Totalizador_GetNomeNF(1, i, buf, 21);
    const int start = out->length();
    out->Add("  %02d %s ", i + 1, buf);
    out->PadTo(start, 22);
    out->Add("(%c)\n", fdc->Totalizador_GetEntradaSaidaTotNF(1, i));
  }
  out->Add("\n");
}

}  // namespace

int MilReportPieces(int length) {
  // Rounds up: a text of exactly one piece size gives 1, one character more gives 2.
  return length <= 0 ? 0 : (length + kMilReportPieceSize - 1) / kMilReportPieceSize;
}

int MontaRelatorioMIL(FiscalDataController* fdc, unsigned now, char* text, int size) {
  ReportText out(text, size);
  char buf[160];

  out.Add("- Mensagem Complementar:\n");
  // The same buffer serves one section after another; it is cleared before each getter so that
  // nothing of the previous value shows.
  memset(buf, 0, sizeof(buf));
  fdc->DadosPDV_GetIdAplicativo(buf, 129);
  out.Add("%s\n\n", buf[0] != 0 ? buf : "  N\xE3o");

  out.Add("- Hor\xE1rio de Ver\xE3o:\n");
  out.Add(fdc->Conf_GetHorarioVerao() == 1 ? "  Sim\n\n" : "  N\xE3o\n\n");

  AddTaxTotalizers(fdc, &out);
  AddEnabledTotalizers(fdc, &out);
  AddPaymentMeans(fdc, &out);
  AddNonFiscalTotalizers(fdc, &out);

  memset(buf, 0, sizeof(buf));
  fdc->DadosPDV_GetLoja(buf, 8);
  out.Add("- Loja:\n");
  out.Add("  %4s\n\n", buf);

  // Both conditions are needed for "ilimitado"; with any inserted COO count other than 0 the
  // number itself is printed.
  if (fdc->Contador_Get(COUNTER_COO_RESTANTES_REF) == 999999999 &&
      fdc->Contador_Get(COUNTER_COO_INSERIDOS) == 0) {
    out.Add("- Quantidade de Doc Autorizados: ilimitado\n");
  } else {
    out.Add("- COO m\xE1ximo autorizado:\n");
    out.Add("  %d\n\n", fdc->Contador_Get(COUNTER_COO_RESTANTES_REF));
  }

  out.Add("- CNPJ, IE e IM:\n");
  memset(buf, 0, sizeof(buf));
  // The getter's result is formatted at once, before the buffer is cleared for the next field.
  out.Add("  CNPJ: %s\n", fdc->DadosContribuinte_GetCNPJ(buf, 15));
  memset(buf, 0, sizeof(buf));
  out.Add("  IE: %s\n", fdc->DadosContribuinte_GetIE(buf, 21));
  memset(buf, 0, sizeof(buf));
  out.Add("  IM: %s\n\n", fdc->DadosContribuinte_GetIM(buf, 21));

  RtcAbsoluteTime clock;
  // The time printed is the caller's, not one read from a clock here.
  clock.s = now;
  char date[16] = {};
  char time[16] = {};
  clock.ToStrDate(date);
  clock.ToStrTime(time);
  out.Add("- Rel\xF3gio:\n");
  out.Add("  %s %s\n\n", date, time);

  memset(buf, 0, sizeof(buf));
  out.Add("- Operador:\n");
  out.Add("  %s\n\n", fdc->DadosPDV_GetNomeOperador(buf, 21));

  memset(buf, 0, sizeof(buf));
  out.Add("- N\xFAmero do ECF:\n");
  out.Add("  %s\n\n", fdc->DadosECF_GetNrOrdemSeq(buf, 4));

  out.Add("- Tipo de corte da guilhotina:\n");
  switch (nvramConfig.GetPaperCutType()) {
    case 0: out.Add("  PARCIAL\n\n"); break;
    case 1: out.Add("  TOTAL\n\n"); break;
    case 2: out.Add("  DESABILITADO\n\n"); break;
    // Any other setting prints a blank line, so the section keeps its shape.
    default: out.Add("  \n\n"); break;
  }
  return out.length();
}
