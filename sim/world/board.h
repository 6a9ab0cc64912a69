// One simulated board: an MCU, the firmware running on it (on a fiber of its
// own, one board at a time), the parts wired to it, and what a user sees and
// does: keys, LEDs, buzzer, UART1, the current-sense voltage, power.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/air/air_channel.h"
#include "sim/lcd/lcd_model.h"
#include "sim/mcu/device.h"
#include "sim/mcu/flash.h"
#include "sim/mcu/sim_mcu.h"
#include "sim/model_issue.h"
#include "sim/pan312x/pan312x_model.h"
#include "sim/world/board_wiring.h"

namespace rfkit::sim {
namespace cortexm {
class GdbServer;
}

class FirmwareImage;
class Fiber;
class ImageCore;
class VcdTrace;

enum class Key { Up, Left, Down, Right, Ok };
Key keyFromName(std::string_view name);  // "up", "left", "down", "right", "ok"

class Board : private RunGate {
 public:
  // Wiring of the parts on the board, run at every power-up with the fresh MCU.
  using Wiring = std::function<void(Board&, Mcu&)>;

  // `air` may be null: the board's radio then talks to nobody.
  Board(std::string name, int index, std::shared_ptr<FlashMemory> flash, AirChannel* air = nullptr);
  ~Board() override;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  const std::string& name() const { return name_; }
  int index() const { return index_; }

  void addWiring(Wiring w) { wiring_.push_back(std::move(w)); }
  // The firmware module this board runs from its next power-up on (empty:
  // the one built with the simulator).
  void setFirmware(std::string path) { firmware_ = std::move(path); }
  const std::string& firmware() const { return firmware_; }
  // Whether the firmware is a board image (an ARM ELF file) that runs on the
  // emulated core, rather than a host-built module.
  bool runsImage() const;
  // The emulated core of an image board while powered (else null).
  ImageCore* imageCore() { return core_.get(); }
  // Image boards: interrupts may also enter inside a block, at instructions a
  // generator seeded with `seed` picks (CortexM3::setInterruptsAnywhere); kept
  // across power cycles. Host boards take interrupts at platform calls only.
  void setInterruptsAnywhere(std::uint64_t seed);
  // Image boards: a GDB remote-protocol server on `address`:`port` (0: any
  // free port; see cortexm/gdb_server.h). The core waits, stopped, for gdb
  // to connect when it starts (also after a power cycle). Returns the port.
  int serveGdb(const std::string& address, int port);
  bool servesGdb() const { return gdb_ != nullptr; }
  // Whether gdb holds the core stopped right now; every board of the world
  // stands still with it.
  bool heldByDebugger() const;
  // Called while the world is blocked in the gdb server: when a hold begins
  // (true), about ten times a second while it lasts (true) and when it ends
  // (false), so a view can say the board is halted. Returns the one before.
  using HoldListener = std::function<void(Board&, bool held)>;
  HoldListener setDebugHoldListener(HoldListener listener);
  // The run is over: a debugger waiting for the core hears that it exited.
  void endGdb();

  // Power: a fresh MCU and a fresh copy of the firmware globals; the flash
  // (and the wiring) stays.
  void powerOn(Nanos at);
  void powerOff();
  bool powered() const { return mcu_ != nullptr; }
  // The firmware stopped on its own (power lost during a flash operation, or
  // a fault of an image board's core).
  bool halted() const;
  // Main-loop passes of the current power-up: a board that stops passing has hung.
  std::uint64_t loopPasses() const;
  // Work the host firmware still has in hand (FirmwareImage::pendingWork);
  // -1 on an image board or a module that cannot say.
  int firmwarePendingWork() const;
  // At rest: everything the board was given has been dealt with and come
  // out. Its main loop has only waited for `grace` (every pass alike and
  // without effect), the firmware has no event posted, no timer armed
  // beyond its periodic ones and no key event in hand, both USARTs are
  // quiet (nothing to send, nothing arriving or received unread), no
  // enabled interrupt line is high, the radio neither transmits nor holds
  // its IRQ line or bus nor has anything due (no frame on its way in), and
  // the LCD bus is idle. Host boards only (false on an image board).
  struct Rest {
    Nanos grace = 2 * kMilli;
    // The board runs a test whose own timer never stops (TXWA sends its
    // next packet on one): that timer does not count as work in hand.
    bool testTimerRuns = false;
  };
  bool atRest(const Rest& rest) const;
  bool atRest() const { return atRest(Rest{}); }

  // Run the firmware until its board time reaches t (from outside the board).
  void runTo(Nanos t);
  Nanos now() const { return mcu_ ? mcu_->now() : offTime_; }

