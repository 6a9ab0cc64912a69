#include "fuzz/harness/serial_frames.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/harness/fuzz_input.h"

namespace rfkit::fuzz {
namespace {

constexpr Nanos kCharTime = 87 * kMicro;  // 10 bits at 115200 baud
constexpr Nanos kBudget = 300 * kMilli;
// Longer than the loop can be held (a page draw) before a waiting serial
// frame is sent.
constexpr Nanos kDrainQuiet = 300 * kMilli;

struct Stream {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> starts;
  std::size_t from = 0;  // frames come out in order: the next starts here or later
};

bool radioBusy(Board& b) {
  return b.radio().state() == sim::Pan312xModel::State::Tx;
}

// Where in `s` the frame's payload sits, at a chunk start not before s.from.
std::optional<std::size_t> place(const Stream& s, const std::vector<std::uint8_t>& payload) {
  for (std::size_t at : s.starts) {
    if (at < s.from || at + payload.size() > s.bytes.size()) continue;
    if (std::equal(payload.begin(), payload.end(), s.bytes.begin() + static_cast<long>(at)))
      return at;
  }
  return std::nullopt;
}

// How far the payload follows the closest chunk start of `s`.
std::pair<std::size_t, std::size_t> closest(const Stream& s,
                                            const std::vector<std::uint8_t>& payload) {
  std::size_t best = 0, bestStart = 0;
  for (std::size_t at : s.starts) {
    std::size_t n = 0;
    while (n < payload.size() && at + n < s.bytes.size() && payload[n] == s.bytes[at + n]) ++n;
    if (n >= best) best = n, bestStart = at;
  }
  return {bestStart, best};
}

}  // namespace

void feedSerialFrames(World& world, Board& a, const std::uint8_t* data, std::size_t size,
                      SerialPorts ports) {
  world.air().clearFrames();
  const std::size_t serialFrom = a.serialLog().size();
  const char* names[] = {"UART1", "UART3"};
  std::array<Stream, 2> streams;

  FuzzInput in(data, size);
  Nanos spent = 0;
  while (!in.empty() && spent < kBudget) {
    // Gap before the chunk: 0 .. ~65 ms, fine-grained near one character time.
    const int g = in.u8();
    const Nanos gap = static_cast<Nanos>(g) * static_cast<Nanos>(g) * kMicro;
    const std::size_t low = in.u8();
    const std::uint8_t flags = in.u8();
    const std::size_t len = low + (flags & 1u) * 256u;  // up to 511 bytes
    const int port = ports == SerialPorts::Uart1 || (flags & 2u) != 0 ? 0 : 1;
    const std::vector<std::uint8_t> chunk = in.bytes(len);
    if (chunk.empty()) break;
    world.run(gap);
    Stream& s = streams[port];
    s.starts.push_back(s.bytes.size());
    s.bytes.insert(s.bytes.end(), chunk.begin(), chunk.end());
    if (port == 0) {
      a.sendSerial(chunk);
    } else {
      a.sendSerial3(chunk);
    }
    world.run(static_cast<Nanos>(chunk.size()) * kCharTime);
    spent += gap + static_cast<Nanos>(chunk.size()) * kCharTime;
  }
  // Let the last frame and every frame waiting behind a transmission go
  // out: once the radio has been quiet for a while. A frame left for later
  // would land among the next input's frames, out of their order.
  Nanos quietSince = world.now();
  world.runUntil(
      [&] {
        if (radioBusy(a)) quietSince = world.now();
        return world.now() - quietSince >= kDrainQuiet;
      },
      3 * kSecond, 100 * kMicro);

  std::size_t checked = 0;
  for (const auto& f : world.air().frames()) {
    if (f->fromBoard != a.index() || f->payload.empty()) continue;
    bool found = false;
    for (Stream& s : streams) {
      if (const auto at = place(s, f->payload)) {
        s.from = *at + f->payload.size();
        found = true;
        ++checked;
        break;
      }
    }
    if (found) continue;
    std::fprintf(stderr, "serial output of this input:\n%s\n", a.serialText(serialFrom).c_str());
    for (const auto& g : world.air().frames())
      std::fprintf(stderr, "air: %s\n", sim::AirChannel::describe(*g).c_str());
    std::string where;
    for (int p = 0; p < 2; ++p) {
      if (streams[p].starts.empty()) continue;
      const auto [start, n] = closest(streams[p], f->payload);
      where += std::string(" ") + names[p] + " offset " + std::to_string(start) + " for " +
               std::to_string(n) + " bytes;";
    }
    finding(a, "air frame of " + std::to_string(f->payload.size()) +
                   " bytes is not what came in on the serial port: it follows" + where);
  }
  if (std::getenv("RFKIT_FUZZ_VERBOSE"))
    std::printf("%zu + %zu bytes in, %zu frames on the air checked\n", streams[0].bytes.size(),
                streams[1].bytes.size(), checked);
  checkBoard(world, a);
}

}  // namespace rfkit::fuzz
