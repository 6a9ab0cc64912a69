/*
 * Moves the radio chip between its operating states and drives its interrupt, FIFO, GPIO and
 * direct-data features through short command frames and property, xdata and register accesses.
 * State changes build a frame of an opcode plus little-endian arguments. Most frames go through
 * pan312x_command, but a frame that puts the chip to sleep goes through the raw write, since the
 * chip cannot answer afterwards. The antenna switch pins are driven to TX before transmit-type
 * commands and released before sleep. Interrupt status is four bytes packed into one 32-bit word,
 * which also carries the firmware state and feeds the clear command. GPIO helpers split a 16-bit
 * pin set into a low byte handled through properties and a high byte handled through xdata, or
 * through the system register page in the BySpi variants, which always restore the default page.
 */
#include "pan312x_states.h"

#include "pan312x_frequency.h"
#include "pan312x_port.h"
#include "pan312x_power.h"
#include "pan312x_rate.h"
#include "pan312x_regs.h"
#include "pan312x_transport.h"

// pan312x_flush sets these bits and then clears them again, leaving the other bits of the FIFO
// register as they were read.
static constexpr uint8_t PAN312X_FIFO_CLEAR_BITS = 0x05;  // read and write address clear
// Values for the R16B FIFO mode field, written by PAN312x_MergeRxFifoAsTxFifo and
// PAN312x_MergeTxFifoAsRxFifo.
static constexpr uint8_t PAN312X_FIFO_MODE_MERGE_RX_AS_TX = 1;
static constexpr uint8_t PAN312X_FIFO_MODE_MERGE_TX_AS_RX = 2;
// PAN312x_GetLqi keeps only the low 12 bits of the two-byte noise-power property.
static constexpr uint16_t PAN312X_NOISE_PWR_MSK = 0x0FFF;
// Field value for the GPIO3 mux15 select in xdata R00E, used by PAN312x_IomuxGpio3Rcl.
static constexpr uint8_t PAN312X_GPIO3_MUX15_RCL = 2;

// Direct RX register set-up for the sensitivity test.
static constexpr uint8_t PAN312X_DIRECT_RX_R30B = 0xCF;
static constexpr uint8_t PAN312X_DIRECT_RX_R30C = 0x6B;
static constexpr uint8_t PAN312X_DIRECT_RX_R30E = 0x50;
static constexpr uint8_t PAN312X_DIRECT_RX_R318 = 0xA7;

// Packs the four status bytes little-endian, with STATUS0 in bits 0-7 and STATUS3 in bits 24-31.
// For example, STATUS1 = 0x02 with the others zero gives 0x00000200. The same layout is used to
// extract the chip state and to build clear masks.
uint32_t PAN312x_IrqsWord(const PAN312xIrqs* pIrqStatus) {
  return (uint32_t)pIrqStatus->IRQ_STATUS0 | ((uint32_t)pIrqStatus->IRQ_STATUS1 << 8) |
         ((uint32_t)pIrqStatus->IRQ_STATUS2 << 16) | ((uint32_t)pIrqStatus->IRQ_STATUS3 << 24);
}

// ---- states ------------------------------------------------------------------------------

static int pan312x_command(const uint8_t* frame, int len) {
  // A write of the full frame length maps to PAN312x_OK. Any other transport result, whether a
  // short count or an error code, is returned unchanged.
  int r = __PAN312xCmd_Write(frame, len);
  return r == len ? PAN312x_OK : r;
}

int PAN312x_Enter_Ready(void) {
#if !PAN312X_TRX_SWITCH_OFF_DRIVES_PINS
  PAN312x_TRxSwitchOff();
#endif
  // A single opcode with no arguments.
  static const uint8_t kFrame[] = {COMMAND_GO_READY};
  return pan312x_command(kFrame, sizeof(kFrame));
}

// Frame layout is opcode, channel low byte, channel high byte, condition, length low byte, then
// length high bits. Length bits above PAN312X_START_LEN_HIGH_MSK are dropped. For example, channel
// 0x0102 and len 0x012C give 0x02, 0x01, condition, 0x2C and 0x01 masked.
static int pan312x_start(uint8_t opcode, uint16_t channel, uint8_t condition, uint16_t len) {
  const uint8_t frame[PAN312X_START_FRAME_LEN] = {
      opcode,    (uint8_t)channel, (uint8_t)(channel >> 8),
      condition, (uint8_t)len,     (uint8_t)((len >> 8) & PAN312X_START_LEN_HIGH_MSK)};
  return pan312x_command(frame, sizeof(frame));
}

