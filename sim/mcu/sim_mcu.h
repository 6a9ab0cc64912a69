// The simulated STM32F103: peripherals, interrupts and board time behind the
// host port of the MCU contract. One Mcu per board.
//
// Time only moves when the firmware calls the platform (each call costs its
// entry in costs.h) or when the caller advances it from outside. Interrupts are
// taken at call boundaries, by NVIC priority, while PRIMASK is clear.
//
// sim_mcu.cpp is the kernel (time, due events, NVIC, idle skipping); each
// peripheral lives in a unit of its own (mcu_gpio, mcu_tim, mcu_usart,
// mcu_spi, mcu_adc, mcu_rcc_flash, mcu_systick) with its update, its next
// event and its interrupt level.
//
// Image boards reach the same units through a second front: the register
// loads and stores of the board image on an emulated core (the *_regs.cpp
// files beside each unit, dispatched in mcu_bus.cpp). There the core owns
// time and exception entry; the MCU only serves accesses and reports what
// is pending.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host_mcu.h"
#include "sim/mcu/device.h"
#include "sim/mcu/flash.h"
#include "sim/mcu/serial_log.h"
#include "sim/model_issue.h"

namespace rfkit::sim {

// Thrown out of a platform call when the board stops (power removed or the
// world shuts the board down); it unwinds the firmware to the board entry.
struct BoardHalt {
  enum class Why { PowerLoss, Stop } why;
};

// Where the board's firmware parks when it reaches the time it may run to.
class RunGate {
 public:
  virtual ~RunGate() = default;
  // Called from the firmware's side; returns the new run limit or throws BoardHalt.
  virtual Nanos park(Nanos now) = 0;
};

struct PinEdge {
  Nanos t;
  bool level;
};

// Watches the board's pins the way a logic analyser clipped onto them would.
class PinProbe {
 public:
  virtual ~PinProbe() = default;
  // A pin's level as IDR would read it changed at `t`.
  virtual void pinChanged(Port port, int pin, bool level, Nanos t) = 0;
  // One SPI1 byte shifted out between `start` and `end` (8 bit times) with
  // CR1 as the firmware set it; `miso` is what the part answered.
  virtual void spiByte(std::uint8_t mosi, std::uint8_t miso, Nanos start, Nanos end,
                       std::uint16_t cr1) = 0;
};

class Mcu final : public HostMcu, public DeviceHost {
 public:
  explicit Mcu(std::shared_ptr<FlashMemory> flash = nullptr);
  ~Mcu() override;
  // Snapshots of a world: a copy of the whole model (every unit, pending
  // events, NVIC, time, timelines), and putting one back in place, so the
  // firmware's pointer to this MCU stays right. The probe watching the pins
  // now stays. The flash is the board's, saved apart.
  std::unique_ptr<Mcu> saveCopy() const;
  void restoreFrom(const Mcu& saved);

  // Make the firmware linked into this process use this MCU, with the
  // firmware's own interrupt handlers.
  // (Inline: only programs that link the firmware in-process call it.)
  void install() {
    hostSetMcu(this);
    vectors_ = &hostVectors();
    uninstall_ = [this] {
      if (hostMcu() == this) hostSetMcu(nullptr);
    };
  }
  // Handlers of a separately loaded firmware image.
  void setVectors(const HostVectors* vectors) { vectors_ = vectors; }
  // The firmware's events posted or taken by the pass under way (non-zero):
  // the loop is at work then, whatever its passes look like.
  void setEventsInHand(unsigned (*eventsInHand)()) { eventsInHand_ = eventsInHand; }

  // ---- wiring --------------------------------------------------------------
  void attachDevice(Device* device);  // advanced in time with the board
  void attachSpi(Device* device);     // the part on SPI1
  void subscribePin(Port port, int pin, Device* device);
  void recordPin(Port port, int pin);  // keep a timeline of this output pin
  // A resistor on the board pulls this line up: the parts on it see it high
  // until the pin is set up as an output.
  void setBoardPullUp(Port port, int pin);
  void setProbe(PinProbe* probe) {
    probe_ = probe;
    updateNotify();
  }
  std::uint8_t pinMode(Port port, int pin) const { return pins_[port][pin].mode; }
  const std::vector<PinEdge>& pinTimeline(Port port, int pin) const;
  // Drop the recorded pin timelines and serial output (a long run keeps its
  // memory flat); each recorded pin keeps its present level.
  void forgetHistory();

  // ---- time ----------------------------------------------------------------
  Nanos now() const override { return now_; }
  // Run board time forward from outside the firmware (devices and interrupt
  // handlers run; the main program does not).
  void advance(Nanos dt) { advanceTo(now_ + dt); }
  void advanceTo(Nanos t);
  // Gated mode: park at `limit` through `gate`.
  void setRunGate(RunGate* gate, Nanos limit);
  Nanos runLimit() const { return runLimit_; }

  // ---- outside world -------------------------------------------------------
  void driveInput(Port port, int pin, bool level) override;
  void releaseInput(Port port, int pin) override;
  void driveInputAt(Port port, int pin, bool level, Nanos t) override;
  bool outputLevel(Port port, int pin) const override {
    return (outputLatch(gpio_[port]) >> pin) & 1u;
  }
  // What IDR would read.
  bool pinLevel(Port port, int pin) const { return (inputRegister(gpio_[port]) >> pin) & 1u; }
  void rescheduleDevices() override {
    devicesDirty_ = true;
    nextDue_ = 0;
  }

