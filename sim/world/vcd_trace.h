// A board's pins as a logic analyser sees them, written as a Value Change
// Dump (1 ns steps, board time): one wire per MCU pin, named after it (PA4,
// PB0, ...). SPI1's clock and data lines get their edges from each byte the
// SPI shifts, at its modelled bit time and in the mode the firmware set.
// Every pin wired to a part of the board is a wire; any other pin becomes
// one if it changes while tracing. Opens in PulseView, sigrok-cli, GTKWave.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

class VcdTrace final : public PinProbe {
 public:
  static constexpr int kPorts = 3;  // PA, PB, PC
  static constexpr int kWires = kPorts * 16;

  // Records from `start` on, into `path` (throws std::runtime_error when it
  // cannot be written). `scope` names the board in the file.
  VcdTrace(const std::string& path, const std::string& scope, Nanos start);
  ~VcdTrace() override;
  VcdTrace(const VcdTrace&) = delete;
  VcdTrace& operator=(const VcdTrace&) = delete;

  // Follow a (freshly powered) MCU from its present time: every pin as it
  // reads now, then its changes.
  void attach(Mcu& mcu);
  // The board lost power at `t`: every line falls.
  void detach(Nanos t);
  // Writes the file, ending at `end`; nothing is recorded afterwards.
  void close(Nanos end);

  const std::string& path() const { return path_; }
  std::size_t wires() const;                          // signals in the file (known once closed)
  std::uint64_t changes() const { return changes_; }  // in the file (once closed)

  // PinProbe.
  void pinChanged(Port port, int pin, bool level, Nanos t) override;
  void spiByte(std::uint8_t mosi, std::uint8_t miso, Nanos start, Nanos end,
               std::uint16_t cr1) override;

 private:
  struct Change {
    int wire;
    bool level;
    bool power;  // every pin at power-up or power loss, used or not
  };
  void add(int wire, bool level, Nanos t, bool power = false);
  void flush(Nanos upTo);
  bool spiDriven(Port port, int pin) const;

  std::string path_;
  std::string scope_;
  std::ofstream out_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> body_;
  Nanos start_;
  Nanos latest_ = 0;   // newest time reported so far
  Nanos written_ = 0;  // time of the last change in the body
  Nanos floor_ = 0;    // the last power loss: nothing goes before it
  bool closed_ = false;
  Mcu* mcu_ = nullptr;
  // Changes not yet in time order: a byte's edges lie ahead of the call
  // that started it, and a part may report an edge slightly after the fact.
  std::multimap<Nanos, Change> pending_;
  std::array<bool, kWires> initial_{};
  std::array<bool, kWires> level_{};  // as last written
  std::array<bool, kWires> used_{};   // wired, or changed by something else than power
  std::uint64_t changes_ = 0;
};

}  // namespace rfkit::sim
