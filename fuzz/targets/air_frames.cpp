// Frames on the air for one board: any length, any payload, good and bad
// CRC, any carrier offset and strength, any spacing (overlaps collide). The
// first byte picks the board: idle (answers), in the receive test, or in
// TXWA (takes them for answers). What the board forwards to UART1 must be
// exactly the good frames its chip took in: none lost, none changed, none
// made up from a frame with a bad CRC.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "fuzz/harness/fuzz_board.h"
#include "fuzz/harness/fuzz_input.h"

namespace rfkit::fuzz {
namespace {

constexpr Nanos kBudget = 300 * kMilli;
constexpr std::array<double, 8> kOffsetsHz = {0, 1e3, -1e3, 5e3, -5e3, 20e3, -50e3, 200e3};

enum Mode { kIdle, kReceiveTest, kTxwa, kModes };

// A board brought to its mode once and saved there; every input starts
// from that saved board.
struct Rig {
  World world;
  Board* b = nullptr;
  sim::Snapshot start;
  explicit Rig(Mode mode) {
    setUpProcess();
    b = &world.addBoard("A", quickFlash());
    world.run(1 * kSecond);
    if (mode == kReceiveTest) {
      sim::openModePage(world, *b, 1);
      sim::toggleItem(world, *b, 0);  // START
    } else if (mode == kTxwa) {
      sim::openModePage(world, *b, 0);
      sim::toggleItem(world, *b, 1);  // TXWA
    }
    checkBoard(world, *b);
    start = world.snapshot();
  }
};

// Longest frame the firmware takes out of the chip; a longer one is
// reported as invalid and dropped.
constexpr std::size_t kRxBufferBytes = 128;

// The firmware's own lines on UART1 around a reception.
const std::regex& statusLines() {
  static const std::regex re(
      "(rssi=-?[0-9]+ |len=0 payload=<> "
      "|xIrqStatus\\.IRQ_STATUS0_F=[0-9A-F]+\n|rfTxPacket\\.absTime = [0-9]+\n|"
      "tx start\n|tx len=[0-9]+ cut to [0-9]+\n|rx len=[0-9]+ invalid\n|sleep\n|"
      "sleep wake up\n)*");
  return re;
}

// Each good frame the chip handed over appears on UART1, in order, as the
// receive line "len=L payload=<text> " and then its L bytes as they came;
// everything else is the firmware's status lines.
void checkForwarded(Board& b, const std::string& serial,
                    const std::vector<std::shared_ptr<const rfkit::sim::AirFrame>>& frames) {
  std::vector<bool> used(serial.size(), false);
  std::size_t cursor = 0;
  for (const auto& f : frames) {
    bool taken = false;
    for (const auto& d : f->deliveries)
      taken = taken || (d.board == b.index() && d.fate == rfkit::sim::Fate::Received);
    // An empty frame has no bytes to forward or lose; its receive line is
    // one of the status lines.
    if (!taken || f->payload.empty() || f->payload.size() > kRxBufferBytes) continue;
    const std::string payload(f->payload.begin(), f->payload.end());
    const std::string line = "len=" + std::to_string(payload.size()) + " payload=<" +
                             payload.substr(0, payload.find('\0')) + "> ";
    const std::size_t at = serial.find(line, cursor);
    const std::size_t raw = at == std::string::npos ? at : serial.find(payload, at + line.size());
    if (raw == std::string::npos) {
      std::fprintf(stderr, "UART1: %s\nframe: %s\n", serial.c_str(),
                   rfkit::sim::AirChannel::describe(*f).c_str());
      finding(b, "a good frame of " + std::to_string(payload.size()) +
                     " bytes the chip took in is missing or changed on UART1");
    }
    std::fill(used.begin() + static_cast<std::ptrdiff_t>(at),
              used.begin() + static_cast<std::ptrdiff_t>(at + line.size()), true);
    std::fill(used.begin() + static_cast<std::ptrdiff_t>(raw),
              used.begin() + static_cast<std::ptrdiff_t>(raw + payload.size()), true);
    cursor = raw + payload.size();
  }
  std::string rest;
  for (std::size_t i = 0; i < serial.size(); ++i)
    if (!used[i]) rest.push_back(serial[i]);
  // A board that keeps printing (TXWA) may be part way through a status
  // line when the check starts.
  static const std::regex partialLine("(rssi=-?[0-9]*|[A-Za-z_. ]+=? ?[0-9A-F]*)");
  const std::size_t lastLine = rest.rfind('\n') + 1;  // 0 when there is none
  if (lastLine < rest.size() && std::regex_match(rest.substr(lastLine), partialLine))
    rest.resize(lastLine);
  if (!std::regex_match(rest, statusLines())) {
    std::fprintf(stderr, "UART1 besides the good frames: %s\n", rest.c_str());
    finding(b, "UART1 carries bytes of no good frame");
  }
}

Rig& rig(Mode mode) {
  static std::array<std::unique_ptr<Rig>, kModes> rigs;
  if (!rigs[mode]) rigs[mode] = std::make_unique<Rig>(mode);
  return *rigs[mode];
}

}  // namespace
}  // namespace rfkit::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rfkit::fuzz;
  using rfkit::sim::AirChannel;
  FuzzInput in(data, size);
  const Mode mode = static_cast<Mode>(in.u8() % kModes);
  Rig& r = rig(mode);
  World& world = r.world;
  Board& b = *r.b;
  world.restore(r.start);
  const std::size_t serialFrom = b.serialLog().size();
  const Nanos from = b.now();

  const rfkit::sim::RadioTerms terms = b.radio().terms();
  std::vector<std::shared_ptr<const rfkit::sim::AirFrame>> sent;
  Nanos start = world.now() + 1 * kMilli;
  Nanos end = start;
  while (!in.empty() && start < world.now() + kBudget) {
    const std::uint8_t gap = in.u8();
    const std::uint8_t flags = in.u8();
    const std::size_t len = in.u8();
    AirChannel::Injection inj;
    start += static_cast<Nanos>(gap) * 400 * kMicro;
    inj.start = start;
    inj.signal.carrierHz = terms.carrierHz + kOffsetsHz[(flags >> 1) & 7u];
    inj.signal.bitRate = terms.bitRate;
    inj.signal.modulation = terms.modulation;
    inj.signal.deviationHz = terms.txDeviationHz;
    inj.format = terms.rxFormat;
    inj.payload = in.bytes(len);
    inj.rssiDbm = -20.0 - 6.0 * (flags >> 4);
    inj.badCrc = (flags & 1u) != 0;
    inj.toBoard = b.index();
    const auto frame = world.air().inject(inj);
    sent.push_back(frame);
    end = std::max(end, frame->end);
  }
  world.runTo(end + 30 * kMilli);
  // The last frame's bytes may still be on their way out of UART1, behind
  // a page draw that holds the loop for a while: until the board is at
  // rest (in TXWA between its own packets), or, for comparison, until
  // UART1 has been quiet for a while.
  if (fixedWindows()) {
    // Windows of 300 ms until one passes without a byte, asked in the steps
    // the ending at rest takes.
    std::size_t seen = b.serialLog().size() + 1;
    Nanos windowEnd = world.now();
    world.runUntil(
        [&] {
          if (world.now() < windowEnd) return false;
          if (b.serialLog().size() == seen) return true;
          seen = b.serialLog().size();
          windowEnd += 300 * kMilli;
          return world.now() >= end + 2 * kSecond;
        },
        end + 2 * kSecond + 300 * kMilli - world.now(), 100 * kMicro);
  } else {
    RestOptions rest;
    rest.testTimerRuns = mode == kTxwa;
    runUntilRest(world, b, end + 2 * kSecond - world.now(), rest);
  }
  recordInput(world, b, from, serialFrom);
  if (std::getenv("RFKIT_FUZZ_VERBOSE")) {
    int sent = 0;
    for (const auto& f : world.air().frames()) sent += f->fromBoard == b.index();
    std::printf("board sent %d frames; serial: %s\n", sent, b.serialText(serialFrom).c_str());
  }
  checkForwarded(b, b.serialText(serialFrom), sent);
  checkBoard(world, b);
  return 0;
}
