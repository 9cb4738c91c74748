/*
 * StoreReductions runs one business day per reduction on the controller's model: it opens the day,
 * sets the reduction counter and stores, stopping at the first refusal.
 */
#include "fiscal/stored_reductions.h"

#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "gtest/gtest.h"

namespace velqara_test {

bool StoreReductions(FiscalDataController* controller, int count) {
  OwnModel own;  // the test's model: no other thread writes it
  for (int crz = 1; crz <= count; ++crz) {
    // Reduction 1 falls on 4 March, so a count above 28 would pass the end of the month.
    velqara::ScopedFixedClock clock(3 + crz, 3, 2024, 22, 0, 0);
    Jornada* day = controller->GetFiscalDataModel()->GetJornada();
    day->Init();
    RtcAbsoluteTime t;
    t.Set(3 + crz, 3, 2024, 8, 0, 0);
    if (day->Inicia_Jornada(1, 1, t) != 1 || day->Habilita_MovimentoFiscal(t) != 1 ||
        day->Inicia_MovimentoFiscal(t) != 1) {
      ADD_FAILURE() << "day of reduction " << crz << " not opened";
      return false;
    }
    // ReducaoZ_MFStore takes no reduction number, hence the counter is set first.
    controller->Contador_Set(COUNTER_CRZ, crz);
    if (controller->ReducaoZ_MFStore(t, 1) != 1) {
      ADD_FAILURE() << "reduction " << crz << " not stored";
      return false;
    }
  }
  return true;
}

}  // namespace velqara_test
