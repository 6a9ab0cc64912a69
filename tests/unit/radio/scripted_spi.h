// A strict SPI peer for byte-exact driver tests: the test lists every
// chip-select window it expects (bytes out, and the bytes the chip answers);
// anything else is an error, and the script must be used up.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sim/mcu/device.h"

namespace radio_test {

using Bytes = std::vector<std::uint8_t>;

// One chip-select window as the test expects it. On deselect, `mosi` must match the sent bytes in
// full. `miso` is answered by position, and any byte past its end is answered with 0x00.
struct Window {
  Bytes mosi;  // what the MCU must send
  Bytes miso;  // what the chip answers, byte for byte (missing bytes: 0x00)
};
using Script = std::vector<Window>;

// Prints lowercase hex with no zero padding, separated by spaces, so {0x0A, 0xFF} prints as "a
// ff". It is used only to build error and diagnostic text.
inline std::string hex(const Bytes& b) {
  std::ostringstream s;
  s << std::hex;
  for (std::size_t i = 0; i < b.size(); ++i) s << (i ? " " : "") << static_cast<int>(b[i]);
  return s.str();
}

// Appends `b` after `a` and keeps the order, so builders chain with `+` into one script in the
// order the driver must produce them.
inline Script operator+(Script a, const Script& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- builders ----------------------------------------------------------------------

constexpr std::uint8_t kCts = 0x44;
// The CTS answer the builders use for "ready" by default. The chip gives it on the second byte of
// each poll window.
constexpr std::uint8_t kReady = 0x40;

// Builds a single window. With `miso` left empty, the chip answers 0x00 to every byte of it.
inline Script raw(Bytes mosi, Bytes miso = {}) {
  return {Window{std::move(mosi), std::move(miso)}};
}

// One CTS poll window answered with `cts`.
inline Script ctsPoll(std::uint8_t cts) {
  // The poll sends 0x44 and then a 0xFF filler. The chip answers 0x00 while the command byte goes
  // out and `cts` on the filler.
  return raw({kCts, 0xFF}, {0x00, cts});
}

// A command frame followed by its CTS polls (ready by default).
inline Script cmd(Bytes frame, Bytes ctsAnswers = {kReady}) {
  // The frame window itself is answered with zeros. Each entry in `ctsAnswers` then adds its own
  // poll window, so {0xC0, 0x40} expects two polls, and an empty list expects the frame alone.
  Script s = raw(std::move(frame));
  s.reserve(1 + ctsAnswers.size());
  for (std::uint8_t c : ctsAnswers) s.push_back(ctsPoll(c)[0]);
  return s;
}

// A command with a reply window: 0x44, the repeated CTS byte, then the reply.
inline Script query(Bytes frame, const Bytes& reply) {
  // The reply window is two bytes longer than the reply: 0x44, then 0xFF fillers. It is answered
  // 0x00, kReady, then the reply, so one value gives out {44 FF FF} and in {00 40 vv}. Together
  // with `cmd`, a query is three windows: frame, poll, reply.
  Bytes mosi(2 + reply.size(), 0xFF), miso{0x00, kReady};
  mosi[0] = kCts;
  miso.insert(miso.end(), reply.begin(), reply.end());
  return cmd(std::move(frame)) + raw(mosi, miso);
}

// The high byte goes first, so 0x0539 becomes {05 39}.
inline Bytes addr16(std::uint16_t a) {
  return {static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a)};
}

// Builds the frame 0x1D, then the address high byte first, then the values as given. For example,
// (0x0200, {0x20}) gives {1D 02 00 20}, which waits for one ready poll.
inline Script setProp(std::uint16_t addr, const Bytes& values) {
  Bytes f{0x1D};
  auto a = addr16(addr);
  f.insert(f.end(), a.begin(), a.end());
  f.insert(f.end(), values.begin(), values.end());
  return cmd(f);
}

// Builds the frame 0x1F, the value count (truncated to 8 bits), then the address. The values come
// back in the reply window.
inline Script getProp(std::uint16_t addr, const Bytes& values) {
  Bytes f{0x1F, static_cast<std::uint8_t>(values.size())};
  auto a = addr16(addr);
  f.insert(f.end(), a.begin(), a.end());
  return query(f, values);
}

inline Script rmw(std::uint16_t addr, std::uint8_t before, std::uint8_t after) {
  return getProp(addr, {before}) + setProp(addr, {after});
}

// The first byte is reg*2+1, so a write uses an odd byte, and reg 0x05 is sent as 0x0B. Registers
// from 0x80 up wrap in the 8-bit cast.
inline Script regWrite(std::uint8_t reg, const Bytes& values) {
  Bytes m{static_cast<std::uint8_t>(reg * 2 + 1)};
  m.insert(m.end(), values.begin(), values.end());
  return raw(m);
}

// Sends an even first byte of reg*2 and then one 0xFF filler per value. The chip answers 0x00 and
// then the values, so regRead(0x01, {9, 8, 7}) sends {02 FF FF FF}.
inline Script regRead(std::uint8_t reg, const Bytes& values) {
  Bytes mosi(1 + values.size(), 0xFF), miso{0x00};
  mosi[0] = static_cast<std::uint8_t>(reg * 2);
  miso.insert(miso.end(), values.begin(), values.end());
  return raw(mosi, miso);
}

// Only address bits 8-10 go into the second byte, after 0xB0; the low byte follows. So 0x0100
// gives {0F B1 00}, and bits above 10 are dropped.
inline Script xdataWrite(std::uint16_t addr, const Bytes& values) {
  Bytes f{0x0F, static_cast<std::uint8_t>(0xB0 | ((addr >> 8) & 7)),
          static_cast<std::uint8_t>(addr)};
  f.insert(f.end(), values.begin(), values.end());
  return cmd(f);
}

// Uses the same address packing as `xdataWrite`, but with 0x90 and a trailing count byte. The data
// comes back through a `query` reply window.
inline Script xdataRead(std::uint16_t addr, const Bytes& values) {
  return query({0x0F, static_cast<std::uint8_t>(0x90 | ((addr >> 8) & 7)),
                static_cast<std::uint8_t>(addr), static_cast<std::uint8_t>(values.size())},
               values);
}

// ---- the device ----------------------------------------------------------------------

class ScriptedSpi : public rfkit::sim::Device {
 public:
  // Appends to what is already expected, so several calls queue their windows in order.
  void expect(const Script& s) { script_.insert(script_.end(), s.begin(), s.end()); }

