// Output power of the PA from its register settings. The chip has no dBm
// register: each power is a calibrated set of PA supply trim, ramp, bias
// trim and low-power switch (and DC-DC output trim), one table per module
// variant and band. The model reads the PA fields back and finds the entry.
#pragma once

#include <cstdint>
#include <optional>

namespace rfkit::sim::pan312x {

enum class ModuleVariant : std::uint8_t { M0402 = 0, M0603 = 1 };

struct PaSetting {
  std::uint16_t ldoEntry = 0;  // VDD_PA_TRIM 15:11, 2ND_RAMP 10:5, BIAS 4:1, LP 0
  bool dcdc = false;
  std::uint8_t dcdcTrim = 0;  // 5 bits
};

// Power band of a carrier (index into the tables), if the carrier has tables.
std::optional<int> powerBand(double carrierHz);

struct PowerDecode {
  // The power of the setting in the table of the module's variant for the
  // carrier's band: what the module really puts out.
  std::optional<int> exact;
  // Without one: the power the setting stands for in the other variant's
  // table of the band, else in the nearest band's tables. The PA fields mean
  // the same on both dies, the matching differs, so this is approximate.
  std::optional<int> estimate;
};
PowerDecode decodePower(const PaSetting& pa, double carrierHz, ModuleVariant variant);

// Table entry for a power code (0..40 = -20..+20 dBm); for tests.
std::optional<std::uint32_t> powerEntry(ModuleVariant variant, int band, bool dcdc, int code);

}  // namespace rfkit::sim::pan312x
