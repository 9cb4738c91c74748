// The physical fiscal-memory dump: the exporter's records and the reply
// that sends them, one per package, the footer last.
#include "firmware/phys_dump.h"

#include <stdio.h>
#include <string.h>

#include "commands/fiscal_commands.h"
#include "firmware/download_streams.h"
#include "foundation/md5.h"
#include "platform/devices/hardware.h"
#include "platform/services/signature.h"

namespace {

constexpr int kInitFailed = -5;
constexpr int kNoMemory = -12;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The bytes of a 32-bit field as the signed value the records print.
int32_t Signed(uint32_t value) { return static_cast<int32_t>(value); }

// Appends to `out` (capacity `room`, used `*used`); false, `out` kept
// terminated, when it does not fit.
template <class Value>
bool Append(char* out, int room, int* used, const char* format, Value value) {
  int n = snprintf(out + *used, static_cast<size_t>(room - *used), format, value);
  if (n < 0 || n >= room - *used) return false;
  *used += n;
  return true;
}

}  // namespace

MF_PhysExport::MF_PhysExport()
    : m_Handle(-1),
      m_ReplyBuffer(nullptr),
      m_PageBuffer(nullptr),
      m_CurrentPage(-1),
      m_ReplySize(-1) {
  memset(&m_MFFS_Info, 0, sizeof(m_MFFS_Info));
  memset(&m_MF_FlashId, 0, sizeof(m_MF_FlashId));
}

MF_PhysExport::~MF_PhysExport() {
  CloseDevice();
  ReleasePrnBuffer(m_ReplyBuffer);
  ReleasePrnBuffer(m_PageBuffer);
}

void MF_PhysExport::CloseDevice() {
  if (m_Handle >= 0) dev_close(m_Handle);
  m_Handle = -1;
}

int MF_PhysExport::Init() {
  CloseDevice();
  ReleasePrnBuffer(m_ReplyBuffer);
  ReleasePrnBuffer(m_PageBuffer);
  m_ReplyBuffer = m_PageBuffer = nullptr;
  m_ReplySize = -1;
  m_CurrentPage = -1;

  m_Handle = dev_open("mfflash0", 1);
  if (m_Handle < 0) {
    m_Handle = -1;
    return kInitFailed;
  }
  // A page record must fit the record buffer, and a page of 0 bytes is no
  // chip at all.
  if (SerialFlashGetId(m_Handle, &m_MF_FlashId) < 0 || mffs_get_info(&m_MFFS_Info) < 0 ||
      m_MF_FlashId.m_PageSize == 0 || m_MF_FlashId.m_PageSize > phys_dump::kMaxPageSize) {
    CloseDevice();
    return kInitFailed;
  }
  m_ReplyBuffer = AllocatePrnBuffer(REPLY_BUFFER_SIZE);
  if (m_ReplyBuffer == nullptr) {
    CloseDevice();
    return kNoMemory;
  }
  m_PageBuffer = AllocatePrnBuffer(m_MF_FlashId.m_PageSize);
  if (m_PageBuffer == nullptr) {
    CloseDevice();
    ReleasePrnBuffer(m_ReplyBuffer);
    m_ReplyBuffer = nullptr;
    return kNoMemory;
  }
  return 0;
}

void MF_PhysExport::GetNextData() {
  if (m_Handle < 0) return;
  if (m_CurrentPage < 0) {
    MountInfoData();
    m_CurrentPage = 0;
    return;
  }
  if (static_cast<uint32_t>(m_CurrentPage) >= m_MF_FlashId.m_PageCount) {
    // Past the last page: the export is over, and nothing more is read.
    MountPageData(nullptr, 0);
    CloseDevice();
    return;
  }
  // A short or failed read shows erased bytes, never the previous page.
  memset(m_PageBuffer->m_Data, 0xFF, m_MF_FlashId.m_PageSize);
  const int read = SerialFlashReadPage(m_Handle, static_cast<uint32_t>(m_CurrentPage),
                                       m_PageBuffer->m_Data, m_MF_FlashId.m_PageSize);
  MountPageData(m_PageBuffer->m_Data, read > 0 ? 0 : read);
  ++m_CurrentPage;
}

void MF_PhysExport::MountInfoData() {
  char* out = m_ReplyBuffer->m_Data;
  char name[sizeof(m_MF_FlashId.m_ChipName) + 1] = {};
  memcpy(name, m_MF_FlashId.m_ChipName, sizeof(m_MF_FlashId.m_ChipName));
  const SERIAL_FLASH_ID& id = m_MF_FlashId;
  const uint32_t logical = (id.m_PageSize - id.m_PageSpareSize) * id.m_PageCount;
  const int n = snprintf(out, REPLY_BUFFER_SIZE,
                         "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>"
                         "<PhysicalImage>\n<MF>\n<Information>\n"
                         "<FirmwareVersion>%d</FirmwareVersion>"
                         "<FlashName>%s</FlashName>\n"
                         "<PhysicalSize>%d</PhysicalSize>\n"
                         "<LogicalSize>%d</LogicalSize>\n"
                         "<PageSize>%d</PageSize>\n"
                         "<SpareAreaSize>%d</SpareAreaSize>\n"
                         "<PageCount>%d</PageCount>\n"
                         "</Information>\n",
                         m_MFFS_Info.m_MF_Version, name, Signed(id.m_ChipSize), Signed(logical),
                         Signed(id.m_PageSize), Signed(id.m_PageSpareSize),
                         Signed(id.m_PageCount));
  m_ReplySize = n < REPLY_BUFFER_SIZE ? n : REPLY_BUFFER_SIZE - 1;
}

