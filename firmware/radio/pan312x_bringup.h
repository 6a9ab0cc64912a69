// PAN312x bring-up: reset, processor release, register defaults, the RC and
// two-point calibrations, and the chip-level power and clock controls.
#pragma once

#include <stdint.h>

// Bounds of the bring-up waits. Each poll is followed by a 10 us pause, so
// the limits are in units of roughly 10 us plus one SPI transfer.
static constexpr uint16_t PAN312X_OTP_LOAD_POLL_MAX = 10000;     // >= 100 ms
static constexpr uint16_t PAN312X_TRIGGER_CTS_POLL_MAX = 10000;  // >= 100 ms
static constexpr uint16_t PAN312X_RCCAL_POLL_MAX = 1000;         // >= 10 ms
static constexpr uint32_t PAN312X_POLL_GAP_10US = 1;

static constexpr uint32_t PAN312X_RESET_PULSE_MS = 20;
static constexpr uint32_t PAN312X_RCCAL_STEP_10US = 10;
static constexpr uint32_t PAN312X_TP_SETTLE_MS = 200;
static constexpr uint32_t PAN312X_TP_STEP_10US = 200;
static constexpr uint32_t PAN312X_TP_FINISH_10US = 120;
static constexpr uint32_t PAN312X_WAKEUP_PULSE_10US = 100;

// Value written to R004 to release the chip's processor.
static constexpr uint8_t PAN312X_R004_RELEASE = 0x1C;

// TCXO switch pins.
static constexpr uint16_t PAN312X_TCXO_GPIO_PIN_9 = 0x4000;
static constexpr uint16_t PAN312X_TCXO_GPIO_PIN_1 = 0x0002;

// Calibration results.
extern volatile uint8_t rc_code;
extern volatile uint8_t vcol_cal_code;
extern volatile uint8_t tp_auto_code;
// 1: the module's TCXO is powered through chip GPIO9 and is switched on at
// bring-up. 0 on this board.
extern uint8_t TcxoControlByGpio;

void PAN312x_Fsk_Init(void);
void PAN312x_InitIo(void);
void PAN312x_Reset(void);
int PAN312x_Trigger(void);
void PAN312x_RegMap_Init(void);
void PAN312x_RC_Calibration(void);
void PAN312x_Two_Point_Calibration(uint8_t symbol_rate, uint32_t tx_deviation, uint16_t ref_diff);
void PAN312x_DCDC_Enable(void);
void PAN312x_DCDC_Disable(void);
void PAN312x_TCXO_ControlByGpio(uint16_t GpioPin, uint8_t PinState);
void PAN312x_ClkRcl_Enable(void);
void PAN312x_ClkRcl_Disable(void);
void PAN312x_WakeUp_BySpi(void);
void PAN312x_Reset_Modem(void);
void PAN312x_SoftReset(void);
void PAN312x_SPI3wire_Enable(void);
void PAN312x_Set_XthCapTrim(uint8_t TrimCode);
void PAN312x_WutEnable(void);
void PAN312x_WutDisable(void);
