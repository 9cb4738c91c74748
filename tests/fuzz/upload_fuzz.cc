// The two roads of a new basic-software image into the printer, on the live
// printer (fuzz/live_printer.h) with its serial flash in a host file
// (1056-byte pages, as the printer's):
//
// - Serial (first byte even): the packets of command 256 as the host sends
//   them, in the logical intervention that a maker-signed authorisation
//   opened: each packet's frame through the scanner and the dispatcher into
//   the queue of interface 0, run by the command executor's per-command
//   sequence, then a status poll for its reply. The rest of the input is the packet sequence, each
//   packet a 16-bit little-endian length and that many parameter bytes
//   (packet type, 16-bit packet number, image bytes; at most 1024 taken).
//   Every input starts a fresh upload: the uploader is readied as a packet
//   numbered 0 readies it.
// - USB (first byte odd): the rest of the input is the image file on the
//   stick at power-on, which the start-up's upload copies to the flash.
//
// The mode manager's thread does not run here: the intervention is entered
// by checking the authorisation with the entry command's own check and then
// putting into the mode record, the version record and the permitted
// command list what the entry's internal command puts there.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "commands/command.h"
#include "commands/command_codes.h"
#include "commands/command_data.h"
#include "commands/command_manager.h"
#include "commands/fiscal_commands.h"
#include "commands/frame_builder.h"
#include "commands/frame_scanner.h"
#include "firmware/command_executor.h"
#include "live_services/uploader.h"
#include "firmware/usb_upload.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fuzz/live_printer.h"
#include "mode_manager/mode_manager.h"
#include "mode_manager/sb_version.h"
#include "modes/mode_record.h"
#include "platform/devices/fatfs_backend.h"
#include "platform/devices/volume_fixture.h"
#include "platform/host/file_flash.h"
#include "platform/host/host_board.h"
#include "platform/host/host_env.h"
#include "platform/services/firmware_services.h"

namespace {

void Fail(const char* what) {
  fprintf(stderr, "upload fuzz: %s\n", what);
  abort();
}

struct Upload {
  Upload() : flash("AT45DB642D", 1056, 8192) {
    if (!flash.ok()) Fail("no flash file");
    velqara::ChangeEnv(&velqara::Env::uploader_without_threads, true);
    velqara::ChangeBoard(&velqara::Board::fatfs, &journal.volume());
    journal.volume().MapVolume("tum:0:", stick.root());
    velqara::ChangeBoard(&velqara::Board::restart_after_upload, &Restart);
  }
  static void Restart() { ++restarts; }
  static int restarts;

