/*
 * Moves an image from the host's packets to the flash and decides whether it may be marked
 * complete. init() comes first, because it sets the page geometry that the rest divides by; the
 * caller then gives a number with setPackCounter() before each writePacket(). Accepted bytes queue
 * in pending_, and WritePendingPage() passes them a page at a time to PutPage(). finish() flushes
 * the queue before its checks, since they read the image back through ReadImageBytes(). A failure
 * kept by Spoil() replaces later replies until the next init().
 */
#include "live_services/uploader.h"

#include <stdio.h>
#include <string.h>


#include "foundation/clock_bridge.h"
#include "foundation/env.h"
#include "foundation/md5.h"
#include "mode_manager/mode_manager.h"  // g_flagUploadSb
#include "mode_manager/sb_version.h"
#include "modes/mode_record.h"
#include "platform/devices/hardware.h"
#include "platform/os/kernel.h"
#include "platform/os/timeout_timer.h"
#include "platform/services/signature.h"

namespace {

using namespace upload_format;


constexpr uint32_t kSmallPage = 264;
constexpr unsigned kCancelPeriodMs = 2000;
constexpr int kRestartAttempts = 3;
// The flash chip and crypto-chip versions that cannot run images 1.0.0
// and 1.0.1.
constexpr char kOldFlashChip[] = "AT45DB641E";
constexpr char kOldCryptoVersion[] = "V15 ";
constexpr char kUnknownCryptoVersion[] = "unknow  ";

// Ticks every 2 seconds for the life of the process. A packet sets both upload flags; the first
// tick after it clears uploading and the second clears g_flagUploadSb, so the global flag drops
// roughly 2 to 4 seconds after the last packet.
void CancelUploadThread(uintptr_t self, uintptr_t) {
  Uploader* uploader = reinterpret_cast<Uploader*>(self);
  for (;;) {
    Sleep(kCancelPeriodMs);
    uploader->CancelUploadTick();
  }
}

void RebootThread(uintptr_t self, uintptr_t) {
  reinterpret_cast<Uploader*>(self)->RebootNow();
  VyrKillMe();
}

uint32_t LittleEndianWord(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Lowest byte first whatever the host's byte order: 0x41FFFF becomes FF FF 41 00.
void PutLittleEndianWord(unsigned char* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool ThreadsEnabled() { return !velqara::CurrentEnv().uploader_without_threads; }

}  // namespace

namespace velqara {

// Builds the block the signature must open to, zeros with the digest in the last 16 bytes, and
// compares all of it, so a right digest behind non-zero padding is still refused. The raw
// signature is turned into hex text first because that is the form handed to MIL_MIT.
bool IsMakerSignature(const unsigned char digest[16],
                      const unsigned char signature[upload_format::kSignatureSize]) {
  unsigned char expected[SIGNATURE_BLOCK_SIZE] = {};
  memcpy(expected + SIGNATURE_BLOCK_SIZE - 16, digest, 16);
  char hex[SIGNATURE_HEX_SIZE + 1] = {};
  CSignature::StreamHextoASCII(signature, hex, static_cast<int>(upload_format::kSignatureSize));
  unsigned char opened[SIGNATURE_BLOCK_SIZE];
  if (!CSignature::MIL_MIT(reinterpret_cast<const unsigned char*>(hex), opened, 1)) return false;
  return memcmp(opened, expected, sizeof expected) == 0;
}

}  // namespace velqara

Uploader::Uploader() = default;

Uploader::~Uploader() {
  if (flashHandle >= 0) dev_close(flashHandle);
}

Uploader* Uploader::getInstance() {
  static Uploader* instance = [] {
    // Static storage keeps the pointer handed to the thread valid after this function returns. The
    // thread may tick before init() has run, which works because CancelUploadTick() touches only
    // the two upload flags.
    static Uploader uploader;
    if (ThreadsEnabled()) {
      TID tid = 0;
      VyrCreateThread("CancelUpload", 1, 512, 0, &tid, CancelUploadThread,
                      reinterpret_cast<uintptr_t>(&uploader), 0);
    }
    // Runs on the first call only; a later upload needs its own init().
    uploader.init();
    return &uploader;
  }();
  return instance;
}

void Uploader::init() {
  flagPrintUploadStart = 0;
  flagPrintUploadEnd = 0;
  firstTime = 1;
  ended_ = false;
  lastPacketAccepted = 0;
  memset(spoiled_, 0, sizeof spoiled_);
  setReturnCommand("|");
  memset(flagsPage_, 0, sizeof flagsPage_);
  memset(pending_, 0, sizeof pending_);
  pendingLen = 0;
  // Stays 0 when the flash fails below, which also keeps later code from dividing by a stale page
  // size.
  m_PageSize = 0;
  // A handle that is already open is kept and costs no attempt. Otherwise the pauses fall between
  // attempts, so five failures wait 80 ms in all.
  for (int attempt = 0; flashHandle < 0 && attempt < kOpenAttempts; ++attempt) {
    if (attempt > 0) Sleep(kOpenPauseMs);
    const int handle = dev_open("spiflash0", 7);
    if (handle > 0) flashHandle = handle;
  }
  memset(&FlashSerial, 0, sizeof FlashSerial);
  if (flashHandle < 0 || SerialFlashGetId(flashHandle, &FlashSerial) < 0 ||
      (FlashSerial.m_PageSize != pageSize && FlashSerial.m_PageSize != kSmallPage)) {
    // Spoil() also sets the reply, so the next line puts the idle reply back: the failure is
    // reported only once a packet or a finish arrives.
    Spoil("FLSH|");
    setReturnCommand("|");
    return;
  }
  m_PageSize = FlashSerial.m_PageSize;
  m_NumberOfPages = FlashSerial.m_PageCount;
  m_FlashSize = FlashSerial.m_ChipSize;
  // With 1056-byte pages the area starts at page 4096 and its flags page is 4104; with 264-byte
  // pages they are 16384 and 16416.
  m_CandPageIni = kCandidateStart / m_PageSize;
  m_FlagsPage = m_CandPageIni + kFlagsOffset / m_PageSize;
  // The candidate half, as far as the chip reaches.
  const uint64_t chip_room =
      m_NumberOfPages > m_CandPageIni
          ? static_cast<uint64_t>(m_NumberOfPages - m_CandPageIni) * m_PageSize
          : 0;
  // A chip of 8192 pages of 1056 bytes leaves 4096 pages, exactly kAreaSize. A smaller chip
  // shortens the area, and the 64-bit product above cannot wrap whatever counts the chip reports.
  m_AreaBytes = chip_room < kAreaSize ? static_cast<uint32_t>(chip_room) : kAreaSize;
}

int Uploader::getReturnCommandLen() const { return static_cast<int>(strlen(returnCommand)); }

// The buffer is zeroed before the copy, so passing getReturnCommand()'s own pointer would leave an
// empty reply.
void Uploader::setReturnCommand(const char* retCmd) {
  memset(returnCommand, 0, sizeof returnCommand);
  if (retCmd != nullptr) snprintf(returnCommand, sizeof returnCommand, "%s", retCmd);
}

int Uploader::getFlagPrintUploadStart() {
  const int flag = flagPrintUploadStart;
  flagPrintUploadStart = 0;
  return flag;
}

int Uploader::isUploadTimedOut() const {
  return packetSeen && currentTimeMillis() - lastPacketStamp > uploadTimeout ? 1 : 0;
}

// Keeps the reply in spoiled_, whose non-empty state is what Spoiled() tests. The text must fit 7
// characters and must not be empty, or the failure would not stick.
void Uploader::Spoil(const char* reply) {
  snprintf(spoiled_, sizeof spoiled_, "%s", reply);
  setReturnCommand(reply);
}

void Uploader::panic() { Spoil("FLSH|"); }

// The leading :: reaches the global function; without it this method would call itself without
// end.
void Uploader::InitSbVersionVerification() { ::InitSbVersionVerification(); }

void Uploader::reboot(int msec) {
  // Stored before the thread starts, since RebootNow() reads it there. With threads disabled this
  // is the only effect.
  sleepBefore = msec;
  if (!ThreadsEnabled()) return;
  TID tid = 0;
  VyrCreateThread("Reboot", 5, 1024, 0, &tid, RebootThread, reinterpret_cast<uintptr_t>(this), 0);
}

int Uploader::RebootNow() {
  g_flagUploadSb = 0;
  // A negative delay counts as none; cast to unsigned as it is, it would become an enormous sleep.
  Sleep(static_cast<unsigned>(sleepBefore < 0 ? 0 : sleepBefore));
  for (int attempt = 0; attempt < kRestartAttempts; ++attempt) {
    DEV_BRIDGE_CMD restart = {};
    restart.cmd = BRIDGE_CMD_RESTART;
    if (bridge_command(&restart) >= 0) return 1;
  }
  return 0;
}

void Uploader::CancelUploadTick() {
  if (uploading) {
    uploading = 0;
  } else {
    g_flagUploadSb = 0;
  }
}

// Returns true only when the whole page went through; a short write counts as a failure. Each call
// erases first, so a failed page can simply be tried again.
bool Uploader::PutPage(uint32_t page, const unsigned char* data, uint32_t size) {
  if (size > m_PageSize) return false;
  // The flags page goes to memory instead of the flash and reports success, so the byte counts
  // move on as for other pages. A short last page leaves the rest of the copy zero, as init() set
  // it.
  if (page == m_FlagsPage) {
    memcpy(flagsPage_, data, size);
    return true;
  }
  // Only the candidate half is ever written.
  if (page < m_CandPageIni || page >= m_CandPageIni + m_AreaBytes / m_PageSize) return false;
  if (SerialFlashErasePage(flashHandle, page) < 0) return false;
  return SerialFlashWritePage(flashHandle, page, reinterpret_cast<const char*>(data), size) ==
         static_cast<int>(size);
}

// Reads the page back rather than relying on the erase result alone.
bool Uploader::ClearCompleteMarker() {
  unsigned char page[pageSize];
  return SerialFlashErasePage(flashHandle, m_FlagsPage) >= 0 &&
         SerialFlashReadPage(flashHandle, m_FlagsPage, reinterpret_cast<char*>(page),
                             m_PageSize) == static_cast<int>(m_PageSize) &&
         LittleEndianWord(page) != kMarker;
}

bool Uploader::WritePendingPage(bool partial) {
  uint32_t count = pendingLen < m_PageSize ? pendingLen : m_PageSize;
  // A short page is written only at the end of the image: after it bytesWritten is no longer a
  // multiple of the page size, and the next page number would point at the same page again.
  if (count == 0 || (count < m_PageSize && !partial)) return false;
  const uint32_t page = m_CandPageIni + static_cast<uint32_t>(bytesWritten) / m_PageSize;
  if (!PutPage(page, pending_, count)) return false;
  // The queue and bytesWritten change only after a successful write, so a failed one is repeated
  // with the same bytes on the same page.
  memmove(pending_, pending_ + count, pendingLen - count);
  pendingLen -= count;
  bytesWritten += static_cast<int32_t>(count);
  return true;
}

bool Uploader::WritePendingPageWithRetries(bool partial) {
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    if (WritePendingPage(partial)) return true;
  }
  return false;
}

void Uploader::writePacket(const unsigned char* buffer, uint32_t size) {
  if (m_PageSize == 0 && !Spoiled()) Spoil("FLSH|");  // init() never ran
  if (firstTime && !Spoiled()) {
    firstTime = 0;
    bytesWritten = 0;
    bytesReceived = 0;
    pendingLen = 0;
    localPackCounter = -1;
    m_flag_VersaoSB = IsSbVersionRecordValid();
    flagPrintUploadStart = 1;
    // Whatever the area held stops being a complete image before a byte of
    // this one reaches it.
    if (!ClearCompleteMarker()) Spoil("FLSH|");
  }
  // Set for refused packets too, so they also hold off the cancel thread and the time-out.
  uploading = 1;
  g_flagUploadSb = 1;
  lastPacketStamp = currentTimeMillis();
  packetSeen = 1;
  // Cleared before the checks, so a finish() that follows a refused packet does nothing.
  lastPacketAccepted = 0;
  if (Spoiled()) {
    setReturnCommand(spoiled_);
    return;
  }
  // With packet 4 accepted, a repeated 4 or an early 6 is refused and 5 is still awaited. An empty
  // packet in sequence is accepted and uses up its number.
  if (ended_ || packCounterReceived != localPackCounter + 1 || size > kPacketBytes ||
      (size > 0 && buffer == nullptr)) {
    setReturnCommand("FORA|");
    return;
  }
  // Summed in 64 bits so that a large size cannot wrap past the limit.
  if (static_cast<uint64_t>(bytesReceived) + size > m_AreaBytes) {
    Spoil("OVFW|");
    return;
  }
  // Room for the packet: pages that wait for a failed write get
  // kWriteAttempts more tries; the packet is not taken without room.
  while (pendingLen + size > MAX_SIZE) {
    // With 1056-byte pages, 2042 bytes waiting and 1021 arriving exceed 2112; writing one page
    // leaves 986, and the packet then fits at 2007.
    if (!WritePendingPageWithRetries(false)) {
      panic();
      return;
    }
  }
  if (size > 0) memcpy(pending_ + pendingLen, buffer, size);
  pendingLen += size;
  bytesReceived += static_cast<int32_t>(size);
  localPackCounter = packCounterReceived;
  lastPacketAccepted = 1;
  setReturnCommand("WAKA|");
  // A failed write leaves its page waiting for the next packet.
  while (pendingLen >= m_PageSize && WritePendingPage(false)) {
  }
}

bool Uploader::ReadImageBytes(uint32_t offset, unsigned char* out, uint32_t size) {
  unsigned char page_bytes[pageSize];
  while (size > 0) {
    const uint32_t page = m_CandPageIni + offset / m_PageSize;
    const uint32_t in_page = offset % m_PageSize;
    // Stops at the page end, so a range may span pages: 128 bytes at offset 10472 with 1056-byte
    // pages are read as 88 from one page and 40 from the next.
    const uint32_t count = size < m_PageSize - in_page ? size : m_PageSize - in_page;
    if (page == m_FlagsPage) {
      memcpy(page_bytes, flagsPage_, m_PageSize);
    } else if (SerialFlashReadPage(flashHandle, page, reinterpret_cast<char*>(page_bytes),
                                   m_PageSize) != static_cast<int>(m_PageSize)) {
      return false;
    }
    memcpy(out, page_bytes + in_page, count);
    out += count;
    offset += count;
    size -= count;
  }
  return true;
}

int Uploader::isVerifiedSbVersion() {
  unsigned char version[3];
  bool allowed;
  if (!ReadImageBytes(kVersionOffset, version, sizeof version)) {
    allowed = false;
  } else if (m_flag_VersaoSB) {
    allowed = memcmp(version, nvram_Verify_Versao_SB.versao, sizeof version) == 0;
  } else {
    // Without a valid record only the factory mode imposes no version.
    allowed = GetFiscalMode() == MODE_MPF;
  }
  if (allowed) return 1;
  flagPrintUploadEnd = 1;
  setReturnCommand("FAIL|");
  return 0;
}

int Uploader::isCheckCompatibleVersion() {
  unsigned char version[3];
  if (!ReadImageBytes(kVersionOffset, version, sizeof version)) return 2;
  // Only images 1.0.0 and 1.0.1 depend on the chips; for others the crypto chip is not even
  // opened.
  if (!(version[0] == 1 && version[1] == 0 && (version[2] == 0 || version[2] == 1))) return 0;
  if (strncmp(FlashSerial.m_ChipName, kOldFlashChip, sizeof FlashSerial.m_ChipName) == 0) {
    flagPrintUploadEnd = 1;
    return 1;
  }
  CRYPTOCHIP_ID id;
  memset(&id, 0, sizeof id);
  const int chip = dev_open("crypto0", 3);
  const int got = chip < 0 ? -1 : CryptochipGetId(chip, &id);
  if (chip >= 0) dev_close(chip);
  // Terminates the text before strcmp reads it, even when the chip filled the whole field.
  id.m_Version[sizeof id.m_Version - 1] = '\0';
  if (got < 0 || strcmp(id.m_Version, kUnknownCryptoVersion) == 0) {
    flagPrintUploadEnd = 1;
    return 2;
  }
  if (strcmp(id.m_Version, kOldCryptoVersion) == 0) {
    flagPrintUploadEnd = 1;
    return 1;
  }
  return 0;
}

bool Uploader::IsMakerSigned() {
  const uint32_t size = static_cast<uint32_t>(bytesReceived);
  // Needs an image of at least kSignatureSize bytes, or the subtraction wraps; finish() checks the
  // length before calling.
  const uint32_t signed_bytes = size - kSignatureSize;
  MD5_CTX md5;
  MD5Init(&md5);
  unsigned char chunk[pageSize];
  for (uint32_t at = 0; at < signed_bytes;) {
    const uint32_t count = signed_bytes - at < pageSize ? signed_bytes - at : pageSize;
    if (!ReadImageBytes(at, chunk, count)) return false;
    MD5Update(&md5, chunk, count);
    at += count;
  }
  unsigned char digest[16];
  MD5Final(digest, &md5);
  unsigned char signature[kSignatureSize];
  if (!ReadImageBytes(signed_bytes, signature, kSignatureSize)) return false;
  return velqara::IsMakerSignature(digest, signature);
}

void Uploader::finish() {
  if (Spoiled()) {
    setReturnCommand(spoiled_);
    return;
  }
  // Only an upload whose last packet was taken can end; the host may send
  // that packet again.
  if (firstTime || !lastPacketAccepted || ended_) return;
  // Whatever follows decides: no packet is taken after it.
  ended_ = true;
  // The checks below read the image from the flash, so every pending byte must be there or in the
  // held flags page first.
  while (pendingLen > 0) {
    if (!WritePendingPageWithRetries(true)) {
      panic();
      return;
    }
  }
  // An image that does not reach past its flags page and signature cannot
  // be marked.
  if (static_cast<uint32_t>(bytesReceived) < kFlagsOffset + 8 + kSignatureSize) {
    flagPrintUploadEnd = 1;
    setReturnCommand("FAIL|");
    return;
  }
  if (!isVerifiedSbVersion()) return;
  g_flagUploadSb = 0;
  switch (isCheckCompatibleVersion()) {
    case 1: setReturnCommand("INCO|"); return;
    case 2: setReturnCommand("CRYP|"); return;
    default: break;
  }
  if (!IsMakerSigned()) {
    flagPrintUploadEnd = 1;
    setReturnCommand("FAIL|");
    return;
  }
  if (LittleEndianWord(flagsPage_ + 4) > kSizeWordLimit) {
    Spoil("OVFW|");
    return;
  }
  unsigned char page[pageSize];
  // The marker goes into a copy, so flagsPage_ keeps the bytes that the signature covers.
  memcpy(page, flagsPage_, m_PageSize);
  PutLittleEndianWord(page, kMarker);
  if (SerialFlashErasePage(flashHandle, m_FlagsPage) < 0 ||
      SerialFlashWritePage(flashHandle, m_FlagsPage, reinterpret_cast<const char*>(page),
                           m_PageSize) != static_cast<int>(m_PageSize)) {
    panic();
    return;
  }
  flagPrintUploadEnd = 1;
  setReturnCommand("OKOK|");
}
