/*
 * Checks the fields that each register kind adds after the common header: how setters cut or clamp
 * values, how they are saved, and how readers treat older layout versions and short texts. Most
 * tests work on text alone, saving one register and reading the result into another of the same
 * kind. One test sends a register of nearly every kind through a RegisterStore, and the key test
 * takes its values from a software crypto chip. The written and the read object must be of the
 * same kind, since the own fields carry no names and are known only by position.
 */
#include "storage/mf_registers.h"

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/services/signature.h"
#include "storage/mf_public_keys.h"
#include "storage/mf_settings_registers.h"
#include "storage/register_text_fixture.h"

namespace {

using velqara::ReadRegisterFromText;
using velqara::SavedRegisterText;
using velqara::Seconds;
using velqara::SplitFields;

// The standard header of a text of `kind` and `version`, written at
// 1000000000 with daylight-saving flag `verao`.
std::string Header(int kind, int version, int verao = 0) {
  // Index 3 and CRZ 12 are fixed filler in fields 8 and 10, counted from 0; the kind stands first
  // and last. Own fields can be appended straight after the closing '|'.
  return std::to_string(kind) + "|" + std::to_string(version) + "|1000000000|" +
         std::to_string(verao) + "|0|0|0|0|3|0|12|" + std::to_string(kind) + "|";
}

// The own fields of a saved text (from field 12).
std::string OwnFields(MFRegister* reg) {
  // Works by position, so it serves both header layouts: each takes twelve fields, 0 to 11.
  std::vector<std::string> fields = SplitFields(SavedRegisterText(reg));
  std::string own;
  // Puts back the '|' that splitting removed, after the last field too, so results compare
  // directly with the saved form; an empty field shows up as a bare '|'.
  for (size_t i = MF_REGISTER_HEADER_FIELDS; i < fields.size(); ++i) own += fields[i] + "|";
  return own;
}

// Texts of older and current layout versions and what they read back as.
struct VersionCase {
  // Shown through SCOPED_TRACE when a case fails.
  const char* name;
  std::string text;
  std::function<std::string()> read;  // the value read, as text
  const char* expected;
};

TEST(MFRegisterKindsTest, VersionBranchesOfTheReaders) {
  // Seven fields, the whole of a version 0 taxpayer record: the fourth is the UF, the fifth the
  // SiglaMun and the last, 7, the CRO. Version 1 adds the flags as an eighth.
  const std::string user_fields = "12345678000199|IE1|IM1|SP|SAO|2|7|";
  // Nine fields: the first is the entering flag, the third the mode (32) and the last the timeout
  // (600). Version 2 adds the extended causes as a tenth.
  const std::string mode_fields = "1|77|32|5|1|1400000000|1|2|600|";
  const std::vector<VersionCase> cases = {
      {"taxpayer version 0 has no flags", Header(3, 0) + user_fields,
       [&] { MFDadosUsuario r; ReadRegisterFromText(&r, Header(3, 0) + user_fields);
             // AAA is the reader's own default for version 0; it does not stand in the text.
             return std::string(r.Get_Flags()) + "/" + std::to_string(r.Get_CRO()); },
       "AAA/7"},
      {"taxpayer version 0 ignores a flags field", Header(3, 0) + user_fields + "XYZ|",
       [&] { MFDadosUsuario r; ReadRegisterFromText(&r, Header(3, 0) + user_fields + "XYZ|");
             // The version in the header decides, not the presence of a field: XYZ is there, but a
             // version 0 text still gives AAA.
             return std::string(r.Get_Flags()); },
       "AAA"},
      {"taxpayer version 1 reads its flags", Header(3, 1) + user_fields + "XYZ|",
       [&] { MFDadosUsuario r; ReadRegisterFromText(&r, Header(3, 1) + user_fields + "XYZ|");
             return std::string(r.Get_Flags()) + "/" + r.Get_UF() + "/" + r.Get_SiglaMun(); },
       "XYZ/SP/SAO"},
      {"reprint version 0 dates from the write time", Header(4, 0, 1) + "5|10|20|",
       [&] { MFFitaDetalhe r; ReadRegisterFromText(&r, Header(4, 0, 1) + "5|10|20|");
             // Version 0 carries no reprint date, so the header's write time 1000000000 and its
             // flag 1 stand in. The version then reads as 1: the register has been brought up to
             // the current layout.
             LocalTimeStamp d = r.Get_dataReimpressao();
             return std::to_string(d.timeStamp.Seconds()) + "/" + std::to_string(d.verao) +
                    "/" + std::to_string(r.Get_Versao()); },
       "1000000000/1/1"},
      {"reprint version 1 reads its date", Header(4, 1, 1) + "5|10|20|1300000000|0|",
       [&] { MFFitaDetalhe r; ReadRegisterFromText(&r, Header(4, 1, 1) + "5|10|20|1300000000|0|");
             // The header flag is 1 and the date's own flag 0, so the expected 0 shows that the
             // flag belongs to the date read and not to the write time.
             LocalTimeStamp d = r.Get_dataReimpressao();
             return std::to_string(d.timeStamp.Seconds()) + "/" + std::to_string(d.verao) + "/" +
                    std::to_string(r.Get_ulLastCOO()); },
       "1300000000/0/20"},
      {"mode version 1 ignores extended causes", Header(12, 1) + mode_fields + "99|",
       [&] { MFMode r; ReadRegisterFromText(&r, Header(12, 1) + mode_fields + "99|");
             // The trailing 99 is left unread and the extended causes come out as 0, while the
             // version is raised from 1 to 2.
             int entering = 0; ModeManagerDataStruct m; r.GetMode(&entering, &m);
             return std::to_string(m.m_ExtCauses) + "/" + std::to_string(m.m_Mode) + "/" +
                    std::to_string(r.Get_Versao()); },
       "0/32/2"},
      {"mode version 2 reads extended causes", Header(12, 2) + mode_fields + "99|",
       [&] { MFMode r; ReadRegisterFromText(&r, Header(12, 2) + mode_fields + "99|");
             int entering = 0; ModeManagerDataStruct m; r.GetMode(&entering, &m);
             return std::to_string(m.m_ExtCauses) + "/" + std::to_string(entering) + "/" +
                    std::to_string(m.m_Timeout_MIL_MIT); },
       "99/1/600"},
      {"mode of an unknown value reads as MO", Header(12, 2) + "1|77|3|5|1|0|1|2|600|",
       [&] { MFMode r; ReadRegisterFromText(&r, Header(12, 2) + "1|77|3|5|1|0|1|2|600|");
             // The third field holds 3, which is no known mode; the reader replaces it by 4
             // instead of handing it on.
             int entering = 0; ModeManagerDataStruct m; r.GetMode(&entering, &m);
             return std::to_string(m.m_Mode); },
       "4"},
      {"cutter version 0 has no paper-back setting", Header(15, 0) + "2|1|",
       [&] { MFGuilhotina r; ReadRegisterFromText(&r, Header(15, 0) + "2|1|");
             // The second field is 1 in both cutter cases; only the header version makes the
             // paper-back setting 0 here and 1 in the next.
             return std::to_string(r.GetPaperCutType()) + "/" +
                    std::to_string(r.GetPaperBackConfig()); },
       "2/0"},
      {"cutter version 1 reads it", Header(15, 1) + "2|1|",
       [&] { MFGuilhotina r; ReadRegisterFromText(&r, Header(15, 1) + "2|1|");
             return std::to_string(r.GetPaperCutType()) + "/" +
                    std::to_string(r.GetPaperBackConfig()); },
       "2/1"},
  };
  // Reading happens here and not while the table is built, so a failure is reported under its case
  // name. The lambdas hold references to user_fields and mode_fields, which must outlive this
  // loop.
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.read(), c.expected);
  }
}

