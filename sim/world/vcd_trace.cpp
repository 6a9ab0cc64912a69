#include "sim/world/vcd_trace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace rfkit::sim {

namespace {

// Pins wired to something on the board: keys, sense input, LEDs, buzzer,
// the radio (chip select, SPI1, reset, IRQ, module IO lines), the LCD's
// control, reset, clock and data, UART1 and UART3.
struct WiredPin {
  Port port;
  int pin;
};
constexpr WiredPin kWiredPins[] = {
    {PA, 0},  {PA, 1},  {PA, 2},  {PA, 3},  {PA, 4}, {PA, 5}, {PA, 6}, {PA, 7}, {PA, 9},
    {PA, 10}, {PA, 12}, {PB, 0},  {PB, 1},  {PB, 4}, {PB, 5}, {PB, 6}, {PB, 7}, {PB, 10},
    {PB, 11}, {PB, 12}, {PB, 14}, {PB, 15}, {PC, 3}, {PC, 5}, {PC, 6}, {PC, 7},
};

// Changes older than this behind the newest report are put in the file.
constexpr Nanos kReorderWindow = 20 * kMilli;

constexpr std::uint32_t kMaprSpi1Remap = 0x1;
constexpr std::uint16_t kCr1Cpha = 0x0001;
constexpr std::uint16_t kCr1Cpol = 0x0002;
constexpr std::uint16_t kCr1LsbFirst = 0x0080;
constexpr std::uint8_t kModeAlternate = 0x18;  // AF push-pull or open-drain

int wireOf(Port port, int pin) {
  return static_cast<int>(port) * 16 + pin;
}

char idOf(int wire) {
  return static_cast<char>('A' + wire);  // no '$' or '#', which start keywords and times
}

std::string nameOf(int wire) {
  return std::string("P") + static_cast<char>('A' + wire / 16) + std::to_string(wire % 16);
}

struct SpiPins {
  int sck, miso, mosi;
};

SpiPins spi1Pins(std::uint32_t mapr) {
  if (mapr & kMaprSpi1Remap) return {wireOf(PB, 3), wireOf(PB, 4), wireOf(PB, 5)};
  return {wireOf(PA, 5), wireOf(PA, 6), wireOf(PA, 7)};
}

}  // namespace

VcdTrace::VcdTrace(const std::string& path, const std::string& scope, Nanos start)
    : path_(path),
      scope_(scope),
      out_(path, std::ios::binary | std::ios::trunc),
      body_(std::tmpfile(), &std::fclose),
      start_(start),
      latest_(start),
      written_(start) {
  if (!out_) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  if (!body_) throw std::runtime_error("no temporary file for the trace body");
  for (const auto& p : kWiredPins) used_[wireOf(p.port, p.pin)] = true;
}

VcdTrace::~VcdTrace() {
  try {
    if (!closed_) close(std::max(latest_, written_));
  } catch (const std::exception&) {
    // A destructor has nobody to tell about a full disk; close() does.
  }
}

std::size_t VcdTrace::wires() const {
  return static_cast<std::size_t>(std::count(used_.begin(), used_.end(), true));
}

void VcdTrace::attach(Mcu& mcu) {
  mcu_ = &mcu;
  const Nanos t = mcu.now();
  for (int w = 0; w < kWires; ++w) {
    const auto port = static_cast<Port>(w / 16);
    if (!spiDriven(port, w % 16)) add(w, mcu.pinLevel(port, w % 16), t, true);
  }
  mcu.setProbe(this);
}

void VcdTrace::detach(Nanos t) {
  if (mcu_ != nullptr) mcu_->setProbe(nullptr);
  mcu_ = nullptr;
  for (int w = 0; w < kWires; ++w) add(w, false, t, true);
  // A power-up right after may start its clock a little earlier.
  floor_ = std::max(floor_, t);
}

bool VcdTrace::spiDriven(Port port, int pin) const {
  if (mcu_ == nullptr || (mcu_->pinMode(port, pin) & kModeAlternate) != kModeAlternate) {
    return false;
  }
  const SpiPins s = spi1Pins(mcu_->afioMapr());
  const int w = wireOf(port, pin);
  return w == s.sck || w == s.miso || w == s.mosi;
}

