// The sequence diagnosis of a text second copy of the journal: the COO part
// (COO breaks and documents dated earlier than the one before) and the CCF
// part (CCF breaks, stepping over receipt cancellations' "CFC:" labels).
//
// Both scans read the input once, byte by byte through stdio's buffer, and
// keep only the last 48 bytes read (for the date printed on a COO label's
// line, 35 bytes before the label), so memory stays flat however long the
// text is. The report is Windows-1252 text; nothing is logged. A part whose
// writing fails answers 4 and removes the report.
#include <stdio.h>
#include <string.h>

#include <string>

#include "foundation/c_conversions.h"
#include "foundation/output_file.h"
#include "foundation/rtc_time.h"
#include "foundation/text_utils.h"
#include "replay/cvelqara.h"
#include "reports/report_file.h"

namespace {

const char kRule[] =
    "+-------------------------------------------------------------------+\n";
const char kNoFinding[] = "Nenhum erro foi encontrado!\n";
const char kSummaryRule[] = "\n===================================\n";
const size_t kValueLength = 9;
const size_t kDateLength = 19;
// From the position after a label's value back to its line's date.
const size_t kDateBack = 48;

// The input read byte by byte, remembering the last kDateBack bytes.
class LabelScanner {
 public:
  explicit LabelScanner(FILE* in) : in_(in), count_(0) {}

  int Next() {
    int c = getc(in_);
    if (c != EOF) recent_[count_++ % kDateBack] = static_cast<char>(c);
    return c;
  }

  // The label's value: the next 9 bytes read as atoi reads them.
  int ReadValue() {
    char text[kValueLength + 1] = {};
    for (size_t i = 0; i < kValueLength; ++i) {
      int c = Next();
      if (c == EOF) break;
      text[i] = static_cast<char>(c);
    }
    return velqara::Atoi32(text);
  }

  // The 19 bytes that start 48 bytes back, as a date; the zero time when
  // fewer than 48 bytes were read or they are not a date.
  RtcAbsoluteTime DateBack() const {
    if (count_ < kDateBack) return RtcAbsoluteTime();
    char text[kDateLength + 1] = {};
    for (size_t i = 0; i < kDateLength; ++i)
      text[i] = recent_[(count_ - kDateBack + i) % kDateBack];
    return StrToDate(text);
  }

 private:
  FILE* in_;
  uint64_t count_;  // bytes read so far
  char recent_[kDateBack];
};

std::string DateTimeText(const RtcAbsoluteTime& t) {
  char text[32];
  return t.ToStrDateTime(text);
}

void WriteTitle(FILE* out, const char* input_name) {
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  fputs(kRule, out);
  fputs("|              Diagn\xF3stico do arquivo de Fita Detalhe               |\n",
        out);
  fprintf(out, "|                         %s                       |\n",
          DateTimeText(now).c_str());
  fputs(kRule, out);
  fprintf(out, "%s\n\n", input_name);
}

}  // namespace

