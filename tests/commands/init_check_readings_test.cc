// Parameter checks of the readings, reports, downloads and the CF-e
// signature record.
#include <string>

#include "commands/check_cases.h"
#include "commands/fiscal_commands_readings.h"
#include "commands/frame_builder.h"
#include "commands/replay_buffer.h"
#include "gtest/gtest.h"

using velqara_test::BuildFrame;
using velqara_test::Bytes;
using velqara_test::CheckCase;
using velqara_test::LiveCase;
using velqara_test::Num;
using velqara_test::Probe;
using velqara_test::ReplayBuffer;
using velqara_test::RunLiveCases;
using velqara_test::RunReplayCases;
using velqara_test::ScopedMode;

namespace {

// Feeds parameter strings to the reading, report, download, upload and signature commands, then
// compares the verdict, the error code and the fields that InitCheck filled. Stamp, Flags and the
// probes turn those fields into text, so that a table row can state the expected result as a
// string; a time of 0 seconds reads "zero". Wide tables go to RunReplayCases or RunLiveCases.
// Tests that need several fields, or state set beforehand, dispatch into a ReplayBuffer or call
// InitCheck on a command of their own.
std::string Stamp(RtcAbsoluteTime t) {
  char text[20];
  RtcCalendar calendar;
  calendar = t;
  return t.Seconds() == 0 ? "zero" : calendar.DateAndTime(text);
}

struct FlagsAndConditions {
  int32_t code;
  std::string params;
  EMidia medium;
  // The whole mask, compared for equality: a condition too many fails the row just as a missing
  // one does.
  int conditions;
  const char* flags;  // fiscal check, fiscal, print, post-print, log, reply
};

// Writes one digit per flag in the order listed at the flags field above, so "011000" reads as
// fiscal and print on, the other four off.
std::string Flags(const Command& c) {
  std::string flags;
  for (BOOL f : {c.DoFiscalCheck(), c.DoFiscal(), c.DoPrint(), c.DoFiscalPostPrint(), c.DoLog(),
                 c.DoFillReply()}) {
    flags += f ? '1' : '0';
  }
  return flags;
}

TEST(ReadingParameterTest, MediumChangesConditionsAndFlags) {
  // 86 is the mask the rows start from: a printed reading has one condition more, the others have
  // the COO one taken out. Media 1 and 2 share their conditions but not their flags, so each has
  // its own row.
  const FlagsAndConditions cases[] = {
      // Printed: CAN_PRINT joins NVRAM, RTC, COO, HW; the replay flags stay.
      {CMD_LEITURA_X, "0|", IMPRESSAO, 86 | CONDICOES_CAN_PRINT, "011000"},
      // To the host: no counter condition and every step but post-print,
      // on the replay road too.
      {CMD_LEITURA_X, "1|", ARQUIVO, 86 & ~CONDICOES_COO_OVERFLOW, "111011"},
      {CMD_LEITURA_MF, "0|1|2|1|9|", IMPRESSAO, 86 | CONDICOES_CAN_PRINT, "011000"},
      {CMD_LEITURA_MF, "1|1|2|1|9|", ARQUIVO, 86 & ~CONDICOES_COO_OVERFLOW, "111011"},
      // Medium 2 goes to a file with the flags the dispatcher set.
      {CMD_LEITURA_MF, "2|2|2|1|9|", ARQUIVO, 86 & ~CONDICOES_COO_OVERFLOW, "011000"},
  };
  for (const FlagsAndConditions& c : cases) {
    ReplayBuffer buffer;
    CommandDataFisco frame = BuildFrame(c.code, c.params);
    Command* command = buffer.Dispatch(&frame, 1);
    ASSERT_EQ(1, command->IsValid()) << c.params;
    // The medium is read through the concrete class, so the cast has to follow the code. A third
    // command code in the table would fall into the CmdLeituraMF branch and needs a branch of its
    // own first.
    EMidia medium = c.code == CMD_LEITURA_X ? buffer.As<CmdLeituraX>()->m_eMidia
                                            : buffer.As<CmdLeituraMF>()->m_eMidia;
    EXPECT_EQ(c.medium, medium) << c.code << " " << c.params;
    EXPECT_EQ(c.conditions, command->GetCondicoes()) << c.code << " " << c.params;
    EXPECT_EQ(c.flags, Flags(*command)) << c.code << " " << c.params;
  }
}

TEST(ReadingParameterTest, PhysicalDownloadRunsEveryStepAndKeepsItsCode) {
  CmdPhysDownload command;
  // Starting as a reprint with every flag off makes the "111111" below proof that InitCheck raised
  // the flags itself and did not find them set.
  command.SetInstanceType(IT_REIMPRESSAO);
  command.SetExecutionFlags(0, 0, 0, 0, 0, 0);
  // Whatever the frame names, the command stays a physical download.
  CommandDataFisco frame = BuildFrame(CMD_DOWNLOAD_MF, "7|");
  EXPECT_EQ(1, command.InitCheck(&frame));
  EXPECT_EQ(CMD_PHYSICAL_DOWNLOAD, command.GetCmdType());
  EXPECT_EQ(7, command.m_Type);
  EXPECT_EQ("111111", Flags(command));
  // Also with a bad checksum, which still refuses it.
  command.SetExecutionFlags(0, 0, 0, 0, 0, 0);
  // One flipped bit is enough to make the checksum wrong; Validate then judges the altered frame
  // before the command sees it.
  frame.m_Checksum ^= 1;
  frame.Validate();
  EXPECT_EQ(0, command.InitCheck(&frame));
  EXPECT_EQ(ERR_PRT_CHECKSUM_INVALIDO, command.GetError());
  // The flags were cleared before this second check, so they were raised again although the frame
  // was refused: they do not depend on the verdict.
  EXPECT_EQ("111111", Flags(command));
}

TEST(ReadingParameterTest, RangesOfReductionsDownloadsAndXmlReadings) {
  // Each probe reads fields of one command type and joins them into text for the last column of
  // its rows. The probe in a row must therefore fit the command code of that row.
  auto clock = Probe<CmdReducaoZ>([](CmdReducaoZ& c) { return Stamp(c.m_DataHora); });
  auto mf_crz = Probe<CmdDownloadMF>(
      [](CmdDownloadMF& c) { return Num(c.m_iCRZInicial) + "-" + Num(c.m_iCRZFinal); });
  auto mf_dates = Probe<CmdDownloadMF>([](CmdDownloadMF& c) {
    return Stamp(c.m_DataHoraInicial) + "/" + Stamp(c.m_DataHoraFinal);
  });
  // The stored mode is shown because it differs from the parameter: 3 is stored as 2 and 4 as 5,
  // as "2:1-1234567" and "5:0-0" show.
  auto mfd_range = Probe<CmdDownloadMFD>([](CmdDownloadMFD& c) {
    return Num(c.m_eSearchMode) + ":" + Num(c.m_iCrzCooInicial) + "-" + Num(c.m_iCrzCooFinal);
  });
  auto xml_coo = Probe<CmdLeituraCupomFiscalXML>(
      [](CmdLeituraCupomFiscalXML& c) { return Num(c.m_iCOOInicial) + "-" + Num(c.m_iCOOFinal); });
  auto xml_ccf = Probe<CmdLeituraCupomFiscalXML>(
      [](CmdLeituraCupomFiscalXML& c) { return Num(c.m_iCCFInicial) + "-" + Num(c.m_iCCFFinal); });
  auto xml_dates = Probe<CmdLeituraCupomFiscalXML>([](CmdLeituraCupomFiscalXML& c) {
    return Stamp(c.m_DataHoraInicial) + "/" + Stamp(c.m_DataHoraFinal);
  });
  // Reads up to the first null character, so the stored key has to be terminated after its 44
  // characters for the row to pass.
  auto xml_key = Probe<CmdLeituraCupomFiscalXML>(
      [](CmdLeituraCupomFiscalXML& c) { return std::string(c.m_cCB_CFE); });
  auto reprint = Probe<CmdReimprimeMFD>([](CmdReimprimeMFD& c) {
    return Stamp(c.m_DataHoraInicial) + "/" + Stamp(c.m_DataHoraFinal);
  });
  const std::string key(44, '3');

  // A row ends with the probe and the text it must return. In "MF total ignores the range" the
  // text "-1--1" is a start and an end of -1: xx and y raise no error, yet "3|" alone is refused
  // for its missing parameters. Seven digits are too many for a CRZ but fit a COO. An end date
  // stays at 00:00:00 in the MF download and becomes 23:59:59 in the reprint and XML rows.
  const CheckCase cases[] = {
      // Z reduction: an unreadable date or time asks for no clock setting.
      {"Z with clock", CMD_REDUCAO_Z, 1, "02032026|101500|1|", 1, ERR_NO_ERROR, clock, "02/03/2026 10:15:00"},
      {"Z empty date", CMD_REDUCAO_Z, 1, "|101500|0|", 1, ERR_NO_ERROR, clock, "zero"},
      {"Z empty time", CMD_REDUCAO_Z, 1, "02032026||0|", 1, ERR_NO_ERROR, clock, "zero"},
      {"Z impossible date", CMD_REDUCAO_Z, 1, "32132026|101500|0|", 1, ERR_NO_ERROR, clock, "zero"},
      {"Z transmit 2", CMD_REDUCAO_Z, 1, "||2|", 0, ERR_PAR_INVALIDO, {}, ""},
      // Fiscal-memory download.
      {"MF CRZ reversed", CMD_DOWNLOAD_MF, 1, "2|5|4|", 0, ERR_PAR_CRZI_MAIOR_CRZF, {}, ""},
      {"MF CRZ equal", CMD_DOWNLOAD_MF, 1, "2|5|5|", 1, ERR_NO_ERROR, mf_crz, "5-5"},
      {"MF CRZ of 7 digits", CMD_DOWNLOAD_MF, 1, "2|1|1234567|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"MF dates reversed", CMD_DOWNLOAD_MF, 1, "1|02032026|01032026|", 0, ERR_PAR_DATAI_MAIOR_DATAF, {}, ""},
      {"MF dates equal", CMD_DOWNLOAD_MF, 1, "1|02032026|02032026|", 1, ERR_NO_ERROR, mf_dates,
       "02/03/2026 00:00:00/02/03/2026 00:00:00"},
      {"MF short date", CMD_DOWNLOAD_MF, 1, "1|2032026|02032026|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"MF total ignores the range", CMD_DOWNLOAD_MF, 1, "3|xx|y|", 1, ERR_NO_ERROR, mf_crz, "-1--1"},
      {"MF total still counts it", CMD_DOWNLOAD_MF, 1, "3|", 0, ERR_PAR_FALTA_PARAMETROS, {}, ""},
      {"MF mode 4", CMD_DOWNLOAD_MF, 1, "4|1|2|", 0, ERR_PAR_INVALIDO, {}, ""},
      // Journal download.
      {"MFD COO reversed", CMD_DOWNLOAD_MFD, 1, "3|10|9|", 0, ERR_PAR_COOI_MAIOR_COOF, {}, ""},
      {"MFD COO of 7 digits", CMD_DOWNLOAD_MFD, 1, "3|1|1234567|", 1, ERR_NO_ERROR, mfd_range, "2:1-1234567"},
      {"MFD CRZ of 7 digits", CMD_DOWNLOAD_MFD, 1, "2|1|1234567|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"MFD CRZ reversed", CMD_DOWNLOAD_MFD, 1, "2|8|7|", 0, ERR_PAR_CRZI_MAIOR_CRZF, {}, ""},
      {"MFD dates reversed", CMD_DOWNLOAD_MFD, 1, "1|02032026|01032026|", 0, ERR_PAR_DATAI_MAIOR_DATAF, {}, ""},
      {"MFD total", CMD_DOWNLOAD_MFD, 1, "4|||", 1, ERR_NO_ERROR, mfd_range, "5:0-0"},
      // TDM download: no order check.
      {"TDM CRZ reversed", CMD_DOWNLOAD_TDM, 1, "2|5|4|", 1, ERR_NO_ERROR, {}, ""},
      {"TDM mode 4", CMD_DOWNLOAD_TDM, 1, "4|5|4|", 0, ERR_PAR_INVALIDO, {}, ""},
      // Journal reprint: the final date ends its day; COO order is checked later.
      {"reprint dates", CMD_REIMPRESSAO_MFD, 2, "1|01032026|02032026|", 1, ERR_NO_ERROR, reprint,
       "01/03/2026 00:00:00/02/03/2026 23:59:59"},
      {"reprint COO reversed", CMD_REIMPRESSAO_MFD, 2, "2|9|3|", 1, ERR_NO_ERROR, {}, ""},
      {"reprint mode 0", CMD_REIMPRESSAO_MFD, 2, "0|9|3|", 0, ERR_PAR_INVALIDO, {}, ""},
      // XML reading: reversed or missing ends become the start.
      {"XML COO without end", CMD_LEITURA_CUPOM_FISCAL_XML, 1, "2|50||", 1, ERR_NO_ERROR, xml_coo, "50-50"},
      {"XML COO reversed", CMD_LEITURA_CUPOM_FISCAL_XML, 1, "2|50|7|", 1, ERR_NO_ERROR, xml_coo, "50-50"},
      {"XML COO range", CMD_LEITURA_CUPOM_FISCAL_XML, 1, "2|50|70|", 1, ERR_NO_ERROR, xml_coo, "50-70"},
      {"XML CCF reversed", CMD_LEITURA_CUPOM_FISCAL_XML, 1, "3|8|2|", 1, ERR_NO_ERROR, xml_ccf, "8-8"},
      {"XML COO without start", CMD_LEITURA_CUPOM_FISCAL_XML, 1, "2||70|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"XML date without end", CMD_LEITURA_CUPOM_FISCAL_XML, 1, "1|05032026||", 1, ERR_NO_ERROR, xml_dates,
       "05/03/2026 00:00:00/05/03/2026 23:59:59"},
      {"XML date with short end", CMD_LEITURA_CUPOM_FISCAL_XML, 1, "1|05032026|0603202|", 1, ERR_NO_ERROR,
       xml_dates, "05/03/2026 00:00:00/05/03/2026 23:59:59"},
      {"XML dates reversed", CMD_LEITURA_CUPOM_FISCAL_XML, 1, "1|05032026|01032026|", 1, ERR_NO_ERROR,
       xml_dates, "05/03/2026 00:00:00/05/03/2026 23:59:59"},
      {"XML dates", CMD_LEITURA_CUPOM_FISCAL_XML, 1, "1|05032026|07032026|", 1, ERR_NO_ERROR, xml_dates,
       "05/03/2026 00:00:00/07/03/2026 23:59:59"},
      {"XML key", CMD_LEITURA_CUPOM_FISCAL_XML, 1, "4|" + key + "||", 1, ERR_NO_ERROR, xml_key, key},
      {"XML short key", CMD_LEITURA_CUPOM_FISCAL_XML, 1, "4|" + key.substr(1) + "||", 0, ERR_PAR_INVALIDO, {}, ""},
      {"XML mode 5", CMD_LEITURA_CUPOM_FISCAL_XML, 1, "5|1|2|", 0, ERR_PAR_INVALIDO, {}, ""},
      // Fiscal-memory reading.
      {"MF reading CRZ of 8 digits", CMD_LEITURA_MF, 1, "0|2|2|1|12345678|", 1, ERR_NO_ERROR, {}, ""},
      {"MF reading kind 3", CMD_LEITURA_MF, 1, "0|3|2|1|2|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"MF reading medium 3", CMD_LEITURA_MF, 1, "3|1|2|1|2|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"X reading medium 2", CMD_LEITURA_X, 1, "2|", 0, ERR_PAR_INVALIDO, {}, ""},
  };
  RunReplayCases(cases);
}

TEST(ReadingParameterTest, DataCaptureGroupsAndIndices) {
  struct Case {
    const char* params;
    BOOL valid;
  };
  // Pairs sit on both sides of a limit: 17 is the last index of group 1, 18 is refused. Group 16
  // also has a lower limit, 1, and group 19 takes 2 but neither 0 nor 3. Groups 8, 18 and 99 take
  // five digits, "3||" has an empty index and passes, and groups 0, 22 and 98 are refused even
  // with index 0.
  const Case cases[] = {
      {"1|17|", 1}, {"1|18|", 0},  {"2|30|", 1},  {"2|31|", 0},  {"4|9|", 1},   {"4|10|", 0},
      {"5|60|", 1}, {"11|61|", 0}, {"6|3|", 1},   {"6|4|", 0},   {"7|21|", 1},  {"7|22|", 0},
      {"14|20|", 1}, {"14|21|", 0}, {"15|25|", 1}, {"15|26|", 0}, {"16|0|", 0},  {"16|1|", 1},
      {"16|5|", 1}, {"16|6|", 0},  {"19|0|", 0},  {"19|2|", 1},  {"19|3|", 0},  {"20|5|", 1},
      {"20|6|", 0}, {"21|2|", 1},  {"21|3|", 0},  {"8|99999|", 1}, {"18|12345|", 1},
      {"99|77777|", 1}, {"22|0|", 0}, {"98|0|", 0}, {"0|0|", 0},  {"3||", 1},    {"1|123456|", 0},
  };
  for (const Case& c : cases) {
    // Checked as the dispatcher answers it, live.
    ScopedMode mode(MODE_MO);
    // Built anew for each row, so that an error left by a refused row cannot show up in the next.
    CmdCapturaEletronicaDados command;
    CommandDataFisco frame = BuildFrame(CMD_CAPTURA_ELETRONICA_DADOS, c.params);
    EXPECT_EQ(c.valid, command.InitCheck(&frame)) << c.params;
    EXPECT_EQ(c.valid ? ERR_NO_ERROR : ERR_PAR_INVALIDO, command.GetError()) << c.params;
    // The expected value does not use c.valid: the fiscal step is off for accepted and refused
    // rows alike.
    EXPECT_EQ(0, command.DoFiscal()) << c.params;
  }
}

TEST(ReadingParameterTest, UploadPacketIsBinary) {
  struct Case {
    std::string area;
    BOOL valid;
    int type;
    int sequence;
    std::string data;
  };
  // The first byte is the type, the next two the sequence with the low byte first, the rest data:
  // 07 34 12 gives type 7 and sequence 0x1234. The literal is split after \x12 because a and b are
  // hex digits and would join the escape; the explicit 8 keeps what follows the \0. Three bytes
  // make a packet without data, two are refused. The FF row would fail if a field were
  // sign-extended.
  const Case cases[] = {
      {std::string("\x07\x34\x12" "ab|\0c", 8), 1, 7, 0x1234, std::string("ab|\0c", 5)},
      {std::string("\xFF\xFF\xFF", 3), 1, 0xFF, 0xFFFF, ""},
      {std::string("\x01\x02", 2), 0, 0, 0, ""},
      {"", 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    ReplayBuffer buffer;
    CommandDataFisco frame = BuildFrame(CMD_UPLOAD_SB, c.area);
    Command* command = buffer.Dispatch(&frame, 1);
    CmdUploadSB* upload = buffer.As<CmdUploadSB>();
    ASSERT_NE(nullptr, upload);
    EXPECT_EQ(c.valid, command->IsValid()) << c.area.size();
    EXPECT_EQ(c.valid ? ERR_NO_ERROR : ERR_PAR_INVALIDO, command->GetError()) << c.area.size();
    EXPECT_EQ(0, command->DoLog());
    // The type, sequence and data of a refused row are fillers and are not compared.
    if (!c.valid) continue;
    EXPECT_EQ(c.type, upload->m_cTipoPacote);
    EXPECT_EQ(c.sequence, upload->m_iSequenciaPacote);
    EXPECT_EQ(c.data, Bytes(upload->m_cBuffer, upload->m_iTamanhoBuffer));
  }
  // A whole area: 1021 bytes of data.
  std::string full(1024, 'z');
  ReplayBuffer buffer;
  CommandDataFisco frame = BuildFrame(CMD_UPLOAD_SB, full);
  buffer.Dispatch(&frame, 1);
  // Type and sequence take 3 of the 1024 bytes, which leaves 1021.
  EXPECT_EQ(1021, buffer.As<CmdUploadSB>()->m_iTamanhoBuffer);
}

TEST(ReadingParameterTest, CfeSignatureRecordNeedsItsWholeSignature) {
  // Shows the first four signature bytes and the last one, index 127: the start proves that "a|b|"
  // was not split at its separators, the end that the copy got that far. 'Z' prints as 90, its
  // character code.
  auto signature = Probe<CmdGravaAssinaturaCfeInterno>([](CmdGravaAssinaturaCfeInterno& c) {
    return Num(c.m_Tipo) + "/" + Num(c.m_VersaoLayoutCFe) + "/" + Num(c.m_COODocumento) + "/" +
           Bytes(c.m_AssinaturaCFe, 4) + "/" + Num(c.m_AssinaturaCFe[127]);
  });
  // The signature is raw and may hold separators.
  std::string raw = "a|b|" + std::string(123, 'x') + "Z";
  // raw is 4 + 123 + 1 = 128 bytes. Bytes after those are tolerated, while 100 or none are
  // refused.
  const CheckCase cases[] = {
      {"whole signature", CMD_GRAVA_ASSINATURA_CFE_INTERNO, 1, "1|7|123456|" + raw, 1, ERR_NO_ERROR,
       signature, "1/7/123456/a|b|/90"},
      {"longer area", CMD_GRAVA_ASSINATURA_CFE_INTERNO, 1, "1|7|123456|" + raw + "tail|", 1,
       ERR_NO_ERROR, {}, ""},
      {"100 bytes", CMD_GRAVA_ASSINATURA_CFE_INTERNO, 1, "1|7|123456|" + std::string(100, 's'), 0,
       ERR_PAR_INVALIDO, {}, ""},
      {"no signature", CMD_GRAVA_ASSINATURA_CFE_INTERNO, 1, "1|7|123456|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"COO of 7 digits", CMD_GRAVA_ASSINATURA_CFE_INTERNO, 1, "1|7|1234567|" + raw, 0,
       ERR_PAR_INVALIDO, {}, ""},
  };
  RunReplayCases(cases);
  // The record keeps the sequence it was built with.
  CmdGravaAssinaturaCfeInterno command(1, 5);
  // The frame carries sequence 0x42; finding it in the command after InitCheck would mean that the
  // check had overwritten the command's own.
  CommandDataFisco frame = BuildFrame(CMD_GRAVA_ASSINATURA_CFE_INTERNO, "1|7|5|" + raw, 0x42);
  EXPECT_EQ(1, command.InitCheck(&frame));
  EXPECT_NE(0x42, command.GetSequenceCmd());
}

TEST(ReadingParameterTest, ReprintReadsLayoutTwoAndRemembersTheRecordedOne) {
  // Both versions end as command version 2, while m_iVersaoRegistrada keeps the one given to
  // Dispatch: 1 gives 2 and 1, 2 gives 2 and 2.
  for (unsigned char version : {1, 2}) {
    ReplayBuffer buffer;
    CommandDataFisco frame = BuildFrame(CMD_REIMPRESSAO_MFD, "2|3|9|");
    Command* command = buffer.Dispatch(&frame, version);
    EXPECT_EQ(1, command->IsValid());
    EXPECT_EQ(2, command->GetCmdVersion());
    EXPECT_EQ(version, buffer.As<CmdReimprimeMFD>()->m_iVersaoRegistrada);
  }
}

TEST(ReadingParameterTest, LiveModeAdmission) {
  // The refusals here come from the mode, not from the parameters. With the same "4|||" in
  // MODE_CMBD, CMD_DOWNLOAD_MFD passes and CMD_DOWNLOAD_SB is refused, and the latter passes once
  // the mode is MODE_MBD.
  const LiveCase cases[] = {
      {CMD_LEITURA_X, 1, "0|", MODE_MIT, 1, ERR_NO_ERROR},
      {CMD_LEITURA_X, 1, "0|", MODE_MPF, 0, ERR_CON_FORA_INTERVENCAO},
      {CMD_REDUCAO_Z, 1, "||0|", MODE_MIL, 0, ERR_CON_FORA_INTERVENCAO},
      {CMD_DOWNLOAD_MFD, 1, "4|||", MODE_CMBD, 1, ERR_NO_ERROR},
      {CMD_DOWNLOAD_SB, 1, "4|||", MODE_CMBD, 0, ERR_SEM_PAPEL},
      {CMD_DOWNLOAD_SB, 1, "4|||", MODE_MBD, 1, ERR_NO_ERROR},
      {CMD_IMPRIME_RTD_RZ, 1, "x|", MODE_MBT, 0, ERR_SEM_PAPEL},
  };
  RunLiveCases(cases);
}

}  // namespace
