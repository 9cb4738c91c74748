// Uploader: receives a new basic-software image, packet by packet, into the
// candidate half of the serial flash "spiflash0", and marks it complete for
// the boot loader only when it is whole, authorised and signed by the maker.
// The mark is the first word of the image's flags page (byte 8448 of the
// area) holding upload_format::kMarker; the boot loader starts the area only
// then.
//
// The first packet of an upload erases the flags page (and checks that the
// marker is gone) before any of its bytes reaches the area; when it cannot,
// the upload answers "FLSH|" and writes nothing. So from then on the area
// holds no complete image, whatever it held before: a refused packet, a
// refused image, an overflow, an upload abandoned or started again with
// packet 0, or a power cut leaves the marker clear. Only the last step of
// finish(), for an image that passed every check, writes it.
//
// Packets must come numbered 0, 1, 2 ...; a packet with another number is
// ignored ("FORA|") so that a broken upload can resume with the next
// number. Accepted bytes are laid end to end and written a page at a time
// (1056- or 264-byte pages, as the chip reports); the image's flags page is
// held back. finish() writes what is pending, then checks the version
// record, the image's fit to the flash and crypto chips and its maker
// signature (read back from the flash, the flags page from the held copy,
// verified with the maker's public key on the crypto chip) and only then
// writes the flags page with the marker ("OKOK|"). Once finish() has
// decided, whatever its answer, the upload is over: further packets answer
// "FORA|" and further finishes do nothing until a packet 0 starts a new
// upload, so nothing is added to a marked image.
//
// Reply texts (getReturnCommand): "|" idle, "WAKA|" accepted, "FORA|" out of
// sequence, "OVFW|" image too large or a bad size word, "FLSH|" the flash
// cannot be opened, written or its marker cleared, "FAIL|" not the
// authorised version, too short to hold its flags page and signature, or
// not signed by the maker, "INCO|" not for these chips, "CRYP|" the crypto
// chip's version unreadable, "OKOK|" complete. Once "OVFW|" or "FLSH|" was
// answered, every packet and the finish answer it again until a packet 0
// starts a new upload.
//
// The process-wide instance (getInstance) starts the "CancelUpload" thread;
// other instances (tests) start none. Only the executor thread calls the
// upload operations; the threads touch only the uploading flags and the
// sleep time, words written whole, without a lock.
#ifndef VELQARA_LIVE_SERVICES_UPLOADER_H_
#define VELQARA_LIVE_SERVICES_UPLOADER_H_

#include <stdint.h>

#include "live_services/uploader_format.h"
#include "foundation/vyr_object.h"
#include "platform/devices/mffs.h"  // SERIAL_FLASH_ID

class Uploader : public VyrObject {
 public:
  static constexpr uint32_t pageSize = 1056;
  static constexpr uint32_t MAX_SIZE = 2112;  // bytes that may wait for the flash
  static constexpr uint32_t flashMaxSize = upload_format::kCandidateStart;
  static constexpr uint32_t uploadTimeout = 1000;  // ms
  // Opening the flash: attempts and the pause between them (ms).
  static constexpr int kOpenAttempts = 5;
  static constexpr unsigned kOpenPauseMs = 20;
  // Attempts to write a page that waits when room is needed or at the end.
  static constexpr int kWriteAttempts = 3;

  Uploader();
  virtual ~Uploader();  // closes the flash
  Uploader(const Uploader&) = delete;
  Uploader& operator=(const Uploader&) = delete;

  // The process-wide uploader; never null.
  static Uploader* getInstance();

  // Readies a new upload: flags cleared, reply "|", the flash opened (when
  // not yet open: kOpenAttempts tries) and identified. A flash that does
  // not open or identify, or whose page size is neither 1056 nor 264,
  // answers "FLSH|" to every packet of this upload.
  void init();
  void setPackCounter(int number) { packCounterReceived = number; }
  int getPackCounter() const { return packCounterReceived; }
  // Hands in the packet numbered getPackCounter().
  void writePacket(const unsigned char* buffer, uint32_t size);
  // Ends the upload (after the last packet was handed in).
  void finish();

  const char* getReturnCommand() const { return returnCommand; }
  int getReturnCommandLen() const;
  // Copies at most 15 characters (null: empty).
  void setReturnCommand(const char* retCmd);

