// The radio service: the application's only door to the transceiver. It
// brings the chip up, switches it between sleep, ready, transmit, receive and
// the test modes, and turns chip interrupts into calls of one callback from
// the main loop (myRadio_process).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pan312x_packet.h"
#include "pan312x_radio.h"
#include "rf_port_pins.h"

#define RF_PAYLOAD_MAX 255u

typedef struct {
  uint8_t rmvAddr[8];  // carried for the application, not sent
  uint32_t absTime;    // set by the application, not used here
  uint8_t len;         // payload bytes to send
  uint8_t payload[RF_PAYLOAD_MAX];
} rfTxPacket_ts;

typedef struct {
  uint8_t rmvAddr[8];
  int16_t rssi;  // dBm
  uint32_t absTime;
  uint32_t rxTimeout;
  uint8_t len;  // valid payload bytes
  uint8_t payload[RF_PAYLOAD_MAX];
} rfRxPacket_ts;

// The callback gets its own copy of the packet.
typedef void (*rfRxCallBack)(uint8_t status, rfRxPacket_ts packet);

typedef enum : uint8_t {
  RX_STA_SECCESS = 0,
  RX_STA_TIMEOUT = 1,  // never delivered
  RX_STA_PAYLOAD_ERROR = 2,
  TX_STA_SECCESS = 3,
  TX_STA_ERROR = 4,  // never delivered
} rxStatus_te;

typedef enum : uint8_t {
  RF_PRC_IDLE = 0,
  RF_PRC_SLEEP = 1,
  RF_PRC_TX = 2,
  RF_PRC_RX = 3,
  RF_PRC_TEST_TX = 4,
  RF_PRC_TEST_RX = 5,  // declared, never entered
} rfProccess_te;

typedef enum : uint8_t {
  RADIO_EXT_CONTROL_TX_UNMODULATED = 0,
  RADIO_EXT_CONTROL_RX_SENSITIVITY = 1,
  RADIO_EXT_CONTROL_TX_MODULATED = 2,
} controlMode_te;

// Application power index: i stands for (20 - i) dBm.
typedef enum : uint8_t {
  RF_TX_PWR_P_20 = 0,
  RF_TX_PWR_P_19,
  RF_TX_PWR_P_18,
  RF_TX_PWR_P_17,
  RF_TX_PWR_P_16,
  RF_TX_PWR_P_15,
  RF_TX_PWR_P_14,
  RF_TX_PWR_P_13,
  RF_TX_PWR_P_12,
  RF_TX_PWR_P_11,
  RF_TX_PWR_P_10,
  RF_TX_PWR_P_9,
  RF_TX_PWR_P_8,
  RF_TX_PWR_P_7,
  RF_TX_PWR_P_6,
  RF_TX_PWR_P_5,
  RF_TX_PWR_P_4,
  RF_TX_PWR_P_3,
  RF_TX_PWR_P_2,
  RF_TX_PWR_P_1,
  RF_TX_PWR_P_0,
  RF_TX_PWR_N_1,
  RF_TX_PWR_N_2,
  RF_TX_PWR_N_3,
  RF_TX_PWR_N_4,
  RF_TX_PWR_N_5,
  RF_TX_PWR_N_6,
  RF_TX_PWR_N_7,
  RF_TX_PWR_N_8,
  RF_TX_PWR_N_9,
  RF_TX_PWR_N_10,
  RF_TX_PWR_N_11,
  RF_TX_PWR_N_12,
  RF_TX_PWR_N_13,
  RF_TX_PWR_N_14,
  RF_TX_PWR_N_15,
  RF_TX_PWR_N_16,
  RF_TX_PWR_N_17,
  RF_TX_PWR_N_18,
  RF_TX_PWR_N_19,
  RF_TX_PWR_N_20,
  RF_TX_PWR_MAX_COUNT,
} rf_txPwr_te;

typedef enum : uint8_t {
  RF_BAUDRATE_2_4k = 0,
  RF_BAUDRATE_10k = 1,
  RF_BAUDRATE_50k = 2,
  RF_BAUDRATE_100k = 3,
  RF_BAUDRATE_200k = 4,
  RF_BAUDRATE_500k = 5,
  MAX_RF_BAUDRATE_COUNT = 6,
} rfBaudrate_te;

typedef enum : uint8_t {
  DVTP_QX7105S315N0S1 = 0,
  DVTP_QX7105S433N0S1 = 1,
  DVTP_QX7105S490N0S1 = 2,
  DVTP_QX7105S868N0S1 = 3,
  DVTP_QX7105S915N0S1 = 4,
  DVTP_MAX_COUNT = 5,
} deviceType_te;

typedef enum : uint8_t {
  FREQ_BAND_315 = 0,
  FREQ_BAND_433 = 1,
  FREQ_BAND_490 = 2,
  FREQ_BAND_868 = 3,
  FREQ_BAND_915 = 4,
  MAX_FREQ_BAND_COUNT = 5,
} freqBand_te;

typedef struct {
  uint32_t DataRate;     // bit/s
  uint32_t TxDeviation;  // Hz
  uint32_t RxDeviation;  // Hz
} rdModuleParams_ts;

// Rate presets by rfBaudrate_te (not applied by this service).
extern const rdModuleParams_ts rdDeviationParams[MAX_RF_BAUDRATE_COUNT];
// rf_txPwr_te index -> PAN312xPowerdBm code.
extern const uint8_t powerValueList[RF_TX_PWR_MAX_COUNT];

// The configuration the chip is given (live for the whole run).
extern PAN312xRadioInit RadioInit;
extern PAN312xCrcInit CrcInit;
extern PAN312xPacketInit PacketInit;

// Value of the handle once initialisation has completed.
#define RF_HANDLE_READY 0xE5u

// agr0 is unused; agr1_ptr is the rfRxCallBack, or null to keep the pins and
// the stored callback. Halts for good when no chip answers (firmware id 0).
void myRadio_init(int agr0, void* agr1_ptr);
void myRadio_setChipType(uint8_t type);
// The guarded operations below do nothing before myRadio_init completes.
// A carrier outside the chip's bands is refused with a diagnostic line: the
// radio then sends nothing and stops listening until a tunable one is set.
// Reprogramming wakes a sleeping chip and puts it back to what it was doing.
void myRadio_setFrequency(uint32_t freq);
// True if the chip can tune to freq (Hz).
bool myRadio_isFrequencySupported(uint32_t freq);
// True from myRadio_transmit until its done event (or a call that cut it).
bool myRadio_isTransmitting(void);
// True from the start of a transmission until the chip signals its end (or a
// call cut it); safe to ask from interrupt context.
bool myRadio_isOnAir(void);
// Payload bytes a transmit of len bytes puts on the air: the FIFO, filled
// before the start, holds RF_BUFFER_SIZE_MAX.
uint8_t myRadio_airLength(uint8_t len);
// power: rf_txPwr_te 0..40; anything else is ignored.
void myRadio_setTxPower(int8_t power);
// Sends the first len bytes of the payload; completion arrives through
// myRadio_process as TX_STA_SECCESS. A payload longer than the chip's FIFO
// is cut to RF_BUFFER_SIZE_MAX bytes.
void myRadio_transmit(rfTxPacket_ts* packet);
void myRadio_receiver(void);
void myRadio_abort(void);
void myRadio_setCtrl(controlMode_te mode, uint32_t value);
void myRadio_process(void);
int16_t myRadio_getRssi(void);
void rfPortPinsCallback(uint8_t index);
void myRadio_delay(uint32_t time_ms);