// Unlike PAN312x_Tx_Ack, this does not touch the antenna switch.
int PAN312x_Enter_Tx(uint16_t channel, uint8_t condition, uint16_t tx_len) {
  return pan312x_start(COMMAND_START_TX, channel, condition, tx_len);
}

// Shares the start frame with TX; only the opcode differs.
int PAN312x_Enter_Rx(uint16_t channel, uint8_t condition, uint16_t rx_len) {
  return pan312x_start(COMMAND_START_RX, channel, condition, rx_len);
}

int PAN312x_Enter_Sleep(PAN312xSleepMode sleep_mode, PAN312xWakeUpState wake_up_state) {
  PAN312x_TRxSwitchOff();
  // Any mode other than DEEP_SLEEP_MODE leaves the deep bit clear, and wake-up state bits outside
  // PAN312X_WAKE_UP_STATE_MSK are dropped.
  const uint8_t frame[2] = {
      COMMAND_GO_SLEEP,
      (uint8_t)((sleep_mode == DEEP_SLEEP_MODE ? PAN312X_SLEEP_MODE_DEEP_BIT : 0) |
                (wake_up_state & PAN312X_WAKE_UP_STATE_MSK))};
  // An asleep chip gives no CTS.
  int r = PAN312xRaw_Write(frame, sizeof(frame));
  return r == (int)sizeof(frame) ? PAN312x_OK : r;
}

int PAN312x_Enter_DutyCycle(uint8_t sleep_now) {
  // A nonzero sleep_now sends the sleep-now flag by raw write, because the chip sleeps at once. A
  // zero value sends flag 0 through the normal command path.
  if (sleep_now != 0) {
    const uint8_t frame[2] = {COMMAND_DUTY_CYCLE, PAN312X_DUTY_CYCLE_SLEEP_NOW};
    int r = PAN312xRaw_Write(frame, sizeof(frame));
    return r == (int)sizeof(frame) ? PAN312x_OK : r;
  }
  const uint8_t frame[2] = {COMMAND_DUTY_CYCLE, 0};
  return pan312x_command(frame, sizeof(frame));
}

int PAN312x_Exit_DutyCycle(uint32_t timeout) {
  (void)timeout;
  // Reports success without sending anything to the chip.
  return PAN312x_OK;
}

int PAN312x_Tx_Ack(void) {
  // The switch is set to TX before the command, so the acknowledgement goes out on the TX path.
  PAN312x_TxSwitchOn();
  static const uint8_t kFrame[] = {COMMAND_TX_ACK};
  return pan312x_command(kFrame, sizeof(kFrame));
}

void PAN312x_Enter_Carrier(uint32_t Frequency, uint32_t FrequencyStep, uint16_t ChannelNumber,
                           PAN312xPowerSelect PowerSelect, PAN312xPowerdBm PowerdBm) {
  // No carrier on a frequency the synthesizer cannot be set to.
  if (PAN312x_Get_FrequencyAfeSegment(Frequency + FrequencyStep * ChannelNumber) ==
      PAN312X_AFE_SEGMENT_NONE) {
    return;
  }
  (void)PAN312x_Enter_Ready();
  (void)PAN312x_SetXdata(XDATA_ADDR_R003, R003_FSM_CTRL_TX);
  PAN312x_Set_Frequency(Frequency, FrequencyStep, ChannelNumber);
  // Power takes the same three frequency arguments, so it is chosen for the same channel just
  // tuned.
  PAN312x_Set_Power(Frequency, FrequencyStep, ChannelNumber, PowerSelect, PowerdBm);
  // Modify takes a clear mask then a set mask, so these two calls set the TX config-mode bit and
  // the TX-FIFO-full bit.
  PAN312xProp_Modify(PROPERTY_ADDR_R153, 0, PROPERTY_MSK_R153_REG_TX_CFG_MODE);
  PAN312xProp_Modify(PROPERTY_ADDR_R1A4, 0, PROPERTY_MSK_R1A4_REG_TX_FIFO_FULL);
  // The antenna goes to TX only after all chip settings are in place.
  PAN312x_TxSwitchOn();
}

uint8_t PAN312x_Get_ChipState(void) {
  PAN312xIrqs s;
  (void)PAN312x_Irq_Get_Status(&s);
  // If the status read fails, the word is all zero, so the state reads as 0.
  return (uint8_t)((PAN312x_IrqsWord(&s) >> PAN312X_FW_STATE_SHIFT) & PAN312X_FW_STATE_MSK);
}