  // The start flag is cleared by reading it.
  int getFlagPrintUploadStart();
  void setFlagPrintUploadStart(int flag) { flagPrintUploadStart = flag; }
  int getFlagPrintUploadEnd() const { return flagPrintUploadEnd; }
  void setFlagPrintUploadEnd(int flag) { flagPrintUploadEnd = flag; }
  int getFlagInterruptedDownload() const { return flagInterruptedDownload; }
  void setFlagInterruptedDownload(int flag) { flagInterruptedDownload = flag; }
  int getUploading() const { return uploading; }
  void setUploading(int flag) { uploading = flag; }
  int getSleepBefore() const { return sleepBefore; }
  void setSleepBefore(int msec) { sleepBefore = msec; }

  // 1 when a packet was seen and more than uploadTimeout ms passed since.
  int isUploadTimedOut() const;
  void del(uint32_t size) { bytesReceived -= static_cast<int32_t>(size); }
  // Restarts the printer `msec` ms from now, on the thread "Reboot".
  void reboot(int msec);
  // "FLSH|" for the rest of this upload.
  void panic();
  // Stores FF FF FF as the only installable version (see mode_manager/sb_version.h).
  static void InitSbVersionVerification();

  // The end-of-upload checks: 1 when the image's version may be installed
  // (else "FAIL|"); 0 compatible, 1 not for this flash or crypto chip, 2
  // the crypto chip's version unreadable.
  int isVerifiedSbVersion();
  int isCheckCompatibleVersion();

  // One round of "CancelUpload": a set uploading flag is cleared; a clear
  // one clears the global upload flag.
  void CancelUploadTick();
  // What "Reboot" runs: clears the global upload flag, sleeps sleepBefore
  // ms, then asks the board for a restart (bridge command 92) up to 3 times
  // until one succeeds. 1 when one succeeded.
  int RebootNow();

  // The flash geometry of the current upload.
  uint32_t GetPageSize() const { return m_PageSize; }
  uint32_t GetCandPageIni() const { return m_CandPageIni; }
  uint32_t GetFlagsPage() const { return m_FlagsPage; }

 private:
  bool Spoiled() const { return spoiled_[0] != '\0'; }
  void Spoil(const char* reply);
  // Erases the flags page; true when its first word is then not the
  // marker.
  bool ClearCompleteMarker();
  // The first page of pending bytes (or all of them, at most a page, when
  // `partial`) to the next image page; true when written.
  bool WritePendingPage(bool partial);
  bool WritePendingPageWithRetries(bool partial);
  // Erases and writes one page; the held copy for the flags page.
  bool PutPage(uint32_t page, const unsigned char* data, uint32_t size);
  bool ReadImageBytes(uint32_t offset, unsigned char* out, uint32_t size);
  bool IsMakerSigned();

  uint32_t m_PageSize = 0;
  uint32_t m_NumberOfPages = 0;
  uint32_t m_CandPageIni = 0;
  uint32_t m_FlashSize = 0;
  uint32_t m_FlagsPage = 0;
  uint32_t m_AreaBytes = 0;
  int flashHandle = -1;
  SERIAL_FLASH_ID FlashSerial = {};

  unsigned char pending_[MAX_SIZE] = {};  // accepted bytes not yet on the flash
  uint32_t pendingLen = 0;
  unsigned char flagsPage_[pageSize] = {};  // the held-back flags page

  int32_t firstTime = 1;
  bool ended_ = false;  // finish() decided; no packet is taken until packet 0
  int32_t bytesWritten = 0;
  int32_t bytesReceived = 0;
  int32_t packCounterReceived = 0;
  int32_t localPackCounter = -1;
  int32_t lastPacketAccepted = 0;
  char returnCommand[16] = "|";
  char spoiled_[8] = {};
  int32_t flagPrintUploadStart = 0;
  int32_t flagPrintUploadEnd = 0;
  int32_t flagInterruptedDownload = 0;
  uint32_t lastPacketStamp = 0;
  int32_t packetSeen = 0;
  int32_t sleepBefore = 0;
  volatile int32_t uploading = 0;
  int32_t m_flag_VersaoSB = 0;
};

namespace velqara {

// The maker's signature rule of a basic-software image: its last
// kSignatureSize bytes are the maker's raw signature over the MD5 digest
// of every byte before them. True only when `signature` opens with the
// maker's key on the crypto chip to 112 zero bytes and `digest`; a chip
// that cannot open it answers false.
bool IsMakerSignature(const unsigned char digest[16],
                      const unsigned char signature[upload_format::kSignatureSize]);

}  // namespace velqara

#endif  // VELQARA_LIVE_SERVICES_UPLOADER_H_
