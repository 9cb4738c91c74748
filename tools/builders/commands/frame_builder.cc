/*
 * Fills a command frame field by field and turns frames into the byte string a host sends.
 * BuildFrame derives code, checksum and validity from the bytes it has stored, so those calls come
 * last.
 */
#include "commands/frame_builder.h"

#include <string.h>

namespace velqara_test {

CommandDataFisco BuildFrame(int code, const std::string& params, uint8_t sequence) {
  CommandDataFisco frame;
  frame.m_CtrlBuffer[0] = 0x01;
  frame.m_CtrlBuffer[1] = sequence;
  // Code 300 is stored as 0xFF and 45, while 254 still fits the first byte alone.
  frame.m_CtrlBuffer[2] = static_cast<uint8_t>(code > 254 ? 0xFF : code);
  frame.m_CtrlBuffer[3] = static_cast<uint8_t>(code > 254 ? code - 255 : 0);
  // The length goes low byte first: 300 gives 0x2C, 0x01.
  frame.m_CtrlBuffer[4] = static_cast<uint8_t>(params.size() & 0xFF);
  frame.m_CtrlBuffer[5] = static_cast<uint8_t>((params.size() >> 8) & 0xFF);
  size_t stored = params.size() < sizeof(frame.m_CmdBuffer) ? params.size()
                                                            : sizeof(frame.m_CmdBuffer);
  memcpy(frame.m_CmdBuffer, params.data(), stored);
  frame.m_CmdLength = static_cast<uint32_t>(params.size());
  frame.m_Cmd = frame.DecodeCommandCode();
  frame.RecalculateChecksum();
  frame.Validate();
  return frame;
}

std::string WireBytes(const CommandDataFisco& frame) {
  std::string wire(reinterpret_cast<const char*>(frame.m_CtrlBuffer), sizeof(frame.m_CtrlBuffer));
  // The length may exceed what the buffer holds, so the copy is limited to the buffer.
  size_t length = frame.m_CmdLength < sizeof(frame.m_CmdBuffer) ? frame.m_CmdLength
                                                               : sizeof(frame.m_CmdBuffer);
  wire.append(reinterpret_cast<const char*>(frame.m_CmdBuffer), length);
  wire.push_back(static_cast<char>(frame.m_Checksum));
  return wire;
}

std::string WireFrame(int code, const std::string& params, uint8_t sequence) {
  return WireBytes(BuildFrame(code, params, sequence));
}

}  // namespace velqara_test
