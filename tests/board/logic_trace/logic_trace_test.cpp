// A board's pins recorded while it boots, decoded by sigrok's SPI and I2C
// decoders: the bytes on the wires are the bytes the radio and the LCD saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/world/image_core.h"
#include "sim/world/world.h"
#include "unit/lcd_model/bus_master.h"
#include "unit/vcd_trace/sigrok.h"

namespace rfkit::sim {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// Sits between SPI1 and the radio: every byte the chip received and what it
// answered, one entry per chip-select window that carried bytes.
class SpiTap : public Device {
 public:
  struct Transfer {
    Bytes mosi, miso;
    bool operator==(const Transfer&) const = default;
  };

  void wire(Board& board, Mcu& mcu) {
    board_ = &board;
    mcu.attachSpi(this);
    mcu.subscribePin(PA, 4, this);
    open_ = false;
  }
  void onPinChange(Port, int, bool level, Nanos) override { open_ = open_ && level; }
  std::uint8_t spiExchange(std::uint8_t mosi, Nanos t) override {
    const std::uint8_t miso = board_->radio().spiExchange(mosi, t);
    if (!open_) transfers.emplace_back();
    open_ = true;
    transfers.back().mosi.push_back(mosi);
    transfers.back().miso.push_back(miso);
    ++bytes;
    return miso;
  }

  std::vector<Transfer> transfers;
  std::uint64_t bytes = 0;

