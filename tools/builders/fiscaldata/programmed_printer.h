// A printer's fiscal state programmed as a shop's printer is before its
// first business day: identity, taxpayer, tax rates and fixed situations,
// non-fiscal totalizers, payment means 1 to 3, two management-report kinds,
// the GT coding and the currency; and the same set-up stored in the fiscal
// memory. The sample generator and the journal's round-trip test start from
// it.
//
// ProgramPrinter needs the fiscal-memory volume mounted (m_MFManager) and a
// controller initialised on its model; it returns false when the fiscal
// memory refuses a store. Not thread-safe (the fiscal memory is the
// process's). It writes the model as its owner (OwnModel): no other thread
// may reach that model meanwhile (a firmware's live model only before its
// threads start).
#ifndef VELQARA_BUILDERS_FISCALDATA_PROGRAMMED_PRINTER_H_
#define VELQARA_BUILDERS_FISCALDATA_PROGRAMMED_PRINTER_H_

class FiscalDataController;

namespace velqara {
namespace test {

// The programmed printer's identity.
constexpr char kPrinterModelo[] = "VQ-7100 RX SZ II";
constexpr char kPrinterTipo[] = "ECF-IF";
constexpr char kPrinterSerial[] = "VQ000000000000000777";  // 20 characters
constexpr char kPrinterVersaoSB[] = "01.00.02";
constexpr char kPrinterCnpj[] = "11222333000181";
constexpr char kPrinterIe[] = "110042490114";
constexpr char kPrinterIm[] = "12345678";
constexpr char kPrinterUf[] = "SP";

// Its payment means: 1 is programmed in every printer, 2 and 3 at set-up.
constexpr int kMeioDinheiro = 1, kMeioCartaoCredito = 2, kMeioCartaoDebito = 3;

// Programs the state and stores it in the fiscal memory as installed on
// the day before (day, month, year) at 09:00.
bool ProgramPrinter(FiscalDataController* fd, int day, int month, int year);

}  // namespace test
}  // namespace velqara

#endif  // VELQARA_BUILDERS_FISCALDATA_PROGRAMMED_PRINTER_H_
