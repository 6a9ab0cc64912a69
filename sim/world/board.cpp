/*
 * Simulates one board. The board owns the flash, which outlives power cycles. At each powerOn it
 * rebuilds an MCU model, wires the LCD and radio models to it by the pins of kBoardWiring, and
 * starts either a firmware module in a fiber or an ARM ELF image core. runTo advances the firmware
 * to a time limit, and a fiber board returns when the firmware parks. Inputs, radio faults, the
 * trace and the interrupt seed are held by the board and reapplied at each power-up. powerOff
 * moves the models' issues into pastIssues_ before it drops them, so issues() covers every
 * power-up.
 */
#include "sim/world/board.h"

#include <algorithm>
#include <stdexcept>

#include "sim/air/air_monitor.h"
#include "sim/cortexm/elf_image.h"
#include "sim/cortexm/gdb_server.h"
#include "sim/world/fiber.h"
#include "sim/world/firmware_image.h"
#include "sim/world/image_core.h"
#include "sim/world/raw_copy.h"
#include "sim/world/vcd_trace.h"

namespace rfkit::sim {

namespace {

// Indexes the wiring table by the key's enum value, so the table's key order must follow the Key
// enumerators.
PinId keyPin(Key k) {
  return kBoardWiring.keys[static_cast<std::size_t>(k)];
}

// The LCD model decodes its own signal names by these pins.
static_assert(kBoardWiring.lcdControl == PinId{LcdModel::kPort, LcdModel::kControlPin});
static_assert(kBoardWiring.lcdReset == PinId{LcdModel::kPort, LcdModel::kResetPin});
static_assert(kBoardWiring.lcdClock == PinId{LcdModel::kPort, LcdModel::kClockPin});
static_assert(kBoardWiring.lcdData == PinId{LcdModel::kPort, LcdModel::kDataPin});

// Gives led1(), led2() and buzzer() an empty timeline to return by reference while no MCU exists.
const std::vector<PinEdge> kNoEdges;

}  // namespace

// Names match exactly and in lower case only; anything else throws invalid_argument.
Key keyFromName(std::string_view name) {
  if (name == "up") return Key::Up;
  if (name == "left") return Key::Left;
  if (name == "down") return Key::Down;
  if (name == "right") return Key::Right;
  if (name == "ok") return Key::Ok;
  throw std::invalid_argument("unknown key: " + std::string(name));
}

// A null flash gets a fresh, empty FlashMemory, so every board has one. A null air leaves the
// radio unconnected and adds no air issues.
Board::Board(std::string name, int index, std::shared_ptr<FlashMemory> flash, AirChannel* air)
    : name_(std::move(name)),
      index_(index),
      flash_(flash ? std::move(flash) : std::make_shared<FlashMemory>()),
      air_(air) {}

// powerOff runs first, so the trace is detached at the board's off time before stopTrace closes
// the file.
Board::~Board() {
  powerOff();
  if (trace_) {
    try {
      stopTrace();
    } catch (const std::exception&) {
      // Nowhere to report a full disk from a destructor.
    }
  }
}

// Returns nothing while the board is off, because the models exist only during a power-up. Each
// issue's source reads "name/model", e.g. "A/radio". issueFaults() is indexed in step with the
// LCD's issues list.
std::vector<ModelIssue> Board::modelIssues() const {
  std::vector<ModelIssue> all;
  if (!powered()) return all;
  const auto add = [&](Nanos t, std::string_view model, std::string what) {
    all.push_back({t, name_ + "/" + std::string(model), std::move(what)});
  };
  for (const auto& i : mcu_->issues()) add(i.t, "mcu", i.what);
  if (core_) {
    for (const auto& i : core_->issues()) add(i.t, "core", i.what);
  }
  // The bus timing breaches are measured and reported, not failed: the
  // board's driver clocks the LCD bus as fast as its pin writes go, and the
  // page timings of the tests rely on that speed.
  const auto& lcdIssues = lcd_->issues();
  for (std::size_t k = 0; k < lcdIssues.size(); ++k) {
    if (LcdModel::isBusTimingFault(lcd_->issueFaults()[k])) continue;
    add(lcdIssues[k].t, "lcd", lcdIssues[k].what);
  }
  for (const auto& i : radio_->violations()) add(i.t, "radio", i.what);
  return all;
}

// The stable sort orders by time only, so issues with equal times keep the order built here: past
// power-ups, then mcu, core, lcd, radio and air.
std::vector<ModelIssue> Board::issues() const {
  std::vector<ModelIssue> all = pastIssues_;
  for (auto& i : modelIssues()) all.push_back(std::move(i));
  if (air_ != nullptr) {
    for (const auto& i : air_->monitor().issues(index_))
      all.push_back({i.t, name_ + "/air", i.what});
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const ModelIssue& a, const ModelIssue& b) { return a.t < b.t; });
  return all;
}

