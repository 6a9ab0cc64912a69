// Test-side stand-in for the MCU and the driver: drives a Pan312xModel's
// pins and SPI bytes the way the firmware's transport frames them, with a
// board clock that moves per byte, and watches the IRQ line.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "sim/pan312x/pan312x_model.h"
#include "sim/world/board_wiring.h"

namespace rfkit::sim::testing {

class PinHost : public DeviceHost {
 public:
  Nanos now() const override { return t; }
  void driveInput(Port port, int pin, bool level) override {
    if (port != PB || pin != 0) return;
    if (level && !irq) ++irqRises;
    irq = level;
    driven = true;
  }
  void releaseInput(Port port, int pin) override {
    if (port != PB || pin != 0) return;
    driven = false;
    irq = true;  // the MCU's pull-up
  }
  bool outputLevel(Port, int) const override { return false; }
  void rescheduleDevices() override { ++reschedules; }

  Nanos t = 0;
  bool irq = false;
  bool driven = false;
  int irqRises = 0;
  int reschedules = 0;
};

class ChipBus {
 public:
  static constexpr Nanos kByte = 2 * kMicro;  // one SPI byte with flag polling
  static constexpr Nanos kEdge = 200;         // one GPIO write

  explicit ChipBus(Pan312xModel& c) : chip(c) {
    chip.attach(host);
    chip.connectLines(kBoardWiring.radioCsn, kBoardWiring.radioReset, kBoardWiring.radioIrq);
  }

  Nanos now() const { return host.t; }
  void wait(Nanos d) {
    host.t += d;
    chip.advanceTo(host.t);
  }
  // Run until the chip's own next event is due or `limit` has passed.
  void runTo(Nanos t) {
    while (host.t < t) {
      const Nanos next = std::min(t, std::max(chip.nextEventTime(), host.t + 1));
      host.t = next;
      chip.advanceTo(host.t);
    }
  }
  void cs(bool level) {
    host.t += kEdge;
    chip.onPinChange(kBoardWiring.radioCsn.port, kBoardWiring.radioCsn.pin, level, host.t);
  }
  void resetLine(bool level) {
    host.t += kEdge;
    chip.onPinChange(kBoardWiring.radioReset.port, kBoardWiring.radioReset.pin, level, host.t);
  }
  std::uint8_t xfer(std::uint8_t b) {
    host.t += kByte;
    return chip.spiExchange(b, host.t);
  }
  // One chip-select window: `out` bytes sent, then `reads` bytes clocked in
  // with `filler`; returns the bytes read.
  std::vector<std::uint8_t> window(const std::vector<std::uint8_t>& out, std::size_t reads = 0,
                                   std::uint8_t filler = 0xFF) {
    std::vector<std::uint8_t> in;
    cs(false);
    for (auto b : out) xfer(b);
    for (std::size_t i = 0; i < reads; ++i) in.push_back(xfer(filler));
    cs(true);
    return in;
  }
  std::uint8_t readReg(std::uint8_t reg) {
    return window({static_cast<std::uint8_t>(reg * 2)}, 1)[0];
  }
  void writeReg(std::uint8_t reg, std::vector<std::uint8_t> bytes) {
    bytes.insert(bytes.begin(), static_cast<std::uint8_t>(reg * 2 + 1));
    window(bytes);
  }
  std::uint8_t poll() { return window({0x44}, 1)[0]; }
  // A command frame, then CTS polls until ready or no answer (bounded).
  std::uint8_t command(const std::vector<std::uint8_t>& frame, int maxPolls = 64) {
    window(frame);
    lastPolls = 0;
    std::uint8_t cts = 0;
    do {
      cts = poll();
      ++lastPolls;
    } while ((cts & 0xC0) == 0xC0 && lastPolls < maxPolls);
    return cts;
  }
  std::vector<std::uint8_t> query(const std::vector<std::uint8_t>& frame, std::size_t n) {
    command(frame);
    auto in = window({0x44}, n + 1);
    in.erase(in.begin());  // the CTS byte
    return in;
  }
  void setProperty(std::uint16_t addr, const std::vector<std::uint8_t>& value) {
    std::vector<std::uint8_t> f{0x1D, static_cast<std::uint8_t>(addr >> 8),
                                static_cast<std::uint8_t>(addr)};
    f.insert(f.end(), value.begin(), value.end());
    command(f);
  }
  void setPropertyLe(std::uint16_t addr, std::uint32_t v, int bytes) {
    std::vector<std::uint8_t> b;
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    setProperty(addr, b);
  }
  std::uint32_t getProperty(std::uint16_t addr, std::size_t n = 1) {
    const auto r = query({0x1F, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(addr >> 8),
                          static_cast<std::uint8_t>(addr)},
                         n);
    std::uint32_t v = 0;
    for (std::size_t i = n; i > 0; --i) v = (v << 8) | r[i - 1];
    return v;
  }
  // Read-modify-write of a one-byte property field, as the driver does.
  void setField(std::uint16_t addr, std::uint8_t mask, std::uint8_t value) {
    const auto old = static_cast<std::uint8_t>(getProperty(addr));
    setProperty(addr, {static_cast<std::uint8_t>((old & ~mask) | (value & mask))});
  }
  void setXdata(std::uint16_t addr, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> f;
    f.reserve(3 + bytes.size());
    f.push_back(0x0F);
    f.push_back(static_cast<std::uint8_t>(0xB0 | ((addr >> 8) & 7)));
    f.push_back(static_cast<std::uint8_t>(addr));
    for (auto b : bytes) f.push_back(b);
    command(f);
  }
  std::uint8_t getXdata(std::uint16_t addr) {
    return query({0x0F, static_cast<std::uint8_t>(0x90 | ((addr >> 8) & 7)),
                  static_cast<std::uint8_t>(addr), 1},
                 1)[0];
  }
  std::uint32_t status() {
    const auto r = query({0x21}, 4);
    return r[0] | r[1] << 8 | r[2] << 16 | static_cast<std::uint32_t>(r[3]) << 24;
  }
  void clearStatus(std::uint32_t mask) {
    command({0x23, static_cast<std::uint8_t>(mask), static_cast<std::uint8_t>(mask >> 8),
             static_cast<std::uint8_t>(mask >> 16), static_cast<std::uint8_t>(mask >> 24)});
  }
  void writeFifo(const std::vector<std::uint8_t>& bytes) { writeReg(0x01, bytes); }
  std::vector<std::uint8_t> readFifo(std::size_t n) { return window({0x02}, n); }
  void startTx(std::uint16_t len, std::uint16_t channel = 0, std::uint8_t condition = 0) {
    command({0x11, static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(channel >> 8),
             condition, static_cast<std::uint8_t>(len),
             static_cast<std::uint8_t>((len >> 8) & 0x1F)});
  }
  void startRx(std::uint16_t len = 0) {
    command({0x13, 0, 0, 0, static_cast<std::uint8_t>(len), 0});
  }
  void goReady() { command({0x19}); }

