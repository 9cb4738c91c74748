// The identification and configuration records of the fiscal data model.

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "fiscaldata/codificacao_gt.h"
#include "fiscaldata/config.h"
#include "fiscaldata/dados_consumidor.h"
#include "fiscaldata/dados_contribuinte.h"
#include "fiscaldata/dados_ecf.h"
#include "fiscaldata/dados_pdv.h"
#include "fiscaldata/dados_reimpressao.h"
#include "fiscaldata/extension.h"
#include "fiscaldata/fd_record.h"
#include "fiscaldata/indicador.h"
#include "fiscaldata/info_mfd.h"
#include "fiscaldata/info_usuario.h"
#include "foundation/clock.h"
#include "platform/host/host_env.h"

namespace {

using velqara::test::PartReader;
using velqara::test::RoundTrip;
using velqara::test::SavedPart;

// Takes exactly `width` bytes, zeros included, and does not stop at a terminator. Many fields
// below have none once a text fills them, so a comparison as a C string could run into the next
// field. The caller must pass a width that the field really has.
std::string Bytes(const char* field, int width) { return std::string(field, width); }
std::string Bytes(const unsigned char* field, int width) {
  return std::string(reinterpret_cast<const char*>(field), width);
}

// Gives the summer flag of the current moment, so the expected value follows the clock the test
// runs under instead of a fixed 0 or 1.
int ClockSummerFlag() {
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  return now.GetHorarioVerao();
}

// ---- Config ----------------------------------------------------------

TEST(ConfigTest, ConstructedAndInitialisedDefaults) {
  Config c;
  EXPECT_EQ(SEM_LOGOMARCA, c.Get_TipoDeCabecalho());
  EXPECT_EQ(0, c.Get_HorarioVerao());
  EXPECT_EQ(0, c.isBitmapHabilitado());
  EXPECT_EQ(Bytes("\0\0\0\0\0", 5), Bytes(c.Getm_SimboloMoeda(), 5));
  // The constructor leaves 0 here, so starting from 7 shows that Init itself writes the flag,
  // taking it from the clock.
  c.Set_HorarioVerao(7);
  c.Init();
  EXPECT_EQ(ClockSummerFlag(), c.Get_HorarioVerao());
}

// The integer setter pads with zeros on the left up to the parameter's own width and then cuts on
// the right. 123 in the seven-wide CMUNFG becomes "0000123", while 12345 in the three-wide CSOSN
// keeps its leading digits, "123".
TEST(ConfigTest, ItemDefaultsArePaddedToTheirWidth) {
  const struct {
    EParItemCFe parametro;
    int value;
    const char* stored;
  } cases[] = {
      {CMUNFG, 123, "0000123"},
      {CST_ICMS, 0, "00"},
      {CSERVTRIBMUN, 5, "00000000000000000005"},
      {ORIG, 7, "7"},
      {CSOSN, 12345, "123"},  // wider than the field: cut, never overrun
  };
  for (const auto& t : cases) {
    Config c;
    EXPECT_EQ(1, c.SetParDefaultItemCFe(t.parametro, t.value));
    EXPECT_STREQ(t.stored, c.GetParDefaultItemCFe(t.parametro)) << t.parametro;
  }
  Config c;
  // Not every parameter is held here: these calls answer 0 and store nothing. For CRT the getter
  // then gives a null pointer and a size of 0, so a caller has to check before using the result as
  // text.
  EXPECT_EQ(0, c.SetParDefaultItemCFe(INFADPROD, 5));
  EXPECT_EQ(0, c.SetParDefaultItemCFe(CRT, "1"));
  EXPECT_EQ(nullptr, c.GetParDefaultItemCFe(CRT));
  EXPECT_EQ(0, c.GetParDefaultItemCFeSize(CRT));
  EXPECT_EQ(20, c.GetParDefaultItemCFeSize(CSERVTRIBMUN));
  // The text setter cuts like the integer one but still answers 1, so the answer does not tell
  // that characters were lost.
  EXPECT_EQ(1, c.SetParDefaultItemCFe(CNATOP, "123456"));
  EXPECT_STREQ("12", c.GetParDefaultItemCFe(CNATOP));
}

TEST(ConfigTest, CurrencySymbolAnswersWhetherItChanged) {
  Config c;
  EXPECT_EQ(1, c.Setm_SimboloMoeda("R$"));
  EXPECT_EQ(0, c.Setm_SimboloMoeda("R$"));
  EXPECT_EQ(1, c.Setm_SimboloMoeda("US$"));
  EXPECT_STREQ("US$", c.Getm_SimboloMoeda());
  // Five bytes hold four characters and the terminator.
  EXPECT_EQ(1, c.Setm_SimboloMoeda("ABCDEFG"));
  EXPECT_STREQ("ABCD", c.Getm_SimboloMoeda());
  // The comparison is with the stored, already cut symbol: "ABCDEFG" was kept as "ABCD", so
  // setting "ABCD" changes nothing and answers 0.
  EXPECT_EQ(0, c.Setm_SimboloMoeda("ABCD"));
}

TEST(ConfigTest, SnapshotPartAndLoadsByVersion) {
  Config c;
  c.Setm_SimboloMoeda("R$");
  c.Set_TipoDeCabecalho(LOGOMARCA_CENTRALIZADA);
  c.Set_HorarioVerao(1);
  c.SetParDefaultItemCFe(ORIG, 0);
  c.SetParDefaultItemCFe(CMUNFG, 3550308);
  c.setBitmapHabilitado(1);
  // The order is identifier, version, symbol, header type, summer flag, eight item defaults and
  // the bitmap flag. Defaults that were never set are written as empty fields, which keeps the
  // later ones in place.
  EXPECT_EQ("1|4|R$|1|1|0|||3550308|||||1|", SavedPart(c));
  Config loaded;
  ASSERT_EQ(1, RoundTrip(c, &loaded));
  EXPECT_STREQ("3550308", loaded.GetParDefaultItemCFe(CMUNFG));
  EXPECT_EQ(1, loaded.isBitmapHabilitado());

  // Each version adds fields at the end: 1 stops after the header type, 2 adds the summer flag, 3
  // the eight item defaults and 4 the bitmap flag. What a version lacks must come out as a
  // default, not as the target's former value.
  const struct {
    const char* part;
    int summer;  // -1: the clock's
    const char* orig;
    int bitmap;
  } cases[] = {
      {"1|1|R$|0|", -1, "", 0},
      {"1|2|R$|0|1|", 1, "", 0},
      {"1|2|R$|0|2|", 0, "", 0},  // a flag other than 1 reads as 0
      {"1|3|R$|0|1|5|00|||||||", 1, "5", 0},
      {"1|4|R$|0|1|5|00||||||1|1|", 1, "5", 1},
  };
  for (const auto& t : cases) {
    Config target;
    // These values must be gone after loading a version that does not carry them; on a fresh
    // Config a load that forgot to reset them would pass unnoticed.
    target.SetParDefaultItemCFe(ORIG, 9);
    target.setBitmapHabilitado(1);
    // The 77 stands for the first field of whatever follows in a record. Parts lie one after
    // another without lengths, so a load that takes one field too many or too few would shift all
    // later parts; reading 77 next proves it stopped in the right place.
    PartReader reader(std::string(t.part) + "77|");
    ASSERT_EQ(1, target.Load(reader.record())) << t.part;
    EXPECT_STREQ("R$", target.Getm_SimboloMoeda()) << t.part;
    EXPECT_EQ(LOGOMARCA_ESQUERDA, target.Get_TipoDeCabecalho()) << t.part;
    EXPECT_EQ(t.summer < 0 ? ClockSummerFlag() : t.summer,
              target.Get_HorarioVerao())
        << t.part;
    EXPECT_STREQ(t.orig, target.GetParDefaultItemCFe(ORIG)) << t.part;
    EXPECT_EQ(t.bitmap, target.isBitmapHabilitado()) << t.part;
    EXPECT_EQ("77", reader.NextField()) << t.part << " read too far or too little";
  }
}

// ---- DadosContribuinte -----------------------------------------------

TEST(DadosContribuinteTest, SettersCutAndMarkProgrammed) {
  // A null IM leaves that field unprogrammed, a null flag text becomes "@@@", and texts that are
  // too long are cut: the IE to 20 bytes, the UF to 2.
  DadosContribuinte d("12345678000199", "IE-TOO-LONG-FOR-TWENTY-BYTES", nullptr,
                      "SPX", nullptr);
  EXPECT_EQ("12345678000199", Bytes(d.Getm_CNPJ(), 14));
  EXPECT_EQ("IE-TOO-LONG-FOR-TWEN", Bytes(d.Getm_IE(), 20));
  EXPECT_EQ(1, d.GetCNPJProgramado());
  EXPECT_EQ(1, d.GetIEProgramado());
  EXPECT_EQ(0, d.GetIMProgramado());
  EXPECT_EQ("SP", Bytes(d.getUF(), 2));
  EXPECT_EQ("@@@", Bytes(d.getFlag(), 3));
  EXPECT_EQ(0, d.Setm_IM("", 20));
  EXPECT_EQ(0, d.GetIMProgramado());

  // The code is one character wide, so 12 is cut to its first digit.
  d.Set_CRT(12);
  EXPECT_STREQ("1", d.Get_CRT());
  d.Set_cRegTribISSQN("3");
  EXPECT_STREQ("3", d.Get_cRegTribISSQN());
  d.Set_cRegTribISSQN(7);
  EXPECT_STREQ("7", d.Get_cRegTribISSQN());
  d.SetSiglaMun("SAOPAULO", 8);
  EXPECT_EQ("SAOP", Bytes(d.GetSiglaMun(), 4));
}

TEST(DadosContribuinteTest, SetFromARecordWithAnEmptyCnpj) {
  DadosContribuinte d("12345678000199", "111", "222", "SP", "ABC");
  d.Set_CRT(3);
  DadosContribuinte other(nullptr, "333", nullptr, "RJ", nullptr);
  EXPECT_EQ(1, d.Set(&other));
  EXPECT_EQ(std::string(14, '\0'), Bytes(d.Getm_CNPJ(), 14));
  // The mark stays 1 although the number is now 14 zero bytes, so after Set the mark alone does
  // not tell whether a number is there.
  EXPECT_EQ(1, d.GetCNPJProgramado());
  EXPECT_STREQ("333", d.Getm_IE());
  EXPECT_EQ(std::string(20, '\0'), Bytes(d.Getm_IM(), 20));
  EXPECT_EQ("RJ", Bytes(d.getUF(), 2));
  EXPECT_EQ("@@@", Bytes(d.getFlag(), 3));
  EXPECT_STREQ("3", d.Get_CRT());  // the CF-e codes are not taken
}

TEST(DadosContribuinteTest, SnapshotPartAndLoadsByVersion) {
  DadosContribuinte d("12345678000199", "IE", "IM", "SP", nullptr);
  d.Set_CRT(1);
  d.Set_cRegTribISSQN(2);
  d.SetSiglaMun("SPO", 3);
  // After the three texts come their three programmed marks, then UF, flag text and the two CF-e
  // codes. Version 1 ends at the flag text.
  EXPECT_EQ("3|2|12345678000199|IE|IM|1|1|1|SP|@@@|1|2|", SavedPart(d));
  DadosContribuinte loaded;
  ASSERT_EQ(1, RoundTrip(d, &loaded));
  EXPECT_EQ("12345678000199", Bytes(loaded.Getm_CNPJ(), 14));
  EXPECT_STREQ("1", loaded.Get_CRT());
  EXPECT_STREQ("", loaded.GetSiglaMun());  // not carried

  DadosContribuinte old;
  // Set beforehand so that the version 1 load, which has no CF-e codes, can be seen to clear the
  // code instead of keeping it.
  old.Set_CRT(1);
  PartReader reader("3|1|123|IE||1|5|0|MG|@@@|77|");
  ASSERT_EQ(1, old.Load(reader.record()));
  EXPECT_STREQ("", old.Get_CRT());
  EXPECT_EQ(1, old.GetCNPJProgramado());
  EXPECT_EQ(0, old.GetIEProgramado());  // 5 is not the text 1
  EXPECT_EQ("77", reader.NextField());
}

// ---- DadosECF ----------------------------------------------------------

TEST(DadosECFTest, SettersAndTheSequenceNumber) {
  DadosECF d;
  EXPECT_EQ("001", Bytes(d.Getm_sNrOrdemSeq(), 3));
  d.Setm_sVersao("01.00.05", 8);
  // Setting the software version does not count as programming the printer's data; setting the
  // brand does, as the next check shows.
  EXPECT_EQ(0, d.Getm_bDadosECFProgramado());
  d.Setm_sMarca("VELQARA BRAND NAME", 18);
  EXPECT_EQ(1, d.Getm_bDadosECFProgramado());
  EXPECT_EQ("VELQARA BRAND N", Bytes(d.Getm_sMarca(), 15));
  d.Setm_sTipo("ECF-IF", 6);
  EXPECT_STREQ("ECF-IF", d.Getm_sTipo());

  // An empty text does not blank the sequence number; it still reads 001.
  d.Setm_sNrOrdemSeq("", 3);
  EXPECT_EQ("001", Bytes(d.Getm_sNrOrdemSeq(), 3));

  EXPECT_EQ("2|1|1|VELQARA BRAND N||ECF-IF||01.00.05|001|", SavedPart(d));
  DadosECF loaded;
  // Differs from the constructor's 001, so finding 001 afterwards is the work of the load.
  loaded.Setm_sNrOrdemSeq("007", 3);
  ASSERT_EQ(1, RoundTrip(d, &loaded));
  EXPECT_EQ("VELQARA BRAND N", Bytes(loaded.Getm_sMarca(), 15));
  EXPECT_EQ("001", Bytes(loaded.Getm_sNrOrdemSeq(), 3));
}

// ---- DadosPDV ----------------------------------------------------------

TEST(DadosPDVTest, GettersCopyAtMostTheCallersSize) {
  DadosPDV d;
  d.Setm_sNrLoja("0012345", 7);
  d.Setm_sNomeOperador("MARIA", 5);
  d.Setm_sIdentificacaoAplicativo("PDV 1.0", 7);
  char out[8];
  // Filling the buffer with x makes every byte the getter leaves alone visible. With a size of 8
  // the four kept digits are followed by zeros up to the end of the buffer.
  std::memset(out, 'x', sizeof(out));
  d.Getm_sNrLoja(out, 8);
  EXPECT_EQ(Bytes("0012\0\0\0\0", 8), Bytes(out, 8));
  // With a size smaller than the text the getter fills all three bytes and adds no terminator, so
  // a caller that wants a C string must allow room for one.
  d.Getm_sNomeOperador(out, 3);
  EXPECT_EQ("MAR", Bytes(out, 3));
  EXPECT_EQ("16|1|PDV 1.0|MARIA|0012|", SavedPart(d));
  DadosPDV loaded;
  ASSERT_EQ(1, RoundTrip(d, &loaded));
  EXPECT_STREQ("MARIA", loaded.Getm_sNomeOperador(out, 8));
}

// ---- DadosConsumidor -----------------------------------------------------

TEST(DadosConsumidorTest, SettersFlagsAndAssignment) {
  DadosConsumidor d;
  d.Init();
  EXPECT_EQ(std::string(30, ' '), Bytes(d.Getm_Nome(), 30));
  EXPECT_EQ(0, d.Setm_Nome("", 0));
  EXPECT_EQ(0, d.GetDados_Consumidor_Programado());
  EXPECT_EQ(1, d.Setm_CNPJ_CPF("123456789012345678", 18));
  EXPECT_EQ("12345678901234", Bytes(d.Getm_CNPJ_CPF(), 14));
  EXPECT_EQ(1, d.GetDados_Consumidor_Programado());
  // The empty text answers 0, yet the mark set by the earlier CNPJ/CPF stays: one stored field is
  // enough to count as programmed.
  EXPECT_EQ(0, d.Setm_Endereco("", 0));
  EXPECT_EQ(1, d.GetDados_Consumidor_Programado());

  DadosConsumidor other;
  other.Init();
  other.SetDados_Consumidor_ImprimeCabecalho();
  // Assign takes over the data and the programmed mark, but the header mark set on the receiving
  // record survives.
  other.Assign(d);
  EXPECT_EQ(1, other.GetDados_Consumidor_Programado());
  EXPECT_EQ(1, other.GetDados_Consumidor_ImprimeCabecalho());
  EXPECT_EQ("12345678901234", Bytes(other.Getm_CNPJ_CPF(), 14));
  EXPECT_EQ(std::string(79, '\0'), Bytes(other.Getm_Endereco(), 79));
}

// ---- CodificacaoGT --------------------------------------------------------

TEST(CodificacaoGTTest, ProgrammingNeedsExactlyTenLetters) {
  velqara::ScopedFixedClock clock(10, 1, 2024, 8, 0, 0);
  CodificacaoGT gt;
  ASSERT_EQ(1, gt.Setm_sCodificacaoGT("ABCDEFGHIJ", 10));
  RtcAbsoluteTime when;
  when.Set(10, 1, 2024, 8, 0, 0);
  EXPECT_EQ(when, gt.Getm_DataHoraGravacao());
  EXPECT_EQ(1, gt.Getm_bGTProgramado());

  // A word of the wrong length is refused and also withdraws the programmed mark, while the
  // earlier letters and their recording time stay readable. The mark therefore has to be asked,
  // not the word.
  EXPECT_EQ(0, gt.Setm_sCodificacaoGT("KLMNOPQRS", 9));
  EXPECT_EQ(0, gt.Getm_bGTProgramado());
  EXPECT_EQ(when, gt.Getm_DataHoraGravacao());
  char word[12];
  EXPECT_STREQ("ABCDEFGHIJ", gt.Getm_sCodificacaoGT(word, sizeof(word)));
  std::memset(word, 'x', sizeof(word));
  // Nine bytes cannot hold the ten letters, and the getter then writes nothing at all instead of a
  // shortened word.
  gt.Getm_sCodificacaoGT(word, 9);
  EXPECT_EQ(std::string(12, 'x'), Bytes(word, 12));
}

TEST(CodificacaoGTTest, CodingPadsTo18Letters) {
  CodificacaoGT gt;
  gt.Setm_sCodificacaoGT("ABCDEFGHIJ", 10);
  char out[24];
  // Each digit picks the letter at its position in the word, 0 giving A and 9 giving J. "123456"
  // becomes BCDEFG, with twelve A, the letter for zero, in front to reach 18. Separators are
  // dropped, so "1.234,56" gives the same result.
  EXPECT_STREQ("AAAAAAAAAAAABCDEFG", gt.Getm_sGTCodificado("123456", 6, out, 24));
  EXPECT_STREQ("AAAAAAAAAAAABCDEFG",
               gt.Getm_sGTCodificado("1.234,56", 8, out, 24));
  // 18 is a minimum, not a limit: 19 digits give 19 letters.
  EXPECT_STREQ("JIHGFEDCBAJIHGFEDCB",
               gt.Getm_sGTCodificado("9876543210987654321", 19, out, 24));

  std::memset(out, 'x', sizeof(out));
  // Both calls must leave the buffer alone: 17 bytes are fewer than the 18 letters of the shortest
  // result, and 25 digits do not fit in 24 bytes.
  gt.Getm_sGTCodificado("123456", 6, out, 17);
  gt.Getm_sGTCodificado("1234567890123456789012345", 25, out, 24);
  EXPECT_EQ(std::string(24, 'x'), Bytes(out, 24));

  // This coding does not pad: "1,23" gives just the three letters. When the output is too small
  // the answer is a text of one space that is not in the caller's buffer, so the returned pointer
  // has to be used, not the buffer.
  EXPECT_STREQ("BCD", gt.Getm_sValorCodificado("1,23", 4, out, 24));
  std::memset(out, 'x', sizeof(out));
  EXPECT_STREQ(" ", gt.Getm_sValorCodificado("123", 3, out, 17));
  EXPECT_EQ(std::string(24, 'x'), Bytes(out, 24));

  // An 18-byte output gets the 18 letters with no room for a terminator.
  char exact[19];
  // A guard byte just past the 18 that are offered; a terminator written there would replace the
  // z.
  exact[18] = 'z';
  gt.Getm_sGTCodificado("123456", 6, exact, 18);
  EXPECT_EQ("AAAAAAAAAAAABCDEFGz", Bytes(exact, 19));
}

TEST(CodificacaoGTTest, SnapshotPartHasNoVersion) {
  velqara::ScopedFixedClock clock(10, 1, 2024, 8, 0, 0);
  CodificacaoGT gt;
  gt.Setm_sCodificacaoGT("ABCDEFGHIJ", 10);
  char expected[64];
  // The letters follow the identifier directly, with no version between them, then the recording
  // time in seconds and the programmed mark. A load that expected a version here would take the
  // letters for it.
  std::snprintf(expected, sizeof(expected), "15|ABCDEFGHIJ|%u|1|",
                gt.Getm_DataHoraGravacao().Seconds());
  EXPECT_EQ(expected, SavedPart(gt));
  CodificacaoGT loaded;
  ASSERT_EQ(1, RoundTrip(gt, &loaded));
  char word[11];
  EXPECT_STREQ("ABCDEFGHIJ", loaded.Getm_sCodificacaoGT(word, sizeof(word)));
  EXPECT_EQ(gt.Getm_DataHoraGravacao(), loaded.Getm_DataHoraGravacao());
}

// ---- InfoUsuario -----------------------------------------------------------

TEST(InfoUsuarioTest, DefaultsAndSavers) {
  InfoUsuario u;
  EXPECT_STREQ("Cliche3", u.GetEndereco());
  EXPECT_STREQ("Cliche1", u.GetRazaoSocial());
  EXPECT_STREQ("Cliche2", u.GetNomeFantasia());
  EXPECT_EQ(8, u.GetRawEnderecoSize());
  EXPECT_EQ(Bytes("Cliche1\0", 8), Bytes(u.GetRawRazaoSocial(), 8));

  const std::string name41(41, 'N');
  // 42 characters are one too many. The refused save does not keep the earlier text: the field
  // ends up as zeros. Exactly 41 are accepted and fill the field without a terminator.
  EXPECT_EQ(-1, u.SaveRazaoSocial((name41 + "X").c_str()));
  EXPECT_EQ(std::string(41, '\0'), Bytes(u.GetRazaoSocial(), 41));
  EXPECT_EQ(0, u.SaveRazaoSocial(name41.c_str()));
  EXPECT_EQ(name41, Bytes(u.GetRazaoSocial(), 41));
  EXPECT_EQ('C', u.GetNomeFantasia()[0]);  // the next text is intact

  EXPECT_EQ(1, u.SetLogomarca("LOGO1234"));
  EXPECT_EQ("LOGO1234", Bytes(u.GetLogomarca(), 8));
  // Unlike the text savers, a logo name that is too long leaves the earlier one in place.
  EXPECT_EQ(0, u.SetLogomarca("LOGO12345"));
  EXPECT_EQ("LOGO1234", Bytes(u.GetLogomarca(), 8));

  unsigned char raw[200];
  std::memset(raw, 0x1B, sizeof(raw));
  // Raw data that is too long is cut, not refused: 200 bytes answer 0 and 133 are kept.
  EXPECT_EQ(0, u.SaveRawEndereco(raw, 200));
  EXPECT_EQ(133, u.GetRawEnderecoSize());
  EXPECT_EQ(0, u.SaveRawNomeFantasia(raw, 52));
  EXPECT_EQ(52, u.GetRawNomeFantasiaSize());
  // A null pointer gives -22 and leaves the raw copy as it was. Its size is still the 8 bytes of
  // "Cliche1" and its terminator, so the text saves above did not touch the raw copy either.
  EXPECT_EQ(-22, u.SaveRawRazaoSocial(nullptr, 10));
  EXPECT_EQ(8, u.GetRawRazaoSocialSize());
}

TEST(InfoUsuarioTest, SnapshotRoundTripKeepsRawBytes) {
  InfoUsuario u;
  u.SaveEndereco("RUA A, 1");
  // The escape byte and the final zero could not travel as plain record text. Raw fields are
  // therefore written as two hexadecimal digits per byte: 0x1B, 'E' becomes 1B45 and the closing
  // zero 00.
  const unsigned char raw[] = {0x1B, 'E', 'R', 'U', 'A', 0x00};
  u.SaveRawEndereco(raw, sizeof(raw));
  EXPECT_EQ(
      "13|2|RUA A, 1|Cliche1|Cliche2||1B4552554100|436C696368653100|"
      "436C696368653200|",
      SavedPart(u));
  InfoUsuario loaded;
  ASSERT_EQ(1, RoundTrip(u, &loaded));
  EXPECT_EQ(6, loaded.GetRawEnderecoSize());
  EXPECT_EQ(Bytes(raw, 6), Bytes(loaded.GetRawEndereco(), 6));
  EXPECT_STREQ("RUA A, 1", loaded.GetEndereco());
}

TEST(InfoUsuarioTest, LoadsByVersionFillMissingRawCopies) {
  // Version 1: no raw fields; each raw copy is its text and a terminator.
  InfoUsuario v1;
  PartReader old("13|1|ENDERECO|RAZAO|FANTASIA|LOGO|77|");
  ASSERT_EQ(1, v1.Load(old.record()));
  EXPECT_EQ(9, v1.GetRawEnderecoSize());
  EXPECT_EQ(Bytes("ENDERECO\0", 9), Bytes(v1.GetRawEndereco(), 9));
  EXPECT_EQ(6, v1.GetRawRazaoSocialSize());
  EXPECT_EQ("77", old.NextField());

  // Version 2 with an all-zero raw field and an empty one.
  InfoUsuario v2;
  // An all-zero or empty raw field counts as absent, and the copy is rebuilt from the text with
  // its terminator: 8 + 1 bytes for ENDERECO, 5 + 1 for RAZAO. A filled one is taken as it is, so
  // 1B41 stays two bytes.
  PartReader zero("13|2|ENDERECO|RAZAO|FANTASIA||000000||1B41|");
  ASSERT_EQ(1, v2.Load(zero.record()));
  EXPECT_EQ(Bytes("ENDERECO\0", 9), Bytes(v2.GetRawEndereco(), 9));
  EXPECT_EQ(6, v2.GetRawRazaoSocialSize());
  EXPECT_EQ(2, v2.GetRawNomeFantasiaSize());
  EXPECT_EQ("\x1B" "A", Bytes(v2.GetRawNomeFantasia(), 2));

  // A full-width text loads without a terminator; its raw copy keeps all.
  InfoUsuario full;
  std::string address(121, 'E');
  // The X is the 122nd character and does not enter the 121-byte address. The rest of the field is
  // still consumed, so the next text starts properly with R.
  PartReader wide("13|1|" + address + "X|R|F||");
  ASSERT_EQ(1, full.Load(wide.record()));
  EXPECT_EQ(address, Bytes(full.GetEndereco(), 121));
  EXPECT_EQ('R', full.GetRazaoSocial()[0]);
  EXPECT_EQ(122, full.GetRawEnderecoSize());
}

// ---- InfoMFD, DadosReimpressao, Extension ---------------------------------

TEST(InfoMFDTest, PercentageByVersion) {
  // The percentage is kept in hundredths. Version 1 writes a decimal number, whose further digits
  // are dropped (12.345 gives 1234) and whose negative or unreadable forms give 0; version 2
  // writes the hundredths directly.
  const struct {
    const char* part;
    uint32_t percentage;
  } cases[] = {
      {"17|1|1000|500|99.500|", 9950},
      {"17|1|1000|500|50|", 5000},
      {"17|1|1000|500|12.345|", 1234},
      {"17|1|1000|500|-1.5|", 0},
      {"17|1|1000|500|9,5|", 0},  // not a decimal number the reader accepts
      {"17|2|1000|500|9950|", 9950},
      {"17|0|1000|500|", 4321},   // no field: the old value stays
  };
  for (const auto& t : cases) {
    InfoMFD info;
    info.SetFreePercentage(4321);
    PartReader reader(std::string(t.part) + "77|");
    ASSERT_EQ(1, info.Load(reader.record())) << t.part;
    EXPECT_EQ(1000u, info.GetSizeMFD()) << t.part;
    EXPECT_EQ(500u, info.GetFreeSpaceMFD()) << t.part;
    EXPECT_EQ(t.percentage, info.GetFreePercentage()) << t.part;
    EXPECT_EQ("77", reader.NextField()) << t.part;
  }
  InfoMFD info;
  // The journal logger service does not run in the library.
  EXPECT_EQ(4294967277u, info.ReadSizeMFD());
  EXPECT_EQ(4294967277u, info.GetSizeMFD());
  EXPECT_EQ(4294967277u, info.ReadFreeSpaceMFD());
  info.Init();
  // Above 2147483647, so the part would show a negative number if the value were written as
  // signed.
  info.SetFreeSpaceMFD(4000000000u);
  EXPECT_EQ("17|2|0|4000000000|0|", SavedPart(info));
}

TEST(DadosReimpressaoTest, SummerFlagByVersion) {
  DadosReimpressao d;
  EXPECT_EQ(0, d.GetCOOInicial());
  RtcAbsoluteTime when;
  when.Set(10, 1, 2024, 8, 0, 0);
  d.SetCOOInicial(10);
  d.SetCOOFinal(20);
  d.SetData(when, 1);
  DadosReimpressao loaded;
  ASSERT_EQ(1, RoundTrip(d, &loaded));
  EXPECT_EQ(20, loaded.GetCOOFinal());
  EXPECT_EQ(when, loaded.GetData());
  EXPECT_EQ(1, loaded.GetHorarioVerao());

  // The flag is 1 from the round trip before. Version 1 has no field for it, so the load must set
  // it to 0 and leave the 77 unread.
  PartReader v1("18|1|3|4|0|77|");
  ASSERT_EQ(1, loaded.Load(v1.record()));
  EXPECT_EQ(0, loaded.GetHorarioVerao());
  EXPECT_EQ("77", v1.NextField());
  PartReader v2("18|2|3|4|0|5|");
  ASSERT_EQ(1, loaded.Load(v2.record()));
  // The flag is read as a number and kept as it is; Config, by contrast, turns everything but 1
  // into 0.
  EXPECT_EQ(5, loaded.GetHorarioVerao());
}

TEST(ExtensionTest, DefaultsAndDurationByVersion) {
  Extension e;
  EXPECT_EQ(1, e.GetImpressaoDocumentos());
  EXPECT_EQ(0u, e.GetTempoDocFiscalUltimoCupom().Seconds());
  e.SetImpressaoDocumentos(0);
  e.SetTempoDocFiscalUltimoCupom(RtcRelativeTime(95));
  EXPECT_EQ("19|2|0|95|", SavedPart(e));
  // Version 1 has no duration: the 95 seconds set above must fall back to 0, and 77 must not be
  // mistaken for them.
  PartReader v1("19|1|1|77|");
  ASSERT_EQ(1, e.Load(v1.record()));
  EXPECT_EQ(1, e.GetImpressaoDocumentos());
  EXPECT_EQ(0u, e.GetTempoDocFiscalUltimoCupom().Seconds());
  EXPECT_EQ("77", v1.NextField());
}

// ---- Every record refuses a part of another identifier -------------------

template <class Record>
void ExpectRefused(Record record, const char* name) {
  // The comparison goes through the saved text, so it covers only what a record writes to its
  // part. The many fields after the identifier make sure a refusal comes from the 99 and not from
  // a record that is too short.
  Record before = record;
  PartReader reader("99|2|1|2|3|4|5|6|7|8|9|10|11|12|13|14|");
  EXPECT_EQ(0, record.Load(reader.record())) << name;
  EXPECT_EQ(SavedPart(before), SavedPart(record)) << name << " changed";
}

TEST(IdentificationRecordsTest, LoadRefusesAnotherIdentifier) {
  Config config;
  // Some records get a value first, so that a load which clears its fields before checking the
  // identifier would show as a change.
  config.Setm_SimboloMoeda("R$");
  ExpectRefused(config, "Config");
  ExpectRefused(CodificacaoGT(), "CodificacaoGT");
  ExpectRefused(DadosContribuinte("123", "4", "5", "SP", "ABC"), "DadosContribuinte");
  DadosECF ecf;
  ecf.Setm_sMarca("M", 1);
  ExpectRefused(ecf, "DadosECF");
  ExpectRefused(DadosPDV(), "DadosPDV");
  DadosReimpressao reimp;
  reimp.SetCOOFinal(9);
  ExpectRefused(reimp, "DadosReimpressao");
  ExpectRefused(Extension(), "Extension");
  ExpectRefused(InfoMFD(), "InfoMFD");
  ExpectRefused(InfoUsuario(), "InfoUsuario");

  // The right identifier with the wrong record: DadosECF's part in Config.
  Config target;
  // The part is well formed but begins with 2, where Config expects 1.
  PartReader reader(SavedPart(ecf));
  EXPECT_EQ(0, target.Load(reader.record()));
}

TEST(IdentificationRecordsTest, IndicadorWritesOnlyItsIdentifierAndVersion) {
  Indicador ind;
  EXPECT_EQ("6|1|", SavedPart(ind));
  // Load accepts 8 and 9 although Save writes 6 and 1. It steps over two fields and leaves the
  // third, so this record does not fit the refusal test above.
  PartReader reader("8|9|77|");
  EXPECT_EQ(1, ind.Load(reader.record()));
  EXPECT_EQ("77", reader.NextField());
}

}  // namespace
