// Two senders on one channel drift through each other's packets; a third
// board listens. Whatever order the boards run in, a frame overlapped by an
// equally strong one must never reach the listener as received.
#include "bench_fixture.h"

namespace rfkit::sim {
namespace {

using Collisions = Bench;

TEST_F(Collisions, AFrameOverlappedByAnEquallyStrongOneIsNeverReceived) {
  // The listener runs first in each round, so it judges a frame before the
  // later boards have run to that frame's end.
  Board& c = add("C");
  Board& a = add("A");
  Board& b = add("B");
  world.run(kBoot);
  openPage(c, kRxPage);
  toggleItem(c, 0);  // receive test
  openPage(a, kTxPage);
  tap(a, Key::Ok);  // START
  world.run(37 * kMilli);
  openPage(b, kTxPage);
  tap(b, Key::Ok);
  world.run(15 * kSecond);

  int received = 0;
  int lost = 0;
  for (const auto& f : world.air().frames()) {
    if (f->fromBoard == c.index()) continue;
    for (const auto& d : f->deliveries) {
      if (d.board != c.index()) continue;
      bool overlapped = false;
      for (const auto& g : world.air().frames()) {
        if (g == f || g->fromBoard == c.index()) continue;
        if (g->start < f->end && f->start < g->end) overlapped = true;
      }
      if (d.fate == Fate::Received) {
        ++received;
        EXPECT_FALSE(overlapped) << AirChannel::describe(*f);
      } else if (overlapped) {
        ++lost;
      }
    }
  }
  // The run must contain both clean frames and collisions to mean anything.
  EXPECT_GT(received, 20);
  EXPECT_GT(lost, 0);
}

}  // namespace
}  // namespace rfkit::sim
