// Serial bytes into UART1 of an idle board, in chunks with any gap between
// them. Every frame the board then puts on the air must be bytes of the
// stream exactly as sent, starting where a chunk started: frames may merge
// or be cut to the longest packet, never change.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/harness/fuzz_board.h"
#include "fuzz/harness/fuzz_input.h"

namespace rfkit::fuzz {
namespace {

constexpr Nanos kCharTime = 87 * kMicro;  // 10 bits at 115200 baud
constexpr Nanos kBudget = 300 * kMilli;

bool radioBusy(Board& b) {
  return b.radio().state() == sim::Pan312xModel::State::Tx;
}

}  // namespace
}  // namespace rfkit::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rfkit::fuzz;
  static OneBoardRig rig;
  World& world = rig.world;
  Board& a = *rig.board;
  world.air().clearFrames();
  const std::size_t serialFrom = a.serialLog().size();

  FuzzInput in(data, size);
  std::vector<std::uint8_t> stream;
  std::vector<std::size_t> starts;
  Nanos spent = 0;
  while (!in.empty() && spent < kBudget) {
    // Gap before the chunk: 0 .. ~65 ms, fine-grained near one character time.
    const int g = in.u8();
    const Nanos gap = static_cast<Nanos>(g) * static_cast<Nanos>(g) * kMicro;
    const std::size_t len = in.u8() + (in.u8() & 1u) * 256u;  // up to 511 bytes
    const std::vector<std::uint8_t> chunk = in.bytes(len);
    if (chunk.empty()) break;
    world.run(gap);
    starts.push_back(stream.size());
    stream.insert(stream.end(), chunk.begin(), chunk.end());
    a.sendSerial(chunk);
    const Nanos t = gap + static_cast<Nanos>(chunk.size()) * kCharTime;
    world.run(static_cast<Nanos>(chunk.size()) * kCharTime);
    spent += t;
  }
  // Let the last frame and any frame waiting behind a transmission go out.
  for (int i = 0; i < 3; ++i) {
    world.run(5 * kMilli);
    world.runUntil([&] { return !radioBusy(a); }, 500 * kMilli, 100 * kMicro);
  }

  std::size_t from = 0, checked = 0;
  for (const auto& f : world.air().frames()) {
    if (f->fromBoard != a.index() || f->payload.empty()) continue;
    bool found = false;
    for (std::size_t s : starts) {
      if (s < from) continue;
      if (s + f->payload.size() <= stream.size() &&
          std::equal(f->payload.begin(), f->payload.end(), stream.begin() + s)) {
        from = s + f->payload.size();
        found = true;
        ++checked;
        break;
      }
    }
    if (!found) {
      // Name the closest chunk: where the frame starts to differ from it.
      std::size_t best = 0, bestStart = 0;
      for (std::size_t s : starts) {
        std::size_t n = 0;
        while (n < f->payload.size() && s + n < stream.size() && f->payload[n] == stream[s + n])
          ++n;
        if (n >= best) best = n, bestStart = s;
      }
      std::fprintf(stderr, "serial output of this input:\n%s\n", a.serialText(serialFrom).c_str());
      for (const auto& g : world.air().frames())
        std::fprintf(stderr, "air: %s\n", rfkit::sim::AirChannel::describe(*g).c_str());
      finding(a, "air frame of " + std::to_string(f->payload.size()) +
                     " bytes is not what came in on UART1: it follows the bytes from offset " +
                     std::to_string(bestStart) + " for " + std::to_string(best) + " bytes");
    }
  }
  if (std::getenv("RFKIT_FUZZ_VERBOSE"))
    std::printf("%zu bytes in, %zu frames on the air checked\n", stream.size(), checked);
  checkBoard(world, a);
  return 0;
}
