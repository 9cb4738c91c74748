// The communication board's status, relayed to the host. Each package asks
// the board for answer parts (a JSON status request per part) and fills up
// to 4096 bytes with them; a part that does not fit is carried over to the
// next package, which the host asks for with its next status request.
//
// A board part either begins with '{' (a text, taken whole, never the last
// part) or with a 3-byte header: the last-part flag and the part's length,
// header included, 16 bits little-endian. The answer's last package is the
// one that holds the end of the part the board flagged last; a fetch whose
// reads fail yields the read-failure text and ends the answer too, so that
// a silent board costs one fetch, not a package full of failure texts; and
// once the board has nothing more, the empty package that follows is the
// last, so that the host does not poll for ever.
#include <stdio.h>
#include <string.h>

#include "commands/fiscal_commands.h"
#include "platform/devices/hardware.h"
#include "platform/os/kernel.h"

namespace {

constexpr int kReplyText = 4096;
constexpr int kHeaderBytes = 3;
// Milliseconds between two reads of a part, and the time without data
// after which the fetch gives up.
constexpr unsigned kReadPauseMs = 50;
constexpr int kMaxEmptyReadMs = 999;
constexpr char kRequestFormat[] =
    "{\"class\":\"corvella.model.GetStatusModel\",\"spr\":%d,\"version\":%d}";
constexpr int kRequestVersion = 0;
constexpr char kReadFailure[] = "Falha ao ler da placa de comunica\xE7\xE3o|";
constexpr char kOpenFailure[] = "Falha ao abrir o canal de comunica\xE7\xE3o|";

int Clamp(int value, int low, int high) {
  return value < low ? low : (value > high ? high : value);
}

}  // namespace

void CmdConfiguraPlacaCom::getStatusCommBoard(unsigned char spr, int& bytesRead, int& handle,
                                              unsigned char* buffer, int bufferLen,
                                              int& lastPacket, int& offset) {
  char request[256];
  snprintf(request, sizeof(request), kRequestFormat, spr, kRequestVersion);
  dev_write(handle, request, static_cast<unsigned>(strlen(request)), 0);

  int limit = bufferLen;
  int empty_ms = 0;
  int last_read = 0;
  bytesRead = 0;
  lastPacket = 0;
  offset = 0;
  // A part is read up to the length its header gives, the board's last
  // part too: stopping at the read that brought its header would lose the
  // rest of a part that arrives in pieces.
  while (bytesRead < limit && empty_ms <= kMaxEmptyReadMs) {
    last_read = dev_read(handle, buffer + bytesRead, static_cast<unsigned>(bufferLen - bytesRead), 0);
    if (last_read > 0) {
      bytesRead += last_read;
    } else {
      empty_ms += static_cast<int>(kReadPauseMs);
    }
    if (buffer[0] != '{' && last_read > 2) {
      const int length = buffer[1] | (buffer[2] << 8);
      if (length < bufferLen) {
        limit = length;
        lastPacket = buffer[0] != 0 ? 1 : 0;
        offset = kHeaderBytes;
      }
    }
    Sleep(kReadPauseMs);
  }
  if (offset > 0) {
    memmove(buffer, buffer + offset, static_cast<size_t>(bytesRead - offset));
    bytesRead -= offset;
    offset = 0;
  }
  if (bytesRead == 0 && last_read < 0) {
    const int length = Clamp(static_cast<int>(sizeof(kReadFailure) - 1), 0, bufferLen);
    memcpy(buffer, kReadFailure, static_cast<size_t>(length));
    bytesRead = length;
    lastPacket = 1;
  }
}

BOOL CmdConfiguraPlacaCom::FillReply(BYTE spr) {
  if (m_eError != ERR_NO_ERROR || m_eStatusCmd == CMD_REPLY_ON_POWERFAIL) {
    FillReplyProtocolBuffer(m_eCmdType, spr, 0, nullptr, 1);
    return 1;
  }
  if (brs == nullptr || brs->m_Data == nullptr || p_buff == nullptr || p_buff->m_Data == nullptr) {
    m_eError = ERR_UNKNOWN;
    return 0;
  }
  char* text = brs->m_Data;
  unsigned char* part = reinterpret_cast<unsigned char*>(p_buff->m_Data);
  if (dev_handle < 0) {
    const int length = snprintf(text, kReplyText, "%s", kOpenFailure);
    FillReplyProtocolBuffer(m_eCmdType, spr, length, reinterpret_cast<BYTE*>(text), 1);
    return 1;
  }

  respindex = 0;
  int lastPacket = 0;
  if (pageindex == packetSize) pageindex = 0;
  if (pageindex > 0) {
    // The rest of the part that the previous package could not hold.
    pageindex = Clamp(pageindex, 0, packetSize);
    const int rest = Clamp(sizeread - sizesent, 0, packetSize - pageindex);
    memcpy(text, part + pageindex, static_cast<size_t>(rest));
    sizesent += rest;
    respindex = rest;
    pageindex = 0;
    if (lastcarried) {
      lastcarried = 0;
      lastPacket = 1;
    }
  }

  int bytesRead = 0;
  int offset = 0;
  while (respindex <= kReplyText - 1 && sizesent < size && lastPacket == 0) {
    if (pageindex == 0) {
      getStatusCommBoard(spr, bytesRead, dev_handle, part, packetSize, lastPacket, offset);
      if (bytesRead > 0) {
        size += bytesRead;
        sizeread += bytesRead;
      } else {
        size = sizesent;  // the board has nothing more
      }
    }
    const int n = Clamp(bytesRead, 0, packetSize);
    int placed;
    if (respindex + n > kReplyText - 1) {
      if (sizesent + kReplyText - respindex < size) {
        placed = kReplyText - respindex;
        memcpy(text + respindex, part, static_cast<size_t>(placed));
        respindex = kReplyText;
      } else {
        placed = Clamp(size - sizesent, 0, kReplyText - respindex);
        memcpy(text + respindex, part, static_cast<size_t>(placed));
        respindex += placed;
      }
      pageindex = placed;
      sizesent += placed;
    } else {
      placed = sizesent + n < size ? n : Clamp(size - sizesent, 0, n);
      memcpy(text + respindex, part, static_cast<size_t>(placed));
      pageindex = 0;
      respindex += placed;
      sizesent += placed;
    }
  }

  // A last part that did not fit whole is not the end yet: the package
  // that carries its rest is.
  const bool rest_waits = pageindex > 0 && sizeread > sizesent;
  if (lastPacket && rest_waits) lastcarried = 1;
  // An empty package that nothing follows ends the answer, so that the host
  // does not ask for packages that will never come.
  const bool drained = respindex == 0 && !rest_waits && sizesent >= size;
  int length = respindex;
  if (length >= 1 && length <= kReplyText - 2 && text[length - 1] != '|') text[length++] = '|';
  const int last = (lastPacket && !rest_waits) || drained ? 1 : 0;
  FillReplyProtocolBuffer(m_eCmdType, spr, length, reinterpret_cast<BYTE*>(text), last);
  return 1;
}
