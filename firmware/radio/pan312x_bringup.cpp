/*
 * Brings the PAN312x transceiver up and offers its calibration and control helpers.
 * PAN312x_Fsk_Init runs the fixed start-up path: pin set-up, SPI, a hardware reset pulse, the
 * optional TCXO pin, a wait for OTP load and a ready answer to the CTS command, then the register
 * defaults and the RC calibration. The two-point calibration, DCDC, clock, wake-up, reset, 3-wire,
 * crystal-trim and wake-up-timer helpers are separate calls for later use. Calibration results are
 * kept in the globals rc_code, vcol_cal_code and tp_auto_code. Every helper that switches to the
 * system register page selects the default page again before it returns.
 */
#include "pan312x_bringup.h"

#include "delay.h"
#include "pan312x_port.h"
#include "pan312x_regs.h"
#include "pan312x_states.h"
#include "pan312x_transport.h"

// Captune bits of R2CF from the last RC calibration that finished, also written to R14F; it stays
// 0 until one finishes.
volatile uint8_t rc_code = 0;
// VCO code sampled from R163 during two-point calibration; it keeps its old value if that read
// fails.
volatile uint8_t vcol_cal_code = 0;
// Raw R15E value from the last two-point calibration; its low bits become the manual code in R165.
volatile uint8_t tp_auto_code = 0;
// Must equal PAN312X_TCXO_BY_GPIO9 before PAN312x_Fsk_Init for the TCXO pin to be driven high
// right after the reset; any other value leaves that pin alone.
uint8_t TcxoControlByGpio = 0;

static constexpr uint8_t PAN312X_TCXO_BY_GPIO9 = 1;

// Register defaults: keep == 0 is a whole-byte write, otherwise the bits in
// keep are preserved and value is OR-ed in.
typedef struct {
  uint16_t addr;
  uint8_t keep;
  uint8_t value;
} pan312xRegDefault_ts;

// Written in this order. Example of the masked form: for R2D7 the clear mask is the
// PA_RAMP_RC_TRIM field, so that field becomes 6 and every other bit of R2D7 stays.
static const pan312xRegDefault_ts s_regDefaults[] = {
    {PROPERTY_ADDR_R2C6, (uint8_t)~PROPERTY_MSK_R2C6_XTH_DEGLITCH_EN, 0},
    {PROPERTY_ADDR_R13E, 0, 0x80},
    {PROPERTY_ADDR_R231, 0, 0x7D},
    {PROPERTY_ADDR_R2BE, 0,
     (2u << PROPERTY_POS_R2BE_PLL_LPF_R3) | (14u << PROPERTY_POS_R2BE_PLL_VCO_ISEL)},
    {PROPERTY_ADDR_R2C1, 0, 0x00},
    {PROPERTY_ADDR_R2D3, 0,
     (15u << PROPERTY_POS_R2D3_PLL_CP_ISEL) | (5u << PROPERTY_POS_R2D3_PLL_CP_PSHIFT)},
    {PROPERTY_ADDR_R2D4, 0,
     (3u << PROPERTY_POS_R2D4_PMU_PTAT_TEMPTRIM) | (3u << PROPERTY_POS_R2D4_PLL_VCO_IBGSEL) |
         (3u << PROPERTY_POS_R2D4_PLL_VCO_IPTATSEL) | (1u << PROPERTY_POS_R2D4_PLL_VCO_VD_SW)},
    {PROPERTY_ADDR_R2D7, (uint8_t)~PROPERTY_MSK_R2D7_PA_RAMP_RC_TRIM,
     6u << PROPERTY_POS_R2D7_PA_RAMP_RC_TRIM},
    {PROPERTY_ADDR_R2DC, 0, 0xFF},
    {PROPERTY_ADDR_R316, 0xFF,
     PROPERTY_MSK_R316_REG_DC_CAL_TRIG | PROPERTY_MSK_R316_REG_AGC_IN_MODE},
    {PROPERTY_ADDR_R238, 0, 0x71},
    {PROPERTY_ADDR_R240, 0, 0x86},
    {PROPERTY_ADDR_R2C5, (uint8_t)~PROPERTY_MSK_R2C5_DCDC_IMAX, 7u << PROPERTY_POS_R2C5_DCDC_IMAX},
    {PROPERTY_ADDR_R2C4, (uint8_t) ~(PROPERTY_MSK_R2C4_DCDC_BUFSEL | PROPERTY_MSK_R2C4_DCDC_RESSEL),
     2u << PROPERTY_POS_R2C4_DCDC_RESSEL},
    {PROPERTY_ADDR_R2C8, (uint8_t)~PROPERTY_MSK_R2C8_XTH_AMP_SEL, 0},
    {PROPERTY_ADDR_R2C3, (uint8_t)~PROPERTY_MSK_R2C3_RX_TIA_DCOC_ENABLE, 0},
    {PROPERTY_ADDR_R340, 0, 2},
    {PROPERTY_ADDR_R341, 0, 8},
    {PROPERTY_ADDR_R343, 0, 0x10},
    {PROPERTY_ADDR_R344, 0, 2},
    {PROPERTY_ADDR_R345, 0, 2},
    {PROPERTY_ADDR_R338, 0, 0x22},
};

