/*
 * Builds register files by running a chip model through the test bus's bring-up, link and rate
 * programming, then checks that decodeTerms turns them into radio terms: carrier, divider, rate,
 * deviations, filter bandwidth, AGC, power and each side's frame format. Other tests take one
 * programmed file and vary the channel, crystal offset, RC code or module variant to see which
 * terms move. A default-constructed register file is checked to decode to no usable radio.
 */
#include "sim/pan312x/pan312x_decode.h"

#include <gtest/gtest.h>

#include "unit/pan312x_model/chip_bus.h"

namespace rfkit::sim {
namespace {

using pan312x::RegisterFile;

// The register file a chip holds after the driver's link and rate set-up.
struct Programmed {
  double carrierHz = 433.92e6;
  std::uint32_t rate = 10000, txDev = 10000, rxDev = 10000;  // the service's presets
  bool gaussian = false;
  testing::LinkSetup link;
};

// Order matters here. programRate must follow programLink, which writes its own rate and deviation
// defaults. The Gaussian bit goes last because programLink clears field 0x0D of 0x0500, which
// includes bit 0x08.
RegisterFile programmed(const Programmed& p) {
  Pan312xModel chip;
  testing::ChipBus bus(chip);
  bus.bringUp();
  testing::LinkSetup link = p.link;
  link.carrierHz = p.carrierHz;
  testing::programLink(bus, link);
  testing::programRate(bus, p.rate, p.txDev, p.rxDev);
  if (p.gaussian) bus.setField(0x0500, 0x0C, 0x08);
  EXPECT_EQ(chip.violationCount(), 0u) << chip.violationReport();
  EXPECT_TRUE(chip.atRest());
  return chip.registers();
}

TEST(Pan312xDecode, DriverSettingsDecodeToCarrierRateDeviationAndModulation) {
  struct Case {
    double carrierHz;
    std::uint32_t rate, txDev, rxDev;
    bool gaussian;
    // Above 2.4 kHz, programRate writes the code txDev*256/500000, rounded down and capped at 511.
    // For example, 10000 Hz gives code 5, and 5 × 1953.125 is 9765.625 Hz.
    double txDevHz;               // the transmit deviation steps by 500 kHz / 256 above 2.4 kHz
    // Rate 10000 with rxDev 10000 has index 2. Its rbw of 20000 lies below every entry of
    // programRate's kAbove table, so the filter code is 12, and this case expects that code to
    // decode as 25000 Hz.
    std::uint32_t rxBandwidthHz;  // the narrowest filter that spans both tones
  };
  const Case cases[] = {
      {433.92e6, 2400, 1200, 1200, false, 1200.0, 12500},
      {433.92e6, 10000, 10000, 10000, true, 9765.625, 25000},
      {490e6, 50000, 25000, 25000, false, 23437.5, 50000},
      {850e6, 100000, 50000, 50000, false, 48828.125, 100000},
      {910e6, 200000, 100000, 100000, true, 99609.375, 200000},
      {868e6, 500000, 250000, 250000, false, 250000.0, 500000},
  };
  for (const auto& c : cases) {
    const RadioTerms t = decodeTerms(
        programmed({c.carrierHz, c.rate, c.txDev, c.rxDev, c.gaussian, {}}), {}, std::nullopt);
    SCOPED_TRACE(c.rate);
    EXPECT_NEAR(t.carrierHz, c.carrierHz, 2.0);
    EXPECT_TRUE(t.synthesizerLocks);
    EXPECT_TRUE(t.vcoLocks);
    // This mirrors programLink's band choice: band E (divider 2) from 760 MHz up, band D (divider
    // 4) below it.
    EXPECT_EQ(t.divider, c.carrierHz < 760e6 ? 4 : 2);
    EXPECT_EQ(t.bitRate, c.rate);
    // Rate B is what programRate selects for rates above 40 kbit/s.
    EXPECT_EQ(t.rateB, c.rate > 40000);
    EXPECT_EQ(t.modulation, c.gaussian ? Modulation::Gfsk2 : Modulation::Fsk2);
    EXPECT_DOUBLE_EQ(t.txDeviationHz, c.txDevHz);
    EXPECT_DOUBLE_EQ(t.rxDeviationHz, c.rxDev);
    EXPECT_EQ(t.rxBandwidthHz, c.rxBandwidthHz);
    EXPECT_EQ(t.agc, AgcTable::Known);
    EXPECT_DOUBLE_EQ(t.rxChainLossDb, 0.0) << "AGC table and RC code as calibrated";
  }
}

TEST(Pan312xDecode, PacketSettingsDecodeToEachSidesFrameFormat) {
  struct Case {
    std::uint8_t preamble, syncLen;
    std::uint32_t sync;
    std::uint8_t txConf, rxConf;
    SyncWord expectedSync;
    PacketType txType, rxType;
    bool txCrc, rxCrc;
  };
  const Case cases[] = {
      {8,
       4,
       0x2DD42DD4,
       0x21,
       0x61,
       {0x2DD42DD4, 4},
       PacketType::Variable,
       PacketType::Variable,
       true,
       true},
      // A two-byte sync word keeps only its low bytes.
      {4,
       2,
       0x2DD42DD4,
       0x21,
       0x61,
       {0x2DD4, 2},
       PacketType::Variable,
       PacketType::Variable,
       true,
       true},
      // Fixed length without CRC on air; the receiver still checks one.
      {16,
       3,
       0x00123456,
       0x00,
       0x40,
       {0x123456, 3},
       PacketType::Fixed,
       PacketType::Fixed,
       false,
       true},
      {8,
       4,
       0x2DD42DD4,
       0x09,
       0x08,
       {0x2DD42DD4, 4},
       PacketType::Ieee802154g,
       PacketType::Ieee802154g,
       false,
       false},
  };
  for (const auto& c : cases) {
    Programmed p;
    p.link.preamble = c.preamble;
    p.link.syncLen = c.syncLen;
    p.link.sync = c.sync;
    p.link.txConf = c.txConf;
    p.link.rxConf = c.rxConf;
    const RadioTerms t = decodeTerms(programmed(p), {}, std::nullopt);
    SCOPED_TRACE(int{c.txConf});
    // Preamble, sync and CRC parameters come from shared registers, so both sides must agree on
    // them. Only type and CRC enable come from the separate txConf and rxConf bytes.
    for (const FrameFormat* f : {&t.txFormat, &t.rxFormat}) {
      EXPECT_EQ(f->preambleBytes, c.preamble);
      EXPECT_EQ(f->sync, c.expectedSync);
      EXPECT_EQ(f->crc.widthBits, 16);
      EXPECT_EQ(f->crc.polynomial, 0x8005u);
      EXPECT_EQ(f->crc.seed, 0xFFFFu);
      EXPECT_EQ(f->lengthBytes, 1);
      EXPECT_EQ(f->whitening, 0);
    }
    EXPECT_EQ(t.txFormat.type, c.txType);
    EXPECT_EQ(t.rxFormat.type, c.rxType);
    EXPECT_EQ(t.txFormat.crc.enabled, c.txCrc);
    EXPECT_EQ(t.rxFormat.crc.enabled, c.rxCrc);
    // programLink sets up the switch pins, but nothing here calls antennaTo.
    EXPECT_EQ(t.antenna, AntennaPath::Off) << "both switch lines low";
  }
}

TEST(Pan312xDecode, ChannelAndTheChipsOwnTraitsMoveOnlyWhatTheyShould) {
  RegisterFile regs = programmed({});
  const RadioTerms base = decodeTerms(regs, {}, std::nullopt);
  // 25 kHz channel step at divider 4: integer step 0xCCCC.
  regs.xdata[pan312x::R191_STEP] = 0xCC;
  regs.xdata[pan312x::R191_STEP + 1] = 0xCC;
  // With no channel given, the step is multiplied by channel 0 and has no effect.
  EXPECT_NEAR(decodeTerms(regs, {}, std::nullopt).carrierHz, base.carrierHz, 1e-6)
      << "channel register 0";
  const RadioTerms ch10 = decodeTerms(regs, {}, std::uint16_t{10});
  EXPECT_EQ(ch10.channel, 10);
  EXPECT_NEAR(ch10.carrierHz - base.carrierHz, 250e3, 10.0);

  // A crystal 10 ppm fast pulls the carrier with it; the rate is unchanged.
  const RadioTerms fast = decodeTerms(regs, {.crystalPpm = 10}, std::nullopt);
  // At 433.92 MHz, 10 ppm is roughly 4.3 kHz.
  EXPECT_NEAR(fast.carrierHz - base.carrierHz, base.carrierHz * 10e-6, 1.0);
  EXPECT_EQ(fast.bitRate, base.bitRate);

  // The TIA holding another die's RC code costs receive sensitivity.
  const RadioTerms otherDie = decodeTerms(regs, {.rcCode = 0x1B + 8}, std::nullopt);
  EXPECT_GT(otherDie.rxChainLossDb, base.rxChainLossDb);

  // A module variant without a table for the setting has only an estimate.
  EXPECT_EQ(base.powerDbm, 20);
  const RadioTerms m0402 =
      decodeTerms(regs, {.variant = pan312x::ModuleVariant::M0402}, std::nullopt);
  EXPECT_NE(m0402.powerDbm, base.powerDbm);
  EXPECT_TRUE(m0402.powerEstimateDbm.has_value());
}

TEST(Pan312xDecode, EmptyRegisterFileDecodesToNoUsableRadio) {
  const RadioTerms t = decodeTerms(RegisterFile{}, {}, std::nullopt);
  // Mux code 0 is the same code programLink writes for band E.
  EXPECT_EQ(t.divider, 2) << "LO mux code 0";
  EXPECT_DOUBLE_EQ(t.carrierHz, 0.0);
  EXPECT_FALSE(t.synthesizerLocks);
  EXPECT_EQ(t.bitRate, 0u);
  EXPECT_EQ(t.agc, AgcTable::Zeroed);
  EXPECT_GE(t.rxChainLossDb, 40.0);
  EXPECT_FALSE(t.powerDbm.has_value());
}

}  // namespace
}  // namespace rfkit::sim
