// Fibers: the body and its caller take turns on one thread; an unfinished
// body is unwound when its fiber goes; failures come out of resume().
#include "sim/world/fiber.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace rfkit::sim {
namespace {

TEST(Fiber, BodyAndCallerTakeTurns) {
  std::vector<std::string> trace;
  Fiber* self = nullptr;
  Fiber f(
      [&] {
        trace.push_back("body 1");
        self->suspend();
        // An exception thrown and caught on the fiber's own stack after a
        // switch: the sanitizer must know which stack it is on.
        try {
          throw std::runtime_error("inside");
        } catch (const std::runtime_error&) {
          trace.push_back("caught");
        }
        self->suspend();
        trace.push_back("body 3");
      },
      Fiber::kDefaultStack);
  self = &f;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(f.finished());
    trace.push_back("caller " + std::to_string(i));
    f.resume();
  }
  EXPECT_TRUE(f.finished());
  f.resume();  // a finished fiber stays finished
  EXPECT_EQ(trace, (std::vector<std::string>{"caller 0", "body 1", "caller 1", "caught", "caller 2",
                                             "body 3"}));
}

TEST(Fiber, DestroyedWhileSuspendedUnwindsTheBody) {
  struct Guard {
    bool* released;
    ~Guard() { *released = true; }
  };
  bool released = false;
  bool returned = false;
  {
    Fiber* self = nullptr;
    Fiber f(
        [&] {
          Guard g{&released};
          self->suspend();
          returned = true;  // never reached: the fiber is destroyed first
        },
        Fiber::kDefaultStack);
    self = &f;
    f.resume();
    EXPECT_FALSE(released);
  }
  EXPECT_TRUE(released);
  EXPECT_FALSE(returned);
}

TEST(Fiber, NeverResumedBodyDoesNotRun) {
  bool ran = false;
  {
    Fiber f([&] { ran = true; }, Fiber::kDefaultStack);
  }
  EXPECT_FALSE(ran);
}

TEST(Fiber, FailureOfTheBodyComesOutOfResume) {
  Fiber f([] { throw std::runtime_error("board fault"); }, Fiber::kDefaultStack);
  EXPECT_THROW(f.resume(), std::runtime_error);
  EXPECT_TRUE(f.finished());
}

TEST(Fiber, ResumingItselfIsRefused) {
  Fiber* self = nullptr;
  bool refused = false;
  Fiber f(
      [&] {
        try {
          self->resume();
        } catch (const std::logic_error&) {
          refused = true;
        }
      },
      Fiber::kDefaultStack);
  self = &f;
  f.resume();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(f.finished());
}

// A saved state puts the body's locals and its place in the code back, also
// after the body ran to its end; a local array with its redzones lies on the
// stack, so the sanitizer's view of it must come back too.
TEST(Fiber, ASavedStateResumesWhereItWasAnyNumberOfTimes) {
  std::vector<int> seen;
  Fiber* self = nullptr;
  Fiber f(
      [&] {
        int counts[4] = {};
        for (int i = 0; i < 4; ++i) {
          counts[i] = i * 10;
          seen.push_back(counts[i] + (i > 0 ? counts[i - 1] : 0));
          self->suspend();
        }
      },
      Fiber::kDefaultStack);
  self = &f;
  f.resume();
  f.resume();  // suspended after i = 1
  const Fiber::State mid = f.save();
  EXPECT_FALSE(mid.finished);
  EXPECT_GT(mid.stack.size(), 0u);
  while (!f.finished()) f.resume();
  const Fiber::State done = f.save();
  EXPECT_EQ(seen, (std::vector<int>{0, 10, 30, 50}));

  for (int round = 0; round < 2; ++round) {
    f.restore(mid);
    EXPECT_FALSE(f.finished());
    while (!f.finished()) f.resume();
    EXPECT_EQ(seen.size(), 6u + 2u * round);
    EXPECT_EQ(seen[seen.size() - 2], 30);
    EXPECT_EQ(seen.back(), 50);
  }
  f.restore(mid);
  f.restore(done);  // the frames left there own nothing
  EXPECT_TRUE(f.finished());

  Fiber other([] {}, Fiber::kDefaultStack);
  EXPECT_THROW(other.restore(mid), std::logic_error);
}

}  // namespace
}  // namespace rfkit::sim
