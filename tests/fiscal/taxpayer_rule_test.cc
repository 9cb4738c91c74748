// The taxpayer registration rules judged over a real controller: one table
// of (mode, current flags, proposal) -> (new flags, result, detail), the
// mode a replay infers from the stored flags, and the replayed
// registration command with its flags and fixed totalizers.

#include <string.h>

#include <string>

#include "fiscal/rule_programa_cnpj_ie_im.h"
#include "fiscal_effects_fixture.h"
#include "fiscaldata/dados_contribuinte.h"
#include "gtest/gtest.h"

namespace {

constexpr const char* kCnpj = "11222333000181";
constexpr const char* kCnpj2 = "99888777000166";
constexpr const char* kIe = "123456789";
constexpr const char* kIe2 = "987654321";
constexpr const char* kIm = "5550001";
constexpr const char* kIm2 = "5550002";

// One row of the table. Each flag string has one character per registration, in the order CNPJ,
// IE, IM: '@' stands for a registration not programmed, and the letter moves from 'A' to 'B' when
// a programmed value changes.
struct RuleCase {
  const char* name;
  EFiscalMode mode;
  const char* current_flags;  // nullptr: nothing programmed
  const char* proposal[3];     // CNPJ, IE, IM ("" empty)
  const char* new_flags;
  int result;
  EErrorType detail;
};

class TaxpayerRuleTest : public FiscalEffectsTest {
 protected:
  // The current record: the first values of each registration, with the
  // given flags (a registration whose flag is '@' stays empty).
  void Program(const char* flags) {
    OwnModel own;
    // The CNPJ is stored whatever flags[0] says, so a row starting from "BAA" has kCnpj as its
    // current value, and a proposal of kCnpj there counts as unchanged.
    fdc_.ProgramaCnpjIeIm(kCnpj, flags[1] != '@' ? kIe : "", flags[2] != '@' ? kIm : "", "SP",
                          flags);
  }