  // Bytes arriving on a USART's RX line back to back, starting now (or after
  // the bytes already queued).
  void serialInject(int usart, const std::vector<std::uint8_t>& bytes);
  // The rate the other end of a USART's line runs at (default 115200 baud,
  // the PC's): a receiver more than kBaudTolerance off it reads garbage.
  void setSerialPartnerBaud(int usart, std::uint32_t baud) { usart_[usart].partnerBaud = baud; }
  static constexpr double kBaudTolerance = 0.02;
  // Everything the USART transmitted so far while no sink took its bytes (a
  // board's sink keeps the board's own log; one copy of a long output is enough).
  const SerialLog& serialOutput(int usart) const { return usart_[usart].txLog; }
  void setSerialSink(int usart, std::function<void(std::uint8_t)> sink) {
    usart_[usart].sink = std::move(sink);
  }

  void setAnalogInput(int channel, double volts);
  void setSupplyVoltage(double volts) {
    vdda_ = volts;
    ++inputsTouched_;
  }

  // Latch a timer's counter into a capture channel (1..4) and flag it, as
  // an active edge on its input would (test back door).
  void captureEdge(int tim, int channel);
  // TIMx_SR (CCxOF in bits 9-12).
  std::uint16_t timerStatus(int tim) const { return tim_[tim].sr; }
  // AFIO_MAPR as the remaps set it.
  std::uint32_t afioMapr() const { return mapr_; }
  // Board time spent in each interrupt's handlers, entry and exit included.
  Nanos interruptTime(int irq) const { return irqTime_[irq]; }

  FlashMemory& flash() { return *flash_; }
  std::shared_ptr<FlashMemory> sharedFlash() { return flash_; }

  // Interrupts taken so far, by IRQ number (for tests).
  std::uint64_t interruptsTaken(int irq) const { return irqCount_[irq]; }
  // Pin write calls (set, reset or write bits) so far: the bit-banged LCD bus
  // makes most of them, and they set the host cost of a busy board.
  std::uint64_t pinWrites() const { return pinWrites_; }
  // Two-wire frames handed to the part on the bus whole, without their edges
  // (gpioTwoWireFrame); the others went out pin by pin.
  std::uint64_t wholeFrames() const { return wholeFrames_; }
  // Main-loop passes so far: a board that stops passing has hung.
  std::uint64_t loopPasses() const { return loopPasses_; }
  // Board time since the main loop has only waited: every pass since then
  // changed nothing and looked like the one before (the pass that skips
  // time). kNever while the loop works or the current pass has an effect.
  Nanos loopIdleSince() const { return passEffect_ ? kNever : idleSince_; }
  // Both USARTs have nothing left to do: nothing being sent or waiting to
  // be, nothing arriving, nothing received unread, no idle line to flag.
  bool usartsQuiet() const {
    for (const Usart& u : usart_) {
      if (u.tdrFull || now_ < u.shiftEnd || !u.rxQueue.empty() || u.idleAt != kNever || u.rxne)
        return false;
    }
    return true;
  }
  // An enabled interrupt line is high.
  bool interruptWaiting() const { return pendingIrqs() != 0; }
  std::uint32_t vtor() const { return vtor_; }
  std::uint32_t priorityGroup() const { return aircrGroup_; }
  bool primaskSet() const { return primask_ != 0; }
  // An interrupt handler is running (host boards).
  bool inInterrupt() const { return depth_ > 0; }
  // Handler returns in a row with the flag still set before that is an issue.
  static constexpr int kStormReturns = 256;
  // How long an unmasked EXTI line may pend with its NVIC line disabled: far
  // longer than any switch-over of the firmware's, far shorter than a user waits.
  static constexpr Nanos kExtiUnroutedLimit = 50 * kMilli;
  // Misuse the part would not accept (e.g. an interrupt enabled without its
  // handler, a peripheral used with its clock off).
  const std::vector<ModelIssue>& issues() const { return issues_.records(); }

