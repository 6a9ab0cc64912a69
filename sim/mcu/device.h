// What a part on the simulated board (transceiver, LCD, ...) sees of the MCU:
// the MCU's output pins as they change, SPI1 byte exchanges, and a way to
// drive the MCU's input pins. Times are board nanoseconds.
#pragma once

#include <cstdint>
#include <limits>

namespace rfkit::sim {

using Nanos = std::uint64_t;
constexpr Nanos kNever = std::numeric_limits<Nanos>::max();
constexpr Nanos kMicro = 1000;
constexpr Nanos kMilli = 1000 * 1000;
constexpr Nanos kSecond = 1000 * 1000 * 1000;

enum Port : std::uint8_t { PA = 0, PB = 1, PC = 2, PD = 3 };

// One MCU pin.
struct PinId {
  Port port;
  int pin;
  bool operator==(const PinId&) const = default;
};

// The MCU side offered to a device.
class DeviceHost {
 public:
  virtual ~DeviceHost() = default;
  virtual Nanos now() const = 0;
  // Drive an MCU input pin from outside (released: the pin's pull decides).
  virtual void driveInput(Port port, int pin, bool level) = 0;
  virtual void releaseInput(Port port, int pin) = 0;
  // The same, for a level that changed at `t` (at or before now): what
  // latches the edge's time (timer capture) sees t, not the late call.
  virtual void driveInputAt(Port port, int pin, bool level, Nanos t) {
    (void)t;
    driveInput(port, pin, level);
  }
  // Level the MCU currently puts out on a pin (output latch if an output).
  virtual bool outputLevel(Port port, int pin) const = 0;
  // Tell the MCU that this device's nextEventTime() may have moved earlier.
  virtual void rescheduleDevices() = 0;
};

// A part on a two-wire bus that can take the MCU's frame operation whole:
// the bus events at the times the pin edges would make them, no edges.
class BusFrameSink {
 public:
  virtual ~BusFrameSink() = default;
  // False while it needs every edge (to check the bus timing, say).
  virtual bool takesWholeFrames() const = 0;
  // Data fell while the clock was high.
  virtual void frameStart(Nanos t) = 0;
  // A byte complete, at its acknowledge clock's rising edge.
  virtual void frameByte(std::uint8_t byte, Nanos t) = 0;
  // Data rose while the clock was high.
  virtual void frameStop(Nanos t) = 0;
  // The rest of the open frame comes as edges: the line levels now, and the
  // clock rises of the byte in progress with the bits they sampled.
  virtual void frameToEdges(bool clock, bool data, int bits, std::uint8_t shift) = 0;
};

class Device {
 public:
  virtual ~Device() = default;
  // Called once when the device is wired to a board.
  virtual void attach(DeviceHost& host) { host_ = &host; }
  // An MCU pin configured as output changed level (only pins the device
  // subscribed to through Mcu::subscribePin).
  virtual void onPinChange(Port port, int pin, bool level, Nanos t) {
    (void)port, (void)pin, (void)level, (void)t;
  }
  // One full-duplex SPI1 byte (only for the device wired to SPI1): returns
  // the byte the device shifts out while receiving mosi.
  virtual std::uint8_t spiExchange(std::uint8_t mosi, Nanos t) {
    (void)mosi, (void)t;
    return 0xFF;
  }
  // Earliest time at which the device changes something on its own.
  virtual Nanos nextEventTime() const { return kNever; }
  // Bring the device up to time t (called with t >= the last call's t).
  virtual void advanceTo(Nanos t) { (void)t; }
  // Board power is removed: forget volatile state.
  virtual void powerOff() {}
  // Its two-wire bus side, if it has one (see Mcu::gpioTwoWireFrame).
  virtual BusFrameSink* frameSink() { return nullptr; }

 protected:
  DeviceHost* host_ = nullptr;
};

}  // namespace rfkit::sim
