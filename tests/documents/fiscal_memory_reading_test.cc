// The library's fiscal-memory reading, printed whole into a text file from
// fiscal-memory images written as the store writes them.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "commands/fiscal_commands_readings.h"
#include "fiscaldata/mf_reducao_z.h"
#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "replay/cvelqara.h"
#include "replay/mf_image_fixture.h"
#include "replay/temp_dir.h"
#include "storage/mf_registers.h"

namespace {

using velqara::MakeReducaoZ;
using velqara::MfTestImage;

// Defaults to noon on the hour, which is why the reductions below print as 12:00:00 when no hour
// is given.
RtcAbsoluteTime At(int day, int month, int year, int hour = 12) {
  RtcAbsoluteTime t;
  t.Set(day, month, year, hour, 0, 0);
  return t;
}

// The Windows-1252 bytes of a text written here in UTF-8 (Latin-1 range).
std::string Cp1252(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The mask picks leads of the form 110xxxxx. The bound keeps a lead at the very end of the
    // text from reading past it; such a byte is copied as it is.
    if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      out += static_cast<char>(((c & 0x1F) << 6) |
                               (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Binary mode keeps the bytes exactly as written, since the tests compare whole texts. A file that
// cannot be opened yields an empty string, so "" does not tell a missing file from an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// The registers every image of these tests holds: taxpayer, ECF, basic
// software, one currency and the GT coding.
void AddIdentification(MfTestImage* image) {
  // The registers are static so that the addresses handed to the image stay valid after this
  // function returns, when the caller writes it. A later call sets the same objects to the same
  // values.
  static MFDadosUsuario user;
  user.Set_CNPJ("12345678000195", 14);
  user.Set_IE("111222333", 9);
  user.Set_IM("", 0);
  user.Set_timeStamp(At(2, 1, 2014), 0);
  static MFDadosECF ecf;
  ecf.Set_Marca("VELQARA", 7);
  ecf.Set_Modelo("VQ-7100", 7);
  ecf.Set_Tipo("ECF-IF", 6);
  ecf.Set_Serial("VQ0001", 6);
  ecf.Set_timeStamp(At(2, 1, 2014), 0);
  static MFSoftwareBasico sb;
  sb.Set_VersaoSB("01.00.02", 8);
  sb.Set_timeStamp(At(2, 1, 2014, 9), 0);
  static MFMoedas real;
  real.Set_Moeda("R$", 2);
  real.Set_timeStamp(At(2, 1, 2014, 9), 0);
  static MFCodificacaoGT gt;
  // A letter's position in this word is the digit it stands for: V is 0, E is 1, and so on to T
  // for 9. The readings list the same pairs, and a grand total of zero prints as eighteen Vs.
  gt.Set_Codificacao("VELQRAFSXT", 10);
  gt.Set_timeStamp(At(2, 1, 2014, 9), 0);
  // Positions are counted per register type, so five different types can all sit at 0. A test that
  // adds a second register of one of these types gives it position 1.
  image->Add(&user, 0).Add(&ecf, 0).Add(&sb, 0).Add(&real, 0).Add(&gt, 0);
}

// A Z reduction with one 18% ICMS rate holding `sales` (raw, 4 decimals),
// a discount and the non-fiscal entry and exit sums.
MFReducaoZ Reduction(int crz, RtcAbsoluteTime time, int sales,
                     const char* moeda = "R$") {
  // The printed counters follow from crz: reduction 2 shows COO 200, CRO 202, 204 non-fiscal
  // operations and 205 for the journal tape. The expected texts depend on these numbers.
  MFReducaoZ z = MakeReducaoZ(crz, time);
  Totalizador* rate = z.Get_BaseContabil(0)->GetTotalizador(0, 0);
  rate->SetProgramado(1);
  // Rates carry two decimals while amounts carry four: 1800 is 18,00%, but 10000 as an amount is
  // 1,00.
  rate->SetPercTrib(1800);
  rate->Add(Financial(sales));
  // The discount lowers the net amount of the rate, not the gross sale. With sales of 1000000 the
  // reading shows T18,00% = 99,00 and DT = 1,00, while the gross keeps the full 100,00 and adds
  // the 2,00 of F1, giving 102,00.
  rate->AddDesc(Financial(10000));
  // Index 30 is printed as F1, without a percentage, so no rate is set on it.
  Totalizador* f1 = z.Get_BaseContabil(0)->GetTotalizador(0, 30);
  f1->SetProgramado(1);
  f1->Add(Financial(20000));
  // These print as ONE = 5,00 and ONS = 3,00 and stay out of the gross sale.
  z.Set_SomaTotalizadores(Financial(50000), ENTRADA);
  z.Set_SomaTotalizadores(Financial(30000), SAIDA);
  // The currency belongs to the reduction itself, and a change of it between two reductions splits
  // the totals. The length is measured because "R$" and "US$" differ.
  z.Set_Moeda(moeda, static_cast<int>(strlen(moeda)));
  return z;
}

// Each test describes an image in memory; Reading writes it to disk, runs the library on that file
// and hands back the text produced. The output name is the same for each call within a test, so a
// text must be taken before the next reading is made, which returning it by value does.
class FiscalMemoryReadingTest : public ::testing::Test {
 protected:
  // The reading of the image, with the clock fixed.
  std::string Reading(const MfTestImage& image, ETipoRelatorio type,
                      EModoParametro mode, int crz_first, int crz_last,
                      RtcAbsoluteTime first = RtcAbsoluteTime(),
                      RtcAbsoluteTime last = RtcAbsoluteTime(),
                      int* result = nullptr) {
    // The header and the footer both print the current time. The clock must be fixed before the
    // reading starts, or the expected texts would change from run to run.
    velqara::ScopedFixedClock clock(14, 12, 2026, 10, 30, 0);
    // The holder stays in scope through the call below, which is given its path.
    auto file = image.Write();
    std::string out = dir_.File("reading.txt");
    int r = g_Velqara.GeraMFText(file->path().c_str(), out.c_str(), type,
                                 mode, crz_first, crz_last, first, last);
    // The return code is optional because most tests check the text alone.
    if (result != nullptr) *result = r;
    return ReadFile(out);
  }

  TempDir dir_;
};

// The range 1 to 5 matches no reduction, so the counters and period totals print as zero, but the
// sections fed by other registers still appear. The remaining count of 3650 is the full one; the
// image with two reductions prints 3648.
TEST_F(FiscalMemoryReadingTest, ImageWithoutReductionsPrintsZerosAndEveryRegister) {
  MfTestImage image;
  AddIdentification(&image);
  MFIntervencoes mit, mil, other;
  mit.Set_Tipo(MF_MIT);
  mit.Set_CRO(1);
  mit.Set_COO(7);
  mit.Set_CRZInt(0);
  mit.Set_timeIntervencao(At(3, 1, 2014, 8), 0);
  // Copying first lets the later entries share the date, CRZ 0 and COO 7 of the first, so their
  // lines differ just in CRO and type letter.
  mil = mit;
  mil.Set_Tipo(MF_MIL);
  mil.Set_CRO(2);
  other = mit;
  // A type outside the named ones must still get a line, with "?" where MIT prints F and MIL
  // prints L.
  other.Set_Tipo(static_cast<eIntervType>(7));
  other.Set_CRO(3);
  // The same with a register that does not read whole among them.
  MfTestImage damaged = image;
  image.Add(&mit, 0).Add(&mil, 1).Add(&other, 2);
  // The damaged register sits between readable ones, at position 2, and the last intervention
  // moves to 3. The failure therefore cannot be mistaken for the plain end of the list.
  damaged.Add(&mit, 0).Add(&mil, 1).AddDamaged(MFINTERVENCOES, 2).Add(&other, 3);
  // Starts at a value the reading is not expected to return, so the check for 0 below proves that
  // a result was stored.
  int result = -1;
  EXPECT_EQ(Cp1252(
      "CNPJ:12.345.678/0001-95\n"
      "IE:111222333\n"
      "------------------------------------------------\n"
      "14/12/2026 10:30:00                COO:000000000\n"
      "\n"
      "LEITURA MEMÓRIA FISCAL\n"
      "REDUÇÃO: 0001 a 0005\n"
      "\n"
      "Geral de Operação Não-Fiscal:          000000000\n"
      "Contador de Reduções Z:                     0000\n"
      "Contador de Reinício de Operação:            000\n"
      "Contador de Fita-Detalhe:                 000000\n"
      "Contador Geral de CF Cancelado              0000\n"
      "Tentativas Mal Suced. de Sub. SB            0000\n"
      "------------------INTERVENÇÕES------------------\n"
      "CRO  TIPO  DATA       HORA       CRZ   COO      \n"
      "001  F     03/01/2014 08:00:00   0000  000000007\n"
      "002  L     03/01/2014 08:00:00   0000  000000007\n"
      "003  ?     03/01/2014 08:00:00   0000  000000007\n"
      "-----------IMPRESSÃO DE FITA DETALHE------------\n"
      "CFD      DATA       HORA        COOi     COOf   \n"
      "---------------REDUÇÕES Z DIÁRIAS---------------\n"
      "CRZ    TR   CRO   COO      DATA       HORA      \n"
      "CFC                       VENDA BRUTA DIÁRIA(R$)\n"
      "DT = desconto ICMS      DS = desconto ISSQN     \n"
      "AT = acréscimo ICMS     AS = acréscimo ISSQN    \n"
      "CT = canc. ICMS         CS = canc. ISSQN        \n"
      "ONE = Operação não-fiscal de entrada\n"
      "ONS = Operação não-fiscal de saída  \n"
      "------------------------------------------------\n"
      "-----------TOTAL DO PERÍODO DA LEITURA----------\n"
      "Venda Bruta(R$)                             0,00\n"
      "DT = 0,00               DS = 0,00               \n"
      "AT = 0,00               AS = 0,00               \n"
      "CT = 0,00               CS = 0,00               \n"
      "ONE = 0,00              ONS = 0,00              \n"
      "------------------DADOS GERAIS------------------\n"
      "Quantidade de Reduções Restantes            3650\n"
      "MOEDA: R$                   02/01/2014 09:00:00 \n"
      "-----------------SOFTWARE BÁSICO----------------\n"
      "01.00.02                    02/01/2014 09:00:00 \n"
      "--------TENTATIVAS DE SUBSTITUIÇÃO DO SB--------\n"
      "----------------CODIFICAÇÃO DO GT---------------\n"
      "a partir de: 02/01/2014 09:00:00 \n"
      "0=V, 1=E, 2=L, 3=Q, 4=R, 5=A, 6=F, 7=S, 8=X, 9=T\n"
      "------------------------------------------------\n"
      "MARCA: VELQARA                      MOD: VQ-7100\n"
      "ECF-IF  VERSÃO: 01.00.02  ECF:      LJ:    \n"
      "OPR: \n"
      "VVVVVVVVVVVVVVVVVV           14/12/2026 10:30:00\n"
      "FAB: VQ0001                                  \n"
      "\n"
      "\n"
      "\n"),
            Reading(image, ANALITICO, CRZ, 1, 5, {}, {}, &result));
  // Checked in a statement of its own, since the call that fills the result is an argument of the
  // comparison above.
  EXPECT_EQ(0, result);
  // A reading would leave the damaged register out: it is not made.
  EXPECT_EQ("", Reading(damaged, ANALITICO, CRZ, 1, 5, {}, {}, &result));
  // The same code 6 is expected when the image cannot be mounted at all. The empty text above also
  // shows that nothing remains of the good reading made just before under the same output name.
  EXPECT_EQ(6, result);
}

// Two months with a second rate (with a state code) in February.
MfTestImage TwoMonths() {
  MfTestImage image;
  AddIdentification(&image);
  // Static for the same reason as the identification registers. The assignments below replace both
  // reductions at each call; without them the Add on the second rate would pile up over repeated
  // calls.
  static MFReducaoZ jan, feb;
  jan = Reduction(1, At(20, 1, 2014), 1000000);
  feb = Reduction(2, At(10, 2, 2014), 2000000);
  // Index 1 stands beside the 18% rate at index 0, so February has two rates and January one. The
  // period block must then carry a rate that is missing from one of its months.
  Totalizador* sp = feb.Get_BaseContabil(0)->GetTotalizador(0, 1);
  sp->SetProgramado(1);
  sp->SetPercTrib(700);
  sp->SetUF("SP", 2);
  // With the state code set and flagged, the rate prints as T07,00%(SP).
  sp->SetUFProgramado(1);
  // With four decimals this is 12.345,6789. It prints as 12.345,67, which pins down that amounts
  // are cut to two decimals and not rounded up to 12.345,68.
  sp->Add(Financial(123456789));
  image.Add(&jan, 0).Add(&feb, 1);
  return image;
}

// The range is chosen by date, so the CRZ bounds are passed as 0. February's gross is 200,00 +
// 2,00 + 12.345,67 = 12.547,67, and the period adds January's 102,00 to reach 12.649,67. The 18%
// rate likewise sums 199,00 and 99,00 to 298,00. The counters in the header are those of reduction
// 2, the last one.
TEST_F(FiscalMemoryReadingTest, TwoMonthsByDateNewestFirstWithMonthAndPeriodBlocks) {
  EXPECT_EQ(Cp1252(
      "CNPJ:12.345.678/0001-95\n"
      "IE:111222333\n"
      "------------------------------------------------\n"
      "14/12/2026 10:30:00                COO:000000200\n"
      "\n"
      "LEITURA MEMÓRIA FISCAL\n"
      "DATA: 01/01/2014 a 28/02/2014\n"
      "\n"
      "Geral de Operação Não-Fiscal:          000000204\n"
      "Contador de Reduções Z:                     0002\n"
      "Contador de Reinício de Operação:            202\n"
      "Contador de Fita-Detalhe:                 000205\n"
      "Contador Geral de CF Cancelado              0000\n"
      "Tentativas Mal Suced. de Sub. SB            0000\n"
      "------------------INTERVENÇÕES------------------\n"
      "CRO  TIPO  DATA       HORA       CRZ   COO      \n"
      "-----------IMPRESSÃO DE FITA DETALHE------------\n"
      "CFD      DATA       HORA        COOi     COOf   \n"
      "---------------REDUÇÕES Z DIÁRIAS---------------\n"
      "CRZ    TR   CRO   COO      DATA       HORA      \n"
      "CFC                       VENDA BRUTA DIÁRIA(R$)\n"
      "DT = desconto ICMS      DS = desconto ISSQN     \n"
      "AT = acréscimo ICMS     AS = acréscimo ISSQN    \n"
      "CT = canc. ICMS         CS = canc. ISSQN        \n"
      "ONE = Operação não-fiscal de entrada\n"
      "ONS = Operação não-fiscal de saída  \n"
      "------------------------------------------------\n"
      "CRZ    TR   CRO   COO      DATA       HORA      \n"
      "0002   0   202  000000200  10/02/2014 12:00:00 \n"
      "CFC                       VENDA BRUTA DIÁRIA(R$)\n"
      "000000                                 12.547,67\n"
      "DT = 1,00               DS = 0,00               \n"
      "AT = 0,00               AS = 0,00               \n"
      "CT = 0,00               CS = 0,00               \n"
      "T18,00% = 199,00        T07,00%(SP) = 12.345,67 \n"
      "F1 = 2,00               \n"
      "ONE = 5,00              ONS = 3,00              \n"
      "------------------------------------------------\n"
      "---------TOTAL DO MES FEVEREIRO DE 2014---------\n"
      "Venda Bruta(R$)                        12.547,67\n"
      "DT = 1,00               DS = 0,00               \n"
      "AT = 0,00               AS = 0,00               \n"
      "CT = 0,00               CS = 0,00               \n"
      "T18,00% = 199,00        T07,00%(SP) = 12.345,67 \n"
      "F1 = 2,00               \n"
      "ONE = 5,00              ONS = 3,00              \n"
      "------------------------------------------------\n"
      "CRZ    TR   CRO   COO      DATA       HORA      \n"
      "0001   0   102  000000100  20/01/2014 12:00:00 \n"
      "CFC                       VENDA BRUTA DIÁRIA(R$)\n"
      "000000                                    102,00\n"
      "DT = 1,00               DS = 0,00               \n"
      "AT = 0,00               AS = 0,00               \n"
      "CT = 0,00               CS = 0,00               \n"
      "T18,00% = 99,00         F1 = 2,00               \n"
      "ONE = 5,00              ONS = 3,00              \n"
      "------------------------------------------------\n"
      "----------TOTAL DO MES JANEIRO DE 2014----------\n"
      "Venda Bruta(R$)                           102,00\n"
      "DT = 1,00               DS = 0,00               \n"
      "AT = 0,00               AS = 0,00               \n"
      "CT = 0,00               CS = 0,00               \n"
      "T18,00% = 99,00         F1 = 2,00               \n"
      "ONE = 5,00              ONS = 3,00              \n"
      "-----------TOTAL DO PERÍODO DA LEITURA----------\n"
      "Venda Bruta(R$)                        12.649,67\n"
      "DT = 2,00               DS = 0,00               \n"
      "AT = 0,00               AS = 0,00               \n"
      "CT = 0,00               CS = 0,00               \n"
      "T18,00% = 298,00        T07,00%(SP) = 12.345,67 \n"
      "F1 = 4,00               \n"
      "ONE = 10,00             ONS = 6,00              \n"
      "------------------DADOS GERAIS------------------\n"
      "Quantidade de Reduções Restantes            3648\n"
      "MOEDA: R$                   02/01/2014 09:00:00 \n"
      "-----------------SOFTWARE BÁSICO----------------\n"
      "01.00.02                    02/01/2014 09:00:00 \n"
      "--------TENTATIVAS DE SUBSTITUIÇÃO DO SB--------\n"
      "----------------CODIFICAÇÃO DO GT---------------\n"
      "a partir de: 02/01/2014 09:00:00 \n"
      "0=V, 1=E, 2=L, 3=Q, 4=R, 5=A, 6=F, 7=S, 8=X, 9=T\n"
      "------------------------------------------------\n"
      "MARCA: VELQARA                      MOD: VQ-7100\n"
      "ECF-IF  VERSÃO: 01.00.02  ECF:      LJ:    \n"
      "OPR: \n"
      // 12.547,67, the grand total of the image's last Z reduction.
      "VVVVVVVVVVVELARSFS           14/12/2026 10:30:00\n"
      "FAB: VQ0001                                  \n"
      "\n"
      "\n"
      "\n"),
            Reading(TwoMonths(), ANALITICO, DATA, 0, 0, At(1, 1, 2014),
                    At(28, 2, 2014)));
}

// The text from the first line that starts with `from` to the end.
std::string From(const std::string& text, const std::string& from) {
  // A text that is not found gives an empty string, which callers can test for.
  size_t at = text.find(from);
  return at == std::string::npos ? std::string() : text.substr(at);
}

TEST_F(FiscalMemoryReadingTest, SimplifiedReadingKeepsTheTotalsWithoutReductionLines) {
  std::string analytic = Reading(TwoMonths(), ANALITICO, CRZ, 1, 2);
  std::string simplified = Reading(TwoMonths(), SIMPLIFICADO, CRZ, 1, 2);
  EXPECT_NE(std::string::npos,
            simplified.find(Cp1252("LEITURA MEMÓRIA FISCAL\nSIMPLIFICADA\n"
                                   "REDUÇÃO: 0001 a 0002\n\n")));
  // This is how the line of reduction 2 begins in the analytic reading: CRZ, TR and CRO.
  EXPECT_EQ(std::string::npos, simplified.find("0002   0   202"));
  // From the first month block on, both readings are the same but for the
  // reduction lines of January.
  std::string tail = From(simplified, "---------TOTAL DO MES FEVEREIRO");
  // Stops here if the month block is missing, as the checks below would say little without it.
  ASSERT_FALSE(tail.empty());
  // From the period total to the end the two readings must agree byte for byte, footer time
  // included, thanks to the fixed clock. The searched title stops before the accented letter, so
  // it needs no conversion to Windows-1252.
  EXPECT_EQ(From(From(analytic, "-----------TOTAL DO PER"), "-"),
            From(From(simplified, "-----------TOTAL DO PER"), "-"));
  // In the simplified reading the rule that ends February is followed at once by January's total.
  // The analytic reading has the lines of January's reduction between them.
  EXPECT_NE(std::string::npos,
            tail.find("------------------------------------------------\n"
                      "----------TOTAL DO MES JANEIRO DE 2014----------\n"));
}

// Both reductions fall in January 2014, so the currency alone can separate their totals. A shared
// block would show 304,00 in place of 202,00 and 102,00.
TEST_F(FiscalMemoryReadingTest, CurrencyChangeInsideAMonthClosesMonthAndPeriod) {
  MfTestImage image;
  AddIdentification(&image);
  MFReducaoZ real = Reduction(1, At(10, 1, 2014), 1000000, "R$");
  MFReducaoZ other = Reduction(2, At(20, 1, 2014), 2000000, "US$");
  image.Add(&real, 0).Add(&other, 1);
  std::string text = Reading(image, SIMPLIFICADO, CRZ, 1, 2);
  // This title has an accented letter and must be converted before the search; the month title is
  // plain ASCII.
  const std::string period = Cp1252("-----------TOTAL DO PERÍODO DA LEITURA----------\n");
  const std::string month = "----------TOTAL DO MES JANEIRO DE 2014----------\n";
  // US$ month, US$ period, rule; then the R$ month and period.
  std::string expected = month + "Venda Bruta(US$)                          202,00\n";
  size_t first = text.find(expected);
  ASSERT_NE(std::string::npos, first);
  // Each search starts at the previous match, so the order is tested as well as the presence: US$
  // month, US$ period, R$ month, R$ period. The US$ blocks come first because the newest reduction
  // is read first.
  size_t first_period = text.find(period + "Venda Bruta(US$)                          202,00\n", first);
  ASSERT_NE(std::string::npos, first_period);
  size_t second = text.find(month + "Venda Bruta(R$)                           102,00\n", first_period);
  ASSERT_NE(std::string::npos, second);
  EXPECT_NE(std::string::npos,
            text.find(period + "Venda Bruta(R$)                           102,00\n", second));
  // Checks the seam between the currencies: the last line of a totals block, one rule, then the
  // month title again.
  EXPECT_NE(std::string::npos,
            text.find("ONE = 5,00              ONS = 3,00              \n"
                      "------------------------------------------------\n" + month));
}

// The footer's coded grand total is the image's: the GT of its last Z
// reduction, whatever the range selects, coded with its newest GT coding.
TEST_F(FiscalMemoryReadingTest, FooterGrandTotalIsTheImagesLastCodedWithItsNewestWord) {
  // The ranges below select reduction 1 alone, while the grand total expected is that of reduction
  // 2.
  MfTestImage image = TwoMonths();
  static MFCodificacaoGT newer;
  // In this word T is 0, S is 1 and K is 9. The length 10 passed below leaves out the terminating
  // null.
  const char kWord[] = "TSRQPONMLK";
  newer.Set_Codificacao(kWord, 10);
  // Dated after the end of the January range and before the last reduction, so a coding picked by
  // the range would be the older one and fail the decoding below.
  newer.Set_timeStamp(At(5, 2, 2014, 9), 0);
  image.Add(&newer, 1);
  struct Case {
    ETipoRelatorio type;
    EModoParametro mode;
  } cases[] = {{ANALITICO, DATA}, {SIMPLIFICADO, DATA}, {ANALITICO, CRZ},
               {SIMPLIFICADO, CRZ}};
  for (const Case& c : cases) {
    // Names the failing combination, as the four cases share the same checks.
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.mode));
    // January alone: the range holds only the first reduction.
    std::string text = Reading(image, c.type, c.mode, 1, 1, At(1, 1, 2014),
                               At(31, 1, 2014));
    // The coded total stands on the line just above the serial number, so that line is found from
    // the end of the text.
    size_t fab = text.rfind("\nFAB: ");
    ASSERT_NE(std::string::npos, fab);
    // The search begins one character before the newline that ends the coded line; starting on it
    // would find that same newline and give an empty line.
    size_t start = text.rfind('\n', fab - 1) + 1;
    // The letters run up to the first space; the padding and the print time follow.
    std::string coded = text.substr(start, text.find(' ', start) - start);
    ASSERT_EQ(18u, coded.size()) << coded;
    std::string digits;
    for (char letter : coded) {
      // Turns each letter back into its digit by its position in the word. A letter from the older
      // word that is missing here, such as V, stops the test with the coded text shown.
      const char* at = strchr(kWord, letter);
      ASSERT_NE(nullptr, at) << coded;
      digits += static_cast<char>('0' + (at - kWord));
    }
    // This is 12.547,67 in eighteen digits with two decimals: the GT held by reduction 2, neither
    // January's 102,00 nor the 12.649,67 of both months together.
    EXPECT_EQ("000000000001254767", digits);
  }
}

TEST(PrintLineTest, CentresShortTitlesInDashes) {
  // Room for 48 columns and the terminating null; the size passed counts both.
  char line[49];
  CmdLeituraMF::PrintLine(line, 49, "ABC");
  // Three letters leave 45 dashes, 22 before and 23 after: the odd one goes to the right.
  EXPECT_EQ(std::string(22, '-') + "ABC" + std::string(23, '-'), line);
  // A title as wide as the line is not printed at all, and the line is filled with dashes. The
  // next case shows that 47 characters still fit, with the single dash on the right.
  CmdLeituraMF::PrintLine(line, 49, std::string(48, 'x').c_str());
  EXPECT_EQ(std::string(48, '-'), line);
  CmdLeituraMF::PrintLine(line, 49, std::string(47, 'x').c_str());
  EXPECT_EQ(std::string(47, 'x') + "-", line);
}

TEST_F(FiscalMemoryReadingTest, UnwritablePathAndUnmountableImage) {
  MfTestImage image;
  AddIdentification(&image);
  // The image itself is readable here, so the two failures that follow come from the output path.
  auto file = image.Write();
  EXPECT_EQ(4, g_Velqara.GeraMFText(file->path().c_str(),
                                    "/nonexistent/dir/reading.txt", ANALITICO,
                                    CRZ, 1, 2, {}, {}));
  // On Linux this device opens normally and fails when data is written, so the error has to be
  // noticed at the write or flush and not just at opening.
  EXPECT_EQ(4, g_Velqara.GeraMFText(file->path().c_str(), "/dev/full",
                                    ANALITICO, CRZ, 1, 2, {}, {}));
  std::string out = dir_.File("empty.txt");
  // Here the output path is good and the image is missing. The code differs from the 4 of an
  // output failure, so a caller can tell the two apart.
  EXPECT_EQ(6, g_Velqara.GeraMFText("/nonexistent/image.mf", out.c_str(),
                                    ANALITICO, CRZ, 1, 2, {}, {}));
  EXPECT_EQ("", ReadFile(out));
}

}  // namespace
