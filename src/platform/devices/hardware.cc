/*
 * Serves the firmware's device calls, mostly by one pattern: fetch the device's table from the
 * board in force, call its entry when both are there, and otherwise give a fixed answer. Flash
 * calls first choose between two chips by handle, using the last handle that dev_open obtained for
 * "mfflash0", which is shared state under a lock. dev_open tries the flash names, then bound
 * serial devices, then the mechanism and mailboxes, while dev_read and dev_write reach serial
 * devices only. Calendar conversions go to the file-system backend. Indicators, the cash drawer
 * and some other calls consult no table.
 */
#include "platform/devices/hardware.h"

#include "platform/devices/serial_devices.h"

#include <string.h>

#include <mutex>

#include "platform/devices/board.h"
#include "platform/devices/fatfs_backend.h"

// The tables of the installed Board (platform/devices/board.h); none in the library.
namespace {

// These lookups run again on each device call, so a newly installed board serves the next one.
// VELQARA_TABLE_CALL takes them by name and calls them once, so its null test and its call use the
// same table.
const CRYPTOCHIP_OPS* Chip() { return velqara::CurrentBoard().cryptochip; }
const MECHANISM_OPS* Mechanism() { return velqara::CurrentBoard().mechanism; }
const MAILBOX_OPS* Mailbox() { return velqara::CurrentBoard().mailbox; }
const HARDWARE_FAIL_OPS* Hardware() { return velqara::CurrentBoard().hardware_fail; }
const KEYBOARD_OPS* Keyboard() { return velqara::CurrentBoard().keyboard; }
const SERIAL_FLASH_OPS* SerialFlash() { return velqara::CurrentBoard().serial_flash; }
const SERIAL_FLASH_OPS* MfFlash() { return velqara::CurrentBoard().fiscal_memory_flash; }
const POWER_FAIL_OPS* PowerLine() { return velqara::CurrentBoard().power_fail; }

// The handle the fiscal-memory flash table last opened, and that table: the
// handle is the chip's only while the same table is installed.
std::mutex mf_flash_lock;
// Handle and owner change together under mf_flash_lock, or a check could pair a new handle with an
// old table. One pair is kept, so a later successful open replaces it.
int mf_flash_handle = -1;
const SERIAL_FLASH_OPS* mf_flash_owner = nullptr;

bool IsMfFlashHandle(const SERIAL_FLASH_OPS* mf, int fd) {
  std::lock_guard<std::mutex> hold(mf_flash_lock);
  // The owner test covers a change of board: if one table opened handle 3 and a board with a
  // different table is then installed, 3 no longer counts as this chip's until the new table has
  // opened it.
  return mf != nullptr && fd >= 0 && fd == mf_flash_handle && mf == mf_flash_owner;
}

// The table that serves a flash handle.
const SERIAL_FLASH_OPS* FlashOf(int fd) {
  const SERIAL_FLASH_OPS* mf = MfFlash();
  // A handle not known as the fiscal-memory chip's goes to the other chip unchecked, so that table
  // can receive negative or never opened handles and has to judge them itself.
  return IsMfFlashHandle(mf, fd) ? mf : SerialFlash();
}

}  // namespace

// Forwards to the entry of an installed table when there is one.
#define VELQARA_TABLE_CALL(table, entry, ...)                 \
  do {                                                        \
    auto* installed = table();                                \
    if (installed != nullptr && installed->entry != nullptr)  \
      return installed->entry(__VA_ARGS__);                   \
  } while (0)