// ---- interrupt status ----------------------------------------------------------------------

int PAN312x_Irq_Get_Status(PAN312xIrqs* pIrqStatus) {
  static const uint8_t kFrame[] = {COMMAND_GET_STATUS};
  uint8_t b[PAN312X_STATUS_LEN] = {0, 0, 0, 0};
  // Reads exactly PAN312X_STATUS_LEN bytes, which is the size of b.
  int r = __PAN312xCmd_WriteRead(kFrame, sizeof(kFrame), b, PAN312X_STATUS_LEN);
  // A failed read reports no events rather than whatever was on the line.
  if (r != PAN312X_STATUS_LEN) {
    b[0] = b[1] = b[2] = b[3] = 0;
  }
  pIrqStatus->IRQ_STATUS0 = b[0];
  pIrqStatus->IRQ_STATUS1 = b[1];
  pIrqStatus->IRQ_STATUS2 = b[2];
  pIrqStatus->IRQ_STATUS3 = b[3];
  // *pIrqStatus is written on every path; only a full read returns PAN312x_OK.
  return r == PAN312X_STATUS_LEN ? PAN312x_OK : r;
}

static int pan312x_clear_status(uint32_t mask) {
  // The mask is sent in the same little-endian byte order as PAN312x_IrqsWord, so a packed status
  // word maps straight onto the clear frame.
  const uint8_t frame[5] = {COMMAND_CLEAR_STATUS, (uint8_t)mask, (uint8_t)(mask >> 8),
                            (uint8_t)(mask >> 16), (uint8_t)(mask >> 24)};
  return pan312x_command(frame, sizeof(frame));
}

int PAN312x_Irq_Clear_AllStatus(void) {
  // These clear helpers each send one fixed mask; the next one takes its mask from a status value.
  return pan312x_clear_status(PAN312X_IRQ_CLEAR_ALL);
}
int PAN312x_Irq_Clear_RxDone_Status(void) {
  return pan312x_clear_status(PAN312X_IRQ_CLEAR_RX_DONE);
}
int PAN312x_Irq_Clear_RxCrcError_Status(void) {
  return pan312x_clear_status(PAN312X_IRQ_CLEAR_RX_CRC_ERROR);
}
int PAN312x_Irq_Clear_RxFifo_Status(void) {
  return pan312x_clear_status(PAN312X_IRQ_CLEAR_RX_FIFO);
}
int PAN312x_Irq_Clear_Status(PAN312xIrqs pIrqStatus) {
  // Bits outside PAN312X_IRQ_CLEAR_MSK are never sent, so a status read by PAN312x_Irq_Get_Status
  // can be passed back to clear what it reported.
  return pan312x_clear_status(PAN312x_IrqsWord(&pIrqStatus) & PAN312X_IRQ_CLEAR_MSK);
}
int PAN312x_Irq_Clear_TxFifo_Status(PAN312xIrqs pIrqStatus) {
  // Behaves the same as PAN312x_Irq_Clear_Status; no TX-specific mask is applied.
  return PAN312x_Irq_Clear_Status(pIrqStatus);
}

void PAN312x_GpioIrq_Config(PAN312xIrqList xIrq, SFunctionalState xNewState) {
  // Read-modify-write of the three-byte enable property. A negative read aborts without writing.
  const int old = PAN312x_Get_PropertyB3(PROPERTY_ADDR_IRQ_ENABLE);
  if (old < 0) {
    return;
  }
  // For example, old 0x000011 with xIrq 0x000100 enabled gives 0x000111, and disabling 0x000010
  // gives 0x000001.
  const uint32_t now =
      xNewState != S_DISABLE ? ((uint32_t)old | xIrq) : ((uint32_t)old & ~(uint32_t)xIrq);
  // The property is written only when the result differs, so repeated calls cost one read.
  if (now != (uint32_t)old) {
    (void)PAN312x_Set_PropertyB3(PROPERTY_ADDR_IRQ_ENABLE, now);
  }
}

uint32_t PAN312x_Get_GpioIrq_EnableStatus(void) {
  const int v = PAN312x_Get_PropertyB3(PROPERTY_ADDR_IRQ_ENABLE);
  // A failed read reports 0, which is the same as every interrupt disabled.
  return v < 0 ? 0 : (uint32_t)v;
}

