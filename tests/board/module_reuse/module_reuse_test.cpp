// A firmware copy handed out again (module reuse, as the fuzz targets run)
// starts exactly like a freshly loaded one: its globals are as loaded.
#include <gtest/gtest.h>

#include "common/clean_boards.h"
#include "sim/lcd/screen_text.h"
#include "sim/world/firmware_image.h"
#include "sim/world/world.h"

namespace rfkit::sim {
namespace {

std::string screen(Board& b) {
  std::string s;
  for (const auto& r : readScreenText(b.lcd().screen())) s += r.text() + "\n";
  return s;
}

class ModuleReuse : public BoardTest {};

TEST_F(ModuleReuse, AReusedCopyBootsLikeAFreshOne) {
  FirmwareImage::setReuse(true);
  Board& a = world.addBoard("A");
  world.run(1 * kSecond);
  const std::string firstBoot = a.serialText();
  const std::string firstScreen = screen(a);
  // Leave globals changed: another page, a frame handed to the radio.
  a.press(Key::Ok);
  world.run(100 * kMilli);
  a.release(Key::Ok);
  a.sendSerial("changed");
  world.run(400 * kMilli);
  ASSERT_NE(screen(a), firstScreen);

  world.powerCycle(a);  // the same copy comes back
  world.run(1 * kSecond);
  EXPECT_EQ(a.serialText(a.serialAtPowerOn()), firstBoot);
  EXPECT_EQ(screen(a), firstScreen);
  FirmwareImage::setReuse(false);
}

}  // namespace
}  // namespace rfkit::sim