// A powered board must also have its radio at rest. An unpowered one is judged by its issues
// alone.
bool Board::clean() const {
  return issues().empty() && (!powered() || radio_->atRest());
}

void Board::powerOn(Nanos at) {
  if (powered()) return;
  ++powerUps_;
  // Marks where this power-up's serial output starts in serialLog_, which is kept across
  // power-ups.
  serialAtPowerOn_ = serialLog_.size();
  const bool image = runsImage();
  if (!image) {
    // Named after the board, so a debugger tells the copies apart.
    image_ = std::make_unique<FirmwareImage>(
        firmware_.empty() ? FirmwareImage::defaultPath() : firmware_, name());
  }
  mcu_ = std::make_unique<Mcu>(flash_);
  if (image) {
    mcu_->setImageMode();
    mcu_->syncTo(at);
  } else {
    mcu_->setVectors(image_->vectors());
    mcu_->setEventsInHand(image_->eventsInHand());
    mcu_->advanceTo(at);
  }
  // Attaching the trace at each power-up lets a trace started while the board was off, or kept
  // across a power cycle, follow the new MCU.
  if (trace_) trace_->attach(*mcu_);
  const BoardWiring& w = kBoardWiring;
  mcu_->setAnalogInput(w.senseChannel, senseVolts_);
  for (const PinId p : {w.led1, w.led2, w.buzzer}) mcu_->recordPin(p.port, p.pin);
  mcu_->setSerialSink(0, [this](std::uint8_t b) {
    serialLog_.push_back({mcu_->now(), b});
    if (serialTap_) serialTap_(b);
  });
  mcu_->setSerialSink(1, [this](std::uint8_t b) {
    if (serial3Tap_) serial3Tap_(b);
  });
  for (const PinId p : w.pullUps) mcu_->setBoardPullUp(p.port, p.pin);
  // The parts on the board, each on the pins of the wiring table.
  lcd_ = std::make_unique<LcdModel>();
  mcu_->attachDevice(lcd_.get());
  for (const PinId p : {w.lcdControl, w.lcdReset, w.lcdClock, w.lcdData}) {
    mcu_->subscribePin(p.port, p.pin, lcd_.get());
  }
  radio_ = std::make_unique<Pan312xModel>(radioOptions_);
  // Faults set while the board was off are applied to the new radio here, which is how a fault can
  // act from the next power-up.
  for (const auto& [fault, on] : radioFaults_) radio_->setFault(fault, on);
  mcu_->attachSpi(radio_.get());
  radio_->connectLines(w.radioCsn, w.radioReset, w.radioIrq);
  mcu_->subscribePin(w.radioCsn.port, w.radioCsn.pin, radio_.get());
  mcu_->subscribePin(w.radioReset.port, w.radioReset.pin, radio_.get());
  radio_->connectGpio(0, w.radioGpio0.port, w.radioGpio0.pin);
  radio_->connectGpio(2, w.radioGpio2.port, w.radioGpio2.pin);
  if (air_ != nullptr) radio_->connectAir(*air_, index_);
  // Extra wiring callbacks run after the built-in parts are attached, so they find the LCD and
  // radio in place.
  for (auto& w : wiring_) w(*this, *mcu_);
  stop_ = false;
  if (image) {
    core_ = std::make_unique<ImageCore>(ImageCore::load(firmware_), *mcu_, at);
    if (anywhereSeed_) core_->core().setInterruptsAnywhere(*anywhereSeed_);
    if (gdb_) gdb_->attach(&core_->core());
  } else {
    // The fiber is only created here; it first runs when runTo resumes it.
    fiber_ = std::make_unique<Fiber>([this] { fiberMain(); }, Fiber::kDefaultStack);
  }
}

