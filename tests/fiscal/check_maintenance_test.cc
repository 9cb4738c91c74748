// The pre-execution checks of the maintenance and device commands: the
// clearing dialogue, the register limits of the cutter and priority
// settings, the cutter test and the communication board.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/fiscal_commands.h"
#include "fiscal/check_dialogue.h"
#include "fiscal_check_fixture.h"
#include "platform/devices/serial_devices.h"
#include "platform/host/memory_file_system.h"
#include "platform/scoped_firmware_services.h"
#include "printer/recording_printer_device.h"
#include "storage/mf_manager.h"
#include "storage/mf_settings_registers.h"

namespace {

// The answer ClearingKeys gives to the dialogue: 0 confirms and -1 cancels. It is a global because
// a plain function has no other way to receive it from the test.
int g_clearing_keys = 0;
int ClearingKeys(int, int) { return g_clearing_keys; }

TEST(MaintenanceCheckTest, ClearingByDayStatusAndItsDialogue) {
  velqara_test::ScopedFirmwareServices services;
  services->check_keyboard_confirm = ClearingKeys;
  // Indexed by the day status from 0 to 6: 0, 2 and 5 reach the dialogue, while 1, 3, 4 and 6 are
  // refused.
  const bool kGoesOn[] = {true, false, true, false, false, true, false};
  for (int status = 0; status <= 6; ++status) {
    for (int keys : {0, -1}) {
      SCOPED_TRACE(testing::Message() << status << " keys " << keys);
      CheckBench bench;
      bench.PutDayInAnyStatus(status);
      velqara_test::RecordingPrinterDevice printer;
      g_clearing_keys = keys;
      CmdZeraConfiguracoes clear;
      // With the payment methods not selected, the printed list has no line for them.
      clear.m_bZeraConfMeiosPagamento = 0;
      clear.SetPrinterDevice(&printer);
      CheckOutcome outcome = bench.Check(clear);
      if (!kGoesOn[status]) {
        EXPECT_EQ(Refused(ERR_TOT_VACUM), outcome);
        // A refusal by day status comes before the dialogue, so nothing may have been printed.
        EXPECT_TRUE(printer.calls.empty());
        continue;
      }
      EXPECT_EQ(keys == 0 ? Accepted() : Refused(ERR_COMANDO_CANCELADO_USUARIO), outcome);
      // The first text is split after \xF5 because a hex escape takes in every hex digit that
      // follows, and the e of "es" is one. The calls are compared as a whole, so the order and the
      // number of line feeds count as much as the texts.
      std::vector<std::string> expected = {
          "NewLine(1)", "HorizontalRule", "NewLine(1)",
          "Print(Zerar configura\xE7\xF5" "es de:)", "NewLine(1)", "Print(- Aliquotas)",
          "NewLine(1)", "Print(- Totalizadores N\xE3o-Fiscais)", "NewLine(1)",
          "Print(- Relat\xF3rios Gerenciais)", "NewLine(2)",
          "Print(Pressione tecla \"Confirma\" 5 vezes para aceitar)", "NewLine(1)",
          "Print(Ou pressione tecla \"Sele\xE7\xE3o\" para cancelar)", "NewLine(1)", "NewLine(2)",
          "HorizontalRule", "NewLine(12)", "LeftAlign", "WaitPrinting"};
      // Cancelling prints the same dialogue first and the notice after it, so the extra calls are
      // appended.
      if (keys < 0) {
        for (const char* call : {"CenterAlign", "Print(Cancelado pelo Usu\xE1rio)", "NewLine(1)",
                                 "HorizontalRule", "NewLine(12)", "WaitPrinting"}) {
          expected.push_back(call);
        }
      }
      EXPECT_EQ(expected, printer.calls);
    }
  }
}

// A bench whose fiscal memory holds `cutter` cutter registers of cut type
// 1 and paper back 1, and `priority` priority registers of priority 2.
class RegisterBench {
 public:
  // memory_ is declared before installed_, so the file system exists when it is installed. The
  // root pages are set before the load, and the load comes before the stores, each of which must
  // return 1; a register that was not stored would leave the area short of the limit under test.
  RegisterBench(int cutter, int priority) : installed_(&memory_) {
    memory_.SetRootPages(100, 1, 10);
    EXPECT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
    for (int i = 0; i < cutter; ++i) EXPECT_EQ(1, bench.fdc()->Guilhotina_MFStore(1, 1));
    for (int i = 0; i < priority; ++i) {
      MFPriority reg;
      reg.SetPriority(2);
      EXPECT_EQ(1, bench.fdc()->Priority_MFStore(&reg));
    }
  }
  // The body runs before the members go, so the fiscal memory is freed while its file system is
  // still installed.
  ~RegisterBench() { m_MFManager.MFFree(); }

