// The upload commands' checks and effects: a basic-software packet through
// the process-wide uploader, and logo packets and activations through the
// upload buffer and the logo files of the journal volume.
#include <string.h>

#include <string>
#include <vector>

#include "commands/command_manager.h"
#include "live_services/upload_buffer.h"
#include "live_services/uploader.h"
#include "fiscal/logo_files.h"
#include "fiscal_check_fixture.h"
#include "gtest/gtest.h"
#include "mode_manager/mode_manager.h"
#include "mode_manager/sb_version.h"
#include "modes/mode_record.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/file_flash.h"
#include "platform/host/host_env.h"
#include "printer/bitmap.h"

namespace {

// The upload buffer, the uploader, the mode record and g_flagUploadSb are shared by the whole
// process, so the fixture puts them back around each test. Otherwise packets left by one test
// could make another's activation pass.
class UploadCommandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { velqara::ChangeEnv(&velqara::Env::uploader_without_threads, true); }
  void SetUp() override {
    saved_mode_ = ModeManagerRecord();
    UploadBuffer::getInstance()->ReleaseBuffer();
  }
  void TearDown() override {
    ModeManagerRecord() = saved_mode_;
    UploadBuffer::getInstance()->ReleaseBuffer();
    // A counter of 0 means no upload is running, which makes the check refuse a last packet.
    Uploader::getInstance()->setPackCounter(0);
    g_flagUploadSb = 0;
  }

  // Runs the effect without the check, so tests can also see what the effect itself refuses. The
  // instance type tells a live run from a replay, a reprint or a recovery.
  BOOL Effect(Command& command, EInstanceType type) {
    OwnModel own;
    command.SetFDController(bench_.fdc());
    command.SetInstanceType(type);
    return command.Fiscal();
  }

  ModeManagerDataStruct saved_mode_;
  CheckBench bench_;
};

// ---- Basic software ----

