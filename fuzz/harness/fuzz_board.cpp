/*
 * Shared checks and helpers for the fuzz targets. A finding prints the board, its time and the
 * cause, then aborts. checkBoard turns a halt, a stalled loop, model errors or an unsettled radio
 * bus into findings, and excuses only the halt with no chip. The other helpers run a board to
 * rest, optionally print what an input produced, read environment switches once, and check the
 * stored settings record against the firmware's CRC.
 */
#include "fuzz/harness/fuzz_board.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sim/world/firmware_image.h"

namespace rfkit::fuzz {

void setUpProcess() {
  // The function-local static runs the lambda once per process, however many rigs call this.
  static const bool done = [] {
    sim::FirmwareImage::setReuse(true);
    return true;
  }();
  (void)done;
}

void finding(const Board& b, const std::string& what) {
  // now() is in nanoseconds, so 1500000000 prints as 1.500000 s.
  std::fprintf(stderr, "rfkit-fuzz finding: board %s at %.6f s: %s\n", b.name().c_str(),
               static_cast<double>(b.now()) / 1e9, what.c_str());
  // The stream is flushed before abort so the message is not lost.
  std::fflush(stderr);
  std::abort();
}

bool haltedWithoutChip(const Board& b) {
  return b.serialText(b.serialAtPowerOn()).find("fwid=0000") != std::string::npos;
}

void checkBoard(World& world, Board& b, CheckOptions options) {
  // An unpowered board passes with no checks.
  if (!b.powered()) return;
  const bool noChip = haltedWithoutChip(b);
  if (b.halted() && !noChip) finding(b, "the firmware stopped");
  if (!noChip) {
    // A page draw or a flash save holds one pass for a while; a second of
    // board time without a pass is a hang.
    const std::uint64_t passes = b.mcu().loopPasses();
    // The count must rise by two, so at least one whole pass fits in the second. The check is
    // polled every millisecond.
    if (!world.runUntil([&] { return b.mcu().loopPasses() > passes + 1; }, 1 * kSecond, kMilli))
      finding(b, "the main loop stopped");
  }
  if (b.lcd().errors() != 0) finding(b, "LCD: " + b.lcd().issueLog());
  // Only the first MCU issue is named.
  if (!b.mcu().issues().empty()) finding(b, "MCU: " + b.mcu().issues().front().what);
  if (options.radioViolations) {
    if (b.radio().violationCount() != 0) finding(b, "radio: " + b.radio().violationReport());
    // The bus gets 100 ms to settle and is polled every 100 µs.
    if (!world.runUntil([&] { return b.radio().atRest(); }, 100 * kMilli, 100 * kMicro))
      finding(b, "radio bus not at rest");
  }
}

bool runUntilRest(World& world, Board& b, Nanos limit, const RestOptions& options, Nanos step) {
  return world.runUntil([&] { return b.atRest(options); }, limit, step);
}

void recordInput(World& world, Board& b, Nanos from, std::size_t serialFrom) {
  if (std::getenv("RFKIT_FUZZ_RECORD") == nullptr) return;
  std::string line = "record end=" + std::to_string(b.now() - from) + " serial=";
  char buf[32];
  const sim::SerialLog& log = b.serialLog();
  for (std::size_t i = serialFrom; i < log.size(); ++i) {
    // Times are relative to from, so byte 0x41 seen 2 ms later prints as 2000000:41,.
    std::snprintf(buf, sizeof buf, "%lld:%02x,", static_cast<long long>(log[i].t - from),
                  log[i].value);
    line += buf;
  }
  line += " air=";
  for (const auto& f : world.air().frames()) {
    // Only frames from this board that started within the input are included.
    if (f->fromBoard != b.index() || f->start < from) continue;
    line += std::to_string(f->start - from) + ":";
    for (std::uint8_t x : f->payload) {
      std::snprintf(buf, sizeof buf, "%02x", x);
      line += buf;
    }
    line += ",";
  }
  line += " issues=" + std::to_string(b.lcd().errors()) + "," +
          std::to_string(b.mcu().issues().size()) + "," +
          std::to_string(b.radio().violationCount());
  std::printf("%s\n", line.c_str());
}

bool fixedWindows() {
  // The variable is read once per process and cached.
  static const bool on = [] {
    const char* v = std::getenv("RFKIT_FUZZ_ENDING");
    return v != nullptr && std::strcmp(v, "window") == 0;
  }();
  return on;
}

std::shared_ptr<sim::FlashMemory> quickFlash() {
  userParams_ts rec = sim::defaultSettings();
  rec.rfBaudrate = 3;  // 100 kbit/s
  return sim::flashWithSettings(rec);
}

bool recordIntact(Board& b) {
  static const sim::FirmwareImage image;  // for the CRC the firmware stamps
  const std::vector<std::uint8_t> bytes =
      b.flash()->read(FLASH_APP1_PARAMS_ADDR, sizeof(userParams_ts));
  // A record made of all 0xFF bytes is erased flash and counts as intact.
  bool erased = true;
  for (std::uint8_t x : bytes) erased = erased && x == 0xFF;
  if (erased) return true;
  userParams_ts rec;
  // The bytes are copied into an aligned struct before any field is read.
  std::memcpy(&rec, bytes.data(), sizeof rec);
  return image.settingsCrc(rec) == rec.checkSum;
}

}  // namespace rfkit::fuzz
