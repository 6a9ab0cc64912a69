// The PAN312x as the model sees it from the pins: direct SPI page, command
// opcodes, firmware settings and the radio register file. These are the
// chip's numbers; the model keeps its own copy so that it never shares a
// mistake with the driver under test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rfkit::sim::pan312x {

// ---- Direct SPI page -------------------------------------------------------
// Address byte: register * 2 + 1 writes, register * 2 reads.
constexpr std::uint8_t kRegStatus = 0x00;    // bits 0-3 work mode, bit 6 config loaded
constexpr std::uint8_t kRegFifo = 0x01;      // write: TX FIFO, read: RX FIFO
constexpr std::uint8_t kRegProcCtrl = 0x04;  // processor clock and reset releases
constexpr std::uint8_t kRegPageSel = 0x05;
constexpr std::uint8_t kRegReply = 0x22;  // read window: CTS byte, then reply bytes
constexpr std::uint8_t kReplyAddressByte = kRegReply * 2;

constexpr std::uint8_t kStatusConfigLoaded = 0x40;
constexpr std::uint8_t kStatusWorkModeMask = 0x0F;

constexpr std::uint8_t kProcClockEn = 0x04;
constexpr std::uint8_t kProcNrstPic = 0x08;
constexpr std::uint8_t kProcNrstLogic = 0x10;
constexpr std::uint8_t kProcRunning = kProcClockEn | kProcNrstPic | kProcNrstLogic;

// Page 0 holds the command mailbox: a write window to registers 0x07..0x13
// is a command frame whose first byte is the opcode. Page 0x60 maps the
// low radio registers (pin mux, GPIO levels, wake-up) instead.
constexpr std::uint8_t kPageCommand = 0x00;
constexpr std::uint8_t kPageIo = 0x60;
constexpr std::uint8_t kFirstMailboxReg = 0x07;
constexpr std::uint8_t kLastMailboxReg = 0x13;

constexpr std::uint8_t kWakeTrig = 0x01;  // R007
constexpr std::uint8_t kWakeEn = 0x02;

// ---- Commands --------------------------------------------------------------
enum Opcode : std::uint8_t {
  kOpRegister = 0x0F,
  kOpStartTx = 0x11,
  kOpStartRx = 0x13,
  kOpTxAck = 0x15,
  kOpGoSleep = 0x17,
  kOpGoReady = 0x19,
  kOpGetRxData = 0x1B,
  kOpSetProperty = 0x1D,
  kOpGetProperty = 0x1F,
  kOpGetStatus = 0x21,
  kOpClearStatus = 0x23,
  kOpGetFwId = 0x25,
  kOpDutyCycle = 0x27,
};

constexpr std::uint8_t kCtsReady = 0x40;
constexpr std::uint8_t kCtsBusy = 0xC0;
constexpr std::uint8_t kCtsNoAnswer = 0x00;

// Operation-register frame flags (second byte, high nibble).
constexpr std::uint8_t kOpFlagIncAddr = 0x80;
constexpr std::uint8_t kOpFlagInfo = 0x40;
constexpr std::uint8_t kOpFlagWrite = 0x20;
constexpr std::uint8_t kOpFlagXdata = 0x10;

// Start condition flags of START_TX / START_RX.
constexpr std::uint8_t kStartUseChannel = 0x08;
constexpr std::uint8_t kStartTimeout = 0x10;

// GO_SLEEP mode byte.
constexpr std::uint8_t kSleepDeep = 0x08;
constexpr std::uint8_t kSleepWakeStateMask = 0x03;
constexpr std::uint8_t kDutyCycleSleepNow = 0x08;

// Longest command frame the mailbox takes (3 header bytes + 30 data bytes,
// with room to spare).
constexpr std::size_t kMailboxSize = 36;