TEST_F(UploadCommandsTest, UploadPacketCheck) {
  // Type 2 is the last packet. With a pack counter of 0 in MODE_MIL it is refused as an invalid
  // command; with 7 it is accepted. In MODE_MO the port decides: port 0 is refused and _FISCO_
  // passes.
  struct Case {
    const char* name;
    int mode;
    EInterfaceType port;
    int type;
    int pack_counter;
    int refusal;  // 0 accepted
  } cases[] = {
      {"MO from port 0", MODE_MO, static_cast<EInterfaceType>(0), 0, 0, ERR_CON_NECESSITA_INTERVENCAO},
      {"MO from the authority's port", MODE_MO, _FISCO_, 0, 0, 0},
      {"last packet in MBT", MODE_MBT, _FISCO_, 2, 7, ERR_CON_NECESSITA_INTERVENCAO},
      {"last packet without an upload", MODE_MIL, static_cast<EInterfaceType>(0), 2, 0,
       ERR_INVALID_COMMAND},
      {"last packet of an upload", MODE_MIL, static_cast<EInterfaceType>(0), 2, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModeManagerRecord().m_Mode = static_cast<EFiscalMode>(c.mode);
    // A neutral answer is planted so that the FAIL| expected below has to come from this check.
    Uploader::getInstance()->setReturnCommand("|");
    Uploader::getInstance()->setPackCounter(c.pack_counter);
    CommandManager manager;
    manager.SetInterfaceType(c.port);
    CmdUploadSB packet;
    packet.SetCmdManager(&manager);
    packet.m_cTipoPacote = static_cast<uint8_t>(c.type);
    CheckOutcome outcome = bench_.Check(packet);
    if (c.refusal == 0) {
      EXPECT_EQ(Accepted(), outcome);
    } else if (c.refusal == ERR_CON_NECESSITA_INTERVENCAO) {
      // The refusal for lack of intervention carries a detail that depends on the mode; the
      // invalid command carries none but also changes the uploader's answer.
      EXPECT_EQ(Refused(ERR_CON_NECESSITA_INTERVENCAO,
                        packet.GetErrorDetailedMode(static_cast<EFiscalMode>(c.mode))),
                outcome);
    } else {
      EXPECT_EQ(Refused(static_cast<EErrorType>(c.refusal)), outcome);
      EXPECT_STREQ("FAIL|", Uploader::getInstance()->getReturnCommand());
    }
  }
}

TEST_F(UploadCommandsTest, UploadPacketsReachTheUploaderOnlyLive) {
  velqara::FileFlash flash("AT45DB642D", 1056, 8192);
  CmdUploadSB packet;
  packet.m_iSequenciaPacote = 0;
  packet.m_iTamanhoBuffer = 1021;
  EXPECT_EQ(1, Effect(packet, IT_EXEC_NORMAL));
  EXPECT_STREQ("WAKA|", Uploader::getInstance()->getReturnCommand());
  packet.m_iSequenciaPacote = 1;
  // As IT_DLL the packet answers 1 but erases nothing. The same packet run live then brings the
  // erase count from 0 to 1.
  EXPECT_EQ(1, Effect(packet, IT_DLL));
  EXPECT_EQ(0, flash.erases(4096));
  EXPECT_EQ(1, Effect(packet, IT_EXEC_NORMAL));
  EXPECT_EQ(1, flash.erases(4096));
  // A last packet ends the upload: this image is unsigned.
  packet.m_iSequenciaPacote = 2;
  packet.m_cTipoPacote = 2;
  // The effect answers 1 even though the upload fails; the failure shows only in the uploader's
  // return command.
  EXPECT_EQ(1, Effect(packet, IT_EXEC_NORMAL));
  EXPECT_STREQ("FAIL|", Uploader::getInstance()->getReturnCommand());
}

// ---- Logo ----

// A logo of `width` x `height` dots with its header; pixel bytes patterned.
std::string LogoBytes(int width, int height) {
  std::string bytes = std::to_string(width) + " " + std::to_string(height) + " ";
  // One bit per dot, so 200 x 100 gives 2500 bytes. The pattern repeats every 256 bytes and 1016
  // is no multiple of that, so full packets differ and a misplaced one shows in the comparison.
  for (int i = 0; i < width * height / 8; ++i) bytes.push_back(static_cast<char>(i * 13 + 1));
  return bytes;
}

CmdProgramaLogomarca LogoPacket(const std::string& logo, int number, int count) {
  CmdProgramaLogomarca packet;
  packet.m_iLogoCommand = 0;
  packet.m_iPacketNumber = number;
  packet.m_iPacketQtd = count;
  // Packets are numbered from 1. For a logo of 2508 bytes, packet 3 starts at 2032 and carries the
  // last 476.
  const size_t at = static_cast<size_t>(number - 1) * 1016;
  // When the logo ends exactly at a packet boundary, the packet after it has nothing to copy and
  // its content stays as constructed.
  if (at < logo.size()) {
    const std::string part = logo.substr(at, 1016);
    memcpy(packet.m_sPacketContent, part.data(), part.size());
  }
  return packet;
}

// The activation repeats the number and count of the last packet; the tests pass 3 and 3 for an
// upload of three.
CmdProgramaLogomarca Activation(int number, int count) {
  CmdProgramaLogomarca activate;
  activate.m_iLogoCommand = 1;
  activate.m_iPacketNumber = number;
  activate.m_iPacketQtd = count;
  activate.m_sPacketContent[0] = '1';
  return activate;
}

TEST_F(UploadCommandsTest, LogoPacketsFillTheBufferInOrder) {
  struct Case {
    std::string logo;
    // The count is the size divided by 1016, plus one: 2508 bytes need 3 packets, and so do 2032
    // bytes, although two would hold them.
    std::vector<int> sizes;
  } cases[] = {
      {LogoBytes(200, 100), {1016, 1016, 476}},  // 8 + 2500 bytes
      {LogoBytes(40, 405), {1016, 1016, 0}},     // 7 + 2025: an empty last packet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logo.size());
    const int count = static_cast<int>(c.sizes.size());
    for (int number = 1; number <= count; ++number) {
      CmdProgramaLogomarca packet = LogoPacket(c.logo, number, count);
      // Check and effect must alternate, since the check of a packet depends on the buffer that
      // the effects before it have filled.
      ASSERT_EQ(Accepted(), bench_.Check(packet)) << number;
      ASSERT_EQ(1, Effect(packet, IT_EXEC_NORMAL)) << number;
    }
    UploadBuffer* buffer = UploadBuffer::getInstance();
    EXPECT_EQ(count, buffer->GetPacketQtd());
    EXPECT_EQ(1, buffer->IsComplete());
    EXPECT_EQ(c.logo, std::string(reinterpret_cast<char*>(buffer->GetBufferData()),
                                  static_cast<size_t>(buffer->GetBufferSize())));
  }
}

TEST_F(UploadCommandsTest, LogoPacketsOutOfOrderOrWithABadHeaderAreRefused) {
  const std::string logo = LogoBytes(200, 100);
  CmdProgramaLogomarca first = LogoPacket(logo, 1, 3);
  ASSERT_EQ(1, Effect(first, IT_EXEC_NORMAL));
  CmdProgramaLogomarca third = LogoPacket(logo, 3, 3);
  EXPECT_EQ(Refused(ERR_PAR_INVALIDO), bench_.Check(third));
  // The effect guards the order by itself too, but reports a hardware failure where the check
  // reports an invalid parameter.
  EXPECT_EQ(0, Effect(third, IT_EXEC_NORMAL));
  EXPECT_EQ(ERR_FALHA_HARDWARE, third.GetError());
  CmdProgramaLogomarca zero = LogoPacket(logo, 1, 3);
  zero.m_iPacketNumber = 0;
  EXPECT_EQ(Refused(ERR_PAR_INVALIDO), bench_.Check(zero));
  // Activation before the last packet.
  CmdProgramaLogomarca early = Activation(3, 3);
  EXPECT_EQ(Refused(ERR_PAR_INVALIDO), bench_.Check(early));

  struct Header {
    std::string text;
    // Each side may be 1 to 576 dots, and a space must follow the height, which "8 2" lacks.
    bool accepted;
  } headers[] = {
      {"576 576 ", true}, {"577 1 ", false}, {"1 577 ", false},
      {"-8 8 ", false},   {"8 2", false},    {"0 8 ", false},
  };
  for (const Header& h : headers) {
    SCOPED_TRACE(h.text);
    // The largest logo sets the count of 41: 576 x 576 / 8 is 41472 bytes, plus 8 of header makes
    // 41480, and 40 packets hold only 40640.
    CmdProgramaLogomarca packet = LogoPacket(h.text, 1, 41);
    EXPECT_EQ(h.accepted ? Accepted() : Refused(ERR_PAR_INVALIDO), bench_.Check(packet));
    // The effect allocates nothing for a header the check refuses.
    UploadBuffer::getInstance()->ReleaseBuffer();
    EXPECT_EQ(h.accepted ? 1 : 0, Effect(packet, IT_EXEC_NORMAL));
    EXPECT_EQ(h.accepted, UploadBuffer::getInstance()->GetBufferData() != nullptr);
  }
}

TEST_F(UploadCommandsTest, ActivationStoresTheNextLogoFileAndTheReprintReadsItBack) {
  OwnModel own;
  velqara_test::ScopedVolume volume;
  const std::string old_logo = LogoBytes(8, 2);
  ASSERT_TRUE(volume.Write("LOGO\\LOGO009", std::vector<uint8_t>(old_logo.begin(), old_logo.end())));
  // Written after LOGO009, so the order of writing is not what makes LOGO010 the next name.
  ASSERT_TRUE(volume.Write("LOGO\\LOGO002", std::vector<uint8_t>(old_logo.begin(), old_logo.end())));
  const std::string logo = LogoBytes(200, 100);
  for (int number = 1; number <= 3; ++number) {
    CmdProgramaLogomarca packet = LogoPacket(logo, number, 3);
    ASSERT_EQ(1, Effect(packet, IT_EXEC_NORMAL));
  }
  bench_.fdc()->DadosContribuinte_SetLogomarca("LOGO009");
  CmdProgramaLogomarca activate = Activation(3, 3);
  ASSERT_EQ(Accepted(), bench_.Check(activate));
  ASSERT_EQ(1, Effect(activate, IT_EXEC_NORMAL));
  EXPECT_STREQ("LOGO010", bench_.fdc()->DadosContribuinte_GetLogomarca());
  const std::vector<uint8_t> stored = volume.Read("LOGO\\LOGO010");
  // The stored file is the buffer as uploaded, text header included, which lets a reprint learn
  // the dimensions from the file alone.
  EXPECT_EQ(logo, std::string(stored.begin(), stored.end()));
  EXPECT_EQ(200, BitmapStatic::getInstance()->GetWidth());
  // Storing the logo releases the buffer, so the reprint below cannot take its dots from there.
  EXPECT_EQ(nullptr, UploadBuffer::getInstance()->GetBufferData());

  // The printer's reprint of that activation, from the name before it.
  BitmapStatic::getInstance()->SetBitmap(8, 2, reinterpret_cast<const uint8_t*>("\1\2"));
  // With the earlier name back, the reprint works out LOGO010 again and loads that file; the width
  // of 200 replaces the 8 set just before.
  bench_.fdc()->DadosContribuinte_SetLogomarca("LOGO009");
  CmdProgramaLogomarca reprinted = Activation(3, 3);
  ASSERT_EQ(1, Effect(reprinted, IT_REIMPRESSAO));
  EXPECT_EQ(200, BitmapStatic::getInstance()->GetWidth());
  EXPECT_EQ(100, BitmapStatic::getInstance()->GetHeight());
  EXPECT_STREQ("LOGO010", bench_.fdc()->DadosContribuinte_GetLogomarca());

  // A truncated file is refused and names nothing.
  const std::string truncated = logo.substr(0, 2000);
  ASSERT_TRUE(volume.Write("LOGO\\LOGO011",
                           std::vector<uint8_t>(truncated.begin(), truncated.end())));
  CmdProgramaLogomarca refused = Activation(3, 3);
  // The current name is LOGO010, so this reads LOGO011, whose 2000 bytes fall short of the 2508
  // its header calls for.
  EXPECT_EQ(0, Effect(refused, IT_REIMPRESSAO));
  EXPECT_EQ(ERR_INT_RECUPERACAO_MFD, refused.GetError());
  EXPECT_STREQ("LOGO010", bench_.fdc()->DadosContribuinte_GetLogomarca());
  // The journal recovery keeps the error as it was.
  CmdProgramaLogomarca recovered = Activation(3, 3);
  EXPECT_EQ(0, Effect(recovered, IT_RECOVER_MFD));
  EXPECT_NE(ERR_INT_RECUPERACAO_MFD, recovered.GetError());
}

TEST_F(UploadCommandsTest, TheReplayNamesTheFirstLogo) {
  OwnModel own;
  bench_.fdc()->DadosContribuinte_SetLogomarca("LOGO007");
  CmdProgramaLogomarca replayed = Activation(3, 3);
  // A replay as IT_DLL needs neither buffer nor volume. It sets LOGO001 whatever the current name,
  // not the LOGO008 that would follow.
  ASSERT_EQ(1, Effect(replayed, IT_DLL));
  EXPECT_STREQ("LOGO001", bench_.fdc()->DadosContribuinte_GetLogomarca());
}

TEST(LogoNamesTest, TheNameAfterTheNewest) {
  struct Case {
    const char* current;
    // The number has three digits with leading zeros, so nothing follows 999. An empty or
    // unrecognised name starts again at 1.
    const char* next;  // null: refused
  } cases[] = {{"", "LOGO001"}, {"LOGO009", "LOGO010"}, {"LOGO998", "LOGO999"},
               {"LOGO999", nullptr}, {"XYZ", "LOGO001"}};
  for (const Case& c : cases) {
    char next[kLogoNameSize] = {};
    EXPECT_EQ(c.next != nullptr, NextLogoName(c.current, next, sizeof next)) << c.current;
    if (c.next != nullptr) {
      EXPECT_STREQ(c.next, next);
    }
  }
}

}  // namespace

