// Frames on the air for one board: any length, any payload, good and bad
// CRC, any carrier offset and strength, any spacing (overlaps collide). The
// first byte picks the board: idle (answers), in the receive test, or in
// TXWA (takes them for answers).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/harness/fuzz_board.h"
#include "fuzz/harness/fuzz_input.h"

namespace rfkit::fuzz {
namespace {

constexpr Nanos kBudget = 300 * kMilli;
constexpr std::array<double, 8> kOffsetsHz = {0, 1e3, -1e3, 5e3, -5e3, 20e3, -50e3, 200e3};

enum Mode { kIdle, kReceiveTest, kTxwa, kModes };

struct Rig {
  World world;
  Board* b = nullptr;
  explicit Rig(Mode mode) {
    setUpProcess();
    b = &world.addBoard("A", quickFlash());
    world.run(1 * kSecond);
    if (mode == kReceiveTest) {
      sim::openModePage(world, *b, 1);
      sim::toggleItem(world, *b, 0);  // START
    } else if (mode == kTxwa) {
      sim::openModePage(world, *b, 0);
      sim::toggleItem(world, *b, 1);  // TXWA
    }
    checkBoard(world, *b);
  }
};

Rig& rig(Mode mode) {
  static std::array<std::unique_ptr<Rig>, kModes> rigs;
  if (!rigs[mode]) rigs[mode] = std::make_unique<Rig>(mode);
  return *rigs[mode];
}

}  // namespace
}  // namespace rfkit::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rfkit::fuzz;
  using rfkit::sim::AirChannel;
  FuzzInput in(data, size);
  Rig& r = rig(static_cast<Mode>(in.u8() % kModes));
  World& world = r.world;
  Board& b = *r.b;
  world.air().clearFrames();
  const std::size_t serialFrom = b.serialLog().size();

  const rfkit::sim::RadioTerms terms = b.radio().terms();
  Nanos start = world.now() + 1 * kMilli;
  Nanos end = start;
  while (!in.empty() && start < world.now() + kBudget) {
    const std::uint8_t gap = in.u8();
    const std::uint8_t flags = in.u8();
    const std::size_t len = in.u8();
    AirChannel::Injection inj;
    start += static_cast<Nanos>(gap) * 400 * kMicro;
    inj.start = start;
    inj.signal.carrierHz = terms.carrierHz + kOffsetsHz[(flags >> 1) & 7u];
    inj.signal.bitRate = terms.bitRate;
    inj.signal.modulation = terms.modulation;
    inj.signal.deviationHz = terms.txDeviationHz;
    inj.format = terms.rxFormat;
    inj.payload = in.bytes(len);
    inj.rssiDbm = -20.0 - 6.0 * (flags >> 4);
    inj.badCrc = (flags & 1u) != 0;
    inj.toBoard = b.index();
    const auto frame = world.air().inject(inj);
    end = std::max(end, frame->end);
  }
  world.runTo(end + 30 * kMilli);
  if (std::getenv("RFKIT_FUZZ_VERBOSE")) {
    int sent = 0;
    for (const auto& f : world.air().frames()) sent += f->fromBoard == b.index();
    std::printf("board sent %d frames; serial: %s\n", sent, b.serialText(serialFrom).c_str());
  }
  checkBoard(world, b);
  return 0;
}
