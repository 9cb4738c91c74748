// The command base: the defaults every command starts from, Init on a slot
// holding another class's image, the in-place copy, the base aspects, the
// MIL command list, the tax-authority register load and the size bound.

#include "commands/command.h"

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#include "commands/command_protocol.h"
#include "commands/frame_builder.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "printer/recording_printer_device.h"
#include "storage/mf_manager.h"
#include "storage/mf_settings_registers.h"

namespace {

using velqara_test::RecordingPrinterDevice;
using velqara_test::ScopedPrinterDevice;

// A small command class of its own: it answers Fiscal() with a count of its
// calls kept in its own field, so a call reaching it is visible.
class ProbeCommand : public Command {
 public:
  // Each command class names itself here so that CopyInto copies the whole derived object, its own
  // fields included, and not just the base.
  COMMAND_IN_PLACE_COPY(ProbeCommand)

  ProbeCommand() : fiscal_calls_(0) { memset(payload_, 0x5A, sizeof(payload_)); }

  // Accepts any frame and takes over its code, which is how the MIL tests give a command its type.
  // The frame must not be null.
  BOOL InitCheck(CommandDataFisco* frame) override {
    m_eCmdType = frame->m_Cmd;
    m_bValidCmd = 1;
    return 1;
  }
  BOOL Fiscal() override {
    ++fiscal_calls_;
    m_eError = ERR_INVALID_COMMAND;
    // The base answers 1, so a 7 proves that the call reached this override.
    return 7;
  }

  // Gives every base field a value other than its default.
  void Scribble(PRN_BUFFER* raw) {
    // These self-pointers just serve as non-null values. They must not be followed: neither is a
    // real manager or controller, and m_Next below makes a loop.
    m_CmdManager = reinterpret_cast<CommandManager*>(this);
    FDController = reinterpret_cast<FiscalDataController*>(this);
    m_PrinterDevice = nullptr;
    m_iCmdVersion = 9;
    m_CmdRAW = raw;
    char signature[32];
    memset(signature, 0x11, sizeof(signature));
    // This also sets the signed flag, so IsSignedDoc has to be cleared by Init as well.
    SetSignatureDoc(signature);
    m_bSizedDoc = 1;
    m_State = CMD_IN_EXECUTION;
    m_bValidCmd = 1;
    m_eError = ERR_CUPOM_FECHADO;
    m_eErrorDetailed = ERR_FP_MAX;
    m_eStatusCmd = CMD_PRINT_OK;
    m_iMode = MODE_MO | MODE_MIL;
    m_iQtParameters = 4;
    m_eCmdType = CMD_REDUCAO_Z;
    m_iCmdSeq = 33;
    m_iCondicoes = 5;
    m_iMFDFreeSpace = 1234;
    m_eOrigem = CMD_INTERNO;
    m_eInstanceType = IT_DLL;
    m_dtExecStart = 1700000000ul;
    m_dtExecEnd = 1700000100ul;
    SetExecutionFlags(1, 1, 1, 1, 1, 1);
    m_Next = this;
  }

  int fiscal_calls() const { return fiscal_calls_; }
  const unsigned char* payload() const { return payload_; }

