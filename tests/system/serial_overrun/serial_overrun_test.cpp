// A serial burst that arrives while the firmware writes a long frame into
// the chip's FIFO (interrupts masked for longer than one character) loses a
// byte to the UART's overrun. That burst must not go on the air with a hole
// in it. (Found by the uart_frames fuzz target.)
#include "system/rf_tests/bench_fixture.h"

namespace rfkit::sim {
namespace {

using SerialOverrun = Bench;

TEST_F(SerialOverrun, ABurstThatLostAByteIsNotSent) {
  Board& a = add("A");
  world.run(kBoot);
  const Nanos charTime = 87 * kMicro;
  const std::string first(86, 'V');
  std::string second;
  for (int i = 0; i < 86; ++i) second.push_back(static_cast<char>('0' + i % 64));
  // The second burst starts a little after the first one's idle, while the
  // first is being handed to the radio; sweep that moment.
  int holes = 0;
  for (Nanos gap = 200 * kMicro; gap <= 6 * kMilli; gap += 200 * kMicro) {
    world.air().clearFrames();
    a.sendSerial(first);
    world.run(static_cast<Nanos>(first.size()) * charTime + gap);
    a.sendSerial(second);
    world.run(400 * kMilli);
    for (const auto& f : framesFrom(a)) {
      const std::string sent = text(*f);
      EXPECT_TRUE(sent == first || sent == second)
          << "gap " << gap << " ns: " << sent.size() << " bytes on the air: " << sent;
      holes += sent != first && sent != second;
    }
    ASSERT_FALSE(framesFrom(a).empty());
  }
  EXPECT_EQ(holes, 0);
}

}  // namespace
}  // namespace rfkit::sim