 private:
  Board* board_ = nullptr;
  bool open_ = false;
};

// SPI1 as the radio port sets it up: mode 0, MSB first, chip select PA4.
// Two decoders, one per data line: spi-1 MOSI, spi-2 MISO. The LCD's bus:
// clock PB6, data PB7.
constexpr const char* kDecoders =
    "-P spi:clk=PA5:mosi=PA7:cs=PA4:cpol=0:cpha=0 -P spi:clk=PA5:miso=PA6:cs=PA4:cpol=0:cpha=0 "
    "-P i2c:scl=PB6:sda=PB7";
constexpr const char* kAnnotations =
    "spi=mosi-transfer:miso-transfer,i2c=start:stop:ack:nack:address-write:data-write";

std::vector<SpiTap::Transfer> decodedTransfers(const test::SigrokOutput& d) {
  std::vector<SpiTap::Transfer> out;
  const auto& mosi = d.lines.at("spi-1");
  const auto& miso = d.lines.at("spi-2");
  EXPECT_EQ(mosi.size(), miso.size());
  for (std::size_t i = 0; i < std::min(mosi.size(), miso.size()); ++i) {
    // Chip select's first level, and its pulse when the pin becomes an
    // output before it is driven high, open transfers without clocks.
    if (mosi[i].empty()) continue;
    out.push_back({test::hexBytes(mosi[i]), test::hexBytes(miso[i])});
  }
  return out;
}

// The LCD bus as decoded: frames of bytes (address first), start to stop.
struct I2cFrames {
  std::vector<Bytes> frames;
  std::size_t unknown = 0;  // lines of a kind the test does not expect
};

I2cFrames decodedFrames(const test::SigrokOutput& d) {
  I2cFrames r;
  for (const auto& line : d.lines.at("i2c-1")) {
    if (line == "Start") {
      r.frames.emplace_back();
    } else if (line.starts_with("Address write: ") && !r.frames.empty()) {
      // The decoder shows the 7-bit address; on the wire it is followed by W.
      r.frames.back().push_back(static_cast<std::uint8_t>(test::hexBytes(line.substr(15))[0] << 1));
    } else if (line.starts_with("Data write: ") && !r.frames.empty()) {
      r.frames.back().push_back(test::hexBytes(line.substr(12))[0]);
    } else if (line != "Stop" && line != "Write" && line != "ACK") {
      // The board's master drives every acknowledge low: a NACK is a bit
      // the trace got wrong.
      ++r.unknown;
    }
  }
  return r;
}

void expectClean(Board& b) {
  for (const auto& i : b.issues()) ADD_FAILURE() << i;
  EXPECT_TRUE(b.radio().atRest()) << "radio bus not at rest";
}

// Host board, or the board image on the emulated core: its register port
// drives the pins edge by edge.
class BootTrace : public ::testing::TestWithParam<bool> {};

TEST_P(BootTrace, DecodesToTheBytesTheRadioAndTheLcdSaw) {
  test::requireSigrok();
  const bool image = GetParam();
  const fs::path vcd = fs::path(::testing::TempDir()) / (image ? "image_boot.vcd" : "boot.vcd");
  SpiTap tap;
  World world;
  world.addWiring([&tap](Board& b, Mcu& mcu) { tap.wire(b, mcu); });
  Board& a = image ? world.addBoard("A", nullptr, ImageCore::imagePath("")) : world.addBoard("A");
  ASSERT_EQ(a.runsImage(), image);
  a.startTrace(vcd.string());
  world.run(800 * kMilli);  // radio bring-up, LCD start-up and the first screen
  ASSERT_GT(a.stopTrace(), 0u);

  const auto decoded = test::runSigrok(vcd, kDecoders, kAnnotations);
  ASSERT_TRUE(decoded.lines.count("spi-1") && decoded.lines.count("spi-2") &&
              decoded.lines.count("i2c-1"))
      << decoded.errors;

  // SPI: the same bytes both ways, in the same chip-select windows.
  EXPECT_EQ(a.radio().stats().spiBytes, tap.bytes);
  ASSERT_FALSE(tap.transfers.empty());
  const auto spi = decodedTransfers(decoded);
  EXPECT_EQ(spi.size(), tap.transfers.size());
  EXPECT_TRUE(spi == tap.transfers);

  // LCD: as many bytes and frames as the model decoded from the live pins,
  // and the decoded frames played into a fresh controller leave it exactly
  // as the board's.
  const auto i2c = decodedFrames(decoded);
  EXPECT_EQ(i2c.unknown, 0u);
  std::uint64_t bytes = 0;
  for (const auto& f : i2c.frames) bytes += f.size();
  const LcdModel& live = a.lcd();
  ASSERT_GT(live.dataBytes(), 192u * 12u);  // the first screen was drawn
  EXPECT_EQ(bytes, live.busBytes());
  EXPECT_EQ(i2c.frames.size(), live.frames());

  LcdModel replay;
  test::BusMaster bus(replay);
  bus.powerUp();
  for (const auto& f : i2c.frames) {
    bus.start();
    for (std::uint8_t b : f) bus.byte(b);
    bus.stop();
    bus.wait(10 * kMilli);  // the settle waits the firmware keeps are not in the frames
  }
  EXPECT_EQ(replay.errors(), 0u) << replay.issueLog();
  EXPECT_EQ(replay.commands(), live.commands());
  EXPECT_EQ(replay.dataBytes(), live.dataBytes());
  EXPECT_EQ(replay.displayOn(), live.displayOn());
  EXPECT_EQ(replay.vop(), live.vop());
  EXPECT_EQ(replay.powerControl(), live.powerControl());
  EXPECT_TRUE(replay.window() == live.window());
  int differing = 0;
  for (int page = 0; page < LcdModel::kRamPages; ++page) {
    for (int col = 0; col < LcdModel::kRamColumns; ++col) {
      differing += replay.ram(col, page) != live.ram(col, page);
    }
  }
  EXPECT_EQ(differing, 0);

  expectClean(a);
}

INSTANTIATE_TEST_SUITE_P(LogicTrace, BootTrace, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Image" : "Host"; });

// Untraced, the board hands its LCD frames over whole; traced, it puts every
// frame out pin by pin. The trace decodes to the frames of the untraced boot,
// at the same board times.
TEST(LogicTrace, TracedBootDecodesToTheFramesTheUntracedBootSent) {
  test::requireSigrok();
  const auto boot = [](const std::string& vcd) {
    World world;
    world.addWiring([](Board& b, Mcu&) { b.lcd().keepFrames(true); });
    Board& a = world.addBoard("A");
    if (!vcd.empty()) a.startTrace(vcd);
    world.run(800 * kMilli);
    if (!vcd.empty()) {
      EXPECT_GT(a.stopTrace(), 0u);
    }
    expectClean(a);
    return std::pair{a.lcd().keptFrames(), a.mcu().wholeFrames()};
  };
  const fs::path vcd = fs::path(::testing::TempDir()) / "boot_frames.vcd";
  const auto [untraced, wholeUntraced] = boot("");
  const auto [traced, wholeTraced] = boot(vcd.string());
  ASSERT_GT(untraced.size(), 192u * 12u);
  EXPECT_EQ(wholeUntraced, untraced.size());
  EXPECT_EQ(wholeTraced, 0u);
  EXPECT_TRUE(traced == untraced);

  const auto decoded = test::runSigrok(vcd, "-P i2c:scl=PB6:sda=PB7",
                                       "i2c=start:stop:ack:nack:address-write:data-write");
  ASSERT_TRUE(decoded.lines.count("i2c-1")) << decoded.errors;
  const auto i2c = decodedFrames(decoded);
  EXPECT_EQ(i2c.unknown, 0u);
  ASSERT_EQ(i2c.frames.size(), untraced.size());
  for (std::size_t i = 0; i < untraced.size(); ++i)
    ASSERT_EQ(i2c.frames[i], untraced[i].bytes) << "frame " << i;
}

// What the file says, read the plain way: declared wires, and the instants
// with the levels that changed.
struct Dump {
  std::map<char, std::string> names;  // identifier -> pin
  std::vector<std::pair<Nanos, std::map<std::string, bool>>> steps;
  bool increasing = true;
};

Dump readDump(const fs::path& path) {
  Dump d;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("$var wire 1 ")) {
      const auto end = line.find(" $end");
      d.names[line[12]] = line.substr(14, end - 14);
    } else if (line.starts_with("#")) {
      const Nanos t = std::stoull(line.substr(1));
      if (!d.steps.empty() && t <= d.steps.back().first) d.increasing = false;
      d.steps.push_back({t, {}});
    } else if ((line.size() == 2) && (line[0] == '0' || line[0] == '1') && !d.steps.empty()) {
      d.steps.back().second[d.names.at(line[1])] = line[0] == '1';
    }
  }
  return d;
}