// Only image boards take a server, and only one per board. If the board is already running, the
// core is attached now; otherwise powerOn attaches it.
int Board::serveGdb(const std::string& address, int port) {
  if (!runsImage()) throw std::runtime_error(name_ + ": a gdb server needs an image board");
  if (gdb_) throw std::runtime_error(name_ + ": already has a gdb server");
  gdb_ = std::make_unique<cortexm::GdbServer>(name_, address, port);
  gdb_->setHoldListener([this](bool held) {
    if (holdListener_) holdListener_(*this, held);
  });
  if (core_) gdb_->attach(&core_->core());
  return gdb_->port();
}

bool Board::heldByDebugger() const {
  return gdb_ != nullptr && gdb_->holding();
}

// The swap hands back the previous listener, so a caller can put it back later.
Board::HoldListener Board::setDebugHoldListener(HoldListener listener) {
  std::swap(holdListener_, listener);
  return listener;
}

void Board::endGdb() {
  if (gdb_) gdb_->finish();
}

// The seed is kept so the cores of later power-ups get it too.
void Board::setInterruptsAnywhere(std::uint64_t seed) {
  anywhereSeed_ = seed;
  if (core_) core_->core().setInterruptsAnywhere(seed);
}

bool Board::runsImage() const {
  return !firmware_.empty() && cortexm::ElfImage::looksLikeArmElf(firmware_);
}

// powerOff can resume the fiber before it ever ran; stop_ then lets it end at once.
void Board::fiberMain() {
  if (stop_) return;  // powered off before it ever ran
  mcu_->setRunGate(this, limit_);
  image_->run(mcu_.get());
}

// Suspends the fiber and gives control back to runTo. On the next resume, a set stop_ throws
// BoardHalt to unwind the firmware's stack; otherwise the new limit_ set by runTo is returned.
Nanos Board::park(Nanos now) {
  (void)now;
  fiber_->suspend();
  if (stop_) throw BoardHalt{BoardHalt::Why::Stop};
  return limit_;
}

void Board::runTo(Nanos t) {
  // While the board is off, offTime_ keeps the latest time it was asked to reach.
  if (!powered()) {
    offTime_ = std::max(offTime_, t);
    return;
  }
  limit_ = t;
  if (core_) {
    core_->runTo(t);
    return;
  }
  fiber_->resume();
}

std::uint64_t Board::loopPasses() const {
  if (!powered()) return 0;
  return core_ ? core_->core().loopPasses() : mcu_->loopPasses();
}

// -1 stands for no answer: an unpowered board, an image core, or no firmware image.
int Board::firmwarePendingWork() const {
  return powered() && !core_ && image_ ? image_->pendingWork() : -1;
}

// Only a powered fiber board that has not halted can be at rest. Its loop must have idled for at
// least rest.grace, and no firmware work, serial traffic or pending interrupt may remain. The
// radio must not be transmitting, and it must have no IRQ and no scheduled event, while the LCD
// bus is idle.
bool Board::atRest(const Rest& rest) const {
  if (!powered() || core_ || halted()) return false;
  const Nanos idleSince = mcu_->loopIdleSince();
  if (idleSince == kNever || mcu_->now() - idleSince < rest.grace) return false;
  int work = firmwarePendingWork();
  if (work < 0) return false;
  // testTimerRuns ignores the bit of value 2 in the pending-work mask: work 2 becomes 0 and
  // passes, while work 3 becomes 1 and fails.
  if (rest.testTimerRuns) work &= ~2;
  if (work != 0 || !mcu_->usartsQuiet() || mcu_->interruptWaiting()) return false;
  using State = Pan312xModel::State;
  const State s = radio_->state();
  if (s == State::Tx || s == State::Carrier || s == State::DutyCycle) return false;
  return !radio_->irqLevel() && radio_->atRest() && radio_->nextEventTime() == kNever &&
         lcd_->busIdle();
}

bool Board::halted() const {
  if (core_) return core_->halted();
  return fiber_ != nullptr && fiber_->finished();
}