 private:
  // Both fields lie beyond the base part, so an Init that cleared too many bytes would damage
  // them.
  int fiscal_calls_;
  unsigned char payload_[300];
};

// A slot as the queues hold it: kCommandSlotSize bytes, aligned as a heap
// block, filled with a pattern that no default equals.
struct alignas(std::max_align_t) Slot {
  Slot() { memset(bytes, 0xCC, sizeof(bytes)); }
  unsigned char bytes[kCommandSlotSize];
};

// Every base field at the defaults of Init, with `device` as the printer.
void ExpectBaseDefaults(const Command& c, PrinterDevice* device) {
  EXPECT_EQ(nullptr, c.GetCmdManager());
  EXPECT_EQ(nullptr, c.GetFDController());
  // A fresh or re-initialised command takes the printer installed at that moment, so callers
  // install theirs before constructing or calling Init.
  EXPECT_EQ(device, c.GetPrinterDevice());
  EXPECT_EQ(1, c.GetCmdVersion());
  EXPECT_EQ(nullptr, c.GetCmdRAW());
  EXPECT_EQ(0, c.IsSignedDoc());
  EXPECT_EQ(0, c.IsSizedDoc());
  // The getter is not const, hence the cast; the signature is only read. All 32 bytes are compared
  // by length, since a string comparison would stop at the first zero.
  const char* signature = const_cast<Command&>(c).GetSignatureDoc();
  EXPECT_EQ(std::string(32, '\0'), std::string(signature, 32));
  EXPECT_EQ(CMD_LOST, c.GetState());
  EXPECT_EQ(0, c.IsValid());
  EXPECT_EQ(ERR_UNKNOWN, c.GetError());
  EXPECT_EQ(ERR_DETALHE_FABRICANTE, c.GetErrorDetailed());
  EXPECT_EQ(CMD_NEW, c.GetStatus());
  EXPECT_EQ(0, c.GetMode());
  EXPECT_EQ(0, c.GetQtParameters());
  EXPECT_EQ(CMD_UNKNOWN, c.GetCmdType());
  EXPECT_EQ(-1, c.GetSequenceCmd());
  EXPECT_EQ(0, c.GetCondicoes());
  EXPECT_EQ(0u, c.GetMFDFreeSpace());
  EXPECT_EQ(CMD_EXTERNO, c.GetOrigem());
  EXPECT_EQ(IT_EXEC_NORMAL, c.GetInstanceType());
  EXPECT_EQ(0u, c.GetExecStart().s);
  EXPECT_EQ(0u, c.GetExecEnd().s);
  EXPECT_EQ(0, c.DoFiscalCheck());
  EXPECT_EQ(0, c.DoFiscal());
  EXPECT_EQ(0, c.DoPrint());
  EXPECT_EQ(0, c.DoFiscalPostPrint());
  EXPECT_EQ(0, c.DoLog());
  EXPECT_EQ(0, c.DoFillReply());
  EXPECT_EQ(nullptr, c.GetNext());
}

TEST(CommandTest, FreshCommandCarriesTheBaseDefaults) {
  RecordingPrinterDevice device;
  // Has to come before the command, whose constructor picks up the installed printer.
  ScopedPrinterDevice installed(&device);
  ProbeCommand command;
  ExpectBaseDefaults(command, &device);
}

TEST(CommandTest, InitOnASlotClearsTheBaseAndKeepsTheClassAndItsFields) {
  OwnModel own;
  RecordingPrinterDevice device;
  ProbeCommand probe;
  probe.Scribble(nullptr);
  Slot slot;
  Command* copy = probe.CopyInto(slot.bytes);
  // The command starts at the first byte of the slot, so the slot's address can be used as the
  // Command pointer.
  ASSERT_EQ(static_cast<void*>(slot.bytes), static_cast<void*>(copy));
  EXPECT_EQ(CMD_REDUCAO_Z, copy->GetCmdType());
  EXPECT_EQ(33, copy->GetSequenceCmd());

  {
    // The printer is installed just around Init, and Scribble had left a null device in the image,
    // so the device found afterwards can only come from Init. The device itself outlives this
    // scope, which keeps the stored pointer valid.
    ScopedPrinterDevice installed(&device);
    copy->Init();
  }
  ExpectBaseDefaults(*copy, &device);

  // Still a ProbeCommand: the virtual call reaches its own Fiscal, which
  // finds its own field intact.
  EXPECT_EQ(7, copy->Fiscal());
  EXPECT_EQ(ERR_INVALID_COMMAND, copy->GetError());
  const auto* as_probe = static_cast<const ProbeCommand*>(copy);
  EXPECT_EQ(1, as_probe->fiscal_calls());
  // The copy counts its own calls; the source must stay untouched, because the two share no state.
  EXPECT_EQ(0, probe.fiscal_calls());
  EXPECT_EQ(std::string(300, '\x5A'),
            std::string(reinterpret_cast<const char*>(as_probe->payload()), 300));

  // A second copy over the same slot replaces the image with the source's.
  probe.CopyInto(slot.bytes);
  // The pointer from the first copy remains usable because the same class was built again at the
  // same address. The call count is back to 0, as in the source.
  EXPECT_EQ(CMD_REDUCAO_Z, copy->GetCmdType());
  EXPECT_EQ(0, static_cast<const ProbeCommand*>(copy)->fiscal_calls());
}

TEST(CommandTest, CopyIntoASlotOfAnotherClassChangesItsClass) {
  OwnModel own;
  Slot slot;
  CmdErroRecuperandoDadosMFD error(CMD_ERRO_RECUPERANDO_CMD_MFD);
  error.SetMsgErro("registro ilegivel");
  Command* copy = error.CopyInto(slot.bytes);
  // A null frame works here because this check does not need one; ProbeCommand's InitCheck would
  // read through it.
  EXPECT_EQ(1, copy->InitCheck(nullptr));  // the error command's own check

  ProbeCommand probe;
  // The pointer is taken afresh because the slot now holds an object of a different class.
  copy = probe.CopyInto(slot.bytes);
  CommandDataFisco frame = velqara_test::BuildFrame(CMD_ABRE_CUPOM, "");
  EXPECT_EQ(1, copy->InitCheck(&frame));
  EXPECT_EQ(CMD_ABRE_CUPOM, copy->GetCmdType());
  EXPECT_EQ(7, copy->Fiscal());
}

TEST(CommandTest, BaseAspectsAnswerTheirFixedResults) {
  OwnModel own;
  ProbeCommand command;
  // An error is planted first, so the check below shows that FiscalCheck clears it and does not
  // merely return 1.
  command.SetError(ERR_FP_MAX);
  EXPECT_EQ(1, command.FiscalCheck());
  EXPECT_EQ(ERR_NO_ERROR, command.GetError());
  // The qualified name skips ProbeCommand's override, which would return 7 and set an error.
  EXPECT_EQ(1, command.Command::Fiscal());
  EXPECT_EQ(1, command.DBLogger(nullptr));
  EXPECT_EQ(1, command.FiscalPostPrint());
  EXPECT_EQ(1, command.FillReply(3));

  // Log journals live commands only; a live command without its raw frame
  // has nothing to journal.
  struct LogCase {
    EInstanceType type;
    BOOL expected;
  } cases[] = {{IT_REIMPRESSAO, 1}, {IT_DLL, 1}, {IT_RECOVER_MFD, 1}, {IT_EXEC_NORMAL, 0}};
  for (const LogCase& c : cases) {
    // The command was never given a raw frame, so the 1 for the first three types shows that Log
    // returns before it needs one.
    command.SetInstanceType(c.type);
    EXPECT_EQ(c.expected, command.Log()) << c.type;
  }
}

TEST(CommandTest, BasePrintEmitsTheNoPrintoutNotice) {
  RecordingPrinterDevice device;
  ScopedPrinterDevice installed(&device);
  ProbeCommand command;
  EXPECT_EQ(1, command.Print());
  // The escape ends before the o, which is not a hex digit. 0xE3 is the letter ã in Latin-1, so
  // the notice is compared as single-byte text.
  EXPECT_EQ((std::vector<std::string>{"CenterAlign", "NewLine(1)", "HorizontalRule",
                                      "NewLine(1)", "Print(Comando sem impress\xE3o)",
                                      "NewLine(2)", "HorizontalRule", "NewLine(10)"}),
            device.calls);

  // The keyboard lock around a printout goes to the command's device.
  device.Clear();
  command.BloqueiaTeclado();
  command.DesbloqueiaTeclado();
  EXPECT_EQ((std::vector<std::string>{"TakeKeyboardOwnership", "ReleaseKeyboard"}),
            device.calls);

  // Without a device nothing is printed and nothing fails.
  command.SetPrinterDevice(nullptr);
  device.Clear();
  // Print still reports success, so a caller cannot learn from the result that no printer was
  // there.
  EXPECT_EQ(1, command.Print());
  command.BloqueiaTeclado();
  EXPECT_TRUE(device.calls.empty());

  // SetDefaultPrinterDevice takes the device installed now.
  command.SetDefaultPrinterDevice();
  EXPECT_EQ(&device, command.GetPrinterDevice());
}

TEST(CommandTest, ExecutionFlagsKeepTheirArgumentOrder) {
  ProbeCommand command;
  // The arguments are fiscal check, fiscal, print, post-print, log and reply. The second call
  // passes the exact opposite pattern, so each flag is seen both set and cleared.
  command.SetExecutionFlags(1, 0, 1, 0, 0, 1);
  EXPECT_EQ(1, command.DoFiscalCheck());
  EXPECT_EQ(0, command.DoFiscal());
  EXPECT_EQ(1, command.DoPrint());
  EXPECT_EQ(0, command.DoFiscalPostPrint());
  EXPECT_EQ(0, command.DoLog());
  EXPECT_EQ(1, command.DoFillReply());
  command.SetExecutionFlags(0, 1, 0, 1, 1, 0);
  EXPECT_EQ(0, command.DoFiscalCheck());
  EXPECT_EQ(1, command.DoFiscal());
  EXPECT_EQ(0, command.DoPrint());
  EXPECT_EQ(1, command.DoFiscalPostPrint());
  EXPECT_EQ(1, command.DoLog());
  EXPECT_EQ(0, command.DoFillReply());
  // Changes the reply flag on its own, without the caller having to repeat the other five.
  command.SetFillReply(1);
  EXPECT_EQ(1, command.DoFillReply());
}

TEST(CommandTest, FreeDropsTheRawFrameOnceAndIsHarmlessWithout) {
  ProbeCommand command;
  command.Free();  // nothing held
  // The test keeps its own pointer to the buffer, because Free clears the one in the command.
  PRN_BUFFER* raw = AllocatePrnBuffer(16);
  ASSERT_NE(nullptr, raw);
  command.SetCmdRAW(raw);
  command.Free();
  // The cleared pointer is what makes the second Free harmless; otherwise the same buffer would be
  // handed back twice.
  EXPECT_EQ(nullptr, command.GetCmdRAW());
  command.Free();
  // The NVRAM pool's service thread does not run here, so the buffer was
  // not taken back; hand it back to the heap.
  ReleasePrnBuffer(raw);
}

TEST(CommandTest, ValidPointerIsAnyNonNullPointer) {
  std::unique_ptr<int> heap(new int(0));
  // Apart from the heap address these are made-up values that must not be followed. A result of 1
  // means non-null and does not promise readable memory.
  struct Case {
    const void* pointer;
    BOOL expected;
  } cases[] = {
      {nullptr, 0},
      {heap.get(), 1},
      {reinterpret_cast<const void*>(static_cast<uintptr_t>(0x7FFFFFF0u)), 1},
      // A heap address may carry any high bits on 64-bit hosts.
      {reinterpret_cast<const void*>(static_cast<uintptr_t>(0xDEAD1000u)), 1},
      {reinterpret_cast<const void*>(~static_cast<uintptr_t>(0xFFF)), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Command::isValidPointer(c.pointer)) << c.pointer;
  }
}

// ---------------------------------------------------------------- MIL list

// Fixes the current mode and an installed MIL list for one test, restoring
// both afterwards.
class MILListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mode and the list are globals shared by the whole program, so without the restore a
    // later test could still run in MIL with this test's list.
    saved_mode_ = ModeManagerRecord().m_Mode;
    saved_list_ = nvram_MIL_CMD_List;
  }
  void TearDown() override {
    ModeManagerRecord().m_Mode = saved_mode_;
    nvram_MIL_CMD_List = saved_list_;
  }

  static void SetMode(EFiscalMode mode) { ModeManagerRecord().m_Mode = mode; }

  // Installs a list of `codes` (wire form) with Valid 1 and its checksum.
  static void Install(std::vector<uint16_t> codes) {
    // Starts from zeros, so entries past the count are zero. The caller must pass at most
    // MIL_CMD_LIST_MAX codes, as nothing here checks the size.
    MIL_CMD_List list = {};
    list.Valid = 1;
    list.Quantity = static_cast<uint8_t>(codes.size());
    for (size_t i = 0; i < codes.size(); ++i) list.CMD[i] = codes[i];
    // Comes after the other fields because the sum covers Valid, the count and the counted
    // entries.
    list.Checksum = MILListChecksum(list);
    nvram_MIL_CMD_List = list;
  }

  static BOOL Permits(EEscCmd code) {
    ProbeCommand command;
    CommandDataFisco frame = velqara_test::BuildFrame(code, "");
    // The list check looks at the command's type, so the code has to be taken from the frame
    // first.
    command.InitCheck(&frame);
    return command.Verify_CMD_List_MIL();
  }

  static BOOL ChecksumHolds() {
    ProbeCommand command;
    return command.Verify_CMD_List_MIL_CheckSum();
  }

 private:
  EFiscalMode saved_mode_;
  MIL_CMD_List saved_list_;
};