void PAN312x_GpioIrq_EnableStatus(uint32_t status) {
  (void)PAN312x_Set_PropertyB3(PROPERTY_ADDR_IRQ_ENABLE, status);
}

void DIO8_EnableInterrupt(void) {
  // These three act on the host's DIO8 line through the port layer, not on the radio's registers.
  PAN312x_DIO8_INTENABLE();
}
void DIO8_DisableInterrupt(void) {
  PAN312x_DIO8_INTDISABLE();
}
bool DIO8_GetState(void) {
  return PAN312x_DIO8_GetState();
}

// ---- receive data and signal strength ------------------------------------------------------

uint16_t PAN312x_Get_RxLengthInFifo(void) {
  // Two-byte property; negative values are read errors.
  const int v = PAN312x_Get_PropertyB2(PROPERTY_ADDR_RX_LENGTH_IN_FIFO);
  return v < 0 ? 0 : (uint16_t)v;  // a failed read means nothing to fetch
}

// Rate correction of the RSSI reading, dB: per rate B code, and for the
// 40 kbit/s rate A code.
static const uint8_t s_rssiRateBFix[PAN312X_RATE_B_COUNT] = {5, 0, 3, 5, 0, 5, 0, 5, 0, 0, 0};
// Compared against the 16-bit rate A code assembled from R188 and R187.
static constexpr uint16_t PAN312X_RSSI_RATE_A_40K = 400;
static constexpr uint8_t PAN312X_RSSI_RATE_A_40K_FIX = 3;

static int pan312x_rssi_rate_correction(void) {
  const uint8_t r186 = (uint8_t)PAN312x_Get_PropertyB1(PROPERTY_ADDR_R186);
  // The AB select bit decides whether rate B or rate A is in use. A B code beyond the table, or
  // any A code other than 400, gets no correction.
  if (r186 & PROPERTY_MSK_R186_REG_SYMB_AB_SEL) {
    const uint8_t b =
        (uint8_t)((r186 & PROPERTY_MSK_R186_REG_SYMBRATE_B) >> PROPERTY_POS_R186_REG_SYMBRATE_B);
    return b < PAN312X_RATE_B_COUNT ? s_rssiRateBFix[b] : 0;
  }
  const uint8_t lo = (uint8_t)PAN312x_Get_PropertyB1(PROPERTY_ADDR_R187);
  const uint8_t hi = (uint8_t)PAN312x_Get_PropertyB1(PROPERTY_ADDR_R188);
  // For example, hi = 0x01 and lo = 0x90 give 0x190 = 400, which yields a correction of 3.
  const uint16_t a = (uint16_t)(((hi & PROPERTY_MSK_R188_REG_SYMBRATE_A_H) << 8) | lo);
  return a == PAN312X_RSSI_RATE_A_40K ? PAN312X_RSSI_RATE_A_40K_FIX : 0;
}

// Band correction by LO divider code and VCO sub-band, dB.
typedef struct {
  // lo and subband must both match the fields read in PAN312x_GetRSSI for delta to apply.
  uint8_t lo;
  uint8_t subband;
  int8_t delta;
} pan312xRssiBandFix_ts;

// Only the first matching entry is applied. Combinations not listed get no band correction.
static const pan312xRssiBandFix_ts s_rssiBandFix[] = {
    {1, 3, -3}, {1, 4, -5}, {1, 5, +1}, {0, 4, -7}, {0, 5, -7},
};

int PAN312x_GetRSSI(void) {
  const int c = pan312x_rssi_rate_correction();
  uint16_t fwid = 0;
  (void)PAN312x_Get_FwId(&fwid);
  // The RSSI source depends on the firmware ID; a failed ID read leaves fwid at 0.
  const uint8_t v = fwid == FIRMWARE_ID
                        ? (uint8_t)PAN312x_Get_PropertyB1(PROPERTY_ADDR_R1BD)
                        : (uint8_t)PAN312x_Get_PropertyB1(PROPERTY_ADDR_RSSI_RBW_HOLD);
  // v is a negative dBm value in two's complement.
  int r = (v > INT8_MAX ? 256 - v : v) - c;
  const uint8_t r1b3 = (uint8_t)PAN312x_Get_PropertyB1(PROPERTY_ADDR_R1B3);
  const uint8_t r2d2 = (uint8_t)PAN312x_Get_PropertyB1(PROPERTY_ADDR_R2D2);
  const uint8_t lo =
      (uint8_t)((r1b3 & PROPERTY_MSK_R1B3_LO_MUX_SEL) >> PROPERTY_POS_R1B3_LO_MUX_SEL);
  const uint8_t s =
      (uint8_t)((r2d2 & PROPERTY_MSK_R2D2_PLL_VCO_FCSEL) >> PROPERTY_POS_R2D2_PLL_VCO_FCSEL);
  for (const pan312xRssiBandFix_ts& f : s_rssiBandFix) {
    if (f.lo == lo && f.subband == s) {
      r += f.delta;
      break;
    }
  }
  return r;
}

