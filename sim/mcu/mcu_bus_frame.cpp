// Simulated STM32F103. The two-wire frame operation: the pin writes of the
// driver's bit loop at their board times, handed to the part on the bus as
// bytes unless something watches the pins.
#include <algorithm>

#include "sim/mcu/costs.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

namespace {

// A frame's pin writes: 3 for the start (clock up, data up, data down), 35 a
// byte (per bit: clock down, data, clock up, clock down; then data down and
// the acknowledge clock up and down) and 3 for the stop (clock up, data down,
// data up).
constexpr int kStartWrites = 3;
constexpr int kByteWrites = 35;
constexpr int kStopWrites = 3;
constexpr int kBitWrites = 4;
constexpr int kAckLow = 32;    // data down before the acknowledge clock
constexpr int kAckRise = 33;   // its rising edge: the byte is complete
constexpr int kStartEdge = 2;  // the start's data fall

constexpr int frameWrites(int count) {
  return kStartWrites + count * kByteWrites + kStopWrites;
}

struct FrameWrite {
  bool clock;  // the clock pin (else the data pin)
  bool level;
};

// Write i (0-based) of a frame of `count` bytes.
FrameWrite frameWrite(const std::uint8_t* bytes, int count, int i) {
  if (i < kStartWrites) return i == 0 ? FrameWrite{true, true} : FrameWrite{false, i == 1};
  i -= kStartWrites;
  if (i >= count * kByteWrites) {
    i -= count * kByteWrites;
    return i == 0 ? FrameWrite{true, true} : FrameWrite{false, i == 2};
  }
  const int k = i % kByteWrites;
  if (k >= kAckLow)
    return k == kAckLow ? FrameWrite{false, false} : FrameWrite{true, k == kAckRise};
  switch (k % kBitWrites) {
    case 0:
      return {true, false};
    case 1:
      return {false, ((bytes[i / kByteWrites] << (k / kBitWrites)) & 0x80) != 0};
    case 2:
      return {true, true};
    default:
      return {true, false};
  }
}

// Clock and data levels after write `last`, from a bus idling high.
void frameLevels(const std::uint8_t* bytes, int count, int last, bool& clock, bool& data) {
  bool clockFound = false, dataFound = false;
  clock = data = true;
  for (int i = last; i >= 0 && !(clockFound && dataFound); --i) {
    const FrameWrite w = frameWrite(bytes, count, i);
    if (w.clock && !clockFound) {
      clock = w.level;
      clockFound = true;
    } else if (!w.clock && !dataFound) {
      data = w.level;
      dataFound = true;
    }
  }
}

// Clock rises of the byte slot in progress after write `last` (start seen),
// and the bits they sampled.
void frameBits(const std::uint8_t* bytes, int count, int last, int& bits, std::uint8_t& shift) {
  bits = 0;
  shift = 0;
  const int i = last - kStartWrites;
  if (i < 0) return;
  if (i >= count * kByteWrites) {
    bits = 1;  // the stop's clock rise counts as a bit until the data rises
    return;
  }
  const int k = i % kByteWrites;
  if (k >= kAckRise) return;  // the byte is out
  bits = std::min(8, k >= 2 ? (k - 2) / kBitWrites + 1 : 0);
  if (bits > 0) shift = static_cast<std::uint8_t>(bytes[i / kByteWrites] >> (8 - bits));
}

}  // namespace

bool Mcu::frameGoesWhole(int port, std::uint16_t clock, std::uint16_t data, BusFrameSink*& sink) {
  FrameRouteCache& c = frameRoute_;
  if (c.port != port || c.clock != clock || c.data != data) {
    c.whole = frameRoute(port, clock, data, c.sink);
    c.port = port;
    c.clock = clock;
    c.data = data;
  }
  sink = c.sink;
  // The sink may want edges now and whole frames later (its timing checks).
  return c.whole && (sink == nullptr || sink->takesWholeFrames());
}

bool Mcu::frameRoute(int port, std::uint16_t clock, std::uint16_t data, BusFrameSink*& sink) const {
  sink = nullptr;
  const GpioPort& g = gpio_[port];
  const auto bus = static_cast<std::uint16_t>(clock | data);
  // A probe or capture sees every edge; a timeline or a held pin goes the long way.
  if (watchAll_ || (g.recorded & bus) != 0 || (g.held & bus) != 0) return false;
  // One pin each (a power of two), two different pins.
  if (clock == data || clock == 0 || data == 0 || (clock & (clock - 1)) != 0 ||
      (data & (data - 1)) != 0)
    return false;
  if ((g.outputs & bus) != bus) return false;
  const auto& clockListeners = pins_[port][__builtin_ctz(clock)].listeners;
  const auto& dataListeners = pins_[port][__builtin_ctz(data)].listeners;
  if (clockListeners.empty() && dataListeners.empty()) return true;
  if (clockListeners.size() != 1 || dataListeners.size() != 1 ||
      clockListeners[0] != dataListeners[0])
    return false;
  sink = clockListeners[0]->frameSink();
  return sink != nullptr;
}

