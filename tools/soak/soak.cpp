// rfkit-soak: six simulated boards on one air, in three groups that do not
// hear each other, run for hours of board time:
//   TXWA   T1 in the TXWA test, P1 idle (answers every packet);
//   RX     S2 in the START test, R2 in RXAA (counts and answers);
//   bridge B3 idle, a serial frame into its UART1 every 2 s; R3 in the
//          receive test writes every frame it hears to its UART1.
// The path loss inside each group wanders (seeded) from 70 dB down through
// the receivers' sensitivity and back. Every window prints, per group, the
// loss range and the packet rate, and the frames that arrived against what
// the receiver's physics lets through at the losses each frame met (frames
// that came while the answering board's radio was not receiving are counted
// apart as "deaf": the firmware's doing, not the link's); then
// stuck boards (one that should send and sent nothing for 5 s, or an
// answering board silent although the link almost surely carried a frame),
// model violations, the largest gap between packets, bridged frames lost at
// a good loss, and host memory. The exit status is 1 if any window had a
// stuck board, a violation, a lost frame or a count below the physics.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sim/air/radio_physics.h"
#include "sim/world/settings.h"
#include "sim/world/world.h"
#include "tools/soak/link_budget.h"

namespace rfkit::sim {
namespace {

using soak::Expectation;

constexpr Nanos kStuck = 5 * kSecond;
constexpr Nanos kBridgePeriod = 2 * kSecond;
// The losses change and the air is looked at this often: while the
// receivers still know how they listened to each frame.
constexpr Nanos kStep = 100 * kMilli;
// Longest a frame waits for its receivers' verdicts before it is counted.
constexpr Nanos kSettle = 2 * kSecond;
constexpr double kComfortableDb = 70;
// A frame this likely to arrive that did not is a loss, not a fade: as
// unlikely as the silence below, so that a day of frames near the edge of
// the link does not raise one by chance.
constexpr double kSureArrival = 1 - 1e-6;
// Frames at least this likely to arrive are tallied over the run, misses
// against the number chance explains.
constexpr double kLikelyArrival = 0.999;
// Silence of an answering board is a hang once the chance that none of the
// frames it was sent arrived is below this.
constexpr double kSilenceChance = 1e-6;

struct Options {
  double hours = 24;
  double windowMinutes = 60;
  std::uint64_t seed = 1;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    const char* v = argv[i + 1];
    if (k == "--hours") {
      o.hours = std::atof(v);
    } else if (k == "--window-minutes") {
      o.windowMinutes = std::atof(v);
    } else if (k == "--seed") {
      o.seed = std::strtoull(v, nullptr, 0);
    } else {
      std::fprintf(stderr, "usage: rfkit-soak [--hours H] [--window-minutes M] [--seed N]\n");
      std::exit(2);
    }
  }
  return o;
}

double hostRssMb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

class Soak {
 public:
  explicit Soak(const Options& o) : opt_(o), rng_(o.seed) {
    world_.air().setSeed(o.seed);
    // Each group on a channel of its own, 1 MHz apart, as well as out of
    // reach of the others.
    t1_ = &world_.addBoard("T1", onChannel(30));
    p1_ = &world_.addBoard("P1", onChannel(30));
    s2_ = &world_.addBoard("S2", onChannel(40));
    r2_ = &world_.addBoard("R2", onChannel(40));
    b3_ = &world_.addBoard("B3", onChannel(50));
    r3_ = &world_.addBoard("R3", onChannel(50));
    groups_.push_back(Group{t1_, p1_});
    groups_.push_back(Group{s2_, r2_});
    groups_.push_back(Group{b3_, r3_});
    for (const auto& ga : groups_)
      for (const auto& gb : groups_)
        for (Board* a : {ga.sender, ga.receiver})
          for (Board* b : {gb.sender, gb.receiver})
            if (a != b)
              world_.air().setPathLoss(a->index(), b->index(), &ga == &gb ? kComfortableDb : 200);
    world_.run(1 * kSecond);
    openPage(*t1_, 0);
    toggleItem(*t1_, 1);  // TXWA
    openPage(*r2_, 1);
    toggleItem(*r2_, 1);  // RXAA
    openPage(*s2_, 0);
    tap(*s2_, Key::Ok);  // START
    openPage(*r3_, 1);
    tap(*r3_, Key::Ok);  // receive test
    world_.air().clearFrames();
    b3_->sendSerial(std::string("soak: sensitivity"));
    world_.run(500 * kMilli);
    // Each group's loss wanders around the sensitivity its receiver has
    // for the frames its sender sends.
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      Group& gr = groups_[g];
      for (const auto& f : world_.air().frames()) {
        if (f->fromBoard != gr.sender->index() || f->payload.empty()) continue;
        gr.sensitivityDb = soak::sensitivityLossDb(*f, *gr.receiver);
        break;
      }
      if (gr.sensitivityDb == 0) {
        std::fprintf(stderr, "rfkit-soak: %s sent nothing to measure\n", gr.sender->name().c_str());
        std::exit(1);
      }
      gr.loss = std::make_unique<soak::WanderingLoss>(kComfortableDb, gr.sensitivityDb,
                                                      physics::mixSeed(o.seed, g, 0x50A6));
    }
    world_.air().clearFrames();
    for (auto& b : world_.boards()) last_[b.get()] = world_.now();
    nextBridge_ = world_.now() + kBridgePeriod;
    r3_->setSerialTap([this](std::uint8_t c) { r3Serial_.push_back(static_cast<char>(c)); });
  }

