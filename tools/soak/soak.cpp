// rfkit-soak: six simulated boards on one air, in three groups that do not
// hear each other, run for hours of board time:
//   TXWA   T1 in the TXWA test, P1 idle (answers every packet);
//   RX     S2 in the START test, R2 in RXAA (counts and answers);
//   bridge B3 idle, a serial frame into its UART1 every 2 s; R3 in the
//          receive test writes every frame it hears to its UART1.
// Every window prints the packet rates, the answered share, stuck boards (a
// board that should send and sent nothing for 5 s), model violations, the
// largest gap between packets, bridged frames lost, and host memory. The
// exit status is 1 if any window had a stuck board, a violation or a lost
// frame.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "sim/world/settings.h"
#include "sim/world/world.h"

namespace rfkit::sim {
namespace {

constexpr Nanos kStuck = 5 * kSecond;
constexpr Nanos kBridgePeriod = 2 * kSecond;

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
    // Each group on a channel of its own, 1 MHz apart, as well as out of
    // reach of the others.
    t1_ = &world_.addBoard("T1", onChannel(30));
    p1_ = &world_.addBoard("P1", onChannel(30));
    s2_ = &world_.addBoard("S2", onChannel(40));
    r2_ = &world_.addBoard("R2", onChannel(40));
    b3_ = &world_.addBoard("B3", onChannel(50));
    r3_ = &world_.addBoard("R3", onChannel(50));
    const std::vector<std::vector<Board*>> groups = {{t1_, p1_}, {s2_, r2_}, {b3_, r3_}};
    for (const auto& ga : groups)
      for (const auto& gb : groups)
        for (Board* a : ga)
          for (Board* b : gb)
            if (a != b) world_.air().setPathLoss(a->index(), b->index(), &ga == &gb ? 70 : 200);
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
    for (auto& b : world_.boards()) last_[b.get()] = world_.now();
    nextBridge_ = world_.now() + kBridgePeriod;
    r3_->setSerialTap([this](std::uint8_t c) { r3Serial_.push_back(static_cast<char>(c)); });
  }

  int run() {
    const Nanos window = static_cast<Nanos>(opt_.windowMinutes * 60 * 1e9);
    const Nanos end = world_.now() + static_cast<Nanos>(opt_.hours * 3600 * 1e9);
    std::printf("# rfkit-soak: %.2f h of board time in %.1f min windows, seed %llu\n", opt_.hours,
                opt_.windowMinutes, static_cast<unsigned long long>(opt_.seed));
    std::printf("%-8s %8s %8s %7s %8s %7s %6s %6s %5s %5s %8s %7s %8s\n", "window", "board-h",
                "T1 pk/s", "T1 ans", "S2 pk/s", "R2 ans", "bridge", "lost", "stuck", "viol",
                "gap ms", "RSS MB", "host s");
    const auto hostStart = std::chrono::steady_clock::now();
    int bad = 0;
    for (int w = 1; world_.now() < end; ++w) {
      const Nanos from = world_.now();
      const Nanos to = std::min(end, from + window);
      Counts c;
      while (world_.now() < to) {
        const Nanos next = std::min(to, nextBridge_);
        world_.runTo(next);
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
      std::printf("%-8d %8.2f %8.2f %6.1f%% %8.2f %6.1f%% %6d %6d %5d %5d %8.0f %7.1f %8.0f\n", w,
                  static_cast<double>(world_.now()) / 3.6e12, c.sent[t1_] / secs,
                  pct(c.sent[p1_], c.sent[t1_]), c.sent[s2_] / secs, pct(c.sent[r2_], c.sent[s2_]),
                  c.bridged, c.lost, c.stuck, newViolations, static_cast<double>(c.gap) / 1e6,
                  hostRssMb(), host);
      std::fflush(stdout);
      if (c.stuck != 0 || newViolations != 0 || c.lost != 0) ++bad;
    }
    std::printf("# %d window(s) with stuck boards, violations or lost frames\n", bad);
    return bad == 0 ? 0 : 1;
  }

 private:
  struct Counts {
    std::map<Board*, int> sent;
    int bridged = 0, lost = 0, stuck = 0;
    Nanos gap = 0;
  };

  static std::shared_ptr<FlashMemory> onChannel(int channel) {
    userParams_ts rec = defaultSettings();
    rec.rfChannel = static_cast<std::uint8_t>(channel);
    return flashWithSettings(rec);
  }

  static double pct(int part, int whole) { return whole ? 100.0 * part / whole : 0.0; }

  // Frames on the air since the last look: counts, gaps, stuck boards.
  void account(Counts& c) {
    for (const auto& f : world_.air().frames()) {
      Board* b = world_.boards()[f->fromBoard].get();
      ++c.sent[b];
      if (b == t1_ || b == s2_) c.gap = std::max(c.gap, f->start - last_[b]);
      last_[b] = f->start;
    }
    world_.air().clearFrames();
    for (auto& b : world_.boards()) b->forgetHistory();  // keeps host memory flat
    // The two test senders always send; the two answering boards answer
    // while their sender sends.
    for (Board* b : {t1_, s2_, p1_, r2_}) {
      Board* sender = b == p1_ ? t1_ : b == r2_ ? s2_ : b;
      if (world_.now() - last_[b] > kStuck && world_.now() - last_[sender] < kStuck &&
          !stuckNow_[b]) {
        std::printf("# %s stuck at %.3f s\n", b->name().c_str(),
                    static_cast<double>(world_.now()) / 1e9);
        ++c.stuck;
        stuckNow_[b] = true;
      } else if (world_.now() - last_[b] <= kStuck) {
        stuckNow_[b] = false;
      }
    }
  }

  void bridgeFrame(Counts& c) {
    checkBridged(c);
    const int len = std::uniform_int_distribution<int>(12, 60)(rng_);
    std::string frame = "soak" + std::to_string(frameNo_++) + ":";
    while (static_cast<int>(frame.size()) < len)
      frame.push_back(static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(rng_)));
    b3_->sendSerial(frame);
    pending_.push_back(frame);
    ++c.bridged;
    nextBridge_ += kBridgePeriod;
  }

  // Frames handed to B3 a period ago or more must have reached R3's UART1.
  void checkBridged(Counts& c) {
    while (pending_.size() > 1) {
      if (r3Serial_.find(pending_.front()) == std::string::npos) {
        std::printf("# frame \"%s\" lost\n", pending_.front().c_str());
        ++c.lost;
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
  std::map<Board*, Nanos> last_;
  std::map<Board*, bool> stuckNow_;
  std::string r3Serial_;
  std::vector<std::string> pending_;
  Nanos nextBridge_ = 0;
  int frameNo_ = 0;
  int violationsSoFar_ = 0;
};

}  // namespace
}  // namespace rfkit::sim

int main(int argc, char** argv) {
  rfkit::sim::Soak soak(rfkit::sim::parse(argc, argv));
  return soak.run();
}
