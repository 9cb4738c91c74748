// The fiscal-data snapshot text loaded into a model (the record that opens
// every REZ and REF sub-file), then saved again from what was loaded.
// Input: the snapshot record text.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "fiscaldata/snapshot_text.h"
#include "replay/mfd_file_retrieve_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The replay's model, started clean for every input as each replay
  // starts it: nothing loaded from one input reaches the next.
  ResetReplayState();
  if (velqara::test::LoadSnapshotText(&g_FDControllerDLLCopy, text) == 1) {
    velqara::test::SnapshotText(g_FDModelDLLCopy);
  }
  return 0;
}
