// The printer's hardware devices on Linux: crypto chip, hardware-fail and
// power-fail bookkeeping, print mechanism, keyboard, LEDs, cash drawer,
// serial flash, device table, mailboxes and calendar conversions.
//
// None of this hardware exists here, so every call answers a fixed value
// and keeps no state; the firmware code above takes its decisions from these
// answers. Unless noted, a stub does nothing, writes nothing through its
// pointer arguments (output records keep what the caller put there) and
// returns 0. The crypto chip opens ("crypto0" gives handle 1) and reports
// the normal status 7, but refuses every enciphering, deciphering, signing
// and verifying operation, so that no signature or authorisation is ever
// taken as valid on a platform without a chip. A host puts stand-ins for
// the devices that have tables below in the Board (platform/devices/board.h).
//
// Everything has C linkage except AddPowerFailEventCallback and
// GetPowerFailFlagState. The terminal-control stubs live apart, in
// platform/devices/terminal_control.h; the journal volume's file system in
// platform/devices/fatfs.h.
#ifndef VELQARA_PLATFORM_DEVICES_HARDWARE_H_
#define VELQARA_PLATFORM_DEVICES_HARDWARE_H_

#include <stdint.h>

#include "platform/os/kernel.h"  // TIME

struct SERIAL_FLASH_ID;  // the flash description, platform/devices/mffs.h

