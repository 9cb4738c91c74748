// Layout helpers shared by the documents' Print() aspects, beside the frame
// operations of Command (PrintHeader, PrintCabecalho, PrintFooter, ...,
// declared in commands/command.h and defined in document_frame.cc).
//
// Every document line is 48 columns. A value line puts its label at the
// left and its value ending at column 48; the helpers below print through
// the device they are given, never read a stored text as a format, and
// return nothing a caller must check.
#ifndef VELQARA_DOCUMENTS_DOCUMENT_FRAME_H_
#define VELQARA_DOCUMENTS_DOCUMENT_FRAME_H_

#include <stddef.h>

#include "foundation/rtc_time.h"

class Bitmap;
class FiscalDataController;
class Financial;
class PrinterDevice;

// Columns of a document line.
constexpr int kColumns = 48;

// Logo files: "\LOGO\" and the name, at most 19 characters; the name is
// letters and digits only.
constexpr size_t kLogoNameMax = 13;
constexpr int kLogoPathSize = 20;

// Builds the logo file's path into `path` (at least kLogoPathSize bytes):
// 1, or 0 (path untouched) for a name that is empty, too long or not made
// of letters and digits.
int LogoFilePath(const char* name, char* path, int size);

// Puts the content of a logo file (`size` bytes) into the logo store: 1
// when the store holds the logo; 0 when the head is not two numbers each
// followed by one blank, or the data is shorter than the picture declared.
int LoadLogoImage(const char* data, int size);

// Reads the logo file of that name ("width height " and the pixel bits)
// into the logo store: 1 when the store holds the logo, 0 when the name is
// refused, the file cannot be opened or read, its head is not two numbers
// followed by blanks, or it is shorter than the picture it declares.
int RecoverBitmapFromMFD(const char* name);

// The 24-dot stripe of `bitmap` starting at `row`: three bytes a column
// (rows row..row+7, +8..+15, +16..+23, top pixel in bit 7). 0; -22 for a
// null bitmap or output; -12 when `out_size` is below 3 x width.
int Bitmap2Graphics24(const Bitmap* bitmap, int row, unsigned char* out, int out_size);

// Money in the documents' form ("1.234,56", truncated) into `text` (at
// least 40 bytes); returns `text`.
char* MoneyText(const Financial& value, char* text, int size);

// A CPF or CNPJ in its display mask (into `mask`, at least 32 bytes), or
// `number` itself when it has no mask.
const char* MaskedCpfCnpj(const char* number, char* mask, int mask_size);

// "dd/mm/yyyy hh:mm:ss" of `when`, followed by `flag` when `with_flag`.
void DocumentDateTime(RtcAbsoluteTime when, bool with_flag, char flag, char* out, int size);

// Paper cut of a live document with the configured cut type: the
// configured pull-back for a full cut, 5 otherwise.
void CutPaper(PrinterDevice* device);

// A value line: `label` at the left, `value` ending at column 48 (one
// column earlier per `reserved` column, kept for a mark printed after the
// value), no line end. `sign` is '-' or '+' for a signed value, 0 for none.
// Returns the columns used.
int PrintValueLineNoEnd(PrinterDevice* device, const char* label, const char* value,
                        char sign = 0, int reserved = 0);
// The same, followed by the line end.
void PrintValueLine(PrinterDevice* device, const char* label, const char* value, char sign = 0);
void PrintValueLine(PrinterDevice* device, const char* label, const Financial& value,
                    char sign = 0);

// The document line of a receipt or non-fiscal document: `start` as
// "dd/mm/yyyy hh:mm:ss" with the summer-time mark, `counter` in
// `counter_format` (" GNF:%09d", " CCF:%09d", ...) and the COO in bold; no
// line end.
void PrintDocumentLine(PrinterDevice* device, FiscalDataController* fdc, RtcAbsoluteTime start,
                       const char* counter_format, int counter);

// A stored message under a rule: at most 8 lines for command versions 0
// and 1, 20 from 2 on, left-aligned or centred; `length` is kept within 0
// and `capacity` - 1. Ends with the line end and the device's defaults.
void PrintMessageBlock(PrinterDevice* device, int cmd_version, bool centred,
                       const unsigned char* text, int length, int capacity);

#endif  // VELQARA_DOCUMENTS_DOCUMENT_FRAME_H_
