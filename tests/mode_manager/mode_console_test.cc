// The mode manager's texts: the console command "mode", its text builders,
// the mode part of the manufacturer status and the test switches.
#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "mode_manager/mode_fixture.h"
#include "mode_manager/mode_service.h"
#include "modes/cmbd_test_switches.h"
#include "platform/devices/hardware.h"
#include "platform/host/host_board.h"
#include "platform/host/host_env.h"

namespace velqara_test {
namespace {

// CaptureConsole gets no context argument, so the text it gathers has to live at namespace scope.
// It appends, so whoever wants one command's output clears this first.
std::string console_text;
void CaptureConsole(const char* text) { console_text += text; }

int Failing() { return 1; }
int Critical() { return 1; }
// Both answers are 1. While this is installed the text builders report MBT and
// MC_FAIL_CRITICAL_HARDWARE, whatever mode and causes the record holds.
const HARDWARE_FAIL_OPS kCriticalFailure = {Failing, Critical};

// Adds a captured console and programmed manufacture data to the common fixture. Its destructor
// runs before the base one, so the writer and the hardware hook are put back while the rest of the
// printer still stands.
class ModeConsoleTest : public ModeManagerFixture {
 protected:
  ModeConsoleTest() : previous_writer_(velqara::ChangeEnv(&velqara::Env::console_write, CaptureConsole)) {
    console_text.clear();
    ProgramManufacture();
  }
  ~ModeConsoleTest() override {
    velqara::ChangeEnv(&velqara::Env::console_write, previous_writer_);
    // The table tests set this hook row by row; clearing it here keeps a simulated failure from
    // reaching the next test.
    velqara::ChangeBoard(&velqara::Board::hardware_fail, nullptr);
  }

  // The console text of "mode" with the given words.
  std::string Run(std::vector<std::string> words) {
    console_text.clear();
    std::vector<char*> argv;
    // The command takes writable char pointers, so each points into this function's own copy of
    // the words. They hold because the vector is not resized before the call returns.
    for (std::string& w : words) argv.push_back(&w[0]);
    // The answer is 0 for an unknown word as well, so the captured text is what tells the cases
    // apart.
    EXPECT_EQ(0, mode_cmd(static_cast<int>(argv.size()), argv.data()));
    return console_text;
  }