int PAN312x_GetChannelCheckRssi(void) {
  const uint8_t v = (uint8_t)PAN312x_Get_PropertyB1(PROPERTY_ADDR_R1BF);
  // Same magnitude conversion as PAN312x_GetRSSI but with no rate or band correction. For example,
  // 0xC4 gives 60.
  return v > INT8_MAX ? 256 - v : v;
}

int PAN312x_GetLqi(void) {
  return PAN312x_Get_PropertyB2(PROPERTY_ADDR_NOISE_PWR) & PAN312X_NOISE_PWR_MSK;
}

static void pan312x_flush(uint16_t addr) {
  uint8_t old;
  // If the read fails, nothing is written. Otherwise the clear bits are set then cleared from the
  // value read.
  if (PAN312xProp_Read(addr, &old)) {
    PAN312xProp_Write(addr, (uint8_t)(old | PAN312X_FIFO_CLEAR_BITS));
    PAN312xProp_Write(addr, (uint8_t)(old & ~PAN312X_FIFO_CLEAR_BITS));
  }
}

void PAN312x_Flush_TxFifo(void) {
  // R1C0 serves the TX FIFO and R1C1 the RX FIFO.
  pan312x_flush(PROPERTY_ADDR_R1C0);
}
void PAN312x_Flush_RxFifo(void) {
  pan312x_flush(PROPERTY_ADDR_R1C1);
}
void PAN312x_FlushTxFifoRxFifo(void) {
  PAN312x_Flush_TxFifo();
  PAN312x_Flush_RxFifo();
}
void PAN312x_MergeRxFifoAsTxFifo(void) {
  // Only the FIFO mode field of R16B changes; the rest of the register is kept.
  PAN312xProp_SetField(PROPERTY_ADDR_R16B, PROPERTY_MSK_R16B_FIFO_MODE, PROPERTY_POS_R16B_FIFO_MODE,
                       PAN312X_FIFO_MODE_MERGE_RX_AS_TX);
}
void PAN312x_MergeTxFifoAsRxFifo(void) {
  PAN312xProp_SetField(PROPERTY_ADDR_R16B, PROPERTY_MSK_R16B_FIFO_MODE, PROPERTY_POS_R16B_FIFO_MODE,
                       PAN312X_FIFO_MODE_MERGE_TX_AS_RX);
}

// ---- chip GPIO ---------------------------------------------------------------------------

static uint8_t pan312x_iomux_mask(uint32_t sel) {
  // An IomuxGpio word packs the register address under PAN312X_IOMUX_ADDR_MSK, a bit mask and a
  // function value at their shifts. Each extractor keeps 8 bits.
  return (uint8_t)(sel >> PAN312X_IOMUX_MASK_SHIFT);
}
static uint8_t pan312x_iomux_func(uint32_t sel) {
  return (uint8_t)(sel >> PAN312X_IOMUX_FUNC_SHIFT);
}

void PAN312x_Iomux_Gpio(uint32_t IomuxGpio) {
  // Clears the mask bits in the xdata multiplexer register and sets the function bits.
  PAN312xXdata_Modify((uint16_t)(IomuxGpio & PAN312X_IOMUX_ADDR_MSK), pan312x_iomux_mask(IomuxGpio),
                      pan312x_iomux_func(IomuxGpio));
}

void PAN312x_Iomux_Gpio_BySpi(uint32_t IomuxGpio) {
  const uint32_t addr = IomuxGpio & PAN312X_IOMUX_ADDR_MSK;
  // Only multiplexers on the direct page; others would alias a wrong register.
  if (addr >= PAN312X_DIRECT_REG_COUNT) {
    return;
  }
  // The system page is selected only for this write and the default page is restored, so later
  // register calls see the expected page.
  PAN312xReg_SelectPage(R005_PAGE_SYS);
  PAN312xReg_Modify((uint8_t)addr, pan312x_iomux_mask(IomuxGpio), pan312x_iomux_func(IomuxGpio));
  PAN312xReg_SelectPage(R005_PAGE_DEFAULT);
}

