// The radio chip's replies on SPI replaced at any byte: single garbage bytes,
// a line stuck at one value from some command on (stuck busy, no chip), or a
// run of bytes from the input (wrong lengths, wrong status). The board boots
// with them, then sends a serial frame and hears a packet. It must keep its
// loop running (or halt on purpose when the chip does not answer at all),
// and the MCU and LCD models stay clean; the chip model may object to what
// the firmware does after being lied to, so its violations do not count.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/harness/fuzz_board.h"
#include "fuzz/harness/fuzz_input.h"

namespace rfkit::fuzz {
namespace {

struct Edit {
  std::uint32_t at;
  std::uint8_t kind;
  std::uint8_t value;
  std::vector<std::uint8_t> run;
};

// Sits between SPI1 and the chip model and rewrites what comes back.
class LyingChip : public rfkit::sim::Device {
 public:
  explicit LyingChip(Board& board) : board_(board) {}
  // A new set of lies, counted from the next byte on.
  void reset(std::vector<Edit> edits) {
    edits_ = std::move(edits);
    count_ = 0;
    stuck_.reset();
  }
  std::uint8_t spiExchange(std::uint8_t mosi, Nanos t) override {
    std::uint8_t miso = board_.radio().spiExchange(mosi, t);
    const std::uint32_t n = count_++;
    if (stuck_) return *stuck_;
    for (const Edit& e : edits_) {
      if (n < e.at) continue;
      switch (e.kind % 4) {
        case 0:
          if (n == e.at) miso = e.value;
          break;
        case 1:
          if (n == e.at) stuck_ = e.value;
          break;
        case 2:
          if (n - e.at < 8) miso ^= e.value;
          break;
        case 3:
          if (n - e.at < e.run.size()) miso = e.run[n - e.at];
          break;
      }
    }
    return stuck_ ? *stuck_ : miso;
  }

 private:
  Board& board_;
  std::vector<Edit> edits_;
  std::uint32_t count_ = 0;
  std::optional<std::uint8_t> stuck_;
};

// A board saved at power-on, before its firmware sent the chip a byte: the
// lies start with the first byte of the bring-up, so every input boots
// from there without loading the firmware again.
struct Rig {
  World world;
  std::unique_ptr<LyingChip> chip;
  Board* b = nullptr;
  sim::Snapshot poweredOn;
  Rig() {
    setUpProcess();
    world.addWiring([this](Board& board, sim::Mcu& mcu) {
      chip = std::make_unique<LyingChip>(board);
      mcu.attachSpi(chip.get());
    });
    b = &world.addBoard("A");
    poweredOn = world.snapshot();
  }
};

}  // namespace
}  // namespace rfkit::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rfkit::fuzz;
  static Rig rig;
  FuzzInput in(data, size);
  std::vector<Edit> edits;
  while (!in.empty() && edits.size() < 16) {
    Edit e;
    e.at = in.u16() * 2u;  // the whole bring-up is under 2000 bytes
    e.kind = in.u8();
    e.value = in.u8();
    if (e.kind % 4 == 3) e.run = in.bytes(in.u8() % 32);
    edits.push_back(std::move(e));
  }

  World& world = rig.world;
  Board& b = *rig.b;
  world.restore(rig.poweredOn);
  rig.chip->reset(std::move(edits));
  world.run(400 * kMilli);
  b.sendSerial("ping");
  world.run(150 * kMilli);
  rfkit::sim::AirChannel::Injection inj;
  const auto terms = b.radio().terms();
  inj.start = world.now() + 1 * kMilli;
  inj.signal.carrierHz = terms.carrierHz;
  inj.signal.bitRate = terms.bitRate ? terms.bitRate : 10000;
  inj.signal.modulation = terms.modulation;
  inj.signal.deviationHz = terms.txDeviationHz;
  inj.format = terms.rxFormat;
  const char text[] = "00001-hello.";
  inj.payload.assign(text, text + 12);
  inj.toBoard = b.index();
  world.air().inject(inj);
  world.run(150 * kMilli);
  if (std::getenv("RFKIT_FUZZ_VERBOSE")) std::printf("UART1: %s\n", b.serialText().c_str());
  CheckOptions options;
  options.radioViolations = false;
  checkBoard(world, b, options);
  return 0;
}
