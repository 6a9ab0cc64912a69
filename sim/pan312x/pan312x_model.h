// Behavioural model of the PAN312x transceiver behind SPI1, its reset line
// (PC5) and its IRQ output (GPIO8 on PB0).
//
// Bus side: chip-select windows on PA4 carry either a direct register
// access (address byte register*2+1 to write, register*2 to read) or a
// command frame; the command firmware answers through the CTS/reply window
// (address byte 0x44) after a short busy phase. The register file holds the
// firmware settings (property groups 0x01-0x03) and the radio registers
// (groups 0x04-0x07 and the extended data space are two views of it).
//
// Radio side: what the driver programs is read back as radio terms
// (carrier, rate, deviations, power, packet format), transmissions go on
// the AirChannel, and frames from the air that match the receive settings
// fill the RX FIFO and raise RX_DONE.
//
// Test back door, in the style of a device emulator: last transmitted
// frame, injection of a received frame, statistics, decoded terms, fault
// injection, and a log of protocol violations by the driver (counted, never
// thrown).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/air/air_channel.h"
#include "sim/mcu/device.h"
#include "sim/model_issue.h"
#include "sim/pan312x/pan312x_decode.h"
#include "sim/pan312x/pan312x_power.h"
#include "sim/pan312x/pan312x_regs.h"

namespace rfkit::sim {

// Attenuation of the module's antenna switch when its position does not
// fit the direction of the signal (a typical sub-GHz SPDT switch isolates
// 20-30 dB); the signal still leaks through, it is not cut off.
constexpr double kAntennaWrongSideDb = 25.0;
constexpr double kAntennaOpenDb = 30.0;
constexpr double kAntennaBothDb = 6.0;  // both arms on: half goes the wrong way, mismatch
double antennaLossDb(AntennaPath path, bool transmitting);

class Pan312xModel final : public Device {
 public:
  enum class State : std::uint8_t {
    Reset,    // reset line low
    Loading,  // configuration load after reset
    Held,     // loaded, processor not released
    Ready,
    Tx,
    Rx,
    DirectRx,
    Carrier,
    DutyCycle,
    Sleep,
    Waking,
  };
  enum class Fault : std::uint8_t { NoChip, StuckBusy, GarbageReplies, MissingTxDone };

  struct Options {
    pan312x::ModuleVariant variant = pan312x::ModuleVariant::M0603;
    Nanos configLoadTime = 1 * kMilli;
    Nanos wakeTime = 300 * kMicro;
    Nanos rcCalTime = 20 * kMicro;
    Nanos twoPointCalTime = 1 * kMilli;
    int ctsBusyPolls = 2;   // polls answering busy after each command
    int bootBusyPolls = 3;  // after the processor is released
    std::uint16_t firmwareId = 0x0003;
    std::uint16_t buildWord = 0x0A95;
    std::uint8_t rcCode = 0x1B;
    double noiseFloorDbm = -110;  // RSSI register while nothing is received
    double crystalPpm = 0;        // error of the 32 MHz reference
    double noiseFigureDb = 6.0;
    std::uint64_t seed = 0x5EED;  // garbage replies
  };

  struct Stats {
    std::uint64_t spiBytes = 0;
    std::uint64_t windows = 0;
    std::uint64_t commands = 0;
    std::uint64_t ctsPolls = 0;
    std::uint64_t busyAnswers = 0;
    std::uint64_t propertyWrites = 0;
    std::uint64_t propertyReads = 0;
    std::uint64_t txFrames = 0;
    std::uint64_t rxFrames = 0;
    std::uint64_t crcErrors = 0;
    std::uint64_t rxOverflows = 0;
    std::uint64_t lateFrames = 0;  // learnt of after their sync time
  };

  struct TxRecord {
    Nanos start = 0;
    Nanos end = 0;
    std::vector<std::uint8_t> payload;
    RadioTerms terms;
    std::shared_ptr<const AirFrame> frame;  // null when not on an AirChannel
  };

  Pan312xModel();
  explicit Pan312xModel(const Options& options);
  ~Pan312xModel() override;
  // Snapshots of a world: a copy of the whole chip, and putting one back in
  // place (the MCU's pointer to it stays right); the frames it holds are
  // copied through `frames`, so they stay the ones the air holds.
  std::unique_ptr<Pan312xModel> saveCopy(FrameCopies& frames) const;
  void restoreFrom(const Pan312xModel& saved, FrameCopies& frames);

