// UART1 link on the simulated board: frames split by line idleness, overlong
// bursts, and blocking transmission.
#include "uart1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "irq_chains.h"
#include "mcu.h"
#include "sim/mcu/sim_mcu.h"

// The firmware's output hook under its host-build name (see host_stdio.h).
int rfkit_fputc(int ch, FILE* f);

namespace {

using rfkit::sim::kMicro;
using rfkit::sim::kMilli;
using rfkit::sim::Mcu;
using rfkit::sim::Nanos;
using Bytes = std::vector<std::uint8_t>;

constexpr Nanos kChar = 10ull * 1000 * 1000 * 1000 / 115200;

std::vector<Bytes> frames;

void onFrame(uint8_t* buf, uint16_t len) {
  frames.emplace_back(buf, buf + len);
}

Bytes pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

struct Burst {
  Bytes bytes;
  Nanos gapAfter;  // line idle after the burst's last stop bit
};

struct Case {
  std::string name;
  std::vector<Burst> bursts;
  std::vector<Bytes> frames;
};

class Uart1 : public ::testing::Test {
 protected:
  void SetUp() override {
    mcu_.install();
    frames.clear();
    // Start-up clocks the pins' port before the link is set up.
    RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOA | RCC_APB2Periph_AFIO, ENABLE);
    myUart1_init(115200, onFrame);
  }
  void TearDown() override {
    for (const auto& issue : mcu_.issues()) ADD_FAILURE() << issue;
  }
  Mcu mcu_;
};

TEST_F(Uart1, FramesAreSplitByIdleAndOverlongBurstsAreDropped) {
  const Bytes a10 = pattern(10, 1), a5 = pattern(5, 2), a7 = pattern(7, 3);
  const Bytes a254 = pattern(254, 4), a255 = pattern(255, 5), a300 = pattern(300, 6);
  const Bytes a3 = pattern(3, 7), a20 = pattern(20, 8);
  Bytes a5a7 = a5;
  a5a7.insert(a5a7.end(), a7.begin(), a7.end());
  const std::vector<Case> cases = {
      {"one burst, one frame", {{a10, 5 * kMilli}}, {a10}},
      {"gap shorter than a character joins", {{a5, 40 * kMicro}, {a7, 5 * kMilli}}, {a5a7}},
      {"gap of two characters splits", {{a5, 2 * kChar}, {a7, 5 * kMilli}}, {a5, a7}},
      {"longest frame delivered whole", {{a254, 5 * kMilli}}, {a254}},
      {"255 bytes dropped, next frame intact", {{a255, 5 * kMilli}, {a3, 5 * kMilli}}, {a3}},
      {"300 bytes dropped, next frame intact", {{a300, 5 * kMilli}, {a20, 5 * kMilli}}, {a20}},
  };
  for (const Case& c : cases) {
    frames.clear();
    for (const Burst& b : c.bursts) {
      mcu_.serialInject(0, b.bytes);
      mcu_.advance(b.bytes.size() * kChar + b.gapAfter);
    }
    EXPECT_EQ(frames, c.frames) << c.name;
  }
}

TEST_F(Uart1, SendingIsInOrderAtLineSpeed) {
  myUart1_sendArray(nullptr, 0);
  EXPECT_TRUE(mcu_.serialOutput(0).empty());
  const Bytes payload = pattern(6, 9);
  myUart1_sendArray(payload.data(), static_cast<uint16_t>(payload.size()));
  myUart1_sendByte(0x42);
  for (char ch : std::string("ok 7\n")) {  // diagnostics follow on the same line
    EXPECT_EQ(rfkit_fputc(ch, stdout), ch);
  }
  const auto& out = mcu_.serialOutput(0);
  Bytes got;
  for (const auto& b : out) got.push_back(b.value);
  Bytes want = payload;
  want.push_back(0x42);
  for (char ch : std::string("ok 7\n")) want.push_back(static_cast<std::uint8_t>(ch));
  EXPECT_EQ(got, want);
  for (std::size_t i = 1; i < out.size(); ++i) {
    EXPECT_GE(out[i].t - out[i - 1].t, kChar) << "byte " << i << " overran the previous one";
  }
}

// Interrupts held off across an idle of the line with a byte waiting: the
// handler finds both flags up whether the byte was the frame's last one, read
// late, or the next frame's first one, come after the idle. No frame may go
// on with a wrong edge: the two bursts the byte may belong to are dropped,
// and the ones after them come whole.
TEST_F(Uart1, AByteFoundWaitingAtAnIdleSplitsNoFrameWrongly) {
  struct Timeline {
    std::string name;
    void (*run)(Mcu&);
    std::vector<Bytes> frames;  // after the bursts 0x30 and 0x40 that follow
  };
  const std::vector<Timeline> timelines = {
      {"a frame's last byte read late",
       [](Mcu& m) {
         m.serialInject(0, {0x10, 0x11});
         m.advance(kChar + kChar / 2);  // 0x10 taken, 0x11 on the line
         __set_PRIMASK(1);
         m.advance(3 * kChar);  // 0x11 in, then the idle
         __set_PRIMASK(0);
       },
       // 0x30 follows 0x11 with no idle of its own in between: it could be
       // the rest of a burst begun by 0x11.
       {{0x40}}},
      {"the next frame's first byte come after the idle",
       [](Mcu& m) {
         m.serialInject(0, {0x10});
         m.advance(kChar + kChar / 2);  // 0x10 taken
         __set_PRIMASK(1);
         m.advance(kChar);  // the idle
         m.serialInject(0, {0x20});
         m.advance(kChar + kChar / 2);  // 0x20 in
         __set_PRIMASK(0);
       },
       {{0x30}, {0x40}}},
  };
  for (const Timeline& t : timelines) {
    SCOPED_TRACE(t.name);
    mcu_.advance(5 * kMilli);
    frames.clear();
    t.run(mcu_);
    mcu_.advance(5 * kMilli);
    EXPECT_EQ(frames, std::vector<Bytes>{}) << "a frame sent with a byte not known to be its own";
    for (std::uint8_t b : {0x30, 0x40}) {
      mcu_.serialInject(0, {b});
      mcu_.advance(kChar + 5 * kMilli);
    }
    EXPECT_EQ(frames, t.frames);
  }
}

}  // namespace
