// A lenient PAN312x stand-in for behaviour tests: a register file behind the
// command protocol. It answers every read from its registers, applies every
// write, and keeps a log of decoded operations ("set 0203=21", "cmd 19", ...)
// so tests can check values and order without spelling out every frame.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/mcu/device.h"

namespace radio_test {

// Chip select on PA4 frames each exchange. A falling edge starts a frame, spiExchange answers byte
// by byte from the registers, and the rising edge hands the whole frame to closeWindow. Writes are
// applied and logged only when the window closes, while reads answer during the window.
class FakeChip : public rfkit::sim::Device {
 public:
  // NoChip makes every exchange return 0. StuckBusy makes the readiness byte of each 0x44 window
  // 0xC0 instead of 0x40.
  enum class Fault { None, NoChip, StuckBusy };

  // The preset values let a default chip pass the ready checks and RC calibration without any test
  // setup.
  FakeChip() {
    page0_[0x00] = 0x40;           // configuration loaded
    props_[0x0749] = 0x40 | 0x15;  // R2CF: RC calibration done, code 0x15
  }

  // ---- back door -----------------------------------------------------------------
  Fault fault = Fault::None;
  // Returned little-endian in the reply to command 0x25.
  std::uint16_t fwid = 0x0003;
  // Sent little-endian in the reply to 0x21. Command 0x23 clears the bits given in its mask.
  std::uint32_t status = 0;  // interrupt status word
  // Filled whole by a write to direct register 0x01. Read one byte at a time through reads of
  // register 0x01, and returned whole by 0x1B.
  std::vector<std::uint8_t> fifo;

  // Uses map indexing, so calling it inserts the address with value 0. propAt reads without
  // inserting.
  std::uint8_t& prop(std::uint16_t a) { return props_[a]; }
  std::uint8_t propAt(std::uint16_t a) const {
    auto it = props_.find(a);
    return it == props_.end() ? 0 : it->second;
  }
  // Assembles n bytes little-endian starting at a. For example, 0x9A at 0x0463 and 0x01 at 0x0464
  // give 410.
  std::uint32_t propLe(std::uint16_t a, int n) const {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(propAt(a + i)) << (8 * i);
    return v;
  }
  std::uint8_t& xdata(std::uint16_t a) { return xdata_[a]; }
  // Only the low seven bits of reg are used. Any page other than 0x60 maps to the page-0 array.
  std::uint8_t& direct(std::uint8_t page, std::uint8_t reg) {
    return page == 0x60 ? page60_[reg & 0x7F] : page0_[reg & 0x7F];
  }
  // Only property writes made by command 0x1D are recorded here. clearLog empties the record along
  // with the log.
  bool wasWritten(std::uint16_t a) const { return written_.count(a) != 0; }
  const std::map<std::uint16_t, std::uint8_t>& props() const { return props_; }

  const std::vector<std::string>& log() const { return log_; }
  void clearLog() {
    log_.clear();
    written_.clear();
  }
  // Index of the first log entry starting with `prefix` at or after `from`; -1 if none.
  int find(const std::string& prefix, int from = 0) const {
    for (int i = from; i < static_cast<int>(log_.size()); ++i)
      if (log_[i].rfind(prefix, 0) == 0) return i;
    return -1;
  }
  // Counts the log entries that start with prefix, using the same starts-with test.
  int count(const std::string& prefix) const {
    int n = 0;
    for (const auto& e : log_) n += e.rfind(prefix, 0) == 0;
    return n;
  }

  // ---- bus side --------------------------------------------------------------------
  void onPinChange(rfkit::sim::Port port, int pin, bool level, rfkit::sim::Nanos) override {
    // Only PA4 matters. A window that closes with no bytes is neither decoded nor logged.
    if (port != rfkit::sim::PA || pin != 4) return;
    if (!level) {
      selected_ = true;
      frame_.clear();
    } else if (selected_) {
      selected_ = false;
      if (!frame_.empty()) closeWindow();
    }
  }

