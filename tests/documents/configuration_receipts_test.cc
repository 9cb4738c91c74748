// The receipts that confirm programming commands, compared whole and byte
// for byte as the text second copy prints them, and the calls that only a
// device double shows (cuts, priority, waits).
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/fiscal_commands.h"
#include "document_fixture.h"
#include "gtest/gtest.h"
#include "rule_line.h"
#include "documents/configuration_receipts.h"
#include "live_services/upload_buffer.h"
#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "platform/services/nvram_config.h"
#include "printer/bitmap.h"

namespace {

using velqara_test::RecordingPrinterDevice;
using velqara_test::ScopedPrinterDevice;

using velqara_test::kRuleLine;

// A body between two rules as the text file shows it: the confirmations,
// and the receipts that start at the left with a rule.
std::string Framed(const std::string& body, int feeds = 12) {
  // feeds counts the line feeds after the closing rule, including the one that ends the rule's own
  // line: 12 leaves 11 empty lines below it. The body gets one empty line before that rule.
  return kRuleLine + "\n" + body + "\n\n" + kRuleLine + std::string(feeds, '\n');
}

// Looks at a receipt in two ways. Receipt returns the text of a Print that must succeed; Calls
// installs a device double, runs the command and returns what it asked of the device. Both bind
// the command at the same time, At(9), so a test varies only the command and its instance type.
class ConfigurationReceiptTest : public DocumentTest {
 protected:
  // The receipt of `command` bound to the model as a replay of type `type`.
  std::string Receipt(Command& command, EInstanceType type = IT_DLL) {
    return Output([&] {
      Bind(command, type, At(9));
      // A receipt that is left out must still report success: the tests that expect no text pass
      // through this check as well.
      EXPECT_EQ(1, command.Print());
    });
  }

