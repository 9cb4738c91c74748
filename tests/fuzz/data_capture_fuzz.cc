// The data-capture request (command 26) as a host sends it, on the live
// printer (fuzz/live_printer.h) with its public keys stored and one Z
// reduction in its fiscal memory: the frame through the scanner and the
// dispatcher, which checks the group and index texts and answers at once,
// then status polls for packages 0 to 5 of the reply (the replies of more
// than one package are fetched so). Input: the parameter text of the frame
// ("group|index|"), at most 1024 bytes taken.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "commands/command_codes.h"
#include "commands/command_data.h"
#include "commands/command_manager.h"
#include "commands/frame_builder.h"
#include "commands/frame_scanner.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fuzz/live_printer.h"
#include "mode_manager/mode_manager.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/services/signature.h"

namespace {

constexpr int kPolls = 6;

// What the fiscal memory holds besides the set-up: the chip's public keys,
// an authority key on the chip and one Z reduction.
void StoreRegisters(velqara_fuzz::LivePrinter* printer) {
  static bool stored = false;
  if (stored) return;
  stored = true;
  g_FDController.PublicKeys_MFStore();
  const std::string modulus = velqara::SoftwareCryptoChip::AuthorityModulusHex(0);
  const std::string exponent = velqara::SoftwareCryptoChip::AuthorityExponentHex(0);
  CSignature::Program_Fisco_Key(modulus.c_str(), 256, exponent.c_str(),
                                static_cast<unsigned>(exponent.size()));
  RtcAbsoluteTime start;
  start.Set(4, 3, 2024, 8, 0, 0);
  g_FDController.ReducaoZ_MFStore(start, 0);
  printer->Keep();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > CommandDataFisco::kMaxParameterBytes) size = CommandDataFisco::kMaxParameterBytes;
  velqara_fuzz::LivePrinter& printer = velqara_fuzz::LivePrinter::Get();
  StoreRegisters(&printer);
  static velqara_fuzz::FuzzChannel* channel = new velqara_fuzz::FuzzChannel;
  printer.Reset();

  const std::string params(reinterpret_cast<const char*>(data), size);
  std::string wire = velqara_fuzz::EncodeWire(
      velqara_test::WireFrame(CMD_CAPTURA_ELETRONICA_DADOS, params, 0x21));
  wire += velqara_fuzz::EncodePause();
  for (int spr = 0; spr < kPolls; ++spr) {
    wire += velqara_fuzz::EncodeWire(std::string{'\x05', static_cast<char>(spr)});
    wire += velqara_fuzz::EncodePause();
  }
  channel->Load(reinterpret_cast<const uint8_t*>(wire.data()), wire.size());
  printer.ClearQueues(channel);

  std::unique_ptr<CommandDataFisco> frame(new CommandDataFisco);
  printer.OnKernelThread([&] {
    FrameScanner scanner(&cmdPafManager, frame.get());
    while (!channel->empty()) scanner.Scan();
  });
  printer.ClearQueues(nullptr);
  return 0;
}
