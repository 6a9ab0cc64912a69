// The register fronts on their own: misuse the part would refuse (on both
// fronts where both have the rule), the clock set-up of the reset handler,
// the exception state the core reads, and a power cut during an erase.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fronts.h"
#include "mcu.h"  // contract constants
#include "sim/mcu/sim_mcu.h"

namespace rfkit::fronts {
namespace {

using sim::Mcu;

std::vector<std::string> issueTexts(const Mcu& mcu) {
  std::vector<std::string> out;
  for (const auto& issue : mcu.issues()) out.push_back(issue.what);
  return out;
}

// ---- misuse through the contract, on both fronts -----------------------------

struct Misuse {
  const char* name;
  std::function<void(const FrontOps&)> run;
  std::vector<std::string> hostIssues;
  std::vector<std::string> registerIssues;  // same as the host's unless the registers show more
};

const Misuse kMisuses[] = {
    {"GPIO set up with the port clock off",
     [](const FrontOps& f) { f.gpioInit(0, GPIO_Pin_0, GPIO_Mode_Out_PP, GPIO_Speed_50MHz); },
     {"GPIO_Init on a port whose clock is off"},
     {}},
    {"USART1 set up and enabled with its clock off",
     [](const FrontOps& f) { f.usartOpen(0, 115200); },
     {"USART1 set up with its clock off", "USART1 enabled with its clock off"},
     {}},
    {"SPI1 set up and enabled with its clock off",
     [](const FrontOps& f) { f.spiOpen(); },
     {"SPI1 set up with its clock off", "SPI1 enabled with its clock off"},
     {}},
    {"ADC1 set up and calibrated with its clock off",
     [](const FrontOps& f) { (void)f.adcCalibrate(ADC_Channel_1); },
     {"ADC1 set up with its clock off", "ADC1 channel set with its clock off",
      "ADC1 enabled with its clock off", "ADC1 calibration reset with its clock off",
      "ADC1 calibration started with its clock off"},
     {}},
    // The register front also notices the lost DIER write; the host front
    // has no clock rule for TIM_ITConfig.
    {"TIM1 started with its clock off",
     [](const FrontOps& f) { f.timerStart(0, 71, 200, 0); },
     {"TIM1 time base set with its clock off", "TIM1 enabled with its clock off"},
     {"TIM1 time base set with its clock off", "TIM1 written with its clock off",
      "TIM1 enabled with its clock off"}},
    {"AFIO remap with its clock off",
     [](const FrontOps& f) { f.remap(GPIO_PartialRemap2_TIM2, true); },
     {"AFIO remap with the AFIO clock off (the write is lost)"},
     {}},
    {"a debug-port pin used as an output",
     [](const FrontOps& f) {
       f.clocksOn();
       f.gpioInit(0, GPIO_Pin_13, GPIO_Mode_Out_PP, GPIO_Speed_50MHz);
       f.gpioWrite(0, GPIO_Pin_13, true);
     },
     {"PA13 set up as an output while the debug port holds it",
      "PA13 written while the debug port holds it (the pin does not follow)"},
     {}},
};

class MisuseOnBothFronts : public ::testing::TestWithParam<Misuse> {};

TEST_P(MisuseOnBothFronts, IsReportedWithTheSameWords) {
  const Misuse& m = GetParam();
  Mcu host, image;
  image.setImageMode();
  kHostFront.attach(host);
  m.run(kHostFront);
  kRegisterFront.attach(image);
  m.run(kRegisterFront);
  EXPECT_EQ(issueTexts(host), m.hostIssues);
  EXPECT_EQ(issueTexts(image), m.registerIssues.empty() ? m.hostIssues : m.registerIssues);
}

INSTANTIATE_TEST_SUITE_P(McuFronts, MisuseOnBothFronts, ::testing::ValuesIn(kMisuses),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// ---- misuse of the registers themselves ----------------------------------------

constexpr std::uint32_t kFlashKeyr = 0x40022004, kFlashSr = 0x4002200C, kFlashCr = 0x40022010;
constexpr std::uint32_t kParamPage = 0x0803E000;

void unlockFlash(Mcu& mcu) {
  mcu.busWrite(kFlashKeyr, 0x45670123, 4);
  mcu.busWrite(kFlashKeyr, 0xCDEF89AB, 4);
}

struct BusMisuse {
  const char* name;
  std::function<void(Mcu&)> run;
  std::vector<std::string> issues;
  std::function<void(Mcu&)> check;  // what the part does afterwards
};

const BusMisuse kBusMisuses[] = {
    {"a wrong flash key locks until reset",
     [](Mcu& m) {
       m.busWrite(kFlashKeyr, 0x11111111, 4);
       unlockFlash(m);
       m.busWrite(kFlashCr, 0x1, 4);  // PG: ignored, still locked
       m.busWrite(kParamPage, 0x1234, 2);
     },
     {"wrong flash key sequence (the interface stays locked until reset)",
      "flash key written after a wrong key (locked until reset)", "flash program while locked"},
     [](Mcu& m) {
       EXPECT_EQ(m.busRead(kFlashCr, 4) & 0x80u, 0x80u);
       EXPECT_EQ(m.flash().readHalfWord(kParamPage), 0xFFFF);
     }},
    {"a half-word over programmed flash is a PGERR",
     [](Mcu& m) {
       m.flash().load(kParamPage, {0x34, 0x12});
       unlockFlash(m);
       m.busWrite(kFlashCr, 0x1, 4);
       m.busWrite(kParamPage, 0x5678, 2);
     },
     {"flash half-word at 0x0803E000 programmed with 0x5678 while it holds 0x1234 (not erased)"},
     [](Mcu& m) {
       EXPECT_EQ(m.busRead(kFlashSr, 4), 0x4u);  // PGERR, not busy, no EOP
       m.busWrite(kFlashSr, 0x4u, 4);            // write 1 to clear
       EXPECT_EQ(m.busRead(kFlashSr, 4), 0u);
       EXPECT_EQ(m.flash().readHalfWord(kParamPage), 0x1234);
     }},
    {"flash written without PG or by a word",
     [](Mcu& m) {
       unlockFlash(m);
       m.busWrite(kParamPage, 0x1234, 2);
       m.busWrite(kFlashCr, 0x1, 4);
       m.busWrite(kParamPage, 0x12345678, 4);
     },
     {"flash written without FLASH_CR.PG at 0x0803E000",
      "flash programmed by a 4-byte write at 0x0803E000 (half-words only)"},
     [](Mcu& m) { EXPECT_EQ(m.flash().readHalfWord(kParamPage), 0xFFFF); }},
    {"unaligned and reserved accesses",
     [](Mcu& m) {
       EXPECT_EQ(m.busRead(0x40010801, 2), 0u);
       EXPECT_EQ(m.busRead(0x40003000, 4), 0u);  // IWDG: not on this board's model
       m.busWrite(0x4001081C, 1, 4);             // past GPIOA_LCKR
       EXPECT_EQ(m.busRead(0x40000030, 4), 0u);  // TIM2 has no RCR
     },
     {"unaligned 2-byte read at 0x40010801", "bus read of unmapped address 0x40003000",
      "bus write to unmapped address 0x4001081C", "bus read of unmapped address 0x40000030"},
     nullptr},
    {"AIRCR without its key",
     [](Mcu& m) { m.busWrite(0xE000ED0C, 0x00000500, 4); },
     {"AIRCR written without its key (ignored)"},
     [](Mcu& m) {
       EXPECT_EQ(m.priorityGroup(), 0x700u);
       EXPECT_FALSE(m.resetRequested());
       m.busWrite(0xE000ED0C, 0x05FA0504, 4);  // PRIGROUP 5, SYSRESETREQ
       EXPECT_EQ(m.priorityGroup(), 0x500u);
       EXPECT_TRUE(m.resetRequested());
     }},
    {"the PLL reconfigured while it runs",
     [](Mcu& m) {
       m.busWrite(0x40021004, 7u << 18, 4);            // HSI / 2 x 9
       m.busWrite(0x40021000, 0x83u | (1u << 24), 4);  // PLLON
       m.syncTo(300 * sim::kMicro);
       m.busWrite(0x40021004, 14u << 18, 4);  // x16 while running
     },
     {"RCC PLL configuration changed while the PLL runs"},
     [](Mcu& m) {
       EXPECT_EQ(m.busRead(0x40021004, 4), 7u << 18);
       EXPECT_EQ(m.busRead(0x40021000, 4) & (1u << 25), 1u << 25);  // PLLRDY
     }},
    {"72 MHz with no flash wait states",
     [](Mcu& m) {
       m.busWrite(0x40021000, 0x83u | (1u << 16), 4);  // HSEON
       m.syncTo(3 * sim::kMilli);
       m.busWrite(0x40021004, (1u << 16) | (7u << 18) | (4u << 8), 4);  // HSE x 9, APB1 / 2
       m.busWrite(0x40021000, 0x83u | (1u << 16) | (1u << 24), 4);
       m.syncTo(4 * sim::kMilli);
       m.busWrite(0x40021004, (1u << 16) | (7u << 18) | (4u << 8) | 2u, 4);  // SW: PLL
     },
     {"system clock at 72 MHz with 0 flash wait states"},
     [](Mcu& m) { EXPECT_EQ(m.systemClockHz(), 72000000u); }},
    {"USART1 written with its transmitter off",
     [](Mcu& m) {
       m.busWrite(0x40021018, RCC_APB2Periph_USART1, 4);  // APB2ENR
       m.busWrite(0x4001380C, 1u << 13, 4);               // CR1: UE, no TE
       m.busWrite(0x40013804, 'x', 4);
     },
     {"USART1 written with its transmitter off (CR1.TE)"},
     [](Mcu& m) { EXPECT_TRUE(m.serialOutput(0).empty()); }},
    {"USART1 baud rate with its clock off",
     [](Mcu& m) { m.busWrite(0x40013808, 625, 4); },
     {"USART1 set up with its clock off"},
     [](Mcu& m) { EXPECT_EQ(m.busRead(0x40013808, 4), 0u); }},
};

class RegisterMisuse : public ::testing::TestWithParam<BusMisuse> {};

TEST_P(RegisterMisuse, IsReported) {
  const BusMisuse& c = GetParam();
  Mcu mcu;
  mcu.setImageMode();
  c.run(mcu);
  EXPECT_EQ(issueTexts(mcu), c.issues);
  if (c.check) c.check(mcu);
}

INSTANTIATE_TEST_SUITE_P(McuFronts, RegisterMisuse, ::testing::ValuesIn(kBusMisuses),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// ---- the reset handler's clock set-up ---------------------------------------------

struct ClockCase {
  const char* name;
  bool crystal;
  std::uint32_t coreHz;
};

class SystemInitOnRegisters : public ::testing::TestWithParam<ClockCase> {};

TEST_P(SystemInitOnRegisters, EndsOnThePllWithinItsBoundedWaits) {
  const ClockCase& c = GetParam();
  Mcu mcu;
  mcu.setImageMode();
  mcu.setCrystalPresent(c.crystal);
  kRegisterFront.attach(mcu);
  registerSystemInit();
  EXPECT_EQ(registerSystemCoreClock(), c.coreHz);
  EXPECT_EQ(mcu.systemClockHz(), c.coreHz);
  EXPECT_EQ((mcu.busPeek(0x40021004, 4) >> 2) & 3u, 2u);  // SWS: PLL
  EXPECT_EQ(mcu.busPeek(0x40022000, 4) & 7u, 2u);         // two wait states
  // A missing crystal costs the whole HSE wait, still far below a second.
  EXPECT_LT(mcu.now(), 50 * sim::kMilli);
  RecordProperty("board_time_us", static_cast<int>(mcu.now() / sim::kMicro));
  EXPECT_TRUE(mcu.issues().empty()) << mcu.issues().front().what;
}

INSTANTIATE_TEST_SUITE_P(McuFronts, SystemInitOnRegisters,
                         ::testing::Values(ClockCase{"Crystal", true, 72000000},
                                           ClockCase{"NoCrystal", false, 64000000}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- exception state for the core -------------------------------------------------

TEST(McuExceptionState, PendingActiveAndPriorityAsTheCoreSeesThem) {
  Mcu mcu;
  mcu.setImageMode();
  kRegisterFront.attach(mcu);
  const FrontOps& f = kRegisterFront;
  f.clocksOn();
  f.nvicGroup(NVIC_PriorityGroup_2);
  f.nvicInit(TIM1_UP_IRQn, 1, 0, true);
  f.timerStart(0, 71, 200, 0);
  constexpr std::uint64_t kTim1 = std::uint64_t{1} << TIM1_UP_IRQn;
  EXPECT_EQ(mcu.irqsPending(), 0u);
  EXPECT_EQ(mcu.nextEventTime() - mcu.now() <= 201 * sim::kMicro, true);
  mcu.syncTo(mcu.nextEventTime());
  EXPECT_EQ(mcu.irqsPending(), kTim1);
  EXPECT_EQ(mcu.exceptionPriority(16 + TIM1_UP_IRQn), 0x40);
  mcu.exceptionEntered(16 + TIM1_UP_IRQn);
  // Active: the high line does not pend again until the handler returns.
  EXPECT_EQ(mcu.irqsPending(), 0u);
  EXPECT_EQ(mcu.busPeek(0xE000E300, 4), 1u << TIM1_UP_IRQn);           // IABR0
  EXPECT_EQ(mcu.busPeek(0xE000ED04, 4) & 0x1FFu, 16u + TIM1_UP_IRQn);  // VECTACTIVE
  mcu.syncTo(mcu.now() + 2 * sim::kMicro);
  f.timerClear(0);
  mcu.exceptionReturned(16 + TIM1_UP_IRQn);
  EXPECT_EQ(mcu.irqsPending(), 0u);
  EXPECT_EQ(mcu.interruptsTaken(TIM1_UP_IRQn), 1u);
  EXPECT_GE(mcu.interruptTime(TIM1_UP_IRQn), 2 * sim::kMicro);
  // Set-pending by software, cleared by ICPR.
  mcu.busWrite(0xE000E200, 1u << EXTI0_IRQn, 4);
  EXPECT_EQ(mcu.irqsPending(), 0u);  // not enabled
  mcu.busWrite(0xE000E100, 1u << EXTI0_IRQn, 4);
  EXPECT_EQ(mcu.irqsPending(), std::uint64_t{1} << EXTI0_IRQn);
  mcu.busWrite(0xE000E280, 1u << EXTI0_IRQn, 4);
  EXPECT_EQ(mcu.irqsPending(), 0u);

  // SysTick: COUNTFLAG clears on read; TICKINT pends each wrap; PendSV by ICSR.
  mcu.busWrite(0xE000ED20, 0xF0E00000, 4);  // SHPR3: SysTick 0xF0, PendSV 0xE0
  EXPECT_EQ(mcu.exceptionPriority(15), 0xF0);
  EXPECT_EQ(mcu.exceptionPriority(14), 0xE0);
  f.systickStart(71999, true);  // 1 ms
  EXPECT_FALSE(mcu.systickPending());
  // Nothing serves TIM1 from here on: its line off in the NVIC, or its
  // updates would be lost ticks.
  mcu.busWrite(0xE000E180, 1u << TIM1_UP_IRQn, 4);  // ICER0
  // TIM1 still runs: step over its updates to the first wrap, 1 ms on.
  const sim::Nanos started = mcu.now();
  while (!mcu.systickPending() && mcu.now() < started + 2 * sim::kMilli)
    mcu.syncTo(mcu.nextEventTime());
  EXPECT_EQ(mcu.now() - started, sim::kMilli);
  EXPECT_TRUE(mcu.systickPending());
  EXPECT_EQ(mcu.busRead(0xE000E010, 4) & (1u << 16), 1u << 16);
  EXPECT_EQ(mcu.busRead(0xE000E010, 4) & (1u << 16), 0u);
  mcu.exceptionEntered(15);
  EXPECT_FALSE(mcu.systickPending());
  mcu.exceptionReturned(15);
  mcu.busWrite(0xE000ED04, 1u << 28, 4);
  EXPECT_TRUE(mcu.pendsvPending());
  mcu.exceptionEntered(14);
  EXPECT_FALSE(mcu.pendsvPending());
  mcu.exceptionReturned(14);
  EXPECT_TRUE(mcu.issues().empty()) << mcu.issues().front().what;
}

TEST(McuImageMode, AccessesLeaveTimeToTheCoreAndResetsRestoreTheUnits) {
  Mcu mcu;
  mcu.setImageMode();
  mcu.busWrite(0x40021018, RCC_APB2Periph_GPIOA | RCC_APB2Periph_USART1, 4);
  mcu.busWrite(0x40010800, 0x44444443, 4);  // PA0 push-pull output, 50 MHz
  mcu.busWrite(0x40010810, 1, 4);           // BSRR: PA0 high
  mcu.busWrite(0x40013808, 625, 4);
  mcu.busWrite(0x4001380C, (1u << 13) | (1u << 3), 4);
  mcu.busWrite(0x40013804, 'a', 4);
  // A polling loop on the image: the core counts its cycles, the MCU none.
  for (int i = 0; i < 1000; ++i) (void)mcu.busRead(0x40013800, 4);
  (void)mcu.busRead(0xE000E018, 4);
  EXPECT_EQ(mcu.now(), 0u);
  EXPECT_EQ(mcu.busRead(0x40013800, 4) & 0x40u, 0u);  // TC: the byte is still on the line
  // Still on the 8 MHz internal clock: BRR 625 is 12800 baud, 781 us a character.
  mcu.syncTo(780 * sim::kMicro);
  EXPECT_EQ(mcu.busRead(0x40013800, 4) & 0x40u, 0u);
  mcu.syncTo(782 * sim::kMicro);
  EXPECT_EQ(mcu.busRead(0x40013800, 4) & 0xC0u, 0xC0u);
  EXPECT_TRUE(mcu.outputLevel(sim::PA, 0));
  // A reset pulse on APB2RSTR puts GPIOA back to floating inputs.
  mcu.busWrite(0x4002100C, RCC_APB2Periph_GPIOA, 4);
  mcu.busWrite(0x4002100C, 0, 4);
  EXPECT_EQ(mcu.busRead(0x40010800, 4), 0x44444444u);
  EXPECT_EQ(mcu.pinMode(sim::PA, 0), GPIO_Mode_IN_FLOATING);
  EXPECT_EQ(mcu.busRead(0x4001080C, 4), 0u);
  EXPECT_TRUE(mcu.issues().empty()) << mcu.issues().front().what;
}

TEST(McuFlashOnRegisters, AProgramEndsAsTheNextEvent) {
  Mcu mcu;
  mcu.setImageMode();
  unlockFlash(mcu);
  mcu.busWrite(kFlashCr, 0x1, 4);  // PG
  mcu.syncTo(sim::kMicro);         // the next event known: none
  EXPECT_EQ(mcu.nextEventTime(), sim::kNever);
  mcu.busWrite(kParamPage, 0xBEEF, 2);
  EXPECT_EQ(mcu.busRead(kFlashSr, 4), 0x1u);  // BSY
  EXPECT_EQ(mcu.nextEventTime(), sim::kMicro + 60 * sim::kMicro);
  mcu.syncTo(mcu.nextEventTime());
  EXPECT_EQ(mcu.busRead(kFlashSr, 4), 0x20u);  // EOP
  EXPECT_EQ(mcu.flash().readHalfWord(kParamPage), 0xBEEF);
  EXPECT_TRUE(mcu.issues().empty()) << mcu.issues().front().what;
}

TEST(McuFlashOnRegisters, PowerCutInAnEraseStopsTheBoardWithThePageHalfDone) {
  Mcu mcu;
  mcu.setImageMode();
  mcu.flash().load(kParamPage, std::vector<std::uint8_t>(2048, 0x00));
  mcu.flash().armPowerLoss(0, 0.5);
  unlockFlash(mcu);
  mcu.busWrite(kFlashCr, 0x2, 4);  // PER
  mcu.busWrite(0x40022014, kParamPage, 4);
  mcu.busWrite(kFlashCr, 0x42, 4);               // PER | STRT
  EXPECT_EQ(mcu.busRead(kFlashSr, 4) & 1u, 1u);  // BSY
  EXPECT_EQ(mcu.flashBusyUntil(), mcu.now() + 20 * sim::kMilli);
  // The core may sleep until the end of the erase, no longer.
  EXPECT_EQ(mcu.nextEventTime(), mcu.flashBusyUntil());
  const sim::Nanos done = mcu.flashBusyUntil();
  bool halted = false;
  try {
    mcu.syncTo(mcu.now() + 30 * sim::kMilli);
  } catch (const sim::BoardHalt& h) {
    halted = h.why == sim::BoardHalt::Why::PowerLoss;
  }
  EXPECT_TRUE(halted);
  EXPECT_EQ(mcu.now(), done);  // the power goes when the erase would have ended
  EXPECT_EQ(mcu.flash().readByte(kParamPage), 0xFF);
  EXPECT_EQ(mcu.flash().readByte(kParamPage + 2047), 0x00);
}

}  // namespace
}  // namespace rfkit::fronts