  // The calls `command` makes on a device double.
  std::vector<std::string> Calls(Command& command, EInstanceType type,
                                 RecordingPrinterDevice& device) {
    ScopedPrinterDevice installed(&device);
    Bind(command, type, At(9));
    // The result of Print is not checked here. A test that needs it on a double has to bind and
    // print by itself, as the logo and header test does.
    command.Print();
    return device.calls;
  }
};

// The enabling and the disabling command name their six fields alike, so one template fills
// either. The arguments follow the order in which the receipt lists them: F, I, N, FS, IS, NS.
template <class Totalizers>
Totalizers WithTotalizers(int f, int i, int n, int fs, int is, int ns) {
  Totalizers t;
  t.m_iSubstTributariaICMS = f;
  t.m_iIsentoICMS = i;
  t.m_iNaoIncidenciaICMS = n;
  t.m_iSubstTributariaISSQN = fs;
  t.m_iIsentoISSQN = is;
  t.m_iNaoIncidenciaISSQN = ns;
  return t;
}

// A totalizer is named only for the values 2 and 3, as its letters followed by the value: 1, 2, 1,
// 1, 1, 3 gives "I2, NS3". The value 1 is left out, and on the disabling side so are 0, 4 and -1.
// With nothing to name, the sentence for none takes the place of the list.
TEST_F(ConfigurationReceiptTest, TotalizerListsAndTheNoneTexts) {
  struct Case {
    bool enable;
    int values[6];
    const char* body;
  } cases[] = {
      {true, {1, 1, 1, 1, 1, 1}, "Totalizadores habilitados:\n\nNenhum totalizador habilitado."},
      {true, {1, 2, 1, 1, 1, 3}, "Totalizadores habilitados:\n\nI2, NS3"},
      {true, {3, 2, 2, 3, 3, 2}, "Totalizadores habilitados:\n\nF3, I2, N2, FS3, IS3, NS2"},
      {false, {0, 4, -1, 1, 1, 1},
       "Totalizadores desabilitados:\n\nNenhum totalizador desabilitado."},
      {false, {2, 1, 1, 1, 1, 1}, "Totalizadores desabilitados:\n\nF2"},
  };
  for (const Case& c : cases) {
    const int* v = c.values;
    std::string out;
    if (c.enable) {
      auto cmd = WithTotalizers<CmdHabilitaTotalizadores>(v[0], v[1], v[2], v[3], v[4], v[5]);
      out = Receipt(cmd);
    } else {
      auto cmd = WithTotalizers<CmdDesabilitaTotalizadores>(v[0], v[1], v[2], v[3], v[4], v[5]);
      out = Receipt(cmd);
    }
    EXPECT_EQ(Framed(c.body), out) << c.body;
  }
}

TEST_F(ConfigurationReceiptTest, EntryLinesOfPaymentMeansRegistersAndReports) {
  CmdInsereMeiosPagamento with_ccd;
  with_ccd.m_iIndice = 5;
  strcpy(with_ccd.m_cNome, "DINHEIRO");
  with_ccd.m_eVinculacaoCCD = COM_CCD;
  EXPECT_EQ(Framed("Meio de pagamento inserido:\n\n05 - DINHEIRO - com CCD"),
            Receipt(with_ccd));

  CmdInsereMeiosPagamento without_ccd;
  without_ccd.m_iIndice = 12;
  // A name filling its whole field has no end of its own.
  memcpy(without_ccd.m_cNome, "CARTAO DE CREDIT", 16);
  without_ccd.m_eVinculacaoCCD = SEM_CCD;
  // The suffix follows directly on the sixteenth character, so the name has to be read by the
  // width of its field and not up to a terminating null.
  EXPECT_EQ(Framed("Meio de pagamento inserido:\n\n12 - CARTAO DE CREDIT - sem CCD"),
            Receipt(without_ccd));

  // The text with \xED is split into two literals because a hex escape takes in every hex digit
  // after it, and the d and a that follow are hex digits. Other texts in these tests are split for
  // the same reason.
  struct Case {
    char direction;
    const char* line;
  } registers[] = {
      {'E', "03 - FUNDO - Entrada de valor"},
      {'S', "03 - FUNDO - Sa\xED" "da de valor"},
      {'X', "03 - FUNDO"},
  };
  // 'X' stands for neither direction. The line then ends after the name, without a dash or a
  // suffix, and the receipt is still printed.
  for (const Case& c : registers) {
    CmdInsereRegOpeNF reg;
    reg.m_iIndice = 3;
    strcpy(reg.m_cNome, "FUNDO");
    reg.m_cEntradaSaida = c.direction;
    EXPECT_EQ(Framed(std::string("Registrador n\xE3o-fiscal inserido:\n\n") + c.line),
              Receipt(reg));
  }

  CmdInsereRelGerencial report;
  report.m_iIndice = 2;
  strcpy(report.m_cNome, "SANGRIA");
  EXPECT_EQ(Framed("Relat\xF3rio Gerencial Inserido:\n\n02 - SANGRIA"), Receipt(report));
}

TEST_F(ConfigurationReceiptTest, EntryReceiptsNotPrintedOnAReprintNorWhileADocumentIsOpen) {
  CmdInsereMeiosPagamento means;
  means.m_iIndice = 5;
  strcpy(means.m_cNome, "DINHEIRO");
  EXPECT_EQ("", Receipt(means, IT_REIMPRESSAO));
  CmdInsereRelGerencial report;
  EXPECT_EQ("", Receipt(report, IT_REIMPRESSAO));

  // The receipt below uses the default type IT_DLL, with which the same kind of command prints in
  // the test before. What silences it here is the open document, not the replay.
  OpenDay();
  OpenReceipt();
  EXPECT_EQ("", Receipt(means));
}

// The value is in hundredths of a percent: 1800 reads 18,00% and 505 reads 05,05%, with both
// halves padded to two digits. The index is not padded, so 1 stays 1, unlike the two-digit indexes
// of the entry lines.
TEST_F(ConfigurationReceiptTest, TaxRateLines) {
  struct Case {
    int index;
    EImposto tax;
    int hundredths;
    const char* line;
  } cases[] = {
      {1, ICMS, 1800, "Tipo: ICMS    \xCDndice: 1    Valor: 18,00%"},
      {14, ISSQN, 505, "Tipo: ISSQN    \xCDndice: 14    Valor: 05,05%"},
  };
  for (const Case& c : cases) {
    CmdInsereAliquota rate;
    rate.m_iIndice = c.index;
    rate.m_eImposto = c.tax;
    rate.m_nValorPercentual = c.hundredths;
    EXPECT_EQ(Framed(std::string("Aliquota Programada:\n") + c.line), Receipt(rate));
  }

  // The state of a rate shows the rate programmed at that index.
  CmdProgramaUFAliquota uf;
  // The command is given an index, a tax and a state but no percentage; the 05,00% expected below
  // has to come from the model.
  uf.m_iIndice = 3;
  uf.m_eImposto = ISSQN;
  strcpy(uf.m_cUFAliquota, "SP");
  EXPECT_EQ(Framed("Programada UF da Aliquota:\n"
                        "Tipo: ISSQN  \xCDndice: 3  Valor: 05,00%  UF: SP"),
            Receipt(uf));
  // The state is left as constructed, and this turns the same command into a removal: another
  // title and no UF at the end of the line.
  CmdProgramaUFAliquota removed;
  removed.m_iIndice = 1;
  removed.m_eImposto = ICMS;
  EXPECT_EQ(Framed("Removida UF da Aliquota:\nTipo: ICMS  \xCDndice: 1  Valor: 18,00%"),
            Receipt(removed));
}

// The first two cases share the maximum 999999999 and differ only in the inserted count: 0 reads
// as unlimited, 1 prints the number. The maximum alone therefore does not decide. Numbers are
// right-aligned in nine places after one blank, so 1500 has six blanks before it.
TEST_F(ConfigurationReceiptTest, QuotaReceiptUnlimitedOrItsMaximum) {
  OwnModel own;
  struct Case {
    uint32_t maximum;
    uint32_t inserted;
    const char* last_line;
  } cases[] = {
      {999999999, 0, "Total de COO autorizados: ilimitado"},
      {999999999, 1, "COO m\xE1ximo autorizado: 999999999"},
      {1500, 1000, "COO m\xE1ximo autorizado:      1500"},
  };
  for (const Case& c : cases) {
    // Both counters are set again in each round because the cases share one model.
    fdc_.Contador_Set(COUNTER_COO_RESTANTES_REF, c.maximum);
    fdc_.Contador_Set(COUNTER_COO_INSERIDOS, c.inserted);
    CmdProgramaQtDocAutorizados quota;
    quota.m_iCOO = 1000;
    EXPECT_EQ(Framed(std::string("Quantidade de COO autorizados:      1000\n") + c.last_line),
              Receipt(quota))
        << c.last_line;
  }
}

// The number of line feeds after the closing rule belongs to the kind of receipt: 13 after summer
// time, 10 after the RTD time-out and after the reset of the tables, 12 after the others here.
TEST_F(ConfigurationReceiptTest, LineFeedsAfterEachKindOfConfirmation) {
  OwnModel own;
  velqara::ScopedFixedClock clock(15, 3, 2012, 10, 20, 30);
  // The V after the time in the expected text goes with this flag; the date and time themselves
  // are those of the fixed clock above.
  fdc_.Conf_SetHorarioVerao(1);
  CmdHorarioVerao summer;
  EXPECT_EQ(Framed("Hor\xE1rio de ver\xE3o programado com sucesso.\n\n"
                         "Data e hora atual: 15/03/2012 10:20:30V",
                         13),
            Receipt(summer));

  CmdProgramaTimeoutRtd timeout;
  timeout.m_TimeoutRtdSecs = 5;
  EXPECT_EQ(Framed("\n\nTempo para impress\xE3o do RTD: 05 seg", 10), Receipt(timeout));

  CmdProgramaLoja shop;
  strcpy(shop.m_cIdentificacaoLoja, "0012");
  EXPECT_EQ(Framed("Loja programada: 0012"), Receipt(shop));

  CmdProgramaSequenciaECF sequence;
  sequence.m_iNrSequenciaECF = 7;
  EXPECT_EQ(Framed("N\xFAmero de ordem sequencial do ECF: 007"), Receipt(sequence));

  CmdAjustaRelogio clock_set;
  // The receipt shows the time carried by the command, 04/03/2024 11:05:09, and not the fixed
  // clock, which stands in 2012.
  clock_set.SetDataHora(RtcAbsoluteTime(At(11, 5, 9)), 0);
  EXPECT_EQ(Framed("Data e hora progr.: 04/03/2024 11:05:09"), Receipt(clock_set));
  EXPECT_EQ("", Receipt(clock_set, IT_REIMPRESSAO));

  // The reset of the tables is a notice: only the lines of its flags.
  CmdZeraConfiguracoes reset;
  // The two flags cleared here drop their lines. Those for the rates and the non-fiscal totalizers
  // stay as constructed and still print.
  reset.m_bZeraConfMeiosPagamento = 0;
  reset.m_bZeraConfRelGerenciais = 0;
  // Framed does not fit this notice: it would put an empty line before the closing rule, and here
  // the rule follows the last line directly.
  EXPECT_EQ(std::string(kRule) + "\nConfig. de Aliquotas zeradas\n"
                                 "Config. de Tot. N\xE3o-Fiscais zeradas\n" +
                kRule + std::string(10, '\n'),
            Receipt(reset));
}

TEST_F(ConfigurationReceiptTest, OneLineConfirmations) {
  OwnModel own;
  CmdMsgIdAplicativo id;
  // Taken as a format, %s and %n would fetch arguments that were not passed, and %n would write
  // through one. Both must come out unchanged.
  strcpy(id.m_cMensagem, "PAF %s%n");  // a text, never a format
  CmdProgramaChavePublicaFisco key;
  CmdProgramaEndTransEletronica address;
  strcpy(address.m_cEndEletronico, "sefaz.example");
  CmdProgramaOperador operador;
  strcpy(operador.m_cTexto, "JOANA");
  CmdProgramaMoeda currency;
  strcpy(currency.m_cSimboloMoeda, "US$");
  CmdProgramaDefaultCFe cfe;
  CmdProgramaImpressaoDocumentos printing;
  // Pointers to the base class let commands of different types share one table. The commands are
  // declared above it so that they live as long as the loop needs them.
  struct Case {
    Command* command;
    const char* body;
  } cases[] = {
      {&id, "Identifica\xE7\xE3o do PAF-ECF programado: PAF %s%n"},
      {&key, "Chave p\xFA" "blica programada com sucesso."},
      {&address, "Endere\xE7o para Transf. Eletr\xF4nica programado:\n\nsefaz.example"},
      {&operador, "Operador programado: JOANA"},
      {&currency, "S\xEDmbolo da moeda programado: US$"},
      {&cfe, "Par\xE2metros default CF-e programados com sucesso"},
      {&printing, "IMPRESS\xC3O DE DOCUMENTOS HABILITADA"},
  };
  fdc_.Ext_SetImpressaoDocumentos(1);
  for (const Case& c : cases) EXPECT_EQ(Framed(c.body), Receipt(*c.command)) << c.body;
  // The same command object now gives the opposite text, so the receipt reports the setting in the
  // model and not anything kept in the command.
  fdc_.Ext_SetImpressaoDocumentos(0);
  EXPECT_EQ(Framed("IMPRESS\xC3O DE DOCUMENTOS DESABILITADA"), Receipt(printing));
}

TEST_F(ConfigurationReceiptTest, TaxpayerIdentificationWithItsMask) {
  OwnModel own;
  // The command below is given no data: the receipt reads these values from the model. The
  // fourteen digits 12345678000195 come out masked as 12.345.678/0001-95, while the IE stays
  // plain.
  fdc_.ProgramaCnpjIeIm("12345678000195", "123456789", "", "SP", "@@@");
  CmdProgramaCNPJ_IE_IM ids;
  // The body ends with a line feed of its own, so two empty lines come before the closing rule
  // instead of one.
  std::string expected = Framed("Informa\xE7\xF5" "es Gravadas:\nCNPJ: 12.345.678/0001-95\n"
                                     "IE: 123456789\n");
  EXPECT_EQ(expected, Receipt(ids));
}

TEST_F(ConfigurationReceiptTest, PriorityReceiptWithItsTwoShorterRules) {
  // This receipt opens with a line feed and draws its own rules of 47 characters, so the expected
  // text is put together here and not by Framed.
  const std::string rule(47, '=');
  CmdProgramaPrioridadeImpressora priority;
  priority.m_Priority = 1;
  EXPECT_EQ("\n" + rule + "\n\n\nPrioridade programada para ALTA QUALIDADE\n\n\n" + rule +
                std::string(12, '\n'),
            Receipt(priority));

  RecordingPrinterDevice device;
  CmdProgramaPrioridadeImpressora fast;
  fast.m_Priority = 2;
  std::vector<std::string> calls = Calls(fast, IT_EXEC_NORMAL, device);
  // front() on an empty vector is undefined, hence the assertion. The priority must be the very
  // first call, so that the receipt itself is already printed with it.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ("SetPrinterPriority(2)", calls.front());
  EXPECT_NE(std::string::npos, device.text.find("ALTA VELOCIDADE"));
}

// Record has to be a plain function to fit the sleep hook, so it has no object to write to and the
// list is static. It keeps its entries from one case to the next until a test clears it.
struct SleepRecorder {
  static void Record(unsigned ms) { waits.push_back(ms); }
  static std::vector<unsigned> waits;
};
std::vector<unsigned> SleepRecorder::waits;

TEST_F(ConfigurationReceiptTest, CutterTestTextsFeedsCutsAndWaits) {
  velqara::ScopedEnv recorder(&velqara::Env::sleep, &SleepRecorder::Record);
  // Each case asks for three repetitions. For the types 1 and 0 the title is printed once and
  // followed by 3 x 7 = 21 line feeds. The type 5 is no known cut: its message is repeated three
  // times, each with its own line end and seven feeds.
  struct Case {
    uint8_t type;
    std::string text;
  } cases[] = {
      {1, "TESTE EM CORTE TOTAL.\n" + std::string(21, '\n')},
      {0, "TESTE EM CORTE PARCIAL.\n" + std::string(21, '\n')},
      {5, "OP\xC7\xC3O INV\xC1LIDA.\n\n\n\n\n\n\n\nOP\xC7\xC3O INV\xC1LIDA.\n\n\n\n\n\n\n\n"
          "OP\xC7\xC3O INV\xC1LIDA.\n\n\n\n\n\n\n\n"},
  };
  for (const Case& c : cases) {
    CmdTesteDeGuilhotina test;
    test.m_TipoCorteTeste = c.type;
    test.m_Repeticoes = 3;
    test.m_WaitMiliSeconds = 250;
    SleepRecorder::waits.clear();
    // The cast makes a failure show the type as a number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(c.text, Receipt(test)) << int(c.type);
    // A replayed test neither cuts nor waits.
    EXPECT_TRUE(SleepRecorder::waits.empty());
  }

  RecordingPrinterDevice device;
  CmdTesteDeGuilhotina live;
  live.m_TipoCorteTeste = 1;
  live.m_Repeticoes = 2;
  live.m_WaitMiliSeconds = 250;
  std::vector<std::string> calls = Calls(live, IT_EXEC_NORMAL, device);
  // Live, each of the two repetitions cuts once and waits once, so two cuts go with the waits 250
  // and 250.
  EXPECT_EQ(2, std::count(calls.begin(), calls.end(), "PaperCut(1,0)"));
  // The outer parentheses keep the comma inside the braces from splitting the arguments of the
  // macro.
  EXPECT_EQ((std::vector<unsigned>{250, 250}), SleepRecorder::waits);
}

TEST_F(ConfigurationReceiptTest, CutSettingsCutOnlyWhenLive) {
  // The settings are made in the configuration as well as in the command. The live cut below then
  // carries 1 as its second argument, where the cutter test gets 0.
  nvramConfig.SetPaperCutType(1);
  nvramConfig.SetPaperBackConfig(1);
  CmdProgramaCorte full;
  full.m_TipoCorte = 1;
  EXPECT_EQ("CORTE TOTAL HABILITADO.\n" + std::string(7, '\n'), Receipt(full));
  CmdProgramaCortePaperBack back;
  EXPECT_EQ("RETORNO DO PAPEL AP\xD3S CORTE TOTAL HABILITADO.\n" + std::string(7, '\n'),
            Receipt(back));

  RecordingPrinterDevice device;
  std::vector<std::string> calls = Calls(full, IT_EXEC_NORMAL, device);
  EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "PaperCut(1,1)"));
  // The configuration is shared with tests that run later, so it is initialised again and does not
  // keep the two settings made above.
  nvramConfig.Init();
}

