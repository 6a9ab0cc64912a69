// PAN312x operating states, interrupt status, IRQ pin events, receive length
// and signal strength, FIFO flushing, and the chip's own GPIOs (pin
// multiplexing, antenna switch, clock output, direct data modes).
#pragma once

#include <stdint.h>

#include "pan312x_iomux.h"
#include "pan312x_power.h"
#include "pan312x_types.h"

// ---- interrupt status: four bytes as read, byte 0 first ----------------------

typedef struct {
  // Bit N of this byte is bit N of the status word, as the IRQ_STATUS_* values 0x1 to 0x80 show
  // (bitfields filled from the least significant bit); IRQ_RX_CRC_ERROR, for example, is bit 3,
  // 0x8.
  uint8_t IRQ_TX_DONE : 1;
  uint8_t IRQ_RX_DONE : 1;
  uint8_t IRQ_RX_COMPLETE : 1;
  uint8_t IRQ_RX_CRC_ERROR : 1;
  uint8_t IRQ_RX_TIMEOUT : 1;
  uint8_t IRQ_RX_NODEID_ERROR : 1;
  uint8_t IRQ_RX_LENGTH_DONE : 1;
  uint8_t IRQ_RX_NODEID_DONE : 1;
} PAN312xIrqStatus0Bits_ts;

// As byte 1 this covers word bits 8 to 15. The 3-bit IRQ_FW_STATE field takes 0x700, so it is read
// with PAN312X_FW_STATE_SHIFT and PAN312X_FW_STATE_MSK rather than tested as a flag. IRQ_WDT_OVF,
// at 0x8000, has no PAN312xIrqStatus name.
typedef struct {
  uint8_t IRQ_FW_STATE : 3;  // the command firmware's state, not an event
  uint8_t IRQ_RX_HEADER_CRC_DONE : 1;
  uint8_t IRQ_WAKEUP : 1;
  uint8_t IRQ_ACK_TIMEOUT : 1;
  uint8_t IRQ_ACK_ERROR : 1;
  uint8_t IRQ_WDT_OVF : 1;
} PAN312xIrqStatus1Bits_ts;

typedef struct {
  uint8_t IRQ_RX_RSSI_VALID : 1;
  // Bits 1 to 3 of byte 2 have no field here, yet PAN312xIrqStatus names bit 1 (0x20000) and bit 2
  // (0x40000), so those two are reachable only through the raw byte or the word.
  uint8_t : 3;
  uint8_t IRQ_TX_FIFO_TH : 1;
  uint8_t IRQ_RX_FIFO_TH : 1;
  uint8_t : 1;
  uint8_t IRQ_RX_RSSI_TIMEOUT : 1;
} PAN312xIrqStatus2Bits_ts;

typedef struct {
  // The low nibble of byte 3, word bits 24 to 27, has neither a field nor a PAN312xIrqStatus name.
  uint8_t : 4;
  uint8_t IRQ_RX_PREAMBLE_DONE : 1;
  uint8_t IRQ_RX_SYNCWORD_DONE : 1;
  uint8_t IRQ_RX_PREAMBLE_TIMEOUT : 1;
  uint8_t IRQ_RX_SYNCWORD_TIMEOUT : 1;
} PAN312xIrqStatus3Bits_ts;

// Each anonymous union lets a byte be taken whole, to build the word or to write it back, or field
// by field.
typedef struct {
  union {
    uint8_t IRQ_STATUS0;
    PAN312xIrqStatus0Bits_ts IRQ_STATUS0_F;
  };
  union {
    uint8_t IRQ_STATUS1;
    PAN312xIrqStatus1Bits_ts IRQ_STATUS1_F;
  };
  union {
    uint8_t IRQ_STATUS2;
    PAN312xIrqStatus2Bits_ts IRQ_STATUS2_F;
  };
  union {
    uint8_t IRQ_STATUS3;
    PAN312xIrqStatus3Bits_ts IRQ_STATUS3_F;
  };
} PAN312xIrqs;
// A padded union would misplace bytes when four raw bytes are read into this struct, so the layout
// is checked at compile time.
static_assert(sizeof(PAN312xIrqs) == 4, "status layout: four bytes as read");

// The status bytes as one little-endian word.
uint32_t PAN312x_IrqsWord(const PAN312xIrqs* pIrqStatus);

