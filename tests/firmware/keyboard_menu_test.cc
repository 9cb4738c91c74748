/*
 * Drives the keyboard menu with scripted key presses and checks what it prints and which document
 * it leaves in the internal queue of cmdPafManager. The fixture resets that queue, its checksum,
 * the power control word and the fiscal mode, which are globals shared with the menu. A test
 * scripts its keys first, then calls PrintByKeyBoard, then reads the recorded paper and the queue,
 * turned into short text by Describe. Later tests cover the executor's lock, the configured paper
 * cut, and the date and digit helpers called directly.
 */
#include "firmware/keyboard_menu.h"

#include <stdio.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "firmware/executor_fixture.h"
#include "firmware/executor_locks.h"
#include "firmware/power_fail.h"
#include "foundation/clock.h"
#include "gtest/gtest.h"
#include "modes/mode_record.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/host_board.h"
#include "platform/host/scripted_keyboard.h"
#include "platform/scoped_firmware_services.h"
#include "platform/services/firmware_services.h"
#include "platform/services/nvram_config.h"
#include "printer/recording_printer_device.h"

namespace {

using velqara_test::Flags;
using velqara_test::RecordingPrinterDevice;
using velqara_test::ScopedPrinterDevice;

std::string Date(RtcAbsoluteTime t) {
  char text[16] = {};
  // The return builds an owning std::string before the local buffer goes out of scope, so callers
  // can hold the result or take c_str() of it within one expression.
  return t.ToStrDate(text);
}

// A queued command in a few words: its document and range.
std::string Describe(Command* cmd) {
  char text[128];
  switch (cmd->GetCmdType()) {
    case CMD_LEITURA_X:
      return "X";
    case CMD_LEITURA_MF: {
      // The cast relies on the type code alone, so a case must name the class that was really
      // queued under that code.
      auto* mf = static_cast<CmdLeituraMF*>(cmd);
      const char* kind = mf->m_eTipo == ANALITICO ? "complete" : "simplified";
      // For a fiscal memory reading the range kind is in m_eSearchMode, while m_eTipo says
      // complete or simplified.
      if (mf->m_eSearchMode == DATA) {
        snprintf(text, sizeof(text), "MF %s %s-%s", kind, Date(mf->m_DataInicial).c_str(),
                 Date(mf->m_DataFinal).c_str());
      } else {
        snprintf(text, sizeof(text), "MF %s CRZ %d-%d", kind, mf->m_uiCrzInicial,
                 mf->m_uiCrzFinal);
      }
      return text;
    }
    case CMD_REIMPRESSAO_MFD: {
      auto* copy = static_cast<CmdReimprimeMFD*>(cmd);
      // Here m_eTipo holds the range kind, unlike in the reading above, so the two branches cannot
      // share code.
      if (copy->m_eTipo == DATA) {
        snprintf(text, sizeof(text), "copy %s-%s", Date(copy->m_DataHoraInicial).c_str(),
                 Date(copy->m_DataHoraFinal).c_str());
      } else {
        snprintf(text, sizeof(text), "copy COO %d-%d", copy->m_iCOOInicial, copy->m_iCOOFinal);
      }
      return text;
    }
    default:
      // A type the menu is not expected to queue still gets a readable text, so a wrong document
      // shows its code in the failed comparison.
      return "code " + std::to_string(static_cast<int>(cmd->GetCmdType()));
  }
}

// The printer switched on at 25/03/2024 10:00 in mode MO with the SELEÇÃO
// key held: keys scripted, sleeps free, a recording printer, a journal
// volume behind the platform calendar, the queues of interface 0 empty.
class KeyboardMenuTest : public ::testing::Test {
 protected:
  KeyboardMenuTest() : clock_(25, 3, 2024, 10, 0, 0), installed_(&printer_) {
    // The mode record is global, so its value is kept here and put back by the destructor;
    // otherwise the mode of one test would leak into the next.
    saved_mode_ = ModeManagerRecord().m_Mode;
    ModeManagerRecord().m_Mode = MODE_MO;
    // The queues are emptied before the checksum is stored, since the checksum has to describe the
    // queues as they now are.
    Restart_Commands(0, 0);
    Update_Commands_CS(0);
    PowerControl[0] = 0;
    PowerCounter[0] = 0;
    nvramConfig.Init();
  }
  ~KeyboardMenuTest() override {
    ModeManagerRecord().m_Mode = saved_mode_;
    Restart_Commands(0, 0);
    PowerControl[0] = 0;
    PowerCounter[0] = 0;
    nvramConfig.Init();
  }