void Mcu::gpioTwoWireFrame(int port, std::uint16_t clockPin, std::uint16_t dataPin,
                           const std::uint8_t* bytes, std::uint8_t count) {
  const int total = frameWrites(count);
  int done = 0;
  BusFrameSink* sink = nullptr;
  charge(cost::kBusFrameCode);
  // Whole only from an idle bus: then the writes make exactly the edges the
  // sink's decoder expects.
  const auto bus = static_cast<std::uint16_t>(clockPin | dataPin);
  if ((gpio_[port].odr & bus) == bus && frameGoesWhole(port, clockPin, dataPin, sink))
    done = wholeFrame(port, clockPin, dataPin, bytes, count, sink);
  for (int i = done; i < total; ++i) {
    const FrameWrite w = frameWrite(bytes, count, i);
    // The pacing comes before each write, as on the board.
    charge(cost::kBusPinWrite - cost::kGpioAccess);
    gpioWrite(port, w.clock ? clockPin : dataPin, w.level);
  }
}

int Mcu::wholeFrame(int port, std::uint16_t clock, std::uint16_t data, const std::uint8_t* bytes,
                    int count, BusFrameSink* sink) {
  constexpr Nanos kWrite = cost::kBusPinWrite;
  const int total = frameWrites(count);
  const int stopEdge = total - 1;
  const auto bus = static_cast<std::uint16_t>(clock | data);
  GpioPort& g = gpio_[port];
  int next = 0;  // the next write
  while (next < total) {
    // The writes up to the first that reaches the next due time need no
    // boundary: nothing of theirs moves an event.
    const Nanos base = now_;
    int last = total - 1;
    if (nextDue_ <= base + kWrite * static_cast<Nanos>(total - next)) {
      const Nanos steps = nextDue_ > base ? (nextDue_ - base + kWrite - 1) / kWrite : 1;
      last = std::min(total - 1, next + static_cast<int>(steps) - 1);
    }
    const auto at = [&](int write) { return base + kWrite * static_cast<Nanos>(write - next + 1); };
    if (sink != nullptr) {
      if (next <= kStartEdge && kStartEdge <= last) sink->frameStart(at(kStartEdge));
      for (int j = 0; j < count; ++j) {
        const int ack = kStartWrites + j * kByteWrites + kAckRise;
        if (ack > last) break;
        if (ack >= next) sink->frameByte(bytes[j], at(ack));
      }
      if (stopEdge <= last) sink->frameStop(at(stopEdge));
    }
    bool clockLevel = true, dataLevel = true;
    if (last != total - 1) frameLevels(bytes, count, last, clockLevel, dataLevel);
    const auto levels =
        static_cast<std::uint16_t>((clockLevel ? clock : 0u) | (dataLevel ? data : 0u));
    g.odr = static_cast<std::uint16_t>((g.odr & ~bus) | levels);
    pinWrites_ += static_cast<std::uint64_t>(last - next + 1);
    now_ = at(last);
    pollKey_ = -1;
    if (!inHandler()) effect();
    next = last + 1;
    boundary();
    if (next == total) break;
    // An interrupt, or the world while the board was parked, may have
    // changed who watches the pins, or a handler the bus pins themselves:
    // then the rest goes pin by pin, the sink told where its byte stands.
    const auto moved = static_cast<std::uint16_t>((g.odr ^ levels) & bus);
    BusFrameSink* current = nullptr;
    if (moved == 0 && frameGoesWhole(port, clock, data, current) && current == sink) continue;
    if (sink != nullptr && next > kStartEdge) {
      int bits = 0;
      std::uint8_t shift = 0;
      frameBits(bytes, count, next - 1, bits, shift);
      sink->frameToEdges(clockLevel, dataLevel, bits, shift);
    }
    // What a handler wrote to the bus pins reaches the listeners now.
    const auto changed = static_cast<std::uint16_t>(moved & g.outputs & g.notify);
    if (changed != 0) outputsChanged(port, changed, static_cast<std::uint16_t>(g.odr ^ moved));
    return next;
  }
  ++wholeFrames_;
  return total;
}

}  // namespace rfkit::sim