  // ---- image boards: the register fronts and the exception state ----------
  // The core (sim/cortexm) owns board time and exception entry; the MCU serves
  // the image's loads and stores and says which exceptions are pending.
  void setImageMode();  // before the first access: no host vectors, accesses cost no board
                        // time here (the core counts cycles), no run gate, no idle/poll skipping
                        // of the MCU's own (nothing may move now_ except syncTo)
  bool imageMode() const { return image_; }
  void syncTo(Nanos t);   // units and devices brought up to t, due events processed in time order;
                          // takes no interrupt. Throws BoardHalt (PowerLoss) when an armed
                          // power cut ends a flash erase or program, as host boards do.
  Nanos nextEventTime();  // earliest time a unit or device changes something by itself (kNever)
  // Loads and stores of the image: peripherals 0x40000000-0x4002FFFF, the system control space
  // 0xE000E000-0xE000EFFF (SysTick, NVIC, SCB) and flash 0x08000000-0x0807FFFF data accesses
  // (the parameter page reads and half-word programming under FLASH_CR.PG).
  // bytes is 1, 2 or 4. Unmapped/reserved addresses: a violation, reads 0.
  std::uint32_t busRead(std::uint32_t address, unsigned bytes);
  void busWrite(std::uint32_t address, std::uint32_t value, unsigned bytes);
  // A read with no side effect whose value moves only at events or stores
  // (GPIO, AFIO, EXTI, NVIC/SCB, timer set-up and flags): see busRead.
  static bool readIsStable(std::uint32_t address);
  // Peripheral and system control space registers; with the flash window,
  // everything busRead/busWrite serve.
  static bool isRegisterAddress(std::uint32_t address);
  static bool onBus(std::uint32_t address);
  // What a debugger reads: the same value without read side effects.
  std::uint32_t busPeek(std::uint32_t address, unsigned bytes) const;
  // Exception state. Exception numbers as the core counts them: 11 SVCall, 14 PendSV,
  // 15 SysTick, 16 + n for IRQ n.
  std::uint64_t irqsPending()
      const;                    // one bit per IRQ: enabled (ISER) and (line high or set-pending)
  bool systickPending() const;  // COUNTFLAG wrap with TICKINT, or ICSR.PENDSTSET
  bool pendsvPending() const;   // ICSR.PENDSVSET
  std::uint8_t exceptionPriority(int exception) const;  // IPR / SHPR byte as stored (upper 4 bits)
  void exceptionEntered(int exception);   // clears its set-pending, marks active, counts it
  void exceptionReturned(int exception);  // clears active, adds handler time (interruptTime)
  // AIRCR.SYSRESETREQ written with its key; the core resets the board and clears it.
  bool resetRequested() const { return resetRequested_; }
  void clearResetRequest() { resetRequested_ = false; }
  // The core reports a fault: CFSR/HFSR bits set (they clear by writing 1), fault addresses.
  void recordFault(std::uint32_t cfsr, std::uint32_t hfsr, std::uint32_t mmfar, std::uint32_t bfar);
  // Flash array busy (erase or program) until this time: the core stalls its fetches.
  Nanos flashBusyUntil() const { return flashOp_ != FlashOp::None ? flashDoneAt_ : 0; }
  // SYSCLK as RCC_CFGR.SWS selects it (image boards; host boards run at 72 MHz).
  std::uint32_t systemClockHz() const;
  // Test back door: no crystal on the board (HSERDY never comes).
  void setCrystalPresent(bool present) { crystal_ = present; }

  // ---- HostMcu ---------------------------------------------------------------
  void rccApb2(std::uint32_t periph, bool on) override;
  void rccApb1(std::uint32_t periph, bool on) override;
  void rccAdcPrescaler(std::uint32_t div) override;
  void gpioInit(int port, std::uint16_t pins, std::uint8_t mode, std::uint8_t speed) override;
  std::uint8_t gpioReadInput(int port, std::uint16_t pin) override;
  std::uint8_t gpioReadOutput(int port, std::uint16_t pin) override;
  void gpioWrite(int port, std::uint16_t pins, bool high) override;
  // Whole to the bus's one listener (a BusFrameSink taking whole frames),
  // or to none, when nothing else watches the two pins and the bus idles
  // high; pin by pin otherwise. Either way each write costs its board time
  // and interrupts enter between writes where they would.
  void gpioTwoWireFrame(int port, std::uint16_t clockPin, std::uint16_t dataPin,
                        const std::uint8_t* bytes, std::uint8_t count) override;
  void afioRemap(std::uint32_t remap, bool on) override;
  void afioExtiLine(std::uint8_t portSource, std::uint8_t pinSource) override;
  void nvicPriorityGroup(std::uint32_t group) override;
  void nvicInit(std::uint8_t irq, std::uint8_t preemption, std::uint8_t sub, bool enable) override;
  void extiInit(std::uint32_t lines, std::uint8_t mode, std::uint8_t trigger, bool enable) override;
  bool extiPending(std::uint32_t line) override;
  void extiClear(std::uint32_t line) override;
  void timTimeBase(int tim, std::uint16_t prescaler, std::uint16_t period,
                   std::uint8_t repetition) override;
  void timInputCapture(int tim, std::uint16_t channel, std::uint16_t polarity,
                       std::uint16_t selection, std::uint16_t prescaler,
                       std::uint16_t filter) override;
  void timIt(int tim, std::uint16_t it, bool on) override;
  void timEnable(int tim, bool on) override;
  bool timItStatus(int tim, std::uint16_t it) override;
  void timClearIt(int tim, std::uint16_t it) override;
  std::uint16_t timCapture(int tim, int channel) override;
  void usartInit(int u, std::uint32_t baud, std::uint16_t mode) override;
  void usartIt(int u, std::uint16_t it, bool on) override;
  void usartEnable(int u, bool on) override;
  bool usartItStatus(int u, std::uint16_t it) override;
  std::uint16_t usartReadSr(int u) override;
  void usartWriteDr(int u, std::uint16_t data) override;
  std::uint16_t usartReadDr(int u) override;
  void spiInit(std::uint16_t cr1) override;
  void spiEnable(bool on) override;
  bool spiFlag(std::uint16_t flag) override;
  void spiWriteDr(std::uint16_t data) override;
  std::uint16_t spiReadDr() override;
  void adcInit(std::uint8_t channels) override;
  void adcChannel(std::uint8_t channel, std::uint8_t rank, std::uint8_t sampleTime) override;
  void adcEnable(bool on) override;
  void adcVrefint(bool on) override;
  void adcResetCalibration() override;
  bool adcResetCalibrationBusy() override;
  void adcStartCalibration() override;
  bool adcCalibrationBusy() override;
  void adcStart() override;
  bool adcFlag(std::uint8_t flag) override;
  std::uint16_t adcRead() override;
  void flashUnlock() override;
  void flashLock() override;
  int flashErasePage(std::uint32_t address) override;
  int flashProgram(std::uint32_t address, std::uint16_t data) override;
  std::uint16_t flashRead(std::uint32_t address) override;
  void setPrimask(std::uint32_t value) override;
  std::uint32_t getPrimask() override;
  std::uint32_t regRead(std::uint16_t id) override;
  void regWrite(std::uint16_t id, std::uint32_t value) override;