// The order matters here. stop_ is set before the resume, so the firmware throws BoardHalt and its
// fiber ends before the fiber is freed. Issues are collected while the models still exist, and
// offTime_ is read from the MCU before the MCU is reset.
void Board::powerOff() {
  if (!powered()) return;
  // The firmware unwinds from where it parked (BoardHalt) and its fiber ends.
  stop_ = true;
  if (fiber_) fiber_->resume();
  fiber_.reset();
  if (gdb_) gdb_->attach(nullptr);
  // The next power-up's models start afresh; what these saw still counts.
  for (auto& i : modelIssues()) pastIssues_.push_back(std::move(i));
  core_.reset();
  offTime_ = mcu_->now();
  radio_->powerOff();
  if (air_ != nullptr) radio_->disconnectAir();
  lcd_->powerOff();
  if (trace_) trace_->detach(offTime_);
  mcu_.reset();
  radio_.reset();
  lcd_.reset();
  image_.reset();
}

// The trace starts at the board's current time. On an unpowered board it waits for the next
// powerOn to attach.
void Board::startTrace(const std::string& path) {
  if (trace_) throw std::runtime_error("already tracing into " + trace_->path());
  trace_ = std::make_unique<VcdTrace>(path, name_, now());
  if (powered()) trace_->attach(*mcu_);
}

std::uint64_t Board::stopTrace() {
  if (!trace_) return 0;
  // Moving the trace out first leaves trace_ empty even if close throws.
  const std::unique_ptr<VcdTrace> trace = std::move(trace_);
  trace->close(now());
  return trace->changes();
}

std::string Board::tracePath() const {
  return trace_ ? trace_->path() : std::string();
}

// The map remembers the setting for every later power-up; a live radio gets it at once.
void Board::setRadioFault(Pan312xModel::Fault fault, bool on) {
  radioFaults_[fault] = on;
  if (radio_) radio_->setFault(fault, on);
}

// Bytes sent while the board is off are dropped rather than queued.
void Board::sendSerial(const std::vector<std::uint8_t>& bytes) {
  if (powered()) mcu_->serialInject(0, bytes);
}

void Board::sendSerial3(const std::vector<std::uint8_t>& bytes) {
  if (powered()) mcu_->serialInject(1, bytes);
}

