// The same contract calls, run through either front of the MCU model: the
// host port (HostMcu calls) or the STM32F103 register port on the register
// fronts (Mcu::busRead/busWrite). Plain types only: the two sides are built
// against different ports of the contract.
#pragma once

#include <cstdint>

namespace rfkit::sim {
class Mcu;
}

namespace rfkit::fronts {

struct FrontOps {
  const char* name;
  void (*attach)(sim::Mcu& mcu);
  void (*clocksOn)();
  void (*clocksOff)(std::uint32_t apb2, std::uint32_t apb1);
  void (*gpioInit)(int port, std::uint16_t pins, int mode, int speed);
  void (*gpioWrite)(int port, std::uint16_t pins, bool high);
  int (*gpioRead)(int port, std::uint16_t pin);
  void (*remap)(std::uint32_t remap, bool on);
  void (*usartOpen)(int usart, std::uint32_t baud);
  bool (*usartSend)(int usart, std::uint8_t byte);
  int (*usartReceive)(int usart);  // -1: nothing received
  void (*timerStart)(int tim, std::uint16_t prescaler, std::uint16_t period, std::uint8_t rep);
  bool (*timerUpdate)(int tim);
  void (*timerClear)(int tim);
  void (*captureOpen)(int tim, int channel, bool falling);  // channel 1..4, its own pin
  int (*captureRead)(int tim, int channel);                 // channel 2..4
  void (*extiOpen)(int port, int pin, int trigger);
  bool (*extiPending)(std::uint32_t line);
  void (*extiClear)(std::uint32_t line);
  void (*nvicGroup)(std::uint32_t group);
  void (*nvicInit)(int irq, int preemption, int sub, bool enable);
  void (*flashUnlock)();
  void (*flashLock)();
  int (*flashErase)(std::uint32_t address);
  int (*flashProgram)(std::uint32_t address, std::uint16_t data);
  std::uint16_t (*flashRead)(std::uint32_t address);
  void (*spiOpen)();
  int (*spiExchange)(std::uint8_t mosi);  // -1: a flag never came
  bool (*adcCalibrate)(int channel);
  int (*adcConvert)();  // -1: no end of conversion
  void (*systickStart)(std::uint32_t load, bool tickint);
  std::uint32_t (*systickCtrl)();
  // Board time passes: advance() on host boards, syncTo() on image boards.
  void (*pass)(sim::Mcu& mcu, std::uint64_t nanos);
};

extern const FrontOps kHostFront;
extern const FrontOps kRegisterFront;
// Only the register port has it: the clock tree set-up of the reset handler.
void registerSystemInit();
std::uint32_t registerSystemCoreClock();

}  // namespace rfkit::fronts
