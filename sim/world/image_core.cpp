/*
 * Runs a board's ELF image on the emulated Cortex-M3 and answers the core's bus, interrupt and
 * exception queries from the board's MCU model. Parsed images are shared through one process-wide
 * cache keyed by path. Bus reads, writes and syncs go through guarded, which turns a BoardHalt
 * thrown by the model into a halt of the core. Once powerLost_ is set it is never cleared here, so
 * later runTo and guarded calls return at once. Faults the core reports are kept as issues tagged
 * "core".
 */
#include "sim/world/image_core.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace rfkit::sim {

namespace {

// Address of the Cortex-M Configuration and Control Register; kCcrStkalign is its STKALIGN bit.
constexpr std::uint32_t kCcr = 0xE000ED14;
constexpr std::uint32_t kCcrStkalign = 1u << 9;

}  // namespace

ImageCore::ImageCore(std::shared_ptr<const cortexm::ElfImage> image, Mcu& mcu, Nanos powerOn)
    : image_(std::move(image)), mcu_(mcu), core_((mcu.setImageMode(), *image_), *this, powerOn) {}

std::string ImageCore::imagePath(const std::string& variant) {
  const char* env = std::getenv("RFKIT_IMAGE_DIR");
  // An empty RFKIT_IMAGE_DIR counts as unset. For example, variant "capture" gives
  // <dir>/rfkit_app_capture.elf.
  const std::string dir = env != nullptr && *env != '\0' ? env : RFKIT_IMAGE_DIR;
  if (variant.empty()) return dir + "/rfkit_app.elf";
  return dir + "/rfkit_app_" + variant + ".elf";
}

std::shared_ptr<const cortexm::ElfImage> ImageCore::load(const std::string& path) {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<const cortexm::ElfImage>> cache;
  const std::lock_guard<std::mutex> hold(lock);
  // operator[] inserts an empty pointer for a new path, so the first caller parses while holding
  // the lock and later callers share that result. If parsing throws, the slot stays empty and the
  // next call tries again.
  auto& slot = cache[path];
  if (!slot) slot = std::make_shared<const cortexm::ElfImage>(path);
  return slot;
}

template <typename F>
auto ImageCore::guarded(F&& f) -> decltype(f()) {
  // The MCU stopped mid-operation: it is not touched again until power-up.
  if (powerLost_) return decltype(f())();
  try {
    return f();
  } catch (const BoardHalt&) {
    powerLost_ = true;
    core_.haltNow();
    return decltype(f())();
  }
}

void ImageCore::runTo(Nanos t) {
  if (powerLost_) return;
  // Other boards may have put frames on the air since the last slice.
  mcu_.rescheduleDevices();
  core_.runTo(t);
}

std::uint32_t ImageCore::read(std::uint32_t address, unsigned bytes) {
  return guarded([&] { return mcu_.busRead(address, bytes); });
}

void ImageCore::write(std::uint32_t address, std::uint32_t value, unsigned bytes) {
  guarded([&] { mcu_.busWrite(address, value, bytes); });
}

bool ImageCore::peek(std::uint32_t address, unsigned bytes, std::uint32_t& value) {
  // Addresses off the MCU's bus are reported as unreadable instead of being passed to the model.
  // Unlike read, this path is not guarded.
  if (!Mcu::onBus(address)) return false;
  value = mcu_.busPeek(address, bytes);
  return true;
}

void ImageCore::syncTo(Nanos t) {
  guarded([&] { mcu_.syncTo(t); });
}

Nanos ImageCore::nextEventTime() {
  return mcu_.nextEventTime();
}

bool ImageCore::stackAlignOnEntry() {
  // Read with busPeek, not through guarded, so this query cannot trip a halt.
  return (mcu_.busPeek(kCcr, 4) & kCcrStkalign) != 0;
}

void ImageCore::fault(Nanos t, const std::string& what) {
  issues_.push_back({t, "core", what});
}

}  // namespace rfkit::sim