TEST_F(ConfigurationReceiptTest, TaxpayerTextsRunThroughTheirEscapeCodes) {
  CmdProgramaUsuario user;
  memcpy(user.m_RawRazaoSocial, "MERCADO", 7);
  // The raw fields are filled without a terminating null; the size beside each tells how many
  // bytes to print, here the 7 of MERCADO.
  user.m_RawRazaoSocialSize = 7;
  memcpy(user.m_RawNomeFantasia, "BOM", 3);
  user.m_RawNomeFantasiaSize = 3;
  memcpy(user.m_RawEndereco, "RUA 1", 5);
  // A size beyond the field prints the field and no further.
  user.m_RawEnderecoSize = 100000;
  RecordingPrinterDevice device;
  std::vector<std::string> calls = Calls(user, IT_DLL, device);
  // Three calls for three texts: the defaults are set once for each, so that a style switched on
  // by the codes of one text need not reach the next.
  EXPECT_EQ(3, std::count(calls.begin(), calls.end(), "SetDefaultValues"));
  // The address prints as its 5 characters and 128 zero bytes, 133 in all and far from the 100000
  // asked for. The zeros are built as a std::string with a count because a literal would end at
  // the first one.
  EXPECT_EQ("\n\nDados do usu\xE1rio programados:\n\n\nRaz\xE3o Social:\nMERCADO\n"
            "\nNome Fantasia:\nBOM\n\nEndere\xE7o:\nRUA 1" +
                std::string(128, '\0') + "\n\n\n" + std::string(12, '\n'),
            device.text);
}

