// PAN312x packet engine: preamble, sync word, Manchester, FEC, whitening,
// CRC, length field, node id and filter, and the command firmware's packet
// settings (packet configuration, exit states, time-outs, acknowledgement).
#pragma once

#include <stdint.h>

#include "pan312x_types.h"

// Shifted into the R107 selection field; only PREAMBLE_NON_STANDARD (0) lets
// PAN312x_Set_NonStandardPreamblePattern write its pattern.
typedef enum : uint8_t {
  PREAMBLE_NON_STANDARD = 0,
  PREAMBLE_0101 = 1,
  PREAMBLE_1010 = 2,
} PAN312xPreambleSelect;

// Written only when the matching SFunctionalState in PAN312xPacketInit is S_ENABLE.
typedef enum : uint8_t { MANCHESTER_ZeroToTwo = 0, MANCHESTER_ZeroToOne = 1 } PAN312xManchesterMode;

// Values outside these three make PAN312x_Set_FecHamingEncoding write R106 back unchanged.
typedef enum : uint8_t {
  FEC_HAMING_DISABLE = 0,
  FEC_HAMING_X3_X_1 = 1,
  FEC_HAMING_X3_X2_1 = 2,
} PAN312xFecEncoding;

// Each value indexes the preset table in pan312x_packet.cpp. WHITENING_DISABLE switches whitening
// off, and values past WHITENING_PN15 enable it with mode 0 but load no preset.
typedef enum : uint8_t {
  WHITENING_DISABLE = 0,
  WHITENING_PN6 = 1,
  WHITENING_PN7 = 2,
  WHITENING_PN9 = 3,
  WHITENING_PN9_IBM = 4,
  WHITENING_IEEE_802154g = 5,
  WHITENING_PN9_CCITT = 6,
  WHITENING_PN11 = 7,
  WHITENING_PN13 = 8,
  WHITENING_PN15 = 9,
} PAN312xWhiteningPattern;

typedef enum : uint8_t { DATA_MODE_PACKET = 0, DATA_MODE_DIRECT = 1 } PAN312xDataMode;

typedef enum : uint8_t {
  PAYLOAD_BIT_ORDER_MSB_FIRST = 0,
  PAYLOAD_BIT_ORDER_LSB_FIRST = 1,
} PAN312xPayloadBitOrder;

// PAN312x_Set_Rx_NodeId_Config shifts this to bit 1, so AFTER_LENGTH adds 0x02 to the
// configuration byte.
typedef enum : uint8_t {
  NODE_ID_POSITION_BEFORE_LENGHT = 0,
  NODE_ID_POSITION_AFTER_LENGTH = 1,
} PAN312xNodeIdPosition;

typedef enum : uint8_t {
  FIXED_PACKET_TYPE = 0,
  VARIABLE_PACKET_TYPE = 1,
  PACKET_TYPE_802154G = 2,
} PAN312xPacketType;

typedef enum : uint8_t {
  FCS_TYPE_802154_CRC32 = 0,
  FCS_TYPE_802154_CRC16 = 1
} PAN312x802154FcsType;

// PAN312x_Set_3OutOf6Encoding selects FEC_3_OUT_OF_6 itself before it sets the output byte order.
typedef enum : uint8_t {
  FEC_802154_DISABLE = 0,
  FEC_802154_RSC = 1,
  FEC_802154_NRNSC = 2,
  FEC_3_OUT_OF_6 = 3,
} PAN312x802154FecType;

// PAN312x_CrcInit applies only these four values; anything above 3 keeps the mode already in the
// register.
typedef enum : uint8_t {
  CRC_MODE_8_BIT = 0,
  CRC_MODE_16_BIT = 1,
  CRC_MODE_24_BIT = 2,
  CRC_MODE_32_BIT = 3,
} PAN312xCrcMode;