TEST(MFRegisterKindsTest, SavedTextsOfEachKind) {
  MFCodificacaoGT gt;
  // Twelve characters are offered and ten kept: the K and L are dropped.
  gt.Set_Codificacao("ABCDEFGHIJKL", 12);
  EXPECT_EQ(OwnFields(&gt), "ABCDEFGHIJ|");
  MFContadorCTM ctm;
  ctm.Set_CTM(3);
  ctm.Set_CRO(4);
  EXPECT_EQ(OwnFields(&ctm), "3|4|");
  MFDadosECF ecf;
  // The size is an upper bound for the copy: with 15 given, it still ends at the terminator after
  // 7 characters.
  ecf.Set_Marca("VELQARA", 15);
  ecf.Set_Modelo("VQ7100RXSZ", 20);
  // Seven characters are allowed by the call, but the field keeps six, so the second hyphen is
  // lost as well.
  ecf.Set_Tipo("ECF-IF-X", 7);
  ecf.Set_Serial("VQ0123456789", 20);
  EXPECT_EQ(OwnFields(&ecf), "VELQARA|VQ7100RXSZ|ECF-IF|VQ0123456789|");
  MFDadosUsuario user;
  // One character too many for each of the three texts: UF keeps 2, SiglaMun and the flags keep 3.
  user.Set_UF("SPX", 3);
  user.Set_SiglaMun("ABCD", 4);
  user.Set_Flags("ABCD", 4);
  user.Set_CRO(2);
  // The three leading empty fields are texts never set; they are still written, so that the later
  // fields keep their positions.
  EXPECT_EQ(OwnFields(&user), "|||SP|ABC|0|2|ABC|");
  EXPECT_EQ(user.Get_CROSize(), 6);
  MFMoedas coin;
  coin.Set_Moeda("R$", 5);
  EXPECT_EQ(OwnFields(&coin), "R$|");
  // The size is 4 although only two characters are held, so it must not be taken for the length of
  // the text.
  EXPECT_EQ(coin.Get_MoedaSize(), 4);
  MFSoftwareBasico sb;
  sb.Set_VersaoSB("01.00.02", 8);
  EXPECT_EQ(OwnFields(&sb), "01.00.02|");
  EXPECT_EQ(sb.Get_VersaoSBsize(), 8);
  MFAliquotas rate;
  rate.Set_IndiceAliquota(2);
  rate.Set_Imposto(1);
  // Rates are saved with three decimals, whatever the value needs.
  rate.Set_ValorPercentual(18.0);
  EXPECT_EQ(OwnFields(&rate), "2|1|18.000|");
  MFMeioPagamento payment;
  payment.Set_Indice(3);
  // The name is cut to 15 characters, which drops the final TO.
  payment.Set_Nome("CARTAO DE CREDITO", 17);
  payment.Set_VinculacaoCCD(1);
  EXPECT_EQ(OwnFields(&payment), "3|CARTAO DE CREDI|1|");
  MFPriority priority;
  // Saved as an unsigned 32-bit number, so -1 becomes 4294967295.
  priority.SetPriority(-1);
  EXPECT_EQ(OwnFields(&priority), "4294967295|");
  MFHardware hardware;
  EXPECT_EQ(hardware.Get_Type(), MFHARDWARE);
  // Nothing has been set on this register: 2 and 0 are its values from construction.
  EXPECT_EQ(OwnFields(&hardware), "2|0|");
  MFCmbdTest test;
  // Flags are written in decimal: 0x2400 is 2 * 4096 + 4 * 256 = 9216.
  test.SetExtFlags(0x2400);
  EXPECT_EQ(OwnFields(&test), "9216|");
  MFFisco fisco;
  // Must come before the address is set; the 60 and 3600 in the expected text are the defaults
  // that remain.
  fisco.setDefaultValues();
  fisco.setUrlEnderecoEletronico("https://sefaz.example/rz");
  EXPECT_EQ(OwnFields(&fisco), "https://sefaz.example/rz|60|3600|");
}

