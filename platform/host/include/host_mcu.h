// The seam between the host port of the MCU contract and the simulated MCU
// in sim/. The host port turns each library call into one call on the
// current HostMcu; the model charges its board time, applies the effect and
// takes due interrupts before returning (interrupts enter at call boundaries).
#pragma once

#include <stdint.h>

namespace rfkit {

// Interrupt handlers of the firmware image, by IRQ number (null: absent).
constexpr int kHostIrqCount = 64;
struct HostVectors {
  void (*irq[kHostIrqCount])();
};

class HostMcu {
 public:
  virtual ~HostMcu() = default;

  // RCC
  virtual void rccApb2(uint32_t periph, bool on) = 0;
  virtual void rccApb1(uint32_t periph, bool on) = 0;
  virtual void rccAdcPrescaler(uint32_t div) = 0;

  // GPIO / AFIO (port 0..3 = A..D; pins as a bit mask)
  virtual void gpioInit(int port, uint16_t pins, uint8_t mode, uint8_t speed) = 0;
  virtual uint8_t gpioReadInput(int port, uint16_t pin) = 0;
  virtual uint8_t gpioReadOutput(int port, uint16_t pin) = 0;
  virtual void gpioWrite(int port, uint16_t pins, bool high) = 0;
  // One two-wire write frame (GPIO_TwoWireFrame): the same pin writes, in
  // the same order and at the same cost, as the bit loop it stands for.
  virtual void gpioTwoWireFrame(int port, uint16_t clockPin, uint16_t dataPin, const uint8_t* bytes,
                                uint8_t count) = 0;
  virtual void afioRemap(uint32_t remap, bool on) = 0;
  virtual void afioExtiLine(uint8_t portSource, uint8_t pinSource) = 0;

  // NVIC / EXTI
  virtual void nvicPriorityGroup(uint32_t group) = 0;
  virtual void nvicInit(uint8_t irq, uint8_t preemption, uint8_t sub, bool enable) = 0;
  virtual void extiInit(uint32_t lines, uint8_t mode, uint8_t trigger, bool enable) = 0;
  virtual bool extiPending(uint32_t line) = 0;
  virtual void extiClear(uint32_t line) = 0;

  // TIM1..3 (tim 0..2)
  virtual void timTimeBase(int tim, uint16_t prescaler, uint16_t period, uint8_t repetition) = 0;
  // Channel, polarity, selection and prescaler as the library codes them.
  virtual void timInputCapture(int tim, uint16_t channel, uint16_t polarity, uint16_t selection,
                               uint16_t prescaler, uint16_t filter) = 0;
  virtual void timIt(int tim, uint16_t it, bool on) = 0;
  virtual void timEnable(int tim, bool on) = 0;
  virtual bool timItStatus(int tim, uint16_t it) = 0;
  virtual void timClearIt(int tim, uint16_t it) = 0;
  virtual uint16_t timCapture(int tim, int channel) = 0;

  // USART1 / USART3 (u 0 / 1)
  virtual void usartInit(int u, uint32_t baud, uint16_t mode) = 0;
  virtual void usartIt(int u, uint16_t it, bool on) = 0;
  virtual void usartEnable(int u, bool on) = 0;
  virtual bool usartItStatus(int u, uint16_t it) = 0;
  virtual uint16_t usartReadSr(int u) = 0;
  virtual void usartWriteDr(int u, uint16_t data) = 0;
  virtual uint16_t usartReadDr(int u) = 0;

  // SPI1
  virtual void spiInit(uint16_t cr1) = 0;
  virtual void spiEnable(bool on) = 0;
  virtual bool spiFlag(uint16_t flag) = 0;
  virtual void spiWriteDr(uint16_t data) = 0;
  virtual uint16_t spiReadDr() = 0;

  // ADC1
  virtual void adcInit(uint8_t channels) = 0;
  virtual void adcChannel(uint8_t channel, uint8_t rank, uint8_t sampleTime) = 0;
  virtual void adcEnable(bool on) = 0;
  virtual void adcVrefint(bool on) = 0;
  virtual void adcResetCalibration() = 0;
  virtual bool adcResetCalibrationBusy() = 0;
  virtual void adcStartCalibration() = 0;
  virtual bool adcCalibrationBusy() = 0;
  virtual void adcStart() = 0;
  virtual bool adcFlag(uint8_t flag) = 0;
  virtual uint16_t adcRead() = 0;

  // FLASH (status codes of FLASH_Status)
  virtual void flashUnlock() = 0;
  virtual void flashLock() = 0;
  virtual int flashErasePage(uint32_t address) = 0;
  virtual int flashProgram(uint32_t address, uint16_t data) = 0;
  virtual uint16_t flashRead(uint32_t address) = 0;

  // Core
  virtual void setPrimask(uint32_t value) = 0;
  virtual uint32_t getPrimask() = 0;
  virtual uint32_t regRead(uint16_t id) = 0;
  virtual void regWrite(uint16_t id, uint32_t value) = 0;
};

// The MCU the host port talks to (one per firmware image copy).
HostMcu* hostMcu();
void hostSetMcu(HostMcu* mcu);
// The firmware's handlers, for the model to call when it takes an interrupt.
const HostVectors& hostVectors();

}  // namespace rfkit