  // Put the radio on the air as board `boardId` (registers it with `air`).
  void connectAir(AirChannel& air, int boardId);
  void disconnectAir();

  // The MCU pins the chip's chip select and reset inputs and its IRQ output
  // sit on; until they are connected the chip hears and drives none.
  void connectLines(PinId csn, PinId reset, PinId irq);
  // Shortest reset pulse that surely resets the chip. Below it the internal
  // regulator and oscillator need not have stopped, so the chip may come out
  // of it half reset: the first access after such a pulse is an issue (a
  // glitch that a full pulse follows is harmless). The driver holds 20 ms.
  static constexpr Nanos kMinResetPulse = 1 * kMilli;

  // Wire the chip's GPIO `gpio` (0..11) to an MCU pin: in direct receive
  // the chip drives the demodulated data (GPIO0) and its clock (GPIO2)
  // on the pins wired here.
  void connectGpio(int gpio, Port port, int pin);

  // Device.
  void attach(DeviceHost& host) override;
  void onPinChange(Port port, int pin, bool level, Nanos t) override;
  std::uint8_t spiExchange(std::uint8_t mosi, Nanos t) override;
  Nanos nextEventTime() const override;
  void advanceTo(Nanos t) override;
  void powerOff() override;

  // Back door.
  void setFault(Fault fault, bool on);
  // A corrupted frame raises CRC_ERROR; with this set it raises RX_DONE too.
  void setCrcErrorAlsoRxDone(bool on) { crcErrorAlsoRxDone_ = on; }
  void setCrystalPpm(double ppm);
  // Bit error rate the receive chain has on `f` arriving at `rssiDbm`
  // (noise only; 0.5 when it cannot demodulate it at all): the chain it
  // listened with at the frame's sync word if that is recent, else the one
  // the registers set now, listening. What a link test is judged against.
  double predictedBitErrorRate(const AirFrame& f, double rssiDbm) const;
  // Why the last frame that was not demodulated was lost (for tests and the
  // radio command); empty when none was.
  const std::string& lastLoss() const { return lastLoss_; }
  State state() const { return state_; }
  std::uint32_t statusWord() const;
  bool irqLevel() const { return irqLevel_; }
  RadioTerms terms() const;
  const Stats& stats() const { return stats_; }
  std::size_t violationCount() const { return violations_.total(); }
  const std::vector<ModelIssue>& violations() const { return violations_.records(); }
  std::string violationReport() const;
  // Chip select high, no command pending an answer, no reply owed.
  bool atRest() const;
  const std::optional<TxRecord>& lastTransmitted() const { return lastTx_; }
  // A frame as if it had just been received with the current receive
  // settings; false when the chip is not listening.
  bool injectReceived(const std::vector<std::uint8_t>& payload, double rssiDbm, bool crcOk = true);
  std::uint8_t xdata(std::uint16_t reg) const { return regs_.xdata[reg & 0x7FF]; }
  const pan312x::RegisterFile& registers() const { return regs_; }
  void pokeXdata(std::uint16_t reg, std::uint8_t value);
  std::optional<std::uint8_t> propertyByte(std::uint16_t address) const;
  std::uint8_t directRegister(std::uint8_t page, std::uint8_t reg) const;
  std::size_t txFifoLevel() const { return txFifo_.size(); }
  std::size_t rxFifoLevel() const { return rxFifo_.size(); }
  Nanos now() const { return now_; }

 private:
  enum class WindowKind : std::uint8_t { None, Command, Reply, DirectRead, DirectWrite, Dead };
  struct ListenConfig {
    RadioSignal signal;
    std::uint32_t bandwidthHz = 0;  // two-sided
    bool locked = false;
    double ifOffsetHz = 0;     // where the synthesizer puts the signal
    double tuningErrorHz = 0;  // IF offset against IF code
    double chainLossDb = 0;
    double antennaLossDb = 0;
    FrameFormat format;
    std::optional<SyncWord> secondSync;
    std::size_t fixedLength = 0;
    bool operator==(const ListenConfig&) const = default;
  };
  struct Segment {
    Nanos from;
    std::optional<ListenConfig> listen;
  };
  struct Incoming {
    std::shared_ptr<const AirFrame> frame;
    double rssiDbm;
  };
  struct Reception {
    std::shared_ptr<const AirFrame> frame;
    double rssiDbm;  // at the chip's input, after the antenna switch
    ListenConfig config;
    Nanos syncAt;
    double ber = 0;
  };
  // How one frame fares in a receive chain, noise only.
  struct Judgement {
    Fate fate = Fate::Received;  // Received: demodulated (bit errors aside)
    const char* why = "";
    double inputDbm = 0;
    double signalDbm = 0;  // effective, after the chain's losses
    double ber = 0;
  };
  // `rawData`: the direct-receive slicer, which follows any bit stream on
  // its carrier (no sync word, framing or rate to match).
  Judgement judge(const ListenConfig& cfg, const AirFrame& f, double rssiDbm,
                  bool rawData = false) const;
  double interferenceMw(const ListenConfig& cfg, const AirFrame& f) const;
  std::uint64_t drawSeed(const AirFrame& f, std::uint64_t what) const;
  void settle(const AirFrame& f, Fate fate);