TEST(MFRegisterKindsTest, SettersClampTheirValues) {
  MFAliquotas rate;
  // The lower bounds differ: a rate index starts at 1, while the tax and the payment index below
  // may be 0.
  rate.Set_IndiceAliquota(0);
  EXPECT_EQ(rate.Get_IndiceAliquota(), 1);
  rate.Set_Imposto(-3);
  EXPECT_EQ(rate.Get_Imposto(), 0);
  rate.Set_ValorPercentual(-1.5);
  EXPECT_EQ(rate.Get_ValorPercentual(), 0.0);
  MFMeioPagamento payment;
  payment.Set_Indice(-2);
  EXPECT_EQ(payment.Get_Indice(), 0);
  MFGuilhotina cutter;
  // Any nonzero setting tried here counts as on: 5 is stored as 1.
  cutter.SetPaperBackConfig(5);
  EXPECT_EQ(cutter.GetPaperBackConfig(), 1);
  cutter.SetPaperBackConfig(0);
  EXPECT_EQ(cutter.GetPaperBackConfig(), 0);
  MFDadosECF ecf;
  // A null source is accepted whatever size comes with it and leaves the field empty.
  ecf.Set_Marca(nullptr, 5);
  EXPECT_EQ(ecf.Get_MarcaSize(), 0);
  // A fixed-width source is read only up to the size given.
  const char unterminated[3] = {'A', 'B', 'C'};
  ecf.Set_Tipo(unterminated, 3);
  EXPECT_STREQ(ecf.Get_Tipo(), "ABC");
}