  // Reset pulse, configuration load, processor release, firmware answering.
  void bringUp() {
    resetLine(true);
    resetLine(false);
    wait(20 * kMilli);
    resetLine(true);
    wait(20 * kMilli);
    for (int i = 0; i < 100 && !(readReg(0x00) & 0x40); ++i) wait(100 * kMicro);
    writeReg(0x04, {0x1C});
    for (int i = 0; i < 100 && (poll() & 0xC0) != 0x40; ++i) {
    }
  }

  // The driver's RSSI read: raw register, rate and band corrections.
  int driverRssi() {
    const auto r186 = static_cast<std::uint8_t>(getProperty(0x0500));
    int c = 0;
    if (r186 & 1) {
      const int b = r186 >> 4;
      c = (b == 0 || b == 3 || b == 5 || b == 7) ? 5 : b == 2 ? 3 : 0;
    } else {
      const auto a = getProperty(0x0501) + 256 * (getProperty(0x0502) & 1);
      c = a == 400 ? 3 : 0;
    }
    const int v = static_cast<int>(getProperty(0x0537));
    int r = v > 127 ? (256 - v) - c : v - c;
    const int lo = static_cast<int>(getProperty(0x052D) & 7);
    const int s = static_cast<int>((getProperty(0x074C) >> 3) & 7);
    if (lo == 1 && s == 3)
      r -= 3;
    else if (lo == 1 && s == 4)
      r -= 5;
    else if (lo == 1 && s == 5)
      r += 1;
    else if (lo == 0 && (s == 4 || s == 5))
      r -= 7;
    return -r;
  }

