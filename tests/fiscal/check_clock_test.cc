// The pre-execution checks of the clock adjustment, with its confirmation
// dialogues, and of the summer-time change.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check_times.h"
#include "commands/fiscal_commands.h"
#include "fiscal/check_dialogue.h"
#include "fiscal_check_fixture.h"
#include "foundation/clock.h"
#include "foundation/clock_bridge.h"
#include "modes/mode_record.h"
#include "platform/host/host_board.h"
#include "platform/host/scripted_keyboard.h"
#include "platform/scoped_firmware_services.h"
#include "printer/recording_printer_device.h"

namespace {

// The board's summer-time answer and the operator's keys.
int g_summer_result = 0;
char g_summer_state = 0;
// Takes the place of the board bridge in Env. The state is filled in even when the result code
// reports a failure, so a check has to look at the result before it uses summer_time.
int SummerBridge(DEV_BRIDGE_CMD* request) {
  if (request->cmd == BRIDGE_CMD_GET_SUMMER_TIME) request->summer_time = g_summer_state;
  return g_summer_result;
}
// Zero stands for a confirmed dialogue and -1 for a cancelled one.
int g_keys = 0;
int g_confirm_calls = 0;
// Checks that the dialogue asks for five presses with a timeout of 40, and counts the calls so
// that a case can prove the operator was asked once or not at all.
int Keys(int keycount, int timeout) {
  ++g_confirm_calls;
  EXPECT_EQ(5, keycount);
  EXPECT_EQ(40, timeout);
  return g_keys;
}

using velqara_test::Noon;
using velqara_test::Plus;
constexpr long kDay = 86400;

// A bench at noon with the board, the keyboard and the mode given.
class ClockCheck {
 public:
  // The mode record is copied in the initializer list, before the body overwrites its mode, so the
  // destructor can put the old one back. The body also zeroes the globals, so a test has to set
  // its answers after building this object or they are lost.
  explicit ClockCheck(int mode = MODE_MO)
      : clock_(4, 3, 2024, 12, 0, 0), saved_(ModeManagerRecord()) {
    ModeManagerRecord().m_Mode = static_cast<EFiscalMode>(mode);
    previous_bridge_ = velqara::ChangeEnv(&velqara::Env::bridge, SummerBridge);
    services_->check_keyboard_confirm = Keys;
    g_summer_result = 0;
    g_summer_state = 0;
    g_keys = 0;
    g_confirm_calls = 0;
  }
  ~ClockCheck() {
    velqara::ChangeEnv(&velqara::Env::bridge, previous_bridge_);
    ModeManagerRecord() = saved_;
  }
  // Both offsets are seconds from noon. The first becomes the requested time and the second the
  // time of the last command in the model, so Adjust(-3599, -3600) asks for 11:00:01 after a
  // command at 11:00:00.
  CheckOutcome Adjust(long from_noon, long last_from_noon, int summer = 0) {
    OwnModel own;
    bench.fdc()->Jornada_SetDataUltimoComando(Plus(Noon(), last_from_noon));
    CmdAjustaRelogio adjust;
    adjust.SetDataHora(Plus(Noon(), from_noon), summer);
    adjust.SetPrinterDevice(&printer);
    return bench.Check(adjust);
  }
  velqara_test::ScopedFirmwareServices& services() { return services_; }

  CheckBench bench;
  velqara_test::RecordingPrinterDevice printer;

