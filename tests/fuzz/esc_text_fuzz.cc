// Stored texts through the escape-language scanner and the text devices:
// a recording device (every command the scanner hands over), the text file
// device of the second copies and the capture device of the taxpayer
// programming. Input: the stored text.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/devices/serial_interface.h"
#include "printer/esc_velq.h"
#include "printer/file_printer_device.h"
#include "printer/get_text_printer_device.h"
#include "printer/nf_interpreter.h"
#include "printer/recording_printer_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x20000) return 0;
  // Exactly the input's bytes on the heap, no terminator after them.
  std::vector<char> text(data, data + size);
  const int length = static_cast<int>(size);
  const char* bytes = size > 0 ? text.data() : nullptr;

  {
    velqara_test::RecordingPrinterDevice device;
    NFInterpreter nfi;
    CBufferInterface comm;
    RunEscVelqText(&nfi, &comm, &device, bytes, length);
  }
  {
    static const std::string out = velqara_fuzz::PrivatePath("text.txt");
    FilePrinterDevice device(out.c_str());
    if (!device.OpenOutFile()) abort();
    device.PrintString(bytes, length);
    const std::string terminated(text.begin(), text.end());
    device.Print("%s", terminated.c_str());
    device.PrintRaw(bytes, length);
    device.CloseOutFile();
  }
  {
    GetTextPrinterDevice device;
    NFInterpreter nfi;
    CBufferInterface comm;
    device.Init(&nfi, &comm);
    device.PrintString(bytes, length);
    char plain[GetTextPrinterDevice::INTERNAL_STRING_SIZE + 1];
    char filtered[GetTextPrinterDevice::INTERNAL_STRING_SIZE + 1];
    if (device.GetString(plain, sizeof(plain)) >= static_cast<int>(sizeof(plain)) ||
        device.GetFiltered(filtered, sizeof(filtered)) >=
            static_cast<int>(sizeof(filtered))) {
      abort();
    }
  }
  return 0;
}
