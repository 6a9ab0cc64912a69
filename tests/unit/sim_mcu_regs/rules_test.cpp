// Misuse that real silicon punishes without a word (a garbled byte, a lost
// tick, a refused record, a chip half reset) is an issue of the model, the
// same through both fronts; the careful use next to it is clean.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fronts.h"
#include "mcu.h"
#include "sim/lcd/lcd_model.h"
#include "sim/mcu/sim_mcu.h"
#include "sim/pan312x/pan312x_model.h"
#include "sim/world/board_wiring.h"

namespace rfkit::fronts {
namespace {

using sim::kMicro;
using sim::kMilli;
using sim::Mcu;
using sim::Nanos;

constexpr std::uint32_t kParamPage = 0x0803E000;
constexpr std::uint32_t kUsart1Sr = 0x40013800;
constexpr int kRising = 0x08;  // EXTI_Trigger_Rising

// The board's LCD and transceiver on their pins, the LCD's reset with the
// board's pull-up.
struct Parts {
  explicit Parts(Mcu& mcu) {
    const auto& w = sim::kBoardWiring;
    for (const sim::PinId p : w.pullUps) mcu.setBoardPullUp(p.port, p.pin);
    mcu.attachDevice(&lcd);
    for (const sim::PinId p : {w.lcdControl, w.lcdReset, w.lcdClock, w.lcdData})
      mcu.subscribePin(p.port, p.pin, &lcd);
    mcu.attachSpi(&radio);
    radio.connectLines(w.radioCsn, w.radioReset, w.radioIrq);
    mcu.subscribePin(w.radioCsn.port, w.radioCsn.pin, &radio);
    mcu.subscribePin(w.radioReset.port, w.radioReset.pin, &radio);
  }
  sim::LcdModel lcd;
  sim::Pan312xModel radio;
};

struct Rig {
  Mcu& mcu;
  Parts& parts;
  std::vector<long> out;
};

struct Case {
  const char* name;
  std::function<void(const FrontOps&, Rig&)> run;
  const char* issue;  // text of the one issue expected, or null: clean
  std::vector<long> expected;
};

// The LCD's reset pulse as the driver makes it: pins set up (the line drops
// from the pull-up to the output latch's 0), `low` later released.
void lcdReset(const FrontOps& f, Rig& r, Nanos low) {
  f.clocksOn();
  f.gpioInit(1, GPIO_Pin_5 | GPIO_Pin_6 | GPIO_Pin_7, GPIO_Mode_Out_PP, GPIO_Speed_50MHz);
  f.gpioWrite(1, GPIO_Pin_5, false);
  f.pass(r.mcu, low);
  f.gpioWrite(1, GPIO_Pin_5, true);
  f.pass(r.mcu, 20 * kMilli);
}

// The transceiver's reset line (PC5) low for each of `pulses`, then the chip selected (PA4).
void radioReset(const FrontOps& f, Rig& r, std::vector<Nanos> pulses) {
  f.clocksOn();
  f.gpioInit(0, GPIO_Pin_4, GPIO_Mode_Out_PP, GPIO_Speed_50MHz);
  f.gpioWrite(0, GPIO_Pin_4, true);
  f.gpioInit(2, GPIO_Pin_5, GPIO_Mode_Out_PP, GPIO_Speed_50MHz);
  f.gpioWrite(2, GPIO_Pin_5, true);
  f.pass(r.mcu, 1 * kMilli);
  for (const Nanos low : pulses) {
    f.gpioWrite(2, GPIO_Pin_5, false);
    f.pass(r.mcu, low);
    f.gpioWrite(2, GPIO_Pin_5, true);
    f.pass(r.mcu, 5 * kMilli);
  }
  f.gpioWrite(0, GPIO_Pin_4, false);
  f.gpioWrite(0, GPIO_Pin_4, true);
}

// "hello" from the PC at 115200 into USART1 set to `baud`: {framing errors
// seen, the bytes came through}.
void serialAt(const FrontOps& f, Rig& r, std::uint32_t baud) {
  f.clocksOn();
  f.usartOpen(0, baud);
  const std::string sent = "hello";
  r.mcu.serialInject(0, std::vector<std::uint8_t>(sent.begin(), sent.end()));
  std::string got;
  long framingErrors = 0;
  for (int i = 0; i < 100; ++i) {
    f.pass(r.mcu, 20 * kMicro);
    const bool fe = (r.mcu.busPeek(kUsart1Sr, 4) & 0x2u) != 0;
    const int b = f.usartReceive(0);
    if (b < 0) continue;
    framingErrors += fe ? 1 : 0;
    got.push_back(static_cast<char>(b));
  }
  r.out = {framingErrors > 0 ? 1 : 0, got == sent ? 1 : 0};
}

// The host front's TIM1 handler: it clears the flag at once, or only from
// this time on (a handler that forgets it, then remembers).
Nanos g_clearFrom = 0;
Mcu* g_tickMcu = nullptr;
void tickHandler() {
  if (g_tickMcu == nullptr || g_tickMcu->now() >= g_clearFrom)
    TIM_ClearITPendingBit(TIM1, TIM_IT_Update);
}

// TIM1 ticking every 201 us with its update interrupt on, for 2 ms, its
// flag cleared every 100 us or not for 1 ms (no core takes the interrupt
// on the register front).
void tick(const FrontOps& f, Rig& r, bool served) {
  g_tickMcu = &r.mcu;
  g_clearFrom = served ? 0 : r.mcu.now() + 1 * kMilli;
  f.clocksOn();
  f.nvicInit(TIM1_UP_IRQn, 0, 0, true);
  f.timerStart(0, 71, 200, 0);
  const Nanos step = 100 * kMicro;
  for (Nanos t = 0; t < 2 * kMilli; t += step) {
    f.pass(r.mcu, step);
    if (served) f.timerClear(0);
  }
  g_tickMcu = nullptr;
}

// The radio's IRQ line (PB0) on EXTI line 0 fires; its NVIC line stays off for `wait`.
void extiUnrouted(const FrontOps& f, Rig& r, Nanos wait, bool thenEnable) {
  f.clocksOn();
  f.gpioInit(1, GPIO_Pin_0, GPIO_Mode_IN_FLOATING, 0);
  f.extiOpen(1, 0, kRising);
  r.mcu.driveInput(sim::PB, 0, false);
  r.mcu.driveInput(sim::PB, 0, true);
  f.pass(r.mcu, wait);
  if (thenEnable) f.extiClear(EXTI_Line0);
  f.pass(r.mcu, 100 * kMilli);
}

const Case kCases[] = {
    {"LCD reset pulse 10 us", [](const FrontOps& f, Rig& r) { lcdReset(f, r, 10 * kMicro); },
     "reset held low"},
    {"LCD reset pulse 200 us", [](const FrontOps& f, Rig& r) { lcdReset(f, r, 200 * kMicro); },
     nullptr},
    {"radio reset pulse 10 us", [](const FrontOps& f, Rig& r) { radioReset(f, r, {10 * kMicro}); },
     "chip selected after a reset pulse of 10."},
    {"radio reset pulse 20 ms", [](const FrontOps& f, Rig& r) { radioReset(f, r, {20 * kMilli}); },
     nullptr},
    {"radio reset glitch then a full pulse",
     [](const FrontOps& f, Rig& r) {
       radioReset(f, r, {2 * kMicro, 20 * kMilli});
     },
     nullptr},
    {"USART1 at 57600 against 115200",
     [](const FrontOps& f, Rig& r) { serialAt(f, r, 57600); },
     "USART1 at 57600 baud while its line partner runs at 115200",
     {0, 0}},  // sampled at half rate, each stop bit lands on a later stop bit
    {"USART1 at 230400 against 115200",
     [](const FrontOps& f, Rig& r) { serialAt(f, r, 230400); },
     "baud while its line partner runs at 115200 (+",
     {1, 0}},
    {"USART1 at 112000 against 115200", [](const FrontOps& f, Rig& r) { serialAt(f, r, 112000); },
     "baud while its line partner runs at 115200 (-2.8 %"},
    {"USART1 at 114000 against 115200 (1 %)",
     [](const FrontOps& f, Rig& r) { serialAt(f, r, 114000); },
     nullptr,
     {0, 1}},
    {"flash programmed onto a programmed half-word",
     [](const FrontOps& f, Rig& r) {
       f.clocksOn();
       f.flashUnlock();
       f.flashErase(kParamPage);
       f.flashProgram(kParamPage, 0x1234);
       f.flashProgram(kParamPage, 0x5678);
       r.out.push_back(f.flashRead(kParamPage));
     },
     "flash half-word at 0x0803E000 programmed with 0x5678 while it holds 0x1234 (not erased)",
     {0x1234}},
    {"flash erased, programmed, zeroed",
     [](const FrontOps& f, Rig& r) {
       f.clocksOn();
       f.flashUnlock();
       f.flashErase(kParamPage);
       f.flashProgram(kParamPage, 0x1234);
       f.flashProgram(kParamPage, 0x0000);  // all zeros goes onto anything
       r.out.push_back(f.flashRead(kParamPage));
     },
     nullptr,
     {0}},
    {"TIM1 update not served for 1 ms", [](const FrontOps& f, Rig& r) { tick(f, r, false); },
     "still pending two periods on: the updates after it are lost ticks"},
    {"TIM1 update served every 100 us", [](const FrontOps& f, Rig& r) { tick(f, r, true); },
     nullptr},
    {"EXTI line 0 pending 60 ms with its NVIC line off",
     [](const FrontOps& f, Rig& r) { extiUnrouted(f, r, 60 * kMilli, false); },
     "EXTI line 0 pending and unmasked since"},
    {"EXTI line 0 pending 10 ms, then cleared",
     [](const FrontOps& f, Rig& r) { extiUnrouted(f, r, 10 * kMilli, true); }, nullptr},
};

std::vector<std::string> issueTexts(const Mcu& mcu, const Parts& parts) {
  std::vector<std::string> all;
  for (const auto& i : mcu.issues()) all.push_back("mcu: " + i.what);
  for (const auto& i : parts.lcd.issues()) all.push_back("lcd: " + i.what);
  for (const auto& i : parts.radio.violations()) all.push_back("radio: " + i.what);
  return all;
}

class Rules : public ::testing::TestWithParam<Case> {};

TEST_P(Rules, MisuseIsNamedOnBothFronts) {
  const Case& c = GetParam();
  for (const FrontOps* f : {&kHostFront, &kRegisterFront}) {
    SCOPED_TRACE(f->name);
    Mcu mcu;
    if (f == &kRegisterFront) mcu.setImageMode();
    Parts parts(mcu);
    Rig rig{mcu, parts, {}};
    f->attach(mcu);
    HostVectors vectors{};
    vectors.irq[TIM1_UP_IRQn] = tickHandler;
    if (f == &kRegisterFront) {
      registerSystemInit();
    } else {
      mcu.setVectors(&vectors);
    }
    c.run(*f, rig);
    const auto issues = issueTexts(mcu, parts);
    std::string log;
    for (const auto& i : issues) log += "\n  " + i;
    if (c.issue == nullptr) {
      EXPECT_TRUE(issues.empty()) << log;
    } else {
      EXPECT_NE(log.find(c.issue), std::string::npos) << "expected: " << c.issue << log;
    }
    if (!c.expected.empty()) {
      EXPECT_EQ(rig.out, c.expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(McuRules, Rules, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

// A handler that returns with its flag still set enters again at once; the
// core (or the host port) does that as often as the handler lets it.
int g_stormEntries = 0;
void stormHandler() {
  // Clears nothing, until the test has seen enough.
  if (++g_stormEntries == 400) TIM_ClearITPendingBit(TIM1, TIM_IT_Update);
}

TEST(McuRulesStorm, AHandlerThatNeverClearsItsFlagIsNamedOnBothFronts) {
  for (const FrontOps* f : {&kHostFront, &kRegisterFront}) {
    SCOPED_TRACE(f->name);
    Mcu mcu;
    const bool image = f == &kRegisterFront;
    if (image) mcu.setImageMode();
    f->attach(mcu);
    HostVectors vectors{};
    vectors.irq[TIM1_UP_IRQn] = stormHandler;
    if (image) {
      registerSystemInit();
    } else {
      mcu.setVectors(&vectors);
    }
    g_stormEntries = 0;
    f->clocksOn();
    f->nvicInit(TIM1_UP_IRQn, 0, 0, true);
    f->timerStart(0, 71, 200, 0);
    if (image) {
      // The core's part: enter while pending, return, enter again.
      f->pass(mcu, 250 * kMicro);
      constexpr int kTim1Exception = 16 + TIM1_UP_IRQn;
      for (int i = 0; i < 400 && (mcu.irqsPending() >> TIM1_UP_IRQn) & 1u; ++i) {
        mcu.exceptionEntered(kTim1Exception);
        mcu.syncTo(mcu.now() + 1 * kMicro);
        mcu.exceptionReturned(kTim1Exception);
      }
    } else {
      f->pass(mcu, 250 * kMicro);
    }
    std::string log;
    for (const auto& i : mcu.issues()) log += "\n  " + i.what;
    EXPECT_NE(log.find("interrupt 25 entered again at once after its handler returned, 256 times "
                       "in a row (its flag never cleared)"),
              std::string::npos)
        << log;
  }
}

}  // namespace
}  // namespace rfkit::fronts