// ---- Interrupt status word (GET_STATUS, little-endian) --------------------
constexpr std::uint32_t kStTxDone = 0x00000001;
constexpr std::uint32_t kStRxDone = 0x00000002;
constexpr std::uint32_t kStCrcError = 0x00000008;
constexpr std::uint32_t kStRxTimeout = 0x00000010;
constexpr std::uint32_t kStFwStateMask = 0x00000700;
constexpr int kStFwStateShift = 8;
constexpr std::uint32_t kStWakeup = 0x00001000;
constexpr std::uint32_t kStRssiValid = 0x00010000;
constexpr std::uint32_t kStDutyCycle = 0x00040000;
constexpr std::uint32_t kStPreambleDone = 0x10000000;
constexpr std::uint32_t kStSyncDone = 0x20000000;

// ---- IRQ_ENABLE layout (differs from the status word above bit 15) --------
constexpr std::uint32_t kIrqEnableMask = 0x00FFFFFF;

// Firmware state codes reported in status bits 8-10 and R000 bits 0-3.
enum FwState : std::uint8_t {
  kFwSleep = 0,
  kFwReady = 1,
  kFwTx = 2,
  kFwRx = 3,
  kFwCarrier = 4,
  kFwDirectRx = 5,
  kFwDutyCycle = 6,
  kFwStarting = 7,
};

// Exit-state codes (low two bits of the exit-state settings).
enum ExitState : std::uint8_t { kExitReady = 0, kExitTx = 1, kExitRx = 2, kExitSleep = 3 };

// ---- Firmware settings: property groups 0x01-0x03 --------------------------
constexpr std::uint16_t kPropClkConfig = 0x0100;
constexpr std::uint16_t kPropIrqEnable = 0x0101;  // 3 bytes
constexpr std::uint16_t kPropSysCtrl0 = 0x0200;
constexpr std::uint16_t kPropTxPktConf = 0x0203;
constexpr std::uint16_t kPropRxPktConf = 0x0204;
constexpr std::uint16_t kPropRxLenInPacket = 0x0205;  // 2 bytes, read only
constexpr std::uint16_t kPropRxLenInFifo = 0x0207;    // 2 bytes, read only
constexpr std::uint16_t kPropRxAckByte = 0x0209;      // read only
constexpr std::uint16_t kPropMatchedPat = 0x020B;     // read only
constexpr std::uint16_t kPropRxTimeout = 0x0304;      // 4 bytes, microseconds
constexpr std::uint16_t kPropRxNodeId = 0x0322;       // 4 bytes, read only
constexpr std::uint16_t kPropRxHeaderCrc = 0x0326;    // 4 bytes, read only
constexpr std::uint16_t kPropExitRxTimeout = 0x032D;
constexpr std::uint16_t kPropExitRxInvalid = 0x032E;
constexpr std::uint16_t kPropExitRxValid = 0x032F;
constexpr std::uint16_t kPropExitTxOk = 0x0331;
constexpr std::uint16_t kPropTxAckByte = 0x0334;
constexpr std::uint16_t kPropRssiHold = 0x0339;  // read only
constexpr std::uint16_t kPropSigPwr = 0x033D;    // 2 bytes, read only
constexpr std::uint16_t kPropNoisePwr = 0x033F;  // 2 bytes, read only

constexpr std::uint8_t kSysCtrlAutoClear = 0x20;

// Sizes of the three firmware setting groups (index range 0..size-1).
constexpr std::uint16_t kFwGroupSize[3] = {0x04, 0x0D, 0x49};

// Groups 0x04-0x07 are windows onto the radio register file.
struct RegWindow {
  std::uint8_t group;
  std::uint16_t first;
  std::uint16_t last;
};
constexpr RegWindow kRegWindows[4] = {
    {0x04, 0x106, 0x16B}, {0x05, 0x186, 0x1D8}, {0x06, 0x206, 0x254}, {0x07, 0x286, 0x378}};

// Packet configuration bits (TXPKT_CONF / RXPKT_CONF).
constexpr std::uint8_t kPktVariable = 0x01;
constexpr std::uint8_t kPktRxCrcInverted = 0x02;
constexpr std::uint8_t kPkt802154 = 0x08;
constexpr std::uint8_t kPktCrc = 0x20;
constexpr std::uint8_t kPktRxCrcCheck = 0x40;

