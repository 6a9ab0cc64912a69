// What the PAN312x's registers mean for the radio: carrier, rate,
// deviations, receive chain, power and packet format, decoded from the
// register file alone (plus the few facts of the one chip the registers
// cannot tell: its crystal error, RC code and module variant).
#pragma once

#include <cstdint>
#include <optional>

#include "sim/air/air_channel.h"
#include "sim/pan312x/pan312x_power.h"
#include "sim/pan312x/pan312x_regs.h"

namespace rfkit::sim {

enum class AntennaPath : std::uint8_t { Off, Tx, Rx, Both };

// State of the AGC threshold table.
enum class AgcTable : std::uint8_t { Known, Zeroed, Unknown };

// What the chip's registers mean for the radio, decoded.
struct RadioTerms {
  // Synthesizer.
  std::uint8_t loMuxSel = 0;
  std::uint8_t divider = 0;  // 0: undefined divider code
  std::uint8_t vcoSubBand = 0;
  std::uint32_t baseWord = 0;
  std::uint16_t stepWord = 0;
  std::uint16_t channel = 0;
  double carrierHz = 0;
  bool synthesizerLocks = false;  // VCO within its range
  std::uint8_t vdSw = 0;
  bool vcoLocks = false;  // the sub-band and VD_SW can reach the VCO frequency
  // Modulation and rate.
  Modulation modulation = Modulation::Fsk2;
  bool rateB = false;
  std::uint16_t rateCode = 0;
  std::uint32_t bitRate = 0;  // 0: undefined rate code
  double txDeviationHz = 0;
  double rxDeviationHz = 0;
  std::uint8_t channelFilter = 0;
  std::uint32_t rxBandwidthHz = 0;  // single-sided: the filter passes +-this
  // Receive chain: where the demodulator looks against where the
  // synthesizer puts the signal, and the calibrations it needs.
  double ifCodeHz = 0;
  double ifOffsetHz = 0;
  AgcTable agc = AgcTable::Unknown;
  std::uint8_t tiaCaptune = 0;  // RC calibration code as placed in the TIA
  bool tiaWide = false;         // widest TIA setting: the RC corner is out of the way
  std::uint8_t lnaCurrent = 0;  // LNA core bias code; 0 leaves the LNA unbiased
  double rxChainLossDb = 0;     // AGC, RC calibration and LNA bias, against a well set chip
  // Power amplifier. powerDbm is the calibrated power of this module's
  // table for the band; powerEstimateDbm the best guess when there is none.
  pan312x::PaSetting pa;
  std::optional<int> powerDbm;
  std::optional<int> powerEstimateDbm;
  // Packet engine (transmit and receive sides differ in packet config).
  FrameFormat txFormat;
  FrameFormat rxFormat;
  std::optional<SyncWord> secondSync;
  std::uint8_t txPacketConfig = 0;
  std::uint8_t rxPacketConfig = 0;
  bool directRx = false;
  AntennaPath antenna = AntennaPath::Off;
};

namespace pan312x {

// Firmware settings groups 0x01-0x03 and the radio registers (the extended
// data space; property groups 0x04-0x07 are a view of it).
struct RegisterFile {
  std::uint8_t xdata[kXdataSize] = {};
  std::uint8_t fw[3][0x49] = {};

  std::uint8_t fwAt(std::uint16_t address) const { return fw[(address >> 8) - 1][address & 0xFF]; }
  // `bytes` registers from `reg` on, least significant first.
  std::uint32_t xLe(std::uint16_t reg, int bytes) const {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | xdata[(reg + i) & 0x7FF];
    return v;
  }
};

// What differs from one chip to the next and no register shows.
struct ChipTraits {
  ModuleVariant variant = ModuleVariant::M0603;
  double crystalPpm = 0;       // error of the 32 MHz reference
  std::uint8_t rcCode = 0x1B;  // the RC calibration result of this die
};

// The AGC threshold tables the chip is characterised with: two dividers
// (2 and 4) for each of three rate groups.
inline constexpr std::uint8_t kAgcTables[6][kAgcTableSize] = {
    {0x06, 0x5F, 0x05, 0x35, 0x66, 0x23, 0x05, 0x00, 0x5D, 0x23, 0x05, 0x00, 0x5D,
     0x23, 0x05, 0x00, 0x5D, 0x23, 0x05, 0x00, 0x5D, 0x23, 0x05, 0x00, 0x4E, 0x37,
     0x05, 0x10, 0x3F, 0x57, 0x05, 0x20, 0x30, 0x6F, 0x05, 0x2E, 0x0C},
    {0x06, 0x5F, 0x05, 0x35, 0x66, 0x23, 0x05, 0x05, 0x56, 0x23, 0x05, 0x05, 0x56,
     0x23, 0x05, 0x05, 0x56, 0x23, 0x05, 0x05, 0x56, 0x23, 0x05, 0x05, 0x56, 0x37,
     0x05, 0x18, 0x3F, 0x3F, 0x05, 0x25, 0x33, 0x5F, 0x05, 0x36, 0x0C},
    {0x06, 0x57, 0x05, 0x1F, 0x66, 0x23, 0x05, 0x00, 0x61, 0x23, 0x05, 0x00, 0x61,
     0x23, 0x05, 0x00, 0x61, 0x23, 0x05, 0x00, 0x61, 0x23, 0x05, 0x00, 0x51, 0x37,
     0x05, 0x10, 0x42, 0x57, 0x05, 0x1F, 0x33, 0x6F, 0x05, 0x2E, 0x0E},
    {0x06, 0x23, 0x05, 0x03, 0x66, 0x23, 0x05, 0x06, 0x57, 0x23, 0x05, 0x06, 0x57,
     0x23, 0x05, 0x06, 0x57, 0x23, 0x05, 0x06, 0x57, 0x23, 0x05, 0x06, 0x55, 0x37,
     0x05, 0x18, 0x3F, 0x3F, 0x05, 0x25, 0x2D, 0xFF, 0x05, 0x3E, 0x0C},
    {0x06, 0x23, 0x05, 0x00, 0x66, 0x23, 0x05, 0x00, 0x4C, 0x23, 0x05, 0x00, 0x4C,
     0x23, 0x05, 0x00, 0x4C, 0x23, 0x05, 0x00, 0x4C, 0x23, 0x05, 0x00, 0x40, 0x37,
     0x05, 0x10, 0x2F, 0x57, 0x05, 0x1F, 0x1D, 0x7F, 0x05, 0x33, 0x0E},
    {0x07, 0xFF, 0x05, 0x03, 0x66, 0x23, 0x05, 0x03, 0x3C, 0x23, 0x05, 0x03, 0x3C,
     0x23, 0x05, 0x03, 0x3C, 0x23, 0x05, 0x03, 0x3C, 0x23, 0x05, 0x03, 0x3C, 0x37,
     0x05, 0x15, 0x24, 0x3F, 0x05, 0x22, 0x18, 0xFF, 0x05, 0x3B, 0x0C},
};
inline constexpr int kAgcResetTable = 1;  // low rates, divider 4: the chip's reset values

}  // namespace pan312x

// `channel` stands in for the channel register (a START with its own channel).
RadioTerms decodeTerms(const pan312x::RegisterFile& regs, const pan312x::ChipTraits& chip,
                       std::optional<std::uint16_t> channel);

}  // namespace rfkit::sim