  decltype(velqara::Env::console_write) previous_writer_;
  char buffer_[512] = {};
};

const char kModeHelp[] =
    "Options:\n"
    "  \"help\" or \"?\"                 Display this information\n"
    "  \"get\"                         Display the current mode\n"
    "  \"get flag\"                    Show the flag value (fail event)\n"
    "  \"get serialnumber\"            Get the Serial Number Manufacture\n";

TEST_F(ModeConsoleTest, ConsoleCommandWritesOnlyItsHelp) {
  // A mode and two causes are set so that the "get" forms have something to show; even so, nothing
  // from them arrives at the captured console.
  SetRecord(MODE_MO, MC_NO_SERIAL | MC_WAITING_Z);
  const struct {
    std::vector<std::string> words;
    const char* text;
  } cases[] = {
      {{"mode"}, ""},
      {{"mode", "help"}, kModeHelp},
      {{"mode", "?"}, kModeHelp},
      {{"mode", "get"}, ""},
      {{"mode", "get", "flag"}, ""},
      {{"mode", "get", "serialnumber"}, ""},
      {{"mode", "get", "jornada"}, ""},
      {{"mode", "other"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, Run(c.words)) << c.words.size();
}

const char kCmbdHelp[] =
    "Options:\n"
    "  \"help\" or \"?\"                 Display this information\n"
    "  \"get\"                           Display the current test status\n"
    "  \"reset\"                         Reset all test erros to OFF\n"
    "  \"mfdwrite < on/off >\"           Set the MFD Write test error\n"
    "  \"mfdread  < on/off >\"           Set the MFD Read test error\n"
    "  \"mfwrite  < on/off >\"           Set the MF Write test error\n"
    "  \"mfread   < on/off >\"           Set the MF Read test error\n"
    "  \"fdload   < on/off >\"           Set the FD Recover test error\n";

// The five switches as a word of bits: mfdwrite, mfdread, mfwrite, mfread,
// fdload from bit 0 up.
unsigned Switches() {
  // The position in this array is the bit number, so its order must match the masks expected in
  // the table below.
  const std::atomic<BOOL>* const flags[] = {&g_MfdWriteTestError, &g_MfdReadTestError,
                                            &g_MfWriteTestError, &g_MfReadTestError,
                                            &g_FiscalDataLoadTestError};
  unsigned bits = 0;
  // A switch counts as on when it holds exactly 1. With only mfdwrite cleared the word is 0x1E.
  for (int i = 0; i < 5; ++i) bits |= (flags[i]->load() == 1 ? 1u : 0u) << i;
  return bits;
}

// Each line runs on the switches left by the line before it.
TEST_F(ModeConsoleTest, TestSwitchesFollowTheConsoleWords) {
  // The switches are globals that outlive a test, and the first row expects 0.
  CmbdTestReset();
  // Setting all five climbs to 0x1F. From there "ON" drops bit 0 (0x1E), the four-word line drops
  // bit 1 (0x1C), the missing state drops bit 2 (0x18) and "off" drops bit 3 (0x10), so a row
  // cannot be moved or removed without recomputing those after it.
  const struct {
    std::vector<std::string> words;
    const char* text;
    unsigned switches;
  } cases[] = {
      {{"cmbd_test"}, kCmbdHelp, 0},
      {{"cmbd_test", "help"}, kCmbdHelp, 0},
      {{"cmbd_test", "?"}, kCmbdHelp, 0},
      {{"cmbd_test", "mfdwrite", "on"}, "", 0x01},
      {{"cmbd_test", "mfdread", "on"}, "", 0x03},
      {{"cmbd_test", "mfwrite", "on"}, "", 0x07},
      {{"cmbd_test", "mfread", "on"}, "", 0x0F},
      {{"cmbd_test", "fdload", "on"}, "", 0x1F},
      {{"cmbd_test", "get"}, "", 0x1F},
      {{"cmbd_test", "other", "on"}, "", 0x1F},
      {{"cmbd_test", "mfdwrite", "ON"}, "", 0x1E},        // only "on" sets
      {{"cmbd_test", "mfdread", "on", "now"}, "", 0x1C},  // four words clear
      {{"cmbd_test", "mfwrite"}, "", 0x18},               // no state clears
      {{"cmbd_test", "mfread", "off"}, "", 0x10},
      {{"cmbd_test", "reset", "on"}, "", 0},
      {{"cmbd_test", "fdload", "on"}, "", 0x10},
      {{"cmbd_test", "reset"}, "", 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.words;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    console_text.clear();
    EXPECT_EQ(0, cmbd_test(static_cast<int>(argv.size()), argv.data()));
    // Failure label such as "mfdwrite 3". The one-word row gets an empty label because it has no
    // words[1].
    const std::string line = words.size() > 1 ? words[1] + " " + std::to_string(words.size()) : "";
    EXPECT_EQ(c.text, console_text) << line;
    EXPECT_EQ(c.switches, Switches()) << line;
  }
  // With no words at all the help is printed, and the null argv must not be read.
  EXPECT_EQ(0, cmbd_test(0, nullptr));
  EXPECT_EQ(kCmbdHelp, console_text.substr(console_text.size() - strlen(kCmbdHelp)));
}

// On a hardware failure both sources appear: the NVRAM line keeps the record's MO while the system
// line says MBT. In the row without bit 24 the number still shows the full 0x1002000, but
// MC_EXIT_MIT_COMMAND is left out of the described flags.
TEST_F(ModeConsoleTest, TextBuildersAsATable) {
  const struct {
    const char* name;
    EFiscalMode mode;
    uint32_t causes, ext;
    bool hardware_failure;
    void (*build)(int, char*, unsigned);
    const char* text;
  } cases[] = {
      {"mode", MODE_MO, 0, 0, false, ModeGet, "\nPrinter mode:\nCurrent Mode: MO\n"},
      {"mode on failure", MODE_MO, 0, 0, true, ModeGet,
       "\nPrinter mode:\nNVRAM -Current Mode: MO\nSystem-Current Mode: MBT\n"},
      {"flags", MODE_MNI, 0x1001, 0, false, ModeGetFlag,
       "\nMode flags:\nFlag value: 0x1001\n  Flag description:\n    MC_NO_SERIAL\n"
       "    MC_WAITING_Z\nExtended Flag value: 0x0\n  Flag description:\n    None flag\n"},
      {"flags without bit 24", MODE_MO, MC_EXIT_MIT_COMMAND | MC_Z_BLOCKED, EMC_MBD_MODE_CONFIRM,
       false, ModeGetFlag,
       "\nMode flags:\nFlag value: 0x1002000\n  Flag description:\n    MC_Z_BLOCKED\n"
       "Extended Flag value: 0x800\n  Flag description:\n     EMC_MBD_MODE_CONFIRM\n"},
      {"flags on failure", MODE_MO, MC_WAITING_Z, 0, true, ModeGetFlag,
       "\nMode flags:\nSystem-Flag value: 0x40000000\n  Flag description:\n"
       "    MC_FAIL_CRITICAL_HARDWARE\nNvram-Flag value: 0x1000\n  Flag description:\n"
       "    MC_WAITING_Z\nNvram-Ext-Flag value: 0x0\n  Flag description:\n    None flag\n"},
  };
  for (const auto& c : cases) {
    SetRecord(c.mode, c.causes, c.ext);
    velqara::ChangeBoard(&velqara::Board::hardware_fail, c.hardware_failure ? &kCriticalFailure : nullptr);
    memset(buffer_, 0, sizeof(buffer_));
    // A first argument of 0 selects the form that writes into the buffer; 1 selects the console
    // form, called below with no buffer.
    c.build(0, buffer_, sizeof(buffer_));
    EXPECT_STREQ(c.text, buffer_) << c.name;
    // The console's form prints nothing.
    c.build(1, nullptr, 0);
  }
}

// The serial data are shown while the model's digest matches them. ProgramManufacture leaves a
// matching digest, so the first call lists the fields, and changing one field afterwards turns the
// whole text into the failure line.
TEST_F(ModeConsoleTest, SerialNumberNeedsAGoodDigest) {
  OwnModel own;
  GetNrSerieShell(0, buffer_, sizeof(buffer_));
  EXPECT_STREQ(
      "\nPrinter Serial Number:\nNrFabricante = \"VQ0123456789ABCDEF01\"\n"
      "Marca = \"VELQARA        \"\nModelo = \"VQ7100RXSZ          \"\nTipo = \"ECF-IF \"\n",
      buffer_);
  g_FDController.DadosECF_SetMarca("OUTRA          ");  // digest not updated
  memset(buffer_, 0, sizeof(buffer_));
  GetNrSerieShell(0, buffer_, sizeof(buffer_));
  EXPECT_STREQ("\nPrinter Serial Number:\nFail! FiscalData Hash INVALID\n", buffer_);
}

// The answer is 1 when causes were listed, 0 when the record has none, even with an extended cause
// set, and -1 when room runs out, with the whole lines written so far kept. The stop comes early:
// after the 7 characters of "ABCMO|\n" a size of 46 leaves 39 and is refused, while 50 leaves 43
// and takes one 14-character line, then stops with 29 left.
TEST_F(ModeConsoleTest, StatusFlagsListCausesAndStopWhenTheBufferIsFull) {
  const struct {
    const char* name;
    uint32_t causes, ext;
    bool hardware_failure;
    unsigned size;
    int answer;
    const char* text;
  } cases[] = {
      {"causes", MC_NO_SERIAL | MC_WAITING_Z | MC_EXIT_MIT_COMMAND, EMC_CMBD_MFD_WRITE_ERROR, false,
       200, 1, "ABCMO|\n MC_NO_SERIAL\n MC_WAITING_Z\n EMC_CMBD_MFD_WRITE_ERROR\n"},
      {"extended alone", 0, EMC_CMBD_MFD_WRITE_ERROR, false, 200, 0, "ABCMO|\n"},
      {"hardware failure", 0, 0, true, 200, 1, "ABCMBT|\n MC_FAIL_CRITICAL_HARDWARE\n"},
      {"too small at once", MC_NO_SERIAL, 0, false, 46, -1, "ABCMO|\n"},
      {"too small later", MC_NO_SERIAL | MC_WAITING_Z, 0, false, 50, -1,
       "ABCMO|\n MC_NO_SERIAL\n"},
  };
  for (const auto& c : cases) {
    SetRecord(MODE_MO, c.causes, c.ext);
    velqara::ChangeBoard(&velqara::Board::hardware_fail, c.hardware_failure ? &kCriticalFailure : nullptr);
    memset(buffer_, 0, sizeof(buffer_));
    // The text is appended to what the buffer already holds, so the prefix must survive in every
    // row.
    strcpy(buffer_, "ABC");
    EXPECT_EQ(c.answer, do_GetMsgFlag(manager(), buffer_, c.size)) << c.name;
    EXPECT_STREQ(c.text, buffer_) << c.name;
  }
}

}  // namespace
}  // namespace velqara_test