 private:
  struct PinState {
    std::uint8_t mode = 0x04;  // reset state: floating input
    std::uint8_t speed = 0;    // MODEy of an output (CRL/CRH)
    bool driven = false;       // an outside part drives the input
    bool drivenLevel = false;
    std::vector<Device*> listeners;
    bool record = false;
    std::vector<PinEdge> timeline;
  };
  // The per-pin state folded into masks, so a pin write or read is a few
  // bit operations; kept up to date where mode, drive, remap or wiring change.
  struct GpioPort {
    std::uint16_t odr = 0;
    std::uint16_t outputs = 0;           // pins in an output mode
    std::uint16_t inputLevels = 0xFFFF;  // what each pin reads as an input
    std::uint16_t held = 0;              // pins the debug port holds
    std::uint16_t heldLevels = 0;        // their internal pull levels
    std::uint16_t watched = 0;           // pins with a listener or a timeline
    std::uint16_t notify = 0;            // output changes someone must hear of
    std::uint16_t recorded = 0;          // pins keeping a timeline
    std::uint16_t pullUps = 0;           // lines a resistor on the board pulls up
  };
  struct Timer {
    bool enabled = false;
    std::uint16_t psc = 0, arr = 0xFFFF;
    std::uint16_t dier = 0, sr = 0;
    Nanos start = 0;   // time the counter last started from 0
    Nanos period = 0;  // update period
    Nanos nextUpdate = kNever;
    Nanos pendingSince = 0;  // the update that set the flag still pending
    bool lostNoted = false;  // its lost ticks are reported
    std::array<std::uint16_t, 5> ccr{};
    Nanos stoppedCount = 0;  // counter value while disabled
    // Input capture per channel (index 1..4): CCxS (0 output, 1 own
    // input, 2 neighbour's input), CCxE, CCxP, ICxPSC and its edge count.
    std::array<std::uint8_t, 5> ccs{};
    std::array<bool, 5> ccEnabled{};
    std::array<bool, 5> falling{};
    std::array<std::uint8_t, 5> icEvery{1, 1, 1, 1, 1};
    std::array<std::uint8_t, 5> icEdges{};
    // Register front: what the image wrote (PSC and RCR load at an update).
    std::uint16_t cr1 = 0, pscReg = 0, rcr = 0, ccmr1 = 0, ccmr2 = 0, ccer = 0;
  };
  struct RxByte {
    Nanos at;  // its stop bit sampled
    std::uint8_t value;
    bool framingError;
  };
  struct Usart {
    bool enabled = false;
    std::uint32_t baud = 0;
    Nanos charTime = 0;
    bool rxneIe = false, idleIe = false, tcIe = false, txeIe = false;
    bool rxne = false, idle = false, ore = false;
    // What the last SR read saw: a DR read after it clears those flags only.
    bool srSawIdle = false, srSawOre = false;
    std::uint8_t rxData = 0;
    std::deque<RxByte> rxQueue;  // by arrival time
    bool fe = false, srSawFe = false;
    double bitNs = 1e9 / 115200;         // as BRR sets it
    std::uint32_t partnerBaud = 115200;  // the other end of the line
    Nanos lastRxEnd = 0;
    Nanos idleAt = kNever;  // time IDLE becomes set
    // Transmit side: the data register and the shift register behind it.
    Nanos shiftEnd = 0;  // stop bit of the byte being shifted out ends here
    bool tdrFull = false;
    std::uint8_t tdr = 0;
    SerialLog txLog;
    std::uint64_t txBytes = 0;  // bytes put on the line since power-up
    std::function<void(std::uint8_t)> sink;
    std::uint16_t cr1 = 0, brr = 0;  // register front: CR1 config bits, BRR
  };
  // IRQ numbers of the vectors the model raises (as in the contract's IRQn_Type).
  static constexpr int kExti0Irq = 6, kExti1Irq = 7, kTim1UpIrq = 25, kTim2Irq = 28, kTim3Irq = 29,
                       kUsart1Irq = 37, kUsart3Irq = 39;
  static constexpr std::uint16_t kTimUpdateFlag = 0x0001;      // UIF, TIM_IT_Update
  static constexpr std::uint16_t kUsartFramingError = 0x0002;  // USART_SR.FE
  struct Nvic {
    bool enabled = false;
    std::uint8_t priority = 0;  // IPR byte: pre-emption then sub-priority, upper 4 bits
  };
  enum class FlashOp { None, Erase, Program };

  // Whole-object copies, for saveCopy and restoreFrom only.
  Mcu(const Mcu&) = default;
  Mcu& operator=(const Mcu&) = default;

