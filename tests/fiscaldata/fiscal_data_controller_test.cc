// The controller's operation families on a model of the test's own:
// totalizers, counters and the document quota, fiscal day, management-report
// types and the identification and configuration records.

#include <cstring>
#include <memory>
#include <string>

#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/rtc_seconds.h"
#include "gtest/gtest.h"

namespace {

// Financial takes its amount in hundredths of a cent, hence the factor: Reais(1001) passes 100100
// and stands for 10,01. The argument is cents, not whole reais. The product is computed in int, so
// an argument above 21474836 would overflow before Financial sees it.
Financial Reais(int cents) { return Financial(cents * 100); }

using velqara_test::At;

class ControllerTest : public ::testing::Test {
 protected:
  // The forced Init(1) sets the model up whatever marker its memory holds, and must come before
  // the controller is bound to it. The controller works on this instance while model_ owns it;
  // since fdc_ is declared later it is destroyed first, so it does not outlive the model.
  ControllerTest() : model_(new FiscalDataModel) {
    model_->Init(1);
    fdc_.Init(model_.get());
  }
  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController fdc_;
};

// ---- Totalizers ----

TEST_F(ControllerTest, ResolveTotIndexTable) {
  const struct {
    const char* tipo;
    int number;
    int expected;
  } cases[] = {
      {"F", 2, 31},  {"FS", 2, 31}, {"I", 1, 33}, {"IS", 1, 33},
      {"N", 3, 38},  {"NS", 1, 36}, {"FX", 1, -1}, {"FI", 2, -1},
      {"I", 4, -1},  {"F", 0, -1},  {"T", 0, -1}, {"T", 39, -1},
      {"T", 38, 37}, {"T", 1, 0},   {"S", 5, 4},  {"SS", 5, 4},
      {"X", 1, -1},  {"", 1, -1},
  };
  for (const auto& c : cases) {
    // The index must not depend on the base argument, so each row is resolved for both values.
    for (int base = 0; base < 2; ++base) {
      EXPECT_EQ(c.expected, fdc_.ResolveTotIndex(base, c.tipo, c.number))
          << c.tipo << c.number << " base " << base;
    }
  }
}

TEST_F(ControllerTest, ResolveBaseImpostoIndexTable) {
  const struct {
    const char* tipo;
    int number;
    int expected;
  } cases[] = {
      {"IS", 3, 1}, {"S", 30, 1}, {"FS", 1, 1}, {"NS", 2, 1},
      {"IS", 4, 0}, {"S", 31, 0}, {"N", 2, 0},  {"T", 5, 0},
      {"F", 1, 0},  {"X", 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, fdc_.ResolveBaseImpostoIndex(c.tipo, c.number))
        << c.tipo << c.number;
  }
}

TEST_F(ControllerTest, ConsolidationMovesTheMovementIntoTheStartValue) {
  OwnModel own;
  BaseContabil* fiscal = model_->GetBaseContabil(BC_IND_FISCAL);
  // The grand total starts at 1000,00. The two sales below add 200,00 and 50,00, one in each tax
  // base, which gives the 1250,00 expected before the day is closed.
  fiscal->Init(Reais(100000));
  fdc_.Totalizador_SetICMS(0, 1800, BC_IND_FISCAL);
  fdc_.Totalizador_SetISSQN(0, 500, BC_IND_FISCAL);
  // AdicionaValor reports success with 0, while the controller operations below report it with 1.
  ASSERT_EQ(0, fiscal->AdicionaValor(0, 0, Reais(20000)));
  ASSERT_EQ(0, fiscal->AdicionaValor(1, 0, Reais(5000)));
  EXPECT_EQ(Reais(125000), fdc_.Totalizador_GetGT());

  // Saving has to come before consolidating. Consolidation folds the movement into the start value
  // and zeroes the totalizers, so a copy taken afterwards would hold a start value of 1250,00 and
  // no sales instead of 1000,00 with 200,00 and 50,00.
  EXPECT_EQ(1, fdc_.BaseContabilFiscal_Salva());
  EXPECT_EQ(1, fdc_.BaseContabilFiscal_Consolida());
  EXPECT_EQ(Reais(125000), fdc_.Totalizador_GetGTIni(BC_IND_FISCAL));
  EXPECT_EQ(Reais(125000), fdc_.Totalizador_GetGT());
  EXPECT_EQ(Financial(), fdc_.Totalizador_GetVB(BC_IND_FISCAL));
  EXPECT_EQ(Financial(), fdc_.Totalizador_GetTot(0, 0, 0));
  EXPECT_EQ(1800, fdc_.Totalizador_GetTotPercTrib(0, 0, 0));  // programming stays
  EXPECT_EQ(1, fdc_.Totalizador_GetTotProgramado(0, 1, 0));
  // The last-Z copy keeps the closed movement.
  EXPECT_EQ(Reais(100000), fdc_.Totalizador_GetGTIni(BC_IND_FISCAL_ULTIMA_RZ));
  EXPECT_EQ(Reais(20000), fdc_.Totalizador_GetTot(BC_IND_FISCAL_ULTIMA_RZ, 0, 0));
  EXPECT_EQ(Reais(5000), fdc_.Totalizador_GetTot(BC_IND_FISCAL_ULTIMA_RZ, 1, 0));

  EXPECT_EQ(1, fdc_.ZeraGT());
  EXPECT_EQ(Financial(), fdc_.Totalizador_GetGT());
}

TEST_F(ControllerTest, SingleTotalizerQueriesAndStateCode) {
  OwnModel own;
  // Rates are in hundredths of a percent: 1800 is 18%, so a sale of 10,01 bears 1,8018 of tax, and
  // the digits below the cent are dropped.
  fdc_.Totalizador_SetICMS(2, 1800, BC_IND_FISCAL);
  model_->GetBaseContabil(0)->AdicionaValor(0, 2, Reais(1001));  // 10,01
  EXPECT_EQ(Reais(180), fdc_.Totalizador_GetTotTrib(0, 0, 2));  // 1,8018 -> 1,80
  // An accounting base, tax base or totalizer index out of range reads as zero, which looks the
  // same as an empty totalizer.
  EXPECT_EQ(Financial(), fdc_.Totalizador_GetTot(4, 0, 2));
  EXPECT_EQ(Financial(), fdc_.Totalizador_GetTot(0, 2, 2));
  EXPECT_EQ(0, fdc_.Totalizador_GetTotPercTrib(0, 0, 39));

  char uf[8] = "--";
  // Null means that no state code is programmed, even though the totalizer already has a rate.
  EXPECT_EQ(nullptr, fdc_.Totalizador_GetTotUF(0, 0, 2, uf, 8));
  EXPECT_EQ(1, fdc_.Totalizador_Set_UF(2, "RJ", 2, 1, 0, 0));
  EXPECT_STREQ("RJ", fdc_.Totalizador_GetTotUF(0, 0, 2, uf, 8));
  // Set with programado 0 clears the flag and keeps the code.
  EXPECT_EQ(1, fdc_.Totalizador_Set_UF(2, "MG", 2, 0, 0, 0));
  EXPECT_EQ(0, fdc_.Totalizador_GetTotUFProgramado(0, 0, 2));
  fdc_.Totalizador_Set_UF(2, "", 0, 1, 0, 0);
  // The code is programmed again so that the call after it, which switches the totalizer itself
  // off, is what makes the lookup return null.
  fdc_.Totalizador_Set_UF(2, "RJ", 2, 1, 0, 0);
  // The state-code flag alone does not give the code.
  fdc_.Totalizador_HabilitaICMS_NaoTributados(2, 0);
  EXPECT_EQ(nullptr, fdc_.Totalizador_GetTotUF(0, 0, 2, uf, 8));
  EXPECT_EQ(0, fdc_.Totalizador_Set_UF(39, "RJ", 2, 1, 0, 0));
}

TEST_F(ControllerTest, ProgrammingZeroesOnlyWhenAskedWithExactlyOne) {
  OwnModel own;
  fdc_.Totalizador_SetICMS(3, 700, BC_IND_FISCAL);
  model_->GetBaseContabil(0)->AdicionaValor(0, 3, Reais(500));
  // The seventh argument asks for zeroing, and 1 is the one value shown to do so. With 2 the rate
  // changes from 7% to 12% and the 5,00 stay; the same call with 1 below clears them.
  EXPECT_EQ(1, fdc_.Totalizador_ProgramaTotalizador(0, 0, 3, 1200, "A", 1, 2, 1));
  EXPECT_EQ(Reais(500), fdc_.Totalizador_GetTot(0, 0, 3));
  EXPECT_EQ(1200, fdc_.Totalizador_GetTotPercTrib(0, 0, 3));
  EXPECT_EQ(1, fdc_.Totalizador_ProgramaTotalizador(0, 0, 3, 1200, "A", 1, 1, 1));
  EXPECT_EQ(Financial(), fdc_.Totalizador_GetTot(0, 0, 3));
  EXPECT_EQ(0, fdc_.Totalizador_ProgramaTotalizador(0, 0, 39, 1, "A", 1, 1, 1));
  EXPECT_EQ(1, fdc_.Totalizador_DesProgramaTotalizador(0, 0, 3));
  EXPECT_EQ(0, fdc_.Totalizador_GetTotPercTrib(0, 0, 3));
  EXPECT_EQ(0, fdc_.Totalizador_DesProgramaTotalizador(-1, 0, 3));
}

TEST_F(ControllerTest, SumsCountProgrammedTotalizersWhileNFSumsCountAll) {
  OwnModel own;
  // The pointer is taken before the slot is programmed and used throughout: it refers to the
  // totalizer inside the model, so changes made through it show up in the controller's sums.
  Totalizador* tot = model_->GetBaseContabil(1)->GetTotalizador(0, 4);
  fdc_.Totalizador_SetTotNF(4, "RECEBIMENTO", 'E');
  tot->AddAcr(Reais(300));
  tot->AddDesc(Reais(100));
  EXPECT_EQ(Reais(300), fdc_.Totalizador_GetSoma_Tot_Acr(1, 0));
  EXPECT_EQ(Reais(100), fdc_.Totalizador_GetSoma_Tot_Desc(1, 0));
  // The net value is surcharges less discounts: 3,00 - 1,00 = 2,00.
  EXPECT_EQ(Reais(200), fdc_.Totalizador_GetSoma_Tot_VL(1, 0));
  EXPECT_EQ(Reais(200), fdc_.Totalizador_GetSomaTotNF(1, 0));
  // Clearing the programmed flag leaves the amounts in place. The Soma_Tot sums skip the slot from
  // here on, while the NF sums still find 3,00 and 1,00.
  tot->SetProgramado(0);
  EXPECT_EQ(Financial(), fdc_.Totalizador_GetSoma_Tot_Acr(1, 0));
  EXPECT_EQ(Reais(300), fdc_.Totalizador_GetAcrNF(1));
  EXPECT_EQ(Reais(100), fdc_.Totalizador_GetDescNF(1));
  EXPECT_EQ(Financial(), fdc_.Totalizador_GetAcrNF(7));
  EXPECT_EQ(Financial(), fdc_.Totalizador_GetSoma_Tot_VL(1, 2));
}

TEST_F(ControllerTest, NonFiscalTotalizersAreFoundInEntriesThenExits) {
  OwnModel own;
  EXPECT_EQ(1, fdc_.Totalizador_SetTotNF(0, "FUNDO DE TROCO", 'E'));
  EXPECT_EQ(1, fdc_.Totalizador_SetTotNF(1, "SANGRIA", 'S'));
  // A direction other than 'E' or 'S' is refused, so index 2 stays unprogrammed and serves as the
  // not-found case below.
  EXPECT_EQ(0, fdc_.Totalizador_SetTotNF(2, "OUTRO", 'X'));
  EXPECT_EQ('E', fdc_.Totalizador_GetEntradaSaidaTotNF(1, 0));
  EXPECT_EQ('S', fdc_.Totalizador_GetEntradaSaidaTotNF(1, 1));
  // The cast is needed because plain char may be unsigned; there the returned value would be 255
  // and never equal the int -1.
  EXPECT_EQ(static_cast<char>(-1), fdc_.Totalizador_GetEntradaSaidaTotNF(1, 2));
  EXPECT_EQ(1, fdc_.Totalizador_GetBIIndexTotNF(1, 1));
  EXPECT_EQ(-1, fdc_.Totalizador_GetBIIndexTotNF(1, 2));
  EXPECT_EQ(1, fdc_.Totalizador_GetTotNFProgramado(1, 1));
  EXPECT_EQ(0, fdc_.Totalizador_GetTotNFProgramado(1, 2));

  char name[32];
  EXPECT_STREQ("SANGRIA", fdc_.Totalizador_GetNomeNF(1, 1, name, 32));
  // The size includes the terminator, so 9 leaves room for eight characters.
  EXPECT_STREQ("FUNDO DE", fdc_.Totalizador_GetNomeNF(1, 0, name, 9));
  EXPECT_EQ(nullptr, fdc_.Totalizador_GetNomeNF(1, 2, name, 32));

  EXPECT_EQ(1, fdc_.Totalizador_LoadTotNF(1, 17, Reais(4550)));
  // Loading an index that was never programmed still returns 1, but its CON reads -1 below. The
  // return value does not tell whether anything was stored.
  EXPECT_EQ(1, fdc_.Totalizador_LoadTotNF(2, 17, Reais(4550)));
  EXPECT_EQ(Reais(4550), fdc_.Totalizador_GetTotalNF(1, 1));
  EXPECT_EQ(17, fdc_.Totalizador_GetCON(1, 1));
  EXPECT_EQ(-1, fdc_.Totalizador_GetCON(1, 2));

  // The reset drops the direction along with the amount, so the index is no longer found in either
  // tax base.
  EXPECT_EQ(1, fdc_.Totalizador_ReSetTotNF(1));
  EXPECT_EQ(static_cast<char>(-1), fdc_.Totalizador_GetEntradaSaidaTotNF(1, 1));
  EXPECT_EQ(Financial(), fdc_.Totalizador_GetTotalNF(1, 1));
}

TEST_F(ControllerTest, FixedTaxSituationsAreEnabledInTheirTaxBase) {
  OwnModel own;
  // Indexes 31 and 37 are what ResolveTotIndex gives for F2 and N2. Enabling 31 in the ICMS base
  // must not make it appear enabled in the ISSQN base.
  EXPECT_EQ(1, fdc_.Totalizador_HabilitaICMS_NaoTributados(31, 1));
  EXPECT_EQ(1, fdc_.Totalizador_HabilitaISSQN_NaoTributados(37, 1));
  EXPECT_EQ(1, fdc_.Totalizador_GetICMS_NaoTributados_Programado(31));
  EXPECT_EQ(0, fdc_.Totalizador_GetISSQN_NaoTributados_Programado(31));
  EXPECT_EQ(1, fdc_.Totalizador_GetISSQN_NaoTributados_Programado(37));
  EXPECT_EQ(0, fdc_.Totalizador_HabilitaICMS_NaoTributados(39, 1));
}

// ---- Counters and quota ----

TEST_F(ControllerTest, CountersKeepToTheirSlotsAndWidths) {
  OwnModel own;
  // Setting a counter beyond its width stops at the largest value: the four-digit CRZ takes 12000
  // as 9999.
  fdc_.Contador_Set(COUNTER_CRZ, 12000);
  EXPECT_EQ(9999, fdc_.Contador_Get(COUNTER_CRZ));
  // The value is written through the model because slot 17 exists there but the controller does
  // not treat it as a counter: it reads 0 and ignores the increment, so the 5 must survive.
  // Contador_GetObj is wider and reaches slots up to 19.
  model_->SetContador(17, 5);
  EXPECT_EQ(0, fdc_.Contador_Get(static_cast<FISCALDATA_COUNTER_INDEX>(17)));
  fdc_.Contador_Incrementa(static_cast<FISCALDATA_COUNTER_INDEX>(17), 1);
  fdc_.Contador_Incrementa(static_cast<FISCALDATA_COUNTER_INDEX>(20), 1);
  fdc_.Contador_Zera(static_cast<FISCALDATA_COUNTER_INDEX>(-1));
  EXPECT_EQ(5, model_->GetContador(17)->Getm_nValue());
  EXPECT_NE(nullptr, fdc_.Contador_GetObj(static_cast<FISCALDATA_COUNTER_INDEX>(19)));
  EXPECT_EQ(nullptr, fdc_.Contador_GetObj(static_cast<FISCALDATA_COUNTER_INDEX>(20)));
  // Unlike setting, incrementing past the width wraps, and to 1 rather than 0: 999 + 1 gives 1.
  // Decrementing stops at zero, so 1 - 5 gives 0.
  fdc_.Contador_Set(COUNTER_CRO, 999);
  fdc_.Contador_Incrementa(COUNTER_CRO, 1);
  EXPECT_EQ(1, fdc_.Contador_Get(COUNTER_CRO));
  fdc_.Contador_Decrementa(COUNTER_CRO, 5);
  EXPECT_EQ(0, fdc_.Contador_Get(COUNTER_CRO));
}

TEST_F(ControllerTest, NoQuotaMeansNoLimit) {
  OwnModel own;
  // A quota of 999999999 acts as the mark for no limit. Taken as a real quota, a COO of 999999000
  // would leave 999 documents and trip the near-limit warning.
  fdc_.Contador_InsereQtdCOOAutorizados(999999999);
  fdc_.Contador_Set(COUNTER_COO, 999999000);
  EXPECT_EQ(999999999u, fdc_.Contador_QtMaximaDocCOOsRestantes());
  EXPECT_EQ(0, fdc_.Contador_QtMaximaDocAtingida());
  EXPECT_EQ(0, fdc_.Contador_QtMaximaDocProximoLimite());
}

TEST_F(ControllerTest, QuotaIsCutAtTheCounterLimit) {
  OwnModel own;
  // The counter can advance only 999999999 - 999999950 = 49 more, so the request for 100 is stored
  // as 49 and the reference becomes the counter's maximum. The call still returns 1.
  fdc_.Contador_Set(COUNTER_COO, 999999950);
  EXPECT_EQ(1, fdc_.Contador_InsereQtdCOOAutorizados(100));
  EXPECT_EQ(49, fdc_.Contador_Get(COUNTER_COO_INSERIDOS));
  EXPECT_EQ(999999999, fdc_.Contador_Get(COUNTER_COO_RESTANTES_REF));
  EXPECT_EQ(49u, fdc_.Contador_QtMaximaDocCOOsRestantes());
  // The warning starts once no more than a tenth of the inserted quota is left, here 4.9 of 49.
  fdc_.Contador_Set(COUNTER_COO, 999999994);  // 5 left, 4.9 < 5
  EXPECT_EQ(0, fdc_.Contador_QtMaximaDocProximoLimite());
  fdc_.Contador_Incrementa(COUNTER_COO, 1);  // 4 left
  EXPECT_EQ(1, fdc_.Contador_QtMaximaDocProximoLimite());
}

TEST_F(ControllerTest, QuotaIsUsedUpAtItsReference) {
  OwnModel own;
  fdc_.Contador_Set(COUNTER_COO, 1000);
  // The reference is the current COO plus the quota, 1000 + 1000 = 2000, so the COO must be set
  // first. What is left is the reference less the COO.
  fdc_.Contador_InsereQtdCOOAutorizados(1000);
  EXPECT_EQ(1000, fdc_.Contador_Get(COUNTER_COO_INSERIDOS));
  EXPECT_EQ(2000, fdc_.Contador_Get(COUNTER_COO_RESTANTES_REF));
  // A tenth of 1000 is 100 and the boundary is inclusive: 101 left gives no warning, 100 does.
  // Past the reference, at 2010, the unsigned remainder must stay at 0 instead of wrapping to a
  // huge number.
  const struct {
    int coo;
    uint32_t left;
    int near;
    int reached;
  } cases[] = {{1000, 1000, 0, 0}, {1899, 101, 0, 0}, {1900, 100, 1, 0},
               {2000, 0, 1, 1},    {2010, 0, 1, 1}};
  for (const auto& c : cases) {
    fdc_.Contador_Set(COUNTER_COO, c.coo);
    EXPECT_EQ(c.left, fdc_.Contador_QtMaximaDocCOOsRestantes()) << c.coo;
    EXPECT_EQ(c.near, fdc_.Contador_QtMaximaDocProximoLimite()) << c.coo;
    EXPECT_EQ(c.reached, fdc_.Contador_QtMaximaDocAtingida()) << c.coo;
  }
}

// ---- Fiscal day ----

TEST_F(ControllerTest, MovementStartDependsOnTheDayStatus) {
  OwnModel own;
  fdc_.Contador_Set(COUNTER_CRZ, 10);
  fdc_.Contador_Set(COUNTER_COO, 300);
  // The limit is 3650 reductions, so a CRZ of 10 leaves 3640.
  EXPECT_EQ(3640, fdc_.Info_GetRZRestantes());
  // Opening the day records the current COO as its first one, which is why the counter is set
  // beforehand.
  ASSERT_EQ(1, fdc_.Jornada_IniciaJornada(At(1000)));
  EXPECT_EQ(300, fdc_.Jornada_GetCOOInicioJornada());
  ASSERT_EQ(1, fdc_.Jornada_Habilita_MovimentoFiscal(At(2000)));
  EXPECT_EQ(JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO,
            fdc_.Jornada_GetStatus());
  EXPECT_EQ(1, fdc_.Jornada_IniciaMovimentoFiscal(At(3000)));
  EXPECT_EQ(JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO, fdc_.Jornada_GetStatus());
  EXPECT_EQ(3000u, fdc_.Jornada_GetDataMovimento().s);
  // A second start is accepted but changes nothing: the movement keeps its first date, 3000.
  EXPECT_EQ(1, fdc_.Jornada_IniciaMovimentoFiscal(At(3500)));
  EXPECT_EQ(JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO, fdc_.Jornada_GetStatus());
  EXPECT_EQ(3000u, fdc_.Jornada_GetDataMovimento().s);

  // Closing takes the COO at that moment, 300 + 5 = 305. Jornada_Salva must follow, since the
  // JornadaUltimaRZ getters read the saved copy.
  fdc_.Contador_Incrementa(COUNTER_COO, 5);
  ASSERT_EQ(1, fdc_.Jornada_EncerraJornadaEMovimentoFiscal(At(4000)));
  EXPECT_EQ(305, fdc_.Jornada_GetCOOFimJornada());
  EXPECT_EQ(1, fdc_.Jornada_Salva());
  EXPECT_EQ(305, fdc_.JornadaUltimaRZ_GetCOOFimJornada());
  EXPECT_EQ(300, fdc_.JornadaUltimaRZ_GetCOOInicioJornada());
  EXPECT_EQ(4000u, fdc_.JornadaUltimaRZ_GetDataFimMovimento().s);

  EXPECT_EQ(JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO, fdc_.Jornada_GetStatus());
  // Starting a movement on a closed day also returns 1 but leads to the pre-blocked status, so a
  // caller has to read the status and not the result.
  EXPECT_EQ(1, fdc_.Jornada_IniciaMovimentoFiscal(At(5000)));
  EXPECT_EQ(JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO,
            fdc_.Jornada_GetStatus());

  fdc_.Contador_Set(COUNTER_CRZ, 3650);
  EXPECT_EQ(0, fdc_.Info_GetRZRestantes());
}

TEST_F(ControllerTest, DocumentTimeOfTheLastReceipt) {
  OwnModel own;
  // The last receipt's time is stored apart from the day's sum, so it can be taken back out later:
  // 50 - 20 = 30.
  fdc_.Jornada_AcumulaTempoEmitindoDocFiscal(RtcRelativeTime(50));
  fdc_.Extension_GravaTempoEmitindoDocFiscalUltimoCupom(RtcRelativeTime(20));
  fdc_.Jornada_DecrementaTempoEmitindoDocFiscal(
      fdc_.Extension_GetTempoEmitindoDocFiscalUltimoCupom());
  EXPECT_EQ(30u, fdc_.Jornada_GetTempoEmitindoDocFiscal().s);
}

// ---- Management-report types ----

TEST_F(ControllerTest, ManagementReportNamesAndIndexes) {
  OwnModel own;
  char name[40];
  EXPECT_STREQ("                       ", fdc_.BaseRelGerencial_GetTipoRG(3, name, 40));
  // A name keeps 23 characters, so the 30 passed here are cut after W.
  EXPECT_EQ(1, fdc_.BaseRelGerencial_SetTipoRG(3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 30));
  EXPECT_STREQ("ABCDEFGHIJKLMNOPQRSTUVW", fdc_.BaseRelGerencial_GetTipoRG(3, name, 40));
  EXPECT_STREQ("ABCDEFGHI", fdc_.BaseRelGerencial_GetTipoRG(3, name, 10));
  EXPECT_EQ(1, fdc_.BaseRelGerencial_GetTipoRGProgramado(3));
  EXPECT_EQ(1, fdc_.BaseRelGerencial_DesProgramaRG(3));
  // A deprogrammed type reads as an empty string, unlike the blanks of one not yet named.
  EXPECT_STREQ("", fdc_.BaseRelGerencial_GetTipoRG(3, name, 40));
  // Still 30 right after type 3 was deprogrammed: the result does not follow the types in use.
  EXPECT_EQ(30, fdc_.BaseRelGerencial_GetNumeroRGProgramados());

  // Valid indexes are 0 to 29. Setting a name outside them returns 1 although nothing is stored,
  // whereas incrementing the counter there returns 0.
  EXPECT_EQ(1, fdc_.BaseRelGerencial_SetTipoRG(30, "X", 1));
  EXPECT_EQ(1, fdc_.BaseRelGerencial_SetTipoRG(-1, "X", 1));
  EXPECT_STREQ("", fdc_.BaseRelGerencial_GetTipoRG(30, name, 40));
  EXPECT_EQ(0, fdc_.BaseRelGerencial_GetTipoRGProgramado(30));
  EXPECT_EQ(0, fdc_.BaseRelGerencial_IncrementaContador(30));
  EXPECT_EQ(1, fdc_.BaseRelGerencial_IncrementaContador(29));
  fdc_.BaseRelGerencial_SetContador(29, 9999);
  EXPECT_EQ(1, fdc_.BaseRelGerencial_IncrementaContador(29));
  EXPECT_EQ(1, fdc_.BaseRelGerencial_ZeraContadoresCER());
  EXPECT_EQ(0, fdc_.BaseRelGerencial_GetContador(29));
}

// ---- Identification and configuration records ----

TEST_F(ControllerTest, ChangingTheCurrencyClearsTheGrandTotal) {
  OwnModel own;
  fdc_.Totalizador_SetICMS(0, 1800, BC_IND_FISCAL);
  model_->GetBaseContabil(0)->AdicionaValor(0, 0, Reais(1000));
  ASSERT_EQ(1, fdc_.Conf_SetMoeda("R$"));
  // The first currency change has already wiped the total and the programming, so both are set up
  // again. That is why the total below is 10,00 and not 20,00; setting the same symbol again
  // returns 0 and clears nothing.
  fdc_.Totalizador_SetICMS(0, 1800, BC_IND_FISCAL);
  model_->GetBaseContabil(0)->AdicionaValor(0, 0, Reais(1000));
  EXPECT_EQ(0, fdc_.Conf_SetMoeda("R$"));
  EXPECT_EQ(Reais(1000), fdc_.Totalizador_GetGT());
  EXPECT_EQ(1, fdc_.Conf_SetMoeda("US$"));
  EXPECT_EQ(Financial(), fdc_.Totalizador_GetGT());
  char moeda[8];
  EXPECT_STREQ("US$", fdc_.Conf_GetMoeda(moeda, 8));
}

TEST_F(ControllerTest, ItemDefaultsAndSummerTimeFlags) {
  OwnModel own;
  // The marker text shows whether a refused lookup writes to the buffer: for NCM it returns null
  // and leaves it alone.
  char aux[10] = "keep";
  EXPECT_STREQ("S", fdc_.Conf_GetParDefaultItemCFe(CINDRATISSQN, aux, 10));
  strcpy(aux, "keep");
  EXPECT_EQ(nullptr, fdc_.Conf_GetParDefaultItemCFe(NCM, aux, 10));
  EXPECT_STREQ("keep", aux);
  EXPECT_EQ(1, fdc_.Conf_SetParDefaultItemCFe(CRT, 3));
  EXPECT_STREQ("3", fdc_.Conf_GetParDefaultItemCFe(CRT, aux, 10));
  EXPECT_EQ(1, fdc_.Conf_SetParDefaultItemCFe(CMUNFG, "3550308"));
  EXPECT_STREQ("3550308", fdc_.Conf_GetParDefaultItemCFe(CMUNFG, aux, 10));
  EXPECT_EQ(0, fdc_.Conf_SetParDefaultItemCFe(NCM, "1"));

  // Only exactly 1 turns summer time on; 2 counts as off, like 0. The reprint record follows the
  // same rule as the configuration.
  const struct {
    int flag;
    int expected;
  } cases[] = {{1, 'V'}, {0, ' '}, {2, ' '}};
  for (const auto& c : cases) {
    fdc_.Conf_SetHorarioVerao(c.flag);
    EXPECT_EQ(c.expected, fdc_.Conf_GetFlagHorarioVerao());
    fdc_.DadosReimpressao_SetData(At(5), c.flag);
    EXPECT_EQ(c.expected, fdc_.DadosReimpressao_GetFlagHorarioVerao());
  }
}

TEST_F(ControllerTest, TaxpayerProgrammingReplacesTheRegistration) {
  OwnModel own;
  fdc_.ProgramaCnpjIeIm("12345678000195", "111", "222", "SP", "ABC");
  fdc_.Conf_SetParDefaultItemCFe(CRT, "1");
  fdc_.Conf_SetParDefaultItemCFe(CREGTRIBISSQN, "2");
  // Null fields replace the old ones with empty text instead of keeping them, and the flag text
  // becomes "@@@". The IE and IM still count as programmed afterwards, and the two item defaults
  // set above survive.
  fdc_.ProgramaCnpjIeIm("98765432000110", nullptr, nullptr, "RJ", nullptr);
  char aux[32];
  EXPECT_STREQ("98765432000110", fdc_.DadosContribuinte_GetCNPJ(aux, 32));
  EXPECT_STREQ("", fdc_.DadosContribuinte_GetIE(aux, 32));
  EXPECT_STREQ("", fdc_.DadosContribuinte_GetIM(aux, 32));
  EXPECT_STREQ("RJ", fdc_.DadosContribuinte_GetUF(aux, 32));
  EXPECT_STREQ("@@@", model_->GetDadosContribuinte()->getFlag());
  EXPECT_STREQ("1", fdc_.Conf_GetParDefaultItemCFe(CRT, aux, 32));
  EXPECT_STREQ("2", fdc_.Conf_GetParDefaultItemCFe(CREGTRIBISSQN, aux, 32));
  EXPECT_EQ(1, fdc_.DadosContribuinte_GetIEProgramado());
  EXPECT_EQ(1, fdc_.DadosContribuinte_GetIMProgramado());
}

TEST_F(ControllerTest, ConsumerBlocksOfTheReceiptAndTheVoucher) {
  OwnModel own;
  EXPECT_EQ(1, fdc_.DadosConsumidor_Set("RUA A", "", "12345678909"));
  char aux[100];
  EXPECT_STREQ("12345678909", fdc_.DadosConsumidor_GetCPFCNPJ(aux, 100));
  EXPECT_STREQ("RUA A", fdc_.DadosConsumidor_GetEndereco(aux, 100));
  EXPECT_EQ(1, fdc_.DadosConsumidor_GetProgramado());
  // Init returns 0 here, so it must not be read like the setters, which return 1. The voucher's
  // block is separate: filling the receipt's one does not mark it as programmed.
  EXPECT_EQ(0, fdc_.DadosConsumidorCCD_Init());
  EXPECT_EQ(0, fdc_.DadosConsumidorCCD_GetProgramado());
  EXPECT_EQ(1, fdc_.DadosConsumidorCCD_Set("", "JOSE", ""));
  EXPECT_STREQ("JOSE", fdc_.DadosConsumidorCCD_GetNome(aux, 5));
  EXPECT_EQ(1, fdc_.DadosConsumidorCCD_GetProgramado());
}

TEST_F(ControllerTest, PrinterPointOfSaleAndHeaderTexts) {
  OwnModel own;
  char aux[200];
  model_->GetDadosECF()->Setm_sNrOrdemSeq("", 3);
  EXPECT_STREQ("001", fdc_.DadosECF_GetNrOrdemSeq(aux, 200));
  fdc_.DadosECF_SetNrFabrECF("VQ0123456789ABCDEFGH");
  EXPECT_STREQ("VQ0123456789ABCDEFGH", fdc_.DadosECF_GetNrFabrECF(aux, 200));
  EXPECT_EQ(1, fdc_.DadosECF_GetDadosECFProgramado());
  // The version field keeps 15 characters, so a text of 20 is cut after the fifth dot.
  fdc_.DadosECF_SetVersaoSB("01.00.00.00.00.00.00", 20);
  EXPECT_STREQ("01.00.00.00.00.", fdc_.DadosECF_GetVersaoSB(aux, 200));

  fdc_.DadosPDV_SetNomeOperador("ANA", 3);
  // Filling the buffer makes sure the terminator comes from the getter and not from an earlier,
  // longer text.
  std::memset(aux, 'x', sizeof(aux));
  EXPECT_STREQ("ANA", fdc_.DadosPDV_GetNomeOperador(aux, 200));

  EXPECT_EQ(1, fdc_.DadosContribuinte_SetInfo("RUA B 1", "EMPRESA", "LOJA"));
  EXPECT_STREQ("EMPRESA", fdc_.DadosContribuinte_GetRazaoSocial(aux, 200));
  // Raw addresses may hold control bytes such as 0x1B, so they are handled by length and compared
  // with memcmp. The getter returns the number of bytes copied, limited by the buffer: 2 of 3,
  // then 3.
  const unsigned char raw[3] = {0x1B, 'E', 'X'};
  EXPECT_EQ(0, fdc_.DadosContribuinte_SetRawEndereco(nullptr, 3));
  EXPECT_EQ(1, fdc_.DadosContribuinte_SetRawEndereco(raw, 3));
  EXPECT_EQ(2, fdc_.DadosContribuinte_GetRawEndereco(aux, 2));
  EXPECT_EQ(3, fdc_.DadosContribuinte_GetRawEndereco(aux, 200));
  EXPECT_EQ(0, std::memcmp(raw, aux, 3));
}

TEST_F(ControllerTest, JournalFillWithoutTheLoggerServiceIsFull) {
  // The model stores the percentage in hundredths, 99.5 as 9950. The refresh then overwrites it
  // with 10000, and the size 4294967277 is -19 held in 32 unsigned bits.
  fdc_.InfoMFD_SetPercentualLivreMFD(99.5);
  EXPECT_EQ(9950u, model_->GetInfoMFD()->GetFreePercentage());
  fdc_.InfoMFD_RefreshPercentualLivreMFD();
  EXPECT_EQ(4294967277u, fdc_.InfoMFD_GetTamanhoMFD());
  EXPECT_EQ(10000u, model_->GetInfoMFD()->GetFreePercentage());
  EXPECT_EQ(100.0, fdc_.InfoMFD_GetPercentualLivreMFD());
}

TEST_F(ControllerTest, GrandTotalCoding) {
  OwnModel own;
  // The ten letters stand for the digits 0 to 9 in order. The total is coded in cents with leading
  // zeros, so 123,45 ends in BCDEF and the zeros before it become A.
  ASSERT_EQ(1, fdc_.CodificacaoGT_SetCodificacaoGT("ABCDEFGHIJ", 10));
  fdc_.Totalizador_SetICMS(0, 1800, BC_IND_FISCAL);
  model_->GetBaseContabil(0)->AdicionaValor(0, 0, Reais(12345));  // 123,45
  char coded[40];
  EXPECT_STREQ("AAAAAAAAAAAAABCDEF",
               fdc_.CodificacaoGT_GetGTcodificado(coded, 40));
  char out[17] = "unchanged";
  // The buffer pointer comes back even though nothing was written, so a non-null result does not
  // prove that a value was coded.
  EXPECT_EQ(out, fdc_.CodificacaoGT_GetValorCodificado("123", 3, out, 17));
  EXPECT_STREQ("unchanged", out);
}

TEST_F(ControllerTest, FlagsAndLastDocument) {
  OwnModel own;
  // SetFlag returns 0 on success and -1 for an index outside the slots, unlike the operations that
  // return 1 on success.
  EXPECT_EQ(0, fdc_.SetFlag(FLAG_RG_ABERTO, 1));
  EXPECT_EQ(1, fdc_.GetFlag(FLAG_RG_ABERTO));
  EXPECT_EQ(-1, fdc_.SetFlag(static_cast<FISCALDATA_FLAG_INDEX>(20), 1));
  fdc_.SetTipoUltimoDocumentoImpresso(TD_CUPOM_FISCAL);
  EXPECT_EQ(TD_CUPOM_FISCAL, fdc_.GetTipoUltimoDocumentoImpresso());
}

}  // namespace