void PAN312x_Set_Gpio_Mode(uint16_t GpioPin, uint8_t Mode) {
  const uint8_t low = (uint8_t)GpioPin;
  const uint8_t high = (uint8_t)(GpioPin >> 8);
  // Modes other than input and output are ignored, and a call can configure low-byte and high-byte
  // pins together.
  if (Mode != GPIO_INPUT_MODE && Mode != GPIO_OUTPUT_MODE) {
    return;
  }
  if (low != 0) {
    // For the low byte, input clears the output-enable bits (pins shifted by
    // PAN312X_R1B0_OE_SHIFT) and sets the pin bits, while output only sets the output-enable bits.
    const uint8_t oe = (uint8_t)(low << PAN312X_R1B0_OE_SHIFT);
    if (Mode == GPIO_INPUT_MODE) {
      PAN312xProp_Modify(PROPERTY_ADDR_R1B0, oe, low);
    } else {
      PAN312xProp_Modify(PROPERTY_ADDR_R1B0, 0, oe);
    }
  }
  if (high != 0) {
    // For the high byte, input clears the pins in R019 and sets them in R018, while output only
    // sets them in R019.
    if (Mode == GPIO_INPUT_MODE) {
      PAN312xXdata_Modify(XDATA_ADDR_R019, high, 0);
      PAN312xXdata_Modify(XDATA_ADDR_R018, 0, high);
    } else {
      PAN312xXdata_Modify(XDATA_ADDR_R019, 0, high);
    }
  }
}

void PAN312x_Set_Gpio_Mode_BySpi(uint16_t GpioPin, uint8_t Mode) {
  const uint8_t high = (uint8_t)(GpioPin >> 8);
  // Only high-byte pins can be reached this way; the low byte of GpioPin is ignored.
  if (high == 0 || (Mode != GPIO_INPUT_MODE && Mode != GPIO_OUTPUT_MODE)) {
    return;
  }
  PAN312xReg_SelectPage(R005_PAGE_SYS);
  if (Mode == GPIO_INPUT_MODE) {
    PAN312xReg_Modify(PAN312X_REG_R019, high, 0);
    PAN312xReg_Modify(PAN312X_REG_R018, 0, high);
  } else {
    PAN312xReg_Modify(PAN312X_REG_R019, 0, high);
  }
  PAN312xReg_SelectPage(R005_PAGE_DEFAULT);
}

// Level change for a pin set: 0 clears, 1 sets, anything else keeps.
static uint8_t pan312x_pin_clear(uint8_t pins, uint8_t state) {
  // For example, state 2 gives zero for both masks, so the Modify calls leave the level unchanged.
  return state == 0 ? pins : 0;
}
static uint8_t pan312x_pin_set(uint8_t pins, uint8_t state) {
  return state == 1 ? pins : 0;
}

void PAN312x_Gpio_Write_Pin(uint16_t GpioPin, uint8_t PinState) {
  const uint8_t low = (uint8_t)GpioPin;
  const uint8_t high = (uint8_t)(GpioPin >> 8);
  // Low-byte pin levels live in property R1B2 and high-byte levels in xdata R017.
  if (low != 0) {
    PAN312xProp_Modify(PROPERTY_ADDR_R1B2, pan312x_pin_clear(low, PinState),
                       pan312x_pin_set(low, PinState));
  }
  if (high != 0) {
    PAN312xXdata_Modify(XDATA_ADDR_R017, pan312x_pin_clear(high, PinState),
                        pan312x_pin_set(high, PinState));
  }
}

void PAN312x_Gpio_Write_Pin_BySpi(uint16_t GpioPin, uint8_t PinState) {
  const uint8_t high = (uint8_t)(GpioPin >> 8);
  if (high == 0) {
    return;
  }
  PAN312xReg_SelectPage(R005_PAGE_SYS);
  // Same level rule as PAN312x_Gpio_Write_Pin, applied to system-page register R017.
  PAN312xReg_Modify(PAN312X_REG_R017, pan312x_pin_clear(high, PinState),
                    pan312x_pin_set(high, PinState));
  PAN312xReg_SelectPage(R005_PAGE_DEFAULT);
}

