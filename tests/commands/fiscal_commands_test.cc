#include "commands/fiscal_commands.h"

#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "platform/prn_buffer.h"
#include "storage/component_logger.h"
#include "storage/mf_extractor.h"

namespace {

// Raw storage as the queues and the replay buffer hold it.
struct alignas(alignof(std::max_align_t)) Slot {
  unsigned char bytes[kCommandSlotSize];
};

RtcAbsoluteTime Moment(int day, int month, int year, int hour = 0, int minute = 0,
                       int second = 0) {
  RtcAbsoluteTime t;
  EXPECT_EQ(1, t.Set(day, month, year, hour, minute, second));
  return t;
}

// What a constructor leaves in the fields every command shares.
struct Expected {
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
  int flags[6];  // fiscal check, fiscal, print, post-print, log, reply
};

constexpr EErrorType kUnknown = ERR_UNKNOWN;
constexpr EErrorType kNoError = ERR_NO_ERROR;
constexpr int kNoFlags[6] = {0, 0, 0, 0, 0, 0};

struct ConstructorCase {
  const char* name;
  std::function<Command*(Slot*)> build;  // builds in place, returns the copy
  Expected expected;
};

template <typename T>
Command* Place(Slot* slot, const T& command) {
  return command.CopyInto(slot->bytes);
}

#define CASE(label, expr, ...) \
  {label, [](Slot* s) { return Place(s, expr); }, __VA_ARGS__}

const std::vector<ConstructorCase>& ConstructorCases() {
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
    Slot slot;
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
    int flags[6] = {command->DoFiscalCheck(), command->DoFiscal(), command->DoPrint(),
                    command->DoFiscalPostPrint(), command->DoLog(), command->DoFillReply()};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e.flags[i], flags[i]) << "flag " << i;
  }
}

}  // namespace