TEST(LogicTrace, RecordsFromItsStartAcrossAPowerCycle) {
  test::requireSigrok();
  const fs::path vcd = fs::path(::testing::TempDir()) / "cycle.vcd";
  SpiTap tap;
  World world;
  world.addWiring([&tap](Board& b, Mcu& mcu) { tap.wire(b, mcu); });
  Board& a = world.addBoard("A");
  world.run(300 * kMilli);
  const Nanos start = a.now();
  a.startTrace(vcd.string());
  EXPECT_THROW(a.startTrace(vcd.string()), std::runtime_error);  // one trace per board
  const std::size_t atStart = tap.transfers.size();
  world.run(100 * kMilli);
  const Nanos off = a.now();
  a.powerOff();
  world.run(50 * kMilli);
  a.powerOn(world.now());
  world.run(800 * kMilli);
  a.stopTrace();

  const Dump d = readDump(vcd);
  EXPECT_TRUE(d.increasing);
  ASSERT_FALSE(d.steps.empty());
  EXPECT_EQ(d.steps.front().first, start);  // nothing from before the trace
  // The board's wiring, and nothing nobody drives.
  std::set<std::string> names;
  for (const auto& [id, name] : d.names) names.insert(name);
  for (const char* pin : {"PA0", "PA3", "PA4", "PA5", "PA6", "PA7", "PA12", "PB0", "PB4", "PB5",
                          "PB6", "PB7", "PB14", "PB15", "PC3", "PC5", "PC6", "PC7"}) {
    EXPECT_TRUE(names.count(pin)) << pin;
  }
  EXPECT_FALSE(names.count("PC13"));
  // Power removed: every line that was high falls at that instant.
  const auto at =
      std::find_if(d.steps.begin(), d.steps.end(), [&](const auto& s) { return s.first >= off; });
  ASSERT_NE(at, d.steps.end());
  EXPECT_FALSE(at->second.empty());
  for (const auto& [pin, level] : at->second) EXPECT_FALSE(level) << pin;

  // Both power-ups decode to what the radio saw in them.
  const auto decoded = test::runSigrok(vcd, kDecoders, kAnnotations);
  ASSERT_TRUE(decoded.lines.count("spi-1") && decoded.lines.count("spi-2")) << decoded.errors;
  const std::vector<SpiTap::Transfer> traced(
      tap.transfers.begin() + static_cast<std::ptrdiff_t>(atStart), tap.transfers.end());
  ASSERT_FALSE(traced.empty());
  EXPECT_TRUE(decodedTransfers(decoded) == traced);

  expectClean(a);
}

}  // namespace
}  // namespace rfkit::sim