void PAN312x_TRxSwitchGpioInit(void) {
  // GPIO0 and GPIO10 are muxed to plain GPIO before both antenna pins are made outputs. This must
  // run before the switch functions for them to take effect.
  PAN312x_Iomux_Gpio(IOMUX_GPIO0_AS_GPIO);
  PAN312x_Iomux_Gpio(IOMUX_GPIO10_AS_GPIO);
  PAN312x_Set_Gpio_Mode(PAN312X_ANT_SW_TX_PIN | PAN312X_ANT_SW_RX_PIN, GPIO_OUTPUT_MODE);
}

void PAN312x_TxSwitchOn(void) {
  // Each of these two writes one pin high and the other low, so both pins are never high together.
  PAN312x_Gpio_Write_Pin(PAN312X_ANT_SW_TX_PIN, 1);
  PAN312x_Gpio_Write_Pin(PAN312X_ANT_SW_RX_PIN, 0);
}

void PAN312x_RxSwitchOn(void) {
  PAN312x_Gpio_Write_Pin(PAN312X_ANT_SW_TX_PIN, 0);
  PAN312x_Gpio_Write_Pin(PAN312X_ANT_SW_RX_PIN, 1);
}

void PAN312x_TRxSwitchOff(void) {
#if PAN312X_TRX_SWITCH_OFF_DRIVES_PINS
  PAN312x_Gpio_Write_Pin(PAN312X_ANT_SW_TX_PIN, 0);
  PAN312x_Gpio_Write_Pin(PAN312X_ANT_SW_RX_PIN, 0);
#endif
}

void PAN312x_GpioOutputOclk(uint32_t IomuxGpio, PAN312xGpioOutputClk ClkFrequency) {
  uint8_t r150, r14d;
  // Both registers must read back before either is written. The pin is muxed regardless.
  if (PAN312xProp_Read(PROPERTY_ADDR_R150, &r150) && PAN312xProp_Read(PROPERTY_ADDR_R14D, &r14d)) {
    r150 = (uint8_t)(r150 | PROPERTY_MSK_R150_OCLK_EN | PROPERTY_MSK_R150_OCLK_SRC_SEL);
    // Codes up to GPIO_OUTPUT_CLK_2Mhz go into the divider field with the 500 kHz select cleared.
    // GPIO_OUTPUT_CLK_500Khz sets that select and keeps the divider. Any other code only enables
    // the clock and sets its source.
    if (ClkFrequency <= GPIO_OUTPUT_CLK_2Mhz) {
      r150 = (uint8_t)((r150 & ~PROPERTY_MSK_R150_OCLK_DIV_SEL) |
                       (ClkFrequency << PROPERTY_POS_R150_OCLK_DIV_SEL));
      r14d = (uint8_t)(r14d & ~PROPERTY_MSK_R14D_OCLK_500K_SEL);
    } else if (ClkFrequency == GPIO_OUTPUT_CLK_500Khz) {
      r14d = (uint8_t)(r14d | PROPERTY_MSK_R14D_OCLK_500K_SEL);
    }
    PAN312xProp_Write(PROPERTY_ADDR_R14D, r14d);
    PAN312xProp_Write(PROPERTY_ADDR_R150, r150);
  }
  PAN312x_Iomux_Gpio(IomuxGpio);
}

void PAN312x_IomuxGpio3Rcl(void) {
  // The GPIO3 mux15 field must select RCL before GPIO3 is muxed to that function.
  PAN312xXdata_Modify(XDATA_ADDR_R00E, R00E_GPIO3_MUX15_SEL_Msk,
                      (uint8_t)(PAN312X_GPIO3_MUX15_RCL << R00E_GPIO3_MUX15_SEL_Pos));
  PAN312x_Iomux_Gpio(IOMUX_GPIO3_AS_BOD_LVR_RCL_XTL);
}

// ---- direct data modes -------------------------------------------------------------------