// For bit order and byte swap, 0 clears and 1 sets the bit, and any other value leaves it as it
// is.
typedef enum : uint8_t {
  CRC_BIT_ORDER_MSB_FIRST = 0,
  CRC_BIT_ORDER_LSB_FIRST = 1
} PAN312xCrcBitOrder;
typedef enum : uint8_t { CRC_BYTE_MSB_FIRST = 0, CRC_BYTE_LSB_FIRST = 1 } PAN312xCrcByteSwap;
typedef enum : uint8_t { CRC_RANGE_WHOLE_PAYLOAD = 0, CRC_RANGE_DATA_ONLY = 1 } PAN312xCrcRange;
typedef enum : uint8_t { CRC_DISABLE = 0, CRC_ENABLE = 1 } PAN312xCrcState;

// PAN312x_Set_TxPacket_Config writes each value as the whole TXPKT_CONF byte, so pick one listed
// value rather than combining them.
typedef enum : uint8_t {
  TxFixedPackedCrcDisable = 0x00,
  TxFixedPackedCrcEnable = 0x20,
  TxVariablePackedCrcDisable = 0x01,
  TxVariablePackedCrcEnable = 0x21,
  TxVariablePackedCrcDisableAckCheckEnable = 0x05,
  TxVariablePackedCrcEnableAckCheckEnable = 0x25,
  Tx802154PacketCrcEnable = 0x29,
} PAN312xTxPacketConfig;

// As with the Tx list, one value becomes the whole RXPKT_CONF byte.
typedef enum : uint8_t {
  RxFixedPackedCrcDisable = 0x00,
  RxFixedPackedCrcBitInvCrcEnable = 0x20,
  RxFixedPackedCrcEnable = 0x60,
  RxVariablePackedCrcDisable = 0x01,
  RxVariablePackedCrcBitInvCrcEnable = 0x22,
  RxVariablePackedCrcEnable = 0x61,
  Rx802154PacketCrcEnable = 0x69,
} PAN312xRxPacketConfig;

// Written whole to RXPKT_CONF2; RxTimeout2Disable writes 0.
typedef enum : uint8_t {
  RxTimeout2Disable = 0,
  RxTimeout2EnableCondPreambleDone = 0x10,
  RxTimeout2EnableCondSyncWordDone = 0x20,
} PAN312xRxTimeout2EnableCond;

// The condition is the address of its exit-state setting.
typedef enum : uint16_t {
  // The six addresses are consecutive. The setters ignore any other value, and
  // PAN312x_Get_ExitState returns STATE_READY for it.
  EXIT_STATE_COND_RX_TIMEOUT = 0x032D,
  EXIT_STATE_COND_RX_INVALID = 0x032E,
  EXIT_STATE_COND_RX_VALID = 0x032F,
  EXIT_STATE_COND_ACK_TIMEOUT = 0x0330,
  EXIT_STATE_COND_TX_OK = 0x0331,
  EXIT_STATE_COND_ACK_ERROR = 0x0332,
} PAN312xExitStateCond;

// Only the low two bits are stored by PAN312x_Set_ExitState, so STATE_TRxMater and STATE_TRxSlave
// arrive as 0 and 1.
typedef enum : uint8_t {
  STATE_READY = 0,
  STATE_TX = 1,
  STATE_RX = 2,
  STATE_SLEEP = 3,
  STATE_TRxMater = 4,
  STATE_TRxSlave = 5,
} PAN312xState;

// Applied to the state before it is written; values 0 to 3 pass unchanged.
static constexpr uint8_t PAN312X_EXIT_STATE_MSK = 0x03;

// Written whole by PAN312x_Set_PacketFilter_Ctrl; the three PATTERN bits also decide which pattern
// values PAN312x_RxNodeIdInit writes.
typedef enum : uint8_t {
  PACKET_FILTER_CTRL_ERROR_IRQ_ENABLE = 0x80,
  PACKET_FILTER_CTRL_PATTERN3_ENABLE = 0x40,
  PACKET_FILTER_CTRL_PATTERN2_ENABLE = 0x20,
  PACKET_FILTER_CTRL_PATTERN1_ENABLE = 0x10,
  PACKET_FILTER_CTRL_RESET_ON_ERROR = 0x08,
} PAN312xPacketFilterCtrl;

