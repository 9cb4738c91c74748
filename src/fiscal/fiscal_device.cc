// Fiscal effects of the device family: the month kept in the non-volatile
// configuration.
#include "commands/fiscal_commands.h"
#include "fiscal/fiscal_common.h"
#include "platform/nvram_config.h"

// The live road and the journal recovery keep the current month as
// "yyyymm"; a replay leaves the configuration alone.
BOOL CmdAtualizaMesAnoAtual::Fiscal() {
  if (!KeepsLiveBookkeeping(m_eInstanceType)) return 1;
  char text[16] = {};
  m_dtExecStart.ToStrDate("yyyymm", text);
  nvramConfig.SetMesAnoAtual(reinterpret_cast<const unsigned char*>(text), 6);
  return 1;
}
