// PaperGauge: what a printer's mechanism tells of the paper it printed: the
// lines it has put on paper in all (the message of the lines trigger
// included: a line as any other), counted with the paper itself, so that
// the count and the paper never disagree, whatever the instant of a power
// failure. A device that has one (the simulated roll) lets a print resumed
// after a power failure tell whether the lines the power cut it during
// reached the paper (ResumedPrintDevice::Settle).
//
// Each answer is read on the thread that prints.
#ifndef VELQARA_PRINTER_PAPER_GAUGE_H_
#define VELQARA_PRINTER_PAPER_GAUGE_H_

#include <stdint.h>

class PaperGauge {
 public:
  virtual ~PaperGauge() = default;
  // The lines on paper when this power-on began, before anything printed
  // since.
  virtual uint64_t LinesAtPowerOn() = 0;
  // The lines on paper now.
  virtual uint64_t Lines() = 0;
};

#endif  // VELQARA_PRINTER_PAPER_GAUGE_H_
