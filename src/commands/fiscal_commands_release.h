// What the Destroy() overrides of the command classes share: each helper
// releases one resource held in a command field and empties the field, so
// that a second call releases nothing. An empty field is left as it is.
#ifndef VELQARA_COMMANDS_FISCAL_COMMANDS_RELEASE_H_
#define VELQARA_COMMANDS_FISCAL_COMMANDS_RELEASE_H_

#include "commands/command_resources.h"
#include "platform/devices/prn_buffer.h"

class ComponentLogger;
class MF_Extractor;

// ReleasePrnBuffer.
void ReleaseCommandBuffer(PRN_BUFFER** a_ppBuffer);
// Free(), then delete (defined with the retriever, in
// volume_readers/).
void ReleaseRetriever(MfdFiscoPrinterRetrieveCommand** a_ppRetriever);
// Deletes the walk with its nested walks.
void ReleaseFilesIterator(FilesIterator** a_ppIterator);
// Close(), then delete.
void ReleaseExtractor(MF_Extractor** a_ppExtractor);
// Free(), then delete.
void ReleaseComponent(ComponentLogger** a_ppComponent);
// dev_close, then -1. A negative handle is not closed.
void ReleaseDevice(int* a_pHandle);
// CloseReadFile, then 0. A handle of 0 or less is not closed.
void ReleaseReadFile(int* a_pHandle);

#endif  // VELQARA_COMMANDS_FISCAL_COMMANDS_RELEASE_H_