void VcdTrace::pinChanged(Port port, int pin, bool level, Nanos t) {
  // SPI1 drives its own pins in alternate-function mode: ODR does not show.
  if (port >= kPorts || spiDriven(port, pin)) return;
  add(wireOf(port, pin), level, t);
}

void VcdTrace::spiByte(std::uint8_t mosi, std::uint8_t miso, Nanos start, Nanos end,
                       std::uint16_t cr1) {
  if (mcu_ == nullptr || end <= start) return;
  const SpiPins s = spi1Pins(mcu_->afioMapr());
  const bool idle = (cr1 & kCr1Cpol) != 0;
  const bool secondEdge = (cr1 & kCr1Cpha) == 0;  // sample on the clock's second edge
  const Nanos bit = (end - start) / 8;
  const Nanos half = bit / 2;
  if (secondEdge) add(s.sck, idle, start);
  for (int i = 0; i < 8; ++i) {
    const int shift = (cr1 & kCr1LsbFirst) ? i : 7 - i;
    const Nanos at = start + static_cast<Nanos>(i) * bit;
    // Both ends shift their next bit out on the edge before the sampling one.
    add(s.mosi, ((mosi >> shift) & 1) != 0, at);
    add(s.miso, ((miso >> shift) & 1) != 0, at);
    const Nanos active = secondEdge ? at + half : at;
    add(s.sck, !idle, active);
    add(s.sck, idle, secondEdge ? at + bit : at + half);
  }
}

void VcdTrace::add(int wire, bool level, Nanos t, bool power) {
  if (closed_) return;
  // A report older than what is already in the file joins its last instant.
  t = std::max({t, written_, floor_});
  pending_.emplace(t, Change{wire, level, power});
  if (t > latest_) {
    latest_ = t;
    if (latest_ >= start_ + kReorderWindow) flush(latest_ - kReorderWindow);
  }
}

void VcdTrace::flush(Nanos upTo) {
  std::FILE* f = body_.get();
  auto it = pending_.begin();
  while (it != pending_.end() && it->first <= upTo) {
    const Nanos t = it->first;
    // The last report of each wire at one instant is its level then.
    std::array<const Change*, kWires> last{};
    for (; it != pending_.end() && it->first == t; ++it) last[it->second.wire] = &it->second;
    bool stamped = t == written_ && t != start_;
    for (int w = 0; w < kWires; ++w) {
      if (last[w] == nullptr || last[w]->level == level_[w]) continue;
      level_[w] = last[w]->level;
      if (t == start_) {
        initial_[w] = level_[w];  // goes into the dump of the first instant
        continue;
      }
      if (!last[w]->power) used_[w] = true;
      if (!stamped) {
        std::fprintf(f, "#%llu\n", static_cast<unsigned long long>(t));
        stamped = true;
      }
      std::fprintf(f, "%c%c\n", level_[w] ? '1' : '0', idOf(w));
    }
    if (stamped) written_ = t;
  }
  pending_.erase(pending_.begin(), it);
}

void VcdTrace::close(Nanos end) {
  if (closed_) return;
  flush(kNever);
  closed_ = true;
  if (mcu_ != nullptr) mcu_->setProbe(nullptr);
  mcu_ = nullptr;
  out_ << "$comment rfkit-sim board " << scope_ << ", pins as read from IDR $end\n"
       << "$timescale 1 ns $end\n"
       << "$scope module " << scope_ << " $end\n";
  for (int w = 0; w < kWires; ++w) {
    if (used_[w]) out_ << "$var wire 1 " << idOf(w) << ' ' << nameOf(w) << " $end\n";
  }
  out_ << "$upscope $end\n$enddefinitions $end\n#" << start_ << "\n$dumpvars\n";
  for (int w = 0; w < kWires; ++w) {
    if (used_[w]) out_ << (initial_[w] ? '1' : '0') << idOf(w) << '\n';
  }
  out_ << "$end\n";
  // Power-up and power-loss levels of pins nothing else touched stay out.
  std::FILE* f = body_.get();
  std::rewind(f);
  char line[64];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (line[0] == '0' || line[0] == '1') {
      const int w = line[1] - 'A';
      if (w < 0 || w >= kWires || !used_[w]) continue;
      ++changes_;
    }
    out_ << line;
  }
  if (end > written_) out_ << '#' << end << '\n';
  out_.flush();
  body_.reset();
  if (!out_) throw std::runtime_error("writing " + path_ + " failed");
}

}  // namespace rfkit::sim