// Two-point calibration: DAC current for the widest deviations.
static constexpr uint8_t PAN312X_TP_DAC_ISEL_WIDE = 7;
// Normal DAC current, used unless the rate is the 2M code, or the 1M code with a deviation of
// 500000.
static constexpr uint8_t PAN312X_TP_DAC_ISEL = 2;
static constexpr uint8_t PAN312X_TP_RATE_CODE_2M = 10;
static constexpr uint8_t PAN312X_TP_RATE_CODE_1M = 9;
static constexpr uint32_t PAN312X_TP_WIDE_DEV_1M = 500000;
static constexpr uint8_t PAN312X_TP_VCO_TXCTK = 1;
static constexpr uint8_t PAN312X_TP_DAC_SEL_SW = 1;
static constexpr uint8_t PAN312X_TP_R164_FINISH_SET = 0x7F;
static constexpr uint8_t PAN312X_TP_R167_KEEP_MSK = 0xE0;
static constexpr uint8_t PAN312X_SPI3WIRE_R00E = R00E_EN_RCL_3V_Msk | R00E_SPI3_EN_Msk;

void PAN312x_InitIo(void) {
  PAN312x_DIO8_INPUT();
}

// The reset line is held low for PAN312X_RESET_PULSE_MS and, once released, the chip gets the same
// time again before the first access.
void PAN312x_Reset(void) {
  PAN312x_Reset_Init();
  PAN312x_Reset_Low();
  delay1ms(PAN312X_RESET_PULSE_MS);
  PAN312x_Reset_High();
  delay1ms(PAN312X_RESET_PULSE_MS);
}

// The TCXO pin is set through the direct registers before PAN312x_Trigger. The register defaults
// and the RC calibration run only once Trigger has returned PAN312x_OK.
void PAN312x_Fsk_Init(void) {
  PAN312x_InitIo();
  PAN312x_SPI_Init();
  PAN312x_Reset();
  if (TcxoControlByGpio == PAN312X_TCXO_BY_GPIO9) {
    PAN312x_TCXO_ControlByGpio(PAN312X_TCXO_GPIO_PIN_9, 1);
  }
  // A chip whose firmware never answered is left alone; the caller sees it
  // through the firmware id.
  if (PAN312x_Trigger() != PAN312x_OK) {
    return;
  }
  PAN312x_RegMap_Init();
  PAN312x_RC_Calibration();
}