  // 'S' a press of SELEÇÃO, 'C' of CONFIRMA; anything else is spacing.
  void Keys(const std::string& script) {
    // Presses are scripted at the current clock time, in script order. Blanks in a script only
    // group the digits for the reader: "SS C" and "SSC" give the same keys.
    for (char c : script) {
      if (c == 'S') keys_.PressAt(velqara::ClockNow(), 1);
      if (c == 'C') keys_.PressAt(velqara::ClockNow(), 2);
    }
  }

  std::vector<std::string> Queued() {
    std::vector<std::string> queued;
    for (int i = 0; i < cmdPafManager.GetInternalExecCount(); ++i) {
      // InternalExecAt gives a pointer into the queue, so the description is made at once and the
      // test compares plain strings.
      queued.push_back(Describe(cmdPafManager.InternalExecAt(i)));
    }
    return queued;
  }

  // The empty case is tested first because back() on an empty vector is undefined.
  std::string LastCall() const { return printer_.calls.empty() ? "" : printer_.calls.back(); }

  velqara::ScopedFixedClock clock_;
  velqara::ClockAdvancingSleep sleep_;
  velqara_test::ScopedVolume volume_;
  velqara::ScriptedKeyboard keys_;
  RecordingPrinterDevice printer_;
  // Declared after printer_, whose address it takes, so it is also destroyed before the printer it
  // points to.
  ScopedPrinterDevice installed_;
  EFiscalMode saved_mode_ = MODE_MO;
};

TEST_F(KeyboardMenuTest, ChoicesDialoguesAndQueuedDocuments) {
  struct Case {
    const char* name;
    EFiscalMode mode;
    // S raises the digit being edited and C moves to the next one. In "C SC C SSSC SSC SSSSC" the
    // digits become 0, 1, 0, 3, 2, 4, the date 01/03/24; six plain C then accept the final date as
    // proposed, 25/03/24. A CRZ takes four digits, so "CCSCSSC" is 0012, and a COO takes nine.
    const char* keys;  // menu choice, range kind, then the values
    std::vector<std::string> queued;
    const char* printed;  // a text that must be on paper
  } cases[] = {
      {"CONFIRMA at once exits", MODE_MO, "C", {}, "SAINDO DA IMPRESS\xC3O VIA TECLADO"},
      {"five presses are no choice", MODE_MO, "SSSSS C", {}, "PAR\xC2METRO INV\xC1LIDO"},
      {"a sixth press comes back to exit", MODE_MO, "SSSSSS C", {}, "SAINDO DA IMPRESS"},
      {"X reading", MODE_MO, "S C", {"X"}, "LEITURA X"},
      {"X reading refused in MPF", MODE_MPF, "S C", {},
       "\nErro: LEITURA X s\xF3 pode ser executada em \nMNI/MO/MIL/MIT/MBT.\n"},
      {"X reading allowed in MNI", MODE_MNI, "S C", {"X"}, "LEITURA X"},
      {"complete reading by dates", MODE_MO,
       "SS C  S C  C SC C SSSC SSC SSSSC  CCCCCC", {"MF complete 01/03/2024-25/03/2024"},
       "DATA FINAL CONFIRMADA: 25/03/24"},
      {"complete reading refused in MBD", MODE_MBD, "SS C", {},
       "\nErro: LEITURA DA MF s\xF3 pode ser executada \nem MNI/MO/MIL/MIT/MBT.\n"},
      {"simplified reading by CRZ", MODE_MO, "SSS C  SS C  CCCSC  CCSCSSC",
       {"MF simplified CRZ 1-12"}, "CRZ FINAL CONFIRMADO: 0012"},
      {"an equal CRZ range is accepted", MODE_MIL, "SS C  SS C  CCCSC  CCCSC",
       {"MF complete CRZ 1-1"}, "CRZ INICIAL CONFIRMADO: 0001"},
      {"three presses in the sub-menu give dates", MODE_MO, "SSS C  SSS C  CCCCCC  CCCCCC",
       {"MF simplified 01/01/2000-25/03/2024"}, "DATA INICIAL CONFIRMADA: 01/01/00"},
      {"no press in the sub-menu", MODE_MO, "SS C  C", {}, "PAR\xC2METRO INV\xC1LIDO"},
      {"second copy by COO", MODE_MBT, "SSSS C  SS C  CCCCCCCCSSSSSC  CCCCCCCSCC",
       {"copy COO 5-10"}, "COO FINAL CONFIRMADO: 000000010"},
      {"a COO digit pressed ten times is 0 again", MODE_MO,
       "SSSS C  SS C  CCCCCCCC SSSSSSSSSSSS C  CCCCCCCCSSSC", {"copy COO 2-3"},
       "COO INICIAL CONFIRMADO: 000000002"},
      {"second copy refused in MNI", MODE_MNI, "SSSS C", {},
       "\nErro: IMPRESS\xC3O DE FITA DETALHE s\xF3 pode ser \nexecutada em MO/MIL/MIT/MBT.\n"},
      // The final date starts from today, 25/03/24: a day tens raised to 3
      // keeps its units 5 (35), a month tens raised to 1 keeps its units 3
      // (13); an untouched initial date is 00/00/00.
      {"35/13 and month 00 are clamped", MODE_MO, "SSSS C  S C  CCCCCC  SCCSCCCC",
       {"copy 01/01/2000-31/12/2024"}, "DATA FINAL CONFIRMADA: 31/12/24"},
      {"day tens wraps after 3", MODE_MO, "SS C  S C  SSSS C SC C SSSC SSC SSSSC  CCCCCC",
       {"MF complete 01/03/2024-25/03/2024"}, "DATA INICIAL CONFIRMADA: 01/03/24"},
      {"reversed dates", MODE_MO, "SS C  S C  SSC SSSSSSC C SSSC SSC SSSSC  CCCCCC", {},
       "A data inicial n\xE3o pode ser maior\ndo que a data final."},
      {"reversed CRZ range", MODE_MO, "SS C  SS C  CCSCSSC  CCCSC", {},
       "O CRZ inicial n\xE3o pode ser maior\ndo que o CRZ final."},
      {"reversed COO range", MODE_MO, "SSSS C  SS C  CCCCCCCCSSC  CCCCCCCCSC", {},
       "O COO inicial n\xE3o pode ser maior\ndo que o COO final."},
      {"31/02 is refused", MODE_MO, "SS C  S C  SSSC SC C SSC SSC SSSSC  CCCCCC", {},
       "PAR\xC2METRO INV\xC1LIDO"},
  };
  // The cases share one fixture, so the queue, the power control word and the paper are reset for
  // each; a document queued by one case would otherwise show up in the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart_Commands(0, 0);
    Update_Commands_CS(0);
    PowerControl[0] = 0;
    printer_.Clear();
    ModeManagerRecord().m_Mode = c.mode;
    Keys(c.keys);

    // The result is 0 for a refused or invalid choice as well as for a queued document, so the
    // outcome has to be read from the queue and the paper.
    EXPECT_EQ(0, PrintByKeyBoard());

    // A script with one key too many would leave it pending and feed it to the next case, so this
    // also checks that the script fits the dialogue.
    EXPECT_EQ(0, keys_.pending()) << "every scripted key is read";
    EXPECT_EQ(c.queued, Queued());
    EXPECT_NE(std::string::npos, printer_.text.find(c.printed)) << printer_.text;
    EXPECT_EQ("PaperCut(0,5)", LastCall()) << "one cut ends every pass";
    if (c.queued.empty()) {
      // Power control was zeroed before the run, so a pass that queues nothing must leave it
      // disabled.
      EXPECT_EQ(0, IsPowerControlEnabled(0));
    } else {
      const Command* queued = cmdPafManager.InternalExecAt(0);
      EXPECT_EQ("011010", Flags(queued));
      EXPECT_EQ(1, IsPowerControlEnabled(0));
      EXPECT_EQ(1, Check_Commands_CS(0)) << "the checksum follows the append";
    }
  }
}

