// Journal record decoding: the retriever positions itself on the journal,
// reads its snapshots and records, rebuilds compact items and builds each
// record's command (Dispatch and InitCheck), as every replay does before it
// runs the commands. Input: one byte whose low bits pick the model and the
// positioning operation, then the journal file.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "commands/command.h"
#include "foundation/rtc_time.h"
#include "fuzz/fuzz_support.h"
#include "replay/mfd_file_retrieve_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velqara_fuzz::JournalInput input;
  if (!velqara_fuzz::ReadJournalInput(data, size, &input)) return 0;
  const char* path = input.path;
  const MODELO_ECF model = input.model;
  const int first = (input.options >> 3) * 5;

  MfdFileFiscoRetrieveCommand retriever;
  retriever.Init();
  int positioned = 0;
  switch ((input.options >> 1) & 3) {
    case 0:
      positioned = retriever.FindAll(path, model);
      break;
    case 1:
      positioned = retriever.FindByCOO(path, model, first, first + 50);
      break;
    case 2:
      positioned = retriever.FindByCRZ(path, model, first, first + 3);
      break;
    case 3: {
      RtcAbsoluteTime ini, fin;
      ini.Set(1, 1, 2000, 0, 0, 0);
      fin.Set(31, 12, 2030, 23, 59, 59);
      positioned = retriever.FindByDate(path, model, ini, fin);
      break;
    }
  }
  if (positioned == 1) {
    // Every record is at least its 3-byte head: more commands than that is
    // a loop that does not move forward.
    size_t commands = 0;
    while (Command* command = retriever.GetNextCommand()) {
      if (++commands > size + 2) abort();
      command->GetCmdType();
      command->IsValid();
      command->Destroy();
    }
  }
  retriever.FreeFile();
  retriever.Free();
  return 0;
}
