// The pre-execution checks of the programming commands, as one table of
// cases, and of the signed taxpayer and quota authorisations.
#include <string.h>

#include <array>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "commands/fiscal_commands.h"
#include "fiscal_check_fixture.h"
#include "foundation/clock.h"
#include "modes/mode_record.h"
#include "platform/host/host_env.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/services/signature.h"

namespace {

using velqara::SoftwareCryptoChip;

// A command allowed in the modes given, as its parameter check leaves it.
template <class Cmd>
struct AllowedIn : Cmd {
  // The base class depends on the template parameter, so its member is reached through this->.
  // Setting the mask here lets a test go straight to the check.
  explicit AllowedIn(int modes) { this->m_iMode = modes; }
};

// The modes are combined as bits, so one mask can allow both.
constexpr int kMoAndMil = MODE_MO | MODE_MIL;

// The bench in `mode`, with the clock at noon.
struct ModeBench {
  // The clock is fixed and the mode record copied before the bench is built, because the members
  // are declared in that order. The mode is set last, so nothing done while the bench is built can
  // replace it. The destructor puts the copy back, since the record is global and outlives the
  // test.
  explicit ModeBench(int mode) : clock(4, 3, 2024, 12, 0, 0), saved(ModeManagerRecord()) {
    ModeManagerRecord().m_Mode = static_cast<EFiscalMode>(mode);
  }
  ~ModeBench() { ModeManagerRecord() = saved; }
  velqara::ScopedFixedClock clock;
  ModeManagerDataStruct saved;
  CheckBench bench;
};

// Builds the command with its mode mask in place and returns the outcome, so a table row gives
// only the values that matter to it.
CheckOutcome Rate(CheckBench& b, int mode_mask, EImposto tax, int index, int value) {
  AllowedIn<CmdInsereAliquota> rate(mode_mask);
  rate.m_eImposto = tax;
  rate.m_iIndice = index;
  rate.m_nValorPercentual = value;
  return b.Check(rate);
}

CheckOutcome Payment(CheckBench& b, int index, const char* name, std::string* kept = nullptr) {
  AllowedIn<CmdInsereMeiosPagamento> method(kMoAndMil);
  method.m_iIndice = index;
  // Copies at most the size of the field and adds no closing zero, so a name of 16 characters
  // fills it to the last byte.
  memcpy(method.m_cNome, name, std::min(strlen(name), sizeof(method.m_cNome)));
  CheckOutcome outcome = b.Check(method);
  // Read after the check, because the check may shorten the name in the command. The bound of 16
  // stops the search for a closing zero at the end of the field.
  if (kept != nullptr) kept->assign(method.m_cNome, strnlen(method.m_cNome, 16));
  return outcome;
}

TEST(ProgrammingCheckTest, Table) {
  using Step = std::function<CheckOutcome(CheckBench&)>;
  struct Case {
    const char* name;
    int mode;
    // Takes the bench so that a row can first change it, by a sale, an open receipt or emptied
    // data, before it checks its command.
    Step step;
    CheckOutcome outcome;
  } cases[] = {
      // Tax rates: T01 and T02 (ICMS) and S03 (ISSQN) are programmed.
      {"rate over a programmed ICMS rate in MO", MODE_MO,
       [](CheckBench& b) { return Rate(b, kMoAndMil, ICMS, 1, 1200); },
       Refused(ERR_PRG_IALIQ_ICMS_JA_EXISTE)},
      {"rate over a programmed ISSQN rate in MO", MODE_MO,
       [](CheckBench& b) { return Rate(b, kMoAndMil, ISSQN, 3, 200); },
       Refused(ERR_PRG_IALIQ_ISSQN_JA_EXISTE)},
      {"rate over a programmed rate in an intervention", MODE_MIL,
       [](CheckBench& b) { return Rate(b, kMoAndMil, ICMS, 1, 1200); }, Accepted()},
      {"rate over an ICMS totalizer with sales", MODE_MIL,
       [](CheckBench& b) {
         // The row above accepts the same rate in the same mode, so the sale alone makes the
         // difference.
         b.SellAndClose();
         return Rate(b, kMoAndMil, ICMS, 1, 1200);
       },
       Refused(ERR_PRG_IALIQ_ICMS_JA_EXISTE)},
      {"new rate in MO", MODE_MO, [](CheckBench& b) { return Rate(b, kMoAndMil, ICMS, 5, 1200); },
       Accepted()},
      {"negative rate", MODE_MO, [](CheckBench& b) { return Rate(b, kMoAndMil, ICMS, 5, -1); },
       Refused(ERR_PAR_INVALIDO)},
      {"ISSQN rate without IM", MODE_MO,
       [](CheckBench& b) {
         // Empties the taxpayer's data first. Rate 5 is not programmed yet and 200 is a value in
         // range, so the missing registration is what refuses.
         b.model()->GetDadosContribuinte()->Init();
         return Rate(b, kMoAndMil, ISSQN, 5, 200);
       },
       Refused(ERR_INT_MF_SEM_CNPJ_IE_IM)},
      {"rate with a document open", MODE_MO,
       [](CheckBench& b) {
         // The same rate 5 at 1200 is accepted in MO while no document is open.
         b.OpenReceipt();
         return Rate(b, kMoAndMil, ICMS, 5, 1200);
       },
       Refused(ERR_CF_CF_ABERTO)},
      // State codes of the rates.
      {"state code in lower case", MODE_MO,
       [](CheckBench& b) {
         AllowedIn<CmdProgramaUFAliquota> uf(kMoAndMil);
         uf.m_iIndice = 1;
         strcpy(uf.m_cUFAliquota, "sp");
         CheckOutcome outcome = b.Check(uf);
         // The check rewrites the command's own field, so it has to be looked at here, before the
         // command goes out of scope.
         EXPECT_STREQ("SP", uf.m_cUFAliquota);
         return outcome;
       },
       Accepted()},
      {"state code with a digit", MODE_MO,
       [](CheckBench& b) {
         AllowedIn<CmdProgramaUFAliquota> uf(kMoAndMil);
         uf.m_iIndice = 1;
         strcpy(uf.m_cUFAliquota, "S1");
         return b.Check(uf);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"state code of a rate not programmed", MODE_MO,
       [](CheckBench& b) {
         AllowedIn<CmdProgramaUFAliquota> uf(kMoAndMil);
         // The code is well formed, but only rates 1, 2 and 3 are programmed, so 9 has nothing to
         // attach it to.
         uf.m_iIndice = 9;
         strcpy(uf.m_cUFAliquota, "RJ");
         return b.Check(uf);
       },
       Refused(ERR_TOT_NAO_PROGRAMADO)},
      // Substitution, exempt and non-incidence totalizers.
      {"enabling ICMS totalizers without IE", MODE_MO,
       [](CheckBench& b) {
         b.model()->GetDadosContribuinte()->Init();
         CmdHabilitaTotalizadores enable;
         // A field of -1 is left out of the request. With the three ISSQN fields set aside the
         // command asks only for ICMS totalizers, which need the IE that Init has just removed.
         enable.m_iSubstTributariaISSQN = enable.m_iIsentoISSQN = enable.m_iNaoIncidenciaISSQN = -1;
         return b.Check(enable);
       },
       Refused(ERR_INT_MF_SEM_CNPJ_IE_IM)},
      {"disabling only ISSQN totalizers without IE", MODE_MO,
       [](CheckBench& b) {
         OwnModel own;
         b.model()->GetDadosContribuinte()->Init();
         // Registers the CNPJ and the IM but leaves the IE empty. It must follow Init, which would
         // otherwise wipe it. As the ICMS fields below are -1, the missing IE does not matter.
         b.fdc()->ProgramaCnpjIeIm("11222333000181", "", "12345678", "SP", "");
         CmdDesabilitaTotalizadores disable;
         disable.m_iSubstTributariaICMS = disable.m_iIsentoICMS = disable.m_iNaoIncidenciaICMS = -1;
         return b.Check(disable);
       },
       Accepted()},
      // Payment methods: 1 "Dinheiro" and 2 "Cartao" are programmed.
      {"DINHEIRO", MODE_MO, [](CheckBench& b) { return Payment(b, 3, "DINHEIRO"); },
       Refused(ERR_PAR_INVALIDO)},
      {"dinheiro", MODE_MO, [](CheckBench& b) { return Payment(b, 3, "dinheiro"); },
       Refused(ERR_PAR_INVALIDO)},
      {"an existing name in another case", MODE_MO,
       [](CheckBench& b) { return Payment(b, 3, "CARTAO"); }, Refused(ERR_PAR_INVALIDO)},
      {"three letters", MODE_MO, [](CheckBench& b) { return Payment(b, 3, "TEF"); },
       Refused(ERR_PAR_INVALIDO)},
      {"four letters", MODE_MO, [](CheckBench& b) { return Payment(b, 3, "VALE"); }, Accepted()},
      {"a programmed method in MO", MODE_MO, [](CheckBench& b) { return Payment(b, 2, "VALE"); },
       Refused(ERR_PRG_IMP_JA_EXISTE)},
      {"method 1 outside MO", MODE_MIL, [](CheckBench& b) { return Payment(b, 1, "VALE"); },
       Refused(ERR_PRG_IMP_JA_EXISTE)},
      {"a name filling its field is cut to 15", MODE_MO,
       [](CheckBench& b) {
         std::string kept;
         CheckOutcome outcome = Payment(b, 3, "ABCDEFGHIJKLMNOP", &kept);
         // The sixteenth letter gives way to a closing zero, and the name is accepted in its
         // shortened form rather than refused.
         EXPECT_EQ("ABCDEFGHIJKLMNO", kept);
         return outcome;
       },
       Accepted()},
      // GT coding, serial number, CF-e defaults, header.
      {"GT coding", MODE_MO,
       [](CheckBench& b) {
         CmdProgramaCodificacaoGT gt;
         gt.SetCmdVersion(1);
         // Ten characters, all different, are what version 1 accepts.
         memcpy(gt.m_cCodificacaoGT, "ABCDEFGHIJ", 10);
         return b.Check(gt);
       },
       Accepted()},
      {"GT coding with a repeated character", MODE_MO,
       [](CheckBench& b) {
         CmdProgramaCodificacaoGT gt;
         gt.SetCmdVersion(1);
         // The A of the first place comes back in the tenth, so a repeat is found even between the
         // two ends.
         memcpy(gt.m_cCodificacaoGT, "ABCDEFGHIA", 10);
         return b.Check(gt);
       },
       Refused(ERR_PAR_INVALIDO)},
      {"GT coding once programmed", MODE_MO,
       [](CheckBench& b) {
         OwnModel own;
         // A coding is stored first. The new one below has ten different characters, so only the
         // earlier programming can refuse it.
         b.fdc()->CodificacaoGT_SetCodificacaoGT("ABCDEFGHIJ", 10);
         CmdProgramaCodificacaoGT gt;
         gt.SetCmdVersion(1);
         memcpy(gt.m_cCodificacaoGT, "KLMNOPQRST", 10);
         return b.Check(gt);
       },
       Refused(ERR_CODIFICACAOGT_JA_PROGR)},
      {"GT coding of version 2", MODE_MO,
       [](CheckBench& b) {
         CmdProgramaCodificacaoGT gt;
         // The ten characters are those accepted under version 1, so the version alone decides.
         gt.SetCmdVersion(2);
         memcpy(gt.m_cCodificacaoGT, "ABCDEFGHIJ", 10);
         return b.Check(gt);
       },
       Refused(ERR_UNKNOWN)},
      {"serial number already programmed", MODE_MPF,
       [](CheckBench& b) {
         // The bench's printer already carries a serial number, so the command is refused without
         // a value being set in it.
         CmdProgramaNrSerie serial;
         return b.Check(serial);
       },
       Refused(ERR_PRG_MAX_QTDE)},
      {"serial number", MODE_MPF,
       [](CheckBench& b) {
         // Init takes the bench's serial number away, which is what lets the same command pass.
         b.model()->GetDadosECF()->Init();
         CmdProgramaNrSerie serial;
         return b.Check(serial);
       },
       Accepted()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a bench of its own, in the row's mode, before its step runs.
    ModeBench m(c.mode);
    EXPECT_EQ(c.outcome, c.step(m.bench));
  }
}

TEST(ProgrammingCheckTest, CfeDefaultsAndHeaderFields) {
  CheckBench bench;
  // Each refused row below changes one argument of the first accepted row, so a failure points to
  // a single field. The two accepted rows also show which values pass: a CST of 0 or 90, for
  // example, but not 10.
  auto defaults = [](int crt, int issqn, int orig, int cst, int csosn, int natop, int incfisc) {
    CmdProgramaDefaultCFe d;
    d.m_iCRT = crt;
    d.m_iCRegTribIssqn = issqn;
    d.m_iOrig = orig;
    d.m_iCSTICMS = cst;
    d.m_iCSOSN = csosn;
    d.m_iCNatOp = natop;
    d.m_iIndIncFisc = incfisc;
    return d;
  };
  struct Case {
    CmdProgramaDefaultCFe d;
    bool valid;
  } cases[] = {
      {defaults(1, 1, 0, 0, 102, 1, 1), true},   {defaults(3, 5, 2, 90, 900, 8, 2), true},
      {defaults(2, 1, 0, 0, 102, 1, 1), false},  {defaults(1, 6, 0, 0, 102, 1, 1), false},
      {defaults(1, 1, 3, 0, 102, 1, 1), false},  {defaults(1, 1, 0, 10, 102, 1, 1), false},
      {defaults(1, 1, 0, 0, 101, 1, 1), false},  {defaults(1, 1, 0, 0, 102, 9, 1), false},
      {defaults(1, 1, 0, 0, 102, 1, 3), false},
  };
  for (Case& c : cases) {
    EXPECT_EQ(c.valid ? Accepted() : Refused(ERR_PAR_INVALIDO), bench.Check(c.d));
  }
  // Both loops run one step past each end of the valid range: 4 commands by 5 types make 20 pairs,
  // of which 2 by 3, that is 6, are accepted.
  for (int command = -1; command <= 2; ++command) {
    for (int type = -1; type <= 3; ++type) {
      CmdProgramaCabecalho header;
      header.m_iCommand = command;
      header.m_iTipoCabecalho = type;
      bool valid = command >= 0 && command <= 1 && type >= 0 && type <= 2;
      EXPECT_EQ(valid ? Accepted() : Refused(ERR_PAR_INVALIDO), bench.Check(header))
          << command << " " << type;
    }
  }
}

using Block = std::array<unsigned char, 128>;

// Places the serial in bytes 0 to 19, the count in 20 to 28, the start in 29 to 42 and the end in
// 43 to 56, and leaves the rest zero. The count needs 9 characters and each time 14, because those
// lengths are fixed. The serial is copied by its own length and needs 20, or a gap of zeros stays
// before the count.
Block QuotaMessage(const char* serial, const char* quota, const char* start, const char* end) {
  Block b = {};
  memcpy(&b[0], serial, strlen(serial));
  memcpy(&b[20], quota, 9);
  memcpy(&b[29], start, 14);
  memcpy(&b[43], end, 14);
  return b;
}

TEST(ProgrammingCheckTest, TheAuthoritysQuotaWindowAndCount) {
  SoftwareCryptoChip chip;
  // The authority's key has to be programmed before the checks, and index 0 is also the one
  // AuthoritySign uses below. A failure ends the test here, since the accepted rows could not pass
  // without the key.
  std::string mod = SoftwareCryptoChip::AuthorityModulusHex(0);
  std::string exp = SoftwareCryptoChip::AuthorityExponentHex(0);
  ASSERT_EQ(0, CSignature::Program_Fisco_Key(mod.c_str(), 256, exp.c_str(),
                                             static_cast<unsigned>(exp.size())));
  const char kSerial[] = "VQ012345678901234567";
  struct Case {
    const char* name;
    const char* count;
    // The digits run day, month, year, hour, minute, second. Both ends belong to the window: with
    // the clock at noon on 4 March 2024, an end or a start of exactly 120000 is accepted, while an
    // end of 115959 or a start of 120001 is refused.
    const char* start;
    const char* end;
    // When true, the maker's key signs in place of the authority's. That row's window is open at
    // noon, so the key alone brings the refusal.
    bool maker;
    CheckOutcome outcome;
  } cases[] = {
      {"ends at noon", "000000100", "01032024000000", "04032024120000", false, Accepted()},
      {"starts at noon", "000000100", "04032024120000", "31122024000000", false, Accepted()},
      {"ended a second ago", "000000100", "01032024000000", "04032024115959", false,
       Refused(ERR_PAR_INVALIDO)},
      {"starts a second ahead", "000000100", "04032024120001", "31122024000000", false,
       Refused(ERR_PAR_INVALIDO)},
      {"COO 999 999 999", "999999999", "01032024000000", "31122024000000", false, Accepted()},
      {"not the authority's", "000000100", "01032024000000", "31122024000000", true,
       Refused(ERR_ASSINATURA_ARQUIVO)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModeBench m(MODE_MO);
    Block block = QuotaMessage(kSerial, c.count, c.start, c.end);
    std::string hex = c.maker ? SoftwareCryptoChip::MakerSign(block.data())
                              : SoftwareCryptoChip::AuthoritySign(0, block.data());
    CmdProgramaQtDocAutorizados quota;
    // The signature has two hex characters for each of the block's 128 bytes; all 256 are copied
    // and no closing zero is added.
    memcpy(quota.m_cParametrosEnc, hex.data(), 256);
    EXPECT_EQ(c.outcome, m.bench.Check(quota));
  }
}

TEST(ProgrammingCheckTest, ATaxpayerChangeNeedsTheMakersAuthorisation) {
  // Without a chip nothing opens: the change is refused with its detail.
  ModeBench m(MODE_MIL);
  CmdProgramaCNPJ_IE_IM change;
  strcpy(change.m_cCNPJ, "11222333000181");
  // Fills the field with the character 0, not with zero bytes, so the check meets 256 digits
  // rather than an empty signature.
  memset(change.m_cAssinaturaDigital, '0', 256);
  EXPECT_EQ(Refused(ERR_PAR_INVALIDO, ERR_ASSINATURA_PROGRAMAR_CNPJ_IE_IM), m.bench.Check(change));
}

}  // namespace
