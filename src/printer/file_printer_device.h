// FilePrinterDevice: prints plain 48-column text into a file; the text
// second copy of the journal and the fiscal-memory reading install it.
//
// Bytes are written as stored (Windows-1252); a 49th character on a line
// starts a new one ('\n' line ends). A logo is written as the line
// "|-Bitmap-|", a barcode margin setting as "|-Barcode Margin-|", a paper cut
// as two tabs and "><"; barcodes, graphics, attributes and alignment leave
// no trace. Stored texts that hold a control byte (below 20, 7F, or any byte
// from 80 up) run through the escape-language scanner with the device's own
// interpreter.
//
// Lifecycle: construct with the path, OpenOutFile, print, CloseOutFile, then
// destroy (the destructor closes a file left open). The path is used as
// given; a path longer than the system allows is refused by OpenOutFile.
// Any failed write, flush or close is remembered: CloseOutFile then removes
// the file and returns 0, and the report must be treated as not written.
// One thread; no locks.
#ifndef VELQARA_PRINTER_FILE_PRINTER_DEVICE_H_
#define VELQARA_PRINTER_FILE_PRINTER_DEVICE_H_

#include <limits.h>
#include <stdio.h>

#include "foundation/output_file.h"
#include "platform/devices/serial_interface.h"
#include "printer/nf_interpreter.h"
#include "printer/text_output_device.h"

class FilePrinterDevice : public TextOutputDevice {
 public:
  explicit FilePrinterDevice(const char* p_strFileName);
  ~FilePrinterDevice() override;

  // Creates or empties the file: 1, or 0 when it cannot be opened (or the
  // path is too long).
  int OpenOutFile();
  // Closes the file: 1 when everything was written, 0 when a write, the
  // flush or the close failed (the file is removed then).
  int CloseOutFile();
  // True once a write to the file has failed.
  bool HasWriteError() const { return m_bWriteError; }
  // The single writer of the file: writes `s` up to its zero byte with the
  // 48-column wrap and the lines trigger; returns the bytes consumed.
  int Puts(const char* s) override;
  // Moves the write position n bytes back (nothing is truncated); 0, or -1
  // when the seek fails (position unchanged).
  int ReturnLines(int n);
  // Moves the write position back over the blanks (spaces, line feeds) that
  // end what was written, at most n of them, so that what follows overwrites
  // them and never a printed character. Nothing moves when fewer than n
  // bytes were written. Returns the bytes moved back (0 when none).
  int ReturnBlanks(int n);

  int PaperCut(EPaperCutType type, int option) override;
  int PrintCharacter(char c) override;
  int PrintString(const char* s, int size) override;
  EPrinterType GetPrinterType() override { return FILE_PRN; }

 private:
  void Put(char c);

  velqara::OutputFile m_Output;
  char m_strFileName[PATH_MAX];
  bool m_bNameTooLong;
  bool m_bWriteError;
  int m_ColCounter;
  int m_TrailingBlanks;  // spaces and line feeds ending what was written
  CBufferInterface m_Comm;
  NFInterpreter m_NFI;
};

#endif  // VELQARA_PRINTER_FILE_PRINTER_DEVICE_H_
