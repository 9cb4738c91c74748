// Parameter checks of the fiscal programming commands.
#include <string>

#include "commands/check_cases.h"
#include "commands/fiscal_commands_programming.h"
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

namespace {

const std::string kCnpjSignature(256, 'A');
// The byte is above 127 on purpose. Read as unsigned it is 143, the value the quota rows expect; a
// signed read would give -113.
const std::string kQuota(256, '\x8F');

TEST(ProgrammingParameterTest, ReplayedProgrammingCases) {
  // The kind is stored as a number, 0 for T and 1 for s. The percentage needs four digits, so
  // "180" is refused, and "0500" is read back as 500 without its leading zero.
  auto rate = Probe<CmdInsereAliquota>([](CmdInsereAliquota& c) {
    return Num(c.m_iIndice) + "/" + Num(c.m_eImposto) + "/" + Num(c.m_nValorPercentual);
  });
  // An empty parameter is stored as -1. The six values are joined without separators, so
  // "2-13-1-12" reads as 2, -1, 3, -1, -1, 2, matching the text "2||3|||2|".
  auto enabled = Probe<CmdHabilitaTotalizadores>([](CmdHabilitaTotalizadores& c) {
    return Num(c.m_iSubstTributariaICMS) + Num(c.m_iIsentoICMS) + Num(c.m_iNaoIncidenciaICMS) +
           Num(c.m_iSubstTributariaISSQN) + Num(c.m_iIsentoISSQN) + Num(c.m_iNaoIncidenciaISSQN);
  });
  // Reads the fifth of the six parameters; the "disable" row fills just that one, so a shift by
  // one position would show as -1.
  auto disabled = Probe<CmdDesabilitaTotalizadores>(
      [](CmdDesabilitaTotalizadores& c) { return Num(c.m_iIsentoISSQN); });
  // The stored link is the reverse of the digit sent: 0 is read back as 1 and 1 as 0.
  auto method = Probe<CmdInsereMeiosPagamento>(
      [](CmdInsereMeiosPagamento& c) { return std::string(c.m_cNome) + "/" + Num(c.m_eVinculacaoCCD); });
  // The number needs three digits and must not be zero: "001" gives 1, while "12" and "000" are
  // refused.
  auto sequence = Probe<CmdProgramaSequenciaECF>(
      [](CmdProgramaSequenciaECF& c) { return Num(c.m_iNrSequenciaECF); });
  // A leading blank is kept in the field, so " R$" comes back with it. Blanks alone are refused.
  auto currency =
      Probe<CmdProgramaMoeda>([](CmdProgramaMoeda& c) { return std::string(c.m_cSimboloMoeda); });
  // Index 255 is the last byte of the 256-byte block and index 256 the one behind it, which must
  // stay zero. The COO reads 0 for layout 1, which does not carry it.
  auto quota = Probe<CmdProgramaQtDocAutorizados>([](CmdProgramaQtDocAutorizados& c) {
    return Num(c.m_iCOO) + "/" + Num(c.m_cParametrosEnc[255]) + "/" + Num(c.m_cParametrosEnc[256]);
  });
  // Two bytes of the signature are enough to show that it was taken from the right parameter. It
  // is the seventh without the print flag and the eighth with it; a mix-up would not yield "AA".
  // The flag reads 1 if it is left out or empty.
  auto cnpj = Probe<CmdProgramaCNPJ_IE_IM>([](CmdProgramaCNPJ_IE_IM& c) {
    return std::string(c.m_cCNPJ) + "/" + c.m_cIE + "/" + Num(c.m_iHabilitaImpressaoDocumentos) +
           "/" + Bytes(c.m_cAssinaturaDigital, 2);
  });
  // Also used on a refused row: under layout 2 the field must stay empty, so the coding may not be
  // copied before the layout is checked.
  auto gt = Probe<CmdProgramaCodificacaoGT>(
      [](CmdProgramaCodificacaoGT& c) { return std::string(c.m_cCodificacaoGT); });
  auto serial = Probe<CmdProgramaNrSerie>(
      [](CmdProgramaNrSerie& c) { return std::string(c.m_cMarca) + "/" + c.m_cSerial; });
  // The letter is kept as sent, so a lower-case s comes back in lower case.
  auto nf = Probe<CmdInsereRegOpeNF>(
      [](CmdInsereRegOpeNF& c) { return std::string(1, c.m_cEntradaSaida); });
  // Six complete parameters with their bars. Adding the signature gives the seven-parameter form,
  // and adding a flag before it gives eight. Used alone it is one short, which the "CNPJ 6" row
  // relies on.
  const std::string taxpayer = "12345678000195|IE1|IM1|SP|123|0|";
  // Twenty characters, two letters and eighteen digits. Dropping the first leaves 19, which is
  // refused.
  const std::string serial20 = "VQ012345678901234567";

  // The expected error separates a wrong count from a wrong value. The old GT coding is an
  // exception to remember: it reports ERR_PAR_FALTA_PARAMETROS both with no parameter and with
  // two. For the serial number the same four parameters pass under layout 2 and are too few under
  // layout 1. Payment methods start at 2 and non-fiscal totalizers at 3, so the rows just below
  // those numbers must fail.
  const CheckCase cases[] = {
      // Tax rates.
      {"rate 1800", CMD_INSERE_ALIQUOTA_ICMS_ISS, 1, "1|T|1800|", 1, ERR_NO_ERROR, rate, "1/0/1800"},
      {"rate s", CMD_INSERE_ALIQUOTA_ICMS_ISS, 1, "30|s|0500|", 1, ERR_NO_ERROR, rate, "30/1/500"},
      {"rate 180", CMD_INSERE_ALIQUOTA_ICMS_ISS, 1, "1|T|180|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"rate index 31", CMD_INSERE_ALIQUOTA_ICMS_ISS, 1, "31|T|1800|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"rate index 0", CMD_INSERE_ALIQUOTA_ICMS_ISS, 1, "0|T|1800|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"rate kind X", CMD_INSERE_ALIQUOTA_ICMS_ISS, 1, "1|X|1800|", 0, ERR_PAR_INVALIDO, {}, ""},
      // Special totalizers: empty, 2 or 3.
      {"all empty", CMD_HABILITA_I_F_N_IS_FS_NS, 1, "||||||", 1, ERR_NO_ERROR, enabled, "-1-1-1-1-1-1"},
      {"some given", CMD_HABILITA_I_F_N_IS_FS_NS, 1, "2||3|||2|", 1, ERR_NO_ERROR, enabled, "2-13-1-12"},
      {"a 1", CMD_HABILITA_I_F_N_IS_FS_NS, 1, "|||1|||", 0, ERR_PAR_INVALIDO, {}, ""},
      {"a 4", CMD_HABILITA_I_F_N_IS_FS_NS, 1, "4||||||", 0, ERR_PAR_INVALIDO, {}, ""},
      {"two digits", CMD_HABILITA_I_F_N_IS_FS_NS, 1, "22||||||", 0, ERR_PAR_INVALIDO, {}, ""},
      {"five given", CMD_HABILITA_I_F_N_IS_FS_NS, 1, "|||||", 0, ERR_PAR_FALTA_PARAMETROS, {}, ""},
      {"disable", CMD_DESABILITA_I_F_N_IS_FS_NS, 1, "||||3||", 1, ERR_NO_ERROR, disabled, "3"},
      {"disable a 0", CMD_DESABILITA_I_F_N_IS_FS_NS, 1, "0||||||", 0, ERR_PAR_INVALIDO, {}, ""},
      // Payment methods, non-fiscal and management totalizers.
      {"method 1", CMD_INSERE_MEIO_PAGAMENTO, 1, "1|Cartao|1|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"method 2 digit 0", CMD_INSERE_MEIO_PAGAMENTO, 1, "2|Cartao|0|", 1, ERR_NO_ERROR, method, "Cartao/1"},
      {"method 20 digit 1", CMD_INSERE_MEIO_PAGAMENTO, 1, "20|Cheque|1|", 1, ERR_NO_ERROR, method, "Cheque/0"},
      {"method 21", CMD_INSERE_MEIO_PAGAMENTO, 1, "21|Cheque|1|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"method name of 3", CMD_INSERE_MEIO_PAGAMENTO, 1, "2|Pix|1|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"totalizer 2", CMD_INSERE_OPNF, 1, "2|Troco|E|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"totalizer out", CMD_INSERE_OPNF, 1, "3|Troco|s|", 1, ERR_NO_ERROR, nf, "s"},
      {"totalizer X", CMD_INSERE_OPNF, 1, "3|Troco|X|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"report 1", CMD_INSERE_GERENCIAL, 1, "1|Relat|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"report 30", CMD_INSERE_GERENCIAL, 1, "30|Relat|", 1, ERR_NO_ERROR, {}, ""},
      // Sequence, currency, shop.
      {"sequence 001", CMD_PROGRAMA_SEQ_ECF, 1, "001|", 1, ERR_NO_ERROR, sequence, "1"},
      {"sequence 000", CMD_PROGRAMA_SEQ_ECF, 1, "000|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"sequence 12", CMD_PROGRAMA_SEQ_ECF, 1, "12|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"currency R$", CMD_PROGRAMA_SIMBOLO_MOEDA, 1, "R$|", 1, ERR_NO_ERROR, currency, "R$"},
      {"currency blank R$", CMD_PROGRAMA_SIMBOLO_MOEDA, 1, " R$|", 1, ERR_NO_ERROR, currency, " R$"},
      {"currency two blanks", CMD_PROGRAMA_SIMBOLO_MOEDA, 1, "  |", 0, ERR_PAR_INVALIDO, {}, ""},
      {"currency of 5", CMD_PROGRAMA_SIMBOLO_MOEDA, 1, "REAIS|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"shop of 5", CMD_PROGRAMA_LOJA, 1, "12345|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"public key", CMD_PROGRAMA_CHAVE_PUBLICA_FISCO, 1, std::string(256, 'F') + "|3|", 1, ERR_NO_ERROR, {}, ""},
      {"public key of 257", CMD_PROGRAMA_CHAVE_PUBLICA_FISCO, 1, std::string(257, 'F') + "|3|", 0,
       ERR_PAR_INVALIDO, {}, ""},
      // Document quota: the COO only in replayed records of layout 2.
      {"quota v2", CMD_PROGRAMA_QT_DOC_AUTORIZADOS, 2, kQuota + "|77|", 1, ERR_NO_ERROR, quota, "77/143/0"},
      {"quota v2 without COO", CMD_PROGRAMA_QT_DOC_AUTORIZADOS, 2, kQuota + "|", 0,
       ERR_PAR_FALTA_PARAMETROS, {}, ""},
      {"quota v1", CMD_PROGRAMA_QT_DOC_AUTORIZADOS, 1, kQuota + "|", 1, ERR_NO_ERROR, quota, "0/143/0"},
      {"quota v1 with COO", CMD_PROGRAMA_QT_DOC_AUTORIZADOS, 1, kQuota + "|77|", 0,
       ERR_PAR_EXCESSO_PARAMETROS, {}, ""},
      {"quota of 255", CMD_PROGRAMA_QT_DOC_AUTORIZADOS, 1, kQuota.substr(1) + "|", 0, ERR_PAR_INVALIDO, {}, ""},
      // Taxpayer identity: seven or eight parameters.
      {"CNPJ 7", CMD_PROGRAMA_CNPJ_IE_IM, 2, taxpayer + kCnpjSignature + "|", 1, ERR_NO_ERROR, cnpj,
       "12345678000195/IE1/1/AA"},
      {"CNPJ 8 off", CMD_PROGRAMA_CNPJ_IE_IM, 2, taxpayer + "0|" + kCnpjSignature + "|", 1, ERR_NO_ERROR, cnpj,
       "12345678000195/IE1/0/AA"},
      {"CNPJ 8 empty flag", CMD_PROGRAMA_CNPJ_IE_IM, 2, taxpayer + "|" + kCnpjSignature + "|", 1, ERR_NO_ERROR,
       cnpj, "12345678000195/IE1/1/AA"},
      {"CNPJ 8 flag 2", CMD_PROGRAMA_CNPJ_IE_IM, 2, taxpayer + "2|" + kCnpjSignature + "|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"CNPJ 9", CMD_PROGRAMA_CNPJ_IE_IM, 2, taxpayer + "1|" + kCnpjSignature + "|x|", 0,
       ERR_PAR_EXCESSO_PARAMETROS, {}, ""},
      {"CNPJ 6", CMD_PROGRAMA_CNPJ_IE_IM, 2, taxpayer, 0, ERR_PAR_FALTA_PARAMETROS, {}, ""},
      {"CNPJ zeros", CMD_PROGRAMA_CNPJ_IE_IM, 2, "00000000000000|||||0|" + kCnpjSignature + "|", 0,
       ERR_PAR_INVALIDO, {}, ""},
      {"CNPJ transport", CMD_PROGRAMA_CNPJ_IE_IM, 2, "12345678000195|||||1|" + kCnpjSignature + "|", 0,
       ERR_PAR_INVALIDO, {}, ""},
      {"CNPJ short signature", CMD_PROGRAMA_CNPJ_IE_IM, 2, taxpayer + kCnpjSignature.substr(1) + "|", 0,
       ERR_PAR_INVALIDO, {}, ""},
      // Grand-total coding: withdrawn from layout 2 on.
      {"GT v1", CMD_PROGRAMA_CODIFICACAO_GT, 1, "ABCDEFGHIJ|", 1, ERR_NO_ERROR, gt, "ABCDEFGHIJ"},
      {"GT v1 two parameters", CMD_PROGRAMA_CODIFICACAO_GT, 1, "ABCDEFGHIJ|x|", 0, ERR_PAR_FALTA_PARAMETROS, {}, ""},
      {"GT v1 none", CMD_PROGRAMA_CODIFICACAO_GT, 1, "", 0, ERR_PAR_FALTA_PARAMETROS, {}, ""},
      {"GT v1 nine letters", CMD_PROGRAMA_CODIFICACAO_GT, 1, "ABCDEFGHI|", 0, ERR_PAR_INVALIDO, {}, ""},
      {"GT v2", CMD_PROGRAMA_CODIFICACAO_GT, 2, "ABCDEFGHIJ|", 0, ERR_UNKNOWN, gt, ""},
      // Serial number: layout 1 counts a fifth parameter.
      {"serial v2", CMD_PROGRAMA_NR_SERIE, 2, "VQ|7100|ECF|" + serial20 + "|", 1, ERR_NO_ERROR, serial,
       "VQ/" + serial20},
      {"serial v2 five", CMD_PROGRAMA_NR_SERIE, 2, "VQ|7100|ECF|" + serial20 + "|x|", 0,
       ERR_PAR_EXCESSO_PARAMETROS, {}, ""},
      {"serial v1 five", CMD_PROGRAMA_NR_SERIE, 1, "VQ|7100|ECF|" + serial20 + "|x|", 1, ERR_NO_ERROR, serial,
       "VQ/" + serial20},
      {"serial v1 four", CMD_PROGRAMA_NR_SERIE, 1, "VQ|7100|ECF|" + serial20 + "|", 0,
       ERR_PAR_FALTA_PARAMETROS, {}, ""},
      {"serial of 19", CMD_PROGRAMA_NR_SERIE, 2, "VQ|7100|ECF|" + serial20.substr(1) + "|", 0,
       ERR_PAR_INVALIDO, {}, ""},
  };
  RunReplayCases(cases);
}

// Runs frames as they arrive live, where the current mode can refuse a command whose parameters
// are good. Most texts here also pass in replay, which ties the difference in result to the mode
// or to the road taken.
TEST(ProgrammingParameterTest, LiveRoadByModeAndVersion) {
  // The four parameters that replay accepts under layout 2, so the refusals outside MODE_MPF are
  // not caused by the text.
  const std::string serial = "VQ|7100|ECF|VQ012345678901234567|";
  // The quota with a COO shows how the roads differ: under version 2 replay demands the second
  // parameter, and here the same text has one too many. GT coding under version 2 fails with
  // ERR_UNKNOWN even in MODE_MIL, the mode it needs. The last row has the empty taxpayer fields of
  // the refused "CNPJ transport" replay row, but sends 0 instead of 1 as its sixth parameter and
  // is accepted.
  const LiveCase cases[] = {
      // The quota's COO is never read live.
      {CMD_PROGRAMA_QT_DOC_AUTORIZADOS, 2, kQuota + "|77|", MODE_MO, 0, ERR_PAR_EXCESSO_PARAMETROS},
      {CMD_PROGRAMA_QT_DOC_AUTORIZADOS, 2, kQuota + "|", MODE_MO, 1, ERR_NO_ERROR},
      // The serial number is programmed in MPF only, and otherwise unknown.
      {CMD_PROGRAMA_NR_SERIE, 2, serial, MODE_MPF, 1, ERR_NO_ERROR},
      {CMD_PROGRAMA_NR_SERIE, 2, serial, MODE_MO, 0, ERR_INVALID_COMMAND},
      {CMD_PROGRAMA_NR_SERIE, 2, serial, MODE_MIL, 0, ERR_INVALID_COMMAND},
      // GT coding outside MIL says an intervention is needed.
      {CMD_PROGRAMA_CODIFICACAO_GT, 1, "ABCDEFGHIJ|", MODE_MO, 0, ERR_CON_NECESSITA_INTERVENCAO},
      {CMD_PROGRAMA_CODIFICACAO_GT, 1, "ABCDEFGHIJ|", MODE_MBT, 0, ERR_CON_NECESSITA_INTERVENCAO},
      {CMD_PROGRAMA_CODIFICACAO_GT, 2, "ABCDEFGHIJ|", MODE_MIL, 0, ERR_UNKNOWN},
      // Other programming keeps the plain refusals.
      {CMD_INSERE_ALIQUOTA_ICMS_ISS, 1, "1|T|1800|", MODE_MIL, 1, ERR_NO_ERROR},
      {CMD_INSERE_ALIQUOTA_ICMS_ISS, 1, "1|T|1800|", MODE_MNI, 0, ERR_CON_NECESSITA_INTERVENCAO},
      {CMD_DESABILITA_I_F_N_IS_FS_NS, 1, "||||||", MODE_MO, 0, ERR_CON_NECESSITA_INTERVENCAO},
      {CMD_PROGRAMA_CNPJ_IE_IM, 2, "12345678000195|||||0|" + kCnpjSignature + "|", MODE_MNI, 1, ERR_NO_ERROR},
  };
  RunLiveCases(cases);
}

// Each programmed text is kept twice: as plain characters, and as raw bytes with the formatting
// that can be reproduced. The test checks both copies, then the minimum lengths, which count
// printed characters and not bytes.
TEST(ProgrammingParameterTest, TaxpayerTextsRenderThroughTheCapturingPrinter) {
  // Bold and a line feed around the company name; the address carries an
  // alignment code that the header cannot reproduce.
  const std::string company = "\x1B\x45" "Loja\nBoa\x1B\x46";
  // The three leading bytes are dropped from both copies, so the raw address ends up equal to the
  // plain one.
  const std::string address = "\x1B\x61\x01Rua X, 1";
  ReplayBuffer buffer;
  CommandDataFisco frame =
      BuildFrame(CMD_PROGRAMA_USUARIO, company + "|Fantasia|" + address + "|");
  Command* command = buffer.Dispatch(&frame, 1);
  // ASSERT, since the fields examined next mean nothing if the command was refused.
  ASSERT_EQ(1, command->IsValid());
  CmdProgramaUsuario* user = buffer.As<CmdProgramaUsuario>();
  // The plain copy loses the bold codes and the line feed, which joins the two words without a
  // blank.
  EXPECT_STREQ("LojaBoa", user->m_cRazaoSocial);
  // The raw copy keeps the bold codes but not the line feed: 2 + 7 + 2 = 11 bytes. The expected
  // literal is split after \x45 so that the escape ends there.
  EXPECT_EQ("\x1B\x45" "LojaBoa\x1B\x46", Bytes(user->m_RawRazaoSocial, user->m_RawRazaoSocialSize));
  // The size does not count the terminator, yet one must follow the last byte.
  EXPECT_EQ('\0', user->m_RawRazaoSocial[user->m_RawRazaoSocialSize]);
  EXPECT_STREQ("Fantasia", user->m_cNomeFantasia);
  EXPECT_STREQ("Rua X, 1", user->m_cEndereco);
  EXPECT_EQ("Rua X, 1", Bytes(user->m_RawEndereco, user->m_RawEnderecoSize));

  struct Case {
    std::string params;
    BOOL valid;
  };
  // The first company name has 13 bytes, eight of them codes, and is refused because it prints
  // five characters, just like the plain "ABCDE"; six are accepted. For the address five printed
  // characters pass, while the bold "R12" fails with three in spite of its seven bytes. The middle
  // text may be empty. "ABCDE" stands in its own literal because its letters are hex digits and
  // would otherwise extend the \x45 escape.
  const Case cases[] = {
      // Long raw bytes that print only five characters.
      {"\x1B\x45\x1B\x46\x1B\x45" "ABCDE\x1B\x46|x|Rua 1|", 0},
      {"ABCDEF||Rua 1|", 1},
      {"ABCDEF||R1|", 0},
      {"ABCDEF||\x1B\x45R12\x1B\x46|", 0},
      {"ABCDE||Rua 1|", 0},
  };
  for (const Case& c : cases) {
    // A new buffer for each row, so no text from the previous command can satisfy a length check.
    ReplayBuffer replay;
    CommandDataFisco text = BuildFrame(CMD_PROGRAMA_USUARIO, c.params);
    Command* checked = replay.Dispatch(&text, 1);
    EXPECT_EQ(c.valid, checked->IsValid()) << c.params;
    EXPECT_EQ(c.valid ? ERR_NO_ERROR : ERR_PAR_INVALIDO, checked->GetError()) << c.params;
  }
}

}  // namespace