  // Only pin PA4 acts as chip select, and it is active low. A low level opens a fresh window and
  // discards any bytes not yet closed, even if a window was already open. A high level closes the
  // window only while selected.
  void onPinChange(rfkit::sim::Port port, int pin, bool level, rfkit::sim::Nanos) override {
    if (port != rfkit::sim::PA || pin != 4) return;
    if (!level) {
      selected_ = true;
      current_.clear();
    } else if (selected_) {
      selected_ = false;
      close();
    }
  }

  // Every byte is counted, including bytes sent while not selected. Those are logged as errors,
  // answered 0x00 and kept out of every window. The answer is taken by position from the next
  // expected window, whatever was sent; a wrong `mosi` only shows up when the window closes.
  std::uint8_t spiExchange(std::uint8_t mosi, rfkit::sim::Nanos) override {
    ++bytes_;
    if (!selected_) {
      errors_.push_back("byte " + hex({mosi}) + " outside chip select");
      return 0x00;
    }
    const std::size_t pos = current_.size();
    current_.push_back(mosi);
    if (next_ < script_.size() && pos < script_[next_].miso.size()) return script_[next_].miso[pos];
    return 0x00;
  }

  // This turns true once every scripted window has been closed, including windows that mismatched,
  // so `errors()` must also be empty before a run counts as exact.
  bool usedUp() const { return next_ == script_.size(); }
  const std::vector<std::string>& errors() const { return errors_; }
  // Counts every closed window that carried bytes, including windows that matched nothing in the
  // script.
  std::size_t windows() const { return seen_.size(); }
  std::size_t bytes() const { return bytes_; }
  // Shows at most the next five expected `mosi` frames, for failure messages.
  std::string remaining() const {
    std::string r;
    for (std::size_t i = next_; i < script_.size() && i < next_ + 5; ++i)
      r.append("[").append(hex(script_[i].mosi)).append("] ");
    return r;
  }

 private:
  // A window that ran past the script is logged and does not move `next_`. A mismatch is logged
  // but still advances, so one bad frame does not shift every later comparison.
  void close() {
    if (current_.empty()) return;  // a deselect without traffic
    seen_.push_back(current_);
    if (next_ >= script_.size()) {
      errors_.push_back("unexpected window [" + hex(current_) + "]");
      return;
    }
    if (current_ != script_[next_].mosi) {
      errors_.push_back("window " + std::to_string(next_) + ": sent [" + hex(current_) +
                        "], expected [" + hex(script_[next_].mosi) + "]");
    }
    ++next_;
  }

  Script script_;
  // The index of the next window still expected; it never exceeds `script_.size()`.
  std::size_t next_ = 0;
  bool selected_ = false;
  // Holds the bytes of the window that is open now; they are compared only by `close`.
  Bytes current_;
  std::vector<Bytes> seen_;
  std::vector<std::string> errors_;
  std::size_t bytes_ = 0;
};

}  // namespace radio_test