  std::uint8_t spiExchange(std::uint8_t mosi, rfkit::sim::Nanos) override {
    // A deselected chip also reads as 0, so bytes clocked outside a window go nowhere.
    if (fault == Fault::NoChip || !selected_) return 0x00;
    // pos is the index of the byte being clocked in, so answers are aligned to the frame position.
    const std::size_t pos = frame_.size();
    frame_.push_back(mosi);
    const std::uint8_t first = frame_[0];
    // A 0x44 window returns 0 for its first byte and the readiness byte second. The reply of the
    // last command follows, then zeros. reply_ is kept until the next command window closes, so it
    // can be read more than once.
    if (first == 0x44) {
      if (pos == 0) return 0x00;
      if (pos == 1) return fault == Fault::StuckBusy ? 0xC0 : 0x40;
      return pos - 2 < reply_.size() ? reply_[pos - 2] : 0x00;
    }
    // Command frames, and the first byte of any frame, get 0.
    if (isCommand(first) || pos == 0) return 0x00;
    // A direct read: address byte even.
    if ((first & 1) == 0) {
      const std::uint8_t reg = first >> 1;
      if (reg == 0x01) {  // FIFO
        // Each FIFO read moves fifoPos_ forward. Reads past the end return 0.
        if (fifoPos_ < fifo.size()) return fifo[fifoPos_++];
        return 0x00;
      }
      // Other registers are read from the currently selected page.
      return direct(page(), reg);
    }
    return 0x00;
  }

 private:
  // Direct register 0x05 on page 0 holds the current page.
  std::uint8_t page() const { return page0_[0x05]; }

  bool isCommand(std::uint8_t b) const {
    // On page 0x60 none of the command codes apply. There, 0x19 is a write to register 0x0C.
    if (page() == 0x60) return false;  // the system page is plain registers
    switch (b) {
      case 0x0D:
      case 0x0F:
      case 0x11:
      case 0x13:
      case 0x15:
      case 0x17:
      case 0x19:
      case 0x1B:
      case 0x1D:
      case 0x1F:
      case 0x21:
      case 0x23:
      case 0x25:
      case 0x27:
        return true;
      default:
        return false;
    }
  }

  // The value is masked first, so the output is always exactly two hex digits, and four in h4.
  static std::string h2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
  }
  static std::string h4(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
  }
  // Hex dump of the bytes from index from onward, with no separators.
  static std::string bytes(const std::vector<std::uint8_t>& f, std::size_t from) {
    std::string s;
    for (std::size_t i = from; i < f.size(); ++i) s += h2(f[i]);
    return s;
  }

