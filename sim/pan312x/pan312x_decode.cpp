#include "sim/pan312x/pan312x_decode.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace rfkit::sim {

using namespace pan312x;

namespace {

constexpr double kRefHz = 32e6;
constexpr double kFractionScale = 16777216.0;  // 2^24
constexpr double kVcoMinHz = 1.50e9;
constexpr double kVcoMaxHz = 2.21e9;
constexpr std::uint8_t kDividers[8] = {2, 4, 6, 8, 12, 0, 0, 0};
constexpr std::uint32_t kRateB[11] = {50000,  62500,  80000,  100000,  125000, 200000,
                                      250000, 400000, 500000, 1000000, 2000000};
// Two-sided receive bandwidth of each channel-filter code.
constexpr std::uint32_t kChannelFilterHz[16] = {2000000, 1000000, 500000, 400000, 250000, 200000,
                                                125000,  100000,  80000,  62500,  50000,  40000,
                                                25000,   12500,   12500,  12500};

// VCO frequency at the cut points between sub-bands (every band's carrier
// cuts times its divider land on about the same VCO frequencies). A
// sub-band tunes a little past its cuts; beyond that it does not lock.
constexpr double kSubBandEdgesHz[9] = {1520e6, 1560e6, 1620e6, 1680e6, 1760e6,
                                       1840e6, 1940e6, 2040e6, 2200e6};
constexpr double kSubBandOverlap = 0.01;
// The varactor bias the lower and the upper sub-bands need.
constexpr std::uint8_t kVdSwLowSubBands = 2;
constexpr std::uint8_t kVdSwHighSubBands = 1;

bool vcoReaches(std::uint8_t subBand, std::uint8_t vdSw, double vcoHz) {
  if (subBand > 7) return false;
  if (vdSw != (subBand <= 2 ? kVdSwLowSubBands : kVdSwHighSubBands)) return false;
  return vcoHz >= kSubBandEdgesHz[subBand] * (1 - kSubBandOverlap) &&
         vcoHz <= kSubBandEdgesHz[subBand + 1] * (1 + kSubBandOverlap);
}

// All thresholds zero: the gain steps all switch at once and the front end
// sits at its lowest gain. A table the chip is not characterised with
// misplaces the gain steps.
constexpr double kAgcZeroedLossDb = 40.0;
constexpr double kAgcUnknownLossDb = 10.0;
// The TIA's RC filter corner moves with its capacitor code; each code off
// the calibrated one costs about this much of the wanted signal.
constexpr double kRcLossPerCodeDb = 0.75;
constexpr double kRcMaxLossDb = 25.0;
// An unbiased LNA passes the antenna on to the mixer through some 14 dB of
// feed-through instead of about 18 dB of gain: the mixer's noise figure
// (about 12 dB) then sets the chain's, 26 dB instead of 6 dB.
constexpr double kLnaUnbiasedLossDb = 20.0;

std::uint32_t byteMask(int bytes) {
  return bytes >= 4 ? 0xFFFFFFFFu : ((1u << (8 * bytes)) - 1);
}

}  // namespace