extern "C" {

// Crypto chip. With no software chip installed (the default), the answers
// below are the platform's.

int CryptochipEncrypt(int fd, CRYPTOCHIP_PACKAGE* p) {
  VELQARA_TABLE_CALL(Chip, Encrypt, fd, p);
  // Reached when no chip is installed and also when its table lacks Encrypt, so a partly filled
  // table does not tell the caller that data was encrypted.
  return CRYPTOCHIP_REFUSED;
}
int CryptochipDecrypt(int fd, CRYPTOCHIP_PACKAGE* p) {
  VELQARA_TABLE_CALL(Chip, Decrypt, fd, p);
  return CRYPTOCHIP_REFUSED;
}
int CryptochipRandom(int fd, CRYPTOCHIP_PACKAGE* p) {
  VELQARA_TABLE_CALL(Chip, Random, fd, p);
  return 0;
}
int CryptochipDigest(int fd, CRYPTOCHIP_PACKAGE* p) {
  VELQARA_TABLE_CALL(Chip, Digest, fd, p);
  return 0;
}
int CryptochipSession(int fd, CRYPTOCHIP_SESSION* s) {
  VELQARA_TABLE_CALL(Chip, Session, fd, s);
  return 0;
}
int CryptochipPutKey(int fd, CRYPTOCHIP_KEY* k) {
  VELQARA_TABLE_CALL(Chip, PutKey, fd, k);
  return 0;
}
int CryptochipReadKey(int fd, CRYPTOCHIP_KEY* k) {
  VELQARA_TABLE_CALL(Chip, ReadKey, fd, k);
  return 0;
}
int CryptochipGetId(int fd, CRYPTOCHIP_ID* id) {
  VELQARA_TABLE_CALL(Chip, GetId, fd, id);
  return 0;
}

int CryptochipStatus(int fd, char* crypto_status) {
  VELQARA_TABLE_CALL(Chip, Status, fd, crypto_status);
  // The null test covers only the platform's own answer; an installed Status entry gets the
  // pointer as it came and must handle null itself.
  if (crypto_status == nullptr) return -22;
  *crypto_status = CRYPTOCHIP_STATUS_NORMAL;
  return 0;
}

int CryptochipErase(int fd) {
  VELQARA_TABLE_CALL(Chip, Erase, fd);
  return 0;
}
int CryptochipCreateFileSystem(int) { return 0; }
int CryptochipReset(int fd) {
  VELQARA_TABLE_CALL(Chip, Reset, fd);
  return 0;
}


// Hardware fail and power fail.
void hardware_create(void) {}
int hardware_fail_add(uint32_t) { return 1; }
int hardware_ok_add(uint32_t) { return 1; }
int hardware_there_is_fail(void) {
  VELQARA_TABLE_CALL(Hardware, ThereIsFail);
  return 0;
}
uint32_t hardware_fail_get_ok(void) {
  HARDWARE_OK_SOURCE source = velqara::CurrentBoard().hardware_ok;
  return source != nullptr ? source() : 0;
}
int hardware_fail_is_critical(void) {
  VELQARA_TABLE_CALL(Hardware, IsCritical);
  return 0;
}
int hardware_create_ledfail(void) { return 0; }
int hardware_fail_get_msg(char*, unsigned) { return 0; }


void CheckPowerFail(void) { CheckPowerFailAt(nullptr); }

void CheckPowerFailAt(const char* name) {
  const POWER_FAIL_OPS* line = PowerLine();
  // The name may be null, as CheckPowerFail passes it, so a Checkpoint entry must accept that.
  if (line != nullptr && line->Checkpoint != nullptr) line->Checkpoint(name);
}

// Print mechanism. With no stand-in installed, the answers below are the
// platform's.

int MechanismWrite(int fd, const void* data, uint32_t size) {
  VELQARA_TABLE_CALL(Mechanism, Write, fd, data, size);
  return 0;
}
int MechanismPartialCut(int fd, uint32_t time) {
  VELQARA_TABLE_CALL(Mechanism, PartialCut, fd, time);
  return 0;
}
int MechanismFullCut(int fd) {
  VELQARA_TABLE_CALL(Mechanism, FullCut, fd);
  return 0;
}
int MechanismGetState(int fd, MECHANISM_STATUS* status) {
  VELQARA_TABLE_CALL(Mechanism, GetState, fd, status);
  return 0;
}
// The callback is not kept, so nothing here will call it; state changes have to be read through
// MechanismGetState.
int MechanismStateChangeCbk(int, void (*)(void)) { return 0; }
int MechanismPaperNearEndConfig(int fd, int action) {
  VELQARA_TABLE_CALL(Mechanism, PaperNearEndConfig, fd, action);
  return 0;
}
int MechSetNearEndPaperMode(int, int) { return 0; }
int MechanismSetNewControlMode(int fd, int mode) {
  VELQARA_TABLE_CALL(Mechanism, SetNewControlMode, fd, mode);
  return 0;
}
int MechanismGetResistanceList(int, uint32_t*, uint32_t) { return 0; }
int MechanismGetSteps(int, uint32_t*) { return 0; }
int MechanismGetTemperature(int, int*) { return 0; }
int MechanismSetMotorDirection(int fd, int direction) {
  VELQARA_TABLE_CALL(Mechanism, SetMotorDirection, fd, direction);
  return 0;
}

// Keyboard.
int TakeKeyboardOwnership(void) {
  VELQARA_TABLE_CALL(Keyboard, TakeOwnership);
  return 0;
}
int ReleaseKeyboard(void) {
  VELQARA_TABLE_CALL(Keyboard, Release);
  return 0;
}
int SetKeyboardBeepTime(int beep_time) {
  VELQARA_TABLE_CALL(Keyboard, SetBeepTime, beep_time);
  return 0;
}
int GetKey(void) {
  VELQARA_TABLE_CALL(Keyboard, GetKey);
  return 0;
}
int ReadKey(int key_code) {
  VELQARA_TABLE_CALL(Keyboard, ReadKey, key_code);
  return 0;
}

// Indicators.
void SetLedDownloadState(void) {}
void ClearLedDownloadState(void) {}
void SetLedCmbdState(void) {}
void ClearLedCmbdState(void) {}

// Cash drawer.
int CashDrawerOpen(uint32_t, uint32_t) { return 0; }
int CashDrawerState(void) { return 0; }
int CashDrawerCallback(void (*)(int)) { return 0; }

// Serial flash.
// The table of the chip behind the handle, when it has the entry.
#define VELQARA_FLASH_CALL(fd, entry, ...)                    \
  do {                                                        \
    const SERIAL_FLASH_OPS* chip = FlashOf(fd);               \
    if (chip != nullptr && chip->entry != nullptr)            \
      return chip->entry(fd, __VA_ARGS__);                    \
  } while (0)

int SerialFlashGetId(int fd, SERIAL_FLASH_ID* id) {
  VELQARA_FLASH_CALL(fd, GetId, id);
  return 0;
}
int SerialFlashReadPage(int fd, uint32_t page, char* buffer, uint32_t size) {
  VELQARA_FLASH_CALL(fd, ReadPage, page, buffer, size);
  return 0;
}
int SerialFlashWritePage(int fd, uint32_t page, const char* buffer, uint32_t size) {
  VELQARA_FLASH_CALL(fd, WritePage, page, buffer, size);
  return 0;
}
int SerialFlashErasePage(int fd, uint32_t page) {
  VELQARA_FLASH_CALL(fd, ErasePage, page);
  return 0;
}
int SerialFlashEraseSector(int fd, uint32_t sector) {
  VELQARA_FLASH_CALL(fd, EraseSector, sector);
  return 0;
}

// Device table. A bound serial device answers for its name and handle
// (platform/devices/serial_devices.h), an installed stand-in for "mec" and the
// "mbox" names; everything else is inert.
int dev_open(const char* path, unsigned access) {
  if (path == nullptr) return -22;
  if (strcmp(path, "spiflash0") == 0) VELQARA_TABLE_CALL(SerialFlash, Open, access);
  if (strcmp(path, "mfflash0") == 0) {
    const SERIAL_FLASH_OPS* mf = MfFlash();
    if (mf != nullptr && mf->Open != nullptr) {
      int handle = mf->Open(access);
      // Only a successful open is remembered, and 0 counts as one. A failed open leaves the
      // earlier pair, so a handle opened before still reaches its chip. The lock is taken after
      // Open returns, so the device is not called while it is held.
      if (handle >= 0) {
        std::lock_guard<std::mutex> hold(mf_flash_lock);
        mf_flash_handle = handle;
        mf_flash_owner = mf;
      }
      return handle;
    }
  }
  int bound = velqara::SerialDeviceHandle(path);
  if (bound >= 0) {
    velqara::SerialDevice* device = velqara::SerialDeviceAt(bound);
    // Open's answer serves only as a refusal; otherwise the caller gets the bound handle. With a
    // device bound at 5, an Open answering 2 gives 5 and one answering -1 gives -1.
    int refused = device != nullptr ? device->Open(access) : 0;
    return refused < 0 ? refused : bound;
  }
  if (strcmp(path, "mec") == 0) {
    const MECHANISM_OPS* mec = Mechanism();
    if (mec != nullptr && mec->Open != nullptr) return mec->Open(access);
    return -1;
  }
  // Four characters are compared, so every name beginning with "mbox" that gets this far goes to
  // one Open entry, which receives the full path to tell them apart. Without that entry "mbox0"
  // gives -1 below, while "mbox1" falls through to 0.
  if (strncmp(path, "mbox", 4) == 0) {
    const MAILBOX_OPS* box = Mailbox();
    if (box != nullptr && box->Open != nullptr) return box->Open(path, access);
  }
  if (strcmp(path, "crypto0") == 0) return 1;
  if (strcmp(path, "mbox0") == 0) return -1;
  // Unknown names open as 0, not as an error, so a non-negative result does not prove that a
  // device is there.
  return 0;
}

int dev_create(const char*, unsigned) { return 0; }
int dev_findfirst(const char*, char*, unsigned) { return 0; }
int dev_findnext(char*, unsigned) { return 0; }
int dev_search(const char*) { return 0; }
// A bound device stays bound, with its pending bytes.
int dev_close(int handle) {
  const SERIAL_FLASH_OPS* mf = MfFlash();
  // The flash check comes first because the flash table and the serial devices choose their
  // handles separately; should both use one number, the close goes to the flash chip.
  if (mf != nullptr && mf->Close != nullptr && IsMfFlashHandle(mf, handle)) {
    return mf->Close(handle);
  }
  velqara::SerialDevice* device = velqara::SerialDeviceAt(handle);
  return device != nullptr ? device->Close() : 0;
}
int dev_ioctl(int, unsigned, void*) { return 0; }

int dev_read(int handle, void* buf, unsigned len, unsigned) {
  velqara::SerialDevice* device = velqara::SerialDeviceAt(handle);
  // An unbound handle answers 0 before the buffer is looked at, so a null buffer gives -22 only
  // for a bound device.
  if (device == nullptr) return 0;
  if (buf == nullptr) return -22;
  return device->Read(buf, len);
}

int dev_write(int handle, const void* buf, unsigned len, unsigned) {
  velqara::SerialDevice* device = velqara::SerialDeviceAt(handle);
  if (device == nullptr) return 0;
  if (buf == nullptr) return -22;
  return device->Write(buf, len);
}

// Mailboxes.

int MBoxCreate(uint32_t size) {
  VELQARA_TABLE_CALL(Mailbox, Create, size);
  return 0;
}
int MBoxWrite(int handle, const void* element, uint32_t flags) {
  VELQARA_TABLE_CALL(Mailbox, Write, handle, element, flags);
  return 0;
}
int MBoxRead(int handle, void** element) {
  // Without a Read entry *element stays as it was; set it to null beforehand to tell that no
  // message came.
  VELQARA_TABLE_CALL(Mailbox, Read, handle, element);
  return 0;
}
int MBoxGetStat(int handle, MBOX_STAT* stat) {
  VELQARA_TABLE_CALL(Mailbox, GetStat, handle, stat);
  return 0;
}

// Calendar conversions.
int AddTime(TIME*, TIME*, TIME*) { return 0; }
int CompareTime(TIME*, TIME*) { return 0; }
int SubtractTime(TIME*, TIME*, TIME*) { return 0; }
// With a volume installed behind the fatfs_ calls, its clock converts.
int Time2Cal(TIME* time, CALENDAR* calendar) {
  velqara::FatfsBackend* backend = velqara::CurrentFatfsBackend();
  // 0 is also the answer when nothing was converted, here for a missing backend or a null
  // argument, and the calendar is then untouched.
  if (backend == nullptr || time == nullptr || calendar == nullptr) return 0;
  return backend->TimeToCalendar(time, calendar);
}
int Cal2Time(CALENDAR* calendar, TIME* time) {
  velqara::FatfsBackend* backend = velqara::CurrentFatfsBackend();
  if (backend == nullptr || time == nullptr || calendar == nullptr) return 0;
  return backend->CalendarToTime(calendar, time);
}
char* Cal2Ascii(CALENDAR*, char*) { return nullptr; }

}  // extern "C"

// The callback is dropped, so code that must notice a power failure has to poll
// GetPowerFailFlagState.
int AddPowerFailEventCallback(void (*)(void)) { return 0; }
int GetPowerFailFlagState() {
  VELQARA_TABLE_CALL(PowerLine, FlagState);
  return 0;
}