  // Reads the flags back from a copy of the stored record, cut to exactly three characters.
  std::string Flags() {
    DadosContribuinte record;
    fdc_.DadosContribuinte_Get(&record);
    return std::string(record.getFlag(), 3);
  }
};

TEST_F(TaxpayerRuleTest, JudgesEachProposalAsTheTableSays) {
  // In MIL the IE and IM may change together, but a CNPJ change must come alone, and once the CNPJ
  // flag is 'B' a programmed IE can no longer change, though a missing IM can still be added. A
  // refused MIL row leaves the flags as they were, while the refused first registration with only
  // a CNPJ still ends with "A@@". An unchanged proposal is refused too, with ERR_UNKNOWN as its
  // detail.
  const RuleCase cases[] = {
      {"first, CNPJ and IM", MODE_MNI, nullptr, {kCnpj, "", kIm}, "A@A", 1, ERR_UNKNOWN},
      {"first, CNPJ only", MODE_MNI, nullptr, {kCnpj, "", ""}, "A@@", 0,
       ERR_FALTA_UMA_DAS_INSCRICOES},
      {"first, no CNPJ", MODE_MNI, nullptr, {"", kIe, ""}, "@A@", 0, ERR_FALTA_UMA_DAS_INSCRICOES},
      {"IE changed", MODE_MIL, "AAA", {kCnpj, kIe2, kIm}, "ABA", 1, ERR_UNKNOWN},
      {"IM changed", MODE_MIL, "AAA", {kCnpj, kIe, kIm2}, "AAB", 1, ERR_UNKNOWN},
      {"IE and IM changed", MODE_MIL, "AAA", {kCnpj, kIe2, kIm2}, "ABB", 1, ERR_UNKNOWN},
      {"CNPJ changed", MODE_MIL, "AAA", {kCnpj2, kIe, kIm}, "BAA", 1, ERR_UNKNOWN},
      {"CNPJ and IE changed", MODE_MIL, "AAA", {kCnpj2, kIe2, kIm}, "AAA", 0,
       ERR_NAO_PERMITIDA_ALTERACAO_USUARIO},
      {"after a CNPJ change", MODE_MIL, "BAA", {kCnpj, kIe2, kIm}, "BAA", 0,
       ERR_NAO_PERMITIDA_ALTERACAO_USUARIO},
      {"IM added", MODE_MIL, "AA@", {kCnpj, kIe, kIm}, "AAA", 1, ERR_UNKNOWN},
      {"IM added after a CNPJ change", MODE_MIL, "BA@", {kCnpj, kIe, kIm}, "BAA", 1, ERR_UNKNOWN},
      {"IM added with the IE changed", MODE_MIL, "BA@", {kCnpj, kIe2, kIm}, "BA@", 0,
       ERR_NAO_PERMITIDA_ALTERACAO_USUARIO},
      {"IE added", MODE_MIL, "A@A", {kCnpj, kIe, kIm}, "AAA", 1, ERR_UNKNOWN},
      {"CNPJ changed without IE", MODE_MIL, "A@A", {kCnpj2, "", kIm}, "A@A", 0,
       ERR_NAO_PERMITIDA_ALTERACAO_USUARIO},
      {"programmed IE erased", MODE_MIL, "AAA", {kCnpj, "", kIm}, "AAA", 0,
       ERR_FALTA_UMA_DAS_INSCRICOES},
      {"nothing changed", MODE_MIL, "AAA", {kCnpj, kIe, kIm}, "AAA", 0, ERR_UNKNOWN},
      {"no CNPJ in MIL", MODE_MIL, "AAA", {"", kIe, kIm}, "AAA", 0, ERR_FALTA_UMA_DAS_INSCRICOES},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous row programmed, so that a row with null flags starts from an empty
    // record.
    model_->GetDadosContribuinte()->Init();
    if (c.current_flags != nullptr) Program(c.current_flags);
    const std::string before = Flags();
    char flags[4] = {};
    // The rule gets this buffer, not the stored record, and its new flags are read from here after
    // the check; the fourth byte stays zero as terminator.
    memcpy(flags, before.c_str(), 3);
    DadosContribuinte proposal(c.proposal[0], c.proposal[1], c.proposal[2], "SP", flags);
    RuleProgramaCNPJ_IE_IM rule(&proposal, flags, &fdc_, c.mode);
    EXPECT_EQ(c.result, rule.CheckCnpjIeIm());
    EXPECT_EQ(std::string(c.new_flags), std::string(flags, 3));
    EXPECT_EQ(c.detail, rule.getErrorTypeDetailed());
  }
}

// MODE_MPF makes the rule choose the mode itself: "@@@" gives MODE_MNI and "AA@" gives MODE_MIL. A
// mode of MODE_MIL passed in is kept, even with "@@@".
TEST_F(TaxpayerRuleTest, AReplayInfersTheModeFromTheStoredFlags) {
  char flags[4] = "@@@";
  DadosContribuinte first(kCnpj, kIe, "", "SP", flags);
  EXPECT_EQ(MODE_MNI, RuleProgramaCNPJ_IE_IM(&first, flags, &fdc_, MODE_MPF).getFiscalMode());
  char stored[4] = "AA@";
  DadosContribuinte later(kCnpj, kIe, "", "SP", stored);
  EXPECT_EQ(MODE_MIL, RuleProgramaCNPJ_IE_IM(&later, stored, &fdc_, MODE_MPF).getFiscalMode());
  EXPECT_EQ(MODE_MIL, RuleProgramaCNPJ_IE_IM(&first, flags, &fdc_, MODE_MIL).getFiscalMode());
}

class TaxpayerReplayTest : public TaxpayerRuleTest {
 protected:
  // Runs a whole registration command instead of the bare rule. The strings are copied without a
  // length check, so they must fit the command's fields.
  BOOL Register(const char* cnpj, const char* ie, const char* im) {
    CmdProgramaCNPJ_IE_IM command;
    strcpy(command.m_cCNPJ, cnpj);
    strcpy(command.m_cIE, ie);
    strcpy(command.m_cIM, im);
    strcpy(command.m_cUF, "SP");
    command.m_iHabilitaImpressaoDocumentos = 0;
    return Run(command, At(9));
  }
  bool IcmsEnabled(int index) { return fdc_.Totalizador_GetICMS_NaoTributados_Programado(index); }
  bool IssqnEnabled(int index) {
    return fdc_.Totalizador_GetISSQN_NaoTributados_Programado(index);
  }
};

TEST_F(TaxpayerReplayTest, AFirstRegistrationEnablesTheTotalizersOfTheRegistrationsGiven) {
  model_->GetDadosContribuinte()->Init();
  ASSERT_EQ(1, Register(kCnpj, kIe, ""));
  EXPECT_EQ("AA@", Flags());
  EXPECT_EQ(1, fdc_.DadosContribuinte_GetIEProgramado());
  // Only the IE was given, so the ICMS totalizers are on and the ISSQN ones, which go with the IM,
  // stay off.
  for (int index : {30, 33, 36}) {
    EXPECT_TRUE(IcmsEnabled(index)) << index;
    EXPECT_FALSE(IssqnEnabled(index)) << index;
  }
  EXPECT_EQ(0, fdc_.Ext_GetImpressaoDocumentos());
}

TEST_F(TaxpayerReplayTest, ReplayedReprogrammingKeepsOrAdvancesTheFlagsAsThePrinterDid) {
  model_->GetDadosContribuinte()->Init();
  ASSERT_EQ(1, Register(kCnpj, kIe, kIm));
  ASSERT_EQ("AAA", Flags());
  // The same data again: the rule's table refuses an unchanged proposal, yet the replayed command
  // answers 1 and the flags stay "AAA".
  ASSERT_EQ(1, Register(kCnpj, kIe, kIm));
  EXPECT_EQ("AAA", Flags());
  ASSERT_EQ(1, Register(kCnpj, kIe2, kIm));
  EXPECT_EQ("ABA", Flags());
  char ie[32] = {};
  EXPECT_STREQ(kIe2, fdc_.DadosContribuinte_GetIE(ie, sizeof(ie)));
  // Here the registrations include an IM, so the ISSQN totalizers are enabled as well.
  for (int index : {30, 33, 36}) EXPECT_TRUE(IssqnEnabled(index)) << index;
}

// The reference is the current COO plus the quota, capped at 999999999: 100 + 10 gives 110, while
// 999999995 + 10 would pass the cap, so only 4 are inserted. A quota of 999999999 or more counts
// as unlimited and is marked by 0 inserted with the reference at the cap.
TEST_F(TaxpayerReplayTest, QuotaCountersStopAtTheLimitAndTheUnlimitedQuotaIsMarked) {
  OwnModel own;
  struct {
    int coo;
    int quota;
    int inserted;
    int reference;
  } cases[] = {
      {100, 10, 10, 110},
      {999999995, 10, 4, 999999999},
      {100, 999999999, 0, 999999999},
      {100, 2000000000, 0, 999999999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quota);
    fdc_.Contador_Set(COUNTER_COO, c.coo);
    CmdProgramaQtDocAutorizados command;
    command.m_iCOO = c.quota;
    ASSERT_EQ(1, Run(command, At(9)));
    EXPECT_EQ(c.inserted, Counter(COUNTER_COO_INSERIDOS));
    EXPECT_EQ(c.reference, Counter(COUNTER_COO_RESTANTES_REF));
    // Programming a quota does not by itself report the maximum as reached, not even when the
    // reference sits at the cap.
    EXPECT_EQ(0, fdc_.Contador_QtMaximaDocAtingida());
  }
}

}  // namespace
