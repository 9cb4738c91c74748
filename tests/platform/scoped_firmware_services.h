// FirmwareServices for the life of a scope: a copy of the table installed
// when it is made (the library's, or the firmware's own), installed in its
// place; the fields a test changes through -> take effect at once, and the
// previous table is installed again when the object goes.
//
//   ScopedFirmwareServices services;
//   services->journal_writer = &kScriptedCalls;
//
// Change fields before the threads that read them run. Scopes nest; they
// must end in the reverse order of their making.
#ifndef VELQARA_TESTS_PLATFORM_SCOPED_FIRMWARE_SERVICES_H_
#define VELQARA_TESTS_PLATFORM_SCOPED_FIRMWARE_SERVICES_H_

#include "platform/services/firmware_services.h"

namespace velqara_test {

class ScopedFirmwareServices {
 public:
  ScopedFirmwareServices() : ScopedFirmwareServices(InstalledFirmwareServices()) {}
  explicit ScopedFirmwareServices(const FirmwareServices& base)
      : services_(base), previous_(InstallFirmwareServices(&services_)) {}
  ~ScopedFirmwareServices() { InstallFirmwareServices(previous_); }
  ScopedFirmwareServices(const ScopedFirmwareServices&) = delete;
  ScopedFirmwareServices& operator=(const ScopedFirmwareServices&) = delete;

  FirmwareServices* operator->() { return &services_; }

 private:
  FirmwareServices services_;
  const FirmwareServices* previous_;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_PLATFORM_SCOPED_FIRMWARE_SERVICES_H_
