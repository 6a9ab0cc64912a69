// One loaded copy of the firmware module: its own globals, its own handlers.
#pragma once

#include <string>

#include "host_mcu.h"

namespace rfkit::sim {

class FirmwareImage {
 public:
  // Loads a private copy of the module at `path` (default: the one built
  // with this simulator, or $RFKIT_BOARD_MODULE).
  explicit FirmwareImage(const std::string& path = defaultPath());
  ~FirmwareImage();
  FirmwareImage(const FirmwareImage&) = delete;
  FirmwareImage& operator=(const FirmwareImage&) = delete;

  const HostVectors* vectors() const { return vectors_; }
  // Runs the firmware's main on the calling thread until the board stops.
  int run(HostMcu* mcu) const { return run_(mcu); }

  static std::string defaultPath();

 private:
  int fd_ = -1;
  void* handle_ = nullptr;
  const HostVectors* vectors_ = nullptr;
  int (*run_)(HostMcu*) = nullptr;
};

}  // namespace rfkit::sim
