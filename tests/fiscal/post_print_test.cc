// The post-print step: what each kind of class answers and writes.

#include <gtest/gtest.h>

#include "commands/fiscal_commands.h"

namespace {

// Runs the step of a new command of class C at a layout version, its
// error ERR_PAR_INVALIDO before; the answer and the error after.
template <class C>
std::pair<BOOL, EErrorType> PostPrint(unsigned char version) {
  OwnModel own;
  C command;
  command.SetCmdVersion(version);
  command.SetError(ERR_PAR_INVALIDO);
  BOOL result = command.FiscalPostPrint();
  return {result, command.GetError()};
}

TEST(PostPrintTest, EachKindOfClass) {
  typedef std::pair<BOOL, EErrorType> Outcome;
  const Outcome unchanged(1, ERR_PAR_INVALIDO);
  const Outcome no_error(1, ERR_NO_ERROR);
  const Outcome failed(0, ERR_UNKNOWN);
  const struct {
    const char* name;
    Outcome got, want;
  } rows[] = {
      {"GT coding, version 1", PostPrint<CmdProgramaCodificacaoGT>(1), unchanged},
      {"GT coding, version 2", PostPrint<CmdProgramaCodificacaoGT>(2), failed},
      {"GT coding, version 3", PostPrint<CmdProgramaCodificacaoGT>(3), failed},
      {"memory filling", PostPrint<CmdAcionaPreenchimentoMF_MFD>(1), no_error},
      {"operating time", PostPrint<CmdSetaTempoOperacional>(1), no_error},
      {"manufacturer status", PostPrint<CmdStatusFabricante>(1), no_error},
      {"a receipt's opening", PostPrint<CmdAbreCupom>(2), unchanged},
      {"a Z reduction", PostPrint<CmdReducaoZ>(2), unchanged},
      {"a class with the base step", PostPrint<CmdZeraConfiguracoes>(2), unchanged},
      {"the unknown command", PostPrint<CmdUnknown>(2), unchanged},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.want.first, row.got.first) << row.name;
    EXPECT_EQ(row.want.second, row.got.second) << row.name;
  }
}

}  // namespace
