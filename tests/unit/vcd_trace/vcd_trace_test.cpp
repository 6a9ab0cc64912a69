// SPI1 bytes in a Value Change Dump, decoded back by sigrok in the mode the
// SPI was set to, on the pins the AFIO remap puts it on.
#include "sim/world/vcd_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mcu.h"
#include "unit/vcd_trace/sigrok.h"

namespace rfkit::sim {
namespace {

namespace fs = std::filesystem;

// A part on SPI1 that answers each byte with its complement rotated, so a
// MISO decoded in the wrong order or phase cannot match by accident.
class Answerer : public Device {
 public:
  std::uint8_t spiExchange(std::uint8_t mosi, Nanos) override {
    const auto inv = static_cast<std::uint8_t>(~mosi);
    return static_cast<std::uint8_t>((inv << 3) | (inv >> 5));
  }
};

constexpr std::uint16_t kCr1Cpha = 0x0001;
constexpr std::uint16_t kCr1Cpol = 0x0002;
constexpr std::uint16_t kCr1Master = 0x0004;
constexpr std::uint16_t kCr1Div16 = 0x0018;
constexpr std::uint16_t kCr1LsbFirst = 0x0080;
constexpr std::uint16_t kCr1SoftNss = 0x0300;
constexpr std::uint32_t kRemapSpi1 = 0x00000001;

struct ModeCase {
  const char* name;
  std::uint16_t cr1;
  bool remap;
  const char *clk, *mosi, *miso, *cs;  // where sigrok finds them
  const char* options;                 // the mode as sigrok names it
};

TEST(VcdTrace, SpiBytesDecodeInTheModeTheSpiWasSetTo) {
  test::requireSigrok();
  const ModeCase cases[] = {
      {"mode0", 0, false, "PA5", "PA7", "PA6", "PA4", "cpol=0:cpha=0"},
      {"mode1", kCr1Cpha, false, "PA5", "PA7", "PA6", "PA4", "cpol=0:cpha=1"},
      {"mode2", kCr1Cpol, false, "PA5", "PA7", "PA6", "PA4", "cpol=1:cpha=0"},
      {"mode3-lsb", kCr1Cpol | kCr1Cpha | kCr1LsbFirst, false, "PA5", "PA7", "PA6", "PA4",
       "cpol=1:cpha=1:bitorder=lsb-first"},
      {"remapped", 0, true, "PB3", "PB5", "PB4", "PA15", "cpol=0:cpha=0"},
  };
  const std::vector<std::vector<std::uint8_t>> sent = {{0x00, 0xA5, 0x3C}, {0xFF, 0x81}, {0x7E}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path vcd = fs::path(::testing::TempDir()) / (std::string("spi-") + c.name + ".vcd");
    Mcu mcu;
    Answerer part;
    mcu.attachSpi(&part);
    mcu.rccApb2(
        RCC_APB2Periph_GPIOA | RCC_APB2Periph_GPIOB | RCC_APB2Periph_AFIO | RCC_APB2Periph_SPI1,
        true);
    const Port port = c.remap ? PB : PA;
    const Port csPort = PA;
    const int csPin = c.remap ? 15 : 4;
    if (c.remap) {
      // PB3, PB4 and PA15 belong to the JTAG port until it is switched off.
      mcu.afioRemap(GPIO_Remap_SWJ_JTAGDisable, true);
      mcu.afioRemap(kRemapSpi1, true);
    }
    const std::uint16_t spiPins =
        c.remap ? (1u << 3 | 1u << 4 | 1u << 5) : (1u << 5 | 1u << 6 | 1u << 7);
    mcu.gpioInit(port, spiPins, GPIO_Mode_AF_PP, GPIO_Speed_50MHz);
    // ODR of an alternate-function pin does not reach the wire.
    mcu.gpioWrite(port, spiPins, true);
    mcu.gpioWrite(csPort, static_cast<std::uint16_t>(1u << csPin), true);
    mcu.gpioInit(csPort, static_cast<std::uint16_t>(1u << csPin), GPIO_Mode_Out_PP,
                 GPIO_Speed_50MHz);
    mcu.spiInit(static_cast<std::uint16_t>(c.cr1 | kCr1Master | kCr1Div16 | kCr1SoftNss));
    mcu.spiEnable(true);
    mcu.advance(10 * kMicro);

    VcdTrace trace(vcd.string(), "T", mcu.now());
    trace.attach(mcu);
    std::vector<std::vector<std::uint8_t>> answered;
    for (const auto& transfer : sent) {
      mcu.gpioWrite(csPort, static_cast<std::uint16_t>(1u << csPin), false);
      mcu.advance(1 * kMicro);
      answered.emplace_back();
      for (std::uint8_t b : transfer) {
        mcu.spiWriteDr(b);
        mcu.advance(3 * kMicro);
        answered.back().push_back(static_cast<std::uint8_t>(mcu.spiReadDr()));
      }
      mcu.gpioWrite(csPort, static_cast<std::uint16_t>(1u << csPin), true);
      mcu.advance(2 * kMicro);
    }
    trace.close(mcu.now());
    EXPECT_TRUE(mcu.issues().empty());

    // One decoder on MOSI, one on MISO: spi-1 and spi-2.
    const std::string clock = std::string(":clk=") + c.clk + ":cs=" + c.cs + ":" + c.options;
    const auto decoded = test::runSigrok(
        vcd, "-P spi" + clock + ":mosi=" + c.mosi + " -P spi" + clock + ":miso=" + c.miso,
        "spi=mosi-transfer:miso-transfer");
    ASSERT_EQ(decoded.lines.count("spi-1"), 1u) << decoded.errors;
    ASSERT_EQ(decoded.lines.count("spi-2"), 1u) << decoded.errors;
    // The decoder opens with an empty transfer for chip select's first level.
    auto mosi = decoded.lines.at("spi-1");
    auto miso = decoded.lines.at("spi-2");
    std::erase(mosi, "");
    std::erase(miso, "");
    ASSERT_EQ(mosi.size(), sent.size());
    ASSERT_EQ(miso.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(test::hexBytes(mosi[i]), sent[i]) << "transfer " << i;
      EXPECT_EQ(test::hexBytes(miso[i]), answered[i]) << "transfer " << i;
    }
  }
}

}  // namespace
}  // namespace rfkit::sim
