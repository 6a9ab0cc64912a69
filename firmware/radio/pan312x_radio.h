// PAN312x radio configuration record: carrier, modulation, rate, deviations
// and output power, applied to the chip as a whole in a fixed order.
#pragma once

#include <stdint.h>

#include "pan312x_power.h"
#include "pan312x_rate.h"

typedef struct {
  uint32_t FrequencyBase;           // Hz
  uint32_t FrequencyStep;           // Hz per channel
  uint16_t FrequencyChannelNumber;  // channel index
  PAN312xModulationSelect ModulationSelect;
  uint32_t DataRate;     // bit/s
  uint32_t TxDeviation;  // Hz
  uint32_t RxDeviation;  // Hz
  PAN312xPowerSelect PowerSelect;
  PAN312xPowerdBm Power;
} PAN312xRadioInit;

// Ready, then modulation, frequency, transmit deviation, rate, receive
// deviation and power: the rate reads the band the frequency selected and the
// power tables follow the same carrier.
void PAN312x_RadioInit(const PAN312xRadioInit* pRadioInitStruct);