// Only LITTLE_ENDIAN sets the output-select bit; any other value clears it.
typedef enum : uint8_t {
  MBUS_3OF6_OUT_BIG_ENDIAN = 0,
  MBUS_3OF6_OUT_LITTLE_ENDIAN = 1,
} PAN312xMbus3OutOf6Endian;
// Shifted into the length-field size field without a mask.
typedef enum : uint8_t { LENGTH_FIELD_1BYTE = 0, LENGTH_FIELD_2BYTE = 1 } PAN312xLengthFieldConfig;
typedef enum : uint8_t { ENDIAN_BIG = 0, ENDIAN_LITTLE = 1 } PAN312xEndian;
typedef enum : uint8_t {
  RX_PACKET_CRC_CAL_BY_FIRMWARE = 0,
  RX_PACKET_CRC_CAL_BY_HARDWARE = 1,
  RX_PACKET_CRC_CAL_BY_HOST = 2,
} PAN312xRxPacketCrcCal;

// Read in parts. PAN312x_PktInit takes the preamble, sync word, Manchester, Hamming FEC and
// whitening fields, and the node-id inits take NodeIdState through PacketFilterPat3Value.
typedef struct {
  uint8_t PreambleLength;
  PAN312xPreambleSelect PreambleSeclect;
  // Written only when PreambleSeclect is PREAMBLE_NON_STANDARD.
  uint32_t NonStandardPreamblePattern;
  uint8_t SyncwordLength;  // length code 0..7
  // All four bytes are written whatever SyncwordLength says.
  uint32_t SyncwordPattern;
  PAN312xManchesterMode PreambleManchesterMode;
  // S_ENABLE turns preamble Manchester on and then writes the mode, S_DISABLE turns it off, and
  // any other value leaves both alone. The sync word and payload pairs below behave the same way.
  SFunctionalState PreambleManchester;
  PAN312xManchesterMode SyncwordManchesterMode;
  SFunctionalState SyncwordManchester;
  PAN312xManchesterMode PayloadManchesterMode;
  SFunctionalState PayloadManchester;
  PAN312xFecEncoding FecEncoding;
  PAN312xWhiteningPattern WhiteningPattern;
  PAN312xDataMode DataMode;
  PAN312xPayloadBitOrder PayloadBitOrder;
  // Anything but S_ENABLE makes both node-id inits return without writing.
  SFunctionalState NodeIdState;
  // Only the low three bits are used, placed at bit 5 of the node-id configuration.
  uint8_t TxNodeIdLength;
  uint32_t TxNodeIdValue;
  PAN312xNodeIdPosition RxNodeIdPos;
  // Shifted to bit 2 without a mask. Together with RxNodeIdPos it replaces the whole node-id
  // configuration byte, Tx length included.
  uint8_t RxNodeIdLength;
  // Bits from PAN312xPacketFilterCtrl.
  uint8_t PacketFilterCtrl;
  uint32_t PacketFilterMask;
  uint32_t PacketFilterPat1Value;
  uint32_t PacketFilterPat2Value;
  uint32_t PacketFilterPat3Value;
  PAN312xPacketType PacketType;
  PAN312x802154FcsType FcsType;
  PAN312x802154FecType Fec802154Type;
  SFunctionalState InterleavingState;
  uint32_t DualSyncWordPattern;
  SFunctionalState AckCheckState;
  uint8_t AckTxByte;
  uint8_t AckCheckByte;
} PAN312xPacketInit;

typedef struct {
  // PAN312x_CrcInit skips values above CRC_MODE_32_BIT.
  PAN312xCrcMode CrcMode;
  uint32_t CrcPolynomial;
  uint32_t CrcSeed;
  PAN312xCrcBitOrder CrcBitOrder;
  PAN312xCrcByteSwap CrcByteSwap;
  PAN312xCrcRange CrcRange;
  // Only S_ENABLE turns inversion on; other values turn it off.
  SFunctionalState CrcBitInv;
  PAN312xCrcState CrcState;
} PAN312xCrcInit;

// ---- record operations ----------------------------------------------------------

void PAN312x_PktInit(const PAN312xPacketInit* pPktInitStruct);
void PAN312x_CrcInit(const PAN312xCrcInit* pCrcInitStruct);
void PAN312x_TxNodeIdInit(const PAN312xPacketInit* pPktInitStruct);
void PAN312x_RxNodeIdInit(const PAN312xPacketInit* pPktInitStruct);
// Enables the sync-word time-out; the count is not written (see the .cpp).
void PAN312x_SetSyncwordTimeout(const PAN312xPacketInit* pPacketInitStruct);