// Works in two phases. It polls R000 until OTP load is done, treating a negative read as not yet
// done, and then writes the release value to R004. It then sends the CTS command and reads one
// byte until the masked byte shows ready. It returns PAN312x_OK, or PAN312x_TIMEOUT when either
// poll count runs out, or the transfer result when a write or read does not move exactly one byte.
int PAN312x_Trigger(void) {
  uint16_t poll = 0;
  for (;;) {
    const int r000 = PAN312xReg_ReadB1(PAN312X_REG_R000);
    if (r000 >= 0 && (r000 & R000_OTP_LOAD_DONE_Msk)) {
      break;
    }
    if (++poll >= PAN312X_OTP_LOAD_POLL_MAX) {
      return PAN312x_TIMEOUT;
    }
    delay10us(PAN312X_POLL_GAP_10US);
  }
  (void)PAN312xReg_WriteB1(PAN312X_REG_R004, PAN312X_R004_RELEASE);

  // The firmware may answer without its marker while it boots: keep polling.
  for (poll = 0; poll < PAN312X_TRIGGER_CTS_POLL_MAX; poll++) {
    static const uint8_t kCts = COMMADN_CTS;
    uint8_t cts = 0;
    // Masked for the window only: the tick runs in the gaps between polls.
    PAN312x_Lock();
    PAN312x_DataBegin();
    int r = PAN312x_DataWrite(&kCts, 1);
    if (r == 1) {
      r = PAN312x_DataRead(&cts, 1);
    }
    PAN312x_DataEnd();
    PAN312x_Unlock();
    if (r != 1) {
      return r;
    }
    if ((cts & PAN312X_CTS_MASK) == PAN312X_CTS_READY) {
      return PAN312x_OK;
    }
    delay10us(PAN312X_POLL_GAP_10US);
  }
  return PAN312x_TIMEOUT;
}

void PAN312x_RegMap_Init(void) {
  for (const pan312xRegDefault_ts& d : s_regDefaults) {
    if (d.keep == 0) {
      PAN312xProp_Write(d.addr, d.value);
    } else {
      // Passing ~keep as the clear mask keeps the bits named in keep. Example: R316's keep of 0xFF
      // gives a clear mask of 0, so that register only gains its two bits.
      PAN312xProp_Modify(d.addr, (uint8_t)~d.keep, d.value);
    }
  }
}

// Switches the state machine to RCCAL and sets the RX RC-calibration enable, then its reset bit,
// with a settle delay after each. It polls R2CF for the done flag up to PAN312X_RCCAL_POLL_MAX
// times.
void PAN312x_RC_Calibration(void) {
  (void)PAN312x_SetXdata(XDATA_ADDR_R003, R003_FSM_CTRL_RCCAL);
  PAN312xProp_Modify(PROPERTY_ADDR_R2D9, 0, PROPERTY_MSK_R2D9_EN_RX_RCCAL);
  delay10us(PAN312X_RCCAL_STEP_10US);
  PAN312xProp_Modify(PROPERTY_ADDR_R2D9, 0, PROPERTY_MSK_R2D9_RX_RCCAL_RST);
  delay10us(PAN312X_RCCAL_STEP_10US);

  bool done = false;
  for (uint16_t poll = 0; poll < PAN312X_RCCAL_POLL_MAX; poll++) {
    uint8_t v;
    if (PAN312xProp_Read(PROPERTY_ADDR_R2CF, &v) && (v & PROPERTY_MSK_R2CF_RCCAL_DONE)) {
      done = true;
      break;
    }
    delay10us(PAN312X_POLL_GAP_10US);
  }
  // Without a result rc_code keeps its last value; the filter is not retuned.
  uint8_t v;
  if (done && PAN312xProp_Read(PROPERTY_ADDR_R2CF, &v)) {
    rc_code = (uint8_t)(v & PROPERTY_MSK_R2CF_RCCAL_CAPTUNE);
    PAN312xProp_Write(PROPERTY_ADDR_R14F, rc_code);
  }
  // This runs after a timeout as well, so the calibration reset bit is always cleared and the
  // state machine is always sent back to READY.
  PAN312xProp_Modify(PROPERTY_ADDR_R2D9, PROPERTY_MSK_R2D9_RX_RCCAL_RST, 0);
  (void)PAN312x_SetXdata(XDATA_ADDR_R003, R003_FSM_CTRL_READY);
}