TEST_F(KeyboardMenuTest, XReadingStartsNowAndIsAccepted) {
  Keys("S C");
  PrintByKeyBoard();
  ASSERT_EQ(1, cmdPafManager.GetInternalExecCount());
  Command* reading = cmdPafManager.InternalExecAt(0);
  EXPECT_EQ(CMD_INIT_OK, reading->GetStatus());
  // The time is read after the menu has returned, and still equals the start stamped in the
  // command because the test clock is a scripted one.
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  EXPECT_EQ(now, reading->GetExecStart());
  EXPECT_EQ(IMPRESSAO, static_cast<CmdLeituraX*>(reading)->m_eMidia);
}

TEST_F(KeyboardMenuTest, AFullInternalQueueDropsTheDocument) {
  // Fills every internal slot directly, so that the menu's own append is the one that finds no
  // room.
  for (int i = 0; i < kInternalCommandSlots; ++i) {
    CmdLeituraX filler(IMPRESSAO);
    ASSERT_EQ(1, cmdPafManager.AppendCmdToInternalExecQueue(&filler, sizeof(filler)));
  }
  // Stores the checksum of the filled queue, which the last check of the test verifies again after
  // the menu has run.
  Update_Commands_CS(0);
  Keys("S C");
  EXPECT_EQ(0, PrintByKeyBoard());
  EXPECT_EQ(kInternalCommandSlots, cmdPafManager.GetInternalExecCount());
  // The text on paper comes out although the document is dropped: a full queue changes neither the
  // dialogue nor the result 0.
  EXPECT_NE(std::string::npos, printer_.text.find("LEITURA X"));
  EXPECT_EQ("PaperCut(0,5)", LastCall());
  EXPECT_EQ(1, Check_Commands_CS(0)) << "the queue is left as it was";
}