// ---- setters --------------------------------------------------------------------------

void PAN312x_Set_PreambleLength(uint8_t PreambleLength);
void PAN312x_Set_PreamblePattern(uint8_t PreamblePattern);
// Writes only when the preamble selection already reads back as PREAMBLE_NON_STANDARD, so call
// PAN312x_Set_PreamblePattern first.
void PAN312x_Set_NonStandardPreamblePattern(uint32_t PreamblePattern);
void PAN312x_Set_PreambleEndian(uint8_t PreambleEndian);
void PAN312x_PreambleManchesterEnable(void);
void PAN312x_PreambleManchesterDisable(void);
void PAN312x_Set_PreambleManchesterMode(uint8_t PreambleManchesterMode);
void PAN312x_Set_SyncWordPattern(uint32_t Syncwords, uint8_t SyncWordLength);
void PAN312x_Set_SyncWordLength(uint8_t SyncWordLength);
void PAN312x_SetDualSyncWordPattern(uint32_t SyncWords);
void PAN312x_SyncwordManchesterEnable(void);
void PAN312x_SyncwordManchesterDisable(void);
void PAN312x_Set_SyncwordManchesterMode(uint8_t SyncwordManchesterMode);
void PAN312x_PayloadManchesterEnable(void);
void PAN312x_PayloadManchesterDisable(void);
void PAN312x_Set_PayloadManchesterMode(uint8_t mode);
void PAN312x_Set_Payload_LsbFirst(void);
void PAN312x_Set_Payload_MsbFirst(void);
void PAN312x_Set_FecHamingEncoding(uint8_t HamingEncoding);
void PAN312x_Set_802154FecType(uint8_t Fec802154Type);
void PAN312x_Set_InterleavingState(uint8_t InterleavingState);
void PAN312x_Set_Mbus3OutOf6Endian(uint8_t Endian);
void PAN312x_Set_3OutOf6Encoding(uint8_t Endian);
void PAN312x_Set_FcsType(uint8_t FcsType);
void PAN312x_SetLengthFiled(PAN312xLengthFieldConfig LengthFieldConfig);
void PAN312x_SetLengthFiledEndian(uint8_t endian);
void PAN312x_Set_CrcMode(uint8_t CrcMode);
void PAN312x_Set_CrcPolynomial(uint32_t CrcPolynomial);
void PAN312x_Set_CrcSeed(uint32_t CrcSeed);
void PAN312x_Set_CrcBitOrder(uint8_t CrcBitOrder);
void PAN312x_Set_CrcEndian(uint8_t xNewState);
void PAN312x_Set_CrcByteSwap(uint8_t CrcByteSwap);
void PAN312x_Set_CrcInvert(uint8_t xNewState);
void PAN312x_CrcInsertSelect(uint8_t xNewState);
void PAN312x_Whitening_Enable(void);
void PAN312x_Whitening_Disable(void);
void PAN312x_Whitening_Cal_Reset(void);
void PAN312x_Whitening_Cal_NoReset(void);
void PAN312x_Whitening_PN9IBM_Enable(void);
void PAN312x_Whitening_PN9IBM_Disable(void);
void PAN312x_Set_Whitening_Mode(uint8_t mode);
// Accepts 0 to 15; larger lengths are ignored.
void PAN312x_Set_Whitening_Length(uint8_t length);
// All three must be 15 or less, or nothing is written.
void PAN312x_Set_Whitening_BitSel(uint8_t xor1_bit, uint8_t xor2_bit, uint8_t output_bit);
void PAN312x_Set_Whitening_Seed(uint16_t seed);
void PAN312x_Set_Payload_Whitening_Pattern(uint8_t WhiteningPattern);
void PAN312x_PostambleEnable(void);
void PAN312x_PostambleDisable(void);
void PAN312x_Set_PostambleEndian(uint8_t PostambleEndian);
void PAN312x_Set_PostambleLength(uint8_t PostambleLength);
void PAN312x_Set_PostamblePattern(uint32_t PostamblePattern);
void PAN312x_PreambleCadIndEnable(void);
void PAN312x_PreambleCadIndDisable(void);
void PAN312x_SyncwordCadIndEnable(void);
void PAN312x_SyncwordCadIndDisable(void);
void PAN312x_RssiCadIndEnable(void);
void PAN312x_RssiCadIndDisable(void);
void PAN312x_SetRssiCadIndThreshold(uint8_t threshold);
void PAN312x_SyncwordLastByteIgnoreEnable(uint8_t SyncwordMask);
void PAN312x_PreambleLastByteIgnoreEnable(uint8_t PreambleMask);
void PAN312x_RxMaxPayloadLimitEnable(void);
void PAN312x_RxMaxPayloadLimitDisable(void);
void PAN312x_MaxPayloadLimitDisable(void);
// This and PAN312x_Set_Rx_NodeId_Config write the same node-id configuration byte whole, so the
// later call wins.
void PAN312x_Set_Tx_NodeId_Lnegth(uint8_t nodeid_length);
void PAN312x_Set_Tx_NodeId_Value(uint32_t nodeid_value);
void PAN312x_Set_Rx_NodeId_Config(uint8_t nodeid_length, uint8_t nodeid_position);
void PAN312x_Set_PacketFilter_Ctrl(uint8_t PacketFilterCtrl);
void PAN312x_Set_PacketFilter_Mask(uint32_t mask);
void PAN312x_Set_PacketFilter_Pat1Value(uint32_t value);
void PAN312x_Set_PacketFilter_Pat2Value(uint32_t value);
void PAN312x_Set_PacketFilter_Pat3Value(uint32_t value);
void PAN312x_Set_TxPacket_Config(PAN312xTxPacketConfig TxPacketConfig);
void PAN312x_Set_RxPacket_Config(PAN312xRxPacketConfig RxPacketConfig);
void PAN312x_Set_RxTimeout2EnableCond(PAN312xRxTimeout2EnableCond Cond);
// Only the six exit-state conditions are accepted.
void PAN312x_Set_ExitState(PAN312xExitStateCond cond, PAN312xState state);
void PAN312x_Set_RxTimeout_ExitState(PAN312xState state);
void PAN312x_Set_RxInvalid_ExitState(PAN312xState state);
void PAN312x_Set_RxValid_ExitState(PAN312xState state);
void PAN312x_Set_AckTimeout_ExitState(PAN312xState state);
void PAN312x_Set_TxOk_ExitState(PAN312xState state);
void PAN312x_Set_AckError_ExitState(PAN312xState state);
void PAN312x_Set_RxTimeOut(uint32_t timeout);
void PAN312x_Set_RxTimeOut2(uint32_t timeout);
void PAN312x_Set_AckTimeOut(uint32_t timeout);
void PAN312x_SetAckCheckByte(uint8_t value);
void PAN312x_SetAckTxByte(uint8_t value);
void PAN312x_Set_AckTxDelay1(uint8_t value);
void PAN312x_Set_AckTxDelay2(uint8_t value);
void PAN312x_Set_TxPacket_ExtraNumber(uint8_t number);
void PAN312x_Set_TxPacket_Gap(uint16_t gap);
void PAN312x_Set_BaseDutyCycleTime(uint32_t time);

// ---- getters ----------------------------------------------------------------------------

uint8_t PAN312x_Get_PreambleLength(void);
uint32_t PAN312x_Get_NonStandardPreamblePattern(void);
uint32_t PAN312x_GetDualSyncWordPattern(void);
uint8_t PAN312x_GetRealSyncwordLastByte(void);
uint8_t PAN312x_GetRealPreambleLastByte(void);
// Returns STATE_READY for an unknown condition.
uint8_t PAN312x_Get_ExitState(PAN312xExitStateCond cond);
uint8_t PAN312x_GetAckRxByte(void);
uint16_t PAN312x_Get_RxLengthInPacket(void);
uint16_t PAN312x_Get_Rx_Length(void);
uint32_t PAN312x_Get_Rx_NodeId_Value(void);