namespace {

TEST(UploadBufferTest, PacketsFitTheirPlaceOnly) {
  UploadBuffer buffer;
  ASSERT_EQ(1, buffer.AllocateBuffer(2032, 1016));
  // 2032 bytes fill two packets exactly, and the buffer still counts a third, empty one to close
  // the upload.
  EXPECT_EQ(3, buffer.GetPacketQtd());
  // One byte more than a packet, so that the oversized call below has a source as long as it
  // claims.
  const std::vector<uint8_t> bytes(1017, 0x5A);
  EXPECT_EQ(0, buffer.AddPacket(0, 1016, bytes.data()));
  // Packet 2 is refused while packet 1 has not arrived.
  EXPECT_EQ(0, buffer.AddPacket(2, 1016, bytes.data()));
  EXPECT_EQ(1, buffer.AddPacket(1, 1016, bytes.data()));
  EXPECT_EQ(0, buffer.AddPacket(2, 1017, bytes.data()));  // would pass the end
  // The refused oversized packet did not use up its turn: 1016 + 1017 would be 2033, but packet 2
  // still fits with 1016.
  EXPECT_EQ(1, buffer.AddPacket(2, 1016, bytes.data()));
  // All the bytes are in, yet the buffer is not complete until the empty third packet arrives.
  EXPECT_EQ(0, buffer.IsComplete());
  EXPECT_EQ(0, buffer.AddPacket(3, 1, bytes.data()));
  EXPECT_EQ(1, buffer.AddPacket(3, 0, bytes.data()));
  EXPECT_EQ(1, buffer.IsComplete());
  EXPECT_EQ(0, buffer.AddPacket(4, 0, bytes.data()));
  buffer.ReleaseBuffer();
  EXPECT_EQ(nullptr, buffer.GetBufferData());
  EXPECT_EQ(0, buffer.GetPacketQtd());
  // The size outlives the release, so a null data pointer or a packet count of 0 tells that the
  // buffer is gone, not the size.
  EXPECT_EQ(2032, buffer.GetBufferSize());
}

}  // namespace
