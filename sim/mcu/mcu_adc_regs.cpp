// Simulated STM32F103. Register front of ADC1: power, calibration, software-started
// single conversions of the first regular rank.
#include <mcu.h>  // the contract constants (platform/include)

#include <string>

#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

namespace {

constexpr std::uint32_t kBase = 0x40012400;
constexpr std::uint32_t kCr2Adon = 1u << 0, kCr2Cont = 1u << 1, kCr2Cal = 1u << 2,
                        kCr2Rstcal = 1u << 3, kCr2Exttrig = 1u << 20, kCr2Swstart = 1u << 22,
                        kCr2Tsvrefe = 1u << 23;
// EXTSEL with all three bits set selects the software start, so field and value are the same bits.
constexpr std::uint32_t kCr2Extsel = 7u << 17, kCr2ExtselSwstart = 7u << 17;
// CR2 bits stored as written; the other CR2 bits are rebuilt from model state on every read.
constexpr std::uint32_t kCr2Kept = 0x001EF902;  // CONT DMA ALIGN JEXTSEL JEXTTRIG EXTSEL EXTTRIG
constexpr std::uint32_t kSrEoc = 1u << 1, kSrStrt = 1u << 4;

}  // namespace

std::uint32_t Mcu::adcRegRead(std::uint32_t o, bool peek, bool& ok) {
  switch (o) {
    case 0x00:
      // With the clock off a status read gives 0; only a non-peek read raises the violation.
      if (!adcClocked()) {
        if (!peek) violation("ADC1 status read with its clock off");
        return 0;
      }
      updateAdc();
      return (adcEoc_ ? kSrEoc : 0u) | (adcStrt_ ? kSrStrt : 0u);
    case 0x08:
      // CR2 is rebuilt from the stored bits plus ADON, CAL and RSTCAL while their done times lie
      // ahead, and TSVREFE, so a calibration started with the converter off reads CAL set for
      // good.
      return (adcCr2_ & kCr2Kept) | (adcOn_ ? kCr2Adon : 0u) | (now_ < adcCalDone_ ? kCr2Cal : 0u) |
             (now_ < adcResetCalDone_ ? kCr2Rstcal : 0u) | (vrefOn_ ? kCr2Tsvrefe : 0u);
    case 0x0C:
    case 0x10: {
      // The sample time of the converted channel is the one in use.
      std::uint32_t v = plainRead(kBase + o);
      // Channels 10 to 17 have their 3-bit fields at 0x0C, channels 0 to 9 at 0x10: channel 12
      // sits at shift 3 × 2 = 6 in 0x0C, channel 3 at shift 9 in 0x10.
      const bool high = adcChannel_ >= 10;
      if (high == (o == 0x0C) && adcChannel_ <= 17) {
        const unsigned shift = 3u * (adcChannel_ - (high ? 10u : 0u));
        v = (v & ~(7u << shift)) | (std::uint32_t{adcSample_} << shift);
      }
      return v;
    }
    case 0x34:
      // The low five bits always show the channel the model converts.
      return (plainRead(kBase + o) & ~0x1Fu) | adcChannel_;
    case 0x04:
    case 0x14:
    case 0x18:
    case 0x1C:
    case 0x20:
    case 0x24:
    case 0x28:
    case 0x2C:
    case 0x30:
    case 0x38:
      return plainRead(kBase + o);
    case 0x3C:  // injected data: no injected conversions
    case 0x40:
    case 0x44:
    case 0x48:
      return 0;
    case 0x4C:
      // A peek returns the data without clearing EOC.
      if (peek) return adcData_;
      return adcRead();
    default:
      ok = false;
      return 0;
  }
}

