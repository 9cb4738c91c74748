// Parameter checks of the receipt and non-fiscal document commands, through
// the replay road.
#include <functional>
#include <string>

#include "commands/fiscal_commands_documents.h"
#include "commands/fiscal_commands_receipt.h"
#include "commands/frame_builder.h"
#include "commands/replay_buffer.h"
#include "gtest/gtest.h"
#include "modes/mode_record.h"

using velqara_test::BuildFrame;
using velqara_test::ReplayBuffer;

namespace {

// Takes the base Command pointer, so rows about different command classes can share one table; the
// concrete class is recovered inside the probe.
typedef std::function<std::string(Command*)> DocumentProbe;

// T has to be named by the caller while F is deduced from the lambda. If the dispatched command is
// not a T, the probe returns a marker text instead of dereferencing a null pointer, so the row
// fails with a readable mismatch and the remaining rows still run.
template <class T, class F>
DocumentProbe Field(F read) {
  return [read](Command* command) {
    T* typed = dynamic_cast<T*>(command);
    return typed == nullptr ? std::string("<wrong class>") : read(*typed);
  };
}

// The length is explicit because the message fields are measured by their size member, not by a
// terminator. It must not be negative: the cast would turn -1 into a huge size and std::string
// would throw.
std::string FieldBytes(const unsigned char* data, int length) {
  return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
}

// Rows are filled by position, so a change in member order has to be repeated in each row of the
// table.
struct DocumentCase {
  const char* name;
  int32_t code;
  // Handed to Dispatch beside the frame, and it selects the parameter layout. The cancellation
  // rows show this: the text "123|12345678901|" is accepted under 1 and has one parameter too many
  // under 2.
  unsigned char version;
  std::string params;
  BOOL valid;
  EErrorType error;
  // An empty std::function tests false, and the loop then skips the comparison with value.
  DocumentProbe probe;  // may be empty
  std::string value;    // what the probe reads
};

const std::string k233(233, 'd');
// Holds the first two parameters, code and description, with their closing bars. The code has
// three characters because the two of "78" are refused below. \xE9 is one byte above 127, and the
// bar after it ends the hex escape.
const std::string kItem = "789|Caf\xE9|";
// The detail fields: EAN, an empty NCM, the CFOP, then nine empty fields.
std::string Detailed(const std::string& cfop) {
  // The first bar after cfop closes that field. An empty cfop therefore keeps the parameter count
  // intact, and the row fails with ERR_PAR_INVALIDO, not with a missing-parameter error.
  return kItem + "T01|UN|1000|3|250|2|A|7891234567890||" + cfop + "||||||||||";
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

TEST(DocumentParameterTest, ReceiptAndNonFiscalCases) {
  // Reads 1 for ICMS and 0 for ISSQN. The code "FS2" must give 0 although it shares its first
  // letter with "F2", which gives 1, so looking at the first letter alone is not enough.
  auto icms = Field<CmdVendeItem>([](CmdVendeItem& c) { return std::to_string(c.m_bICMS_nISSQN); });
  auto item_decimals =
      Field<CmdVendeItem>([](CmdVendeItem& c) { return std::to_string(c.m_iCasasQuant); });
  // Flag and CFOP are joined without a separator: "15102" is the flag 1 followed by the CFOP 5102.
  auto detail_icms = Field<CmdVendeItemDetalhado>(
      [](CmdVendeItemDetalhado& c) { return std::to_string(c.m_bICMS_nISSQN) + c.m_CFOP; });
  // The length comes first so that a wrong size shows even if the text looks right. For
  // "Volte|sempre|" it is 5 + 1 + 6 = 12: the inner bar counts, the closing one does not.
  auto promo = Field<CmdFechaCupom>([](CmdFechaCupom& c) {
    return std::to_string(c.m_iTamanhoMsgPromocional) + ":" +
           FieldBytes(c.m_cMsgPromocional, c.m_iTamanhoMsgPromocional);
  });
  // An absent CPF leaves nothing after the colon. With version 0 the second parameter "x" is
  // tolerated and still must not reach the field, hence "123:".
  auto cancel = Field<CmdCancelaCupom>(
      [](CmdCancelaCupom& c) { return std::to_string(c.m_iCOO) + ":" + c.m_cCPFConsumidor; });
  // The stored kind is the reverse of the digit sent: digit 1 is read back as 0 and digit 0 as 1.
  // The operation keeps its digit.
  auto discount = Field<CmdEfetuaDescAcresItem>([](CmdEfetuaDescAcresItem& c) {
    return std::to_string(c.m_eOperacao) + "/" + std::to_string(c.m_eTipo);
  });
  // An empty payment sequence is accepted and reads as 0, which gives "0/2" for the row that
  // starts with a bar.
  auto ccd = Field<CmdAbreCCD>([](CmdAbreCCD& c) {
    return std::to_string(c.m_iSequenciaPagto) + "/" + std::to_string(c.m_iIndiceMeioPagamento);
  });
  auto gerencial = Field<CmdImprimeCCDGerencial>([](CmdImprimeCCDGerencial& c) {
    return std::to_string(c.m_iTamanhoTexto) + ":" + FieldBytes(c.m_cTexto, c.m_iTamanhoTexto);
  });
  // The stored type is one less than the parameter: 1 gives 0 and 2 gives 1.
  auto sangria = Field<CmdSangria>([](CmdSangria& c) { return std::to_string(c.m_eTipo); });
  auto estorno = Field<CmdEstornaMeioPagamento>(
      [](CmdEstornaMeioPagamento& c) { return std::to_string(c.m_iTamanhoMensagem); });

  // Many rows come in pairs on both sides of a limit, so a changed limit breaks one of them. The
  // longest closing messages fill the parameter area to 1024 bytes: 4 + 1019 + 1 for the receipt,
  // 2 + 1021 + 1 for the non-fiscal one. The withdrawal stops earlier, at 4 + 1009 + 1 = 1014
  // bytes, and one more byte is refused.
  const DocumentCase cases[] = {
      // Sale items: decimals, calculation letter, tax kind.
      {"item", CMD_VENDE_ITEM, 1, kItem + "T01|UN|1000|6|250|2|A|", 1, ERR_NO_ERROR, item_decimals, "6"},
      {"7 decimals", CMD_VENDE_ITEM, 1, kItem + "T01|UN|1000|7|250|2|A|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"price decimals", CMD_VENDE_ITEM, 1, kItem + "T01|UN|1000|2|250|9|A|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"lower-case letter", CMD_VENDE_ITEM, 1, kItem + "T01|UN|1000|3|250|2|a|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"FS is ISSQN", CMD_VENDE_ITEM, 1, kItem + "FS2|UN|1000|3|250|2|T|", 1, ERR_NO_ERROR, icms, "0"},
      {"F is ICMS", CMD_VENDE_ITEM, 1, kItem + "F2|UN|1000|3|250|2|T|", 1, ERR_NO_ERROR, icms, "1"},
      {"S is ISSQN", CMD_VENDE_ITEM, 1, kItem + "S05|UN|1000|3|250|2|T|", 1, ERR_NO_ERROR, icms, "0"},
      {"F4", CMD_VENDE_ITEM, 1, kItem + "F4|UN|1000|3|250|2|T|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"short code", CMD_VENDE_ITEM, 1, "78|x|T01|UN|1|0|1|0|A|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"longest description", CMD_VENDE_ITEM, 1, "789|" + k233 + "|T01|UN|1|0|1|0|A|", 1, ERR_NO_ERROR, {}, ""},
      {"8-digit quantity", CMD_VENDE_ITEM, 1, kItem + "T01|UN|12345678|0|1|0|A|", 0, ERR_PAR_INVALIDO, {}, ""},
      // Detailed items.
      {"detailed", CMD_VENDE_ITEM_DETALHADO, 1, Detailed("5102"), 1, ERR_NO_ERROR, detail_icms, "15102"},
      {"detailed without CFOP", CMD_VENDE_ITEM_DETALHADO, 1, Detailed(""), 0, ERR_PAR_INVALIDO, {}, ""},
      {"detailed CFOP of 3", CMD_VENDE_ITEM_DETALHADO, 1, Detailed("510"), 0, ERR_PAR_INVALIDO, {}, ""},
      // Payments.
      {"payment index 0", CMD_EFETUA_PAGAMENTO, 2, "0|100|1||1|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"payment index 21", CMD_EFETUA_PAGAMENTO, 2, "21|100|1||1|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"payment 0 instalments", CMD_EFETUA_PAGAMENTO, 2, "1|100|0||1|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"payment 99 instalments", CMD_EFETUA_PAGAMENTO, 2, "20|100|99||1|", 1, ERR_NO_ERROR, {}, ""},
      // Closing message: a raw block that may hold '|'.
      {"message with bars", CMD_FECHA_CUPOM, 2, "0|1|Volte|sempre|", 1, ERR_NO_ERROR, promo, "12:Volte|sempre"},
      {"empty message", CMD_FECHA_CUPOM, 2, "0|1||", 1, ERR_NO_ERROR, promo, "0:"},
      {"longest message", CMD_FECHA_CUPOM, 2, "0|1|" + Repeat('m', 1019) + "|", 1, ERR_NO_ERROR, {}, ""},
      {"message not ending in a bar", CMD_FECHA_CUPOM, 2, "0|1|abc|def", 0, ERR_PAR_INVALIDO, {}, ""},
      {"closing flag 2", CMD_FECHA_CUPOM, 2, "2|1|x|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"closing too few", CMD_FECHA_CUPOM, 2, "0|1|", 0, ERR_PAR_FALTA_PARAMETROS, {}, ""},
      // Cancellation layouts.
      {"cancel v2", CMD_CANCELA_CUPOM, 2, "123|", 1, ERR_NO_ERROR, cancel, "123:"},
      {"cancel v2 with CPF", CMD_CANCELA_CUPOM, 2, "123|12345678901|", 0, ERR_PAR_EXCESSO_PARAMETROS, {}, ""},
      {"cancel v1", CMD_CANCELA_CUPOM, 1, "123|12345678901|", 1, ERR_NO_ERROR, cancel, "123:12345678901"},
      {"cancel v1 CPF of 10", CMD_CANCELA_CUPOM, 1, "123|1234567890|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"cancel v0 not read", CMD_CANCELA_CUPOM, 0, "123|x|", 1, ERR_NO_ERROR, cancel, "123:"},
      // Discounts: digit 0 asks for a percentage, 1 for an amount.
      {"surcharge amount", CMD_EFETUA_DESC_ACRES_ITEM, 1, "1|1|500|2|", 1, ERR_NO_ERROR, discount, "1/0"},
      {"discount percentage", CMD_EFETUA_DESC_ACRES_ITEM, 1, "0|0|500|2|", 1, ERR_NO_ERROR, discount, "0/1"},
      {"operation 2", CMD_EFETUA_DESC_ACRES_ITEM, 1, "2|0|500|2|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"tolerant cancel", CMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO, 1, "stray|", 1, ERR_NO_ERROR, {}, ""},
      // Credit and debit vouchers.
      {"CCD method 1", CMD_ABRE_CCD, 1, "1|1|1|1||||", 0, ERR_PAR_INVALIDO, {}, ""},
      {"CCD method 2", CMD_ABRE_CCD, 1, "|2|1|||||", 1, ERR_NO_ERROR, ccd, "0/2"},
      {"CCD method 30", CMD_ABRE_CCD, 1, "1|30|1|1||||", 1, ERR_NO_ERROR, ccd, "1/30"},
      {"CCD method 31", CMD_ABRE_CCD, 1, "1|31|1|1||||", 0, ERR_PAR_INVALIDO, {}, ""},
      {"CCD CPF letters", CMD_ABRE_CCD, 1, "1|2|1|1|12a|||", 0, ERR_PAR_INVALIDO, {}, ""},
      {"report text with bars", CMD_IMPRIME_CCD_GERENCIAL, 1, "a|b|", 1, ERR_NO_ERROR, gerencial, "3:a|b"},
      {"report text unterminated", CMD_IMPRIME_CCD_GERENCIAL, 1, "a|b", 0, ERR_PAR_INVALIDO, {}, ""},
      {"report text empty area", CMD_IMPRIME_CCD_GERENCIAL, 1, "", 0, ERR_PAR_INVALIDO, {}, ""},
      {"report index 31", CMD_ABRE_GERENCIAL, 1, "31|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"report index 5", CMD_ABRE_GERENCIAL, 1, "5|", 1, ERR_NO_ERROR, {}, ""},
      {"non-fiscal item 2", CMD_VENDE_ITEM_NF, 1, "2|100|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"non-fiscal item 3", CMD_VENDE_ITEM_NF, 1, "3|100|", 1, ERR_NO_ERROR, {}, ""},
      {"non-fiscal closing", CMD_FECHA_CUPOM_NF, 2, "1|" + Repeat('m', 1021) + "|", 1, ERR_NO_ERROR, {}, ""},
      {"non-fiscal closing too few", CMD_FECHA_CUPOM_NF, 2, "1|abc", 0, ERR_PAR_FALTA_PARAMETROS, {}, ""},
      {"longest withdrawal message", CMD_SANGRIA, 2, "1|1|" + Repeat('m', 1009) + "|", 1, ERR_NO_ERROR, {}, ""},
      {"withdrawal message cut at its limit", CMD_SANGRIA, 2, "1|1|" + Repeat('m', 1010) + "|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"withdrawal 0", CMD_SANGRIA, 2, "0|100|x|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"withdrawal 2", CMD_SANGRIA, 2, "2|100|x|", 1, ERR_NO_ERROR, sangria, "1"},
      {"change fund 1", CMD_SANGRIA, 2, "1|100|x|y|", 1, ERR_NO_ERROR, sangria, "0"},
      {"reversal 31 instalments", CMD_ESTORNA_PAGAMENTO, 1, "1|2|100|31||", 0, ERR_PAR_INVALIDO, {}, ""},
      {"reversal empty message", CMD_ESTORNA_PAGAMENTO, 1, "1|2|100|30||", 1, ERR_NO_ERROR, estorno, "0"},
      {"drawer with two parameters", CMD_ABRE_GAVETA, 1, "a|b|", 1, ERR_NO_ERROR, {}, ""},
      {"application message empty", CMD_MENSAGEM_ID_APLICATIVO, 1, "|", 0, ERR_PAR_INVALIDO, {}, ""},
  };
  for (const DocumentCase& c : cases) {
    // A new buffer for each row keeps fields set by one command out of the next row. The command
    // pointer is not used beyond this iteration.
    ReplayBuffer buffer;
    CommandDataFisco frame = BuildFrame(c.code, c.params);
    Command* command = buffer.Dispatch(&frame, c.version);
    // EXPECT is used instead of ASSERT so that one failing row does not hide the others; the name
    // tells which row it was.
    EXPECT_EQ(c.valid, command->IsValid()) << c.name;
    EXPECT_EQ(c.error, command->GetError()) << c.name;
    if (c.probe) {
      EXPECT_EQ(c.value, c.probe(command)) << c.name;
    }
  }
}

// Calls InitCheck directly, without the replay buffer, because the instance type is what varies
// here. In MODE_MIL a normal run refuses index 5 and accepts index 1, while a reprint accepts
// index 5 as well.
TEST(DocumentParameterTest, ReportIndexInLogicalInterventionOnlyOnTheLiveRoad) {
  // The mode record is shared and changed in place, so a copy is taken first. The checks below
  // must stay EXPECTs: a failing ASSERT would return before the copy is put back and leave
  // MODE_MIL to the tests that follow.
  ModeManagerDataStruct saved = ModeManagerRecord();
  ModeManagerRecord().m_Mode = MODE_MIL;
  struct Case {
    const char* params;
    EInstanceType instance;
    BOOL valid;
  };
  const Case cases[] = {
      {"5|", IT_EXEC_NORMAL, 0},
      {"1|", IT_EXEC_NORMAL, 1},
      {"5|", IT_REIMPRESSAO, 1},
  };
  for (const Case& c : cases) {
    CommandDataFisco frame = BuildFrame(CMD_ABRE_GERENCIAL, c.params);
    CmdAbreGerencial command;
    // Must come before InitCheck, whose verdict on the index depends on the instance type.
    command.SetInstanceType(c.instance);
    EXPECT_EQ(c.valid, command.InitCheck(&frame)) << c.params << " " << c.instance;
    // The expected error follows from the verdict, so the table needs no column for it.
    EXPECT_EQ(c.valid ? ERR_NO_ERROR : ERR_PAR_INVALIDO, command.GetError());
  }
  ModeManagerRecord() = saved;
}

}  // namespace