  // Time.
  void sync(Nanos t) { sync(t, nextInternalEvent()); }
  // The same, with nextInternalEvent() as it reads now (a bus access has it
  // from its own next-event reading).
  void sync(Nanos t, Nanos internal);
  Nanos nextInternalEvent() const;
  // nextEventTime() from a nextInternalEvent() reading.
  Nanos eventTimeFrom(Nanos internal) const;
  void runEvent(Nanos t);

  // Bus.
  void openWindow();
  void closeWindow();
  std::uint8_t firstByte(std::uint8_t mosi);
  std::uint8_t nextByte(std::uint8_t mosi);
  std::uint8_t ctsByte();
  std::uint8_t readDirect(std::uint8_t reg);
  void writeDirect(std::uint8_t reg, std::uint8_t value);
  bool ioPage() const { return page_ == pan312x::kPageIo; }

  // Commands.
  void executeCommand(const std::vector<std::uint8_t>& frame);
  void cmdOpRegister(const std::vector<std::uint8_t>& frame);
  void cmdSetProperty(const std::vector<std::uint8_t>& frame);
  void cmdGetProperty(const std::vector<std::uint8_t>& frame);
  void cmdStart(const std::vector<std::uint8_t>& frame, bool tx);
  bool firmwareRunning() const;
  bool faultyAnswers() const;

  // Register file.
  void loadDefaults();
  struct PropRef {
    bool firmware;        // groups 1-3
    int group;            // 0..2 for firmware groups
    std::uint16_t index;  // firmware index or radio register number
  };
  std::optional<PropRef> locateProperty(std::uint16_t address) const;
  std::uint8_t readProperty(const PropRef& p) const;
  void writeProperty(const PropRef& p, std::uint8_t value);
  void writeXdata(std::uint16_t reg, std::uint8_t value);
  std::uint8_t& fw(std::uint16_t address);
  std::uint8_t fwAt(std::uint16_t address) const;
  std::uint32_t fwLe(std::uint16_t address, int bytes) const;
  void setFwLe(std::uint16_t address, std::uint32_t value, int bytes);
  std::uint32_t xLe(std::uint16_t reg, int bytes) const;