  int run() {
    const Nanos window = static_cast<Nanos>(opt_.windowMinutes * 60 * 1e9);
    const Nanos end = world_.now() + static_cast<Nanos>(opt_.hours * 3600 * 1e9);
    std::printf("# rfkit-soak: %.2f h of board time in %.1f min windows, seed %llu\n", opt_.hours,
                opt_.windowMinutes, static_cast<unsigned long long>(opt_.seed));
    for (const Group& g : groups_)
      std::printf(
          "# %s->%s: loss from %.0f dB, 50 %% of frames arrive at %.1f dB, period %.0f min\n",
          g.sender->name().c_str(), g.receiver->name().c_str(), kComfortableDb, g.sensitivityDb,
          static_cast<double>(g.loss->period()) / 60e9);
    std::printf("# per group: loss range (dB), sender packets/s, frames that arrived / expected\n");
    std::printf(
        "%-6s %7s | %-9s %6s %13s %4s | %-9s %6s %13s %4s | %-9s %11s %4s %5s | %5s %4s %6s "
        "%6s %6s\n",
        "window", "board-h", "T1 loss", "pk/s", "P1 answered", "deaf", "S2 loss", "pk/s",
        "R2 answered", "deaf", "B3 loss", "R3 got", "lost", "faded", "stuck", "viol", "gap ms",
        "RSS MB", "host s");
    const auto hostStart = std::chrono::steady_clock::now();
    int bad = 0;
    for (int w = 1; world_.now() < end; ++w) {
      const Nanos from = world_.now();
      const Nanos to = std::min(end, from + window);
      Counts c;
      for (Group& g : groups_) g.lo = std::numeric_limits<double>::infinity(), g.hi = 0;
      while (world_.now() < to) {
        setLosses();
        world_.runTo(std::min({to, nextBridge_, world_.now() + kStep}));
        account(c);
        if (world_.now() >= nextBridge_) bridgeFrame(c);
      }
      const double secs = static_cast<double>(to - from) / 1e9;
      int violations = 0;
      for (auto& b : world_.boards()) {
        violations += static_cast<int>(b->radio().violationCount() + b->mcu().issues().size() +
                                       b->lcd().errors());
      }
      r3Serial_.erase(0, r3Serial_.size() > 4096 ? r3Serial_.size() - 4096 : 0);
      const int newViolations = violations - violationsSoFar_;
      violationsSoFar_ = violations;
      const double host =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - hostStart).count();
      bool short_ = false;
      std::string row;
      char cell[80];
      for (Group& g : groups_) {
        std::snprintf(cell, sizeof cell, "| %4.0f-%-4.0f ", g.lo, g.hi);
        row += cell;
        if (g.sender != b3_) {
          std::snprintf(cell, sizeof cell, "%6.2f ", c.sent[g.sender] / secs);
          row += cell;
        }
        const bool below = soak::belowPhysics(c.got[g.receiver], c.expected[g.receiver]);
        short_ = short_ || below;
        std::snprintf(cell, sizeof cell, "%6d/%-6.0f%s ", c.got[g.receiver],
                      c.expected[g.receiver].mean, below ? "!" : "");
        row += cell;
        if (g.sender != b3_) {
          std::snprintf(cell, sizeof cell, "%4d ", c.deaf[g.receiver]);
          row += cell;
          deafSoFar_[g.receiver] += c.deaf[g.receiver];
        }
      }
      std::printf("%-6d %7.2f %s%4d %5d | %5d %4d %6.0f %6.1f %6.0f%s\n", w,
                  static_cast<double>(world_.now()) / 3.6e12, row.c_str(), c.lost, c.faded, c.stuck,
                  newViolations, static_cast<double>(c.gap) / 1e6, hostRssMb(), host,
                  short_ ? "  below the physics" : "");
      std::fflush(stdout);
      if (c.stuck != 0 || newViolations != 0 || c.lost != 0 || short_) ++bad;
    }
    std::printf(
        "# bridged frames missing although at least %.1f %% likely to arrive: %d (chance "
        "explains %.2f)\n",
        100 * kLikelyArrival, likelyMissed_, likelyMissChance_);
    for (const Group& g : groups_) {
      if (g.sender == b3_) continue;
      std::printf(
          "# %s->%s: %d frames came while %s's radio was not receiving (not yet back from its "
          "answer before)\n",
          g.sender->name().c_str(), g.receiver->name().c_str(), deafSoFar_[g.receiver],
          g.receiver->name().c_str());
    }
    std::printf(
        "# %d window(s) with stuck boards, violations, lost frames or counts below the "
        "physics\n",
        bad);
    return bad == 0 ? 0 : 1;
  }

 private:
  struct Group {
    Board* sender;
    Board* receiver;
    double sensitivityDb = 0;
    std::unique_ptr<soak::WanderingLoss> loss;
    double lo = 0, hi = 0;  // loss range in this window
  };
  struct Counts {
    std::map<Board*, int> sent;
    std::map<Board*, int> got;               // by receiver: answers, or bridged frames seen
    std::map<Board*, Expectation> expected;  // by receiver
    std::map<Board*, int> deaf;              // by answering board: sent while it did not listen
    int lost = 0, faded = 0, stuck = 0;
    Nanos gap = 0;
  };
  struct Pending {
    std::string text;
    double chance = -1;  // of arriving, once seen on the air
  };

  static std::shared_ptr<FlashMemory> onChannel(int channel) {
    userParams_ts rec = defaultSettings();
    rec.rfChannel = static_cast<std::uint8_t>(channel);
    return flashWithSettings(rec);
  }

  void setLosses() {
    for (Group& g : groups_) {
      const double db = g.loss->at(world_.now());
      world_.air().setPathLoss(g.sender->index(), g.receiver->index(), db);
      g.lo = std::min(g.lo, db);
      g.hi = std::max(g.hi, db);
    }
  }

  // Frames on the air since the last look whose fates are known: counts,
  // expectations, gaps, stuck boards. A frame is taken once every receiver
  // has judged it (a radio judges when its board next reaches it), or once it
  // has been over for kSettle; frames are taken in the order they were sent.
  void account(Counts& c) {
    const auto& frames = world_.air().frames();
    std::size_t taken = 0;
    for (; taken < frames.size(); ++taken) {
      const AirFrame& f = *frames[taken];
      const bool judged = std::none_of(f.deliveries.begin(), f.deliveries.end(),
                                       [](const auto& d) { return d.fate == Fate::Pending; });
      if (!judged && f.end + kSettle > world_.now()) break;
      take(c, f);
    }
    world_.air().dropOldestFrames(taken);
    for (auto& b : world_.boards()) b->forgetHistory();  // keeps host memory flat
    checkStuck(c);
  }

  void take(Counts& c, const AirFrame& f) {
    Board* b = world_.boards()[f.fromBoard].get();
    ++c.sent[b];
    if (b == t1_ || b == s2_) {
      Board* answerer = b == t1_ ? p1_ : r2_;
      // A frame whose sync came while the answering board's radio was not
      // receiving (its firmware not yet back from the answer before) is not
      // the link's doing: counted apart, not expected.
      const bool deaf = soak::fateAt(f, *answerer) == Fate::NotListening;
      const double p = deaf ? 0.0 : soak::frameSuccess(f, *answerer);
      if (deaf) ++c.deaf[answerer];
      c.expected[answerer].add(p);
      sentTo_[answerer].push_back({f.start, p});
      c.gap = std::max(c.gap, f.start - last_[b]);
    } else if (b == p1_ || b == r2_) {
      ++c.got[b];
    } else if (b == b3_) {
      const std::string text(f.payload.begin(), f.payload.end());
      for (Pending& p : pending_)
        if (p.text == text) p.chance = soak::frameSuccess(f, *r3_);
    }
    last_[b] = f.start;
  }

  void checkStuck(Counts& c) {
    for (Board* b : {t1_, s2_, p1_, r2_}) {
      const bool silent = world_.now() - last_[b] > kStuck;
      if (silent && !stuckNow_[b] && shouldHaveSent(b)) {
        std::printf("# %s stuck at %.3f s\n", b->name().c_str(),
                    static_cast<double>(world_.now()) / 1e9);
        ++c.stuck;
        stuckNow_[b] = true;
      } else if (!silent) {
        stuckNow_[b] = false;
      }
    }
    for (auto& [b, frames] : sentTo_)
      while (!frames.empty() && frames.front().first < world_.now() - 2 * kStuck)
        frames.pop_front();
  }

  // The test senders always send; an answering board answers what arrives,
  // so its silence counts once the frames sent to it since its last answer
  // almost surely carried one.
  bool shouldHaveSent(Board* b) {
    if (b == t1_ || b == s2_) return true;
    double none = 1;
    for (const auto& [t, p] : sentTo_[b])
      if (t > last_[b] && t < world_.now() - 500 * kMilli) none *= 1 - p;
    return none < kSilenceChance;
  }

  void bridgeFrame(Counts& c) {
    checkBridged(c);
    const int len = std::uniform_int_distribution<int>(12, 60)(rng_);
    std::string frame = "soak" + std::to_string(frameNo_++) + ":";
    while (static_cast<int>(frame.size()) < len)
      frame.push_back(static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(rng_)));
    b3_->sendSerial(frame);
    pending_.push_back({frame});
    ++c.sent[b3_];
    nextBridge_ += kBridgePeriod;
  }

  // Frames handed to B3 a period ago or more must have reached R3's UART1
  // as far as the loss they met allowed; one that never went on the air,
  // or did not arrive at a loss it almost surely crosses, is lost.
  void checkBridged(Counts& c) {
    while (pending_.size() > 1) {
      const Pending& p = pending_.front();
      const double chance = p.chance < 0 ? 1.0 : p.chance;
      c.expected[r3_].add(chance);
      const bool arrived = r3Serial_.find(p.text) != std::string::npos;
      if (arrived) {
        ++c.got[r3_];
      } else if (chance >= kSureArrival) {
        if (p.chance < 0) {
          std::printf("# frame \"%s\" lost (never on the air)\n", p.text.c_str());
        } else {
          std::printf("# frame \"%s\" lost (chance of arriving %.9f)\n", p.text.c_str(), chance);
        }
        ++c.lost;
      } else {
        ++c.faded;
      }
      if (chance >= kLikelyArrival) {
        likelyMissChance_ += 1 - chance;
        if (!arrived) ++likelyMissed_;
      }
      pending_.erase(pending_.begin());
    }
  }

  void tap(Board& b, Key k) {
    b.press(k);
    world_.run(100 * kMilli);
    b.release(k);
    world_.run(250 * kMilli);
  }
  void openPage(Board& b, int item) {
    tap(b, Key::Ok);
    for (int i = 0; i < item; ++i) tap(b, Key::Down);
    tap(b, Key::Ok);
  }
  void toggleItem(Board& b, int item) {
    for (int i = 0; i < item; ++i) tap(b, Key::Down);
    tap(b, Key::Ok);
  }

  Options opt_;
  std::mt19937_64 rng_;
  World world_;
  Board *t1_, *p1_, *s2_, *r2_, *b3_, *r3_;
  std::vector<Group> groups_;
  std::map<Board*, Nanos> last_;
  std::map<Board*, bool> stuckNow_;
  std::map<Board*, std::deque<std::pair<Nanos, double>>> sentTo_;
  std::string r3Serial_;
  std::vector<Pending> pending_;
  Nanos nextBridge_ = 0;
  int frameNo_ = 0;
  int violationsSoFar_ = 0;
  int likelyMissed_ = 0;
  double likelyMissChance_ = 0;
  std::map<Board*, int> deafSoFar_;  // sum of the miss chances of those frames
};

}  // namespace
}  // namespace rfkit::sim

int main(int argc, char** argv) {
  rfkit::sim::Soak soak(rfkit::sim::parse(argc, argv));
  return soak.run();
}