// ---- Radio register file (extended data space, 11-bit) --------------------
constexpr std::size_t kXdataSize = 0x800;
constexpr std::uint16_t R003_FSM_CTRL = 0x003;
constexpr std::uint16_t R006_DCDC = 0x006;
constexpr std::uint16_t R007_WAKE = 0x007;
constexpr std::uint16_t R016_IOMUX = 0x016;  // bits 0-2: GPIO8 function (0 = IRQ)
constexpr std::uint16_t R017_GPIO_HI = 0x017;
constexpr std::uint16_t R019_GPIO_HI_OE = 0x019;
constexpr std::uint16_t R100_SOFT_RST = 0x100;
constexpr std::uint16_t R106_FEC = 0x106;
constexpr std::uint16_t R107_PREAMBLE = 0x107;
constexpr std::uint16_t R10C_PREAMBLE_LEN = 0x10C;
constexpr std::uint16_t R10D_SYNC = 0x10D;
constexpr std::uint16_t R10E_CRC_POLY = 0x10E;  // 4 bytes
constexpr std::uint16_t R112_CRC_SEED = 0x112;  // 4 bytes
constexpr std::uint16_t R116_CRC_WHITEN = 0x116;
constexpr std::uint16_t R11A_WHITEN_LEN = 0x11A;
constexpr std::uint16_t R11B_LENGTH = 0x11B;
constexpr std::uint16_t R12B_ENDIAN = 0x12B;
constexpr std::uint16_t R12E_FIELD1 = 0x12E;
constexpr std::uint16_t R13D_FLTR_DEV = 0x13D;
constexpr std::uint16_t R13E_FLTR_DEV_H = 0x13E;
constexpr std::uint16_t R142_FSK_DEV = 0x142;
constexpr std::uint16_t R146_RX_DEV = 0x146;
constexpr std::uint16_t R147_RX_DEV_H = 0x147;
constexpr std::uint16_t R14B_FREQC_H = 0x14B;
constexpr std::uint16_t R14E_ADC_PA = 0x14E;
constexpr std::uint16_t R150_CHF = 0x150;
constexpr std::uint16_t R151_IF = 0x151;  // 20-bit IF code, 3 bytes (R153 bits 3:0 on top)
constexpr std::uint16_t R153_IF_H = 0x153;
constexpr std::uint16_t R15A_IB_SCL = 0x15A;
constexpr std::uint16_t R15E_TP_AUTO = 0x15E;
constexpr std::uint16_t R163_VCO_AUTO_TX = 0x163;
constexpr std::uint16_t R164_TP_CTRL = 0x164;
constexpr std::uint16_t R169_REF_DIFF = 0x169;
constexpr std::uint16_t R186_MOD_RATE = 0x186;
constexpr std::uint16_t R187_RATE_A_L = 0x187;
constexpr std::uint16_t R188_RATE_A_H = 0x188;
constexpr std::uint16_t R189_SYNC = 0x189;   // 4 bytes
constexpr std::uint16_t R18D_SYNC2 = 0x18D;  // 4 bytes
constexpr std::uint16_t R191_STEP = 0x191;   // 2 bytes
constexpr std::uint16_t R193_CHANNEL = 0x193;
constexpr std::uint16_t R195_BASE_FREQ = 0x195;  // 4 bytes
constexpr std::uint16_t R199_RX_ADJUST = 0x199;  // 3 bytes: receive IF offset, synthesizer units
constexpr std::uint16_t R1A4_TX_CTRL = 0x1A4;
constexpr std::uint16_t R1B0_GPIO_LO_DIR = 0x1B0;
constexpr std::uint16_t R1B2_GPIO_LO = 0x1B2;  // bits 4-7: GPIO0 function
constexpr std::uint16_t R1B1_IOMUX = 0x1B1;    // bits 4-7: GPIO2 function
constexpr std::uint8_t kGpio0DirectRx = 7;     // demodulated data out
constexpr std::uint8_t kGpio2DirectClk = 8;    // its bit clock out
constexpr std::uint16_t R1B3_LO_MUX = 0x1B3;
constexpr std::uint16_t R1BD_RSSI_HOLD = 0x1BD;
constexpr std::uint16_t R1BF_RSSI_LIVE = 0x1BF;
constexpr std::uint16_t R1C0_FIFO0_CTRL = 0x1C0;
constexpr std::uint16_t R1C1_FIFO1_CTRL = 0x1C1;
constexpr std::uint16_t R1D7_SYNC_LAST = 0x1D7;
constexpr std::uint16_t R1D8_PREAMBLE_LAST = 0x1D8;
constexpr std::uint16_t R206_AGC = 0x206;  // AGC threshold table
constexpr std::size_t kAgcTableSize = 37;
constexpr std::uint16_t R2B2_VDD_PA = 0x2B2;
constexpr std::uint16_t R2B4_DCDC_VOUT = 0x2B4;
constexpr std::uint16_t R2C6_PA_LP = 0x2C6;
constexpr std::uint16_t R2CF_RCCAL = 0x2CF;
constexpr std::uint16_t R2D0_TIA_CAPTUNE = 0x2D0;  // bits 7:1, RC calibration code in 6:1
constexpr std::uint16_t R2D2_VCO = 0x2D2;
constexpr std::uint16_t R2D4_VCO_VD = 0x2D4;  // bits 1:0 VD_SW
constexpr std::uint16_t R2D7_PA_BIAS = 0x2D7;
constexpr std::uint16_t R2D9_RCCAL_CTRL = 0x2D9;  // bits 7:4 the LNA core current
constexpr std::uint16_t R322_PPM = 0x322;