  // Every platform call ends here: take due events and interrupts.
  void boundary() {
    if (now_ >= nextDue_) service();
  }
  // Start of a call that changes the hardware: its cost, no poll, and the
  // current main-loop pass is not idle.
  void beginEffect(Nanos cost) {
    charge(cost);
    pollKey_ = -1;
    if (!inHandler()) effect();
  }
  // Board time of a platform call; none on image boards (the core counts cycles).
  void charge(Nanos cost) { now_ += cost & chargeMask_; }
  // Kernel.
  void service();
  void processDue();
  // Enter the interrupt that is due, if any; true when one ran. Most checks
  // find no line high, so that answer costs no call.
  bool takeInterrupt() {
    if (primask_ != 0 || image_ || pendingIrqs() == 0) return false;
    return enterInterrupt();
  }
  bool enterInterrupt();
  // The interrupt that would enter now (and its pre-emption level), or -1.
  int nextInterrupt(int& pre) const;
  // The interrupt lines of the enabled IRQs that are high, one bit per IRQ number.
  std::uint64_t pendingIrqs() const { return irqLines() & nvicEnabled_; }
  // The interrupt lines that are high, enabled or not.
  std::uint64_t irqLines() const {
    using L = std::uint64_t;
    const std::uint32_t exti = extiPr_ & extiImr_;
    const L lines = (L(exti & 1u) << kExti0Irq) | (L((exti >> 1) & 1u) << kExti1Irq) |
                    (L(timerIrqLevel(0)) << kTim1UpIrq) | (L(timerIrqLevel(1)) << kTim2Irq) |
                    (L(timerIrqLevel(2)) << kTim3Irq) | (L(usartIrqLevel(0)) << kUsart1Irq) |
                    (L(usartIrqLevel(1)) << kUsart3Irq);
    return lines;
  }
  bool irqLevel(int irq) const {
    switch (irq) {
      case kExti0Irq:
        return extiIrqLevel(0x1u);
      case kExti1Irq:
        return extiIrqLevel(0x2u);
      case kTim1UpIrq:
        return timerIrqLevel(0);
      case kTim2Irq:
        return timerIrqLevel(1);
      case kTim3Irq:
        return timerIrqLevel(2);
      case kUsart1Irq:
        return usartIrqLevel(0);
      case kUsart3Irq:
        return usartIrqLevel(1);
      default:
        return false;
    }
  }
  void recomputeNextDue();
  // Right after a handler: whether processDue would find nothing to do, so
  // nextDue_ as the handler's entry computed it still holds. A call that
  // moved an event set it to 0, time that reached it left it behind now_;
  // the EXTI routing check and a USART's receive side keep state of their
  // own and take the full pass.
  bool nothingDue() const {
    return nextDue_ > now_ && !devicesDirty_ && (extiPr_ & extiImr_ & 0x3u) == 0 &&
           extiUnrouted_[0] == kNever && extiUnrouted_[1] == kNever && !usartBusy(usart_[0]) &&
           !usartBusy(usart_[1]);
  }
  Nanos unitsNextEvent() const;
  // The same without the world's run limit.
  Nanos unitsOwnNextEvent() const;
  // Whether nextDue_ still holds without a recomputation.
  bool nextDueCurrent() const;
  // Each unit: bring it up to now, its next own event, its interrupt line.
  // They run on every due event and interrupt check, so they live here,
  // inline.
  void updateTimer(int tim) {
    Timer& t = tim_[tim];
    if (!t.enabled || now_ < t.nextUpdate || t.period == 0) return;
    const Nanos missed = (now_ - t.nextUpdate) / t.period + 1;
    if (!(t.sr & kTimUpdateFlag)) {
      t.pendingSince = t.nextUpdate;
      t.lostNoted = false;
    }
    // TIM1 is the tick: an update that comes while the one before still
    // waits for its handler is a tick the firmware never counts, PRIMASK or
    // not (the image's PRIMASK is the core's, and the silicon makes no
    // difference either). One is tolerated: the driver masks interrupts for
    // each chip-select window, a full FIFO's about 290 us; a second in the
    // same wait is not.
    const Nanos last = t.nextUpdate + (missed - 1) * t.period;
    if (tim == 0 && !t.lostNoted && last >= t.pendingSince + 2 * t.period &&
        (t.dier & kTimUpdateFlag) && ((nvicEnabled_ >> kTim1UpIrq) & 1u)) {
      t.lostNoted = true;
      lostTick(t.pendingSince);
    }
    t.nextUpdate += missed * t.period;
    t.sr |= kTimUpdateFlag;
  }
  Nanos timerNextEvent(int tim) const { return tim_[tim].enabled ? tim_[tim].nextUpdate : kNever; }
  bool timerIrqLevel(int tim) const {
    // TIM1's update has a vector of its own; TIM2/3 share one for all sources.
    const Timer& t = tim_[tim];
    return (t.sr & t.dier & (tim == 0 ? kTimUpdateFlag : 0x1F)) != 0;
  }
  bool usartTc(const Usart& u) const { return !u.tdrFull && now_ >= u.shiftEnd; }
  // Whether the USART has anything updateUsart would move.
  bool usartBusy(const Usart& u) const {
    return (u.tdrFull && now_ >= u.shiftEnd) || !u.rxQueue.empty() || u.idleAt != kNever;
  }
  void updateUsart(int u);
  Nanos usartNextEvent(int index) const {
    const Usart& u = usart_[index];
    Nanos next = u.idleAt;
    if (!u.rxQueue.empty()) next = std::min(next, u.rxQueue.front().at);
    // The data register moves into the shift register when that empties.
    if (u.tdrFull || (u.tcIe && u.shiftEnd > now_)) next = std::min(next, u.shiftEnd);
    return next;
  }
  bool usartIrqLevel(int index) const {
    const Usart& u = usart_[index];
    return (u.rxne && u.rxneIe) || (u.idle && u.idleIe) || (usartTc(u) && u.tcIe) ||
           (!u.tdrFull && u.txeIe);
  }
  bool extiIrqLevel(std::uint32_t lines) const { return (extiPr_ & extiImr_ & lines) != 0; }
  void updateAdc() {
    if (now_ < adcEocAt_) return;
    adcEoc_ = true;
    adcData_ = adcPending_;
    adcEocAt_ = kNever;
  }
  Nanos adcNextEvent() const { return adcEocAt_; }
  // SysTick registers: false when `id` is none of them.
  bool systickRead(std::uint16_t id, std::uint32_t& v) const;
  bool systickWrite(std::uint16_t id, std::uint32_t value);
  std::uint16_t timerCount(const Timer& t, Nanos at) const;
  void latchCapture(int tim, int channel, Nanos at);
  void inputEdge(Port port, int pin, bool level, Nanos at);
  bool timerClocked(int tim) const;
  bool usartClocked(int u) const;
  bool spiClocked() const;
  bool adcClocked() const;
  // PA13-15, PB3 and PB4 stay with the debug port until the SWJ_CFG remap frees them.
  bool debugPortHolds(int port, int pin) const { return (gpio_[port].held >> pin) & 1u; }
  void updateDebugPins();  // after SWJ_CFG changed
  // ODR as the pins put it out (a held pin sits at its pull), and IDR.
  // An input pin with a pull-up on the board leaves its line high.
  static std::uint16_t outputLatch(const GpioPort& g) {
    const auto pulled = static_cast<std::uint16_t>(g.pullUps & ~g.outputs & ~g.held);
    return static_cast<std::uint16_t>((g.odr & ~g.held & ~pulled) | (g.heldLevels & g.held) |
                                      pulled);
  }
  static std::uint16_t inputRegister(const GpioPort& g) {
    return static_cast<std::uint16_t>((outputLatch(g) & g.outputs) | (g.inputLevels & ~g.outputs));
  }
  void updateInputLevel(int port, int pin);  // after its mode or drive changed
  // After wiring, probe, capture or SWJ_CFG changed: a held pin's output
  // change goes the long way (its level is the pull, not ODR), as does every
  // pin while a probe or a capture watches them all.
  void updateNotify() {
    frameRoute_.port = -1;
    watchAll_ = probe_ != nullptr || captureArmed_;
    for (GpioPort& g : gpio_)
      g.notify = watchAll_ ? 0xFFFF : static_cast<std::uint16_t>(g.watched | g.held);
  }
  void heldPinsWritten(int port, std::uint16_t pins);
  void violation(std::string what);
  // Interrupt rules (sim_mcu.cpp), on both fronts.
  void lostTick(Nanos pendingSince);
  void handlerReturned(int irq);  // its line still high: it enters again at once
  void checkExtiRouting();        // an unmasked EXTI line pending with its NVIC line off
  void usartShift(Usart& u, std::uint8_t b, Nanos start);
  // The board's rate against its partner's, as a fraction (0: they agree).
  static double baudError(const Usart& u) { return 1e9 / u.partnerBaud / u.bitNs - 1; }
  bool baudMismatch(const Usart& u) const;
  void noteBaudMismatch(int index, const char* how);
  std::uint16_t readSr(int u, int pollKey);
  void noteInput(Port port, int pin, bool before);
  void notePollMiss(int key, Nanos readyAt);
  // The idle loop's skip to the next due time (see passBoundary).
  void skipIdle();
  // Hand the board back to the world at its run limit until the next one.
  void park();
  void passBoundary();
  void mix(std::uint64_t v) { passHash_ = (passHash_ ^ v) * 0x100000001B3ULL; }
  void effect() { passEffect_ = true; }
  bool inHandler() const { return depth_ > 0; }
  std::uint32_t systickValue() const;
  void outputChanged(int port, int pin, bool before);
  void outputsChanged(int port, std::uint16_t changed, std::uint16_t odrBefore);
  // The frame path (mcu_bus_frame.cpp): whether the frame may go whole and
  // to which sink, and the whole part of a frame (returns the writes done).
  bool frameGoesWhole(int port, std::uint16_t clock, std::uint16_t data, BusFrameSink*& sink);
  // Who hears a bus: the sink its pins' one listener offers (nullptr: no
  // listener), or false when the frame must go pin by pin whatever the sink
  // wants.
  bool frameRoute(int port, std::uint16_t clock, std::uint16_t data, BusFrameSink*& sink) const;
  int wholeFrame(int port, std::uint16_t clock, std::uint16_t data, const std::uint8_t* bytes,
                 int count, BusFrameSink* sink);