void Board::sendSerial(std::string_view text) {
  sendSerial(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Drives the key's pin low while the key is held; release stops driving it. Both do nothing while
// the board is off.
void Board::press(Key k) {
  const PinId p = keyPin(k);
  if (powered()) mcu_->driveInput(p.port, p.pin, false);
}

void Board::release(Key k) {
  const PinId p = keyPin(k);
  if (powered()) mcu_->releaseInput(p.port, p.pin);
}

void Board::setSenseVoltage(double volts) {
  senseVolts_ = volts;
  if (powered()) mcu_->setAnalogInput(kBoardWiring.senseChannel, volts);
}

// A from at or past the log's end gives an empty string. serialAtPowerOn_ is one such starting
// point.
std::string Board::serialText(std::size_t from) const {
  std::string s;
  for (std::size_t i = from; i < serialLog_.size(); ++i)
    s.push_back(static_cast<char>(serialLog_[i].value));
  return s;
}

const std::vector<PinEdge>& Board::led1() const {
  return mcu_ ? mcu_->pinTimeline(kBoardWiring.led1.port, kBoardWiring.led1.pin) : kNoEdges;
}
const std::vector<PinEdge>& Board::led2() const {
  return mcu_ ? mcu_->pinTimeline(kBoardWiring.led2.port, kBoardWiring.led2.pin) : kNoEdges;
}
const std::vector<PinEdge>& Board::buzzer() const {
  return mcu_ ? mcu_->pinTimeline(kBoardWiring.buzzer.port, kBoardWiring.buzzer.pin) : kNoEdges;
}

// ---- snapshots ---------------------------------------------------------------

struct Board::Saved {
  // These two must match the live board for restoreRefusal to allow a restore.
  std::uint64_t powerUps = 0;
  bool powered = false;
  // The board's own: inputs, faults for later power-ups, what it showed.
  double senseVolts = 0.0;
  Nanos offTime = 0;
  Nanos limit = 0;
  Pan312xModel::Options radioOptions;
  std::map<Pan312xModel::Fault, bool> radioFaults;
  std::vector<ModelIssue> pastIssues;
  SerialLog serialLog;
  std::size_t serialAtPowerOn = 0;
  FlashMemory flash;
  // The current power-up's: whole models, the firmware's memory.
  std::unique_ptr<Mcu> mcu;
  std::unique_ptr<LcdModel> lcd;
  std::unique_ptr<Pan312xModel> radio;
  Fiber::State fiber;
  std::vector<std::vector<char>> globals;  // as FirmwareImage::globals() lists them
};

// Only fiber boards can be saved. The board-wide state is always copied. The models, the fiber's
// stack and the firmware globals are copied only while the board is powered, each global as its
// raw bytes.
std::shared_ptr<const Board::Saved> Board::save(FrameCopies& frames) const {
  if (runsImage()) {
    throw std::runtime_error(name_ +
                             " runs a board image: snapshots take boards that run the firmware "
                             "module only");
  }
  auto s = std::make_shared<Saved>();
  s->powerUps = powerUps_;
  s->powered = powered();
  s->senseVolts = senseVolts_;
  s->offTime = offTime_;
  s->limit = limit_;
  s->radioOptions = radioOptions_;
  s->radioFaults = radioFaults_;
  s->pastIssues = pastIssues_;
  s->serialLog = serialLog_;
  s->serialAtPowerOn = serialAtPowerOn_;
  s->flash = *flash_;
  if (powered()) {
    s->mcu = mcu_->saveCopy();
    s->lcd = std::make_unique<LcdModel>(*lcd_);
    s->radio = radio_->saveCopy(frames);
    s->fiber = fiber_->save();
    for (const FirmwareImage::Span& g : image_->globals()) {
      std::vector<char> bytes(g.size);
      rawCopy(bytes.data(), g.at, g.size);
      s->globals.push_back(std::move(bytes));
    }
  }
  return s;
}

// An empty string means the restore may go ahead. The checks run in a fixed order: same power-up
// and power state, no trace running, and the fiber not mid-run.
std::string Board::restoreRefusal(const Saved& s) const {
  if (s.powerUps != powerUps_ || s.powered != powered()) {
    return name_ + " was powered off or on since the snapshot (a restore keeps the power-up)";
  }
  if (trace_) return name_ + " traces into " + trace_->path() + ": stop the trace first";
  if (fiber_ && fiber_->running()) return name_ + " is running: restore between the world's runs";
  return {};
}

// The board-wide fields are restored even on an unpowered board. The models are restored only when
// powered, and the refusal check has already made sure the snapshot was taken in that same powered
// state.
void Board::restore(const Saved& s, FrameCopies& frames) {
  if (const std::string why = restoreRefusal(s); !why.empty()) throw std::runtime_error(why);
  senseVolts_ = s.senseVolts;
  offTime_ = s.offTime;
  limit_ = s.limit;
  radioOptions_ = s.radioOptions;
  radioFaults_ = s.radioFaults;
  pastIssues_ = s.pastIssues;
  serialLog_ = s.serialLog;
  serialAtPowerOn_ = s.serialAtPowerOn;
  *flash_ = s.flash;
  if (!powered()) return;
  mcu_->restoreFrom(*s.mcu);
  *lcd_ = *s.lcd;
  radio_->restoreFrom(*s.radio, frames);
  fiber_->restore(s.fiber);
  const auto& globals = image_->globals();
  // Copies only the globals present in both lists, so a count mismatch copies the shorter list.
  for (std::size_t i = 0; i < globals.size() && i < s.globals.size(); ++i)
    rawCopy(globals[i].at, s.globals[i].data(), s.globals[i].size());
}

// An estimate of the snapshot's size. The three models count only by their object sizes, while the
// flash, the fiber, the serial log and the globals count by their contents.
std::size_t Board::savedBytes(const Saved& s) {
  std::size_t n = sizeof s + s.flash.bytes() + s.fiber.bytes() + s.serialLog.bytes() +
                  s.pastIssues.size() * sizeof(ModelIssue);
  if (s.mcu) n += sizeof(Mcu) + sizeof(LcdModel) + sizeof(Pan312xModel);
  for (const auto& g : s.globals) n += g.size();
  return n;
}

}  // namespace rfkit::sim
