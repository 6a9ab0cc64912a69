// One model per peripheral, two fronts: the same contract calls through the
// host port and through the register port on the register fronts leave the
// same unit state (pins, serial line, timers, flash, NVIC, registers, issues).
#include "fronts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mcu.h"  // contract constants (the host port's copy; the numbers are the contract's)
#include "sim/mcu/device.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {
// Defined here, where the Mcu header is available, so the register front can advance board time
// without including it; it moves the board to now() plus nanos through syncTo.
void syncMcu(Mcu& mcu, std::uint64_t nanos) {
  mcu.syncTo(mcu.now() + nanos);
}
}  // namespace rfkit::sim

namespace rfkit::fronts {
namespace {

using sim::Mcu;
using sim::Nanos;

// A part on SPI1 answering from a script and keeping what it was sent.
class ScriptedPart : public sim::Device {
 public:
  // Records every byte sent and answers from the script in order; once the script runs out it
  // answers 0xFF, and next keeps counting past the end so every later exchange also gets 0xFF.
  std::uint8_t spiExchange(std::uint8_t mosi, Nanos) override {
    received.push_back(mosi);
    const std::uint8_t reply = next < script.size() ? script[next] : 0xFF;
    ++next;
    return reply;
  }
  // The three replies the SPI case expects as its first three results.
  std::vector<std::uint8_t> script{0xA5, 0x5A, 0x3C};
  std::vector<std::uint8_t> received;
  std::size_t next = 0;
};

// Bundles a board with its SPI part so a case can drive pins, inject serial bytes or read the
// part's record alongside the front calls.
struct Rig {
  Mcu& mcu;
  ScriptedPart& part;
  std::vector<long> out;  // what the calls returned, in order
};

// One scenario, run unchanged on both fronts; each front's out must equal expected, and each
// listed register address must read the same on both boards.
struct Case {
  const char* name;
  std::function<void(const FrontOps&, Rig&)> run;
  std::vector<long> expected;
  std::vector<std::uint32_t> registers;  // compared between the fronts through busPeek
  std::vector<std::string> issues{};     // what both fronts report, in order
};

// The flash page the flash case works on; the test also compares 64 bytes from here on both
// boards.
constexpr std::uint32_t kParamPage = 0x0803E000;

const Case kCases[] = {
    {"pins pulls and remaps",
     [](const FrontOps& f, Rig& r) {
       f.clocksOn();
       f.gpioInit(0, GPIO_Pin_0 | GPIO_Pin_1, GPIO_Mode_Out_PP, GPIO_Speed_50MHz);
       f.gpioInit(0, GPIO_Pin_8, GPIO_Mode_AF_PP, GPIO_Speed_50MHz);
       f.gpioInit(1, GPIO_Pin_8 | GPIO_Pin_9, GPIO_Mode_IPU, 0);
       f.gpioInit(2, GPIO_Pin_13, GPIO_Mode_IPD, 0);
       f.gpioInit(1, GPIO_Pin_6, GPIO_Mode_Out_OD, GPIO_Speed_2MHz);
       f.gpioWrite(0, GPIO_Pin_1, true);
       f.gpioWrite(1, GPIO_Pin_6, true);
       f.remap(GPIO_Remap_SWJ_JTAGDisable, true);
       f.remap(GPIO_PartialRemap2_TIM2, true);
       // PA15 belongs to the firmware once JTAG is off.
       f.gpioInit(0, GPIO_Pin_15, GPIO_Mode_Out_PP, GPIO_Speed_10MHz);
       f.gpioWrite(0, GPIO_Pin_15, true);
       // PB8 is pulled up (1), PC13 pulled down (0), PA1 was driven high (1), PA0 was never
       // written (0), and PA15 follows its write once JTAG is off (1).
       r.out = {f.gpioRead(1, GPIO_Pin_8), f.gpioRead(2, GPIO_Pin_13), f.gpioRead(0, GPIO_Pin_1),
                f.gpioRead(0, GPIO_Pin_0), f.gpioRead(0, GPIO_Pin_15)};
     },
     {1, 0, 1, 0, 1},
     {0x40010800, 0x40010804, 0x40010808, 0x4001080C, 0x40010C00, 0x40010C04, 0x40010C08,
      0x40010C0C, 0x40011004, 0x40011008, 0x4001100C, 0x40010004}},
    {"USART1 sends and receives a byte",
     [](const FrontOps& f, Rig& r) {
       f.clocksOn();
       f.gpioInit(0, GPIO_Pin_9, GPIO_Mode_AF_PP, GPIO_Speed_50MHz);
       f.gpioInit(0, GPIO_Pin_10, GPIO_Mode_IN_FLOATING, 0);
       f.usartOpen(0, 115200);
       r.out.push_back(f.usartSend(0, 'O'));
       r.out.push_back(f.usartSend(0, 'K'));
       // One millisecond lets both bytes leave the line before the reply byte is injected.
       f.pass(r.mcu, 1 * sim::kMilli);
       r.mcu.serialInject(0, {0x55});
       f.pass(r.mcu, 200 * sim::kMicro);
       // Only one byte was injected, so the first receive yields 0x55 and the second finds nothing
       // and returns -1.
       r.out.push_back(f.usartReceive(0));
       r.out.push_back(f.usartReceive(0));
       for (const auto& b : r.mcu.serialOutput(0)) r.out.push_back(b.value);
       // Back to back at 115200 baud: one character time apart.
       const auto& line = r.mcu.serialOutput(0);
       // Ten bit times at 115200 baud: 1e9 * 10 / 115200 is about 86805.6 ns, truncated to 86805.
       r.out.push_back(line.size() == 2 ? long(line[1].t - line[0].t) : -1);
     },
     {1, 1, 0x55, -1, 'O', 'K', 86805},
     {0x40013800}},
    {"TIM1 and TIM2 flag their updates",
     [](const FrontOps& f, Rig& r) {
       f.clocksOn();
       // At 72 MHz, TIM1 counts at 72 MHz / (71 + 1) = 1 MHz, so 201 counts take 201 us; TIM2
       // counts at 72 MHz / 720 = 100 kHz, so 100 counts take 1 ms.
       f.timerStart(0, 71, 200, 0);  // 201 us
       f.timerStart(1, 719, 99, 0);  // 1 ms
       r.out.push_back(f.timerUpdate(0));
       f.pass(r.mcu, 150 * sim::kMicro);
       r.out.push_back(f.timerUpdate(0));
       f.pass(r.mcu, 100 * sim::kMicro);
       r.out.push_back(f.timerUpdate(0));
       r.out.push_back(f.timerUpdate(1));
       f.timerClear(0);
       r.out.push_back(f.timerUpdate(0));
       // This brings the board to 1050 us, past TIM2's first update at 1 ms; TIM1's flag was
       // cleared and is not read again.
       f.pass(r.mcu, 800 * sim::kMicro);
       r.out.push_back(f.timerUpdate(1));
     },
     {0, 0, 1, 0, 0, 1},
     {0x40012C00, 0x40012C0C, 0x40012C2C, 0x40000000, 0x4000000C, 0x40000010, 0x4000002C}},
    {"TIM2 captures PB10 through the partial remap",
     [](const FrontOps& f, Rig& r) {
       f.clocksOn();
       f.remap(GPIO_PartialRemap2_TIM2, true);  // CH3 on PB10
       f.gpioInit(1, GPIO_Pin_10, GPIO_Mode_IN_FLOATING, 0);
       r.mcu.driveInput(sim::PB, 10, false);
       // The 1 MHz count makes the 100 us between the two rising edges read as a difference of
       // 100.
       f.timerStart(1, 71, 0xFFFF, 0);  // 1 MHz count
       f.captureOpen(1, 3, false);
       f.pass(r.mcu, 50 * sim::kMicro);
       r.mcu.driveInput(sim::PB, 10, true);
       // Bit 3 of the status is CC3IF, raised by the rising edge on PB10.
       r.out.push_back((r.mcu.timerStatus(1) >> 3) & 1u);
       const int first = f.captureRead(1, 3);
       r.out.push_back((r.mcu.timerStatus(1) >> 3) & 1u);  // reading CCR3 cleared CC3IF
       f.pass(r.mcu, 100 * sim::kMicro);
       r.mcu.driveInput(sim::PB, 10, false);  // falling: not captured
       r.out.push_back((r.mcu.timerStatus(1) >> 3) & 1u);
       r.mcu.driveInput(sim::PB, 10, true);
       // The second rising edge comes 100 us after the first, so the captured value has moved on
       // by 100 counts.
       r.out.push_back(f.captureRead(1, 3) - first);
     },
     {1, 0, 0, 100},
     {0x40000010, 0x4000001C, 0x40000020, 0x40010004}},
    {"EXTI line 0 pends on a falling edge of PB0",
     [](const FrontOps& f, Rig& r) {
       f.clocksOn();
       f.gpioInit(1, GPIO_Pin_0, GPIO_Mode_IPU, 0);
       f.extiOpen(1, 0, EXTI_Trigger_Falling);
       r.out.push_back(f.extiPending(EXTI_Line0));
       r.mcu.driveInput(sim::PB, 0, false);
       r.out.push_back(f.extiPending(EXTI_Line0));
       f.extiClear(EXTI_Line0);
       r.out.push_back(f.extiPending(EXTI_Line0));
       r.mcu.driveInput(sim::PB, 0, true);  // rising: not selected
       r.out.push_back(f.extiPending(EXTI_Line0));
     },
     {0, 1, 0, 0},
     {0x40010400, 0x40010408, 0x4001040C, 0x40010414, 0x40010008}},
    {"NVIC priorities by group and enables",
     [](const FrontOps& f, Rig& r) {
       // Group 2 puts the priority in the upper nibble as (pre-emption << 2 | sub) << 4, giving
       // 0x60 for 1/2, 0x30 for 0/3 and 0xD0 for 3/1; USART1 still reads 0xD0 after the disabling
       // call.
       f.nvicGroup(NVIC_PriorityGroup_2);
       f.nvicInit(TIM1_UP_IRQn, 1, 2, true);
       f.nvicInit(EXTI0_IRQn, 0, 3, true);
       f.nvicInit(USART1_IRQn, 3, 1, true);
       f.nvicInit(USART1_IRQn, 0, 0, false);
       for (int irq : {TIM1_UP_IRQn, EXTI0_IRQn, USART1_IRQn})
         r.out.push_back(r.mcu.exceptionPriority(16 + irq));
     },
     // Two pre-emption bits above two sub-priority bits, in the upper nibble.
     {0x60, 0x30, 0xD0},
     {0xE000E100, 0xE000E104, 0xE000E404, 0xE000E418, 0xE000E424, 0xE000ED0C}},
    {"flash erase program and read back",
     [](const FrontOps& f, Rig& r) {
       f.flashUnlock();
       r.out.push_back(f.flashErase(kParamPage));
       r.out.push_back(f.flashProgram(kParamPage, 0x1234));
       r.out.push_back(f.flashProgram(kParamPage + 2, 0xABCD));
       // The cell still holds 0x1234, so this write is refused with FLASH_ERROR_PG and is the one
       // issue both boards must report; the zero write that follows succeeds and leaves 0x0000.
       r.out.push_back(f.flashProgram(kParamPage, 0x5678));  // not erased
       r.out.push_back(f.flashProgram(kParamPage, 0x0000));  // zeros always go
       r.out.push_back(f.flashRead(kParamPage));
       r.out.push_back(f.flashRead(kParamPage + 2));
       r.out.push_back(f.flashRead(kParamPage + 4));
       f.flashLock();
       // The raw bytes are little-endian: 0xABCD reads as CD AB, and the untouched half-word reads
       // as FF FF.
       for (std::uint8_t b : r.mcu.flash().read(kParamPage, 6)) r.out.push_back(b);
     },
     {FLASH_COMPLETE, FLASH_COMPLETE, FLASH_COMPLETE, FLASH_ERROR_PG, FLASH_COMPLETE, 0x0000,
      0xABCD, 0xFFFF, 0x00, 0x00, 0xCD, 0xAB, 0xFF, 0xFF},
     {0x4002200C, 0x40022010},
     {"flash half-word at 0x0803E000 programmed with 0x5678 while it holds 0x1234 (not erased)"}},
    {"SPI1 exchanges bytes with a scripted part",
     [](const FrontOps& f, Rig& r) {
       f.clocksOn();
       f.gpioInit(0, GPIO_Pin_5 | GPIO_Pin_7, GPIO_Mode_AF_PP, GPIO_Speed_50MHz);
       f.gpioInit(0, GPIO_Pin_6, GPIO_Mode_IN_FLOATING, 0);
       f.spiOpen();
       // The replies come from the part's script in order, and the part's record then repeats the
       // three bytes sent.
       for (std::uint8_t b : {0x9F, 0x00, 0x42}) r.out.push_back(f.spiExchange(b));
       for (std::uint8_t b : r.part.received) r.out.push_back(b);
     },
     {0xA5, 0x5A, 0x3C, 0x9F, 0x00, 0x42},
     {0x40013000, 0x40013008}},
    {"ADC1 calibrates and converts",
     [](const FrontOps& f, Rig& r) {
       // 1.65 V converts to 2048 and 0.825 V to 1024, so half the voltage gives half the code.
       r.mcu.setAnalogInput(1, 1.65);
       f.clocksOn();
       f.gpioInit(0, GPIO_Pin_1, GPIO_Mode_AIN, 0);
       r.out.push_back(f.adcCalibrate(ADC_Channel_1));
       r.out.push_back(f.adcConvert());
       r.mcu.setAnalogInput(1, 0.825);
       r.out.push_back(f.adcConvert());
     },
     {1, 2048, 1024},
     {0x40012400, 0x40012410, 0x40012434}},
    {"SysTick runs from the core clock; COUNTFLAG marks a wrap and clears when read",
     [](const FrontOps& f, Rig& r) {
       // A reload of 71999 on the 72 MHz core clock wraps every 1 ms; CTRL reads 5 (ENABLE and
       // CLKSOURCE), then 0x10005 after the 1.5 ms wait, and 5 again because the first read
       // cleared COUNTFLAG.
       f.systickStart(71999, false);
       r.out.push_back(f.systickCtrl());
       f.pass(r.mcu, 1500 * sim::kMicro);
       r.out.push_back(f.systickCtrl());
       r.out.push_back(f.systickCtrl());
       // The last 200 us pass with no read, so the register comparison sees the state after a
       // further stretch of counting.
       f.pass(r.mcu, 200 * sim::kMicro);
     },
     {5, 0x10005, 5},
     {0xE000E010, 0xE000E014}},
};

class BothFronts : public ::testing::TestWithParam<Case> {};

TEST_P(BothFronts, SameCallsLeaveTheSameUnitState) {
  const Case& c = GetParam();
  // The host board is stepped by advance(); the image-mode board only moves when syncTo is called.
  // Each board gets its own part, so their records stay separate.
  Mcu host, image;
  image.setImageMode();
  ScriptedPart hostPart, imagePart;
  host.attachSpi(&hostPart);
  image.attachSpi(&imagePart);
  Rig hostRig{host, hostPart, {}}, imageRig{image, imagePart, {}};
  // Each front's attach selects the board its calls act on, so the host case runs to the end
  // before the register front is attached to the image board.
  kHostFront.attach(host);
  c.run(kHostFront, hostRig);
  kRegisterFront.attach(image);
  // This runs after attach and before the case, so the image board has its clock tree set up
  // before any timed call runs.
  registerSystemInit();  // the image's reset handler: 72 MHz, as host boards assume
  c.run(kRegisterFront, imageRig);

  EXPECT_EQ(hostRig.out, c.expected) << kHostFront.name;
  EXPECT_EQ(imageRig.out, c.expected) << kRegisterFront.name;
  for (std::uint32_t a : c.registers) {
    EXPECT_EQ(host.busPeek(a, 4), image.busPeek(a, 4)) << std::hex << "register 0x" << a;
  }
  // Ports A to D, sixteen pins each: mode, sensed level and driven level must all agree.
  for (int port = 0; port < 4; ++port) {
    for (int pin = 0; pin < 16; ++pin) {
      const auto p = static_cast<sim::Port>(port);
      SCOPED_TRACE(std::string("P") + char('A' + port) + std::to_string(pin));
      EXPECT_EQ(host.pinMode(p, pin), image.pinMode(p, pin));
      EXPECT_EQ(host.pinLevel(p, pin), image.pinLevel(p, pin));
      EXPECT_EQ(host.outputLevel(p, pin), image.outputLevel(p, pin));
    }
  }
  for (int tim = 0; tim < 3; ++tim) EXPECT_EQ(host.timerStatus(tim), image.timerStatus(tim));
  EXPECT_EQ(host.afioMapr(), image.afioMapr());
  EXPECT_EQ(host.flash().read(kParamPage, 64), image.flash().read(kParamPage, 64));
  // Both boards clean, or both naming the same misuse.
  for (const Mcu* m : {&host, &image}) {
    std::vector<std::string> issues;
    for (const auto& issue : m->issues()) issues.push_back(issue.what);
    EXPECT_EQ(issues, c.issues) << (m == &host ? kHostFront.name : kRegisterFront.name);
  }
}

// Characters other than letters and digits become underscores in the test name, so "TIM1 and TIM2
// flag their updates" becomes TIM1_and_TIM2_flag_their_updates.
INSTANTIATE_TEST_SUITE_P(McuFronts, BothFronts, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

}  // namespace
}  // namespace rfkit::fronts