TEST(MFRegisterKindsTest, InterventionKeepsBothDaylightFlags) {
  MFIntervencoes written;
  written.Set_Tipo(MF_MIL);
  // The two times get different flags, 0 here and 1 for the intervention, so a flag that was
  // shared or swapped would fail the checks after reading.
  written.Set_dataMovimento(Seconds(1300000000), 0);
  written.Set_timeIntervencao(Seconds(1300003600), 1);
  written.Set_COO(55);
  written.Set_CRO(2);
  written.Set_CRZInt(9);
  written.Set_FlagPerdaMT(1);
  const std::string text = SavedRegisterText(&written);
  // The time follows the kind at once in this layout; a standard header would have the version
  // there.
  EXPECT_EQ(text.substr(0, 2), "5|");
  EXPECT_EQ(SplitFields(text)[10], "0");  // the version stands in field 10
  MFIntervencoes read;
  ReadRegisterFromText(&read, text);
  EXPECT_EQ(read.Get_Tipo(), MF_MIL);
  EXPECT_EQ(read.Get_dataMovimento().verao, 0);
  EXPECT_EQ(read.Get_timeIntervencao().timeStamp.Seconds(), 1300003600u);
  EXPECT_EQ(read.Get_timeIntervencao().verao, 1);
  EXPECT_EQ(read.Get_COO(), 55);
  EXPECT_EQ(read.Get_CRZInt(), 9);
  EXPECT_EQ(read.Get_FlagPerdaMT(), 1);
  // As with the header's calendar setters, a date that does not exist returns 0 and keeps the
  // time, but still replaces the flag, here 1 by 0.
  EXPECT_EQ(read.Set_timeIntervencao(31, 2, 2014, 0, 0, 0, 0), 0);
  EXPECT_EQ(read.Get_timeIntervencao().timeStamp.Seconds(), 1300003600u);
  EXPECT_EQ(read.Get_timeIntervencao().verao, 0);
}