typedef enum : uint32_t {
  IRQ_STATUS_TX_DONE = 0x1,
  IRQ_STATUS_RX_DONE = 0x2,
  IRQ_STATUS_RX_COMPLETE = 0x4,
  IRQ_STATUS_CRC_ERROR = 0x8,
  IRQ_STATUS_RX_TIMEOUT = 0x10,
  IRQ_STATUS_NODEID_ERROR = 0x20,
  IRQ_STATUS_LENGTH_DONE = 0x40,
  IRQ_STATUS_NODEID_DONE = 0x80,
  // This is the three-bit state field, not an event: a word of 0x00000305 carries state (0x305 >>
  // 8) & 0x07 = 3 along with TX_DONE and RX_COMPLETE.
  IRQ_STATUS_FW_STATE = 0x700,
  IRQ_STATUS_HEADER_CRC_DONE = 0x800,
  IRQ_STATUS_WAKEUP = 0x1000,
  IRQ_STATUS_ACK_TIMEOUT = 0x2000,
  IRQ_STATUS_ACK_ERROR = 0x4000,
  IRQ_STATUS_RSSI_VALID = 0x10000,
  IRQ_STATUS_TX_FIFO_OFF = 0x20000,
  IRQ_STATUS_DUTYCYCLE_FLAG = 0x40000,
  IRQ_STATUS_TX_FIFO = 0x100000,
  IRQ_STATUS_RX_FIFO = 0x200000,
  IRQ_STATUS_RSSI_TIMEOUT = 0x800000,
  IRQ_STATUS_PREAMBLE_DONE = 0x10000000,
  IRQ_STATUS_SYNCWORD_DONE = 0x20000000,
  IRQ_STATUS_PREAMBLE_TIMEOUT = 0x40000000,
  IRQ_STATUS_SYNCWORD_TIMEOUT = 0x80000000,
} PAN312xIrqStatus;

static constexpr uint8_t PAN312X_FW_STATE_SHIFT = 8;
static constexpr uint8_t PAN312X_FW_STATE_MSK = 0x07;
// State bits and the duty-cycle flag are never written back as clear bits.
static constexpr uint32_t PAN312X_IRQ_CLEAR_MSK =
    ~(uint32_t)(IRQ_STATUS_FW_STATE | IRQ_STATUS_DUTYCYCLE_FLAG);
// CLEAR_ALL sets every bit, state positions included. The RX_DONE and CRC_ERROR sets each add the
// RX FIFO bit 0x200000, so one write covers both the event and the FIFO flag.
static constexpr uint32_t PAN312X_IRQ_CLEAR_ALL = 0xFFFFFFFFu;
static constexpr uint32_t PAN312X_IRQ_CLEAR_RX_DONE = IRQ_STATUS_RX_DONE | IRQ_STATUS_RX_FIFO;
static constexpr uint32_t PAN312X_IRQ_CLEAR_RX_CRC_ERROR =
    IRQ_STATUS_CRC_ERROR | IRQ_STATUS_RX_FIFO;
static constexpr uint32_t PAN312X_IRQ_CLEAR_RX_FIFO = IRQ_STATUS_RX_FIFO;

// Events that may drive the IRQ pin (IRQ_ENABLE, 3 bytes).
typedef enum : uint32_t {
  // This layout matches PAN312xIrqStatus only up to 0x4000 and is packed differently above it:
  // syncword timeout is 0x10000 here but 0x80000000 there, so a status word cannot serve as a
  // mask.
  IRQ_MASK_TX_DONE = 0x1,
  IRQ_MASK_RX_DONE = 0x2,
  IRQ_MASK_RX_COMPLETE = 0x4,
  IRQ_MASK_RX_CRC_ERROR = 0x8,
  IRQ_MASK_RX_TIMEOUT = 0x10,
  IRQ_MASK_RX_NODEID_ERROR = 0x20,
  IRQ_MASK_RX_LENGTH_DONE = 0x40,
  IRQ_MASK_RX_NODEID_DONE = 0x80,
  IRQ_MASK_RX_HEADER_CRC_DONE = 0x800,
  IRQ_MASK_WAKEUP = 0x1000,
  IRQ_MASK_ACK_TIMEOUT = 0x2000,
  IRQ_MASK_ACK_ERROR = 0x4000,
  IRQ_MASK_WDT_OVF = 0x8000,
  IRQ_MASK_RX_SYNCWORD_TIMEOUT = 0x10000,
  IRQ_MASK_TX_FIFO_TH = 0x20000,
  IRQ_MASK_RX_FIFO_TH = 0x40000,
  IRQ_MASK_RX_RSSI_VALID = 0x80000,
  IRQ_MASK_RX_PREAMBLE_DONE = 0x100000,
  IRQ_MASK_RX_SYNCWORD_DONE = 0x200000,
  IRQ_MASK_RX_PREAMBLE_TIMEOUT = 0x400000,
  IRQ_MASK_RX_RSSI_TIMEOUT = 0x800000,
  // 0xFFF8FF is all 24 bits except 0x700, the positions the status word gives to the firmware
  // state.
  ALL_IRQ = 0xFFF8FF,
} PAN312xIrqList;