int CVelqara::GeraDiagSegundaViaCOO(const char* szInFileName,
                                    const char* szOutFileName) {
  velqara::OutputFile out;
  if (!out.Create(szOutFileName)) return 4;
  velqara::ScopedFile in = velqara::OpenFile(szInFileName, "rb");
  if (!in) {
    out.Close();
    return 4;
  }

  WriteTitle(out.get(), szInFileName);
  fputs(kRule, out.get());
  fputs("|                      Diagn\xF3stico COO / Data                       |\n",
        out.get());
  fputs(kRule, out.get());

  LabelScanner scanner(in.get());
  int first_coo = -1, last_coo = -1, findings = 0;
  RtcAbsoluteTime first_date, last_date;
  int state = 0, c;
  while ((c = scanner.Next()) != EOF) {
    if (state == 0) {
      state = c == 'C' ? 1 : 0;
      continue;
    }
    if (state == 1 || state == 2) {
      state = c == 'O' ? state + 1 : 0;
      continue;
    }
    state = 0;
    if (c != ':') continue;

    int coo = scanner.ReadValue();
    if (last_coo != -1 && coo != last_coo + 1) {
      fprintf(out.get(),
              "Perda de sequencia de COO!\nCOO Anterior: %09d\nCOO Lido: %09d\n\n",
              last_coo, coo);
      ++findings;
    }
    last_coo = coo;
    if (first_coo == -1) first_coo = coo;

    RtcAbsoluteTime date = scanner.DateBack();
    if (date < last_date) {
      fprintf(out.get(), "Perda de sequencia de Datas no COO: %09d!\n", coo);
      fprintf(out.get(), "Data Anterior: %s\n", DateTimeText(last_date).c_str());
      fprintf(out.get(), "Data Lida: %s\n\n", DateTimeText(date).c_str());
      ++findings;
    }
    last_date = date;
    if (first_date.Seconds() == 0) first_date = date;
  }

  if (findings == 0) fputs(kNoFinding, out.get());
  fputs(kSummaryRule, out.get());
  fprintf(out.get(), "Primeiro COO do Arquivo:     %09d\n", first_coo);
  fprintf(out.get(), "\xDAltimo COO do Arquivo:       %09d\n", last_coo);
  fprintf(out.get(), "Primeira Data do Arquivo:    %s\n",
          DateTimeText(first_date).c_str());
  fprintf(out.get(), "\xDAltima Data do Arquivo:      %s\n",
          DateTimeText(last_date).c_str());
  fprintf(out.get(), "Erros encontrados:           %d\n\n\n\n", findings);
  // A report the disk did not take whole is not a report.
  return out.Close() ? 0 : 4;
}

int CVelqara::GeraDiagSegundaViaCCF(const char* szInFileName,
                                    const char* szOutFileName) {
  velqara::OutputFile out;
  if (!out.Append(szOutFileName)) return 4;
  velqara::ScopedFile in = velqara::OpenFile(szInFileName, "rb");
  if (!in) {
    out.Close();
    return 4;
  }

  fputs(kRule, out.get());
  fputs("|                          Diagn\xF3stico CCF                          |\n",
        out.get());
  fputs(kRule, out.get());

  LabelScanner scanner(in.get());
  int first_ccf = -1, last_ccf = -1, findings = 0;
  char last4[4] = {};
  int state = 0, c;
  while ((c = scanner.Next()) != EOF) {
    memmove(last4, last4 + 1, 3);
    last4[3] = static_cast<char>(c);
    switch (state) {
      case 0:
        state = c == 'C' ? 1 : 0;
        continue;
      case 1:
      case 2:
        state = c == 'C' || c == 'F' ? state + 1 : 0;
        continue;
      default:
        state = 0;
        if (c != ':') continue;
    }
    if (memcmp(last4, "CCF:", 4) == 0) {
      int ccf = scanner.ReadValue();
      if (last_ccf != -1 && ccf != last_ccf && ccf != last_ccf + 1) {
        fprintf(out.get(),
                "Perda de sequencia de CCF!\nCCF Anterior: %09d\nCCF Lido: %09d\n\n",
                last_ccf, ccf);
        ++findings;
      }
      last_ccf = ccf;
      if (first_ccf == -1) first_ccf = ccf;
    } else if (memcmp(last4, "CFC:", 4) == 0) {
      // A cancelled receipt takes a CCF number of its own.
      ++last_ccf;
    }
  }

  if (findings == 0) fputs(kNoFinding, out.get());
  fputs(kSummaryRule, out.get());
  fprintf(out.get(), "Primeiro CCF do Arquivo:     %09d\n", first_ccf);
  fprintf(out.get(), "\xDAltimo CCF do Arquivo:       %09d\n", last_ccf);
  fprintf(out.get(), "Erros encontrados:           %d\n", findings);
  return out.Close() ? 0 : 4;
}