TEST_F(ConfigurationReceiptTest, UploadedLogoHeadsThatCannotBeWrapped) {
  // The head is width, blank, height, blank, and the picture follows at one bit for each dot. 8 by
  // 2 needs 16 bits, just the two bytes AA 55; with AA alone 8 bits are missing. In the last case
  // the product is 9999999800000001, beyond 32 bits, so a size check must not compute it in an
  // int.
  struct Case {
    std::string data;
    int wrapped;
  } cases[] = {
      {std::string("8 2 ") + "\xAA\x55", 1},
      {std::string("8 2 ") + "\xAA", 0},    // fewer bits than declared
      {"8 2", 0},                            // no blank after the height
      {"x 2 \xAA\x55", 0},                   // not a number
      {"0 2 \xAA\x55", 0},                   // an empty picture
      {"99999999 99999999 \xAA", 0},         // an absurd size
  };
  for (const Case& c : cases) {
    Bitmap bitmap;
    EXPECT_EQ(c.wrapped, WrapUploadedLogo(reinterpret_cast<const unsigned char*>(c.data.data()),
                                          static_cast<int>(c.data.size()), &bitmap))
        << c.data;
  }

  const unsigned char logo[] = {'8', ' ', '2', ' ', 0xAA, 0x55};
  // The six bytes are a complete upload, four of head and two of picture, stored as a single
  // packet. They must be in the buffer before the command prints, since the live receipt shows the
  // picture from there.
  UploadBuffer::getInstance()->AllocateBuffer(sizeof logo, 1016);
  UploadBuffer::getInstance()->AddPacket(1, sizeof logo, logo);
  CmdProgramaLogomarca received;
  received.m_iLogoCommand = 0;
  received.m_iPacketNumber = 3;
  received.m_iPacketQtd = 3;
  RecordingPrinterDevice device;
  std::vector<std::string> calls = Calls(received, IT_EXEC_NORMAL, device);
  // The buffer is released only after the live run has drawn from it. The replay further down runs
  // without it and has nothing to draw.
  UploadBuffer::getInstance()->ReleaseBuffer();
  EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "PrintBitmap(8x2)"));
  EXPECT_EQ("\n\nLOGOMARCA RECEBIDA.\nPara confirmar, envie comando de grava\xE7\xE3o." +
                std::string(12, '\n'),
            device.text);
  // Nothing for the replay.
  device.Clear();
  EXPECT_TRUE(Calls(received, IT_DLL, device).empty());
}