// ---- states ----------------------------------------------------------------------

typedef enum : uint8_t {
  // The non-zero values are distinct bits, so they combine by OR, and each DISABLE name is zero.
  // Leaving a feature out therefore means disabled: delayed start with ack and timeout is 0x1 |
  // 0x4 | 0x10 = 0x15.
  START_COND_START_NOW = 0,
  START_COND_START_DELAYED = 1,
  START_COND_DISABLE_ACK = 0,
  START_COND_ENABLE_ACK = 4,
  START_COND_DISABLE_CHANNEL = 0,
  START_COND_ENABLE_CHANNEL = 8,
  START_COND_DISABLE_TIMEOUT = 0,
  START_COND_ENABLE_TIMEOUT = 0x10,
} PAN312xStartCond;

typedef enum : uint8_t { SLEEP_MODE = 0, DEEP_SLEEP_MODE = 1 } PAN312xSleepMode;

typedef enum : uint8_t {
  WAKE_UP_STATE_READY = 0,
  WAKE_UP_STATE_TX = 1,
  WAKE_UP_STATE_RX = 2,
} PAN312xWakeUpState;

typedef enum : uint8_t {
  GPIO_OUTPUT_CLK_16Mhz = 0,
  GPIO_OUTPUT_CLK_8Mhz = 1,
  GPIO_OUTPUT_CLK_4Mhz = 2,
  GPIO_OUTPUT_CLK_2Mhz = 3,
  GPIO_OUTPUT_CLK_500Khz = 4,
} PAN312xGpioOutputClk;

// ---- chip pins ---------------------------------------------------------------------

static constexpr uint16_t PAN312x_GPIO_PIN_0 = 0x0001;
// Pin masks do not follow pin order. The low byte holds pins 0, 1, 2 and 11 in bits 0 to 3, the
// high byte holds pins 3 to 10 in bits 8 to 15, and bits 4 to 7 are unused.
static constexpr uint16_t PAN312x_GPIO_PIN_1 = 0x0002;
static constexpr uint16_t PAN312x_GPIO_PIN_2 = 0x0004;
static constexpr uint16_t PAN312x_GPIO_PIN_11 = 0x0008;
static constexpr uint16_t PAN312x_GPIO_PIN_3 = 0x0100;
static constexpr uint16_t PAN312x_GPIO_PIN_4 = 0x0200;
static constexpr uint16_t PAN312x_GPIO_PIN_5 = 0x0400;
static constexpr uint16_t PAN312x_GPIO_PIN_6 = 0x0800;
static constexpr uint16_t PAN312x_GPIO_PIN_7 = 0x1000;
static constexpr uint16_t PAN312x_GPIO_PIN_8 = 0x2000;
static constexpr uint16_t PAN312x_GPIO_PIN_9 = 0x4000;
static constexpr uint16_t PAN312x_GPIO_PIN_10 = 0x8000;

// With PAN312X_R1B0_OE_SHIFT, a low-byte pin's output enable is its mask shifted left by four: pin
// 1 (0x02) has it at 0x20.
static constexpr uint8_t GPIO_OUTPUT_MODE = 0x01;
static constexpr uint8_t GPIO_INPUT_MODE = 0x02;

// R1B0: output enables of the low pins sit four bits above their input enables.
static constexpr uint8_t PAN312X_R1B0_OE_SHIFT = 4;

// Antenna switch: transmit = GPIO0 high, GPIO10 low; receive the reverse.
static constexpr uint16_t PAN312X_ANT_SW_TX_PIN = PAN312x_GPIO_PIN_0;
// The two switch pins sit in opposite halves of the pin mask, at 0x0001 and 0x8000.
static constexpr uint16_t PAN312X_ANT_SW_RX_PIN = PAN312x_GPIO_PIN_10;

// The image drives nothing on the way into ready or sleep; the object-module
// build turns both switch pins off instead (and only on the way into sleep).
#ifndef PAN312X_TRX_SWITCH_OFF_DRIVES_PINS
#define PAN312X_TRX_SWITCH_OFF_DRIVES_PINS 0
#endif

