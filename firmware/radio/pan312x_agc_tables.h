// Receive AGC tables (37 bytes from R206), by rate group and LO divider.
#pragma once

#include <stdint.h>

#include "pan312x_regs.h"

extern const uint8_t Agc2_500Kbps_LoDiv2[PAN312X_AGC_TABLE_LEN];
extern const uint8_t Agc2_500Kbps_LoDiv4[PAN312X_AGC_TABLE_LEN];
extern const uint8_t Agc1Mbps_LoDiv2[PAN312X_AGC_TABLE_LEN];
extern const uint8_t Agc1Mbps_LoDiv4[PAN312X_AGC_TABLE_LEN];
extern const uint8_t Agc2Mbps_LoDiv2[PAN312X_AGC_TABLE_LEN];
extern const uint8_t Agc2Mbps_LoDiv4[PAN312X_AGC_TABLE_LEN];