TEST_F(ConfigurationReceiptTest, LogoAndHeaderProgrammingReceipts) {
  // No logo is configured: storing one cannot show it.
  CmdProgramaLogomarca store;
  store.m_iLogoCommand = 1;
  RecordingPrinterDevice device;
  {
    ScopedPrinterDevice installed(&device);
    // Bound by hand because Receipt insists on a result of 1 and Calls drops the result, while
    // both commands here must return 0.
    Bind(store, IT_EXEC_NORMAL, At(9));
    EXPECT_EQ(0, store.Print());
    CmdProgramaLogomarca other;
    other.m_iLogoCommand = 2;
    EXPECT_EQ(0, Bind(other, IT_EXEC_NORMAL, At(9)).Print());
  }
  // Both commands failed on this one double, yet the message stands there once: one of the two
  // fails without printing anything.
  EXPECT_EQ("Erro na impress\xE3o.", device.text);

  // A missing logo does not fail the preview: LOGOMARCA_CENTRALIZADA returns 1 and adds a warning.
  // Only the layout 7, which is neither of the two known here, returns 0, and its text ends
  // without a confirmation request.
  struct Case {
    int layout;
    BOOL result;
    const char* tail;
  } cases[] = {
      {SEM_LOGOMARCA, 1,
       "\nCABE\xC7" "ALHO SEM LOGOMARCA, CENTRALIZADO.\n\nPara confirmar, envie comando de "
       "grava\xE7\xE3o.\n\n\n\n\n\n\n\n\n\n\n\n"},
      {LOGOMARCA_CENTRALIZADA, 1,
       "\nCABE\xC7" "ALHO COM LOGOMARCA, CENTRALIZADO.\nATEN\xC7\xC3O! Logomarca inexistente ou "
       "com problemas.\n\nPara confirmar, envie comando de grava\xE7\xE3o.\n\n\n\n\n\n\n\n\n\n\n\n"},
      {7, 0, "\n"},
  };
  for (const Case& c : cases) {
    CmdProgramaCabecalho preview;
    preview.m_iCommand = 0;
    preview.m_iTipoCabecalho = c.layout;
    // Declared before the guard that installs it, so the double is destroyed after the guard and
    // outlives its installation.
    RecordingPrinterDevice header;
    ScopedPrinterDevice installed(&header);
    EXPECT_EQ(c.result, Bind(preview, IT_EXEC_NORMAL, At(9)).Print()) << c.layout;
    const std::string tail(c.tail);
    // Only the end is compared, as the header itself comes before it. The length is asserted first
    // because the unsigned subtraction below would wrap on a shorter text and substr would throw.
    ASSERT_GE(header.text.size(), tail.size());
    EXPECT_EQ(tail, header.text.substr(header.text.size() - tail.size())) << c.layout;
    // The replay prints neither.
    header.Clear();
    // The replay returns 1 for all three layouts, even for 7, which fails when live.
    EXPECT_EQ(1, Bind(preview, IT_DLL, At(9)).Print());
    EXPECT_TRUE(header.calls.empty());
  }
}

}  // namespace