TEST(MFRegisterKindsTest, PublicKeysAreWrittenAsBytesAndReadAsText) {
  MFPublicKeys written;
  // Marks first and last bytes of the arrays, so that a wrong length or a shifted start shows in
  // the hex text.
  written.m_public_keys.Doc_Key.Modulo[0] = 0x0A;
  written.m_public_keys.Doc_Key.Modulo[31] = 0xFF;
  written.m_public_keys.Doc_Key.Expoente[3] = 0x03;
  written.m_public_keys.File_Key.Modulo[127] = 0xC1;
  written.m_public_keys.File_Key.Expoente[0] = 0x01;
  const std::vector<std::string> fields = SplitFields(SavedRegisterText(&written));
  // Twelve header fields plus modulus and exponent of two keys.
  ASSERT_EQ(fields.size(), 16u);
  // Two hex digits a byte: 32 bytes give 64 characters here, and the 128 bytes of the file key
  // give 256.
  EXPECT_EQ(fields[12].size(), 64u);
  EXPECT_EQ(fields[12].substr(0, 2), "0A");
  EXPECT_EQ(fields[12].substr(62), "FF");
  EXPECT_EQ(fields[13], "00000003");
  EXPECT_EQ(fields[14].size(), 256u);
  EXPECT_EQ(fields[14].substr(254), "C1");
  EXPECT_EQ(fields[15], "01000000");

  MFPublicKeys read;
  ReadRegisterFromText(&read, SavedRegisterText(&written));
  // Reading does not turn the hex back into bytes: each array now holds the digits themselves as a
  // terminated string. A key that was read is therefore in another form than one that was set, and
  // cannot be compared with it byte by byte.
  const char* doc = reinterpret_cast<const char*>(read.m_public_keys.Doc_Key.Modulo);
  EXPECT_EQ(std::string(doc), fields[12]);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.m_public_keys.Doc_Key.Expoente)),
            "00000003");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.m_public_keys.File_Key.Modulo)),
            fields[14]);
  EXPECT_EQ(read.Clean_keys(), 1);
  EXPECT_EQ(read.m_public_keys.File_Key.Modulo[0], 0);
}

TEST(MFRegisterKindsTest, PublicKeysComeFromTheSignatureDevice) {
  velqara::SoftwareCryptoChip chip;
  MFPublicKeys keys;
  keys.m_public_keys.Doc_Key.Modulo[0] = 0x11;
  // A chip out of order exports nothing: the arrays stay as they were.
  chip.SetStatus(0);
  chip.SetResetWorks(false);
  EXPECT_EQ(keys.Set_Keys(), 0);
  EXPECT_EQ(keys.m_public_keys.Doc_Key.Modulo[0], 0x11);
  // Puts the chip back in order; the reset stays disabled, so the exports below rest on the status
  // alone.
  chip.SetStatus(7);
  RSA_KEY document;
  RSA_KEY file;
  // Exported directly as the reference values for what Set_Keys should have copied.
  ASSERT_EQ(CSignature::Export_Document_Key(&document), 1);
  ASSERT_EQ(CSignature::Export_File_Key(&file), 1);
  ASSERT_EQ(keys.Set_Keys(), 1);
  EXPECT_EQ(memcmp(keys.m_public_keys.Doc_Key.Modulo, document.Modulo, 32), 0);
  EXPECT_EQ(memcmp(keys.m_public_keys.Doc_Key.Expoente, document.Expoente, 4), 0);
  EXPECT_EQ(memcmp(keys.m_public_keys.File_Key.Modulo, file.Modulo, 128), 0);
  EXPECT_EQ(memcmp(keys.m_public_keys.File_Key.Expoente, file.Expoente, 4), 0);
  // The exponent bytes 00 01 00 01 are written in array order, which read as one number is 65537.
  EXPECT_EQ(SplitFields(SavedRegisterText(&keys))[15], "00010001");
}