// The executor changes the same queue on its own thread: the menu waits
// for the executor's lock before it appends.
TEST_F(KeyboardMenuTest, TheDocumentIsQueuedUnderTheExecutorsLock) {
  velqara_test::ScopedFirmwareServices services;
  services->executor_locks = &ExecutorLocks();
  // The keys are scripted before the thread starts, so the script is not changed while the menu
  // reads it.
  Keys("S C");
  MainManagerLock();
  std::thread menu([] { PrintByKeyBoard(); });
  // A real wait, not one on the test clock, that gives the menu time to reach the lock. If the
  // thread is slow the checks below still hold, as nothing may be queued before the lock is
  // released.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(0, cmdPafManager.GetInternalExecCount()) << "nothing queued while the lock is held";
  EXPECT_EQ(0, IsPowerControlEnabled(0));
  MainManagerUnLock();
  // The join comes before the locks are taken out of the services and before the queue is read,
  // since the menu thread uses both.
  menu.join();
  services->executor_locks = nullptr;
  EXPECT_EQ(std::vector<std::string>{"X"}, Queued());
}

TEST_F(KeyboardMenuTest, TheCutFollowsTheConfiguration) {
  // Only cut type 1 passes the paper back setting on as the second argument; types 0 and 2 give 5
  // there, whatever that setting holds.
  struct Case {
    unsigned char type, paper_back;
    const char* cut;
  } cases[] = {{1, 1, "PaperCut(1,1)"}, {1, 0, "PaperCut(1,0)"}, {0, 1, "PaperCut(0,5)"},
               {2, 1, "PaperCut(2,5)"}};
  for (const Case& c : cases) {
    nvramConfig.SetPaperCutType(c.type);
    nvramConfig.SetPaperBackConfig(c.paper_back);
    printer_.Clear();
    // A single C leaves the menu at once, the shortest pass that still ends in a cut.
    Keys("C");
    PrintByKeyBoard();
    EXPECT_EQ(c.cut, LastCall());
  }
}