  // Runs once per window, when chip select rises.
  void closeWindow() {
    const auto& f = frame_;
    const std::uint8_t op = f[0];
    if (op == 0x44) return;  // CTS polls and reply windows
    if (!isCommand(op)) {
      const std::uint8_t reg = op >> 1;
      const std::uint8_t pg = page();
      if (op & 1) {
        if (reg == 0x01) {
          log_.push_back("fifo w " + bytes(f, 1));
          fifo.assign(f.begin() + 1, f.end());
          fifoPos_ = 0;
        } else {
          // The page select itself is the same register on every page.
          for (std::size_t i = 1; i < f.size(); ++i) direct(reg == 0x05 ? 0 : pg, reg) = f[i];
          // The entry reads like "reg60:15=07", which the tests search for with find.
          log_.push_back("reg" + (pg == 0x60 ? std::string("60:") : std::string(":")) + h2(reg) +
                         "=" + bytes(f, 1));
        }
      } else {
        // Reads are logged too, but they change nothing.
        log_.push_back("reg" + (pg == 0x60 ? std::string("60:") : std::string(":")) + h2(reg) +
                       "?" + (reg == 0x01 ? " fifo" : ""));
      }
      return;
    }
    // Cleared for every command window, so a command with no reply leaves later 0x44 windows
    // reading zeros.
    reply_.clear();
    switch (op) {
      case 0x1D: {
        // The address is big-endian in bytes 1 and 2 and the data runs from byte 3. For example,
        // 1D 07 49 2A stores 0x2A at 0x0749 and logs "set 0749=2A".
        const std::uint16_t a = static_cast<std::uint16_t>(f[1] << 8 | f[2]);
        for (std::size_t i = 3; i < f.size(); ++i) {
          props_[static_cast<std::uint16_t>(a + i - 3)] = f[i];
          written_.insert(static_cast<std::uint16_t>(a + i - 3));
        }
        log_.push_back("set " + h4(a) + "=" + bytes(f, 3));
        break;
      }
      case 0x1F: {
        // Byte 1 is the count and bytes 2 and 3 are the big-endian address. The reply uses propAt,
        // so reading does not create entries.
        const std::uint16_t a = static_cast<std::uint16_t>(f[2] << 8 | f[3]);
        for (int i = 0; i < f[1]; ++i) reply_.push_back(propAt(static_cast<std::uint16_t>(a + i)));
        log_.push_back("get " + h4(a));
        break;
      }
      case 0x0F: {
        const std::uint8_t flags = f[1];
        // Flags 0x40 is a separate info request that replies with two zero bytes.
        if (flags == 0x40) {
          reply_ = {0x00, 0x00};
          log_.push_back("info " + h2(f[2]));
          break;
        }
        // The address takes its high three bits from the flags. Bit 0x10 selects the extended
        // space and bit 0x20 marks a write. For example, 0F 31 00 80 writes 0x80 to extended
        // 0x0100 and logs "xset 0100=80".
        const std::uint16_t a = static_cast<std::uint16_t>((flags & 7) << 8 | f[2]);
        auto& space = (flags & 0x10) ? xdata_ : data_;
        const std::string name = (flags & 0x10) ? "x" : "d";
        if (flags & 0x20) {
          for (std::size_t i = 3; i < f.size(); ++i)
            space[static_cast<std::uint16_t>(a + i - 3)] = f[i];
          log_.push_back(name + "set " + h4(a) + "=" + bytes(f, 3));
        } else {
          // For reads, byte 3 is the count. Indexing the map inserts zeros for addresses never
          // written.
          for (int i = 0; i < f[3]; ++i) reply_.push_back(space[static_cast<std::uint16_t>(a + i)]);
          log_.push_back(name + "get " + h4(a));
        }
        break;
      }
      case 0x21:
        // The status word is sent lowest byte first.
        for (int i = 0; i < 4; ++i) reply_.push_back(static_cast<std::uint8_t>(status >> (8 * i)));
        log_.push_back("status");
        break;
      case 0x23: {
        // The four mask bytes are little-endian.
        const std::uint32_t m =
            f[1] | f[2] << 8 | f[3] << 16 | static_cast<std::uint32_t>(f[4]) << 24;
        status &= ~m;
        log_.push_back("clear " + bytes(f, 1));
        break;
      }
      case 0x25:
        // Firmware id low byte, then high byte, then two fixed bytes.
        reply_ = {static_cast<std::uint8_t>(fwid), static_cast<std::uint8_t>(fwid >> 8), 0x95,
                  0x2A};
        log_.push_back("fwid");
        break;
      case 0x1B:
        // The whole FIFO is returned, whatever fifoPos_ holds.
        reply_ = fifo;
        log_.push_back("rxdata");
        break;
      case 0x11:
        log_.push_back("tx " + bytes(f, 1));
        break;
      case 0x13:
        log_.push_back("rx " + bytes(f, 1));
        break;
      case 0x17:
        log_.push_back("sleep " + bytes(f, 1));
        break;
      default:
        // Unlisted commands are logged with their opcode included, for example "cmd 19".
        log_.push_back("cmd " + bytes(f, 0));
        break;
    }
  }

  // True between a falling and a rising edge on PA4.
  bool selected_ = false;
  // Bytes clocked in during the current window, opcode first.
  std::vector<std::uint8_t> frame_;
  // The reply to the last command, served by 0x44 windows.
  std::vector<std::uint8_t> reply_;
  // Read position in fifo. Reset only by a FIFO write.
  std::size_t fifoPos_ = 0;
  // Property, extended and data spaces. Missing addresses count as 0.
  std::map<std::uint16_t, std::uint8_t> props_, xdata_, data_;
  // Both pages are indexed by a seven-bit register number.
  std::array<std::uint8_t, 128> page0_{}, page60_{};
  // Addresses written by command 0x1D since the last clearLog.
  std::set<std::uint16_t> written_;
  std::vector<std::string> log_;
};

}  // namespace radio_test