int PAN312x_Enter_Ready(void);
int PAN312x_Enter_Tx(uint16_t channel, uint8_t condition, uint16_t tx_len);
int PAN312x_Enter_Rx(uint16_t channel, uint8_t condition, uint16_t rx_len);
int PAN312x_Enter_Sleep(PAN312xSleepMode sleep_mode, PAN312xWakeUpState wake_up_state);
int PAN312x_Enter_DutyCycle(uint8_t sleep_now);
int PAN312x_Exit_DutyCycle(uint32_t timeout);
int PAN312x_Tx_Ack(void);
void PAN312x_Enter_Carrier(uint32_t Frequency, uint32_t FrequencyStep, uint16_t ChannelNumber,
                           PAN312xPowerSelect PowerSelect, PAN312xPowerdBm PowerdBm);
uint8_t PAN312x_Get_ChipState(void);

// Fills the four status bytes. PAN312x_IrqsWord turns them into the word that the IRQ_STATUS_* and
// PAN312X_IRQ_CLEAR_* masks use.
int PAN312x_Irq_Get_Status(PAN312xIrqs* pIrqStatus);
int PAN312x_Irq_Clear_AllStatus(void);
int PAN312x_Irq_Clear_RxDone_Status(void);
int PAN312x_Irq_Clear_RxCrcError_Status(void);
int PAN312x_Irq_Clear_RxFifo_Status(void);
// These two take PAN312xIrqs by value despite the p prefix, so the caller's copy stays as it was.
int PAN312x_Irq_Clear_Status(PAN312xIrqs pIrqStatus);
int PAN312x_Irq_Clear_TxFifo_Status(PAN312xIrqs pIrqStatus);
// Takes PAN312xIrqList bits, so an IRQ_STATUS_* value taken from a status word does not belong
// here.
void PAN312x_GpioIrq_Config(PAN312xIrqList xIrq, SFunctionalState xNewState);
uint32_t PAN312x_Get_GpioIrq_EnableStatus(void);
void PAN312x_GpioIrq_EnableStatus(uint32_t status);
void DIO8_EnableInterrupt(void);
void DIO8_DisableInterrupt(void);
bool DIO8_GetState(void);

uint16_t PAN312x_Get_RxLengthInFifo(void);
int PAN312x_GetRSSI(void);
int PAN312x_GetChannelCheckRssi(void);
int PAN312x_GetLqi(void);
void PAN312x_Flush_TxFifo(void);
void PAN312x_Flush_RxFifo(void);
void PAN312x_FlushTxFifoRxFifo(void);
void PAN312x_MergeRxFifoAsTxFifo(void);
void PAN312x_MergeTxFifoAsRxFifo(void);

void PAN312x_Iomux_Gpio(uint32_t IomuxGpio);
void PAN312x_Iomux_Gpio_BySpi(uint32_t IomuxGpio);
void PAN312x_Set_Gpio_Mode(uint16_t GpioPin, uint8_t Mode);
void PAN312x_Set_Gpio_Mode_BySpi(uint16_t GpioPin, uint8_t Mode);
// GpioPin is a PAN312x_GPIO_PIN_* mask.
void PAN312x_Gpio_Write_Pin(uint16_t GpioPin, uint8_t PinState);
void PAN312x_Gpio_Write_Pin_BySpi(uint16_t GpioPin, uint8_t PinState);
void PAN312x_TRxSwitchGpioInit(void);
void PAN312x_TxSwitchOn(void);
void PAN312x_RxSwitchOn(void);
void PAN312x_TRxSwitchOff(void);
void PAN312x_GpioOutputOclk(uint32_t IomuxGpio, PAN312xGpioOutputClk ClkFrequency);
void PAN312x_IomuxGpio3Rcl(void);

void PAN312x_GPIO_Direct_Rx_Enable(void);
void PAN312x_GPIO_Direct_Rx_Disable(void);
void PAN312x_GPIO_Direct_Tx_Enable(void);
void PAN312x_GPIO_Direct_Tx_Disable(void);
void PAN312x_Gpio_Direct_Synchronous_Mode(void);
void PAN312x_Gpio_Direct_Asynchronous_Mode(void);
void PAN312x_Gpio_Direct_RxByPass_Enable(void);
void PAN312x_Gpio_Direct_RxByPass_Disnable(void);
void PAN312x_GpioCmdTxEnable(void);
void PAN312x_GpioCmdTxDisable(void);
void PAN312x_GpioCmdRxEnable(void);
void PAN312x_GpioCmdRxDisable(void);
void PAN312x_Gpio_Direct_Rx_Regmap_Init(void);
void PAN312x_SynchoronousMode_GpioDirectRxInit(void);
void PAN312x_AsynchoronousMode_GpioDirectRxInit(void);
void PAN312x_SynchoronousMode_GpioDirectTxInit(void);
void PAN312x_AsynchoronousMode_GpioDirectTxInit(void);
