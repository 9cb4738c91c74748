// BuscaMF: finds the Z-reduction registers of the fiscal memory that fall in
// a range of Z-reduction counters (CRZ) or of dates, and answers the first
// and last register numbers of the range (0 is the oldest reduction).
//
// The search reads registers one at a time through the fiscal data
// controller (its ReducaoZ_MFGetRegistersCount and ReducaoZ_MFLoad; any
// object offering those two works) into one work register per search. It
// relies on the registers being in the order they were written: register i
// holds CRZ i + 1 or less, and dates never decrease. Dates are compared as
// "yyyymmdd" texts of the register's Z time.
//
// The downloads by date (fiscal memory and TDM) search with
// FindByZOrMovementDate instead: the registers whose Z date or movement
// date lies in the range, so that a day's Z made after midnight (or days
// later) travels in the download of its movement's month as well as in that
// of the month it was made in. The printed readings keep BuscaMFData (a Z
// counts on the day it was made).
//
// Before every further register it loads, the search polls the cancel
// request of its command interface (0 or 1; -1, the default, is never
// cancelled) and stops with -1, leaving the outputs untouched. Results:
// 1 with the outputs stored; by CRZ both -1 when no register lies in the
// range, by date both -99. A BuscaMF is a short-lived local object.
#ifndef VELQARA_FISCALDATA_BUSCA_MF_H_
#define VELQARA_FISCALDATA_BUSCA_MF_H_

#include "fiscaldata/mf_reducao_z.h"

namespace velqara {

// What the search needs of the fiscal memory.
class ZReductionSource {
 public:
  virtual ~ZReductionSource() {}
  virtual int Count() = 0;
  // Reads register `index` into reg; a failed load leaves reg as it was.
  virtual void Load(MFReducaoZ* reg, int index) = 0;
};

// The fiscal data controller (or anything with its two Z-register
// operations) as a source.
template <class Controller>
class ControllerZReductions : public ZReductionSource {
 public:
  explicit ControllerZReductions(Controller* controller) : controller_(controller) {}
  int Count() override { return controller_->ReducaoZ_MFGetRegistersCount(); }
  void Load(MFReducaoZ* reg, int index) override {
    // Registers are read into a copy so that a read that fails half-way
    // leaves the work register as it was.
    MFReducaoZ loaded(*reg);
    if (controller_->ReducaoZ_MFLoad(&loaded, index) == 0) *reg = loaded;
  }

 private:
  Controller* controller_;
};

}  // namespace velqara

class BuscaMF {
 public:
  BuscaMF() : m_Interface(-1) {}
  explicit BuscaMF(int iface) : m_Interface(iface) {}
  // Returns 0 and changes nothing.
  int Init(int iface);

  template <class Controller>
  int BuscaMFCRZ(Controller* FDController, int CRZIni, int CRZFim, int* indexini2,
                 int* indexfim2) {
    if (FDController == nullptr) return Cancelled();
    velqara::ControllerZReductions<Controller> source(FDController);
    return SearchCRZ(&source, CRZIni, CRZFim, indexini2, indexfim2);
  }

  // DataIni and DataFim are "yyyymmdd" texts.
  template <class Controller>
  int BuscaMFData(Controller* FDController, const char* DataIni, const char* DataFim,
                  int* indexini2, int* indexfim2) {
    if (FDController == nullptr) return Cancelled();
    velqara::ControllerZReductions<Controller> source(FDController);
    return SearchDate(&source, DataIni, DataFim, indexini2, indexfim2);
  }

  // The first and last registers whose Z date or movement date lies in
  // the "yyyymmdd" range, or -99 and -99 when none does. A register in
  // between whose movement lies before the range and whose Z was made after
  // it is carried along.
  template <class Controller>
  int FindByZOrMovementDate(Controller* FDController, const char* DataIni,
                             const char* DataFim, int* indexini2, int* indexfim2) {
    if (FDController == nullptr) return Cancelled();
    velqara::ControllerZReductions<Controller> source(FDController);
    return SearchZOrMovementDate(&source, DataIni, DataFim, indexini2, indexfim2);
  }

  int SearchCRZ(velqara::ZReductionSource* source, int CRZIni, int CRZFim, int* indexini2,
                int* indexfim2);
  int SearchDate(velqara::ZReductionSource* source, const char* DataIni,
                 const char* DataFim, int* indexini2, int* indexfim2);
  int SearchZOrMovementDate(velqara::ZReductionSource* source, const char* DataIni,
                            const char* DataFim, int* indexini2, int* indexfim2);

 private:
  static int Cancelled() { return -1; }
  bool UserCancelled() const;

  int m_Interface;
};

#endif  // VELQARA_FISCALDATA_BUSCA_MF_H_