// Selects the DAC mode from the LO divider and the DAC current from the rate, then enters TX and
// samples the VCO code. It pulses the calibration trigger and copies the automatic result into the
// manual code, then turns calibration off and returns to READY. ref_diff is written to R169 as a
// two-byte property.
void PAN312x_Two_Point_Calibration(uint8_t symbol_rate, uint32_t tx_deviation, uint16_t ref_diff) {
  PAN312xProp_Modify(PROPERTY_ADDR_R159, PROPERTY_MSK_R159_TP_CODE_GROUP_SEL, 0);

  uint8_t lo = 0;
  // If R1B3 or R2C2 cannot be read, R2C2 is not written.
  if (PAN312xProp_Read(PROPERTY_ADDR_R1B3, &lo)) {
    lo = (uint8_t)((lo & PROPERTY_MSK_R1B3_LO_MUX_SEL) >> PROPERTY_POS_R1B3_LO_MUX_SEL);
    uint8_t r2c2;
    if (PAN312xProp_Read(PROPERTY_ADDR_R2C2, &r2c2)) {
      // An LO mux of 0 clears DAC_SG_SEL and 1 or 2 sets it; any other value writes R2C2 back
      // unchanged.
      if (lo == 0) {
        r2c2 = (uint8_t)(r2c2 & ~PROPERTY_MSK_R2C2_DAC_SG_SEL);
      } else if (lo == 1 || lo == 2) {
        r2c2 = (uint8_t)(r2c2 | PROPERTY_MSK_R2C2_DAC_SG_SEL);
      }
      PAN312xProp_Write(PROPERTY_ADDR_R2C2, r2c2);
    }
  }
  PAN312xProp_SetField(PROPERTY_ADDR_R14D, PROPERTY_MSK_R14D_PLL_VCO_TXCTK,
                       PROPERTY_POS_R14D_PLL_VCO_TXCTK, PAN312X_TP_VCO_TXCTK);
  PAN312xProp_SetField(PROPERTY_ADDR_R2C2, PROPERTY_MSK_R2C2_DAC_SEL_SW,
                       PROPERTY_POS_R2C2_DAC_SEL_SW, PAN312X_TP_DAC_SEL_SW);
  // Example: rate code 10 takes the wide current at any deviation, and code 9 only with deviation
  // 500000; every other pair gets 2.
  const bool wide =
      symbol_rate == PAN312X_TP_RATE_CODE_2M ||
      (symbol_rate == PAN312X_TP_RATE_CODE_1M && tx_deviation == PAN312X_TP_WIDE_DEV_1M);
  PAN312xProp_SetField(PROPERTY_ADDR_R2D8, PROPERTY_MSK_R2D8_DAC_ISEL, PROPERTY_POS_R2D8_DAC_ISEL,
                       wide ? PAN312X_TP_DAC_ISEL_WIDE : PAN312X_TP_DAC_ISEL);
  PAN312xProp_Modify(PROPERTY_ADDR_R1A4, 0, PROPERTY_MSK_R1A4_REG_2POINT_CAL_EN);

  (void)PAN312x_SetXdata(XDATA_ADDR_R003, R003_FSM_CTRL_READY);
  (void)PAN312x_SetXdata(XDATA_ADDR_R003, R003_FSM_CTRL_TX);
  // Settling time in TX before R163 is sampled.
  delay1ms(PAN312X_TP_SETTLE_MS);

  uint8_t v;
  if (PAN312xProp_Read(PROPERTY_ADDR_R163, &v)) {
    vcol_cal_code = (uint8_t)(v & PROPERTY_MSK_R163_VCO_CODE_AUTO_TX);
  }
  (void)PAN312x_Set_PropertyB2(PROPERTY_ADDR_R169, ref_diff);
  PAN312xProp_Modify(PROPERTY_ADDR_R2CB, 0, PROPERTY_MSK_R2CB_EN_PLL_LPF_VCDN);
  PAN312xProp_Modify(PROPERTY_ADDR_R157, PROPERTY_MSK_R157_IB_ONLY, 0);

  uint8_t t = 0;
  // If R164 cannot be read, the trigger sequence is skipped and R15E is still read below.
  if (PAN312xProp_Read(PROPERTY_ADDR_R164, &t)) {
    // Enable, clock, then a trigger pulse, each given time to settle.
    t = (uint8_t)(t | PROPERTY_MSK_R164_EN_TWO_POINT_CAL);
    PAN312xProp_Write(PROPERTY_ADDR_R164, t);
    delay10us(PAN312X_TP_STEP_10US);
    t = (uint8_t)(t | PROPERTY_MSK_R164_TWO_POINT_CLK_EN);
    PAN312xProp_Write(PROPERTY_ADDR_R164, t);
    delay10us(PAN312X_TP_STEP_10US);
    t = (uint8_t)(t | PROPERTY_MSK_R164_TWO_POINT_SPI_TRIG);
    PAN312xProp_Write(PROPERTY_ADDR_R164, t);
    delay10us(PAN312X_TP_STEP_10US);
    t = (uint8_t)(t & ~PROPERTY_MSK_R164_TWO_POINT_SPI_TRIG);
    PAN312xProp_Write(PROPERTY_ADDR_R164, t);
    delay1ms(PAN312X_TP_SETTLE_MS);
  }

  if (PAN312xProp_Read(PROPERTY_ADDR_R15E, &v)) {
    tp_auto_code = v;
  }
  if (PAN312xProp_Read(PROPERTY_ADDR_R164, &t)) {
    // ORs PAN312X_TP_R164_FINISH_SET into R164, then a second write clears only the calibration
    // enable bit and leaves the rest set.
    t = (uint8_t)(t | PAN312X_TP_R164_FINISH_SET);
    PAN312xProp_Write(PROPERTY_ADDR_R164, t);
    PAN312xProp_Write(PROPERTY_ADDR_R164, (uint8_t)(t & ~PROPERTY_MSK_R164_EN_TWO_POINT_CAL));
  }
  // The automatic code becomes the manual one.
  if (PAN312xProp_Read(PROPERTY_ADDR_R167, &v)) {
    // Keeps the top three bits of R167 (mask 0xE0), puts the automatic code's low field beneath
    // them and writes the result to R165.
    PAN312xProp_Write(PROPERTY_ADDR_R165,
                      (uint8_t)((v & PAN312X_TP_R167_KEEP_MSK) |
                                (tp_auto_code & PROPERTY_MSK_R165_TWO_POINT_MANUL_CODE_IN0)));
  }
  // Clears the VCDN and two-point enable bits set earlier, in the reverse order of setting them.
  PAN312xProp_Modify(PROPERTY_ADDR_R2CB, PROPERTY_MSK_R2CB_EN_PLL_LPF_VCDN, 0);
  PAN312xProp_Modify(PROPERTY_ADDR_R1A4, PROPERTY_MSK_R1A4_REG_2POINT_CAL_EN, 0);
  delay10us(PAN312X_TP_FINISH_10US);
  (void)PAN312x_SetXdata(XDATA_ADDR_R003, R003_FSM_CTRL_READY);
}

