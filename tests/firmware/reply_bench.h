// A reply bench: a command manager with a channel (so that packages are
// stored), a recording printer whose paper, near-end and cover flags the
// test sets, and the fiscal mode MO. Reply() runs a command's FillReply
// against it and reads back the package the reply framing stored.
//
//   ReplyBench bench;
//   Rig<CmdAbreGaveta> drawer(CMD_ABRE_GAVETA);
//   Package p = bench.Reply(drawer, 5);
//   EXPECT_EQ(5, p.ret[2]);
#ifndef VELQARA_TESTS_FIRMWARE_REPLY_BENCH_H_
#define VELQARA_TESTS_FIRMWARE_REPLY_BENCH_H_

#include <string>

#include "commands/command_lock.h"
#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "commands/scripted_channel.h"
#include "commands/test_command_manager.h"
#include "modes/mode_record.h"
#include "platform/devices/serial_interface.h"
#include "printer/recording_printer_device.h"

namespace velqara_test {

// A command of class C with the code, sequence and outcome a test gives it.
template <class C>
class Rig : public C {
 public:
  template <class... Args>
  explicit Rig(EEscCmd code, Args... args) : C(args...) {
    this->m_eCmdType = code;
    this->m_iCmdSeq = kSeq;
    this->m_eError = ERR_NO_ERROR;
  }
  void Outcome(EErrorType error, EErrorType detail = ERR_DETALHE_FABRICANTE) {
    this->m_eError = error;
    this->m_eErrorDetailed = detail;
  }
  void SetStatusCmd(EStatus status) { this->m_eStatusCmd = status; }
  static constexpr int kSeq = 0x21;
};

// The stored reply package, or `built` false when the buffer still holds
// the bench's marker package.
struct Package {
  bool built = false;
  BOOL result = 0;
  int cmd = 0, ext = 0, cat = 0;
  int ret[4] = {0, 0, 0, 0};
  std::string text;
};

// Whether `p` is marked as its reply's last package (bit 0 of its first
// return byte).
inline bool Last(const Package& p) { return (p.ret[0] & 1) != 0; }

class ReplyBench {
 public:
  // The SEQ byte of the marker package stored before each reply.
  static constexpr BYTE kMarkerSeq = 0xEE;

  ReplyBench() : installed_(&printer) {
    manager.SetCommInterface(&channel);
    ModeManagerRecord().m_Mode = MODE_MO;
  }
  ~ReplyBench() { ModeManagerRecord().m_Mode = static_cast<EFiscalMode>(0); }

  template <class C>
  Package Reply(C& command, BYTE spr) {
    command.SetCmdManager(&manager);
    command.SetPrinterDevice(&printer);
    const BYTE marker_ret[4] = {0, 0, 0, 0};
    {
      CommandLock lock;
      manager.GetReplyProtocol()->SetPackageBuffer(kMarkerSeq, 0, 0, marker_ret, 0, nullptr);
    }
    Package p;
    p.result = command.FillReply(spr);
    CommandLock lock;
    const BYTE* b = manager.GetReplyProtocol()->GetBuffer();
    p.built = b[1] != kMarkerSeq;
    p.cmd = b[2];
    p.ext = b[3];
    p.cat = b[4];
    for (int i = 0; i < 4; ++i) p.ret[i] = b[5 + i];
    const int tbr = b[9] | (b[10] << 8);
    p.text.assign(reinterpret_cast<const char*>(b + 11), static_cast<size_t>(tbr));
    return p;
  }

  TestCommandManager manager;
  CBufferInterface channel;
  RecordingPrinterDevice printer;

 private:
  ScopedPrinterDevice installed_;
};

// A reply of several packages as the host pulls it with status polls, on
// an interface of its own (so that the reply image is the stream's), and
// the power-on after a power failure between its packages. The polls take
// the executor's lock: the test installs the executor locks service.
//
//   StreamPolls polls;
//   polls.Start(&download);            // package 0 made, in the reply slot
//   polls.Poll(1);                     // the bytes the poll with SPR 1 sent
//   polls.PowerOn();                   // the slot's command marked cut
class StreamPolls {
 public:
  StreamPolls() { manager.SetCommInterface(&channel); }

  // Makes `command`'s package 0 and puts the command in the reply slot,
  // its package ready, as the executor does.
  void Start(Command* command) {
    command->SetCmdManager(&manager);
    command->FillReply(0);
    manager.SetReplyReady();
    manager.CopyToReply(command);
  }
  // The bytes the poll with `spr` sent.
  std::string Poll(BYTE spr) {
    channel.sent.clear();
    CmdSolicitaStatus status(spr);
    status.SetCmdManager(&manager);
    status.FillReply(0);
    return channel.sent;
  }
  // The power-on after a power failure: the reply slot's command is a reply
  // rebuilt after it.
  void PowerOn() { manager.UpdateStatusOfCommandToReply(CMD_REPLY_ON_POWERFAIL); }

  // A sent package: its CAT, RET0, and whether it is marked last.
  static int Cat(const std::string& package) { return package.size() > 5 ? package[4] : -1; }
  static int Ret0(const std::string& package) { return package.size() > 5 ? package[5] : -1; }
  static bool MarkedLast(const std::string& package) {
    return package.size() > 5 && (package[5] & 1) != 0;
  }

  TestCommandManager manager;
  ScriptedChannel channel;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_FIRMWARE_REPLY_BENCH_H_