TEST(MFRegisterKindsTest, ModeCausesAbove31BitsReadBackSaturated) {
  velqara::ScopedFixedClock clock(1400000000);
  ModeManagerDataStruct mode;
  // Clears the members the test does not name, since SetMode takes the whole structure.
  memset(&mode, 0, sizeof(mode));
  mode.m_Mode = MODE_MIL;
  // This is 2 to the power 31, one more than a signed 32-bit number holds; it reads back as
  // 2147483647, so bit 31 comes back as all the lower bits set.
  mode.m_Causes = 2147483648u;
  mode.m_ExtCauses = 0x2400;
  mode.m_Summer_Flag_Event = 1;
  MFMode written;
  written.SetMode(1, &mode);
  // No time was set by hand: SetMode stamps the register itself.
  EXPECT_NE(written.Get_timeStamp().timeStamp.Seconds(), 0u);
  MFMode read;
  ReadRegisterFromText(&read, SavedRegisterText(&written));
  int entering = 0;
  ModeManagerDataStruct back;
  read.GetMode(&entering, &back);
  EXPECT_EQ(entering, 1);
  EXPECT_EQ(back.m_Mode, MODE_MIL);
  EXPECT_EQ(back.m_Causes, 2147483647u);
  EXPECT_EQ(back.m_ExtCauses, 0x2400u);
  EXPECT_EQ(back.m_Summer_Flag_Event, 1);
}