// Sets the DCDC enable bit in R006 and clears the DCDC calibration enable in R2C5. The disable
// path below clears only the R006 bit.
void PAN312x_DCDC_Enable(void) {
  PAN312xXdata_Modify(XDATA_ADDR_R006, 0, R006_EN_DCDC_Msk);
  PAN312xProp_Modify(PROPERTY_ADDR_R2C5, PROPERTY_MSK_R2C5_DCDC_CAL_EN, 0);
}

void PAN312x_DCDC_Disable(void) {
  PAN312xXdata_Modify(XDATA_ADDR_R006, R006_EN_DCDC_Msk, 0);
}

// Pins other than GPIO1 and GPIO9 are ignored.
void PAN312x_TCXO_ControlByGpio(uint16_t GpioPin, uint8_t PinState) {
  if (GpioPin == PAN312X_TCXO_GPIO_PIN_9) {
    // Direct registers: works before the command firmware runs.
    PAN312x_Iomux_Gpio_BySpi(IOMUX_GPIO9_AS_GPIO);
    PAN312x_Set_Gpio_Mode_BySpi(GpioPin, GPIO_OUTPUT_MODE);
    PAN312x_Gpio_Write_Pin_BySpi(GpioPin, PinState);
  } else if (GpioPin == PAN312X_TCXO_GPIO_PIN_1) {
    // GPIO1 lives above the direct page, so it needs the command firmware.
    PAN312x_Iomux_Gpio(IOMUX_GPIO1_AS_GPIO);
    PAN312x_Set_Gpio_Mode(GpioPin, GPIO_OUTPUT_MODE);
    PAN312x_Gpio_Write_Pin(GpioPin, PinState);
  }
}

