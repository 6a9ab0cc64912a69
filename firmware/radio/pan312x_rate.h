// PAN312x modulation, symbol rate (rate A: free code in 100 bit/s up to
// 40 kbit/s; rate B: eleven fixed rates from 50 kbit/s), transmit and
// receive deviation, and the receiver settings that follow from the rate.
#pragma once

#include <stdint.h>

typedef enum : uint8_t {
  MOD_2FSK = 0,
  MOD_4FSK = 1,
  MOD_2GFSK = 2,
  MOD_4GFSK = 3,
  MOD_MSK = 4,   // programmed as 2FSK; the deviation gives the index
  MOD_GMSK = 5,  // programmed as 2GFSK
} PAN312xModulationSelect;

static constexpr uint32_t PAN312X_RATE_A_MAX_BPS = 40000;  // above: rate B
static constexpr uint32_t PAN312X_RATE_A_UNIT_BPS = 100;
static constexpr uint8_t PAN312X_RATE_B_COUNT = 11;

extern const uint32_t PAN312x_RateB_Table[PAN312X_RATE_B_COUNT];

void PAN312x_Set_ModulationType(PAN312xModulationSelect ModType);
// Rate in units of 100 bit/s (2..400 in use).
void PAN312x_Set_Symbol_RateA(uint16_t symbol_rate_a);
// DataRate must be one of the rate B rates; any other rate is refused.
void PAN312x_Set_Symbol_RateB(uint32_t DataRate, uint32_t TxDeviation);
void PAN312x_Set_Tx_Deviation(uint32_t tx_deviation);
// Uses the rate currently programmed in the chip.
void PAN312x_Set_Rx_Deviation(uint32_t rx_deviation);
void PAN312x_Set_Rx_Deviation_H_BelowOne(uint16_t rx_deviation_tmp);
void PAN312x_Set_Rx_Deviation_H_HighOne(uint16_t rx_deviation_tmp, uint32_t rx_deviation,
                                        uint32_t data_rate);
