// The auxiliary console on USART3 and the input-capture period measurement,
// on the simulated MCU.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "aux_serial.h"
#include "mcu.h"
#include "pulse_timer.h"
#include "sim/mcu/sim_mcu.h"

namespace {

using rfkit::sim::kMicro;
using rfkit::sim::kMilli;
using rfkit::sim::Mcu;
using rfkit::sim::Nanos;
using Bytes = std::vector<std::uint8_t>;

// USART3 sits at index 1 of the model's USART list.
constexpr int kUsart3 = 1;  // the model's second USART
constexpr int kTim2 = 1;    // the model's TIM1, TIM2, TIM3
// One 10-bit character at 115200 baud in nanoseconds: 10e9 / 115200 = 86805 after integer
// division.
constexpr Nanos kChar = 10ull * 1000 * 1000 * 1000 / 115200;

// These are globals because the callbacks are plain functions; each is cleared before use.
std::vector<Bytes> frames;
void onFrame(uint8_t* buf, uint16_t len) {
  frames.emplace_back(buf, buf + len);
}

struct Measurement {
  std::uint32_t start, end, freq;
};
std::vector<Measurement> measured;
void onCapture(uint32_t start, uint32_t end, uint32_t freq) {
  measured.push_back({start, end, freq});
}

class AuxSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    mcu_.install();
    frames.clear();
    RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB | RCC_APB2Periph_AFIO, ENABLE);
    auxSerial_init(115200, onFrame);
  }
  std::string sent() const {
    std::string s;
    for (const auto& b : mcu_.serialOutput(kUsart3)) s.push_back(static_cast<char>(b.value));
    return s;
  }
  Mcu mcu_;
};

TEST_F(AuxSerial, FramesAreSplitByIdleAndAnOverlongBurstIsDroppedWhole) {
  const Bytes hello{'h', 'e', 'l', 'l', 'o'};
  // At 254 bytes a burst still arrives as a frame, while the 300-byte burst must be dropped whole.
  Bytes longest(254, 0x55), overlong(300, 0xAA);
  const std::vector<Bytes> bursts{hello, longest, overlong, {0x01, 0x02}};
  for (const Bytes& b : bursts) {
    mcu_.serialInject(kUsart3, b);
    // Each burst gets its own transmit time plus 5 ms of idle line, so the idle gap ends one frame
    // before the next burst starts.
    mcu_.advance(b.size() * kChar + 5 * kMilli);
  }
  // The 300-byte burst neither arrives whole nor leaves its tail behind.
  EXPECT_EQ(frames, (std::vector<Bytes>{hello, longest, {0x01, 0x02}}));
}

TEST_F(AuxSerial, PrintfSendsRawBytesOrFormattedText) {
  // A nonzero first argument sends that many raw bytes of the string ("abc"); 0 formats it.
  auxSerial_printf(3, "abcdef");
  auxSerial_printf(0, "n=%d;", 42);
  auxSerial_sendArray(reinterpret_cast<const uint8_t*>("!"), 1);
  mcu_.advance(5 * kMilli);
  EXPECT_EQ(sent(), "abcn=42;!");
}

TEST(PulseTimer, CountsBetweenCapturesOfTheFreeRunningCounter) {
  struct Case {
    std::uint16_t start, end;
    std::uint32_t counts;
  };
  // Captures wrap at 16 bits. 0xF000 to 0x0100 is 0x10000 - 0xF000 + 0x100 = 0x1100 counts; equal
  // captures count one full 0x10000; 0xFFFF to 0 is 1 count.
  for (const Case& c : {Case{0x1000, 0x3000, 0x2000}, Case{0xF000, 0x0100, 0x1100},
                        Case{0x1234, 0x1234, 0x10000}, Case{0xFFFF, 0x0000, 1}}) {
    EXPECT_EQ(pulseTimer_counts(c.start, c.end), c.counts) << c.start << " " << c.end;
  }
  // 72000000 / 0x2000 (8192) = 8789.06, truncated to 8789.
  EXPECT_EQ(72000000u / pulseTimer_counts(0x1000, 0x3000), 8789u);
}

TEST(PulseTimer, EveryOtherPeriodOfATrainOnTim2Channel3IsMeasured) {
  Mcu mcu;
  mcu.install();
  measured.clear();
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB | RCC_APB2Periph_AFIO, ENABLE);
  pulseTimerTIM2_CH3_init(onCapture);
  // Falling edges of a 5 kHz square wave: one every 200 us.
  for (int i = 0; i < 6; ++i) {
    // 197 us plus 3 us puts edges 200 us apart. Six edges give three measurements, one for every
    // other period.
    mcu.advance(197 * kMicro);
    mcu.captureEdge(kTim2, 3);
    mcu.advance(3 * kMicro);  // the capture interrupt, its handler's own code included
  }
  ASSERT_EQ(measured.size(), 3u);
  for (const auto& m : measured) {
    // At 72 MHz, 200 us is 14400 counts, and 72000000 / 14400 = 5000 Hz.
    EXPECT_EQ(
        pulseTimer_counts(static_cast<std::uint16_t>(m.start), static_cast<std::uint16_t>(m.end)),
        14400u);
    EXPECT_EQ(m.freq, 5000u);
  }
}

}  // namespace