TEST_F(KeyboardMenuTest, DateDigitLimits) {
  // The limit of a units digit depends on the tens before it: day units stop at 1 after a 3 and
  // month units at 2 after a 1, otherwise at 9. Day tens stop at 3 and month tens at 1.
  struct Case {
    uint8_t date[kDateDigits];
    int digit, limit;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0}, 0, 3}, {{3, 0, 0, 0, 0, 0}, 1, 1}, {{2, 0, 0, 0, 0, 0}, 1, 9},
      {{0, 0, 0, 0, 0, 0}, 2, 1}, {{0, 0, 1, 0, 0, 0}, 3, 2}, {{0, 0, 0, 0, 0, 0}, 3, 9},
      {{3, 1, 1, 2, 9, 9}, 4, 9}, {{3, 1, 1, 2, 9, 9}, 5, 9},
  };
  for (const Case& c : cases) EXPECT_EQ(c.limit, GetMaxDateValid(c.date, c.digit)) << c.digit;
}

TEST_F(KeyboardMenuTest, AdjustDateClampsAndAsksTheCalendar) {
  // Day and month are first brought into 1-31 and 1-12 and the year into 1970-2099, so 35/13/2024
  // becomes 31/12/2024. A date that is in range but not in the calendar, such as 31/02/2024, gives
  // -2 and is replaced by 01/01/1970.
  struct Case {
    int day, month, year;
    int result, want_day, want_month, want_year;
  } cases[] = {
      {35, 13, 2024, 0, 31, 12, 2024}, {0, 0, 2000, 0, 1, 1, 2000},
      {15, 6, 1969, 0, 15, 6, 1970},   {15, 6, 2100, 0, 15, 6, 2099},
      {31, 2, 2024, -2, 1, 1, 1970},   {29, 2, 2024, 0, 29, 2, 2024},
  };
  for (const Case& c : cases) {
    int day = c.day, month = c.month, year = c.year;
    EXPECT_EQ(c.result, AdjustDate(&day, &month, &year)) << c.day << "/" << c.month;
    EXPECT_EQ(c.want_day, day);
    EXPECT_EQ(c.want_month, month);
    EXPECT_EQ(c.want_year, year);
  }
  int day = 1, month = 1;
  // A null pointer gives -1, a result distinct from the -2 of an impossible date.
  EXPECT_EQ(-1, AdjustDate(&day, &month, nullptr));
}

TEST_F(KeyboardMenuTest, EditingLinesMarkTheDigitBeingEdited) {
  const uint8_t date[kDateDigits] = {2, 5, 0, 3, 2, 4};
  PrintDate(date, 3);
  // The marker skips the slashes: digit 3, the month units, stands after one slash, so it is
  // indented by 3 + 1 = 4 columns. A plain number has no separators, so digit 2 is indented by 2.
  EXPECT_EQ("    v\n25/03/24\n\n\n\n\n\n\n\n\n\n\n\n", printer_.text);
  printer_.Clear();
  const uint8_t digits[kCooDigits] = {0, 0, 0, 0, 0, 0, 0, 1, 2};
  PrintNumber(digits, kCooDigits, 2);
  EXPECT_EQ("  v\n000000012\n\n\n\n\n\n\n\n\n\n\n\n", printer_.text);
  printer_.Clear();
  // The same array is printed with the shorter CRZ length, so just its leading zeros appear.
  PrintNumber(digits, kCrzDigits, 16);
  EXPECT_EQ("\n0000\n\n\n\n\n\n\n\n\n\n\n\n", printer_.text) << "no marker past 15";
  EXPECT_EQ("WaitPrinting", LastCall());
}

TEST_F(KeyboardMenuTest, WithoutAPrinterNothingIsRead) {
  ScopedPrinterDevice none(nullptr);
  Keys("S C");
  EXPECT_EQ(0, PrintByKeyBoard());
  // Both keys, one S and one C, are still pending: the menu returns before it reads the keyboard,
  // and still answers 0.
  EXPECT_EQ(2, keys_.pending());
  EXPECT_EQ(0, cmdPafManager.GetInternalExecCount());
}

}  // namespace
