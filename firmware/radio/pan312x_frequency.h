// PAN312x synthesizer programming: band divider, VCO sub-band, fractional-N
// word, channel step and number, receive IF offset, band-dependent front end
// and the ppm-compensation ratio.
#pragma once

#include <stdint.h>

static constexpr uint32_t PAN312X_REF_FREQ_HZ = 32000000u;
static constexpr uint32_t PAN312X_MID_FREQUENCY_HZ = PAN312X_REF_FREQ_HZ / 64u;  // default IF
static constexpr double PAN312X_FRACTION_SCALE = 16777216.0;                     // 2^24
static constexpr uint16_t PAN312X_AFE_SEGMENT_NONE = 0xFFFF;

// Program the carrier base + step * channel (Hz). A carrier outside the five
// supported bands is refused before anything is written to the chip.
void PAN312x_Set_Frequency(uint32_t base_frequency, uint32_t frequency_step,
                           uint16_t channel_number);
uint16_t PAN312x_Get_FrequencyAfeSegment(uint32_t final_hz);
// Receive IF offset in Hz for the band already selected in R1B3.
void PAN312x_Set_RxAdjustFrequency(uint32_t AdjustFrequency);
void PAN312x_Set_Frequency_Channel_Number(uint16_t channel_number);
// Reprogram only when the AFE segment changes; 1 when it reprogrammed.
uint8_t PAN312x_Set_Frequency_ForHop(uint32_t base_frequency, uint32_t frequency_step,
                                     uint16_t channel_number);

// Divider between VCO and carrier for an R1B3_LO_MUX_SEL code; 0 when the
// code is not one this driver writes.
uint8_t PAN312x_LoDividerOfCode(uint8_t lo_mux_sel);
