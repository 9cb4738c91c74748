/*
 * Turns the cleanup of command fields into guarded steps: each function takes the address of the
 * field, not its value, because it must also write the empty value back.
 */
#include "commands/fiscal_commands_release.h"

#include "journal_volume/mfd_search.h"
#include "platform/devices/hardware.h"
#include "storage/component_logger.h"
#include "storage/logger_service.h"
#include "storage/mf_extractor.h"

void ReleaseCommandBuffer(PRN_BUFFER** a_ppBuffer) {
  if (*a_ppBuffer == nullptr) return;
  ReleasePrnBuffer(*a_ppBuffer);
  *a_ppBuffer = nullptr;
}

void ReleaseFilesIterator(FilesIterator** a_ppIterator) {
  if (*a_ppIterator == nullptr) return;
  delete *a_ppIterator;
  *a_ppIterator = nullptr;
}

void ReleaseExtractor(MF_Extractor** a_ppExtractor) {
  if (*a_ppExtractor == nullptr) return;
  (*a_ppExtractor)->Close();
  delete *a_ppExtractor;
  *a_ppExtractor = nullptr;
}

void ReleaseComponent(ComponentLogger** a_ppComponent) {
  if (*a_ppComponent == nullptr) return;
  (*a_ppComponent)->Free();
  delete *a_ppComponent;
  *a_ppComponent = nullptr;
}

void ReleaseDevice(int* a_pHandle) {
  // Handle 0 counts as open here and is closed, unlike in ReleaseReadFile, so an unused device
  // field must hold a negative value.
  if (*a_pHandle < 0) return;
  dev_close(*a_pHandle);
  *a_pHandle = -1;
}

void ReleaseReadFile(int* a_pHandle) {
  if (*a_pHandle <= 0) return;
  CloseReadFile(*a_pHandle);
  *a_pHandle = 0;
}
