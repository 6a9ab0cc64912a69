// The board's 192 x 96 LCD module: a controller on a write-only two-wire bus
// (clock PB6, data PB7), a reset line (PB5, active low) and a control line
// (PB4). The model decodes the bus from the MCU's pin changes, executes the
// commands into a 256-column x 21-page display RAM and shows columns 0-191 of
// pages 8-19. Whatever it cannot make sense of is counted and logged instead
// of being guessed at, so a test can demand a clean run. Switched on, the bus
// timing is checked edge by edge against the controller's minimums; off, the
// MCU may hand it whole frames (BusFrameSink) instead of their edges.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/lcd/screen.h"
#include "sim/mcu/device.h"
#include "sim/model_issue.h"

namespace rfkit::sim {

class LcdModel : public Device, public BusFrameSink {
 public:
  static constexpr Port kPort = PB;
  static constexpr int kControlPin = 4;
  static constexpr int kResetPin = 5;
  static constexpr int kClockPin = 6;
  static constexpr int kDataPin = 7;
  static constexpr std::array<int, 4> kPins{kControlPin, kResetPin, kClockPin, kDataPin};

  static constexpr std::uint8_t kBusAddress = 0x78;  // write direction
  static constexpr int kRamColumns = 256;
  static constexpr int kRamPages = 21;
  static constexpr int kFirstVisiblePage = 8;  // the panel's top row

  // Controller waits; a shorter one is an issue.
  static constexpr Nanos kMinResetPulse = 100 * kMicro;
  static constexpr Nanos kResetRecovery = 10 * kMilli;
  static constexpr Nanos kPowerSettle = 10 * kMilli;  // after power control and after display on

  // Power control bits that make the panel's drive voltage: booster, regulator, follower.
  static constexpr std::uint8_t kPowerDriveBits = 0x0B;

  enum class Fault : std::uint8_t {
    // bus
    kPartialByte,     // start or stop inside a byte, or a byte without its acknowledge clock
    kForeignAddress,  // a frame not addressed to the controller for writing
    kBadControlByte,  // control byte other than 0x00, 0x40, 0x80, 0xC0
    kMissingByte,     // frame ended right after a single-byte control byte
    kTrafficInReset,  // start condition while reset is held low
    // commands
    kUnknownCommand,     // no such command in the selected command page
    kIncompleteCommand,  // next command arrived before all parameters
    kStrayData,          // data byte with no command expecting it
    kBadParameter,       // parameter the controller has no meaning for
    kUnsupported,        // valid setting this model does not render
    kWriteOutsideRam,    // display data addressed beyond page 20
    // timing (bus rules in the order of kBusTiming)
    kClockHighShort,
    kClockLowShort,
    kClockPeriodShort,
    kDataSetupShort,
    kDataHoldShort,
    kStartSetupShort,
    kStartHoldShort,
    kStopSetupShort,
    kBusFreeShort,
    kShortResetPulse,
    kEarlyAfterReset,
    kEarlyAfterSettle,  // traffic inside the wait after power control or display on
    kCount
  };
  static constexpr Fault kFirstTimingFault = Fault::kClockHighShort;
  static constexpr Fault kFirstWaitFault = Fault::kShortResetPulse;
  static constexpr bool isBusTimingFault(Fault f) {
    return f >= kFirstTimingFault && f < kFirstWaitFault;
  }

  // One bus timing minimum: the issue its breach raises and the least
  // allowed length of the interval.
  struct BusRule {
    Fault fault;
    const char* symbol;
    const char* what;
    Nanos min;
  };
  // The controller's (ST75256) I2C interface timing, from the AC characteristics
  // table and figure "I2C interface" of its datasheet. Edges are instantaneous
  // here, so rise and fall times count as zero; the 400 kHz clock limit is the
  // rising-edge to rising-edge period.
  static constexpr std::array<BusRule, 9> kBusTiming{{
      {Fault::kClockHighShort, "tHIGH", "clock high", 600},
      {Fault::kClockLowShort, "tLOW", "clock low", 1300},
      {Fault::kClockPeriodShort, "1/fSCLK", "clock period", 2500},
      {Fault::kDataSetupShort, "tSU;DAT", "data set-up", 100},
      {Fault::kDataHoldShort, "tHD;DAT", "data hold", 0},
      {Fault::kStartSetupShort, "tSU;STA", "start set-up", 600},
      {Fault::kStartHoldShort, "tHD;STA", "start hold", 600},
      {Fault::kStopSetupShort, "tSU;STO", "stop set-up", 600},
      {Fault::kBusFreeShort, "tBUF", "bus free between stop and start", 1300},
  }};

  struct Window {
    int firstColumn, lastColumn, firstPage, lastPage;
    bool operator==(const Window&) const = default;
  };

  LcdModel();