  Mcu& mcu() { return *mcu_; }
  // The parts of the current power-up.
  LcdModel& lcd() { return *lcd_; }
  Pan312xModel& radio() { return *radio_; }
  // Options for the transceiver at the next power-up (variant, timing, ...).
  Pan312xModel::Options& radioOptions() { return radioOptions_; }
  // A transceiver fault, on the present chip and on every later power-up.
  void setRadioFault(Pan312xModel::Fault fault, bool on);
  std::shared_ptr<FlashMemory> flash() { return flash_; }

  // What the models refused since the board was created, oldest first, each
  // with its source as "board/model": a power cycle does not wipe them.
  std::vector<ModelIssue> issues() const;
  // No issues and the radio at rest (an unpowered board's radio is at rest).
  bool clean() const;

  // ---- what a user does ----------------------------------------------------
  void sendSerial(const std::vector<std::uint8_t>& bytes);
  void sendSerial(std::string_view text);
  // Bytes into UART3 (PB11), for the image that runs the UART3 bridge.
  void sendSerial3(const std::vector<std::uint8_t>& bytes);
  void press(Key k);
  void release(Key k);
  void setSenseVoltage(double volts);

  // ---- what a user sees ----------------------------------------------------
  // UART1 output since the board was created, across power cycles.
  const SerialLog& serialLog() const { return serialLog_; }
  std::string serialText(std::size_t from = 0) const;
  // Index in serialLog() of the first byte of the current power-up.
  std::size_t serialAtPowerOn() const { return serialAtPowerOn_; }
  void setSerialTap(std::function<void(std::uint8_t)> tap) { serialTap_ = std::move(tap); }
  // Forget the serial output and pin timelines so far (long runs).
  void forgetHistory() {
    serialLog_.clear();
    serialAtPowerOn_ = 0;
    if (mcu_) mcu_->forgetHistory();
  }
  // UART3's output (PB10), byte by byte, for the image that runs it.
  void setSerial3Tap(std::function<void(std::uint8_t)> tap) { serial3Tap_ = std::move(tap); }
  // Record the board's pins from now on into a Value Change Dump at `path`,
  // across power cycles, until stopTrace() or the board goes away. Throws
  // std::runtime_error if a trace is running already or the file cannot be
  // written.
  void startTrace(const std::string& path);
  // Writes the file; returns how many level changes it holds.
  std::uint64_t stopTrace();
  // The file being written, empty when not tracing.
  std::string tracePath() const;

  // Pin timelines of the current power-up (level changes with times).
  const std::vector<PinEdge>& led1() const;
  const std::vector<PinEdge>& led2() const;
  const std::vector<PinEdge>& buzzer() const;

  // ---- snapshots (World::snapshot) -----------------------------------------
  // Everything that makes up the board's future, taken between its runs:
  // the firmware's globals, its stack and suspended context, the MCU, flash,
  // LCD and chip models, the user's inputs and what the board showed so far
  // (serial output, pin timelines, model issues). Throws std::runtime_error
  // for an image board.
  struct Saved;
  std::shared_ptr<const Saved> save(FrameCopies& frames) const;
  // Puts a state of this board back in place. Throws std::runtime_error when
  // the board was powered off or on since (the firmware copy and its stack
  // are another power-up's).
  void restore(const Saved& saved, FrameCopies& frames);
  // Why restore(saved) would refuse (empty: it would not).
  std::string restoreRefusal(const Saved& saved) const;
  static std::size_t savedBytes(const Saved& saved);
  // Power-ups so far.
  std::uint64_t powerUps() const { return powerUps_; }

 private:
  Nanos park(Nanos now) override;
  std::vector<ModelIssue> modelIssues() const;  // the current power-up's models
  void fiberMain();

  std::string name_;
  int index_;
  std::shared_ptr<FlashMemory> flash_;
  std::vector<Wiring> wiring_;
  std::string firmware_;
  double senseVolts_ = 0.0;
  Nanos offTime_ = 0;

  std::unique_ptr<FirmwareImage> image_;
  std::unique_ptr<Mcu> mcu_;
  AirChannel* air_ = nullptr;
  Pan312xModel::Options radioOptions_;
  std::map<Pan312xModel::Fault, bool> radioFaults_;
  std::unique_ptr<LcdModel> lcd_;
  std::unique_ptr<Pan312xModel> radio_;
  std::unique_ptr<Fiber> fiber_;
  std::unique_ptr<ImageCore> core_;
  std::optional<std::uint64_t> anywhereSeed_;
  std::unique_ptr<cortexm::GdbServer> gdb_;
  HoldListener holdListener_;
  std::unique_ptr<VcdTrace> trace_;
  Nanos limit_ = 0;
  bool stop_ = false;
  std::uint64_t powerUps_ = 0;

  std::vector<ModelIssue> pastIssues_;  // of the models of earlier power-ups
  SerialLog serialLog_;
  std::size_t serialAtPowerOn_ = 0;
  std::function<void(std::uint8_t)> serialTap_;
  std::function<void(std::uint8_t)> serial3Tap_;
};

}  // namespace rfkit::sim
