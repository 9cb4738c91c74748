// velqara-printer-sim: the printer's firmware running on this host.
//
//   velqara-printer-sim DIR [--off]
//
// Keeps the printer in DIR (made when missing): its non-volatile memory
// nvram.bin, fiscal memory mf.img, journal volume mfd/, USB volume usb/,
// serial flash spiflash.bin, chip keys keys/ and sample_key.txt, and the
// paper roll paper.txt. The host port is DIR/ttyECF; DIR/control takes the
// control requests (simulator/printer_simulator.h) until "quit". The
// printer is powered on at start unless --off.
#include <stdio.h>
#include <string.h>

#include <string>

#include "firmware/startup.h"
#include "simulator/printer_simulator.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "--off") != 0)) {
    fprintf(stderr, "usage: velqara-printer-sim DIR [--off]\n");
    return 2;
  }
  velqara_sim::PrinterSimulator simulator(argv[1], UserInit);
  std::string error;
  if (!simulator.Start(&error)) {
    fprintf(stderr, "velqara-printer-sim: %s\n", error.c_str());
    return 1;
  }
  printf("non-volatile memory %s; port %s/ttyECF; control %s/control\n",
         simulator.nonvolatile_state().c_str(), argv[1], argv[1]);
  fflush(stdout);
  if (argc == 2) printf("%s\n", simulator.Handle("power on").c_str());
  fflush(stdout);
  return simulator.Serve();
}
