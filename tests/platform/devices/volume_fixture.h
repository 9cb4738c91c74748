// A journal volume for tests: a private host directory (mkdtemp, 0700,
// removed with its content at the end) served as the volume "\" by a
// DirectoryVolume installed behind the fatfs_ calls for the fixture's
// lifetime.
//
//   ScopedVolume volume;
//   volume.Write("2014\\03\\15030123.REZ", bytes);  // through the volume
//   volume.Restart();     // a new DirectoryVolume over the same directory
#ifndef VELQARA_TESTS_PLATFORM_DEVICES_VOLUME_FIXTURE_H_
#define VELQARA_TESTS_PLATFORM_DEVICES_VOLUME_FIXTURE_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/directory_volume.h"

namespace velqara_test {

class ScopedVolume {
 public:
  ScopedVolume();
  ~ScopedVolume();
  ScopedVolume(const ScopedVolume&) = delete;
  ScopedVolume& operator=(const ScopedVolume&) = delete;

  velqara::DirectoryVolume& volume() { return *volume_; }
  const std::string& root() const { return root_; }

  // Makes each directory of the path's parents (as the writer does), then
  // creates the file with `bytes`; false when a step fails.
  bool Write(const std::string& path, const std::vector<uint8_t>& bytes);
  // The content of a file read through the volume; empty when it does not
  // open.
  std::vector<uint8_t> Read(const std::string& path);
  // The bytes of a volume file as the host keeps them, and their
  // replacement, past the volume: what a file goes through while the
  // printer is off (the record of the files left open stays as it was).
  // Paths as the volume takes them; empty, or false, when the host file
  // cannot be read or written.
  std::vector<uint8_t> ReadHost(const std::string& path) const;
  bool WriteHost(const std::string& path, const std::vector<uint8_t>& bytes) const;
  // Drops the installed volume and installs a new one over the same
  // directory, as after a restart.
  void Restart();

 private:
  std::string root_;
  std::unique_ptr<velqara::DirectoryVolume> volume_;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_PLATFORM_DEVICES_VOLUME_FIXTURE_H_
