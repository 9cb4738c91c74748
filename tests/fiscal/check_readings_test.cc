// The pre-execution checks of the readings, the Z reduction, the RTD
// message, the journal reprint, the CF-e retrieval and the TDM download.
#include <string.h>

#include <gtest/gtest.h>

#include "check_times.h"
#include "commands/fiscal_commands.h"
#include "fiscal_check_fixture.h"
#include "foundation/clock.h"
#include "platform/host/host_env.h"

namespace {

using velqara_test::Noon;
using velqara_test::Plus;

// The cases pin two limits on the wanted time: within 300 seconds of the clock, and at least one
// second after the last command. A wish of 600 settles at 300, and a wish of -200 with the last
// command at -60 settles at -59. Where the limits conflict, the window wins: with the last command
// at 600 the time stays at 300 and the update flag is 0.
TEST(ReadingCheckTest, ZReductionSettlesItsClockSettingAndIsNeverRefusedForIt) {
  OwnModel own;
  // The clock is frozen at noon because the expected times are offsets from it; with a running
  // clock the edges of the window would move during the test.
  velqara::ScopedFixedClock clock(4, 3, 2024, 12, 0, 0);
  struct Case {
    const char* name;
    // As -1 is the marker for the zero time, one second before noon cannot be written as a case
    // here or in the settled column.
    long wanted;  // from noon; -1: the zero time
    long last;    // last command, from noon
    long settled;
    BOOL updates;
  } cases[] = {
      {"zero time keeps the clock", -1, -3600, -1, 0},
      {"within the window", 120, -3600, 120, 1},
      {"ten minutes ahead", 600, -3600, 300, 1},
      {"ten minutes behind", -600, -3600, -300, 1},
      {"at the last command", -60, -60, -59, 1},
      {"before the last command", -200, -60, -59, 1},
      {"last command ahead of the window", 0, 600, 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckBench bench;
    // The last command is set before the check, since it is the lower limit the wanted time is
    // compared with.
    bench.fdc()->Jornada_SetDataUltimoComando(Plus(Noon(), c.last));
    CmdReducaoZ z;
    if (c.wanted != -1) z.m_DataHora = Plus(Noon(), c.wanted);
    EXPECT_EQ(Accepted(), bench.Check(z));
    // The check writes its result into the command, so the settled time is read back from there. A
    // settled value of -1 expects the zero time to be left as it was.
    EXPECT_EQ(c.settled == -1 ? 0u : Plus(Noon(), c.settled).s, z.m_DataHora.s);
    EXPECT_EQ(c.updates, z.m_bAtualiza_DataHora);
  }
}

TEST(ReadingCheckTest, ReadingsByDayStatusFillTheReplyOfARefusedFile) {
  // Indexed by the day status, 0 to 6, so the order of the entries matters: 0 is refused as
  // unknown, 1 to 4 pass, 5 and 6 ask for the Z reduction.
  const CheckOutcome kByStatus[] = {Refused(ERR_UNKNOWN), Accepted(),       Accepted(),
                                    Accepted(),           Accepted(),       Refused(ERR_RZ),
                                    Refused(ERR_RZ)};
  for (int status = 0; status <= 6; ++status) {
    SCOPED_TRACE(status);
    for (EMidia medium : {IMPRESSAO, ARQUIVO}) {
      CheckBench bench;
      bench.PutDayInAnyStatus(status);
      CmdLeituraX x;
      x.m_eMidia = medium;
      EXPECT_EQ(kByStatus[status], bench.Check(x));
      EXPECT_EQ(0, x.DoFillReply());  // only an open document fills it
      CmdLeituraMF mf;
      mf.m_eMidia = medium;
      EXPECT_EQ(kByStatus[status], bench.Check(mf));
      // Both conditions must hold for a 1: status 5 to a file gives 1, while status 5 to the
      // printer and status 2 to a file give 0.
      EXPECT_EQ(medium == ARQUIVO && kByStatus[status].accepted == 0 ? 1 : 0, mf.DoFillReply());
    }
  }
}

// Unlike a refusal by day status, an open document makes both readings fill the reply when the
// medium is a file; on the printer neither does.
TEST(ReadingCheckTest, AnOpenDocumentRefusesAReadingAndFillsTheReplyOfAFile) {
  for (EMidia medium : {IMPRESSAO, ARQUIVO}) {
    CheckBench bench;
    bench.OpenReceipt();
    CmdLeituraX x;
    x.m_eMidia = medium;
    EXPECT_EQ(Refused(ERR_CF_CF_ABERTO), bench.Check(x));
    EXPECT_EQ(medium == ARQUIVO ? 1 : 0, x.DoFillReply());
    CmdLeituraMF mf;
    mf.m_eMidia = medium;
    EXPECT_EQ(Refused(ERR_CF_CF_ABERTO), bench.Check(mf));
    EXPECT_EQ(medium == ARQUIVO ? 1 : 0, mf.DoFillReply());
  }
}

TEST(ReadingCheckTest, ReversedRangesAreRefused) {
  CheckBench bench;
  CmdLeituraMF by_date;
  by_date.m_eMidia = ARQUIVO;
  by_date.m_eSearchMode = DATA;
  // One second is enough to reverse the range. Equal ends, tried further down, are a valid range.
  by_date.m_DataInicial = Plus(Noon(), 1);
  by_date.m_DataFinal = Noon();
  EXPECT_EQ(Refused(ERR_PAR_DATAI_MAIOR_DATAF), bench.Check(by_date));
  EXPECT_EQ(1, by_date.DoFillReply());
  by_date.m_DataFinal = by_date.m_DataInicial;
  EXPECT_EQ(Accepted(), bench.Check(by_date));

  CmdLeituraMF by_crz;
  by_crz.m_eSearchMode = CRZ;
  by_crz.m_uiCrzInicial = 5;
  by_crz.m_uiCrzFinal = 4;
  EXPECT_EQ(Refused(ERR_PAR_CRZI_MAIOR_CRZF), bench.Check(by_crz));
  // The end is raised to meet the start, which shows that a range of one reduction, 5 to 5,
  // passes.
  by_crz.m_uiCrzFinal = 5;
  EXPECT_EQ(Accepted(), bench.Check(by_crz));

  CmdDownloadTDM tdm;
  tdm.m_eSearchMode = DATA;
  tdm.m_DataHoraInicial = Plus(Noon(), 1);
  tdm.m_DataHoraFinal = Noon();
  EXPECT_EQ(Refused(ERR_PAR_DATAI_MAIOR_DATAF), bench.Check(tdm));
  // The same command is reused with its dates still reversed. That it passes at the end with CRZ 2
  // to 2 shows that the dates do not count in this mode.
  tdm.m_eSearchMode = CRZ;
  tdm.m_iCRZInicial = 2;
  tdm.m_iCRZFinal = 1;
  EXPECT_EQ(Refused(ERR_PAR_CRZI_MAIOR_CRZF), bench.Check(tdm));
  tdm.m_iCRZFinal = 2;
  EXPECT_EQ(Accepted(), bench.Check(tdm));
}

TEST(ReadingCheckTest, AnRtdMessageThatFailsVerificationIsDroppedAndAccepted) {
  CheckBench bench;
  const unsigned char text[] = "not the authority's";
  // The size leaves out the terminating zero of the literal: 19 bytes of the 20 in the array.
  CmdImprimeRTDnaRedZ before_z(text, sizeof(text) - 1);
  EXPECT_EQ(Refused(ERR_RZ), bench.Check(before_z));
  // A refusal for the day status leaves the message whole; it is emptied only once the day allows
  // the command.
  EXPECT_EQ(static_cast<int>(sizeof(text) - 1), before_z.m_iTamanhoMsg);

  bench.PutDayIn(JORNADA_ENCERRADA_MOVIMENTO_ENCERRADO);
  CmdImprimeRTDnaRedZ rtd(text, sizeof(text) - 1);
  EXPECT_EQ(Accepted(), bench.Check(rtd));
  // Dropping shows in both the length and the first byte, while the command itself is still
  // accepted.
  EXPECT_EQ(0, rtd.m_iTamanhoMsg);
  EXPECT_EQ(0, rtd.m_cMsg[0]);
}

TEST(ReadingCheckTest, ReprintAndXmlRanges) {
  OwnModel own;
  velqara::ScopedFixedClock clock(4, 3, 2024, 12, 0, 0);
  CheckBench bench;  // COO counter 41
  // With the last command at noon, a date range that starts at noon finds documents and one that
  // starts a second later finds none.
  bench.fdc()->Jornada_SetDataUltimoComando(Noon());
  bench.fdc()->Contador_Set(COUNTER_CCF, 7);
  struct Case {
    EModoParametro mode;
    int first, last;      // COO or CCF numbers
    long from, to;        // dates, from noon
    CheckOutcome reprint;  // CCF: no reprint by CCF
    CheckOutcome xml;
  } cases[] = {
      {COO, 41, 41, 0, 0, Accepted(), Accepted()},
      {COO, 42, 50, 0, 0, Refused(ERR_SEM_DOCTOS_NO_PARAM_INFORMADO),
       Refused(ERR_SEM_DOCTOS_NO_PARAM_INFORMADO)},
      {COO, 10, 9, 0, 0, Refused(ERR_PAR_COOI_MAIOR_COOF), Refused(ERR_PAR_COOI_MAIOR_COOF)},
      {DATA, 0, 0, 0, 10, Accepted(), Accepted()},
      {DATA, 0, 0, 1, 0, Refused(ERR_PAR_DATAI_MAIOR_DATAF),
       Refused(ERR_PAR_DATAI_MAIOR_DATAF)},
      {DATA, 0, 0, 1, 10, Refused(ERR_SEM_DOCTOS_NO_PARAM_INFORMADO),
       Refused(ERR_SEM_DOCTOS_NO_PARAM_INFORMADO)},
  };
  // Both commands get the same range. The dates 1 to 0 are reversed and also start after the last
  // command, and the answer is the reversed range, so that test comes first.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.first << " " << c.from);
    CmdReimprimeMFD reprint;
    reprint.m_eTipo = c.mode;
    reprint.m_iCOOInicial = c.first;
    reprint.m_iCOOFinal = c.last;
    reprint.m_DataHoraInicial = Plus(Noon(), c.from);
    reprint.m_DataHoraFinal = Plus(Noon(), c.to);
    EXPECT_EQ(c.reprint, bench.Check(reprint));
    CmdLeituraCupomFiscalXML xml;
    xml.m_eTipo = c.mode;
    xml.m_iCOOInicial = c.first;
    xml.m_iCOOFinal = c.last;
    xml.m_DataHoraInicial = Plus(Noon(), c.from);
    xml.m_DataHoraFinal = Plus(Noon(), c.to);
    EXPECT_EQ(c.xml, bench.Check(xml));
  }
  CmdLeituraCupomFiscalXML by_ccf;
  by_ccf.m_eTipo = CCF;
  by_ccf.m_iCCFInicial = 8;
  by_ccf.m_iCCFFinal = 9;
  EXPECT_EQ(Refused(ERR_SEM_DOCTOS_NO_PARAM_INFORMADO), bench.Check(by_ccf));
  // Only the start has to be within the counter: 7 to 9 passes although the counter stands at 7.
  by_ccf.m_iCCFInicial = 7;
  EXPECT_EQ(Accepted(), bench.Check(by_ccf));
  by_ccf.m_iCCFFinal = 6;
  // A reversed CCF range is answered with the code of a reversed COO range.
  EXPECT_EQ(Refused(ERR_PAR_COOI_MAIOR_COOF), bench.Check(by_ccf));

  bench.OpenReceipt();
  CmdReimprimeMFD reprint;
  EXPECT_EQ(Refused(ERR_CF_CF_ABERTO), bench.Check(reprint));
}

TEST(ReadingCheckTest, SearchKeysAndDocumentsForThem) {
  OwnModel own;
  CheckBench bench;  // COO counter 41
  bench.fdc()->Contador_Set(COUNTER_CCF, 7);
  // Of the keys of 44 characters that differ only in their two check
  // digits, the right ones pass; the same key cut to 43 characters does not.
  const std::string body = "352403112223330001815900001234000041000007";
  ASSERT_EQ(42u, body.size());
  CmdLeituraCupomFiscalXML xml;
  xml.m_eTipo = CB_CFE;
  std::string valid;
  // All hundred endings are tried, so the test needs no check digits of its own; 37, for instance,
  // appends '3' and '7'.
  for (int digits = 0; digits < 100; ++digits) {
    std::string full = body + char('0' + digits / 10) + char('0' + digits % 10);
    strcpy(xml.m_cCB_CFE, full.c_str());
    CheckOutcome outcome = bench.Check(xml);
    if (outcome.accepted) {
      valid = full;
      EXPECT_EQ(Accepted(), outcome);
    } else {
      EXPECT_EQ(Refused(ERR_CHAVE_BUSCA_CFE_INVALIDA), outcome);
    }
  }
  // If no ending had passed, the string would still be empty and the test would stop here, before
  // cutting it.
  ASSERT_EQ(44u, valid.size());
  strcpy(xml.m_cCB_CFE, valid.substr(0, 43).c_str());
  EXPECT_EQ(Refused(ERR_CHAVE_BUSCA_CFE_INVALIDA), bench.Check(xml));
  bool some_digit_passes = !valid.empty();
  EXPECT_TRUE(some_digit_passes);

  struct Case {
    EModoParametro mode;
    int number;
    CheckOutcome outcome;
  } cases[] = {
      {COO, 0, Refused(ERR_SEM_DOCTOS_NO_PARAM_INFORMADO)},
      {COO, 41, Accepted()},
      {COO, 42, Refused(ERR_SEM_DOCTOS_NO_PARAM_INFORMADO)},
      {CCF, 7, Accepted()},
      {CCF, 8, Refused(ERR_SEM_DOCTOS_NO_PARAM_INFORMADO)},
      {DATA, 0, Accepted()},
  };
  for (const Case& c : cases) {
    CmdRetornaChaveDeBusca search;
    search.m_eTipo = c.mode;
    // The number goes into both fields, so the mode alone decides which counter it is held
    // against: 7 passes as a CCF and 41 as a COO.
    search.m_iCOO = search.m_iCCF = c.number;
    EXPECT_EQ(c.outcome, bench.Check(search)) << c.mode << " " << c.number;
  }
}

}  // namespace