void PAN312x_GPIO_Direct_Rx_Enable(void) {
  // Modify clears the first mask then sets the second, so the paired functions set or clear one
  // R107 bit each.
  PAN312xProp_Modify(PROPERTY_ADDR_R107, 0, PROPERTY_MSK_R107_REG_DIRECT_RX_EN);
}
void PAN312x_GPIO_Direct_Rx_Disable(void) {
  PAN312xProp_Modify(PROPERTY_ADDR_R107, PROPERTY_MSK_R107_REG_DIRECT_RX_EN, 0);
}
void PAN312x_GPIO_Direct_Tx_Enable(void) {
  PAN312xProp_Modify(PROPERTY_ADDR_R107, 0, PROPERTY_MSK_R107_REG_DIRECT_TX_EN);
}
void PAN312x_GPIO_Direct_Tx_Disable(void) {
  PAN312xProp_Modify(PROPERTY_ADDR_R107, PROPERTY_MSK_R107_REG_DIRECT_TX_EN, 0);
}
void PAN312x_Gpio_Direct_Synchronous_Mode(void) {
  PAN312xProp_Modify(PROPERTY_ADDR_R107, 0, PROPERTY_MSK_R107_REG_DIRECT_MODE);
}
void PAN312x_Gpio_Direct_Asynchronous_Mode(void) {
  PAN312xProp_Modify(PROPERTY_ADDR_R107, PROPERTY_MSK_R107_REG_DIRECT_MODE, 0);
}
void PAN312x_Gpio_Direct_RxByPass_Enable(void) {
  PAN312xProp_Modify(PROPERTY_ADDR_R30E, 0, PROPERTY_MSK_R30E_DIRECT_BYPASS_MODE);
}
// Clears the bypass bit that PAN312x_Gpio_Direct_RxByPass_Enable sets.
void PAN312x_Gpio_Direct_RxByPass_Disnable(void) {
  PAN312xProp_Modify(PROPERTY_ADDR_R30E, PROPERTY_MSK_R30E_DIRECT_BYPASS_MODE, 0);
}
void PAN312x_GpioCmdTxEnable(void) {
  // GPIO command TX and RX modes are separate bits of R1A4.
  PAN312xProp_Modify(PROPERTY_ADDR_R1A4, 0, PROPERTY_MSK_R1A4_REG_GPIO_TX_MODE);
}
void PAN312x_GpioCmdTxDisable(void) {
  PAN312xProp_Modify(PROPERTY_ADDR_R1A4, PROPERTY_MSK_R1A4_REG_GPIO_TX_MODE, 0);
}
void PAN312x_GpioCmdRxEnable(void) {
  PAN312xProp_Modify(PROPERTY_ADDR_R1A4, 0, PROPERTY_MSK_R1A4_REG_GPIO_RX_MODE);
}
void PAN312x_GpioCmdRxDisable(void) {
  PAN312xProp_Modify(PROPERTY_ADDR_R1A4, PROPERTY_MSK_R1A4_REG_GPIO_RX_MODE, 0);
}

void PAN312x_Gpio_Direct_Rx_Regmap_Init(void) {
  // Writes four fixed bytes over the whole registers, not just fields.
  PAN312xProp_Write(PROPERTY_ADDR_R30B, PAN312X_DIRECT_RX_R30B);
  PAN312xProp_Write(PROPERTY_ADDR_R30C, PAN312X_DIRECT_RX_R30C);
  PAN312xProp_Write(PROPERTY_ADDR_R30E, PAN312X_DIRECT_RX_R30E);
  PAN312xProp_Write(PROPERTY_ADDR_R318, PAN312X_DIRECT_RX_R318);
}

void PAN312x_SynchoronousMode_GpioDirectRxInit(void) {
  // Direct RX is enabled, then the fixed register values are loaded, then the timing mode is
  // chosen.
  PAN312x_GPIO_Direct_Rx_Enable();
  PAN312x_Gpio_Direct_Rx_Regmap_Init();
  PAN312x_Gpio_Direct_Synchronous_Mode();
}

void PAN312x_AsynchoronousMode_GpioDirectRxInit(void) {
  PAN312x_GPIO_Direct_Rx_Enable();
  PAN312x_Gpio_Direct_Rx_Regmap_Init();
  PAN312x_Gpio_Direct_Asynchronous_Mode();
  // Only the asynchronous RX set-up also turns on the bypass.
  PAN312x_Gpio_Direct_RxByPass_Enable();
}

void PAN312x_SynchoronousMode_GpioDirectTxInit(void) {
  // TX direct modes load no fixed register values; they only enable TX and choose the mode.
  PAN312x_GPIO_Direct_Tx_Enable();
  PAN312x_Gpio_Direct_Synchronous_Mode();
}

void PAN312x_AsynchoronousMode_GpioDirectTxInit(void) {
  // The asynchronous counterpart clears the direct-mode bit instead of setting it.
  PAN312x_GPIO_Direct_Tx_Enable();
  PAN312x_Gpio_Direct_Asynchronous_Mode();
}