  void attach(DeviceHost& host) override;
  void onPinChange(Port port, int pin, bool level, Nanos t) override;
  void powerOff() override;
  BusFrameSink* frameSink() override { return this; }

  // BusFrameSink: the same decoding as from the edges, less the timing checks.
  bool takesWholeFrames() const override { return !timingChecks_; }
  void frameStart(Nanos t) override { onStart(t); }
  void frameByte(std::uint8_t byte, Nanos t) override {
    bits_ = 0;
    onByte(byte, t);
  }
  void frameStop(Nanos t) override { onStop(t); }
  void frameToEdges(bool clock, bool data, int bits, std::uint8_t shift) override {
    clock_ = clock;
    data_ = data;
    bits_ = bits;
    shift_ = shift;
  }

  // Check every bus edge against kBusTiming (off at power-up: the board's
  // frames then reach the model whole). Checks start with the next edges.
  void setBusTimingChecks(bool on);
  bool busTimingChecks() const { return timingChecks_; }

  // Test back door: each frame's bytes (address first) and the times of its
  // start and stop, kept while on.
  struct FrameRecord {
    Nanos start = 0, stop = kNever;
    std::vector<std::uint8_t> bytes;
    bool operator==(const FrameRecord&) const = default;
  };
  void keepFrames(bool on) { keepFrames_ = on; }
  const std::vector<FrameRecord>& keptFrames() const { return kept_; }

  // What the panel shows (blank while off, asleep or in reset).
  Screen screen() const;
  // The visible part of the display RAM, whatever the display state.
  Screen visibleRam() const;
  // One RAM byte, 0-based controller column and page (0 outside the RAM).
  std::uint8_t ram(int column, int page) const;

  bool inReset() const { return !resetLevel_; }
  bool displayOn() const { return displayOn_; }
  bool powerSave() const { return powerSave_; }
  bool inverseDisplay() const { return inverse_; }
  bool allPixelsOn() const { return allPixelsOn_; }
  bool controlLine() const { return controlLevel_; }
  int vop() const { return vop_; }
  std::uint8_t powerControl() const { return powerControl_; }
  std::uint8_t displayMode() const { return displayMode_; }
  std::uint8_t commandPage() const { return commandPage_; }
  Window window() const { return {colFirst_, colLast_, pageFirst_, pageLast_}; }

  // Bus activity: complete frames (start to stop), bytes, commands, data.
  std::uint64_t frames() const { return frames_; }
  // When the last frame ended (its stop).
  Nanos lastFrameTime() const { return lastFrame_; }
  std::uint64_t busBytes() const { return busBytes_; }
  std::uint64_t commands() const { return commands_; }
  std::uint64_t dataBytes() const { return dataBytes_; }
  // Board time the bus spent inside frames, start condition to stop.
  Nanos busTime() const { return busTime_; }

  std::uint64_t count(Fault f) const { return faults_[static_cast<std::size_t>(f)]; }
  // Bus, command and wait faults: what makes a board unclean.
  std::uint64_t errors() const;
  // No frame open on the two-wire bus and no start waiting for its first clock.
  bool busIdle() const { return bus_ == Bus::kIdle && !holdPending_; }
  // The wait part of errors() (reset pulse and the waits after reset, power
  // control and display on).
  std::uint64_t timingWarnings() const;
  // Breaches of the bus timing minimums (kBusTiming) while the checks are on, logged as issues but
  // kept out of errors(): the board's driver clocks the bus as fast as its pin
  // writes go, which is shorter than the controller's datasheet minimums.
  std::uint64_t busTimingBreaches() const;
  // Shortest interval seen per bus rule (index of kBusTiming), kNever if none.
  Nanos shortestSeen(std::size_t rule) const { return shortest_[rule]; }
  // Shortest waits seen after reset, power control and display on (kNever if none).
  Nanos shortestResetPulse() const { return shortestResetPulse_; }
  Nanos shortestResetRecovery() const { return shortestRecovery_; }
  Nanos shortestSettle() const { return shortestSettle_; }
  // Whether the panel has its drive voltage: power control with booster,
  // regulator and follower on and a Vop set since reset.
  bool panelPowered() const {
    return (powerControl_ & kPowerDriveBits) == kPowerDriveBits && vopSet_;
  }
  // The first issues of each fault, oldest first, and one record counting
  // the rest of each (IssueLog); `what` opens with the fault's name.
  const std::vector<ModelIssue>& issues() const { return issues_.records(); }
  // The kind of each of issues(), index for index.
  const std::vector<Fault>& issueFaults() const { return issueFaults_; }
  std::string issueLog() const;

 private:
  struct CommandSpec;
  static const CommandSpec* findCommand(std::uint8_t page, std::uint8_t code);

  enum class Expect : std::uint8_t { kAddress, kControl, kOneByte, kStream };
  enum class Bus : std::uint8_t { kIdle, kFrame, kIgnore };