  // States and radio.
  RadioTerms computeTerms(std::optional<std::uint16_t> channel) const {
    return decodeTerms(regs_, traits(), channel);
  }
  pan312x::ChipTraits traits() const { return {opt_.variant, opt_.crystalPpm, opt_.rcCode}; }
  void setProcCtrl(std::uint8_t value);
  void enterReset();
  void setState(State s);
  void endActivity();  // stop transmitting / carrier / receiving
  void startTx(std::uint16_t channel, std::uint8_t condition, std::uint16_t length);
  void transmitPayload(std::vector<std::uint8_t> payload, const RadioTerms& t);
  void startRx(std::uint16_t channel, std::uint8_t condition, std::uint16_t length);
  void finishTx();
  void applyExitState(std::uint16_t property);
  void checkCarrier();
  bool radioUsable(const RadioTerms& t, const char* what);
  RadioSignal signalOf(const RadioTerms& t) const;
  std::optional<ListenConfig> listenConfig() const;
  ListenConfig configFor(const RadioTerms& t) const;
  // Direct receive: data and clock out on the wired GPIOs.
  bool directLine(int gpio) const;  // routed to the direct function and driven
  void directEvent(Nanos t);
  void pickDirectSource(Nanos t);
  void setLine(int gpio, bool level, Nanos t);
  void releaseLines();
  void noteListening();
  std::optional<ListenConfig> listeningAt(Nanos t) const;
  bool listeningThrough(const ListenConfig& cfg, Nanos from, Nanos to) const;
  bool sameShape(const ListenConfig& cfg, const AirFrame& f) const;
  void refreshCarrier();
  bool pullDeliveries();  // true when a frame came in
  void onSync(const Incoming& in, Nanos syncAt);
  // Until when the chip stays with a frame it synchronised to.
  Nanos heldUntil(const Reception& r) const;
  void finishReception();
  void settleEndedReceptions();
  void deliverPayload(std::vector<std::uint8_t> payload, std::size_t declared, double rssiDbm,
                      bool crcOk);
  void setRssi(double rssiDbm);
  void raise(std::uint32_t bits);
  void updateIrq();
  void violation(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  std::uint8_t garbage();

  // Whole-object copies, for saveCopy and restoreFrom only.
  Pan312xModel(const Pan312xModel&) = default;
  Pan312xModel& operator=(const Pan312xModel&) = default;
  // Every frame the chip holds, through `frames`.
  void copyFrames(FrameCopies& frames);

  Options opt_;
  AirChannel* air_ = nullptr;
  int boardId_ = 0;
  // The air's delivery count when this chip last emptied its inbox
  // (AirChannel::posted); kAirUnseen: look the inbox up.
  static constexpr std::uint64_t kAirUnseen = ~std::uint64_t{0};
  std::uint64_t airSeen_ = kAirUnseen;
  bool inboxMayHold() const { return air_ != nullptr && air_->posted() != airSeen_; }

  Nanos now_ = 0;
  State state_ = State::Loading;
  Nanos loadDoneAt_;
  bool powerOnPending_;  // power comes up at the first time seen
  bool resetLine_ = true;
  Nanos resetLowAt_ = 0;
  Nanos shortReset_ = 0;  // the last pulse, when too short and not yet followed by a full one
  bool faults_[4] = {};
  bool crcErrorAlsoRxDone_ = false;

  // Direct page and mailbox.
  std::uint8_t direct_[2][0x80] = {};  // page 0 and other pages
  std::uint8_t page_ = 0;
  std::uint8_t procCtrl_ = 0;
  bool csLow_ = false;
  WindowKind window_ = WindowKind::None;
  std::size_t windowIndex_ = 0;
  std::uint8_t windowReg_ = 0;
  bool windowBusy_ = false;
  std::vector<std::uint8_t> mailbox_;
  int busyPolls_ = 0;
  std::vector<std::uint8_t> reply_;
  bool replyFromFifo_ = false;
  bool windowNoted_ = false;  // one violation per window is enough

  // Register file.
  pan312x::RegisterFile regs_;
  std::uint8_t data_[256] = {};
  std::uint16_t info_[256] = {};
  std::uint32_t events_ = 0;

  // FIFOs.
  std::deque<std::uint8_t> txFifo_;
  std::deque<std::uint8_t> rxFifo_;

  // Timers (kNever when idle).
  Nanos txEndAt_ = kNever;
  Nanos rcDoneAt_ = kNever;
  Nanos tpDoneAt_ = kNever;
  Nanos wakeDoneAt_ = kNever;
  Nanos rxTimeoutAt_ = kNever;
  std::uint8_t wakeInto_ = 0;

  // Radio activity.
  std::shared_ptr<const AirFrame> txFrame_;
  RadioSignal carrierSignal_;
  std::optional<TxRecord> lastTx_;
  std::uint16_t rxLength_ = 0;
  std::vector<Segment> history_;
  std::deque<Incoming> incoming_;     // by sync time
  std::deque<Reception> receptions_;  // locked frames, oldest first
  Nanos heldUntil_ = 0;               // end of the latest frame judged, or when it was dropped
  std::optional<std::uint16_t> rxChannelOverride_;

  bool irqLevel_ = false;
  bool pinDriven_ = false;
  std::optional<PinId> csnPin_, resetPin_, irqPin_;
  struct GpioLine {
    bool wired = false;
    Port port = PA;
    int pin = 0;
    bool driven = false;
    bool level = false;
  };
  std::array<GpioLine, 12> gpioLines_{};
  std::shared_ptr<const AirFrame> directSource_;  // the stream being sliced
  double directBer_ = 0.5;
  Nanos directNextAt_ = kNever;  // next half bit of the source (or a rescan)
  std::uint64_t rng_;
  Stats stats_;
  IssueLog violations_;
  std::string lastLoss_;
};

}  // namespace rfkit::sim
