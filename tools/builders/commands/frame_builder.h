// Builds command frames, for the tests and the host driver, as the journal
// reader fills them: control bytes, parameters, length, command code,
// checksum, then Validate.
//
//   CommandDataFisco frame = velqara_test::BuildFrame(CMD_VENDE_ITEM, "1|COCA|");
#ifndef VELQARA_BUILDERS_COMMANDS_FRAME_BUILDER_H_
#define VELQARA_BUILDERS_COMMANDS_FRAME_BUILDER_H_

#include <stdint.h>

#include <string>

#include "commands/command_data.h"

namespace velqara_test {

// A valid frame of `code` (above 254 as 0xFF plus the extension byte) with
// the parameter bytes `params` (at most 1024 are stored; the length is
// params.size() whatever it is, cut to 16 bits in the control bytes).
CommandDataFisco BuildFrame(int code, const std::string& params, uint8_t sequence = 1);

// The bytes of a frame as a host sends them: the six control bytes, the
// parameter bytes and the checksum.
std::string WireBytes(const CommandDataFisco& frame);
// WireBytes(BuildFrame(code, params, sequence)).
std::string WireFrame(int code, const std::string& params, uint8_t sequence = 1);

}  // namespace velqara_test

#endif  // VELQARA_BUILDERS_COMMANDS_FRAME_BUILDER_H_