// Every kind written through the store reads back its own fields; a text
// that ends after the header leaves them at 0 or empty.
TEST(MFRegisterKindsTest, EveryKindRoundTripsThroughTheStoreAndReadsShortTexts) {
  velqara::ScopedFixedClock clock(1400000000);
  velqara::RegisterStore store;
  ASSERT_TRUE(store.ready());

  MFCodificacaoGT gt;
  gt.Set_Codificacao("CODIFICADA", 10);
  MFContadorCTM ctm;
  ctm.Set_CTM(4);
  ctm.Set_CRO(5);
  MFDadosECF ecf;
  ecf.Set_Serial("SERIAL", 6);
  MFDadosUsuario user;
  user.Set_CNPJ("12345678000199", 14);
  user.Set_Flags("SNN", 3);
  MFFitaDetalhe reprint;
  reprint.Set_ulFirstCOO(10);
  reprint.Set_dataReimpressao(Seconds(1300000000), 1);
  MFIntervencoes intervention;
  intervention.Set_COO(8);
  MFMoedas coin;
  coin.Set_Moeda("R$", 2);
  MFSoftwareBasico sb;
  sb.Set_VersaoSB("01.00.02", 8);
  MFAliquotas rate;
  rate.Set_ValorPercentual(17.5);
  MFMeioPagamento payment;
  payment.Set_Nome("DINHEIRO", 8);
  MFPublicKeys keys;
  keys.m_public_keys.Doc_Key.Modulo[0] = 0xAB;
  ModeManagerDataStruct mode_record;
  memset(&mode_record, 0, sizeof(mode_record));
  mode_record.m_Mode = MODE_MIT;
  MFMode mode;
  mode.SetMode(0, &mode_record);
  MFFisco fisco;
  fisco.setDefaultValues();
  MFPriority priority;
  priority.SetPriority(2);
  MFGuilhotina cutter;
  cutter.SetPaperBackConfig(1);
  MFHardware hardware;
  hardware.setFlagMountedModem(MODEM_MOUNTED);
  MFCmbdTest test;
  test.SetExtFlags(128);

  // This array and read below run in parallel: entry i of both must be the same kind, or the store
  // would load one kind's fields into another.
  MFRegister* written[] = {&gt, &ctm, &ecf, &user, &reprint, &intervention,
                           &coin, &sb, &rate, &payment, &keys, &mode,
                           &fisco, &priority, &cutter, &hardware, &test};
  // Seventeen of the eighteen catalogue kinds; MFREDUCOESZ is the one left out, as the loop also
  // checks.
  ASSERT_EQ(sizeof(written) / sizeof(written[0]), 17u);

  MFCodificacaoGT gt2;
  MFContadorCTM ctm2;
  MFDadosECF ecf2;
  MFDadosUsuario user2;
  MFFitaDetalhe reprint2;
  MFIntervencoes intervention2;
  MFMoedas coin2;
  MFSoftwareBasico sb2;
  MFAliquotas rate2;
  MFMeioPagamento payment2;
  MFPublicKeys keys2;
  MFMode mode2;
  MFFisco fisco2;
  MFPriority priority2;
  MFGuilhotina cutter2;
  MFHardware hardware2;
  MFCmbdTest test2;
  MFRegister* read[] = {&gt2, &ctm2, &ecf2, &user2, &reprint2, &intervention2,
                        &coin2, &sb2, &rate2, &payment2, &keys2, &mode2,
                        &fisco2, &priority2, &cutter2, &hardware2, &test2};

  for (size_t i = 0; i < 17; ++i) {
    SCOPED_TRACE(written[i]->Get_Type());
    EXPECT_NE(written[i]->Get_Type(), MFREDUCOESZ);
    // No version was set on these registers, so a new one must already carry the catalogue's
    // current version.
    EXPECT_EQ(written[i]->Get_Versao(), MFRegisterVersion(written[i]->Get_Type()));
    // The two calls are judged by different results, 1 from Store and 0 from Load. Either failing
    // ends the test, since the checks after the loop rely on loaded registers.
    ASSERT_EQ(store.Store(written[i]), 1);
    ASSERT_EQ(store.Load(read[i], 0), 0);
    if (written[i] == &keys) continue;  // read back as text, shown above
    EXPECT_EQ(SavedRegisterText(read[i]), SavedRegisterText(written[i]));
  }
  // The byte 0xAB was stored as the text AB, so its two digits fill the first two elements.
  EXPECT_EQ(keys2.m_public_keys.Doc_Key.Modulo[0], 'A');
  EXPECT_EQ(keys2.m_public_keys.Doc_Key.Modulo[1], 'B');
  EXPECT_STREQ(gt2.Get_Codificacao(), "CODIFICADA");
  EXPECT_EQ(reprint2.Get_dataReimpressao().timeStamp.Seconds(), 1300000000u);
  EXPECT_DOUBLE_EQ(rate2.Get_ValorPercentual(), 17.5);

  // Only the header: own fields read as 0 or empty.
  for (size_t i = 0; i < 17; ++i) {
    SCOPED_TRACE(written[i]->Get_Type());
    const std::vector<std::string> fields = SplitFields(SavedRegisterText(written[i]));
    std::string header;
    for (int f = 0; f < MF_REGISTER_HEADER_FIELDS; ++f) header += fields[f] + "|";
    ReadRegisterFromText(read[i], header);
  }
  EXPECT_STREQ(gt2.Get_Codificacao(), "");
  EXPECT_EQ(ctm2.Get_CRO(), 0);
  EXPECT_STREQ(user2.Get_CNPJ(), "");
  // Empty, not AAA: the header says version 1, and the default flags apply to version 0 only.
  EXPECT_STREQ(user2.Get_Flags(), "");
  EXPECT_EQ(reprint2.Get_ulFirstCOO(), 0);
  EXPECT_STREQ(payment2.Get_Nome(), "");
  EXPECT_EQ(keys2.m_public_keys.Doc_Key.Modulo[0], 0);
  EXPECT_STREQ(fisco2.getUrlEnderecoEletronico(), "");
  EXPECT_EQ(fisco2.getTimeoutToSendRtdSecs(), 0);
  EXPECT_EQ(hardware2.getFlagMountedModem(), MODEM_NOT_MOUNTED);
  EXPECT_EQ(test2.GetExtFlags(), 0u);
}

TEST(MFRegisterKindsTest, AddressOfTheTaxAuthorityKeeps1024Characters) {
  MFFisco fisco;
  // Longer than the limit by 476 characters; the surplus is dropped without an error, and the 1024
  // kept must survive saving and reading.
  const std::string address(1500, 'u');
  fisco.setUrlEnderecoEletronico(address.c_str());
  EXPECT_EQ(strlen(fisco.getUrlEnderecoEletronico()), 1024u);
  MFFisco read;
  ReadRegisterFromText(&read, SavedRegisterText(&fisco));
  EXPECT_EQ(std::string(read.getUrlEnderecoEletronico()), address.substr(0, 1024));
}

}  // namespace