// Field bits used by the model.
constexpr std::uint8_t kFsmTx = 0x20;
constexpr std::uint8_t kFsmIdle = 0x10;
constexpr std::uint8_t kDcdcEn = 0x80;
constexpr std::uint8_t kSoftReset = 0x80;
constexpr std::uint8_t kFecHamming = 0x04;
constexpr std::uint8_t kPreambleManchester = 0x01;
constexpr std::uint8_t kDirectRxEn = 0x80;
constexpr std::uint8_t kSyncLenMask = 0x07;
constexpr std::uint8_t kSyncManchester = 0x08;
constexpr std::uint8_t kCrcLsbBitFirst = 0x40;     // R10D
constexpr std::uint8_t kCrcModeMask = 0x03;        // R116
constexpr std::uint8_t kCrcInvert = 0x04;          // R116
constexpr std::uint8_t kLengthTwoBytes = 0x80;     // R11B
constexpr std::uint8_t kCrcLsbByteFirst = 0x40;    // R12B
constexpr std::uint8_t kWhitenPn9Ibm = 0x10;       // R12B
constexpr std::uint8_t kPayloadManchester = 0x20;  // R12E
constexpr std::uint8_t kWhitenEnable = 0x02;       // R12E
constexpr std::uint8_t kSync2Enable = 0x20;        // R13E
constexpr std::uint8_t kHighDevDecimation = 0x40;  // R14B
constexpr std::uint8_t kTxCfgMode = 0x40;          // R153
constexpr std::uint8_t kTpSpiTrig = 0x10;          // R164
constexpr std::uint8_t kTpEnable = 0x40;
constexpr std::uint8_t kTpClkEn = 0x80;
constexpr std::uint8_t kRateBSelect = 0x01;    // R186
constexpr std::uint8_t kTwoPointCalEn = 0x01;  // R1A4
constexpr std::uint8_t kTxFifoFull = 0x40;     // R1A4
constexpr std::uint8_t kFifoClearBits = 0x05;  // R1C0 / R1C1
constexpr std::uint8_t kRcCalDone = 0x40;      // R2CF
constexpr std::uint8_t kRcCalReset = 0x02;     // R2D9
constexpr std::uint8_t kRcCalEnable = 0x08;
constexpr std::uint8_t kLnaCurrentShift = 4;  // R2D9
constexpr std::uint8_t kVdSwMask = 0x03;      // R2D4
constexpr std::uint8_t kTiaBwSelMask = 0x30;  // R2C6
constexpr std::uint8_t kIfHighMask = 0x0F;    // R153

constexpr std::size_t kFifoSize = 128;

}  // namespace rfkit::sim::pan312x