  void resetController();
  void onReset(bool level, Nanos t);
  void onStart(Nanos t);
  void onStop(Nanos t);
  void onByte(std::uint8_t b, Nanos t);
  void onCommand(std::uint8_t b, Nanos t);
  void onData(std::uint8_t b, Nanos t);
  void writeRam(std::uint8_t b, Nanos t);
  void fault(Fault f, Nanos t, std::string what);
  void noteIssue(Fault f, Nanos t, const std::string& what);
  void onClock(bool level, Nanos t);
  void onDataLine(bool level, Nanos t);
  // Checks interval t - since against rule r; since == kNever passes. Every
  // bus edge comes here: integer compares, and a breach is a count (only the
  // first of each rule builds its description).
  [[gnu::always_inline]] void checkRule(std::size_t r, Nanos since, Nanos t) {
    if (since == kNever) return;
    const Nanos d = t - since;
    if (d < shortest_[r]) shortest_[r] = d;
    if (d < kBusTiming[r].min && ++faults_[static_cast<std::size_t>(kBusTiming[r].fault)] == 1)
      firstBreach(r, d, t);
  }
  [[gnu::cold, gnu::noinline]] void firstBreach(std::size_t r, Nanos d, Nanos t);
  void checkSettle(Nanos t);

  // Command handlers: the command byte and its complete parameters.
  void selectPage(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);
  void setDisplay(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);
  void setInverse(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);
  void setAllPixels(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);
  void setPowerSave(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);
  void setDataFormat(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);
  void setColumns(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);
  void setPages(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);
  void startWrite(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);
  void setScanDirection(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);
  void setDisplayControl(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);
  void setDisplayMode(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);
  void setVop(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);
  void setPowerControl(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);
  void setAutoRead(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);
  void setAnalog(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);
  void nop(std::uint8_t code, std::span<const std::uint8_t> p, Nanos t);

  // Pin levels as last seen.
  bool clock_ = false;
  bool data_ = false;
  bool resetLevel_ = false;
  bool controlLevel_ = false;
  Nanos resetLowSince_ = 0;
  Nanos resetReleasedAt_ = 0;
  bool checkRecovery_ = false;

  // Bus timing: last edges (kNever: none since reset or since the checks came on).
  bool timingChecks_ = false;
  Nanos clockRise_ = kNever, clockFall_ = kNever, dataChange_ = kNever;
  Nanos startAt_ = kNever, stopAt_ = kNever;
  bool holdPending_ = false;  // start seen, first clock fall not yet
  std::array<Nanos, 9> shortest_{};
  Nanos shortestResetPulse_ = kNever, shortestRecovery_ = kNever, shortestSettle_ = kNever;
  Nanos settleFrom_ = kNever;  // start of the wait after power control / display on

  // Bus decoder.
  Bus bus_ = Bus::kIdle;
  Expect expect_ = Expect::kAddress;
  bool dataMode_ = false;  // D/C of the current control byte
  int bits_ = 0;           // clock pulses in the current 9-clock byte slot
  std::uint8_t shift_ = 0;

  // Command interpreter.
  const CommandSpec* pending_ = nullptr;
  std::array<std::uint8_t, 4> params_{};
  int paramCount_ = 0;
  bool writing_ = false;

  // Controller registers.
  std::uint8_t commandPage_ = 0x30;
  bool displayOn_ = false;
  bool powerSave_ = true;
  bool inverse_ = false;
  bool allPixelsOn_ = false;
  bool lsbOnTop_ = true;
  int colFirst_ = 0, colLast_ = kRamColumns - 1;
  int pageFirst_ = 0, pageLast_ = kRamPages - 1;
  int col_ = 0, page_ = 0;
  std::array<std::uint8_t, 2> scan_{};
  std::array<std::uint8_t, 3> displayControl_{};
  std::uint8_t displayMode_ = 0x10;
  int vop_ = 0;
  bool vopSet_ = false;
  std::uint8_t powerControl_ = 0;
  std::uint8_t autoRead_ = 0;
  std::array<std::uint8_t, 3> analog_{};

  std::vector<std::uint8_t> ram_;  // kRamPages x kRamColumns, page-major

  std::uint64_t frames_ = 0, busBytes_ = 0, commands_ = 0, dataBytes_ = 0;
  Nanos lastFrame_ = 0;
  Nanos frameFrom_ = 0;  // start condition of the open frame
  Nanos busTime_ = 0;
  std::array<std::uint64_t, static_cast<std::size_t>(Fault::kCount)> faults_{};
  IssueLog issues_;
  std::vector<Fault> issueFaults_;
  bool keepFrames_ = false;
  std::vector<FrameRecord> kept_;
};

const char* faultName(LcdModel::Fault f);

}  // namespace rfkit::sim
