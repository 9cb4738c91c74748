/*
 * Copies the fiscal memory, the image kept in the serial flash, the public keys and the journal to
 * files on the USB volume, telling start and result on paper. ExportFiles drives it: Open fixes
 * the name stamp and gets the write cache, the chosen parts run in turn, and Close gives the cache
 * back whatever the result. A part builds its bytes in g_work, passes them through Put to the MD5
 * and the cache, adds a footer and ends with CloseFileCache, which writes out the rest. g_work and
 * the cache serve one open file at a time, so parts must not overlap.
 */
#include "firmware/usb_export.h"

#include <stdio.h>
#include <string.h>

#include <mutex>

#include "firmware/download_format.h"
#include "live_services/uploader_format.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/md5.h"
#include "foundation/rtc_time.h"
#include "journal_volume/mfd_search.h"
#include "platform/devices/hardware.h"
#include "platform/devices/mffs.h"
#include "platform/services/firmware_services.h"
#include "printer/printer_device.h"
#include "storage/logger_service.h"
#include "storage/mf_extractor.h"
#include "storage/mf_public_keys.h"

namespace {

const char kVolume[] = "tum:0:";
// Flash device mode.
constexpr unsigned kFlashMode = 3;
// The footer of the public keys.
const char kKindKeys[] = "Chaves Publicas";
// Fills a key's element when no key register could be loaded, so the text file is still written.
const char kNoKey[] = " ";

// The work buffer every part of an export shares, and what keeps exports
// apart.
uint8_t g_work[CExport_to_Pendrive::kWorkBufferSize];
// Held by ExportFiles for its whole run. The parts use g_work without locking, relying on that.
std::mutex g_one_export;

// Null also when a device exists but cannot print: callers then skip the paper, and the export
// goes on without it.
PrinterDevice* Printer() {
  PrinterDevice* printer = CurrentPrinterDevice();
  return printer != nullptr && printer->CanPrint() == 1 ? printer : nullptr;
}

// A centred block between two rules, followed by `feed` line ends.
void PrintBlock(PrinterDevice* printer, const char* first, const char* second, int feed) {
  printer->CenterAlign();
  printer->NewLine(1);
  printer->HorizontalRule();
  printer->NewLine(1);
  printer->Print("%s", first);
  if (second != nullptr) {
    printer->NewLine(1);
    printer->Print("%s", second);
  }
  printer->NewLine(2);
  printer->HorizontalRule();
  printer->NewLine(feed);
}

// The casts come before the shifts because a byte promotes to int, and a top byte of 0x80 or more
// would shift into the sign bit. Bytes 10 02 00 00 (hex) give 0x210, 528.
uint32_t LittleEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

CExport_to_Pendrive::CExport_to_Pendrive()
    : m_oPendriveHandler(nullptr),
      m_oFilesIterator(nullptr),
      m_oSearchParameters(),
      m_Cache(nullptr),
      m_CacheCapacity(0),
      m_CacheSize(0),
      m_CachePos(0) {
  m_SerialDateTime[0] = '\0';
}

// After a Close both pointers are already null; this covers an object whose export did not get
// that far. The iterator goes before m_oSearchParameters, whose address it was made with.
CExport_to_Pendrive::~CExport_to_Pendrive() {
  StopCache();
  delete m_oFilesIterator;
}

// Runs the parts in a fixed order and stops at the first failure. The answer is 1 in any case; the
// outcome shows in the block Close prints.
int CExport_to_Pendrive::ExportFiles(int type, int a_iInitialDateInSeconds,
                                     int a_iEndDateInSeconds) {
  std::lock_guard<std::mutex> one(g_one_export);
  int code = Open();
  if (code == kDone) {
    // The journal in use and the whole fiscal memory must fit.
    const int total = GetMFDTotalSize();
    const int free_bytes = GetMFDFreeSpace();
    // Tested before the casts below, which would turn a negative answer into a huge size.
    if (total < 0 || free_bytes < 0) {
      code = kFailed;
    } else {
      // Used journal space plus the fiscal memory. With a total of 100, 60 free and a fiscal
      // memory of 10, 50 are needed; a room of exactly 50 is refused, 51 is enough.
      const uint32_t needed =
          static_cast<uint32_t>(total) - static_cast<uint32_t>(free_bytes) + kFiscalMemoryBytes;
      const uint32_t room = static_cast<uint32_t>(GetVolumeFreeSpace(kVolume));
      if (!(needed < room)) {
        if (PrinterDevice* printer = Printer()) {
          PrintBlock(printer, "*** Espa\xE7o Insuficiente ***",
                     "*** Download n\xE3o realizado ***", 4);
          printer->WaitPrinting();
        }
        code = kFailed;
      }
    }
  }
  if (code == kDone && (type & kExportMF) != 0) code = MF();
  // Either flag makes both files. Both calls are made before their answers are joined, so a failed
  // image does not cost the keys file, though it does stop the journal part. These two answer 1
  // for success, unlike MF and MFD.
  if (code == kDone && (type & (kExportSB | kExportKeys)) != 0) {
    const int sb = SB();
    const int keys = PublicKeys();
    if (sb == 0 || keys == 0) code = kFailed;
  }
  if (code == kDone && (type & kExportMFD) != 0) {
    // One missing date is enough to drop the period and take the whole journal.
    if (a_iInitialDateInSeconds == 0 || a_iEndDateInSeconds == 0) {
      code = MFD(TOTAL, 0, 0);
    } else {
      code = MFD(DATA, a_iInitialDateInSeconds, a_iEndDateInSeconds);
    }
  }
  Close(code);
  return 1;
}

// The stamp is taken once, so the files of one export share serial number, date and time in their
// names. The last step gets the cache, and its answer is the method's.
int CExport_to_Pendrive::Open() {
  FiscalDataController fdc;
  fdc.Init(nullptr);
  char serial[21] = {};
  fdc.DadosECF_GetNrFabrECF(serial, sizeof serial);
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  char date[16] = {}, time[16] = {};
  now.ToStrDate("_yyyymmdd", date);
  now.ToStrTime("_hhmmss", time);
  snprintf(m_SerialDateTime, sizeof m_SerialDateTime, "%.20s%s%s", serial, date, time);

  // The LED is set on the current device even if it cannot print; only the paper depends on
  // Printer().
  if (PrinterDevice* current = CurrentPrinterDevice()) current->SetLedDownloadState();
  if (PrinterDevice* printer = Printer()) {
    printer->WaitPrinting();
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the "c" would become part of it. The "da" in Close is split for the same reason.
    PrintBlock(printer, "Aguarde", "In\xED" "cio de Download", 12);
    printer->WaitPrinting();
  }
  return StartCache(kWorkBufferSize);
}

int CExport_to_Pendrive::Close(int a_ErrorCode) {
  StopCache();
  delete m_oFilesIterator;
  m_oFilesIterator = nullptr;
  if (PrinterDevice* current = CurrentPrinterDevice()) current->ClearLedDownloadState();
  if (PrinterDevice* printer = Printer()) {
    if (a_ErrorCode == kDone) {
      PrintBlock(printer, "Grava\xE7\xE3o Conclu\xED" "da", nullptr, 12);
    } else if (a_ErrorCode == kNoJournalFiles) {
      PrintBlock(printer, "Grava\xE7\xE3o Conclu\xED" "da", "MFD n\xE3o cont\xE9m dados fiscais", 12);
    } else {
      PrintBlock(printer, "Falha na Grava\xE7\xE3o", "Tente novamente", 12);
    }
  }
  return 1;
}

// The volume name ends in its colon, so the rest follows directly: tum:0:, prefix, serial,
// _yyyymmdd, _hhmmss, suffix. Mode "a+" extends a file of the same name instead of emptying it.
FS_FILE* CExport_to_Pendrive::OpenOutput(const char* prefix, const char* suffix) {
  char name[128];
  snprintf(name, sizeof name, "%s%s%s%s", kVolume, prefix, m_SerialDateTime, suffix);
  return fatfs_FOpen(name, "a+");
}

// True means the bytes were taken by the cache, not that they reached the volume; that is settled
// at CloseFileCache. A null md5 keeps bytes out of the digest.
bool CExport_to_Pendrive::Put(FS_FILE* file, const uint8_t* data, int size, MD5_CTX* md5) {
  if (md5 != nullptr) MD5Update(md5, data, static_cast<unsigned>(size));
  return WriteFileCache(file, reinterpret_cast<const char*>(data), size) == size;
}

// CloseWithFooter gets the digest itself, so its output is put with a null md5. Call it last,
// after all the content has gone through Put.
bool CExport_to_Pendrive::PutFooter(FS_FILE* file, const char* kind, const uint8_t* block,
                                    int block_size, MD5_CTX* md5, uint8_t* out, int room) {
  const int end = download_format::CloseWithFooter(kind, block, block_size, md5, out, room);
  return end > 0 && Put(file, out, end, nullptr);
}

int CExport_to_Pendrive::MF() {
  if (StartCache(kWorkBufferSize) != 0) return kFailed;
  MF_Extractor exporter;
  if (exporter.Init() != 0 || exporter.Start(-1, -1) != 0) return kFailed;
  FS_FILE* file = OpenOutput("", ".MF");
  if (file == nullptr) return kFailed;
  MD5_CTX md5;
  MD5Init(&md5);
  // Kept outside the loop because NextMfPiece carries its progress in it from call to call.
  bool info_pending = true;
  for (;;) {
    const int placed =
        download_format::NextMfPiece(&exporter, &info_pending, g_work, kWorkBufferSize);
    if (placed == download_format::kMfImageEnd) break;
    if (placed < 0 || !Put(file, g_work, placed, &md5)) {
      CloseFileCache(file);
      return kFailed;
    }
  }
  uint8_t closing[download_format::kMfClosingBlockSize];
  download_format::PutMfClosingBlock(closing);
  const bool written = PutFooter(file, download_format::kKindMf, closing, sizeof closing, &md5,
                                 g_work, kWorkBufferSize);
  // CloseFileCache stands first so that a failed footer cannot skip closing the file; the other
  // parts end the same way.
  return CloseFileCache(file) == 1 && written ? kDone : kFailed;
}

int CExport_to_Pendrive::MFD(int a_iSearchMode, int a_iInitialValue, int a_iEndValue) {
  if (StartCache(kWorkBufferSize) != 0) return kFailed;
  delete m_oFilesIterator;
  m_oFilesIterator = nullptr;
  memset(&m_oSearchParameters, 0, sizeof m_oSearchParameters);
  if (SetSearchParam(static_cast<uint32_t>(a_iSearchMode), static_cast<uint32_t>(a_iInitialValue),
                     static_cast<uint32_t>(a_iEndValue), &m_oSearchParameters) == 0) {
    m_oFilesIterator = MfdSearchServices::findFiles("\\", ValidateFile, 1, &m_oSearchParameters);
  }
  if (m_oFilesIterator == nullptr) return kFailed;
  const char* first = m_oFilesIterator->first(nullptr);
  // Tested before the output is opened, so a period without journals leaves no empty file on the
  // volume.
  if (first == nullptr) return kNoJournalFiles;
  m_oPendriveHandler = OpenOutput("", ".MFD");
  if (m_oPendriveHandler == nullptr) return kFailed;
  const int code = CopyJournalFiles(m_oPendriveHandler, first);
  m_oPendriveHandler = nullptr;
  return code;
}

// One digest runs over the headers and contents of all the files, in the iterator's order. The
// first file that cannot be read or written ends the copy.
int CExport_to_Pendrive::CopyJournalFiles(FS_FILE* file, const char* name) {
  MD5_CTX md5;
  MD5Init(&md5);
  bool first_file = true;
  for (; name != nullptr; name = m_oFilesIterator->next(), first_file = false) {
    const int handle = OpenReadFile(name);
    // The -1 stands for a file that did not open and makes ok false below. A size of 0 is valid
    // and gives a header with no content.
    const int size = handle > 0 ? GetReadFileAbsSize(handle) : -1;
    uint8_t header[download_format::kJournalHeaderSize];
    bool ok = size >= 0;
    if (ok) {
      download_format::PutJournalFileHeader(static_cast<uint32_t>(size),
                                            download_format::JournalFileType(first_file, name),
                                            header);
      ok = Put(file, header, sizeof header, &md5);
    }
    // The count starts from the size written in the header, so exactly that many bytes follow it.
    // A short read is accepted and lowers the rest by what came; a read of nothing fails the copy.
    for (int rest = size; ok && rest > 0;) {
      const int want = rest < kWorkBufferSize ? rest : kWorkBufferSize;
      const int got = download_format::ReadJournalPiece(handle, g_work, want);
      ok = got > 0 && got <= want && Put(file, g_work, got, &md5);
      if (ok) rest -= got;
    }
    if (handle > 0) CloseReadFile(handle);
    if (!ok) {
      CloseFileCache(file);
      return kFailed;
    }
  }
  uint8_t end_block[download_format::kEndBlockSize];
  download_format::PutEndBlock(end_block);
  const bool written = PutFooter(file, download_format::kKindMfd, end_block, sizeof end_block,
                                 &md5, g_work, kWorkBufferSize);
  return CloseFileCache(file) == 1 && written ? kDone : kFailed;
}

int CExport_to_Pendrive::SB() {
  if (StartCache(kWorkBufferSize) != 0) return 0;
  const int flash = dev_open("spiflash0", kFlashMode);
  if (flash <= 0) return 0;
  SERIAL_FLASH_ID id;
  memset(&id, 0, sizeof id);
  // A page is read whole into g_work, so a larger one is refused; a page size of 0 would divide by
  // zero below.
  if (SerialFlashGetId(flash, &id) < 0 || id.m_PageSize == 0 ||
      id.m_PageSize > static_cast<uint32_t>(kWorkBufferSize)) {
    dev_close(flash);
    return 0;
  }
  const uint32_t page_size = id.m_PageSize;
  FS_FILE* file = m_oPendriveHandler = OpenOutput("SB", ".BIN");
  if (file == nullptr) {
    dev_close(flash);
    return 0;
  }
  char* page = reinterpret_cast<char*>(g_work);
  bool ok = SerialFlashReadPage(flash, upload_format::kFlagsOffset / page_size, page, page_size) >= 0;
  // Taken before the copy starts, because the page loop overwrites g_work, where the size word
  // lies.
  const uint32_t size =
      ok ? LittleEndian32(g_work + upload_format::kSizeWordOffset) + upload_format::kDownloadHeaderBytes : 0;
  // A size word out of range (or one that wraps) makes no image.
  ok = ok && size <= upload_format::kMaxDownloadBytes && size >= page_size;
  MD5_CTX md5;
  MD5Init(&md5);
  for (uint32_t n = 0; ok && n < size / page_size; ++n) {
    ok = SerialFlashReadPage(flash, n, page, page_size) >= 0 &&
         Put(file, g_work, static_cast<int>(page_size), &md5);
  }
  // Flash is read by whole pages, but only the image's bytes are put. An image of 1000 bytes in
  // pages of 256 gives pages 0 to 2, then 232 bytes of page 3.
  const uint32_t rest = size % page_size;
  if (ok && rest > 0) {
    ok = SerialFlashReadPage(flash, size / page_size, page, page_size) >= 0 &&
         Put(file, g_work, static_cast<int>(rest), &md5);
  }
  ok = ok && PutFooter(file, download_format::kKindSb, nullptr, 0, &md5, g_work, kWorkBufferSize);
  dev_close(flash);
  m_oPendriveHandler = nullptr;
  return CloseFileCache(file) == 1 && ok ? 1 : 0;
}

// Starts no cache of its own: it goes on with the one Open or SB left, which stands empty at
// position 0.
int CExport_to_Pendrive::PublicKeys() {
  FS_FILE* file = m_oPendriveHandler = OpenOutput("CP", ".TXT");
  if (file == nullptr) return 0;
  FiscalDataController fdc;
  fdc.Init(nullptr);
  char model[64], kind[64], serial[21], version[64], cnpj[15], ie[20], im[20];
  fdc.DadosECF_GetModelo(model, sizeof model);
  fdc.DadosECF_GetTipoECF(kind, sizeof kind);
  fdc.DadosECF_GetNrFabrECF(serial, sizeof serial);
  fdc.DadosECF_GetVersaoSB(version, sizeof version);
  fdc.DadosContribuinte_GetCNPJ(cnpj, sizeof cnpj);
  fdc.DadosContribuinte_GetIE(ie, sizeof ie);
  fdc.DadosContribuinte_GetIM(im, sizeof im);

  MFPublicKeys keys;
  // Registers count from 0, so this asks for the last one.
  const bool loaded = fdc.PublicKeys_MFLoad(&keys, fdc.PublicKeys_MFGetRegistersCount() - 1) == 0;
  const t_public_keys& k = keys.m_public_keys;
  auto text = [loaded](const unsigned char* field) {
    return loaded ? reinterpret_cast<const char*>(field) : kNoKey;
  };
  // The register's texts are terminated; the precision bounds them anyway.
  const int file_mod = static_cast<int>(sizeof k.File_Key.Modulo - 1);
  const int file_exp = static_cast<int>(sizeof k.File_Key.Expoente - 1);
  const int doc_mod = static_cast<int>(sizeof k.Doc_Key.Modulo - 1);
  const int doc_exp = static_cast<int>(sizeof k.Doc_Key.Expoente - 1);
  char* out = reinterpret_cast<char*>(g_work);
  const int length = snprintf(
      out, kWorkBufferSize,
      "<ChavesPublicas>\n"
      "   <ECF>\n"
      "       <Fabricante>Velquist S.A.</Fabricante>\n"
      "       <Modelo>%.63s</Modelo>\n"
      "       <Tipo>%.63s</Tipo>\n"
      "       <FAB>%.20s</FAB>\n"
      "       <VersaoSB>%.63s</VersaoSB>\n"
      "       <Usuario>\n"
      "           <CNPJ>%.14s</CNPJ>\n"
      "           <IE>%.19s</IE>\n"
      "           <IM>%.19s</IM>\n"
      "       </Usuario>\n"
      "       <Chaves>\n"
      "           <ArquivosEletronicos>\n"
      "               <Modulo>%.*s</Modulo>\n"
      "               <Expoente>%.*s</Expoente>\n"
      "           </ArquivosEletronicos>\n"
      "           <DocumentosEmitidos>\n"
      "               <Modulo>%.*s</Modulo>\n"
      "               <Expoente>%.*s</Expoente>\n"
      "           </DocumentosEmitidos>\n"
      "       </Chaves>\n"
      "   </ECF>\n"
      "</ChavesPublicas>\n",
      model, kind, serial, version, cnpj, ie, im, file_mod,
      text(k.File_Key.Modulo), file_exp,
      text(k.File_Key.Expoente), doc_mod,
      text(k.Doc_Key.Modulo), doc_exp,
      text(k.Doc_Key.Expoente));
  MD5_CTX md5;
  MD5Init(&md5);
  // The footer is built behind the text in g_work, hence the reduced room.
  const bool ok = length > 0 && Put(file, g_work, length, &md5) &&
                  PutFooter(file, kKindKeys, nullptr, 0, &md5, g_work + length,
                            kWorkBufferSize - length);
  m_oPendriveHandler = nullptr;
  return CloseFileCache(file) == 1 && ok ? 1 : 0;
}

// Keeps a buffer that is large enough and sets the position to 0, dropping bytes not yet written:
// call it only between files. Refusing sizes below 1 means a held buffer has room, which
// WriteFileCache's loop needs to advance.
int CExport_to_Pendrive::StartCache(int size) {
  if (size <= 0) return kNoMemory;
  if (m_Cache == nullptr || m_CacheCapacity < size) {
    StopCache();
    m_Cache = AllocatePrnBuffer(static_cast<unsigned>(size));
    if (m_Cache == nullptr) return kNoMemory;
    m_CacheCapacity = size;
  }
  m_CacheSize = size;
  m_CachePos = 0;
  return 0;
}

// Bytes still waiting are discarded, so CloseFileCache must come first for an open file.
void CExport_to_Pendrive::StopCache() {
  ReleasePrnBuffer(m_Cache);
  m_Cache = nullptr;
  m_CacheCapacity = m_CacheSize = m_CachePos = 0;
}

// Answers `size` or kWriteFailed, never a part. With a cache of 8 holding 6, 5 new bytes go in as
// 2, which fill it and cause a write, then 3 from position 0. A full cache is written at once, so
// there is room at each entry.
int CExport_to_Pendrive::WriteFileCache(FS_FILE* file, const char* data, int size) {
  if (m_Cache == nullptr || size < 0) return kWriteFailed;
  for (int taken = 0; taken < size;) {
    int count = m_CacheSize - m_CachePos;
    if (count > size - taken) count = size - taken;
    memcpy(m_Cache->m_Data + m_CachePos, data + taken, static_cast<size_t>(count));
    m_CachePos += count;
    taken += count;
    if (m_CachePos == m_CacheSize) {
      // Reset before the write, so a failed block is not tried again at closing. CloseFileCache
      // then finds nothing waiting and may answer 1: callers must keep the failure seen here.
      m_CachePos = 0;
      // One element of the full size, so the answer is 1 or 0; CloseFileCache writes elements of
      // one byte and compares the count.
      if (fatfs_FWrite(m_Cache->m_Data, static_cast<uint32_t>(m_CacheSize), 1, file) == 0) {
        return kWriteFailed;
      }
    }
  }
  return size;
}

// Closes the file on every road, also after a failed write, and leaves the cache empty for the
// next file.
int CExport_to_Pendrive::CloseFileCache(FS_FILE* file) {
  const uint32_t waiting = static_cast<uint32_t>(m_CachePos);
  const bool whole =
      waiting == 0 || (m_Cache != nullptr && fatfs_FWrite(m_Cache->m_Data, 1, waiting, file) ==
                                                 waiting);
  m_CachePos = 0;
  fatfs_FClose(file);
  return whole ? 1 : 0;
}

// The console's export runs between two commands, under the executor's
// lock, as report printing does: it binds a controller to the live model
// and signs with the crypto chip, which a command and the status poll's
// download use too.
int export_cmd(int, char**) {
  // Declared before the exporter, so the lock is released only after the exporter's destructor has
  // run.
  MainManagerGuard executor;
  CExport_to_Pendrive exporter;
  // The two zero dates select the whole journal.
  exporter.ExportFiles(15, 0, 0);
  return 0;
}
