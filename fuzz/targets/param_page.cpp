// Any 2 KB in the parameter page at boot. The board must come up and tune
// either the stored record (when the firmware takes it) or the defaults,
// never a mix of the two.
#include <algorithm>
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

}  // namespace
}  // namespace rfkit::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rfkit::fuzz;
  setUpProcess();
  static const userParams_ts defaults = rfkit::sim::defaultSettings();

  FuzzInput in(data, size);
  std::vector<std::uint8_t> page = in.bytes(rfkit::sim::FlashMemory::kPageSize);
  page.resize(rfkit::sim::FlashMemory::kPageSize, 0xFF);
  auto flash = std::make_shared<rfkit::sim::FlashMemory>();
  flash->load(FLASH_APP1_PARAMS_ADDR, page);
  userParams_ts stored;
  std::memcpy(&stored, page.data(), sizeof stored);

  World world;
  Board& b = world.addBoard("A", flash);
  world.runUntil([&] { return b.serialText().find("rf init OK") != std::string::npos; },
                 400 * kMilli);
  world.run(20 * kMilli);
  checkBoard(world, b);

  const std::string log = b.serialText();
  if (log.find("rf init OK") == std::string::npos) finding(b, "no radio after boot: " + log);
  if (log.find("out of band") == std::string::npos) {
    const double carrier = b.radio().terms().carrierHz;
    const auto fromStored = carrierOf(stored);
    const bool storedUsed = fromStored && std::abs(carrier - *fromStored) < 1.0;
    const bool defaultsUsed = std::abs(carrier - *carrierOf(defaults)) < 1.0;
    if (!storedUsed && !defaultsUsed)
      finding(b, "tunes " + std::to_string(carrier) + " Hz: neither the record nor the defaults");
  }
  if (flash->read(FLASH_APP1_PARAMS_ADDR, rfkit::sim::FlashMemory::kPageSize) != page)
    finding(b, "the parameter page changed at boot");
  return 0;
}
