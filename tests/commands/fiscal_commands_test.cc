/*
 * Pins what command classes hold straight after construction, what some do with a frame, and what
 * they release at the end. Most tests walk a table: they build a command through its constructor,
 * often copy it with CopyInto into raw slot storage, and read the copy through the Command base.
 * Resources are acquired by hand on a local command and belong to the copy from then on, so
 * Destroy on the copy has to give them back. The last test ties the slot size to the largest
 * class.
 */
#include "commands/fiscal_commands.h"

#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/frame_builder.h"
#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "journal_volume/mfd_search.h"
#include "volume_readers/mfd_printer_retrieve_command.h"
#include "platform/devices/hardware.h"
#include "platform/host/host_env.h"
#include "platform/devices/prn_buffer.h"
#include "storage/component_logger.h"
#include "storage/mf_extractor.h"

namespace {

// Raw storage as the queues and the replay buffer hold it.
struct alignas(alignof(std::max_align_t)) RawSlot {
  // Plain bytes, so no command destructor runs when a slot goes out of scope; whatever a copied
  // command holds must be given back with Destroy before that.
  unsigned char bytes[kCommandSlotSize];
};

RtcAbsoluteTime Moment(int day, int month, int year, int hour = 0, int minute = 0,
                       int second = 0) {
  RtcAbsoluteTime t;
  // A non-fatal check, because ASSERT_EQ can't be used in a function that returns a value. An
  // impossible date fails the test, but t is still returned.
  EXPECT_EQ(1, t.Set(day, month, year, hour, minute, second));
  return t;
}

// What a constructor leaves in the fields every command shares.
struct Expected {
  // The table rows fill these fields by position, so inserting or moving one shifts the meaning of
  // every row. Validity, error and status vary independently: saida mil is valid while its error
  // is still ERR_UNKNOWN, and confirma mbd has ERR_NO_ERROR while its status is still CMD_NEW.
  int code;
  int version;
  BOOL valid;
  EErrorType error;
  EStatus status;
  ECmdState state;
  int sequence;
  EOrigemCmd origin;
  int mode;
  int parameters;
  // An empty {} in a row sets all six to 0, while {0, 0, 0, 0, 0, 1}, as for CmdUnknown, asks for
  // the reply step alone.
  int flags[6];  // fiscal check, fiscal, print, post-print, log, reply
};

constexpr EErrorType kUnknown = ERR_UNKNOWN;
constexpr EErrorType kNoError = ERR_NO_ERROR;

struct ConstructorCase {
  const char* name;
  std::function<Command*(RawSlot*)> build;  // builds in place, returns the copy
  Expected expected;
};

// Callers pass a temporary or a local that dies when the building lambda returns, so only the copy
// in the slot may be used afterwards.
template <typename T>
Command* Place(RawSlot* slot, const T& command) {
  return command.CopyInto(slot->bytes);
}

// The braced Expected contains commas, which the preprocessor takes as argument separators;
// __VA_ARGS__ gathers the pieces again. The lambda captures nothing, so expr can't use local
// variables, and expr is evaluated on each call of build, not when the table is made.
#define CASE(label, expr, ...) \
  {label, [](RawSlot* s) { return Place(s, expr); }, __VA_ARGS__}

const std::vector<ConstructorCase>& ConstructorCases() {
  // Built on the first call and kept for the rest of the run. A code of -2 and a sequence of -1
  // are the values of the base, so a row with sequence 0 belongs to a constructor that sets it.
  static const std::vector<ConstructorCase> cases = {
      // Default constructors that set nothing of the base.
      CASE("abre cupom", CmdAbreCupom(),
           {-2, 1, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("vende item", CmdVendeItem(),
           {-2, 1, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("leitura mf", CmdLeituraMF(),
           {-2, 1, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("solicita status", CmdSolicitaStatus(0x31),
           {-2, 1, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      // Version 2 from the constructor.
      CASE("efetua pagamento", CmdEfetuaPagamento(),
           {-2, 2, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("fecha cupom", CmdFechaCupom(),
           {-2, 2, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("sangria", CmdSangria(),
           {-2, 2, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("qt doc autorizados", CmdProgramaQtDocAutorizados(),
           {-2, 2, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("cnpj ie im", CmdProgramaCNPJ_IE_IM(),
           {-2, 2, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("codificacao gt", CmdProgramaCodificacaoGT(),
           {-2, 2, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("nr serie", CmdProgramaNrSerie(),
           {-2, 2, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("reimprime mfd", CmdReimprimeMFD(),
           {-2, 2, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("entrada mil interno as dispatched",
           CmdEntradaMILInterno(0, 0, nullptr, nullptr),
           {-2, 2, 0, kUnknown, CMD_NEW, CMD_LOST, 0, CMD_EXTERNO, 0, 0, {}}),
      // Built accepted by the firmware.
      CASE("cancela cupom", CmdCancelaCupom(),
           {7, 2, 1, kNoError, CMD_INIT_OK, CMD_EXEC, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("fecha ccd gerencial", CmdFechaCCDGerencial(CMD_INTERNO),
           {10, 1, 1, kNoError, CMD_INIT_OK, CMD_EXEC, -1, CMD_INTERNO, 0, 0, {}}),
      CASE("abre gerencial", CmdAbreGerencial(5),
           {12, 1, 1, kNoError, CMD_INIT_OK, CMD_EXEC, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("leitura x", CmdLeituraX(ARQUIVO),
           {20, 1, 1, kNoError, CMD_INIT_OK, CMD_EXEC, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("reducao z default", CmdReducaoZ(),
           {21, 1, 1, kNoError, CMD_INIT_OK, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("reducao z", CmdReducaoZ(Moment(1, 2, 2024), 1, CMD_INTERNO),
           {21, 1, 1, kNoError, CMD_INIT_OK, CMD_EXEC, -1, CMD_INTERNO, 0, 0, {}}),
      CASE("imprime rtd", CmdImprimeRTDnaRedZ(nullptr, 0),
           {35, 1, 1, kNoError, CMD_INIT_OK, CMD_EXEC, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("horario verao", CmdHorarioVerao(),
           {80, 1, 1, kNoError, CMD_INIT_OK, CMD_EXEC, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("retorno falta energia", CmdRetornoFaltaEnergia(),
           {276, 1, 1, kNoError, CMD_INIT_OK, CMD_EXEC, -1, CMD_EXTERNO, 0, 0, {}}),
      // Preset admission fields.
      CASE("imprime ccd gerencial", CmdImprimeCCDGerencial(CMD_INTERNO, "texto"),
           {9, 1, 1, kUnknown, CMD_NEW, CMD_LOST, 0, CMD_INTERNO, 36, 1, {}}),
      CASE("abre cnf", CmdAbreCNF(),
           {16, 1, 1, kUnknown, CMD_NEW, CMD_LOST, 0, CMD_EXTERNO, 4, 3, {}}),
      CASE("vende item nf", CmdVendeItemNF(),
           {17, 1, 1, kUnknown, CMD_NEW, CMD_LOST, 0, CMD_EXTERNO, 4, 2, {}}),
      CASE("fecha cupom nf", CmdFechaCupomNF(),
           {18, 2, 1, kUnknown, CMD_NEW, CMD_LOST, 0, CMD_EXTERNO, 4, 2, {}}),
      CASE("ajusta relogio",
           ([] {
             // This row describes the command after SetDataHora, not after the constructor alone.
             // A lambda called on the spot turns the two steps into the single expression that the
             // macro needs.
             CmdAjustaRelogio c;
             c.SetDataHora(Moment(3, 4, 2024, 10), 1);
             return c;
           }()),
           {101, 1, 1, kUnknown, CMD_NEW, CMD_LOST, 0, CMD_EXTERNO, 35, 3, {}}),
      // Code, validity and the sequence given.
      CASE("saida mil", CmdSaidaMIL(0),
           {71, 1, 1, kUnknown, CMD_NEW, CMD_LOST, 0, CMD_EXTERNO, 0, 0, {}}),
      CASE("saida mil with origin", CmdSaidaMIL(17, CMD_INTERNO),
           {71, 1, 1, kUnknown, CMD_NEW, CMD_LOST, 17, CMD_INTERNO, 0, 0, {}}),
      CASE("entrada mbd", CmdEntradaMBD(3, CMD_INTERNO),
           {264, 1, 1, kUnknown, CMD_NEW, CMD_LOST, 3, CMD_INTERNO, 0, 0, {}}),
      CASE("entrada mbd interno", CmdEntradaMBDInterno(4),
           {265, 1, 1, kUnknown, CMD_NEW, CMD_LOST, 4, CMD_INTERNO, 0, 0, {}}),
      CASE("entrada mit", CmdEntradaMIT(5),
           {266, 1, 1, kUnknown, CMD_NEW, CMD_LOST, 5, CMD_EXTERNO, 0, 0, {}}),
      CASE("entrada mit interno", CmdEntradaMITInterno(6),
           {267, 1, 1, kUnknown, CMD_NEW, CMD_LOST, 6, CMD_EXTERNO, 0, 0, {}}),
      CASE("saida mil interno", CmdSaidaMILInterno(7),
           {-2, 1, 0, kUnknown, CMD_NEW, CMD_LOST, 7, CMD_EXTERNO, 0, 0, {}}),
      CASE("saida mit interno", CmdSaidaMITInterno(8),
           {-2, 1, 0, kUnknown, CMD_NEW, CMD_LOST, 8, CMD_EXTERNO, 0, 0, {}}),
      CASE("grava dados reimpressao", CmdGravaDadosReimpressaoInterno(9),
           {280, 1, 1, kNoError, CMD_NEW, CMD_LOST, 9, CMD_EXTERNO, 0, 0, {}}),
      CASE("altera versao sb", CmdAlteraVersaoSBInterno(""),
           {272, 1, 1, kUnknown, CMD_NEW, CMD_LOST, 0, CMD_EXTERNO, 0, 0, {}}),
      CASE("erro recuperando", CmdErroRecuperandoDadosMFD(CMD_ERRO_RECUPERANDO_FISCALDATA_MFD),
           {288, 1, 1, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("test mf mfd", CmdTestMfMfdReadWrite(1, 2),
           {289, 1, 1, kNoError, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("atualiza mes ano", CmdAtualizaMesAnoAtual(),
           {281, 1, 1, kNoError, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("confirma mbd", CmdConfirmaMBD(),
           {290, 1, 1, kNoError, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      // Codes and execution flags of the constructor.
      CASE("unknown", CmdUnknown(),
           {-2, 1, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {0, 0, 0, 0, 0, 1}}),
      CASE("grava assinatura cfe", CmdGravaAssinaturaCfeInterno(1, 123),
           {295, 1, 1, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {0, 1, 1, 0, 1, 0}}),
      CASE("programa impressao documentos", CmdProgramaImpressaoDocumentos(),
           {296, 1, 1, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {0, 1, 1, 1, 1, 0}}),
      CASE("phys download", CmdPhysDownload(),
           {286, 1, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("retorna chave de busca", CmdRetornaChaveDeBusca(),
           {297, 1, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("teste de guilhotina", CmdTesteDeGuilhotina(),
           {298, 1, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("programa uf aliquota", CmdProgramaUFAliquota(),
           {299, 1, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("retorna uf aliquota", CmdRetornaUFAliquota(),
           {300, 1, 0, kUnknown, CMD_NEW, CMD_LOST, -1, CMD_EXTERNO, 0, 0, {}}),
      // The cancellation on behalf of another command carries its code and
      // sequence; a negative sequence keeps the base's -1.
      CASE("cancela em emissao", CmdCancelaCupomFiscalNfEmEmissao(CMD_INTERNO, CMD_EFETUA_PAGAMENTO, 42),
           {4, 1, 1, kNoError, CMD_INIT_OK, CMD_EXEC, 42, CMD_INTERNO, 0, 0, {}}),
      CASE("cancela em emissao without sequence",
           CmdCancelaCupomFiscalNfEmEmissao(CMD_EXTERNO, CMD_EFETUA_PAGAMENTO, -1),
           {4, 1, 1, kNoError, CMD_INIT_OK, CMD_EXEC, -1, CMD_EXTERNO, 0, 0, {}}),
      CASE("cancela em emissao sequence zero",
           CmdCancelaCupomFiscalNfEmEmissao(CMD_INTERNO, CMD_FECHA_CUPOM, 0),
           {5, 1, 1, kNoError, CMD_INIT_OK, CMD_EXEC, 0, CMD_INTERNO, 0, 0, {}}),
  };
  return cases;
}

#undef CASE

TEST(FiscalCommandsTest, ConstructorsLeaveTheTabledBaseFields) {
  for (const ConstructorCase& c : ConstructorCases()) {
    SCOPED_TRACE(c.name);
    RawSlot slot;
    // Only the constructor and the copy have run here. InitCheck is not called, so these are the
    // values a command has before it sees a frame.
    Command* command = c.build(&slot);
    const Expected& e = c.expected;
    EXPECT_EQ(e.code, command->GetCmdType());
    EXPECT_EQ(e.version, command->GetCmdVersion());
    EXPECT_EQ(e.valid, command->IsValid());
    EXPECT_EQ(e.error, command->GetError());
    EXPECT_EQ(e.status, command->GetStatus());
    EXPECT_EQ(e.state, command->GetState());
    EXPECT_EQ(e.sequence, command->GetSequenceCmd());
    EXPECT_EQ(e.origin, command->GetOrigem());
    EXPECT_EQ(e.mode, command->GetMode());
    EXPECT_EQ(e.parameters, command->GetQtParameters());
    // The order has to match Expected::flags, since the loop compares by index and a failure names
    // only that index.
    int flags[6] = {command->DoFiscalCheck(), command->DoFiscal(), command->DoPrint(),
                    command->DoFiscalPostPrint(), command->DoLog(), command->DoFillReply()};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e.flags[i], flags[i]) << "flag " << i;
  }
}

// ---------------------------------------------------------------------------
// Range constructors of the fiscal-memory reading and the journal reprint.

struct RangeCase {
  const char* name;
  EModoParametro mode;
  // Each row gives both dates and numbers, even if its mode uses one pair or neither. A
  // constructor that took the wrong pair would show it in fields that should be zero.
  RtcAbsoluteTime first_date, last_date;
  int first_number, last_number;
  BOOL valid;
  // What the command keeps: the dates and numbers it took (the others stay
  // zero).
  bool keeps_dates, keeps_numbers;
};

TEST(FiscalCommandsTest, LeituraMFRangeConstructorTakesTheRangeOfItsModeAndRefusesReversedOnes) {
  const RtcAbsoluteTime first = Moment(1, 3, 2024), last = Moment(31, 3, 2024, 23, 59, 59);
  // Equal ends are accepted; only a reversed range of the pair in use is refused. Numbers are
  // compared as signed: -1 to 0 passes, while as a 32-bit unsigned value -1 would be 4294967295
  // and the range would look reversed. The COO and TOTAL rows pass reversed dates and numbers and
  // stay valid, since that pair is neither checked nor stored.
  const RangeCase cases[] = {
      {"by date", DATA, first, last, 7, 9, 1, true, false},
      {"by date, one day", DATA, first, first, 7, 9, 1, true, false},
      {"by date, reversed", DATA, last, first, 7, 9, 0, true, false},
      {"by crz", CRZ, first, last, 5, 9, 1, false, true},
      {"by crz, one reduction", CRZ, first, last, 5, 5, 1, false, true},
      {"by crz, reversed", CRZ, first, last, 6, 5, 0, false, true},
      {"by crz, signed comparison", CRZ, first, last, -1, 0, 1, false, true},
      {"by coo, whatever the numbers", COO, last, first, 9, 1, 1, false, false},
      {"everything", TOTAL, last, first, 9, 1, 1, false, false},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CmdLeituraMF command(ARQUIVO, SIMPLIFICADO, c.mode, c.first_date, c.last_date,
                         c.first_number, c.last_number);
    EXPECT_EQ(CMD_LEITURA_MF, command.GetCmdType());
    EXPECT_EQ(c.valid, command.IsValid());
    EXPECT_EQ(c.valid ? ERR_NO_ERROR : ERR_PAR_INVALIDO, command.GetError());
    // Status and state are the same for a refused range, so only IsValid and GetError tell it
    // apart.
    EXPECT_EQ(CMD_INIT_OK, command.GetStatus());
    EXPECT_EQ(CMD_EXEC, command.GetState());
    EXPECT_EQ(ARQUIVO, command.m_eMidia);
    EXPECT_EQ(SIMPLIFICADO, command.m_eTipo);
    EXPECT_EQ(c.mode, command.m_eSearchMode);
    EXPECT_EQ(c.keeps_dates ? c.first_date.s : 0u, command.m_DataInicial.s);
    EXPECT_EQ(c.keeps_dates ? c.last_date.s : 0u, command.m_DataFinal.s);
    // A refused range is stored too: "by crz, reversed" leaves 6 and 5 here. In the date rows the
    // fields stay 0 although 7 and 9 were passed.
    EXPECT_EQ(c.keeps_numbers ? c.first_number : 0, command.m_uiCrzInicial);
    EXPECT_EQ(c.keeps_numbers ? c.last_number : 0, command.m_uiCrzFinal);
    EXPECT_EQ(nullptr, command.m_pBuffer);
  }
}

TEST(FiscalCommandsTest, ReimprimeMFDRangeConstructorAcceptsOnlyOrderedCooOrDateRanges) {
  const RtcAbsoluteTime first = Moment(1, 3, 2024), last = Moment(2, 3, 2024, 23, 59, 59);
  // Only COO and DATA can pass. The CRZ, CCF and TOTAL rows hold ordered dates and numbers, so
  // their refusal comes from the mode and not from the range; CmdLeituraMF, by contrast, accepts
  // CRZ and TOTAL.
  const RangeCase cases[] = {
      {"by coo", COO, first, last, 10, 20, 1, false, true},
      {"by coo, one document", COO, first, last, 10, 10, 1, false, true},
      {"by coo, reversed", COO, first, last, 20, 10, 0, false, true},
      {"by date", DATA, first, last, 10, 20, 1, true, false},
      {"by date, one moment", DATA, last, last, 10, 20, 1, true, false},
      {"by date, reversed", DATA, last, first, 10, 20, 0, true, false},
      {"by crz", CRZ, first, last, 1, 2, 0, false, false},
      {"by ccf", CCF, first, last, 1, 2, 0, false, false},
      {"everything", TOTAL, first, last, 1, 2, 0, false, false},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CmdReimprimeMFD command(c.mode, c.first_date, c.last_date, c.first_number,
                            c.last_number);
    EXPECT_EQ(CMD_REIMPRESSAO_MFD, command.GetCmdType());
    EXPECT_EQ(2, command.GetCmdVersion());
    EXPECT_EQ(c.valid, command.IsValid());
    EXPECT_EQ(c.valid ? ERR_NO_ERROR : ERR_PAR_INVALIDO, command.GetError());
    EXPECT_EQ(CMD_INIT_OK, command.GetStatus());
    EXPECT_EQ(c.mode, command.m_eTipo);
    EXPECT_EQ(c.keeps_dates ? c.first_date.s : 0u, command.m_DataHoraInicial.s);
    EXPECT_EQ(c.keeps_dates ? c.last_date.s : 0u, command.m_DataHoraFinal.s);
    EXPECT_EQ(c.keeps_numbers ? c.first_number : 0, command.m_iCOOInicial);
    EXPECT_EQ(c.keeps_numbers ? c.last_number : 0, command.m_iCOOFinal);
  }
}

// ---------------------------------------------------------------------------
// Fields the constructors fill from their arguments or fix.

TEST(FiscalCommandsTest, RtdTextIsTheMessageGivenOrBitmap) {
  // A null message with length 0 selects the fixed text, whose length of 6 does not count the zero
  // byte after it.
  CmdImprimeRTDnaRedZ dispatched(nullptr, 0);
  EXPECT_EQ(6, dispatched.m_iTamanhoMsg);
  EXPECT_EQ(0, memcmp("BITMAP", dispatched.m_cMsg, 6));
  EXPECT_EQ(0, dispatched.m_cMsg[6]);

  std::vector<unsigned char> long_message(2000, 'r');
  // The 2000 bytes are cut to 1025, and index 1024 still holds message data. A reader has to go by
  // m_iTamanhoMsg and not look for a terminator, as the binary message below, which starts with a
  // zero byte, also shows.
  CmdImprimeRTDnaRedZ cut(long_message.data(), 2000);
  EXPECT_EQ(1025, cut.m_iTamanhoMsg);
  EXPECT_EQ('r', cut.m_cMsg[1024]);

  const unsigned char raw[] = {0x00, '|', 0xFF};
  CmdImprimeRTDnaRedZ binary(raw, 3);
  EXPECT_EQ(3, binary.m_iTamanhoMsg);
  EXPECT_EQ(0, memcmp(raw, binary.m_cMsg, 3));
  // A negative length with a message present gives length 0, not the BITMAP text.
  EXPECT_EQ(0, CmdImprimeRTDnaRedZ(raw, -5).m_iTamanhoMsg);
}

TEST(FiscalCommandsTest, InternalMilEntryTakesVersionAndAuthorisationOrFixedFillers) {
  CmdEntradaMILInterno dispatched(0, 0, nullptr, nullptr);
  // The two null arguments get different fillers: 0xFF throughout the version, zeros throughout
  // the authorisation.
  for (unsigned char b : dispatched.m_VersaoSB) EXPECT_EQ(0xFF, static_cast<unsigned char>(b));
  for (char b : dispatched.m_cAssinaturaDigital) EXPECT_EQ(0, b);

  // 256 letters and a zero byte set by hand make 257 bytes. The constructor receives a pointer
  // without a length and all 257 bytes are compared below, so the source must be at least that
  // long.
  std::string authorisation(257, 'A');
  authorisation[256] = '\0';
  CmdEntradaMILInterno built(12, 3600, "123", authorisation.data());
  EXPECT_EQ(12, built.GetSequenceCmd());
  EXPECT_EQ(3600u, built.m_Timeout);
  EXPECT_EQ(0, memcmp("123", built.m_VersaoSB, 3));
  EXPECT_EQ(0, memcmp(authorisation.data(), built.m_cAssinaturaDigital, 257));
}

TEST(FiscalCommandsTest, FirmwareTextsAreCutToTheirFields) {
  // This field keeps room for its terminator: 1500 characters become 1023 and index 1023 is zero,
  // unlike the RTD message, whose data may reach index 1024. A null text counts as an empty one.
  std::string long_text(1500, 't');
  CmdImprimeCCDGerencial block(CMD_INTERNO, long_text.c_str());
  EXPECT_EQ(1023, block.m_iTamanhoTexto);
  EXPECT_EQ(0, block.m_cTexto[1023]);
  EXPECT_EQ(0, block.m_OrigemCmd);
  CmdImprimeCCDGerencial empty(CMD_EXTERNO, nullptr);
  EXPECT_EQ(0, empty.m_iTamanhoTexto);
  EXPECT_EQ(0, empty.m_cTexto[0]);

  EXPECT_STREQ("01.00.02", CmdAlteraVersaoSBInterno("01.00.02.99").m_cVersao);
  EXPECT_STREQ("", CmdAlteraVersaoSBInterno(nullptr).m_cVersao);
}

TEST(FiscalCommandsTest, ConstructorsFixTheirOwnDefaults) {
  CmdProgramaCNPJ_IE_IM cnpj;
  EXPECT_EQ(0, memcmp("@@@@", cnpj.m_flags, 4));
  EXPECT_EQ(COMERCIO, cnpj.m_eTipoUsuario);
  EXPECT_EQ(1, cnpj.m_iHabilitaImpressaoDocumentos);

  CmdZeraConfiguracoes zera;
  // ANDing the four flags gives 1 only if each of them has its lowest bit set, so one cleared flag
  // is enough to fail.
  EXPECT_EQ(1, zera.m_bZeraConfAliquotas & zera.m_bZeraConfMeiosPagamento &
                   zera.m_bZeraConfTotalizadoresNF & zera.m_bZeraConfRelGerenciais);
  EXPECT_EQ(70, CmdAcionaPreenchimentoMF_MFD().m_iCondicaoParadaMF);
  CmdRecuperaFiscalDataInterno recupera;
  EXPECT_EQ(-1, recupera.m_iLastCFCoo);
  EXPECT_EQ(-1, recupera.m_iGenerateCmdRecoverCFXmlSignature);

  CmdDownloadMF mf;
  EXPECT_EQ(-1, mf.m_iCRZInicial);
  EXPECT_EQ(-1, mf.m_iCRZFinal);
  EXPECT_EQ(1, mf.m_bFirstPackage);
  EXPECT_EQ(DATA, mf.m_eSearchMode);
  // For dev_handle, -1 means that no device is open. Destroy puts the same value back after
  // closing, so a new command and a destroyed one look alike.
  EXPECT_EQ(-1, CmdDownloadSB().dev_handle);
  CmdConfiguraPlacaCom placa;
  EXPECT_EQ(1056, placa.packetSize);
  EXPECT_EQ(-1, placa.dev_handle);

  CmdLeituraCupomFiscalXML xml;
  EXPECT_EQ(TOTAL, xml.m_eTipo);
  EXPECT_EQ(1, xml.m_bUltimoPacote);
  EXPECT_EQ(1, xml.m_bReadNewCF);
  EXPECT_EQ(0, xml.m_bContinueXmlCurrentCF);
  EXPECT_EQ(COO, CmdRetornaChaveDeBusca().m_eTipo);
  EXPECT_EQ(SANGRIA, CmdSangria().m_eTipo);
  EXPECT_EQ(SEM_CCD, CmdInsereMeiosPagamento().m_eVinculacaoCCD);
  EXPECT_EQ(1, CmdSaidaMILInterno(0).m_DoExitMIL);
  EXPECT_EQ(0x31, CmdSolicitaStatus(0x31).m_SPR);
}

TEST(FiscalCommandsTest, FirmwareBuiltCommandsCarryTheirArguments) {
  // The fixed clock must exist before CmdRetornoFaltaEnergia is built, because that constructor
  // takes no date and reads the current time itself. The other dates in this test come from
  // arguments.
  velqara::ScopedFixedClock clock(14, 12, 2026, 9, 30, 15);
  CmdRetornoFaltaEnergia power;
  EXPECT_EQ(Moment(14, 12, 2026, 9, 30, 15).s, power.m_DateTime.s);
  EXPECT_EQ(0, power.m_bAcionaGuilhotina);

  CmdReducaoZ z(Moment(1, 2, 2024, 8), 1, CMD_INTERNO);
  EXPECT_EQ(Moment(1, 2, 2024, 8).s, z.m_DataHora.s);
  EXPECT_EQ(1, z.IsTransmiteDadosRz());
  EXPECT_EQ(0, z.m_bAtualiza_DataHora);

  CmdAjustaRelogio clock_setting;
  clock_setting.SetDataHora(Moment(3, 4, 2024, 10), 1);
  EXPECT_EQ(Moment(3, 4, 2024, 10).s, clock_setting.m_DataHora.s);
  EXPECT_EQ(1, clock_setting.m_bHorarioVerao);

  EXPECT_EQ(ARQUIVO, CmdLeituraX(ARQUIVO).m_eMidia);
  EXPECT_EQ(LX_NORMAL, CmdLeituraX(ARQUIVO).m_eTransicaoEstado);
  EXPECT_EQ(30, CmdAbreGerencial(30).m_iIndiceGerencial);
  CmdGravaAssinaturaCfeInterno signature(1, 123456);
  EXPECT_EQ(1, signature.GetTipoXML());
  EXPECT_EQ(123456, signature.GetCOODocumento());
  EXPECT_EQ(0, signature.GetVersaoXML());
  CmdTestMfMfdReadWrite test(1, 2);
  EXPECT_EQ(1, test.iMemory);
  EXPECT_EQ(2, test.iAction);
}

// ---------------------------------------------------------------------------
// Destroy releases what the aspects acquired, once, on the slot copy.

struct DestroyCase {
  const char* name;
  // Builds the command with its resources acquired, copied into the slot.
  std::function<Command*(RawSlot*)> acquire;
  // True once every resource field of the copy is empty again.
  std::function<bool(Command*)> released;
};

// Lets a check written for one class fit the table's common signature. The static_cast is
// unchecked, so T must be the class that the row's acquire builds. Naming T explicitly is also
// what allows a lambda without captures to convert to the function pointer parameter.
template <typename T>
std::function<bool(Command*)> Released(bool (*test)(const T&)) {
  return [test](Command* c) { return test(*static_cast<T*>(c)); };
}

PRN_BUFFER* SmallBuffer() { return AllocatePrnBuffer(16); }

MF_Extractor* OpenExtractor() {
  auto* extractor = new MF_Extractor();
  extractor->Init();
  return extractor;
}

TEST(FiscalCommandsTest, DestroyReleasesAcquiredResourcesOnceAndEmptiesTheFields) {
  // Each acquire sets the resources on a local command, copies it into the slot and lets the local
  // go out of scope. The copy then holds the same pointers and handles, so the test relies on the
  // local's destructor releasing none of them; otherwise Destroy would work on resources already
  // gone.
  const DestroyCase cases[] = {
      {"leitura x",
       [](RawSlot* s) { CmdLeituraX c; c.m_pBuffer = SmallBuffer(); return Place(s, c); },
       Released<CmdLeituraX>([](const CmdLeituraX& c) { return c.m_pBuffer == nullptr; })},
      {"leitura mf",
       [](RawSlot* s) { CmdLeituraMF c; c.m_pBuffer = SmallBuffer(); return Place(s, c); },
       Released<CmdLeituraMF>([](const CmdLeituraMF& c) { return c.m_pBuffer == nullptr; })},
      {"download sb",
       [](RawSlot* s) { CmdDownloadSB c; c.dev_handle = dev_open("spiflash0", 3); return Place(s, c); },
       Released<CmdDownloadSB>([](const CmdDownloadSB& c) { return c.dev_handle == -1; })},
      {"download mf",
       [](RawSlot* s) { CmdDownloadMF c; c.m_MfExport = OpenExtractor(); return Place(s, c); },
       Released<CmdDownloadMF>([](const CmdDownloadMF& c) { return c.m_MfExport == nullptr; })},
      {"download tdm",
       [](RawSlot* s) {
         CmdDownloadTDM c;
         c.tComponent = new ComponentLogger();
         c.tComponent->Init(1, 64);
         // This buffer is obtained from the logger and not allocated on its own as in other rows,
         // so m_pBuffer must not be used once tComponent is gone. The check wants both fields
         // emptied together.
         c.m_pBuffer = c.tComponent->GetComponentBuffer();
         c.m_oFilesIterator = new FilesIterator();
         c.m_MfExport = OpenExtractor();
         return Place(s, c);
       },
       Released<CmdDownloadTDM>([](const CmdDownloadTDM& c) {
         return c.tComponent == nullptr && c.m_pBuffer == nullptr &&
                c.m_oFilesIterator == nullptr && c.m_MfExport == nullptr;
       })},
      {"phys download",
       [](RawSlot* s) { CmdPhysDownload c; c.m_MF_Export = new MF_PhysExport(); return Place(s, c); },
       Released<CmdPhysDownload>([](const CmdPhysDownload& c) { return c.m_MF_Export == nullptr; })},
      {"configura placa com",
       [](RawSlot* s) {
         CmdConfiguraPlacaCom c;
         // The three resources do not share one empty value: the handle goes back to -1, the two
         // buffers to null.
         c.dev_handle = dev_open("etp1", 3);
         c.p_buff = AllocatePrnBuffer(1056);
         c.brs = AllocatePrnBuffer(4096);
         return Place(s, c);
       },
       Released<CmdConfiguraPlacaCom>([](const CmdConfiguraPlacaCom& c) {
         return c.dev_handle == -1 && c.p_buff == nullptr && c.brs == nullptr;
       })},
      {"leitura cupom fiscal xml",
       [](RawSlot* s) {
         CmdLeituraCupomFiscalXML c;
         c.m_pBuffer = SmallBuffer();
         c.MfdRetrieve = new MfdFiscoPrinterRetrieveCommand();
         c.m_CfeController = new CFeController();
         return Place(s, c);
       },
       Released<CmdLeituraCupomFiscalXML>([](const CmdLeituraCupomFiscalXML& c) {
         return c.m_pBuffer == nullptr && c.MfdRetrieve == nullptr && c.m_CfeController == nullptr;
       })},
      {"retorna chave de busca",
       [](RawSlot* s) {
         CmdRetornaChaveDeBusca c;
         c.MfdRetrieve = new MfdFiscoPrinterRetrieveCommand();
         return Place(s, c);
       },
       Released<CmdRetornaChaveDeBusca>(
           [](const CmdRetornaChaveDeBusca& c) { return c.MfdRetrieve == nullptr; })},
      {"reimprime mfd",
       [](RawSlot* s) {
         CmdReimprimeMFD c;
         c.MfdRetrieve = new MfdFiscoPrinterRetrieveCommand();
         return Place(s, c);
       },
       Released<CmdReimprimeMFD>([](const CmdReimprimeMFD& c) { return c.MfdRetrieve == nullptr; })},
      {"grava assinatura cfe",
       [](RawSlot* s) {
         CmdGravaAssinaturaCfeInterno c;
         c.MfdRetrieve = new MfdFiscoPrinterRetrieveCommand();
         return Place(s, c);
       },
       Released<CmdGravaAssinaturaCfeInterno>(
           [](const CmdGravaAssinaturaCfeInterno& c) { return c.MfdRetrieve == nullptr; })},
  };
  for (const DestroyCase& c : cases) {
    SCOPED_TRACE(c.name);
    RawSlot slot;
    Command* copy = c.acquire(&slot);
    copy->Destroy();
    EXPECT_TRUE(c.released(copy));
    // The emptied fields are what make a second call harmless; a pointer left in place would be
    // released twice.
    copy->Destroy();  // nothing left to release
    EXPECT_TRUE(c.released(copy));
  }
}

TEST(FiscalCommandsTest, JournalDownloadDestroyEndsTheDownloadOnlyWhenItHoldsAFileWalk) {
  RawSlot slot;
  CmdDownloadMFD idle;
  // stillDownloading is static, so all journal downloads share it. Destroying a command that holds
  // no file walk must leave it at 1, or it would end a download that another command is still
  // running.
  CmdDownloadMFD::stillDownloading = 1;
  idle.CopyInto(slot.bytes)->Destroy();
  EXPECT_EQ(1, CmdDownloadMFD::stillDownloading);

  CmdDownloadMFD walking;
  walking.m_oFilesIterator = new FilesIterator();
  // The slot can be reused because the idle copy held nothing; this copy is simply built over it.
  Command* copy = walking.CopyInto(slot.bytes);
  copy->Destroy();
  EXPECT_EQ(nullptr, static_cast<CmdDownloadMFD*>(copy)->m_oFilesIterator);
  EXPECT_EQ(0, CmdDownloadMFD::stillDownloading);
}

// ---------------------------------------------------------------------------
// The control commands.

TEST(FiscalCommandsTest, ControlCommandsCheckTheirFrameAndStubTheirAspects) {
  OwnModel own;
  CommandDataFisco frame = velqara_test::BuildFrame(CMD_ABRE_CUPOM, "x|", 0x42);
  frame.m_Cmd = static_cast<EEscCmd>(301);
  // The frame is now marked bad, yet the status and sync requests below still return 1 from
  // InitCheck, so they do not depend on this mark. CmdUnknown returns 0 and still takes over code
  // 301 and sequence 0x42.
  frame.m_CmdIsOK = 0;

  CmdUnknown unknown;
  EXPECT_EQ(0, unknown.InitCheck(&frame));
  EXPECT_EQ(301, unknown.GetCmdType());
  EXPECT_EQ(0x42, unknown.GetSequenceCmd());
  EXPECT_EQ(ERR_INVALID_COMMAND, unknown.GetError());
  EXPECT_EQ(CMD_INIT_OK, unknown.GetStatus());
  EXPECT_EQ(254, unknown.GetMode());

  CmdSolicitaStatus status(0x07);
  frame.m_Cmd = CMD_STATUS;
  EXPECT_EQ(1, status.InitCheck(&frame));
  EXPECT_EQ(ERR_NO_ERROR, status.GetError());
  EXPECT_EQ(-1, status.GetSequenceCmd());  // left as it was
  EXPECT_EQ(CMD_INIT_OK, status.GetStatus());

  CmdSolicitaSincronismo sync;
  frame.m_Cmd = CMD_SYNC;
  EXPECT_EQ(1, sync.InitCheck(&frame));
  EXPECT_EQ(CMD_SYNC, sync.GetCmdType());
  EXPECT_EQ(1, sync.IsValid());

  // Through the slot copy the class's own aspects answer.
  RawSlot slot;
  // The calls go through a Command pointer, so they also show that copying keeps the real class.
  // CmdUnknown answers 0 to each of these steps except FiscalPostPrint, while the two request
  // classes answer 1 to all five.
  Command* copy = unknown.CopyInto(slot.bytes);
  copy->Init();
  EXPECT_EQ(0, copy->FiscalCheck());
  EXPECT_EQ(0, copy->Fiscal());
  EXPECT_EQ(0, copy->Print());
  EXPECT_EQ(0, copy->Log());
  EXPECT_EQ(1, copy->FiscalPostPrint());
  // The casts give both list elements the same type, without which the braced list could not be
  // deduced.
  for (Command* request : {static_cast<Command*>(&status), static_cast<Command*>(&sync)}) {
    EXPECT_EQ(1, request->FiscalCheck());
    EXPECT_EQ(1, request->Fiscal());
    EXPECT_EQ(1, request->Print());
    EXPECT_EQ(1, request->Log());
    EXPECT_EQ(1, request->FiscalPostPrint());
  }
}

// ---------------------------------------------------------------------------
// Size bound.

template <class... Classes>
size_t LargestSize(CommandClassList<Classes...>) {
  size_t largest = 0;
  // The argument only serves to deduce Classes. The pack expands to a list with one sizeof per
  // class, and the loop keeps the largest; sizes 40, 96 and 64 would give 96.
  for (size_t size : {sizeof(Classes)...}) largest = size > largest ? size : largest;
  return largest;
}

TEST(FiscalCommandsTest, MaxCmdSizeIsTheLargestClassAndHoldsEveryCommand) {
  // One class per class of the command table.
  EXPECT_EQ(102u, AllCommandClasses::kCount);
  EXPECT_EQ(LargestSize(AllCommandClasses()), MaxCmdSize());
  // Names the class that sets the bound. If another class outgrows CmdDownloadSB, this line fails
  // even when MaxCmdSize follows correctly, and the slot size below needs another look.
  EXPECT_EQ(sizeof(CmdDownloadSB), MaxCmdSize());
  // Commands are copied into slots of this size, so a larger class would write past the end of its
  // slot.
  EXPECT_LE(MaxCmdSize(), kCommandSlotSize);

  // The largest classes, copied into a replay buffer of exactly that size,
  // are still their class.
  std::vector<std::max_align_t> storage(MaxCmdSize() / sizeof(std::max_align_t) + 1);
  // The vector's element type gives the storage an alignment fit for ordinary classes. The
  // division drops its remainder and the + 1 makes up for it: with 16-byte units, 40 bytes give 2
  // + 1 units, or 48 bytes.
  Command* copy = CmdVendeItemDetalhado().CopyInto(storage.data());
  EXPECT_EQ(CMD_UNKNOWN, copy->GetCmdType());
  // Built over the previous copy in the same storage, as happens when one replay buffer serves
  // several commands in turn.
  copy = CmdErroRecuperandoDadosMFD(CMD_ERRO_RECUPERANDO_CMD_MFD).CopyInto(storage.data());
  EXPECT_EQ(CMD_ERRO_RECUPERANDO_CMD_MFD, copy->GetCmdType());
  // This class accepts a null frame, since its code was already given to the constructor.
  EXPECT_EQ(1, copy->InitCheck(nullptr));
}

}  // namespace
