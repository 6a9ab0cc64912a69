// One loaded copy of the firmware module: its own globals, its own handlers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "firmware/app/user_params.h"
#include "host_mcu.h"

namespace rfkit::sim {

class FirmwareImage {
 public:
  // A question the module answers about its firmware's state.
  using WorkQuery = unsigned (*)();
  // Loads a private copy of the module at `path` (default: the one built
  // with this simulator, or $RFKIT_BOARD_MODULE) from a file of its own,
  // <private folder>/<label>.<n>/<module file name>, which a debugger reads
  // (tools/gdb/rfkit.py tells boards apart by it).
  explicit FirmwareImage(const std::string& path = defaultPath(), const std::string& label = {});
  ~FirmwareImage();
  FirmwareImage(const FirmwareImage&) = delete;
  FirmwareImage& operator=(const FirmwareImage&) = delete;

  const HostVectors* vectors() const { return vectors_; }
  // Runs the firmware's main on the calling thread until the board stops.
  int run(HostMcu* mcu) const { return run_(mcu); }

  // The record this firmware falls back to, and the CRC it stamps on a
  // stored record (bytes before checkSum). Throw for a module without them.
  userParams_ts defaultSettings() const;
  std::uint8_t settingsCrc(const userParams_ts& rec) const;
  // Work the firmware still has in hand (posted events, armed one-shot
  // timers, a key event); 0 when none, -1 for a module that cannot say.
  int pendingWork() const { return pendingWork_ ? static_cast<int>(pendingWork_()) : -1; }
  // The module's own check of its events (nullptr for a module without one).
  WorkQuery eventsInHand() const { return eventsInHand_; }

  static std::string defaultPath();
  // The variant modules built beside it: "capture" (TIM2 CH3 capture on
  // PB10 at start-up) and "uart3" (UART3 bridge console); empty otherwise.
  static std::string variantPath(const std::string& variant);

  // Keep the copies of released boards loaded and hand them out again with
  // their globals as freshly loaded (for processes that boot boards by the
  // thousand, e.g. fuzzing: a coverage-instrumented module must not be
  // unloaded, and loading costs more than resetting).
  static void setReuse(bool on);

  // The copy's writable memory: every firmware global (data and bss) and the
  // port's, for snapshots of a world. The sanitizer's redzones between
  // globals lie in it: copy it with rawCopy (sim/world/raw_copy.h).
  struct Span {
    char* at;
    std::size_t size;
  };
  const std::vector<Span>& globals() const { return globals_; }

 private:
  void load(const std::string& path, const std::string& label);

  bool pooled_ = false;
  std::string path_;
  std::string copyPath_;  // the file this copy was loaded from
  void* handle_ = nullptr;
  const HostVectors* vectors_ = nullptr;
  int (*run_)(HostMcu*) = nullptr;
  std::vector<Span> globals_;
  void (*defaultSettings_)(userParams_ts*) = nullptr;
  unsigned char (*settingsCrc_)(const unsigned char*, unsigned) = nullptr;
  WorkQuery pendingWork_ = nullptr;
  WorkQuery eventsInHand_ = nullptr;
};

}  // namespace rfkit::sim
