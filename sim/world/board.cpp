#include "sim/world/board.h"

#include <algorithm>
#include <stdexcept>

#include "sim/world/fiber.h"
#include "sim/world/firmware_image.h"

namespace rfkit::sim {

namespace {

struct KeyPin {
  Port port;
  int pin;
};

KeyPin keyPin(Key k) {
  switch (k) {
    case Key::Up:
      return {PA, 0};
    case Key::Left:
      return {PB, 14};
    case Key::Down:
      return {PB, 15};
    case Key::Right:
      return {PC, 6};
    case Key::Ok:
      return {PC, 7};
  }
  return {PA, 0};
}

const std::vector<PinEdge> kNoEdges;

}  // namespace

Key keyFromName(std::string_view name) {
  if (name == "up") return Key::Up;
  if (name == "left") return Key::Left;
  if (name == "down") return Key::Down;
  if (name == "right") return Key::Right;
  if (name == "ok") return Key::Ok;
  throw std::invalid_argument("unknown key: " + std::string(name));
}

Board::Board(std::string name, int index, std::shared_ptr<FlashMemory> flash, AirChannel* air)
    : name_(std::move(name)),
      index_(index),
      flash_(flash ? std::move(flash) : std::make_shared<FlashMemory>()),
      air_(air) {}

Board::~Board() {
  powerOff();
}

std::vector<ModelIssue> Board::issues() const {
  std::vector<ModelIssue> all;
  if (!powered()) return all;
  const auto add = [&](Nanos t, std::string_view model, std::string what) {
    all.push_back({t, name_ + "/" + std::string(model), std::move(what)});
  };
  for (const auto& i : mcu_->issues()) add(i.t, "mcu", i.what);
  for (const auto& i : lcd_->issues())
    add(i.t, "lcd", std::string(faultName(i.fault)) + ": " + i.what);
  for (const auto& i : radio_->violations()) add(i.t, "radio", i.what);
  std::stable_sort(all.begin(), all.end(),
                   [](const ModelIssue& a, const ModelIssue& b) { return a.t < b.t; });
  return all;
}

bool Board::clean() const {
  return !powered() || (issues().empty() && radio_->atRest());
}

void Board::powerOn(Nanos at) {
  if (powered()) return;
  serialAtPowerOn_ = serialLog_.size();
  image_ =
      std::make_unique<FirmwareImage>(firmware_.empty() ? FirmwareImage::defaultPath() : firmware_);
  mcu_ = std::make_unique<Mcu>(flash_);
  mcu_->setVectors(image_->vectors());
  mcu_->advanceTo(at);
  mcu_->setAnalogInput(BoardPins::kSenseChannel, senseVolts_);
  mcu_->recordPin(BoardPins::kLed1Port, BoardPins::kLed1Pin);
  mcu_->recordPin(BoardPins::kLed2Port, BoardPins::kLed2Pin);
  mcu_->recordPin(BoardPins::kBuzzerPort, BoardPins::kBuzzerPin);
  mcu_->setSerialSink(0, [this](std::uint8_t b) {
    serialLog_.push_back({mcu_->now(), b});
    if (serialTap_) serialTap_(b);
  });
  mcu_->setSerialSink(1, [this](std::uint8_t b) {
    if (serial3Tap_) serial3Tap_(b);
  });
  // The parts on the board: the LCD on its four port-B lines, the transceiver
  // on SPI1 with chip select PA4, reset PC5, its IRQ output on PB0 and its
  // module IO lines.
  lcd_ = std::make_unique<LcdModel>();
  mcu_->attachDevice(lcd_.get());
  for (int pin : LcdModel::kPins) mcu_->subscribePin(LcdModel::kPort, pin, lcd_.get());
  radio_ = std::make_unique<Pan312xModel>(radioOptions_);
  for (const auto& [fault, on] : radioFaults_) radio_->setFault(fault, on);
  mcu_->attachSpi(radio_.get());
  mcu_->subscribePin(PA, 4, radio_.get());
  mcu_->subscribePin(PC, 5, radio_.get());
  // Module IO0 (chip GPIO0) on PB10, IO2 (chip GPIO2) on PB12: the
  // demodulated data and its clock in direct receive.
  radio_->connectGpio(0, PB, 10);
  radio_->connectGpio(2, PB, 12);
  if (air_ != nullptr) radio_->connectAir(*air_, index_);
  for (auto& w : wiring_) w(*this, *mcu_);
  stop_ = false;
  fiber_ = std::make_unique<Fiber>([this] { fiberMain(); }, Fiber::kDefaultStack);
}

void Board::fiberMain() {
  if (stop_) return;  // powered off before it ever ran
  mcu_->setRunGate(this, limit_);
  image_->run(mcu_.get());
}

Nanos Board::park(Nanos now) {
  (void)now;
  fiber_->suspend();
  if (stop_) throw BoardHalt{BoardHalt::Why::Stop};
  return limit_;
}

void Board::runTo(Nanos t) {
  if (!powered()) {
    offTime_ = std::max(offTime_, t);
    return;
  }
  limit_ = t;
  fiber_->resume();
}

bool Board::halted() const {
  return fiber_ != nullptr && fiber_->finished();
}

void Board::powerOff() {
  if (!powered()) return;
  // The firmware unwinds from where it parked (BoardHalt) and its fiber ends.
  stop_ = true;
  fiber_->resume();
  fiber_.reset();
  offTime_ = mcu_->now();
  radio_->powerOff();
  if (air_ != nullptr) radio_->disconnectAir();
  lcd_->powerOff();
  mcu_.reset();
  radio_.reset();
  lcd_.reset();
  image_.reset();
}

void Board::setRadioFault(Pan312xModel::Fault fault, bool on) {
  radioFaults_[fault] = on;
  if (radio_) radio_->setFault(fault, on);
}

void Board::sendSerial(const std::vector<std::uint8_t>& bytes) {
  if (powered()) mcu_->serialInject(0, bytes);
}

void Board::sendSerial3(const std::vector<std::uint8_t>& bytes) {
  if (powered()) mcu_->serialInject(1, bytes);
}

void Board::sendSerial(std::string_view text) {
  sendSerial(std::vector<std::uint8_t>(text.begin(), text.end()));
}

void Board::press(Key k) {
  const KeyPin p = keyPin(k);
  if (powered()) mcu_->driveInput(p.port, p.pin, false);
}

void Board::release(Key k) {
  const KeyPin p = keyPin(k);
  if (powered()) mcu_->releaseInput(p.port, p.pin);
}

void Board::setSenseVoltage(double volts) {
  senseVolts_ = volts;
  if (powered()) mcu_->setAnalogInput(BoardPins::kSenseChannel, volts);
}

std::string Board::serialText(std::size_t from) const {
  std::string s;
  for (std::size_t i = from; i < serialLog_.size(); ++i)
    s.push_back(static_cast<char>(serialLog_[i].value));
  return s;
}

const std::vector<PinEdge>& Board::led1() const {
  return mcu_ ? mcu_->pinTimeline(BoardPins::kLed1Port, BoardPins::kLed1Pin) : kNoEdges;
}
const std::vector<PinEdge>& Board::led2() const {
  return mcu_ ? mcu_->pinTimeline(BoardPins::kLed2Port, BoardPins::kLed2Pin) : kNoEdges;
}
const std::vector<PinEdge>& Board::buzzer() const {
  return mcu_ ? mcu_->pinTimeline(BoardPins::kBuzzerPort, BoardPins::kBuzzerPin) : kNoEdges;
}

}  // namespace rfkit::sim