  Pan312xModel& chip;
  PinHost host;
  int lastPolls = 0;
};

// A radio set-up programmed through the same properties the driver writes.
struct LinkSetup {
  double carrierHz = 433.92e6;
  std::uint16_t rateA = 100;  // units of 100 bit/s
  std::uint32_t sync = 0x2DD42DD4;
  std::uint8_t syncLen = 4;
  std::uint8_t preamble = 8;
  std::uint16_t paEntry = 0xFF98;  // +20 dBm in the 0603 420-445 MHz table
  std::uint8_t txConf = 0x21;      // variable length, CRC
  std::uint8_t rxConf = 0x61;
};

inline void programLink(ChipBus& bus, const LinkSetup& s) {
  // Band D (divider 4) or E (divider 2), VCO sub-band by the band's cuts.
  const bool bandE = s.carrierHz >= 760e6;
  const int divider = bandE ? 2 : 4;
  const double cutsD[] = {390e6, 405e6, 420e6, 440e6, 460e6, 485e6, 510e6};
  const double cutsE[] = {780e6, 810e6, 840e6, 880e6, 920e6, 970e6, 1020e6};
  int sub = 0;
  for (double c : bandE ? cutsE : cutsD) sub += s.carrierHz >= c ? 1 : 0;
  bus.setField(0x052D, 0x07, bandE ? 0 : 1);
  bus.setField(0x074C, 0x38, static_cast<std::uint8_t>(sub << 3));
  bus.setField(0x074E, 0x03, sub <= 2 ? 2 : 1);               // VD_SW
  bus.setPropertyLe(0x0513, bandE ? 0x080000 : 0x100000, 3);  // IF offset 500 kHz
  const auto word = static_cast<std::uint32_t>(s.carrierHz * divider / 32e6 * 16777216.0);
  bus.setPropertyLe(0x050F, word, 4);
  bus.setPropertyLe(0x050B, 0, 2);
  bus.setPropertyLe(0x050D, 0, 2);
  // RC calibration, its code into the receive TIA.
  bus.setField(0x0753, 0x08, 0x08);
  bus.setField(0x0753, 0x02, 0x02);
  bus.wait(100 * kMicro);
  const auto rc = static_cast<std::uint8_t>(bus.getProperty(0x0749) & 0x3F);
  bus.setField(0x0753, 0x02, 0x00);
  bus.setField(0x074A, 0x7E, static_cast<std::uint8_t>(rc << 1));
  // 2FSK, rate A, channel filter, deviations of the service defaults.
  bus.setField(0x0500, 0x0D, 0x00);
  bus.setProperty(0x0501, {static_cast<std::uint8_t>(s.rateA)});
  bus.setProperty(0x0502, {static_cast<std::uint8_t>(s.rateA >> 8 & 1)});
  bus.setField(0x044A, 0xF0, 0xC0);
  bus.setProperty(0x043C, {0x80});
  bus.setPropertyLe(0x0454, 2, 2);
  bus.setProperty(0x0440, {0x00, 0x02});
  // PA fields of one power table entry.
  bus.setField(0x072C, 0xF8, static_cast<std::uint8_t>((s.paEntry >> 11) << 3));
  bus.setField(0x0448, 0x3F, static_cast<std::uint8_t>((s.paEntry >> 5) & 0x3F));
  bus.setField(0x0751, 0xF0, static_cast<std::uint8_t>(((s.paEntry >> 1) & 0x0F) << 4));
  bus.setField(0x0740, 0x80, static_cast<std::uint8_t>((s.paEntry & 1) << 7));
  // Packet engine: preamble, sync word, CRC-16 0x8005 seed 0xFFFF.
  bus.setProperty(0x0406, {s.preamble});
  bus.setField(0x0401, 0x0C, 0x04);
  bus.setField(0x0407, 0x07, s.syncLen);
  bus.setPropertyLe(0x0503, s.sync, 4);
  bus.setField(0x0410, 0x03, 0x01);
  bus.setPropertyLe(0x0408, 0x8005, 4);
  bus.setPropertyLe(0x040C, 0xFFFF, 4);
  bus.setProperty(0x0203, {s.txConf});
  bus.setProperty(0x0204, {s.rxConf});
  bus.setPropertyLe(0x0101, 0x000003, 3);  // TX_DONE and RX_DONE drive the IRQ pin
  bus.setProperty(0x032D, {2, 2, 2});      // back to receive after every packet
  // Antenna switch pins GPIO0 (transmit) and GPIO10 (receive) as outputs.
  bus.setField(0x052A, 0x10, 0x10);
  bus.setXdata(0x019, {static_cast<std::uint8_t>(bus.getXdata(0x019) | 0x80)});
}

// The module's antenna switch, as the driver sets it.
inline void antennaTo(ChipBus& bus, bool transmit) {
  bus.setField(0x052C, 0x01, transmit ? 0x01 : 0x00);
  const std::uint8_t hi = bus.getXdata(0x017);
  bus.setXdata(0x017, {static_cast<std::uint8_t>(transmit ? hi & ~0x80 : hi | 0x80)});
}

// Rate, transmit and receive deviation by the driver's rules: rate A up to
// 40 kbit/s, rate B above; the receive side by the modulation index.
inline void programRate(ChipBus& bus, std::uint32_t rate, std::uint32_t txDev,
                        std::uint32_t rxDev) {
  if (txDev > 2400) {
    bus.setProperty(0x043C, {0x80});
    bus.setPropertyLe(0x0454, std::min<std::uint32_t>(511, txDev * 256 / 500000), 2);
  } else {
    bus.setProperty(0x043C, {static_cast<std::uint8_t>(txDev * 128 / 2400)});
    bus.setPropertyLe(0x0454, 1, 2);
  }
  constexpr std::uint32_t kRateB[] = {50000,  62500,  80000,  100000,  125000, 200000,
                                      250000, 400000, 500000, 1000000, 2000000};
  if (rate > 40000) {
    int code = 0;
    while (code < 10 && kRateB[code] != rate) ++code;
    bus.setField(0x0500, 0xF1, static_cast<std::uint8_t>(code << 4 | 1));
    bus.setField(0x044A, 0xF0, static_cast<std::uint8_t>((code <= 9 ? 10 - code : 0) << 4));
  } else {
    const std::uint32_t a = rate / 100;
    bus.setField(0x0500, 0x01, 0);
    bus.setProperty(0x0501, {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a >> 8 & 1)});
    const int chf = a == 400 ? 0xB : a >= 100 ? 0xC : 0xD;
    bus.setField(0x044A, 0xF0, static_cast<std::uint8_t>(chf << 4));
  }
  const double h = 2.0 * rxDev / rate;
  if (h <= 1.0) {
    const std::uint32_t code = rxDev * 1024 / rate;
    bus.setProperty(0x0440,
                    {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8)});
    bus.setProperty(0x0437, {0x00});
    bus.setField(0x0438, 0x01, 0);
    bus.setField(0x0445, 0x40, 0);
  } else {
    bus.setProperty(0x0440, {0x00, 0x02});
    const std::uint32_t filterDev = rxDev / 100;
    bus.setProperty(0x0437, {static_cast<std::uint8_t>(filterDev)});
    bus.setField(0x0438, 0x01, static_cast<std::uint8_t>(filterDev >> 8 & 1));
    const std::uint32_t rbw = 2 * rxDev;
    constexpr std::uint32_t kAbove[] = {1000000, 500000, 400000, 250000, 200000, 125000,
                                        100000,  80000,  62500,  50000,  40000};
    int chf = 0;
    while (chf < 11 && rbw <= kAbove[chf]) ++chf;
    if (chf == 11) chf = rbw == 40000 ? 11 : rbw > 10000 ? 12 : 13;
    bus.setField(0x044A, 0xF0, static_cast<std::uint8_t>(chf << 4));
    bus.setField(0x0445, 0x40, rbw > rate ? 0x40 : 0);
  }
}

inline void transmit(ChipBus& bus, const std::vector<std::uint8_t>& payload) {
  bus.goReady();
  antennaTo(bus, true);
  bus.clearStatus(0xFFFFFFFF);
  bus.writeFifo(payload);
  bus.startTx(static_cast<std::uint16_t>(payload.size()));
}

inline void listen(ChipBus& bus) {
  antennaTo(bus, false);
  bus.goReady();
  bus.clearStatus(0xFFFFFFFF);
  bus.startRx();
}

}  // namespace rfkit::sim::testing