  CheckBench bench;

 private:
  velqara::MemoryFileSystem memory_{1u << 22};
  velqara::ScopedMemoryFileSystem installed_;
};

TEST(MaintenanceCheckTest, FullRegisterAreasRefuseOnlyAChange) {
  // With 49 registers there is room for a change, with 50 a change is refused, and with 50 the
  // stored value is still accepted because it changes nothing.
  struct Case {
    int registers;
    int value;
    bool refused;
  } cases[] = {{49, 2, false}, {50, 1, false}, {50, 2, true}, {0, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.registers << " registers, value " << c.value);
    // Scales the count to the priority area, which is full at 20: 50 gives 20, 49 gives 980 / 50 =
    // 19, and 0 gives 0.
    RegisterBench r(c.registers, c.registers * 20 / 50);
    CmdProgramaCorte cut;
    cut.m_TipoCorte = static_cast<uint8_t>(c.value);  // stored: 1
    EXPECT_EQ(c.refused ? Refused(ERR_MF_MAX_REGISTROS, ERR_MF_MAX_REGISTROS_CONF_CORTE)
                        : Accepted(),
              r.bench.Check(cut));
    CmdProgramaCortePaperBack paper;
    // Value 1 repeats the stored setting; value 2 becomes 0, which is a change.
    paper.m_PaperBack = c.value == 1 ? 1 : 0;  // stored: 1
    EXPECT_EQ(c.refused ? Refused(ERR_MF_MAX_REGISTROS, ERR_MF_MAX_REGISTROS_CONF_CORTE)
                        : Accepted(),
              r.bench.Check(paper));
    CmdProgramaPrioridadeImpressora priority;
    // Value 1 gives 6, whose two low bits are 2, the priority already stored; value 2 gives 5,
    // whose two low bits are 1, a change.
    priority.m_Priority = 4 + 3 - c.value;  // only the two low bits count: 3 or 2
    EXPECT_EQ(c.refused ? Refused(ERR_MF_MAX_REGISTROS, ERR_MF_MAX_REGISTROS_PRIOR_IMPRESSAO)
                        : Accepted(),
              r.bench.Check(priority));
    // The check writes the reduced value back into the command: 6 becomes 2 and 5 becomes 1.
    EXPECT_EQ(3 - c.value, priority.m_Priority);
  }
}

TEST(MaintenanceCheckTest, ValuesOfTheCutterCommands) {
  CheckBench bench;
  CmdProgramaCorte cut;
  // Each refused value lies one above the highest that the tests here accept: 2 for the cut, 1 for
  // the paper back and 1 for the cutter test.
  cut.m_TipoCorte = 3;
  EXPECT_EQ(Refused(ERR_PAR_INVALIDO), bench.Check(cut));
  CmdProgramaCortePaperBack paper;
  paper.m_PaperBack = 2;
  EXPECT_EQ(Refused(ERR_PAR_INVALIDO), bench.Check(paper));
  CmdTesteDeGuilhotina test;
  test.m_TipoCorteTeste = 2;
  EXPECT_EQ(Refused(ERR_PAR_INVALIDO), bench.Check(test));
  test.m_TipoCorteTeste = 1;
  EXPECT_EQ(Accepted(), bench.Check(test));
}

// The board's port, recording what is written to it.
class BoardPort : public velqara::SerialDevice {
 public:
  int Read(void*, unsigned) override { return -11; }
  // Reports the whole length as written, so the sender has nothing to repeat, and appends, so a
  // text sent in pieces still reads as one.
  int Write(const void* buffer, unsigned len) override {
    written.append(static_cast<const char*>(buffer), len);
    return static_cast<int>(len);
  }
  int GetAttr(TERMIOS*) override { return 0; }
  int SetAttr(int, const TERMIOS*) override { return 0; }
  int FlushQueue(int) override { return 0; }
  std::string written;
};

TEST(MaintenanceCheckTest, TheBoardConfigurationGoesToItsPortAndIsAlwaysAccepted) {
  CheckBench bench;
  CmdConfiguraPlacaCom board;
  strcpy(reinterpret_cast<char*>(board.m_cParametros), "{\"baud\":9600}");
  {
    BoardPort port;
    ASSERT_TRUE(velqara::BindSerialDevice("etp1", &port));
    EXPECT_EQ(Accepted(), bench.Check(board));
    // The binding was given the address of port, so it is taken away before the scope destroys the
    // object.
    velqara::BindSerialDevice("etp1", nullptr);
    // Exactly the 13 characters of the text arrive; a closing zero sent with them would make the
    // strings differ.
    EXPECT_EQ("{\"baud\":9600}", port.written);
  }
  EXPECT_EQ(Accepted(), bench.Check(board));  // nothing bound: nothing written
}

}  // namespace