  // ---- register fronts (one per unit, *_regs.cpp) ----------------------------
  // Each serves one register block: `offset` inside it, `value` the written
  // bits merged into the register's current content where `mask` (the byte
  // lanes written) is clear. Reads with `peek` have no side effects.
  std::uint32_t rccRegRead(std::uint32_t offset, bool peek, bool& ok);
  void rccRegWrite(std::uint32_t offset, std::uint32_t value, std::uint32_t mask, bool& ok);
  std::uint32_t flashRegRead(std::uint32_t offset, bool peek, bool& ok);
  void flashRegWrite(std::uint32_t offset, std::uint32_t value, std::uint32_t mask, bool& ok);
  std::uint32_t flashMemRead(std::uint32_t address, unsigned bytes, bool& ok) const;
  void flashMemWrite(std::uint32_t address, std::uint32_t value, unsigned bytes);
  std::uint32_t gpioRegRead(int port, std::uint32_t offset, bool peek, bool& ok);
  void gpioRegWrite(int port, std::uint32_t offset, std::uint32_t value, std::uint32_t mask,
                    bool& ok);
  std::uint32_t afioRegRead(std::uint32_t offset, bool peek, bool& ok);
  void afioRegWrite(std::uint32_t offset, std::uint32_t value, std::uint32_t mask, bool& ok);
  std::uint32_t extiRegRead(std::uint32_t offset, bool peek, bool& ok);
  void extiRegWrite(std::uint32_t offset, std::uint32_t value, std::uint32_t mask, bool& ok);
  std::uint32_t timRegRead(int tim, std::uint32_t offset, bool peek, bool& ok);
  void timRegWrite(int tim, std::uint32_t offset, std::uint32_t value, std::uint32_t mask,
                   bool& ok);
  std::uint32_t usartRegRead(int u, std::uint32_t offset, bool peek, bool& ok);
  void usartRegWrite(int u, std::uint32_t offset, std::uint32_t value, std::uint32_t mask,
                     bool& ok);
  std::uint32_t spiRegRead(std::uint32_t offset, bool peek, bool& ok);
  void spiRegWrite(std::uint32_t offset, std::uint32_t value, std::uint32_t mask, bool& ok);
  std::uint32_t adcRegRead(std::uint32_t offset, bool peek, bool& ok);
  void adcRegWrite(std::uint32_t offset, std::uint32_t value, std::uint32_t mask, bool& ok);
  std::uint32_t scsRegRead(std::uint32_t offset, bool peek, bool& ok);
  void scsRegWrite(std::uint32_t offset, std::uint32_t value, std::uint32_t mask, bool& ok);
  std::uint32_t systickCtrlRead(bool peek);
  // One register of the peripheral and core windows (word address).
  std::uint32_t regAccessRead(std::uint32_t address, bool peek, bool& ok);
  void regAccessWrite(std::uint32_t address, std::uint32_t value, std::uint32_t mask, bool& ok);
  // Registers kept as written, with no effect the model needs (and their reset values).
  std::uint32_t plainRead(std::uint32_t address) const;
  void plainWrite(std::uint32_t address, std::uint32_t value) { plain_[address] = value; }
  // Shared by both fronts.
  void applyPinMode(int port, int pin, std::uint8_t mode);
  void applyMapr(std::uint32_t mapr);
  void resetApb2(std::uint32_t bits);
  void resetApb1(std::uint32_t bits);
  std::uint32_t pclk1Hz() const;
  std::uint32_t pclk2Hz() const;
  void updateClockSwitch();
  void flashOpDone();
  // The controller refuses a half-word that is not erased (PGERR): the
  // record the firmware meant to keep is not there.
  void flashNotErased(std::uint32_t address, std::uint16_t old, std::uint16_t value);
  Nanos imageNextEvent() const { return flashOp_ != FlashOp::None ? flashDoneAt_ : kNever; }
  std::uint64_t systickWraps(Nanos at) const;
  Nanos systickNextWrap() const;