void Mcu::adcRegWrite(std::uint32_t o, std::uint32_t v, std::uint32_t mask, bool& ok) {
  (void)mask;
  // Offsets past the data register belong to no ADC register.
  if (o > 0x4C) {
    ok = false;
    return;
  }
  // With the clock off the message names what the write tried, in the same words as the direct
  // calls; only a status write still takes effect.
  if (!adcClocked()) {
    std::string what = "set up";
    if (o == 0x08) {
      // An ADON change wins over the calibration bits, then the start, then the reference switch:
      // a value with RSTCAL and CAL both set and ADON unchanged reports the calibration reset.
      const std::uint32_t before = adcRegRead(0x08, true, ok);
      if ((v ^ before) & kCr2Adon) {
        what = "enabled";
      } else if (v & kCr2Rstcal) {
        what = "calibration reset";
      } else if (v & kCr2Cal) {
        what = "calibration started";
      } else if (v & kCr2Swstart) {
        what = "conversion started";
      } else if ((v ^ before) & kCr2Tsvrefe) {
        what = "reference switched";
      }
    } else if (o == 0x0C || o == 0x10 || o == 0x34) {
      what = "channel set";
    }
    if (o != 0x00) {
      violation("ADC1 " + what + " with its clock off");
      return;
    }
  }
  switch (o) {
    case 0x00:
      // rc_w0: EOC and STRT clear by writing 0.
      if (!(v & kSrEoc)) adcEoc_ = false;
      if (!(v & kSrStrt)) adcStrt_ = false;
      return;
    case 0x08: {
      // The old value is a peek, so the compare sees the current ADON, CAL and RSTCAL state
      // without side effects.
      const std::uint32_t before = adcRegRead(0x08, true, ok);
      // ADON written again with nothing else changed starts a conversion.
      if ((v & kCr2Adon) && adcOn_ && ((v ^ before) & ~kCr2Adon) == 0) {
        adcStart();
        return;
      }
      // Continuous mode is reported but its bit is still stored and the write goes on.
      if (v & kCr2Cont) violation("ADC1 continuous conversion set (not modelled)");
      adcCr2_ = v & kCr2Kept;
      if ((v ^ before) & kCr2Tsvrefe) adcVrefint((v & kCr2Tsvrefe) != 0);
      // The steps run in this order so one write setting ADON and CAL powers the converter before
      // calibration starts, which gives the calibration a finite done time.
      if ((v & kCr2Adon) != adcOn_) adcEnable((v & kCr2Adon) != 0);
      if (v & kCr2Rstcal) adcResetCalibration();
      if (v & kCr2Cal) adcStartCalibration();
      // A software start needs the external trigger on with SWSTART as its source.
      if ((v & kCr2Swstart) && (v & kCr2Exttrig) && (v & kCr2Extsel) == kCr2ExtselSwstart) {
        adcStart();
      }
      return;
    }
    case 0x0C:
    case 0x10: {
      // Only the implemented field bits are stored: eight 3-bit fields at 0x0C, ten at 0x10.
      plainWrite(kBase + o, v & (o == 0x0C ? 0x00FFFFFFu : 0x3FFFFFFFu));
      const bool high = adcChannel_ >= 10;
      // If the converted channel's field lies in this register, its new code becomes the sample
      // time adcStart uses.
      if (high == (o == 0x0C) && adcChannel_ <= 17) {
        adcSample_ =
            static_cast<std::uint8_t>((v >> (3u * (adcChannel_ - (high ? 10u : 0u)))) & 7u);
      }
      return;
    }
    case 0x34: {
      plainWrite(kBase + o, v & 0x3FFFFFFFu);
      const std::uint32_t channel = v & 0x1Fu;
      if (channel > 17) violation("ADC1 channel " + std::to_string(channel) + " does not exist");
      // The sample code comes from the stored sample register of the new channel: channel 12 reads
      // bits 6 to 8 of 0x0C.
      const std::uint32_t smpr = plainRead(kBase + (channel >= 10 ? 0x0C : 0x10));
      const std::uint32_t sample = (smpr >> (3u * (channel % 10))) & 7u;
      // As rank 1 the channel and its code replace the converted ones; adcChannel checks the clock
      // again.
      adcChannel(static_cast<std::uint8_t>(channel), 1, static_cast<std::uint8_t>(sample));
      return;
    }
    case 0x3C:  // injected data: read-only
    case 0x40:
    case 0x44:
    case 0x48:
    case 0x4C:
      return;
    default:
      // Other offsets in range are kept as written and read back through plainRead.
      plainWrite(kBase + o, v);
      return;
  }
}

}  // namespace rfkit::sim
