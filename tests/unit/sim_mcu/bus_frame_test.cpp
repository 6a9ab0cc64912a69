// The two-wire frame operation: handed to the LCD whole or put out pin by pin,
// the bus events, their board times and every interrupt come out the same.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mcu.h"
#include "sim/lcd/lcd_model.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {
namespace {

// A logic analyser clipped onto the bus: every edge it is told of.
class Probe : public Device {
 public:
  struct Edge {
    int pin;
    bool level;
    Nanos t;
  };
  void onPinChange(Port, int pin, bool level, Nanos t) override {
    edges.push_back({pin, level, t});
  }
  std::vector<Edge> edges;
};

// What a run leaves behind.
struct Outcome {
  std::vector<LcdModel::FrameRecord> frames;
  Nanos end = 0;
  std::uint64_t pinWrites = 0, ticks = 0, wholeFrames = 0, lcdErrors = 0, breaches = 0;
};

Mcu* g_mcu = nullptr;
std::uint64_t g_ticks = 0;
std::function<void()> g_onTick;

void tickHandler() {
  TIM_ClearITPendingBit(TIM1, TIM_IT_Update);
  ++g_ticks;
  // A little work of its own: the LED pin and a key read.
  GPIO_WriteBit(GPIOA, GPIO_Pin_3, (g_ticks & 1) != 0 ? Bit_SET : Bit_RESET);
  (void)GPIO_ReadInputDataBit(GPIOB, GPIO_Pin_14);
  if (g_onTick) g_onTick();
}

enum class Watch { kNothing, kProbe, kTimingChecks, kNoLcd };

// The driver's start of a page draw, then `data` bytes of display data, the
// first frame `delay` of board time after the tick started.
Outcome runFrames(Watch watch, Nanos delay, int data,
                  const std::function<void(Mcu&, LcdModel&)>& onTick = {}, Probe* probe = nullptr) {
  auto mcu = std::make_unique<Mcu>();
  auto lcd = std::make_unique<LcdModel>();
  g_mcu = mcu.get();
  g_ticks = 0;
  mcu->install();
  HostVectors vectors{};
  vectors.irq[TIM1_UP_IRQn] = tickHandler;
  mcu->setVectors(&vectors);
  RCC_APB2PeriphClockCmd(
      RCC_APB2Periph_GPIOA | RCC_APB2Periph_GPIOB | RCC_APB2Periph_AFIO | RCC_APB2Periph_TIM1,
      ENABLE);
  GPIO_PinRemapConfig(GPIO_Remap_SWJ_JTAGDisable, ENABLE);  // PB4 is the LCD's control line
  const GPIO_InitTypeDef out{GPIO_Pin_4 | GPIO_Pin_5 | GPIO_Pin_6 | GPIO_Pin_7, GPIO_Speed_50MHz,
                             GPIO_Mode_Out_PP};
  GPIO_Init(GPIOB, &out);
  const GPIO_InitTypeDef led{GPIO_Pin_3, GPIO_Speed_50MHz, GPIO_Mode_Out_PP};
  GPIO_Init(GPIOA, &led);
  GPIO_SetBits(GPIOB, GPIO_Pin_4 | GPIO_Pin_5 | GPIO_Pin_6 | GPIO_Pin_7);  // out of reset, bus idle
  if (watch != Watch::kNoLcd) {
    mcu->attachDevice(lcd.get());
    for (int pin : LcdModel::kPins) mcu->subscribePin(PB, pin, lcd.get());
    lcd->keepFrames(true);
    lcd->setBusTimingChecks(watch == Watch::kTimingChecks);
  }
  if (watch == Watch::kProbe && probe != nullptr) {
    mcu->subscribePin(PB, LcdModel::kClockPin, probe);
    mcu->subscribePin(PB, LcdModel::kDataPin, probe);
  }
  g_onTick = onTick ? std::function<void()>([&] { onTick(*mcu, *lcd); }) : std::function<void()>();
  NVIC_InitTypeDef n{TIM1_UP_IRQn, 0, 0, ENABLE};
  NVIC_Init(&n);
  TIM_TimeBaseInitTypeDef t{71, TIM_CounterMode_Up, 200, TIM_CKD_DIV1, 0};
  TIM_TimeBaseInit(TIM1, &t);
  TIM_ITConfig(TIM1, TIM_IT_Update, ENABLE);
  TIM_Cmd(TIM1, ENABLE);
  mcu->advance(delay);

  const auto frame = [](std::uint8_t control, std::uint8_t byte) {
    const std::uint8_t bytes[] = {LcdModel::kBusAddress, control, byte};
    GPIO_TwoWireFrame(GPIOB, GPIO_Pin_6, GPIO_Pin_7, bytes, 3);
  };
  for (std::uint8_t c : {0x30, 0x15}) frame(0x80, c);
  frame(0xC0, 0x00);
  frame(0xC0, 0xBF);
  frame(0x80, 0x75);
  frame(0xC0, 0x08);
  frame(0xC0, 0x13);
  frame(0x80, 0x5C);
  for (int i = 0; i < data; ++i) {
    frame(0xC0, static_cast<std::uint8_t>(i * 37 + 11));
    if (i % 7 == 0) (void)GPIO_ReadInputDataBit(GPIOB, GPIO_Pin_14);  // the loop's own work
  }

  Outcome o;
  o.frames = lcd->keptFrames();
  o.end = mcu->now();
  o.pinWrites = mcu->pinWrites();
  o.ticks = mcu->interruptsTaken(TIM1_UP_IRQn);
  o.wholeFrames = mcu->wholeFrames();
  o.lcdErrors = lcd->errors();
  o.breaches = lcd->busTimingBreaches();
  for (const auto& i : mcu->issues()) ADD_FAILURE() << i.what;
  g_onTick = nullptr;
  return o;
}

constexpr int kData = 400;  // about 9 ms of frames: some 45 ticks land inside them
constexpr int kFrames = 8 + kData;

TEST(BusFrame, WholeOrPinByPinTheLcdSeesTheSameFramesAtTheSameTimes) {
  const Outcome whole = runFrames(Watch::kNothing, 0, kData);
  EXPECT_EQ(whole.wholeFrames, static_cast<std::uint64_t>(kFrames));
  ASSERT_EQ(whole.frames.size(), static_cast<std::size_t>(kFrames));
  EXPECT_EQ(whole.frames[8].bytes, (std::vector<std::uint8_t>{0x78, 0xC0, 11}));
  EXPECT_EQ(whole.pinWrites, kFrames * 111u + 1 + whole.ticks);  // + the idle level, + the LED
  EXPECT_GT(whole.ticks, 40u);
  EXPECT_EQ(whole.lcdErrors, 0u);

  Probe probe;
  struct Case {
    const char* name;
    Watch watch;
  };
  for (const Case& c : {Case{"a pin listener", Watch::kProbe},
                        Case{"the LCD's timing checks", Watch::kTimingChecks},
                        Case{"no part on the bus", Watch::kNoLcd}}) {
    SCOPED_TRACE(c.name);
    const Outcome o = runFrames(c.watch, 0, kData, {}, &probe);
    EXPECT_EQ(o.end, whole.end);
    EXPECT_EQ(o.pinWrites, whole.pinWrites);
    EXPECT_EQ(o.ticks, whole.ticks);
    if (c.watch == Watch::kNoLcd) {
      EXPECT_EQ(o.wholeFrames, static_cast<std::uint64_t>(kFrames));
      continue;
    }
    EXPECT_EQ(o.wholeFrames, 0u);
    EXPECT_TRUE(o.frames == whole.frames);
    EXPECT_EQ(o.lcdErrors, 0u);
    // The driver's 200 ns phases are under the controller's minimums.
    EXPECT_EQ(o.breaches > 0, c.watch == Watch::kTimingChecks);
  }
  EXPECT_EQ(probe.edges.size() % 2, 0u);  // the bus ended idle high, as it began
  EXPECT_GT(probe.edges.size(), kFrames * 20u);
}

// Something starts watching inside a frame (from a handler here; the world
// does it while the board is parked): the rest of that frame goes pin by pin
// and the LCD, told where its byte stood, decodes it as it would the edges.
TEST(BusFrame, AWatcherArrivingInsideAFrameGetsItsRestAsEdges) {
  struct Case {
    const char* name;
    bool probe;  // else the LCD's timing checks come on
  };
  for (const Case& c : {Case{"a pin listener", true}, Case{"the LCD's timing checks", false}}) {
    int inside = 0;
    for (Nanos delay = 0; delay < 23 * kMicro; delay += 700) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(delay) + " ns before the frames");
      const Outcome whole = runFrames(Watch::kNothing, delay, 40);
      Probe late;
      Nanos from = kNever;
      const Outcome o = runFrames(Watch::kNothing, delay, 40, [&](Mcu& mcu, LcdModel& lcd) {
        if (from != kNever || g_ticks < 2) return;
        from = mcu.now();
        if (!c.probe) {
          lcd.setBusTimingChecks(true);
          return;
        }
        mcu.subscribePin(PB, LcdModel::kClockPin, &late);
        mcu.subscribePin(PB, LcdModel::kDataPin, &late);
      });
      ASSERT_NE(from, kNever);
      EXPECT_TRUE(o.frames == whole.frames);
      EXPECT_EQ(o.end, whole.end);
      EXPECT_EQ(o.pinWrites, whole.pinWrites);
      EXPECT_EQ(o.lcdErrors, 0u);
      EXPECT_LT(o.wholeFrames, whole.wholeFrames);
      if (c.probe) {
        // Edges from the moment it came, in order.
        ASSERT_FALSE(late.edges.empty());
        EXPECT_GE(late.edges.front().t, from);
        for (std::size_t i = 1; i < late.edges.size(); ++i)
          ASSERT_LE(late.edges[i - 1].t, late.edges[i].t);
      } else {
        EXPECT_GT(o.breaches, 0u);  // the driver's 200 ns phases, from then on
      }
      for (const auto& f : o.frames) inside += f.start < from && from < f.stop;
    }
    EXPECT_GT(inside, 20) << c.name;  // most delays put the tick inside a frame
  }
}

}  // namespace
}  // namespace rfkit::sim