  std::shared_ptr<FlashMemory> flash_;
  const HostVectors* vectors_ = nullptr;
  Nanos now_ = 0;
  Nanos nextDue_ = 0;
  Nanos runLimit_ = kNever;
  RunGate* gate_ = nullptr;

  std::uint32_t primask_ = 0;
  int depth_ = 0;                   // nesting of running handlers
  std::array<int, 8> activePre_{};  // pre-emption level of each running handler
  std::array<Nvic, kHostIrqCount> nvic_{};
  std::uint64_t nvicEnabled_ = 0;  // one bit per IRQ number
  std::array<std::uint64_t, kHostIrqCount> irqCount_{};
  std::array<Nanos, kHostIrqCount> irqTime_{};
  Nanos edgeAt_ = kNever;  // time of the input change being noted (driveInputAt)
  std::uint32_t aircrGroup_ = 0x700;
  std::uint32_t vtor_ = 0;

  std::array<GpioPort, 4> gpio_{};
  std::array<std::array<PinState, 16>, 4> pins_{};
  bool watchAll_ = false;  // a probe or a capture looks at every pin
  // frameRoute's answer for the last bus asked about. Every frame asks, and
  // it changes only with the wiring, a probe, a capture, SWJ_CFG or a pin's
  // mode: updateNotify and applyPinMode drop it (port -1).
  struct FrameRouteCache {
    int port = -1;
    std::uint16_t clock = 0, data = 0;
    bool whole = false;
    BusFrameSink* sink = nullptr;
  } frameRoute_;
  std::uint32_t apb1_ = 0, apb2_ = 0, adcPrescaler_ = 0;
  std::uint32_t mapr_ = 0;
  std::array<std::uint8_t, 16> extiPort_{};  // AFIO_EXTICR routing
  std::uint32_t extiImr_ = 0, extiRtsr_ = 0, extiFtsr_ = 0, extiPr_ = 0;

