// Any 2 KB in the parameter page at boot. The board must come up and tune
// either the stored record (when the firmware takes it) or the defaults,
// never a mix of the two.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness/fuzz_board.h"
#include "fuzz/harness/fuzz_input.h"
#include "rf_tables.h"

namespace rfkit::fuzz {
namespace {

// The carrier a record asks for, when its band index is one the tables have.
std::optional<std::uint32_t> carrierOf(const userParams_ts& rec) {
  if (rec.chipType >= RF_DEVICE_TYPE_COUNT) return std::nullopt;
  return SET_RF_FREQ_HZ(rfBaseFreqList[rec.chipType], rec.rfChannel, rec.channelStep);
}

// A board saved at power-on, before its firmware ran a single instruction:
// the page is written after each restore, so every input boots on its own
// page without loading the firmware again.
struct Rig {
  World world;
  std::shared_ptr<sim::FlashMemory> flash = std::make_shared<sim::FlashMemory>();
  Board* b = nullptr;
  sim::Snapshot poweredOn;
  Rig() {
    setUpProcess();
    b = &world.addBoard("A", flash);
    poweredOn = world.snapshot();
  }
};

}  // namespace
}  // namespace rfkit::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rfkit::fuzz;
  static Rig rig;
  static const userParams_ts defaults = rfkit::sim::defaultSettings();

  FuzzInput in(data, size);
  std::vector<std::uint8_t> page = in.bytes(rfkit::sim::FlashMemory::kPageSize);
  page.resize(rfkit::sim::FlashMemory::kPageSize, 0xFF);
  userParams_ts stored;
  std::memcpy(&stored, page.data(), sizeof stored);

  World& world = rig.world;
  Board& b = *rig.b;
  world.restore(rig.poweredOn);
  const auto& flash = rig.flash;
  flash->load(FLASH_APP1_PARAMS_ADDR, page);
  world.runUntil([&] { return b.serialText().find("rf init OK") != std::string::npos; },
                 400 * kMilli);
  // The record's other consequences: the first page drawn with its values,
  // anything the firmware defers (a save would show as an armed timer).
  if (fixedWindows()) {
    world.run(20 * kMilli);
  } else {
    runUntilRest(world, b, 20 * kMilli + 1 * kSecond, {}, 1 * kMilli);
  }
  checkBoard(world, b);
  recordInput(world, b, 0, 0);

  const std::string log = b.serialText();
  if (log.find("rf init OK") == std::string::npos) finding(b, "no radio after boot: " + log);
  if (log.find("out of band") == std::string::npos) {
    const double carrier = b.radio().terms().carrierHz;
    const auto fromStored = carrierOf(stored);
    const bool storedUsed = fromStored && std::abs(carrier - *fromStored) < 1.0;
    const bool defaultsUsed = std::abs(carrier - *carrierOf(defaults)) < 1.0;
    if (std::getenv("RFKIT_FUZZ_VERBOSE"))
      std::printf("tunes %.0f Hz: %s\n", carrier,
                  storedUsed && !defaultsUsed   ? "the record"
                  : defaultsUsed && !storedUsed ? "the defaults"
                                                : "the record, the same as the defaults");
    if (!storedUsed && !defaultsUsed)
      finding(b, "tunes " + std::to_string(carrier) + " Hz: neither the record nor the defaults");
  }
  if (flash->read(FLASH_APP1_PARAMS_ADDR, rfkit::sim::FlashMemory::kPageSize) != page)
    finding(b, "the parameter page changed at boot");
  return 0;
}