void MF_PhysExport::MountPageData(char* content, int error) {
  char* out = m_ReplyBuffer->m_Data;
  if (static_cast<uint32_t>(m_CurrentPage) >= m_MF_FlashId.m_PageCount) {
    out[0] = '\0';
    m_ReplySize = -1;
    m_CurrentPage = Signed(m_MF_FlashId.m_PageCount) + 1;
    return;
  }
  int used = 0;
  bool fits = Append(out, REPLY_BUFFER_SIZE, &used, "<Page><Number>%d</Number>\n", m_CurrentPage) &&
              Append(out, REPLY_BUFFER_SIZE, &used, "<Status>%d</Status>\n<Content>\n<Hexadecimal>\n",
                     error);
  // A page that could not be read has no content lines: its status says why.
  const uint32_t size = error < 0 || content == nullptr ? 0 : m_MF_FlashId.m_PageSize;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(content);
  for (uint32_t at = 0; fits && at < size; at += phys_dump::kBytesPerLine) {
    const uint32_t end = at + phys_dump::kBytesPerLine < size ? at + phys_dump::kBytesPerLine : size;
    fits = used + 2 * static_cast<int>(end - at) + 1 < REPLY_BUFFER_SIZE;
    for (uint32_t i = at; fits && i < end; ++i) {
      out[used++] = kHexDigits[bytes[i] >> 4];
      out[used++] = kHexDigits[bytes[i] & 0x0F];
    }
    if (fits) out[used++] = '\n';
  }
  out[used] = '\0';
  if (fits) Append(out, REPLY_BUFFER_SIZE, &used, "%s", "</Hexadecimal></Content></Page>\n");
  m_ReplySize = used;
}

int MF_PhysExport::GetData(char* buffer, int size) {
  GetNextData();
  if (m_ReplySize < 0) return -1;
  if (size < m_ReplySize) return 0;
  memcpy(buffer, m_ReplyBuffer->m_Data, static_cast<size_t>(m_ReplySize));
  return m_ReplySize;
}

namespace {
// m_AppendSignature once the footer went out: later polls get an empty last
// package, never a second footer.
constexpr BOOL kFooterSent = 2;
}  // namespace

BOOL CmdPhysDownload::FillReply(BYTE spr) {
  if (m_eStatusCmd == CMD_REPLY_ON_POWERFAIL || m_AppendSignature == kFooterSent) {
    // Cut between its packages, the dump cannot go on: it ends with the
    // fiscal memory's error, not as a whole dump.
    download_streams::TakeCutError(this, ERR_INT_RECUPERACAO_MF);
    FillReplyProtocolBuffer(m_eCmdType, spr, 0, nullptr, 1);
    return 1;
  }
  PRN_BUFFER* package = AllocatePrnBuffer(MF_PhysExport::REPLY_BUFFER_SIZE);
  if (package == nullptr) {
    m_eError = ERR_UNKNOWN;
    FillReplyProtocolBuffer(m_eCmdType, spr, 0, nullptr, 1);
    return 1;
  }
  char* text = package->m_Data;
  const int got = m_MF_Export != nullptr
                      ? m_MF_Export->GetData(text, MF_PhysExport::REPLY_BUFFER_SIZE)
                      : -1;
  int length = 0;
  if (got > 0) {
    MD5Update(&m_Md5Context, reinterpret_cast<unsigned char*>(text), static_cast<unsigned>(got));
    length = got;
  } else if (got == -1) {
    m_AppendSignature = 1;
  }
  int last = 0;
  if (m_AppendSignature) {
    text[0] = '\0';
    // An image that was opened is closed before the footer, inside the
    // digest, so that the signed text is well-formed XML.
    if (m_MF_Export != nullptr && m_MF_Export->m_CurrentPage >= 0) {
      strcpy(text, phys_dump::kClosing);
      MD5Update(&m_Md5Context, reinterpret_cast<const unsigned char*>(phys_dump::kClosing),
                static_cast<unsigned>(strlen(phys_dump::kClosing)));
    }
    unsigned char digest[16];
    MD5Final(digest, &m_Md5Context);
    CSignature::FileXML(phys_dump::kFooterKind, digest, text);
    length = static_cast<int>(strlen(text));
    last = 1;
    m_AppendSignature = kFooterSent;
  }
  FillReplyProtocolBuffer(m_eCmdType, spr, length, reinterpret_cast<BYTE*>(text), last);
  ReleasePrnBuffer(package);
  return 1;
}