  std::array<Timer, 3> tim_{};
  bool captureArmed_ = false;  // some timer channel captures a pin
  std::array<Usart, 2> usart_{};

  bool spiEnabled_ = false;
  std::uint16_t spiCr1_ = 0;
  std::uint8_t spiRx_ = 0;
  bool spiRxFull_ = false;
  Nanos spiDoneAt_ = 0;
  Device* spiDevice_ = nullptr;

  bool adcOn_ = false, vrefOn_ = false;
  std::uint8_t adcChannel_ = 0, adcSample_ = 0;
  Nanos adcEocAt_ = kNever;
  bool adcEoc_ = false;
  std::uint16_t adcData_ = 0, adcPending_ = 0;
  Nanos adcResetCalDone_ = 0, adcCalDone_ = 0;
  std::array<double, 18> analog_{};
  double vdda_ = 3.3;

  bool flashLocked_ = true;

  std::uint32_t systCtrl_ = 0, systLoad_ = 0;
  Nanos systRef_ = 0;  // time VAL was last cleared

  std::vector<Device*> devices_;
  // Earliest event of any device; recomputed after the MCU touched a device.
  Nanos deviceDue_ = 0;
  bool devicesDirty_ = true;

  // Idle-loop detection: a main-loop pass is the code between two PRIMASK
  // sets outside handlers; two equal passes that changed nothing mean the
  // loop waits for the next event, so board time can skip to it. An
  // interrupt taken inside a pass marks it changed, so the events it posted
  // are handled before any skip.
  std::uint64_t passHash_ = 0, prevPassHash_ = 1;
  std::uint64_t loopPasses_ = 0;
  Nanos idleSince_ = kNever;
  std::uint64_t pinWrites_ = 0;
  std::uint64_t wholeFrames_ = 0;
  bool passEffect_ = true;
  // Poll detection: the same status read twice in a row, still not ready.
  int pollKey_ = -1;
  Nanos pollMissAt_ = 0;  // board time of the last miss of pollKey_
  // Bumped by every input the world changes at once (a pin, an analog level,
  // a capture): a board parked in an idle wait runs a pass for it.
  std::uint64_t inputsTouched_ = 0;
  unsigned (*eventsInHand_)() = nullptr;

  // ---- image boards ----------------------------------------------------------
  bool image_ = false;
  Nanos chargeMask_ = ~Nanos{0};  // 0 on image boards: calls cost no board time here
  std::map<std::uint32_t, std::uint32_t> plain_;
  // NVIC / SCB state only the register front reaches.
  std::uint64_t nvicSetPending_ = 0, nvicActive_ = 0;
  std::array<Nanos, kHostIrqCount> irqEnteredAt_{};
  std::vector<int> activeExceptions_;    // entered, not yet returned (innermost last)
  std::array<std::uint8_t, 16> shpr_{};  // system handler priority bytes by exception number
  bool pendsvSet_ = false, pendstSet_ = false, resetRequested_ = false;
  std::uint32_t cfsr_ = 0, hfsr_ = 0, mmfar_ = 0, bfar_ = 0;
  std::uint64_t systWrapsSeen_ = 0, systWrapsTaken_ = 0;  // COUNTFLAG / exception bookkeeping
  // EXTI lines only the registers set.
  std::uint32_t extiEmr_ = 0, extiSwier_ = 0;
  // RCC: oscillators, PLL and the clock switch.
  bool crystal_ = true;
  bool hsiOn_ = true, hseOn_ = false, pllOn_ = false;
  Nanos hsiReadyAt_ = 0, hseReadyAt_ = kNever, pllReadyAt_ = kNever;
  std::uint32_t rccCr_ = 0x80, cfgr_ = 0, sws_ = 0;  // rccCr_: the bits kept as written
  std::uint32_t apb2Rst_ = 0, apb1Rst_ = 0;
  // FLASH interface.
  std::uint32_t flashAcr_ = 0x30, flashCr_ = 0, flashSr_ = 0, flashAr_ = 0;
  int flashKeyStep_ = 0;        // 1 after KEY1
  bool flashKeyFault_ = false;  // a wrong key: locked until reset
  FlashOp flashOp_ = FlashOp::None;
  Nanos flashDoneAt_ = 0;
  std::uint32_t flashOpAddress_ = 0;
  std::uint16_t flashOpData_ = 0;
  // ADC bits only the registers see.
  bool adcStrt_ = false;
  std::uint32_t adcCr2_ = 0;

  IssueLog issues_;
  // Interrupt rules: returns in a row with the line still high, per IRQ; since
  // when EXTI line 0 and 1 wait with their NVIC line off (kNever: not waiting).
  std::array<int, kHostIrqCount> irqAgain_{};
  std::array<Nanos, 2> extiUnrouted_{kNever, kNever};
  std::array<bool, 2> extiUnroutedNoted_{};
  // Instruction fetch stalled by the flash array (erase, program): no
  // handler can run, so the ticks in there are lost by the part, not the firmware.
  Nanos stallFrom_ = 0, stallUntil_ = 0;
  std::string lastIssue_;  // a loop repeating the same misuse says nothing new
  PinProbe* probe_ = nullptr;
  std::function<void()> uninstall_;
};

}  // namespace rfkit::sim