TEST_F(MILListTest, InMILOnlyListedCommandsAndTheExitArePermitted) {
  SetMode(MODE_MIL);
  // A code above 255 is listed as 0xFF00 plus its excess over 255: 272 - 255 = 17, which gives
  // 0xFF11. This keeps it apart from the plain code 17.
  Install({CMD_VENDE_ITEM, 0xFF00 + (CMD_ALTERA_VERSAO_SB_INTERNO - 255)});
  struct Case {
    EEscCmd code;
    BOOL permitted;
  } cases[] = {
      {CMD_VENDE_ITEM, 1},
      {CMD_ALTERA_VERSAO_SB_INTERNO, 1},  // 272 matched by 0xFF00 + 17
      {CMD_SAIDA_MIL, 1},                 // the exit, whatever the list holds
      {CMD_ABRE_CUPOM, 0},
      {CMD_VENDE_ITEM_NF, 0},  // 17 is not 0xFF00 + 17
      {CMD_UPLOAD_SB, 0},
      {CMD_UNKNOWN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.permitted, Permits(c.code)) << c.code;
}

TEST_F(MILListTest, ExtendedCodesAreKeyedInWireForm) {
  struct Case {
    EEscCmd code;
    int32_t key;
  } cases[] = {
      {CMD_STATUS, 0},         {CMD_SAIDA_MIL, 71},       {CMD_UPLOAD_SB, 0xFF01},
      {CMD_ALTERA_VERSAO_SB_INTERNO, 0xFF11}, {CMD_RETORNA_UF_ALIQUOTA, 0xFF2D},
  };
  // Codes up to 255 are their own key. Above that, 0xFF01 stands for 256 and 0xFF2D for 255 + 45 =
  // 300.
  for (const Case& c : cases) EXPECT_EQ(c.key, MILListKey(c.code)) << c.code;

  SetMode(MODE_MIL);
  // A plain 17 must not let code 272 through, although both have 17 as their number after the
  // prefix, so comparing low bytes is not enough.
  Install({17});
  EXPECT_EQ(0, Permits(CMD_ALTERA_VERSAO_SB_INTERNO));
  EXPECT_EQ(1, Permits(CMD_VENDE_ITEM_NF));
}

TEST_F(MILListTest, EmptyListOrAnotherModePermitsEverything) {
  SetMode(MODE_MIL);
  // A valid list with no entries means no restriction, not that everything is forbidden.
  Install({});
  EXPECT_EQ(1, Permits(CMD_ABRE_CUPOM));
  EXPECT_EQ(1, ChecksumHolds());

  Install({CMD_VENDE_ITEM});
  // The command is unlisted and the checksum is wrong, so the checks below can only pass if the
  // list is ignored outside MIL.
  nvram_MIL_CMD_List.Checksum ^= 0x1;  // damaged as well
  for (EFiscalMode mode : {static_cast<EFiscalMode>(0), MODE_MPF, MODE_MNI, MODE_MO, MODE_MBT,
                           MODE_MIT, MODE_CMBD, MODE_MBD}) {
    SetMode(mode);
    EXPECT_EQ(1, Permits(CMD_ABRE_CUPOM)) << mode;
    EXPECT_EQ(1, ChecksumHolds()) << mode;
  }
}

TEST_F(MILListTest, AnyChangeToTheListBreaksItsChecksum) {
  SetMode(MODE_MIL);
  Install({CMD_VENDE_ITEM, CMD_CANCELA_ITEM, 0xFF05});
  EXPECT_EQ(1, ChecksumHolds());

  const MIL_CMD_List good = nvram_MIL_CMD_List;
  // Each change is applied to a fresh copy of the good list, so it has to break the checksum by
  // itself. The lambdas capture nothing, which lets them convert to plain function pointers.
  struct Change {
    const char* what;
    void (*apply)(MIL_CMD_List*);
  } changes[] = {
      {"entry", [](MIL_CMD_List* l) { l->CMD[1] = CMD_ABRE_CUPOM; }},
      {"last entry", [](MIL_CMD_List* l) { l->CMD[2] = 0xFF06; }},
      {"count", [](MIL_CMD_List* l) { l->Quantity = 2; }},
      {"valid", [](MIL_CMD_List* l) { l->Valid = 0; }},
      {"checksum", [](MIL_CMD_List* l) { l->Checksum = static_cast<uint16_t>(~l->Checksum); }},
  };
  for (const Change& change : changes) {
    nvram_MIL_CMD_List = good;
    change.apply(&nvram_MIL_CMD_List);
    EXPECT_EQ(0, ChecksumHolds()) << change.what;
  }

  // Entries past the count are not covered.
  nvram_MIL_CMD_List = good;
  // The count is 3, so index 10 lies outside the summed part.
  nvram_MIL_CMD_List.CMD[10] = 0x1234;
  EXPECT_EQ(1, ChecksumHolds());
}

TEST_F(MILListTest, DamagedCountReadsNoFurtherThanTheList) {
  SetMode(MODE_MIL);
  Install({CMD_VENDE_ITEM});
  nvram_MIL_CMD_List.Quantity = 255;
  for (int i = 0; i < MIL_CMD_LIST_MAX; ++i) nvram_MIL_CMD_List.CMD[i] = CMD_CANCELA_ITEM;
  // Recomputed after the count and entries are altered, so the check tests where the reading stops
  // and does not fail over a stale sum.
  nvram_MIL_CMD_List.Checksum = MILListChecksum(nvram_MIL_CMD_List);
  EXPECT_EQ(1, ChecksumHolds());
  EXPECT_EQ(1, Permits(CMD_CANCELA_ITEM));
  // An unlisted code is the telling case: the search finds no match to end on and has to stop at
  // the end of the array.
  EXPECT_EQ(0, Permits(CMD_ABRE_CUPOM));
}

TEST_F(MILListTest, ReinitClearsTheListOnlyInMILAndMNI) {
  struct Case {
    EFiscalMode mode;
    bool cleared;
  } cases[] = {
      {MODE_MIL, true},  {MODE_MNI, true},  {MODE_MO, false},
      {MODE_MIT, false}, {MODE_MPF, false}, {static_cast<EFiscalMode>(0), false},
  };
  ProbeCommand command;
  for (const Case& c : cases) {
    SetMode(c.mode);
    Install({CMD_VENDE_ITEM, 0xFF01});
    const MIL_CMD_List before = nvram_MIL_CMD_List;
    // Returns 1 in every mode tried, so the result does not tell whether the list was cleared.
    EXPECT_EQ(1, command.Reinit_CMD_List_MIL()) << c.mode;
    MIL_CMD_List zero = {};
    const MIL_CMD_List& expected = c.cleared ? zero : before;
    // The whole structure is compared, so a cleared list must also have a zero Valid flag and
    // checksum, not just a zero count.
    EXPECT_EQ(0, memcmp(&expected, &nvram_MIL_CMD_List, sizeof(MIL_CMD_List))) << c.mode;
  }
}

// ------------------------------------------------- tax-authority register

class FiscoLoadTest : public ::testing::Test {
 protected:
  FiscoLoadTest()
      : clock_(1, 3, 2024, 10, 0, 0), install_(&fs_), model_(new FiscalDataModel) {}

  void SetUp() override {
    ASSERT_TRUE(install_.installed());
    // MFLoadFromFile reports success with 0, while Fisco_MFStore below reports it with 1.
    ASSERT_EQ(0, m_MFManager.MFLoadFromFile("memory"));
    model_->Init(1);
    fdc_.Init(model_.get());
  }
  // The manager is a global, so its memory is released here to keep stored registers from reaching
  // the next test. GoogleTest calls this even when an assertion in SetUp has failed.
  void TearDown() override { m_MFManager.MFFree(); }

  void Store(const char* url, int rtd_timeout) {
    MFFisco fisco;
    fisco.setUrlEnderecoEletronico(url);
    fisco.setTimeoutToSendRtdSecs(rtd_timeout);
    // A failed assertion here leaves only this helper; the calling test carries on.
    ASSERT_EQ(1, fdc_.Fisco_MFStore(&fisco));
  }

  velqara::ScopedFixedClock clock_;
  // The declaration order matters: install_ refers to fs_ and fdc_ works on model_, and members
  // are destroyed in reverse, so each user goes before what it uses.
  velqara::MemoryFileSystem fs_;
  velqara::ScopedMemoryFileSystem install_;
  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController fdc_;
};

TEST_F(FiscoLoadTest, WithoutARegisterTheDefaultsAreSetAndZeroReturned) {
  MFFisco fisco;
  fisco.setUrlEnderecoEletronico("https://antes.example");
  // Values are set beforehand so that the test can tell real defaults from fields that were left
  // alone.
  fisco.setTimeoutToSendRtdSecs(5);
  fisco.setTimeoutRemoteSesssionSecs(6);
  EXPECT_EQ(0, Command::loadFiscoContentFromMf(fisco, &fdc_));
  MFFisco defaults;
  defaults.setDefaultValues();
  EXPECT_STREQ(defaults.getUrlEnderecoEletronico(), fisco.getUrlEnderecoEletronico());
  EXPECT_EQ(defaults.getTimeoutToSendRtdSecs(), fisco.getTimeoutToSendRtdSecs());
  EXPECT_EQ(defaults.getTimeoutRemoteSesssionSecs(), fisco.getTimeoutRemoteSesssionSecs());
}

TEST_F(FiscoLoadTest, TheNewestRegisterIsLoaded) {
  Store("https://primeiro.example", 10);
  Store("https://segundo.example", 20);
  MFFisco fisco;
  // The result is 0 here too, although a register was found, so callers cannot use it to tell a
  // loaded register from the defaults.
  EXPECT_EQ(0, Command::loadFiscoContentFromMf(fisco, &fdc_));
  EXPECT_STREQ("https://segundo.example", fisco.getUrlEnderecoEletronico());
  EXPECT_EQ(20, fisco.getTimeoutToSendRtdSecs());
}

// ------------------------------------------------------------ size bound

class LargeProbe : public Command {
 public:
  COMMAND_IN_PLACE_COPY(LargeProbe)
  BOOL InitCheck(CommandDataFisco*) override { return 1; }
  // Larger than ProbeCommand's 300-byte payload by a wide margin, so this class is the biggest of
  // the three.
  char text[1500];
};

TEST(CommandSizeTest, LargestCommandSizeIsTheLargestClass) {
  // Being constexpr, the size is known at compile time. The next check reverses the order of the
  // classes, and its extra parentheses keep the macro from splitting the template arguments at the
  // comma.
  constexpr size_t kLargest = LargestCommandSize<ProbeCommand, LargeProbe, CmdUnknown>();
  EXPECT_EQ(sizeof(LargeProbe), kLargest);
  EXPECT_EQ(sizeof(LargeProbe), (LargestCommandSize<LargeProbe, ProbeCommand>()));
  EXPECT_EQ(sizeof(CmdUnknown), LargestCommandSize<CmdUnknown>());
}

TEST(CommandSizeTest, EveryCommandClassFitsTheReplayBuffer) {
  const unsigned max_size = MaxCmdSize();
  // A new command class larger than a slot fails here; CopyInto would otherwise write past the
  // slot's end.
  EXPECT_LE(max_size, kCommandSlotSize);
  EXPECT_GE(max_size, sizeof(CmdUnknown));
  EXPECT_GE(max_size, sizeof(CmdErroRecuperandoDadosMFD));

  // A heap buffer of exactly that size takes a copy of a command (the
  // sanitizer build would catch a write past its end).
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[max_size]);
  CmdErroRecuperandoDadosMFD error(CMD_ERRO_RECUPERANDO_FISCALDATA_MFD);
  // The message has the full 1024 characters, so the copy must carry the text field right up to
  // its limit.
  error.SetMsgErro(std::string(1024, 'e').c_str());
  auto* copy = static_cast<CmdErroRecuperandoDadosMFD*>(error.CopyInto(buffer.get()));
  EXPECT_EQ(std::string(1024, 'e'), copy->GetMsgErro());
}

}  // namespace
