// SPED Fiscal writer: the run, the value texts, the line counters, the
// closing registers and block 9.
#include "reports/sped_manager.h"

#include <stdio.h>
#include <string.h>

#include <limits>

#include "foundation/log.h"
#include "foundation/text_utils.h"
#include "reports/cotepe_line.h"

namespace sped {
namespace {

// A decimal number: mantissa / 10^scale.
struct Decimal {
  // Holds the signed digits without their point: "-12.50" is mantissa -1250 at scale 2. Zero at
  // scale 0 stands for a null text or one without a number.
  int64_t mantissa = 0;
  int scale = 0;
};

// Reads leading blanks, a sign, digits and a fraction after a point (and
// after a comma when comma_is_decimal); stops at the first other
// character. Digits beyond 18 significant ones are dropped.
Decimal ReadDecimal(const char* text, size_t size, bool comma_is_decimal) {
  Decimal d;
  if (text == nullptr) return d;
  size_t i = 0;
  while (i < size && text[i] == ' ') ++i;
  bool negative = false;
  if (i < size && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  bool in_fraction = false;
  int digits = 0;
  // Both limits matter: the buffer may be longer than its text, or hold no terminator within size
  // characters.
  for (; i < size && text[i] != '\0'; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      // Eighteen digits always fit an int64_t. Past them a fraction digit is skipped without
      // raising scale, so the number keeps its magnitude and loses only precision.
      if (digits >= 18) {
        if (!in_fraction) {
          // Too large to hold: stop here rather than misplace the point.
          break;
        }
        continue;
      }
      d.mantissa = d.mantissa * 10 + (c - '0');
      // Leading zeros do not use up the 18 digits, yet those after the point still raise scale:
      // "0.05" ends as mantissa 5, scale 2.
      if (d.mantissa != 0) ++digits;
      if (in_fraction) ++d.scale;
    } else if (!in_fraction && (c == '.' || (comma_is_decimal && c == ','))) {
      in_fraction = true;
    } else {
      break;
    }
  }
  if (negative) d.mantissa = -d.mantissa;
  return d;
}

// Gives 1 for n of 0 or less; the result fits an int64_t only up to n = 18.
int64_t Power10(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// numerator * factor / denominator, rounded half away from zero when
// round, else truncated toward zero; long double when it would overflow.
int64_t Scale(int64_t numerator, int64_t factor, int64_t denominator,
              bool round) {
  int64_t product;
  if (!__builtin_mul_overflow(numerator, factor, &product)) {
    int64_t q = product / denominator;
    int64_t r = product % denominator;
    if (round && r != 0) {
      // Despite its name, twice holds the plain size of the remainder. Comparing it with
      // denominator - twice asks whether it is at least half, without a doubling that could
      // overflow. The step takes its sign from product because q may be 0: -5 / 10 leaves q = 0
      // and r = -5, 5 >= 5 holds, and the result is -1. The denominator must be positive.
      int64_t twice = r < 0 ? -r : r;
      if (twice >= denominator - twice) q += product < 0 ? -1 : 1;
    }
    return q;
  }
  long double v = static_cast<long double>(numerator) * factor / denominator;
  if (round) v += v < 0 ? -0.5L : 0.5L;
  // Casting a long double outside the int64_t range is undefined, so results near the limits are
  // clamped before the cast.
  if (v >= 9.2e18L) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18L) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

std::string FormatCents(int64_t cents) { return Decimals(cents, 2, 2); }

}  // namespace

std::string formataData(const char* date_time) {
  // Source index of each output character: day, month, then year, so "2024-03-15" gives
  // "15032024". A text cut to "2024" still fills the last four places, after four blanks.
  static const int kPositions[8] = {8, 9, 5, 6, 0, 1, 2, 3};
  size_t length = date_time != nullptr ? strlen(date_time) : 0;
  std::string out(8, ' ');
  for (int i = 0; i < 8; ++i) {
    if (static_cast<size_t>(kPositions[i]) < length) {
      out[i] = date_time[kPositions[i]];
    }
  }
  return out;
}

int GetTextSize(const char* text) {
  if (text == nullptr) return 0;
  int size = 0;
  for (int i = 0; text[i] != '\0'; ++i) {
    // Size moves only on a non-blank, so inner blanks count and trailing ones do not: "A B  "
    // gives 3, and a text of blanks gives 0.
    if (text[i] != ' ') size = i + 1;
  }
  return size;
}

std::string RetiraPipe(const char* text) {
  std::string out;
  // A bar inside a value would open a new field in the "|...|" line, hence the replacement. For "
  // A|B " the size is 5, the copy starts at index 2 and the result is "A!B".
  int size = GetTextSize(text);
  int i = 0;
  while (i < size && text[i] == ' ') ++i;
  for (; i < size; ++i) out += text[i] == '|' ? '!' : text[i];
  return out;
}

std::string FormatValorSped(const char* text, int size, int places) {
  // The text may fill its size without a terminator, so the length is looked for only within it. A
  // null text or a size of 0 or less reads as the number 0.
  size_t length = text != nullptr ? strnlen(text, size > 0 ? size : 0) : 0;
  Decimal d = ReadDecimal(text, length, true);
  // Whole numbers leave here without a comma: "2,5" rounds to "3".
  if (places == 0) {
    char out[32];
    snprintf(out, sizeof out, "%lld",
             static_cast<long long>(Scale(d.mantissa, 1, Power10(d.scale),
                                          true)));
    return out;
  }
  // The power for places is added to the text's own scale, so there is a single division and a
  // single rounding. "12345" with places 3 becomes 12345 * 100 / 1000 = 1234.5, rounds to 1235
  // cents and is written "12,35".
  int divisor = places == 3 ? 3 : places == 5 ? 5 : 2;
  return FormatCents(
      Scale(d.mantissa, 100, Power10(d.scale + divisor), true));
}

std::string MoneyValue(const char* amount) {
  return FormatCents(velqara::MoneyCents(amount));
}

std::string CalcularPisCofinsSped(const char* base, const char* rate) {
  // The rate is read with a point only, so a comma would end the number; the base below accepts
  // either separator.
  Decimal r = ReadDecimal(rate, rate != nullptr ? strlen(rate) : 0, false);
  if (r.mantissa <= 0) return "0";
  // Base "1234,56" gives 123456 cents; decimals after the second are cut. At rate "65" the last
  // step computes 123456 * 65 / 10000 = 802.464, cut to 802 and written "8,02".
  Decimal b = ReadDecimal(base, base != nullptr ? strlen(base) : 0, true);
  // Cents of the base: b / 10^scale * 100.
  int64_t cents = b.scale >= 2 ? b.mantissa / Power10(b.scale - 2)
                               : b.mantissa * Power10(2 - b.scale);
  // cents * rate / 10000, truncated toward zero.
  return FormatCents(Scale(cents, r.mantissa, Power10(r.scale) * 10000, false));
}

std::string ObterCSTSped(const char* totalizer) {
  std::string code = "090";
  if (totalizer == nullptr || totalizer[0] == '\0') return code;
  // The test on totalizer[1] keeps a one-character name from being read beyond its terminator.
  if (totalizer[0] == 'T' || (totalizer[1] != '\0' && totalizer[2] == 'T')) {
    code = "000";
  }
  // These tests run after the one for 'T' and overrule it, so a leading 'F', 'I' or 'N' decides
  // even when the third character is 'T'.
  if (totalizer[0] == 'F') {
    code = "060";
  } else if (totalizer[0] == 'I') {
    code = "040";
  } else if (totalizer[0] == 'N') {
    code = "041";
  }
  return code;
}

std::string ObterAliquotaSped(const char* totalizer) {
  std::string rate = "00,00";
  if (totalizer == nullptr) return rate;
  size_t length = strlen(totalizer);
  // A leading 'T' is skipped with the character after it. For a name of one or two characters the
  // offset is the length, which points at the terminator and not past it.
  if (length > 0 && totalizer[0] == 'T') {
    rate = std::string(totalizer + (length > 2 ? 2 : length)).substr(0, 5);
  }
  // With 'T' in third place the rate starts right after it; this replaces a rate taken by the test
  // above. The separator stays as found, here a point or a comma.
  if (length > 2 && totalizer[2] == 'T') {
    rate = std::string(totalizer + 3).substr(0, 5);
  }
  return rate;
}

std::string Comma(const char* text) {
  std::string out = text != nullptr ? text : "";
  for (char& c : out) {
    if (c == '.') c = ',';
  }
  return out;
}

int64_t Units(const char* text, int places) {
  Decimal d = ReadDecimal(text, text != nullptr ? strlen(text) : 0, false);
  // With few enough decimals the value is only multiplied and stays exact: "1.5" at 3 places is 15
  // * 100 = 1500. Otherwise it is divided and rounded: "1.2345" at 3 places is 12345 / 10, rounded
  // to 1235.
  if (d.scale <= places) {
    return Scale(d.mantissa, Power10(places - d.scale), 1, false);
  }
  return Scale(d.mantissa, 1, Power10(d.scale - places), true);
}

int64_t Proportion(int64_t value, int64_t part, int64_t whole) {
  return Scale(value, part, whole, true);
}

std::string Decimals(int64_t units, int from, int shown) {
  // Rounding comes first, so the sign is judged on the figure shown: -49 taken from 4 decimals to
  // 2 becomes 0 and prints "0,00" without a minus.
  int64_t value = Scale(units, 1, Power10(from - shown), true);
  // Negating as unsigned also works for the lowest int64_t, whose positive counterpart does not
  // fit the signed type.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value)
                                 : static_cast<uint64_t>(value);
  uint64_t unit = static_cast<uint64_t>(Power10(shown));
  char text[48];
  if (shown == 0) {
    snprintf(text, sizeof text, "%s%llu", value < 0 ? "-" : "",
             static_cast<unsigned long long>(magnitude));
  } else {
    // The sign is printed apart because the whole part of -5 cents is 0 and would lose it: the
    // text is "-0,05". Zero padding keeps 105 cents at "1,05" instead of "1,5".
    snprintf(text, sizeof text, "%s%llu,%0*llu", value < 0 ? "-" : "",
             static_cast<unsigned long long>(magnitude / unit), shown,
             static_cast<unsigned long long>(magnitude % unit));
  }
  return text;
}

}  // namespace sped

namespace {

// The argument through RetiraPipe, cut to the member's width.
std::string Argument(const char* text, size_t width) {
  // Trimming before the cut keeps leading blanks from using up the width. A null argument becomes
  // an empty text.
  std::string value = sped::RetiraPipe(text);
  if (value.size() > width) value.resize(width);
  return value;
}

}  // namespace

// The counters and acumuladoICMS start at zero here and RegistrosSped does not reset them, so a
// second run on the same object would carry over the first one's counts.
SpedManager::SpedManager(sqlite3* DBFile)
    : db(DBFile),
      perfil('\0'),
      layout011(0),
      acumuladoICMS(0),
      qtdeRegBloco0(0), qtdeReg0001(0), qtdeReg0005(0), qtdeReg0100(0),
      qtdeReg0190(0), qtdeReg0200(0), qtdeReg0205(0),
      qtdeRegBlocoC(0), qtdeRegC400(0), qtdeRegC405(0), qtdeRegC410(0),
      qtdeRegC420(0), qtdeRegC425(0), qtdeRegC460(0), qtdeRegC465(0),
      qtdeRegC470(0), qtdeRegC490(0), qtdeRegC495(0),
      qtdeRegBlocoD(0), qtdeRegBlocoE(0), qtdeRegBlocoG(0), qtdeRegBlocoH(0),
      qtdeRegBlocoK(0), qtdeRegBloco1(0), qtdeRegBloco9(0), qtdeReg9900(0) {
  dataHoraAtualInicial[0] = '\0';
  dataHoraAtualFinal[0] = '\0';
}

void SpedManager::Write(const std::string& line, int32_t* block,
                        int32_t* own) {
  // The result of fprintf is not looked at; RegistrosSped takes its verdict on the output from
  // ReportFile.Close.
  fprintf(ReportFile.get(), "%s\r\n", line.c_str());
  ++*block;
  if (own != nullptr) ++*own;
}

BOOL SpedManager::SelectFailed(const char* name) {
  std::string message = "Erro no select - ";
  message += name;
  Velqara_GravaLog(message.c_str());
  return 0;
}

int SpedManager::RegistrosSped(const char* reportFileName,
                               const char* initialDate, const char* finalDate,
                               const char* Perfil, const char* Cfop,
                               const char* Cobs, const char* Pis,
                               const char* Cofins, const char* empresa,
                               const char* CodIBGE, BOOL GeraSpedCompleto) {
  RtcAbsoluteTime ini, fin;
  const bool read_ini = StrToDate(initialDate, &ini);
  const bool read_fin = StrToDate(finalDate, &fin);
  // The dates are judged before Create runs, so a refused period leaves the file at reportFileName
  // untouched.
  if (!read_ini || !read_fin || ini > fin) {
    Velqara_GravaLog("Par\xE2metro Inv\xE1lido: initialDate/finalDate");
    return 3;
  }
  aliquotaPIS = Pis != nullptr ? Pis : "";
  aliquotaCOFINS = Cofins != nullptr ? Cofins : "";
  cfop_ = Argument(Cfop, 4);
  cobs_ = Argument(Cobs, 6);
  nomeEmpresa = Argument(empresa, 100);
  codIBGE = Argument(CodIBGE, 7);
  if (codIBGE.empty()) codIBGE = "0000000";
  perfil = Perfil != nullptr ? Perfil[0] : '\0';

  if (!ReportFile.Create(reportFileName)) return 4;

  RtcCalendar calendar;
  // Widens the period to whole days, from 00:00:00 of the first to 23:59:59 of the last; setTime
  // takes the hours last.
  calendar = ini;
  calendar.setTime(0, 0, 0);
  RtcAbsoluteTime start;
  start = calendar;
  calendar = fin;
  calendar.setTime(59, 59, 23);
  RtcAbsoluteTime end;
  end = calendar;

  bool ok = true;
  // Once a block fails, ok keeps the later ones from running, but control still reaches Close
  // below.
  if (GeraSpedCompleto) ok = SpedBloco0(start, end);
  if (ok) ok = SpedBlocoC(start, end, GeraSpedCompleto);
  if (ok && GeraSpedCompleto) {
    // The order matters: block E needs the ICMS total gathered in block C, and block 9 reports the
    // line counts of all blocks before it.
    ok = SpedBlocoD() && SpedBlocoE(start, end) && SpedBlocoG() &&
         SpedBlocoH() && SpedBlocoK() && SpedBloco1() && SpedBloco9();
  }
  // A report the disk did not take whole is not a report.
  if (!ReportFile.Close()) {
    Velqara_GravaLog("Erro ao gravar o arquivo - RegistrosSped");
    return 4;
  }
  // A failed Close has already answered 4, so that code wins over the 7 of a failed block.
  return ok ? 0 : 7;
}

// The closing line of a block: Registro0990, RegistroC990, RegistroD990,
// RegistroE990, RegistroG990, RegistroH990, RegistroK990 and Registro1990.
void SpedManager::Closing(const char* reg, int32_t* block) {
  Start(reg);
  // The closing line counts itself, and Write adds it to the counter only afterwards. With just
  // the opening line written, *block is 1 and the field says 2.
  Field(std::to_string(*block + 1));
  Write(line_, block, nullptr);
}

// Registro9900, one line.
void SpedManager::Line9900(const char* reg, int32_t count) {
  Start("9900");
  Field(reg);
  Field(std::to_string(count));
  Write(line_, &qtdeRegBloco9, &qtdeReg9900);
}

// Lists how many lines each register got, then closes the file. It must run last: it reads the
// counters the other blocks filled, and its own 9900 lines change two of them while it runs.
BOOL SpedManager::SpedBloco9() {
  Start("9001");  // Registro9001
  Field("0");
  Write(line_, &qtdeRegBloco9, nullptr);

  struct Counted {
    const char* reg;
    const int32_t* count;
  };
  if (qtdeRegBloco0 >= 1) {
    // Opening and closing registers have no counter of their own; a block that was written has one
    // of each.
    Line9900("0000", 1);
    const Counted block0[] = {{"0001", &qtdeReg0001}, {"0005", &qtdeReg0005},
                              {"0100", &qtdeReg0100}, {"0190", &qtdeReg0190},
                              {"0200", &qtdeReg0200}, {"0205", &qtdeReg0205}};
    for (const Counted& c : block0) {
      // A register without lines gets no 9900 entry.
      if (*c.count > 0) Line9900(c.reg, *c.count);
    }
    Line9900("0990", 1);
  }
  if (qtdeRegBlocoC > 0) {
    Line9900("C001", 1);
    const Counted blockC[] = {
        {"C400", &qtdeRegC400}, {"C405", &qtdeRegC405},
        {"C410", &qtdeRegC410}, {"C420", &qtdeRegC420},
        {"C425", &qtdeRegC425}, {"C460", &qtdeRegC460},
        {"C465", &qtdeRegC465}, {"C470", &qtdeRegC470},
        {"C490", &qtdeRegC490}, {"C495", &qtdeRegC495}};
    for (const Counted& c : blockC) {
      if (*c.count > 0) Line9900(c.reg, *c.count);
    }
    Line9900("C990", 1);
  }
  // For blocks whose registers each appear once, so the count is a constant 1. Shorter lists leave
  // the rest of regs null, which the loop skips.
  struct Fixed {
    const int32_t* block;
    const char* regs[4];
  };
  const Fixed fixed[] = {{&qtdeRegBlocoD, {"D001", "D990"}},
                         {&qtdeRegBlocoE, {"E001", "E100", "E110", "E990"}},
                         {&qtdeRegBlocoG, {"G001", "G990"}},
                         {&qtdeRegBlocoH, {"H001", "H990"}},
                         {&qtdeRegBlocoK, {"K001", "K990"}},
                         {&qtdeRegBloco1, {"1001", "1010", "1990"}}};
  for (const Fixed& f : fixed) {
    if (*f.block <= 0) continue;
    for (const char* reg : f.regs) {
      if (reg != nullptr) Line9900(reg, 1);
    }
  }
  if (qtdeRegBloco9 > 0) {
    Line9900("9001", 1);
    // The lines still to come are this one and those for 9990 and 9999, hence the 3. If 21 were
    // written up to "9001", the field says 24, the final number of 9900 lines.
    Line9900("9900", qtdeReg9900 + 3);
    Line9900("9990", 1);
    Line9900("9999", 1);
  }

  Start("9990");  // Registro9990
  // Adds this line and the 9999 line, which block 9 also includes. One 9001 line and 24 of 9900
  // make 25, so the field says 27.
  Field(std::to_string(qtdeRegBloco9 + 2));
  Write(line_, &qtdeRegBloco9, nullptr);

  Start("9999");  // Registro9999
  // The 9990 line is already in qtdeRegBloco9; the 1 is the 9999 line itself.
  Field(std::to_string(qtdeRegBloco0 + qtdeRegBloco9 + qtdeRegBloco1 +
                       qtdeRegBlocoC + qtdeRegBlocoD + qtdeRegBlocoE +
                       qtdeRegBlocoG + qtdeRegBlocoH + qtdeRegBlocoK + 1));
  // Write needs a block counter, but the total is already built, so the last line is counted into
  // a throwaway.
  int32_t unused = 0;
  Write(line_, &unused, nullptr);
  return 1;
}

namespace velqara {

int SpedFileWriter::RegistrosSped(sqlite3* db, const char* strReportFileName,
                                  const char* initialDate,
                                  const char* finalDate, const char* strPerfil,
                                  const char* strCfop, const char* strCobs,
                                  const char* strPis, const char* strCofins,
                                  const char* strEmpresa,
                                  const char* strCodIBGE, BOOL completo) {
  // A new object for each call gives every file fresh counters and its own line buffer.
  SpedManager manager(db);
  return manager.RegistrosSped(strReportFileName, initialDate, finalDate,
                               strPerfil, strCfop, strCobs, strPis, strCofins,
                               strEmpresa, strCodIBGE, completo);
}

}  // namespace velqara