// Selects the default page again afterwards, so later plain register accesses do not land on the
// system page.
static void pan312x_sys_page_modify(uint8_t reg, uint8_t clearMask, uint8_t setBits) {
  PAN312xReg_SelectPage(R005_PAGE_SYS);
  PAN312xReg_Modify(reg, clearMask, setBits);
  PAN312xReg_SelectPage(R005_PAGE_DEFAULT);
}

void PAN312x_ClkRcl_Enable(void) {
  pan312x_sys_page_modify(PAN312X_REG_R00E, 0, R00E_EN_RCL_3V_Msk);
}

void PAN312x_ClkRcl_Disable(void) {
  pan312x_sys_page_modify(PAN312X_REG_R00E, R00E_EN_RCL_3V_Msk, 0);
}

// Clears the ENRCH select bit on the default page. On the system page it then raises the wake
// trigger together with wake enable for PAN312X_WAKEUP_PULSE_10US and drops only the trigger. A
// failed R007 read skips the pulse, but the default page is still restored.
void PAN312x_WakeUp_BySpi(void) {
  PAN312xReg_Modify(PAN312X_REG_R004, R004_REG_ENRCH_SEL_Msk, 0);
  PAN312xReg_SelectPage(R005_PAGE_SYS);
  const int v = PAN312xReg_ReadB1(PAN312X_REG_R007);
  if (v >= 0) {
    const uint8_t t = (uint8_t)(v | R007_SPI_WKEN_Msk | R007_SPI_WKTRIG_Msk);
    (void)PAN312xReg_WriteB1(PAN312X_REG_R007, t);
    delay10us(PAN312X_WAKEUP_PULSE_10US);
    (void)PAN312xReg_WriteB1(PAN312X_REG_R007, (uint8_t)(t & ~R007_SPI_WKTRIG_Msk));
  }
  PAN312xReg_SelectPage(R005_PAGE_DEFAULT);
}

// A set-then-clear pulse of the modem soft-reset bit in R100.
void PAN312x_Reset_Modem(void) {
  (void)PAN312x_SetXdata(XDATA_ADDR_R100, R100_REG_SOFT_RST_Msk);
  (void)PAN312x_SetXdata(XDATA_ADDR_R100, 0);
}

void PAN312x_SoftReset(void) {
  // A pulse: assert the logic reset, then release it again.
  PAN312xReg_SelectPage(R005_PAGE_SYS);
  // Both writes start from the one value read, so only NRST_L changes; a failed read skips the
  // pulse.
  const int v = PAN312xReg_ReadB1(PAN312X_REG_R004);
  if (v >= 0) {
    (void)PAN312xReg_WriteB1(PAN312X_REG_R004, (uint8_t)(v & ~R004_REG_NRST_L_Msk));
    (void)PAN312xReg_WriteB1(PAN312X_REG_R004, (uint8_t)(v | R004_REG_NRST_L_Msk));
  }
  PAN312xReg_SelectPage(R005_PAGE_DEFAULT);
}

// R00E is written whole, so besides the 3-wire enable it sets the RCL clock bit and clears every
// other bit.
void PAN312x_SPI3wire_Enable(void) {
  PAN312xReg_SelectPage(R005_PAGE_SYS);
  (void)PAN312xReg_WriteB1(PAN312X_REG_R00E, PAN312X_SPI3WIRE_R00E);
  PAN312xReg_SelectPage(R005_PAGE_DEFAULT);
}

// The field is cleared first and TrimCode is shifted into it; the other bits of R2C7 stay as they
// are.
void PAN312x_Set_XthCapTrim(uint8_t TrimCode) {
  PAN312xProp_Modify(PROPERTY_ADDR_R2C7, PROPERTY_MSK_R2C7_XTH_CAP_TRIM,
                     (uint8_t)(TrimCode << PROPERTY_POS_R2C7_XTH_CAP_TRIM));
}

// Sets R02F_WUT_EN in R02F, and the disable below clears it; no other bit of R02F is touched.
void PAN312x_WutEnable(void) {
  PAN312xXdata_Modify(XDATA_ADDR_R02F, 0, R02F_WUT_EN_Msk);
}
void PAN312x_WutDisable(void) {
  PAN312xXdata_Modify(XDATA_ADDR_R02F, R02F_WUT_EN_Msk, 0);
}
