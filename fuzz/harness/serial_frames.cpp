#include "fuzz/harness/serial_frames.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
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
constexpr Nanos kDrainLimit = 3 * kSecond;
// How often the drain asks whether it is over: each ask stops the board,
// which costs host time but changes nothing it does.
constexpr Nanos kDrainStep = 1 * kMilli;

struct Stream {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> starts;
  std::size_t from = 0;  // frames come out in order: the next starts here or later
};

bool radioBusy(Board& b) {
  return b.radio().state() == sim::Pan312xModel::State::Tx;
}

// Chunk starts in `s`, not before s.from, where the frame's payload sits.
std::vector<std::size_t> places(const Stream& s, const std::vector<std::uint8_t>& payload) {
  std::vector<std::size_t> out;
  for (std::size_t at : s.starts) {
    if (at < s.from || at + payload.size() > s.bytes.size()) continue;
    if (std::equal(payload.begin(), payload.end(), s.bytes.begin() + static_cast<long>(at)))
      out.push_back(at);
  }
  return out;
}

using Frames = std::vector<const std::vector<std::uint8_t>*>;

// Gives every frame from `i` on a place in one of the streams, each stream's
// frames in order. The same bytes can come from either port (a run of FF
// into both), so a frame that fits both tries each; positions found not to
// work are remembered, which keeps the search linear in practice. Returns
// the first frame that has no place, or frames.size().
std::size_t attribute(const Frames& frames, std::size_t i, std::array<Stream, 2>& streams,
                      std::set<std::tuple<std::size_t, std::size_t, std::size_t>>& dead) {
  if (i == frames.size()) return i;
  const auto key = std::make_tuple(i, streams[0].from, streams[1].from);
  if (dead.count(key) != 0) return i;
  std::size_t furthest = i;
  for (Stream& s : streams) {
    const std::size_t from = s.from;
    for (std::size_t at : places(s, *frames[i])) {
      s.from = at + frames[i]->size();
      furthest = std::max(furthest, attribute(frames, i + 1, streams, dead));
      if (furthest == frames.size()) return furthest;
      s.from = from;
    }
  }
  dead.insert(key);
  return furthest;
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
  const Nanos from = a.now();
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
  // out: until the board is at rest (or, for comparison, until the radio
  // has been quiet for a while).
  if (fixedWindows()) {
    Nanos quietSince = world.now();
    world.runUntil(
        [&] {
          if (radioBusy(a)) quietSince = world.now();
          return world.now() - quietSince >= kDrainQuiet;
        },
        kDrainLimit, kDrainStep);
  } else {
    runUntilRest(world, a, kDrainLimit, {}, kDrainStep);
  }
  recordInput(world, a, from, serialFrom);

  Frames frames;
  for (const auto& f : world.air().frames()) {
    if (f->fromBoard == a.index() && !f->payload.empty()) frames.push_back(&f->payload);
  }
  std::set<std::tuple<std::size_t, std::size_t, std::size_t>> dead;
  const std::size_t checked = attribute(frames, 0, streams, dead);
  if (checked < frames.size()) {
    const std::vector<std::uint8_t>& payload = *frames[checked];
    std::fprintf(stderr, "serial output of this input:\n%s\n", a.serialText(serialFrom).c_str());
    for (const auto& g : world.air().frames())
      std::fprintf(stderr, "air: %s\n", sim::AirChannel::describe(*g).c_str());
    std::string where;
    for (int p = 0; p < 2; ++p) {
      if (streams[p].starts.empty()) continue;
      const auto [start, n] = closest(streams[p], payload);
      where += std::string(" ") + names[p] + " offset " + std::to_string(start) + " for " +
               std::to_string(n) + " bytes;";
    }
    finding(a, "air frame of " + std::to_string(payload.size()) +
                   " bytes is not what came in on the serial port: it follows" + where);
  }
  if (std::getenv("RFKIT_FUZZ_VERBOSE"))
    std::printf("%zu + %zu bytes in, %zu frames on the air checked\n", streams[0].bytes.size(),
                streams[1].bytes.size(), checked);
  checkBoard(world, a);
}

}  // namespace rfkit::fuzz