  velqara::FileFlash flash;
  velqara_test::ScopedVolume stick;    // only its directory: the USB stick
  velqara_test::ScopedVolume journal;  // serves both volumes
  std::unique_ptr<CommandExecutor> executor;
  MIL_CMD_List permitted = {};
  char version[3] = {};
};

int Upload::restarts = 0;

Upload& Setup(velqara_fuzz::LivePrinter& printer) {
  static Upload* upload = nullptr;
  if (upload != nullptr) return *upload;
  upload = new Upload;
  printer.OnKernelThread([&] {
    upload->executor.reset(new CommandExecutor(&cmdPafManager));
    upload->executor->Start();
  });
  // The entry's check opens the maker's authorisation for this printer.
  const std::string params =
      "04032024|100300| |" + velqara_fuzz::MakerInterventionAuthorisation() + "|";
  CommandDataFisco frame = velqara_test::BuildFrame(CMD_ENTRADA_MIL, params);
  CmdEntradaMIL entry;
  entry.SetCmdManager(&cmdPafManager);
  entry.SetExecutionFlags(1, 1, 1, 0, 1, 1);
  entry.SetInstanceType(IT_EXEC_NORMAL);
  entry.SetFDController(&g_FDController);
  if (entry.InitCheck(&frame) != 1) {
    fprintf(stderr, "error %d\n", static_cast<int>(entry.GetError()));
    Fail("the intervention's frame is refused");
  }
  int checked = 0;
  printer.OnKernelThread([&] { checked = entry.FiscalCheck(); });
  if (checked != 1) {
    fprintf(stderr, "error %d\n", static_cast<int>(entry.GetError()));
    Fail("the maker's authorisation is refused");
  }
  upload->permitted = nvram_MIL_CMD_List;
  upload->permitted.Valid = 1;
  upload->permitted.Checksum = MILListChecksum(upload->permitted);
  memcpy(upload->version, entry.m_VersaoSB, sizeof(upload->version));
  return *upload;
}

// The packets of the input as the host's wire bytes: each frame, a pause,
// a status poll for its reply, a pause.
std::string Wire(const uint8_t* data, size_t size) {
  std::string wire;
  uint8_t sequence = 1;
  size_t at = 0;
  while (at + 2 <= size) {
    size_t length = data[at] | (data[at + 1] << 8);
    at += 2;
    if (length > size - at) length = size - at;
    length = std::min<size_t>(length, CommandDataFisco::kMaxParameterBytes);
    const std::string params(reinterpret_cast<const char*>(data + at), length);
    at += length;
    wire += velqara_fuzz::EncodeWire(velqara_test::WireFrame(CMD_UPLOAD_SB, params, sequence));
    wire += velqara_fuzz::EncodePause();
    wire += velqara_fuzz::EncodeWire(std::string{'\x05', '\x00'});
    wire += velqara_fuzz::EncodePause();
    sequence = static_cast<uint8_t>(sequence == 255 ? 1 : sequence + 1);
  }
  return wire;
}

void SerialUpload(velqara_fuzz::LivePrinter& printer, Upload& upload, const uint8_t* data,
                  size_t size) {
  static velqara_fuzz::FuzzChannel* channel = new velqara_fuzz::FuzzChannel;
  ModeManagerRecord().m_Mode = MODE_MIL;
  nvram_MIL_CMD_List = upload.permitted;
  SetSbVersionRecord(upload.version);
  Uploader::getInstance()->init();
  const std::string wire = Wire(data, size);
  channel->Load(reinterpret_cast<const uint8_t*>(wire.data()), wire.size());
  printer.ClearQueues(channel);
  std::unique_ptr<CommandDataFisco> frame(new CommandDataFisco);
  printer.OnKernelThread([&] {
    FrameScanner scanner(&cmdPafManager, frame.get());
    while (!channel->empty()) {
      scanner.Scan();
      if (!channel->TakePause()) continue;
      // The executor runs what was queued before the host polls: each
      // command's sequence, internal ones first (not the business-day
      // check of its turns, which hashes the whole model each time and is
      // no part of an upload).
      for (int runs = 0; runs < 8; ++runs) {
        Command* internal = cmdPafManager.HeadInternalExec();
        Command* next = internal != nullptr ? internal : cmdPafManager.HeadExec();
        if (next == nullptr) break;
        MainManagerLock();
        upload.executor->Execute(next, internal != nullptr);
        MainManagerUnLock();
      }
    }
  });
  printer.ClearQueues(nullptr);
  g_flagUploadSb = 0;
  static const bool verbose = getenv("VELQARA_FUZZ_VERBOSE") != nullptr;
  if (verbose) fprintf(stderr, "uploader: %s\n", Uploader::getInstance()->getReturnCommand());
}

void UsbUpload(velqara_fuzz::LivePrinter& printer, Upload& upload, const uint8_t* data,
               size_t size) {
  const std::string image = upload.stick.root() + "/" + velqara::UsbImageName();
  const std::string renamed = upload.stick.root() + "/sbupload.bin";
  {
    std::ofstream file(image, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) Fail("cannot write the stick's image");
  }
  const int restarts = Upload::restarts;
  printer.OnKernelThread([] { UploadSB_from_Pendrive(); });
  static const bool verbose = getenv("VELQARA_FUZZ_VERBOSE") != nullptr;
  if (verbose) fprintf(stderr, "stick: %s\n", Upload::restarts > restarts ? "staged" : "refused");
  remove(image.c_str());
  remove(renamed.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  velqara_fuzz::LivePrinter& printer = velqara_fuzz::LivePrinter::Get();
  Upload& upload = Setup(printer);
  printer.Reset();
  if ((data[0] & 1) == 0) {
    SerialUpload(printer, upload, data + 1, size - 1);
  } else {
    UsbUpload(printer, upload, data + 1, size - 1);
  }
  return 0;
}
