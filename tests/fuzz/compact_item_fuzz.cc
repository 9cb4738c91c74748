// The compact sale-item rebuild: any payload through the checksum test and
// both rebuilds (quantity of 3 and of 4 bytes). Input: the record payload.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "journal/journal_payload_format.h"
#include "replay/mfd_file_retrieve_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that a read past the payload is
  // seen even for an empty one.
  std::vector<uint8_t> payload(data, data + size);
  const uint32_t length = static_cast<uint32_t>(size);
  const uint8_t* bytes = size > 0 ? payload.data() : nullptr;
  MfdFileFiscoRetrieveCommand::VerifyLogItemCheckSum(bytes, length);
  std::vector<uint8_t> out(velqara::kItemRebuildBufferSize);
  int written = MfdFileFiscoRetrieveCommand::ReconstructVendeItemBuffer(
      bytes, length, out.data(), velqara::kItemRebuildBufferSize);
  if (written > static_cast<int>(velqara::kItemRebuildBufferSize)) abort();
  written = MfdFileFiscoRetrieveCommand::ReconstructVendeItemBuffer2(
      bytes, length, out.data(), velqara::kItemRebuildBufferSize);
  if (written > static_cast<int>(velqara::kItemRebuildBufferSize)) abort();
  // A buffer smaller than the rebuild needs is refused, never overrun.
  std::vector<uint8_t> small(64);
  MfdFileFiscoRetrieveCommand::ReconstructVendeItemBuffer(bytes, length,
                                                          small.data(), 64);
  return 0;
}