 private:
  velqara::ScopedFixedClock clock_;
  ModeManagerDataStruct saved_;
  decltype(velqara::Env::bridge) previous_bridge_;
  velqara_test::ScopedFirmwareServices services_;
};

// Two distances count: from the last command, which sets the lower bound and the thirty-day
// question, and from now, which sets the one-day question. With the last command at -3600, a
// target of 30 * 86400 - 3600 = 2588400 is exactly 2592000 seconds, thirty days, after it; one
// second less falls to the one-day question, as it is still far ahead of noon. Factory mode gets
// past forty days without being asked.
TEST(ClockCheckTest, AdjustmentsByDistanceFromTheLastCommandAndFromNow) {
  struct Case {
    const char* name;
    int mode;
    long to, last;    // from noon
    int keys;         // the operator's answer, when asked
    int summer_result;
    CheckOutcome outcome;
    const char* dialogue;  // a line the dialogue prints; null: no dialogue
  } cases[] = {
      {"equal to the last command", MODE_MO, -3600, -3600, 0, 0,
       Refused(ERR_REL_DH_ANTERIOR_ULT_DOC), nullptr},
      {"one second later", MODE_MO, -3599, -3600, 0, 0, Accepted(), nullptr},
      {"factory mode, forty days", MODE_MPF, 40 * kDay, -3600, -1, 0, Accepted(), nullptr},
      {"thirty days less a second from the last", MODE_MO, 30 * kDay - 3601, -3600, 0, 0,
       Accepted(), "avan\xE7ou mais de 1 dia"},
      {"thirty days from the last", MODE_MO, 30 * kDay - 3600, -3600, 0, 0, Accepted(),
       "mais de 30 dias"},
      {"thirty days, cancelled", MODE_MO, 30 * kDay - 3600, -3600, -1, 0,
       Refused(ERR_COMANDO_CANCELADO_USUARIO), "mais de 30 dias"},
      {"a day less a second ahead", MODE_MO, kDay - 1, -3600, -1, 0, Accepted(), nullptr},
      {"a day ahead, cancelled", MODE_MO, kDay, -3600, -1, 0,
       Refused(ERR_COMANDO_CANCELADO_USUARIO), "avan\xE7ou mais de 1 dia"},
      {"a day behind", MODE_MO, -kDay, -3 * kDay, 0, 0, Accepted(), "retrocedeu"},
      {"summer-time state unreadable", MODE_MO, kDay, -3600, 0, -1,
       Refused(ERR_REL_ALT_NAO_PERMITIDA), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClockCheck check(c.mode);
    g_keys = c.keys;
    // With a failing bridge an adjustment of a full day is refused without a dialogue, so the
    // state is read before the operator is asked.
    g_summer_result = c.summer_result;
    EXPECT_EQ(c.outcome, check.Adjust(c.to, c.last));
    EXPECT_EQ(c.dialogue != nullptr ? 1 : 0, g_confirm_calls);
    if (c.dialogue != nullptr) {
      EXPECT_NE(std::string::npos, check.printer.text.find(c.dialogue)) << check.printer.text;
    } else {
      EXPECT_TRUE(check.printer.calls.empty());
    }
  }
}

TEST(ClockCheckTest, TheOneDayDialoguesPrintTheirExactLines) {
  {
    ClockCheck check;
    // State and argument are both 1 here, and both printed times end in V; in the second block
    // both are 0 and the V is gone.
    g_summer_state = 1;
    EXPECT_EQ(Accepted(), check.Adjust(kDay, -3600, 1));
    // The comparison covers order, spacing and text. Accented letters are single Latin-1 bytes,
    // such as F3 for the o with an acute accent.
    EXPECT_EQ((std::vector<std::string>{
                  "CenterAlign", "NewLine(1)", "HorizontalRule", "NewLine(1)",
                  "Print(O rel\xF3gio avan\xE7ou mais de 1 dia em rela\xE7\xE3o\n\xE0 data atual)",
                  "NewLine(2)", "BoldOn", "Print(Data e hora atual....: 04/03/2024 12:00:00V)",
                  "NewLine(1)", "Print(Data e hora do ajuste: 05/03/2024 12:00:00V)", "BoldOff",
                  "NewLine(2)",
                  "Print(Se o hor\xE1rio estiver correto, pressione a tecla \"Confirma\" 5 vezes "
                  "para aceitar)",
                  "NewLine(2)", "HorizontalRule", "NewLine(12)", "LeftAlign", "WaitPrinting"}),
              check.printer.calls);
  }
  {
    ClockCheck check;
    g_keys = -1;
    // The last command lies three days back so that a target one day back is still later than it;
    // otherwise the check would refuse before any dialogue.
    EXPECT_EQ(Refused(ERR_COMANDO_CANCELADO_USUARIO), check.Adjust(-kDay, -3 * kDay));
    EXPECT_EQ((std::vector<std::string>{
                  "CenterAlign", "NewLine(1)", "HorizontalRule", "NewLine(1)",
                  "Print(O rel\xF3gio retrocedeu mais de 1 dia em rela\xE7\xE3o\n\xE0 data atual)",
                  "NewLine(2)", "BoldOn", "Print(Data e hora atual....: 04/03/2024 12:00:00)",
                  "NewLine(1)", "Print(Data e hora do ajuste: 03/03/2024 12:00:00)", "BoldOff",
                  "NewLine(2)",
                  "Print(Se o hor\xE1rio estiver correto, pressione a tecla \"Confirma\" 5 vezes "
                  "para aceitar)",
                  "NewLine(2)", "HorizontalRule", "NewLine(12)", "LeftAlign", "WaitPrinting",
                  "CenterAlign", "HorizontalRule", "Print(Cancelado pelo Usu\xE1rio)",
                  "NewLine(1)", "HorizontalRule", "NewLine(12)", "WaitPrinting"}),
              check.printer.calls);
  }
}

TEST(ClockCheckTest, TheDialogueReadsTheOperatorsKeys) {
  constexpr int kConfirmKey = 2;
  constexpr int kSelectKey = 1;
  for (int key : {kConfirmKey, kSelectKey}) {
    SCOPED_TRACE(key);
    ClockCheck check;
    check.services()->check_keyboard_confirm = nullptr;  // the mode manager's keyboard
    velqara::ClockAdvancingSleep sleep;
    velqara_test::ScopedPrinterDevice installed(&check.printer);
    velqara::ScriptedKeyboard keys;
    const int64_t start = velqara::ClockNow();
    // The five presses fall on successive ticks after the fixed start, matching the five the
    // dialogue asks for; the wrong key, pressed as often, counts as a cancellation.
    for (int i = 1; i <= 5; ++i) keys.PressAt(start + i, key);
    EXPECT_EQ(key == kConfirmKey ? Accepted() : Refused(ERR_COMANDO_CANCELADO_USUARIO),
              check.Adjust(kDay, -3600));
    // The dialogue has to let go of the keyboard on both outcomes.
    EXPECT_FALSE(keys.owned());
  }
}

// Leaving summer time sets the clock back an hour, so noon becomes 11:00:00. A last command at
// -3600 is that same instant and is refused, while one at -3601 is a second earlier and passes.
// The row with a receipt since the last Z differs from the entering row in mode alone.
TEST(ClockCheckTest, SummerTimeChange) {
  OwnModel own;
  struct Case {
    const char* name;
    int mode;
    int bridge_result;
    char device_state;
    BOOL requested;
    long last;  // from noon
    CheckOutcome outcome;
  } cases[] = {
      {"state unreadable", MODE_MPF, -1, 0, 1, -7200, Refused(ERR_FALHA_HARDWARE)},
      {"same state", MODE_MPF, 0, 1, 1, -7200, Refused(ERR_REL_ES_VERAO_NAO_PERMITIDA)},
      {"entering", MODE_MPF, 0, 0, 1, -7200, Accepted()},
      {"a receipt since the last Z", MODE_MO, 0, 0, 1, -7200,
       Refused(ERR_REL_ES_VERAO_NAO_PERMITIDA)},
      {"leaving to the last command's hour", MODE_MPF, 0, 1, 0, -3600,
       Refused(ERR_REL_ES_VERAO_NAO_PERMITIDA)},
      {"leaving to a second after it", MODE_MPF, 0, 1, 0, -3601, Accepted()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClockCheck check(c.mode);
    // An unreadable state gives a hardware error here, unlike the clock adjustment, which answers
    // ERR_REL_ALT_NAO_PERMITIDA to the same bridge failure.
    g_summer_result = c.bridge_result;
    g_summer_state = c.device_state;
    check.bench.fdc()->Jornada_SetDataUltimoComando(Plus(Noon(), c.last));
    CmdHorarioVerao change;
    change.setHorarioVerao(c.requested);
    EXPECT_EQ(c.outcome, check.bench.Check(change));
  }
}

}  // namespace