extern "C" {

// Print mechanism state.
typedef struct MECHANISM_STATUS {
  uint32_t m_LinesToPrint;
  int32_t m_CoverOpen;  // BOOL flags from here on
  int32_t m_PaperPresent;
  int32_t m_NearEndPaper;
  int32_t m_CutterError;
  int32_t m_HeadOverheat;
  int32_t m_HeadLowVoltage;
} MECHANISM_STATUS;

// Crypto-chip records.
typedef struct CRYPTOCHIP_ID {
  char m_ChipName[20];
  char m_SerialNumber[20];
  char m_FirmwareVersion[20];
  char m_Version[20];
} CRYPTOCHIP_ID;

typedef struct CRYPTOCHIP_KEY {
  uint8_t KeyType;
  uint8_t KeyGroup;
  uint8_t KeyIndex;
  int ModuleLen;
  uint8_t* Module;
  int ExpoentLen;
  uint8_t* Expoent;
  uint8_t PrivRead;
  uint8_t PrivWrite;
  uint8_t PrivExecute;
  uint8_t PrivDelete;
} CRYPTOCHIP_KEY;

typedef struct CRYPTOCHIP_PACKAGE {
  uint8_t KeyGroup;
  uint8_t KeyIndex;
  int SourceLen;
  uint8_t* Source;
  int DestLen;
  uint8_t* Dest;
  uint32_t option;
} CRYPTOCHIP_PACKAGE;

typedef struct CRYPTOCHIP_SESSION {
  uint8_t KeyGroup;
  uint8_t KeyIndex;
  uint8_t KeyEncrypt;
  uint8_t AlgId;
} CRYPTOCHIP_SESSION;

// The status byte of a chip in its normal state.
#define CRYPTOCHIP_STATUS_NORMAL 7
// The answer of a chip operation that is refused (an I/O error).
#define CRYPTOCHIP_REFUSED (-5)

// Mailbox state.
typedef struct MBOX_STAT {
  uint32_t mb_len;  // messages waiting
} MBOX_STAT;

// Broken-down platform calendar.
typedef struct CALENDAR {
  uint32_t nano;
  uint8_t second;
  uint8_t minute;
  uint8_t hour;
  uint8_t day;
  uint8_t day_of_week;
  uint8_t month;
  uint16_t year;
} CALENDAR;

// Crypto chip. Encrypt and Decrypt (the chip's private- and public-key
// operations) answer CRYPTOCHIP_REFUSED; the rest answer 0 without writing.
int CryptochipEncrypt(int dev_fd, CRYPTOCHIP_PACKAGE* package);
int CryptochipDecrypt(int dev_fd, CRYPTOCHIP_PACKAGE* package);
int CryptochipRandom(int dev_fd, CRYPTOCHIP_PACKAGE* package);
int CryptochipDigest(int dev_fd, CRYPTOCHIP_PACKAGE* package);
int CryptochipSession(int dev_fd, CRYPTOCHIP_SESSION* package);
int CryptochipPutKey(int dev_fd, CRYPTOCHIP_KEY* key);
int CryptochipReadKey(int dev_fd, CRYPTOCHIP_KEY* key);
int CryptochipGetId(int dev_fd, CRYPTOCHIP_ID* id);
// Writes CRYPTOCHIP_STATUS_NORMAL into *crypto_status; 0 (-22 for null).
int CryptochipStatus(int dev_fd, char* crypto_status);
int CryptochipErase(int dev_fd);
int CryptochipCreateFileSystem(int dev_fd);
int CryptochipReset(int dev_fd);

// A software stand-in for the chip, the Board's `cryptochip` (platform/
// board.h). Every Cryptochip* call above goes through that table; a null
// entry, or no table at all (the default, and the only state the library
// itself ever sets), gives the fail-closed answers described above.
typedef struct CRYPTOCHIP_OPS {
  int (*Encrypt)(int dev_fd, CRYPTOCHIP_PACKAGE* package);
  int (*Decrypt)(int dev_fd, CRYPTOCHIP_PACKAGE* package);
  int (*Random)(int dev_fd, CRYPTOCHIP_PACKAGE* package);
  int (*Digest)(int dev_fd, CRYPTOCHIP_PACKAGE* package);
  int (*Session)(int dev_fd, CRYPTOCHIP_SESSION* package);
  int (*PutKey)(int dev_fd, CRYPTOCHIP_KEY* key);
  int (*ReadKey)(int dev_fd, CRYPTOCHIP_KEY* key);
  int (*GetId)(int dev_fd, CRYPTOCHIP_ID* id);
  int (*Status)(int dev_fd, char* crypto_status);
  int (*Reset)(int dev_fd);
  int (*Erase)(int dev_fd);
} CRYPTOCHIP_OPS;

// A host stand-in for the print mechanism (a recorder of the dot rows it is
// sent), the Board's `mechanism`. With a table installed, dev_open("mec")
// and the Mechanism* calls below go through its entries; a null entry, or
// no table (the default, and the only state the library itself ever sets),
// gives the inert answers.
typedef struct MECHANISM_OPS {
  int (*Open)(unsigned access);  // dev_open("mec", access)
  int (*Write)(int dev_fd, const void* data, uint32_t data_size);
  int (*PartialCut)(int dev_fd, uint32_t partial_cut_time);
  int (*FullCut)(int dev_fd);
  int (*GetState)(int dev_fd, MECHANISM_STATUS* status);
  int (*PaperNearEndConfig)(int dev_fd, int action);
  int (*SetNewControlMode)(int dev_fd, int controlMode);
  int (*SetMotorDirection)(int dev_fd, int direction);
} MECHANISM_OPS;

// A host stand-in for the mailboxes (the Board's `mailbox`), the same way.
// With a table installed, MBox* calls and dev_open of a name beginning with "mbox" go
// through its entries.
typedef struct MAILBOX_OPS {
  int (*Create)(uint32_t mb_size);
  int (*Open)(const char* path, unsigned access);
  int (*Write)(int handle, const void* element, uint32_t flags);
  int (*Read)(int handle, void** element);
  int (*GetStat)(int handle, MBOX_STAT* stat);
} MAILBOX_OPS;

// Hardware-fail bookkeeping: no failure is ever recorded, unless a test
// installs a table (the Board's `hardware_fail`, same rules as the chip's):
// hardware_there_is_fail and hardware_fail_is_critical then answer its
// entries. No capability is reported either, unless a test installs a
// source of the bits (the Board's `hardware_ok`): hardware_fail_get_ok then
// answers it.
typedef struct HARDWARE_FAIL_OPS {
  int (*ThereIsFail)(void);
  int (*IsCritical)(void);
} HARDWARE_FAIL_OPS;
typedef uint32_t (*HARDWARE_OK_SOURCE)(void);
// Capability bit of hardware_fail_get_ok: a front-panel keyboard is fitted.
#define HARDWARE_OK_KEYBOARD 0x2000u
void hardware_create(void);
int hardware_fail_add(uint32_t cause);  // 1
int hardware_ok_add(uint32_t bits);     // 1
int hardware_there_is_fail(void);
uint32_t hardware_fail_get_ok(void);
int hardware_fail_is_critical(void);
int hardware_create_ledfail(void);
int hardware_fail_get_msg(char* bufmsg, unsigned size);

// The platform's power-fail checkpoints, unnamed and named after the
// firmware step that passes them: they do nothing, unless a host installs
// its power-fail line (the Board's `power_fail`, same rules as the chip's):
// both then call its Checkpoint entry (with a null name for the unnamed
// one), which may end the process there as a power cut does, and
// GetPowerFailFlagState answers its FlagState entry.
typedef struct POWER_FAIL_OPS {
  void (*Checkpoint)(const char* name);
  int (*FlagState)(void);  // 1 while the power-fail flag is raised
} POWER_FAIL_OPS;
void CheckPowerFail(void);
void CheckPowerFailAt(const char* name);

// Print mechanism: nothing is printed, cut or read (unless a stand-in is
// installed, above).
int MechanismWrite(int dev_fd, const void* data, uint32_t data_size);
int MechanismPartialCut(int dev_fd, uint32_t partial_cut_time);
int MechanismFullCut(int dev_fd);
int MechanismGetState(int dev_fd, MECHANISM_STATUS* status);
int MechanismStateChangeCbk(int dev_fd, void (*callback)(void));
int MechanismPaperNearEndConfig(int dev_fd, int action);
int MechSetNearEndPaperMode(int dev_fd, int mode);
int MechanismSetNewControlMode(int dev_fd, int controlMode);
int MechanismGetResistanceList(int dev_fd, uint32_t* list, uint32_t count);
int MechanismGetSteps(int dev_fd, uint32_t* steps);
int MechanismGetTemperature(int dev_fd, int* temperature);
int MechanismSetMotorDirection(int dev_fd, int direction);

// Keyboard: no key is ever pressed, unless a test installs a table
// (the Board's `keyboard`, same rules as the chip's), whose entries then
// answer the five calls below it.
typedef struct KEYBOARD_OPS {
  int (*TakeOwnership)(void);  // 0 when taken, negative when busy
  int (*Release)(void);
  int (*SetBeepTime)(int beep_time);
  int (*GetKey)(void);  // the next key code, 0 for none
  int (*ReadKey)(int key_code);  // 1 when that key is held or pressed
} KEYBOARD_OPS;
int TakeKeyboardOwnership(void);
int ReleaseKeyboard(void);
int SetKeyboardBeepTime(int beep_time);
int GetKey(void);
int ReadKey(int key_code);

// Indicators.
void SetLedDownloadState(void);
void ClearLedDownloadState(void);
void SetLedCmbdState(void);
void ClearLedCmbdState(void);

// Cash drawer.
int CashDrawerOpen(uint32_t drawer, uint32_t drawer_open_time);
int CashDrawerState(void);
int CashDrawerCallback(void (*callback)(int state));

// Serial flash: nothing is identified, read, written or erased, unless a
// test installs a table (the Board's `serial_flash`, same rules as the
// chip's): its entries then answer these calls, and its Open answers
// dev_open("spiflash0").
typedef struct SERIAL_FLASH_OPS {
  int (*Open)(unsigned access);
  int (*GetId)(int dev_fd, SERIAL_FLASH_ID* id);
  int (*ReadPage)(int dev_fd, uint32_t page, char* buffer, uint32_t buf_size);
  int (*WritePage)(int dev_fd, uint32_t page, const char* buffer, uint32_t buf_size);
  int (*ErasePage)(int dev_fd, uint32_t page);
  // Erases the 8 pages of one sector; a table without it leaves
  // SerialFlashEraseSector inert (0).
  int (*EraseSector)(int dev_fd, uint32_t sector);
  int (*Close)(int dev_fd);  // dev_close of the fiscal-memory chip's handle
} SERIAL_FLASH_OPS;
// The fiscal-memory flash chip "mfflash0", the same way: with a table
// installed (the Board's `fiscal_memory_flash`), its Open answers dev_open("mfflash0")
// and the SerialFlash* calls and dev_close on the handle it last gave go to
// its entries, so the two chips' tables must give different handles.
int SerialFlashGetId(int dev_fd, SERIAL_FLASH_ID* id);
int SerialFlashReadPage(int dev_fd, uint32_t page, char* buffer,
                        uint32_t buf_size);
int SerialFlashWritePage(int dev_fd, uint32_t page, const char* buffer,
                         uint32_t buf_size);
int SerialFlashErasePage(int dev_fd, uint32_t page);
int SerialFlashEraseSector(int dev_fd, uint32_t sector);

// Device table. dev_open answers by name (installed flash tables answer
// for "spiflash0" and "mfflash0"): "mec" (print mechanism) -1,
// "crypto0" (crypto chip) 1, "mbox0" (mailbox device) -1, any other name 0;
// a null name is refused with -22. A name bound to a serial device
// (platform/devices/serial_devices.h) answers that device's handle instead, and
// dev_read, dev_write and dev_close on it reach the device (-22 for a null
// buffer).
// Installed stand-ins answer "mec" and the "mbox" names.
int dev_open(const char* path, unsigned access);
int dev_create(const char* path, unsigned access);
int dev_findfirst(const char* pattern, char* name, unsigned size);
int dev_findnext(char* name, unsigned size);
int dev_search(const char* name);
int dev_close(int handle);
int dev_ioctl(int handle, unsigned request, void* argument);
int dev_read(int handle, void* buf, unsigned len, unsigned offset);
int dev_write(int handle, const void* buf, unsigned len, unsigned offset);

// Mailboxes: nothing is ever posted or received (unless a stand-in is
// installed, above).
int MBoxCreate(uint32_t mb_size);
int MBoxWrite(int handle, const void* element, uint32_t flags);
int MBoxRead(int handle, void** element);
int MBoxGetStat(int handle, MBOX_STAT* stat);

// Calendar conversions: nothing is converted, except that Time2Cal and
// Cal2Time convert local time while a volume is installed behind the fatfs_
// calls (platform/devices/fatfs_backend.h).
int AddTime(TIME* t1, TIME* t2, TIME* ret);
int CompareTime(TIME* t1, TIME* t2);
int SubtractTime(TIME* t1, TIME* t2, TIME* ret);
int Time2Cal(TIME* time, CALENDAR* calendar);
int Cal2Time(CALENDAR* calendar, TIME* time);
char* Cal2Ascii(CALENDAR* calendar, char* buffer);  // null

}  // extern "C"

// Power fail is never detected: the callback is never called; both 0
// (GetPowerFailFlagState answers an installed power-fail line).
int AddPowerFailEventCallback(void (*callback)(void));
int GetPowerFailFlagState();

#endif  // VELQARA_PLATFORM_DEVICES_HARDWARE_H_
