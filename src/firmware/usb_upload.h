// The basic-software image upload from the USB volume at power-on.
//
// When the start-up finds a stick mounted, UploadSB_from_Pendrive copies the
// image file "tum:0:<name>" into the staging area of the serial flash
// "spiflash0" (from byte 0x420000, in blocks of 4 pages, every page padded
// with 0xFF, always ending with one page that is at least partly 0xFF),
// marks it complete for the boot loader, renames the file "sbupload.bin" so
// that it is not taken again, and asks for a restart, after which the boot
// loader takes the staged image.
//
// The mark is the serial upload's (live_services/uploader.h): the first word of the
// image's flags page (byte 8448 of the area) holding upload_format::kMarker.
// Once the file is open and the flash identified, the flags page is erased
// first, whatever follows: from then on the staging area never carries a
// complete marker over bytes that were not verified whole. Nothing else is
// erased before the file has passed the serial upload's maker signature rule
// (its last 128 bytes the maker's signature over the MD5 of the rest), can
// be marked (it reaches past its flags page's two words; the second, the
// size word, at most 0x41FFFF) and fits the staging area (the chip less
// 0x420000, at most 4 MiB, every erased and written page on the chip). The
// flags page is held back while the rest is copied; the staged bytes are
// read back and must hash to what was checked; only then is the flags page
// written, with the marker in its first word, as the last step. Every
// failure is silent: the file keeps its name, nothing restarts and the
// start-up goes on; a copy that fails or is cut leaves the staging area
// unmarked, which nothing uses.
//
// Runs on the start-up thread, before any command thread exists; the
// settings below are set before it runs.
#ifndef VELQARA_FIRMWARE_USB_UPLOAD_H_
#define VELQARA_FIRMWARE_USB_UPLOAD_H_

#include <stdint.h>

// Runs the upload once.
void UploadSB_from_Pendrive();

// Writes one flash page: 1 when SerialFlashWritePage answers 0 or more,
// else 0.
int FlashSerial_Write(int flashHandle, unsigned flash_page, char* flash_buffer,
                      unsigned flash_page_size);
// Erases, in ascending order, the sectors (8 pages each) that hold the pages
// start_page to stop_page: 0 at the first failing erase, else 1.
int FlashSerial_FastDelete(int flashHandle, int start_page, int stop_page);

// Thread body of "RebootThread": asks the board for a restart (bridge
// command 92) and waits for it; never returns.
void RebootThread(unsigned, unsigned);

namespace velqara {

// The longest image name on the volume.
constexpr int kUsbImageNameMax = 63;

// The image's name on the USB volume, without the volume ("sbimage.bin"
// unless set). A name longer than kUsbImageNameMax, or one with a path
// separator, is refused (false, the setting unchanged); the empty name
// turns the upload off.
bool SetUsbImageName(const char* name);
const char* UsbImageName();

// A successful copy asks for the Board's restart_after_upload
// (platform/devices/board.h); without one it starts "RebootThread" (priority 1,
// 1024-byte stack).

}  // namespace velqara

#endif  // VELQARA_FIRMWARE_USB_UPLOAD_H_
