// Bad input from outside gets a clear, safe answer: the board keeps running,
// its parts see no protocol errors, and nothing is read out of range (the
// sanitizers watch every access of the firmware).
#include <gtest/gtest.h>

#include <random>

#include "common/clean_boards.h"
#include "mcu.h"  // IRQ numbers
#include "sim/lcd/screen_text.h"
#include "sim/world/world.h"
#include "user_params.h"

namespace rfkit::sim {
namespace {

void expectAlive(Board& b, World& world) {
  const auto ticks = b.mcu().interruptsTaken(TIM1_UP_IRQn);
  world.run(20 * kMilli);
  EXPECT_GT(b.mcu().interruptsTaken(TIM1_UP_IRQn), ticks + 90) << "the tick stopped";
  expectAllClean(world);
}

class Robustness : public BoardTest {};

TEST_F(Robustness, GarbageAndOversizeSerialFrames) {
  Board& b = world.addBoard("A");
  world.run(1 * kSecond);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> len(0, 700), byte(0, 255), gapMs(0, 40);
  for (int i = 0; i < 60; ++i) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(len(rng)));
    for (auto& x : frame) x = static_cast<std::uint8_t>(byte(rng));
    b.sendSerial(frame);
    world.run(static_cast<Nanos>(gapMs(rng)) * kMilli + 70 * kMilli);
  }
  expectAlive(b, world);
}

TEST_F(Robustness, ThousandsOfRandomKeyStrokes) {
  Board& b = world.addBoard("A");
  world.run(1 * kSecond);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> key(0, 4), downMs(1, 60), upMs(0, 30), chord(0, 9);
  const Key keys[] = {Key::Up, Key::Left, Key::Down, Key::Right, Key::Ok};
  for (int i = 0; i < 2000; ++i) {
    const Key k = keys[key(rng)];
    b.press(k);
    if (chord(rng) == 0) b.press(keys[key(rng)]);  // now and then two keys at once
    world.run(static_cast<Nanos>(downMs(rng)) * kMilli);
    for (Key r : keys) b.release(r);
    world.run(static_cast<Nanos>(upMs(rng)) * kMilli);
  }
  expectAlive(b, world);
}

TEST_F(Robustness, ParameterPageOfRandomBytesBootsOnTheDefaults) {
  auto flash = std::make_shared<FlashMemory>();
  std::mt19937 rng(3);
  std::vector<std::uint8_t> page(FlashMemory::kPageSize);
  for (auto& x : page) x = static_cast<std::uint8_t>(rng());
  flash->load(FLASH_APP1_PARAMS_ADDR, page);
  Board& b = world.addBoard("A", flash);
  world.run(1500 * kMilli);
  const auto rows = readScreenText(b.lcd().screen());
  EXPECT_TRUE(rows[1].contains("Freq.436.00MHz")) << rows[1].text();
  EXPECT_TRUE(rows[2].contains("Pwr.20dBm")) << rows[2].text();
  // Taking the defaults writes nothing: the page is as it was.
  EXPECT_EQ(flash->read(FLASH_APP1_PARAMS_ADDR, FlashMemory::kPageSize), page);
  expectAlive(b, world);
}

}  // namespace
}  // namespace rfkit::sim