RadioTerms decodeTerms(const RegisterFile& regs, const ChipTraits& chip,
                       std::optional<std::uint16_t> channel) {
  RadioTerms t;
  const auto& x = regs.xdata;
  const auto xLe = [&](std::uint16_t reg, int bytes) { return regs.xLe(reg, bytes); };
  const auto fwAt = [&](std::uint16_t address) { return regs.fwAt(address); };
  t.loMuxSel = x[R1B3_LO_MUX] & 0x07;
  t.divider = kDividers[t.loMuxSel];
  t.vcoSubBand = (x[R2D2_VCO] >> 3) & 0x07;
  t.baseWord = xLe(R195_BASE_FREQ, 4);
  t.stepWord = static_cast<std::uint16_t>(xLe(R191_STEP, 2));
  t.channel = channel ? *channel : static_cast<std::uint16_t>(xLe(R193_CHANNEL, 2));
  t.vdSw = x[R2D4_VCO_VD] & kVdSwMask;
  // Every frequency the chip makes comes from the crystal, errors and all.
  const double ref = kRefHz * (1 + chip.crystalPpm * 1e-6);
  if (t.divider) {
    // The synthesizer adds the integer step once per channel.
    const double word =
        static_cast<double>(t.baseWord) + static_cast<double>(t.channel) * t.stepWord;
    t.carrierHz = word * ref / kFractionScale / t.divider;
    const double vco = t.carrierHz * t.divider;
    t.synthesizerLocks = vco >= kVcoMinHz && vco <= kVcoMaxHz;
    t.vcoLocks = t.synthesizerLocks && vcoReaches(t.vcoSubBand, t.vdSw, vco);
    t.ifOffsetHz = (xLe(R199_RX_ADJUST, 3) & 0xFFFFFF) * kRefHz / kFractionScale / t.divider;
  }

  const std::uint8_t r186 = x[R186_MOD_RATE];
  t.modulation = static_cast<Modulation>((r186 >> 2) & 0x03);
  t.rateB = r186 & kRateBSelect;
  if (t.rateB) {
    t.rateCode = r186 >> 4;
    t.bitRate = t.rateCode < std::size(kRateB) ? kRateB[t.rateCode] : 0;
  } else {
    t.rateCode = static_cast<std::uint16_t>((x[R188_RATE_A_H] & 1) << 8 | x[R187_RATE_A_L]);
    t.bitRate = t.rateCode * 100u;
  }

  const std::uint32_t scale = xLe(R15A_IB_SCL, 2);
  const std::uint8_t dev = x[R142_FSK_DEV];
  if (dev == 0xFF && scale == 128) {
    t.txDeviationHz = 1e6;
  } else if (dev == 0x80 && scale > 1) {
    t.txDeviationHz = scale * 500000.0 / 256;
  } else {
    t.txDeviationHz = dev * 2400.0 / 128;
  }
  const std::uint32_t filterDev = x[R13D_FLTR_DEV] | (x[R13E_FLTR_DEV_H] & 1) << 8;
  if ((x[R14B_FREQC_H] & kHighDevDecimation) || filterDev) {
    t.rxDeviationHz = filterDev * 100.0;
  } else {
    const std::uint32_t code = x[R146_RX_DEV] | (x[R147_RX_DEV_H] & 0x0F) << 8;
    t.rxDeviationHz = code * static_cast<double>(t.bitRate) / 1024;
  }
  t.channelFilter = x[R150_CHF] >> 4;
  t.rxBandwidthHz = kChannelFilterHz[t.channelFilter];
  t.ifCodeHz = (xLe(R151_IF, 3) & 0xFFFFF) * kRefHz / 1048576.0;

  const std::uint8_t* agc = &x[R206_AGC];
  if (std::all_of(agc, agc + kAgcTableSize, [](std::uint8_t b) { return b == 0; })) {
    t.agc = AgcTable::Zeroed;
  } else if (std::any_of(std::begin(kAgcTables), std::end(kAgcTables), [&](const auto& table) {
               return std::equal(std::begin(table), std::end(table), agc);
             })) {
    t.agc = AgcTable::Known;
  }
  t.tiaCaptune = (x[R2D0_TIA_CAPTUNE] >> 1) & 0x3F;
  t.tiaWide = (x[R2C6_PA_LP] & kTiaBwSelMask) == 0;
  t.rxChainLossDb = t.agc == AgcTable::Known    ? 0.0
                    : t.agc == AgcTable::Zeroed ? kAgcZeroedLossDb
                                                : kAgcUnknownLossDb;
  if (!t.tiaWide) {
    const int off =
        std::abs(int{t.tiaCaptune} - int{static_cast<std::uint8_t>(chip.rcCode & 0x3F)});
    t.rxChainLossDb += std::min(kRcMaxLossDb, kRcLossPerCodeDb * off);
  }
  t.lnaCurrent = x[R2D9_RCCAL_CTRL] >> kLnaCurrentShift;
  if (t.lnaCurrent == 0) t.rxChainLossDb += kLnaUnbiasedLossDb;

  t.pa.ldoEntry =
      static_cast<std::uint16_t>((x[R2B2_VDD_PA] >> 3) << 11 | (x[R14E_ADC_PA] & 0x3F) << 5 |
                                 (x[R2D7_PA_BIAS] >> 4) << 1 | (x[R2C6_PA_LP] >> 7));
  t.pa.dcdc = x[R006_DCDC] & kDcdcEn;
  t.pa.dcdcTrim = x[R2B4_DCDC_VOUT] & 0x1F;
  const PowerDecode power = decodePower(t.pa, t.carrierHz, chip.variant);
  t.powerDbm = power.exact;
  t.powerEstimateDbm = power.estimate;

  FrameFormat base;
  base.preambleBytes = x[R10C_PREAMBLE_LEN];
  const int syncBytes = std::clamp(x[R10D_SYNC] & kSyncLenMask, 1, 4);
  base.sync = {xLe(R189_SYNC, 4) & byteMask(syncBytes), static_cast<std::uint8_t>(syncBytes)};
  base.preambleManchester = x[R107_PREAMBLE] & kPreambleManchester;
  base.syncManchester = x[R10D_SYNC] & kSyncManchester;
  base.payloadManchester = x[R12E_FIELD1] & kPayloadManchester;
  base.fec = x[R106_FEC] & kFecHamming;
  if (x[R12E_FIELD1] & kWhitenEnable) {
    // One id per whitening recipe: length, taps, output tap, mode, PN9 variant.
    base.whitening = static_cast<std::uint8_t>(
        1 + ((x[R11A_WHITEN_LEN] & 0x8F) * 31u + x[0x117] * 7u + x[R116_CRC_WHITEN] * 3u +
             (x[R12B_ENDIAN] & kWhitenPn9Ibm) + x[0x118] + x[0x119] * 5u) %
                254);
  }
  base.lengthBytes = (x[R11B_LENGTH] & kLengthTwoBytes) ? 2 : 1;
  base.crc.widthBits = static_cast<std::uint8_t>(8 * (1 + (x[R116_CRC_WHITEN] & kCrcModeMask)));
  base.crc.polynomial = xLe(R10E_CRC_POLY, 4);
  base.crc.seed = xLe(R112_CRC_SEED, 4);
  base.crc.lsbBitFirst = x[R10D_SYNC] & kCrcLsbBitFirst;
  base.crc.lsbByteFirst = x[R12B_ENDIAN] & kCrcLsbByteFirst;
  base.crc.inverted = x[R116_CRC_WHITEN] & kCrcInvert;

  const auto typeOf = [](std::uint8_t conf) {
    if (conf & kPkt802154) return PacketType::Ieee802154g;
    return (conf & kPktVariable) ? PacketType::Variable : PacketType::Fixed;
  };
  t.txPacketConfig = fwAt(kPropTxPktConf);
  t.rxPacketConfig = fwAt(kPropRxPktConf);
  t.txFormat = base;
  t.txFormat.type = typeOf(t.txPacketConfig);
  t.txFormat.crc.enabled = t.txPacketConfig & kPktCrc;
  t.rxFormat = base;
  t.rxFormat.type = typeOf(t.rxPacketConfig);
  t.rxFormat.crc.enabled = t.rxPacketConfig & (kPktCrc | kPktRxCrcCheck);
  t.rxFormat.crc.inverted = base.crc.inverted || (t.rxPacketConfig & kPktRxCrcInverted);
  if (x[R13E_FLTR_DEV_H] & kSync2Enable) {
    t.secondSync =
        SyncWord{xLe(R18D_SYNC2, 4) & byteMask(syncBytes), static_cast<std::uint8_t>(syncBytes)};
  }
  t.directRx = x[R107_PREAMBLE] & kDirectRxEn;

  const bool gpio0Out = x[R1B0_GPIO_LO_DIR] & 0x10;
  const bool gpio10Out = x[R019_GPIO_HI_OE] & 0x80;
  const bool gpio0 = gpio0Out && (x[R1B2_GPIO_LO] & 0x01);
  const bool gpio10 = gpio10Out && (x[R017_GPIO_HI] & 0x80);
  if (!gpio0Out && !gpio10Out) {
    t.antenna = AntennaPath::Off;
  } else if (gpio0 && !gpio10) {
    t.antenna = AntennaPath::Tx;
  } else if (!gpio0 && gpio10) {
    t.antenna = AntennaPath::Rx;
  } else {
    t.antenna = gpio0 ? AntennaPath::Both : AntennaPath::Off;
  }
  return t;
}

}  // namespace rfkit::sim
