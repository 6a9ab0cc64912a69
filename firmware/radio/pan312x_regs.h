// PAN312x register map: the direct SPI register page, the operation-register
// (extended data) addresses, the command opcodes, the firmware settings and
// the radio register banks reached as properties. Field names follow the
// chip's register names; every field has a position and a mask.
#pragma once

#include <stdint.h>

// ---- direct SPI register page ----------------------------------------------

// Address byte of a direct access: register * 2, plus 1 for a write.
#define PAN312xReg_Waddr(adr) ((uint8_t)((((uint32_t)(adr)) << 1) + 1u))
// The read address is the register number shifted left one bit with bit 0 clear. Register 0x05
// reads at 0x0A, and PAN312xReg_Waddr gives 0x0B for writing it. The uint8_t cast keeps only the
// low byte, so only registers 0x00..0x7F map without wrapping: 0x80 would become 0x00.
#define PAN312xReg_Raddr(adr) ((uint8_t)(((uint32_t)(adr)) << 1))

// Count of direct registers. 0x7F is the highest number whose write address, 0x7F * 2 + 1 = 0xFF,
// still fits the address byte.
static constexpr uint8_t PAN312X_DIRECT_REG_COUNT = 0x80;

// R000 packs a 4-bit work mode in bits 0..3 and a one-bit load flag in bit 6. Read a field as
// (value & Msk) >> Pos.
static constexpr uint8_t PAN312X_REG_R000 = 0x00;
static constexpr uint8_t R000_WORK_MODE_Pos = 0;
static constexpr uint8_t R000_WORK_MODE_Msk = 0x0F;
// OTP_LOAD_DONE is bit 6 alone. A status byte of 0x43 has it set (0x43 & 0x40 = 0x40) and a work
// mode of 0x43 & 0x0F = 3.
static constexpr uint8_t R000_OTP_LOAD_DONE_Pos = 6;
static constexpr uint8_t R000_OTP_LOAD_DONE_Msk = 0x40;

// The FIFO data register goes through the same Waddr/Raddr macros as the others, giving 0x03 for a
// write and 0x02 for a read.
static constexpr uint8_t PAN312X_REG_FIFO = 0x01;

// R004 holds four independent single-bit controls in bits 2, 3, 4 and 6. Change one by masking
// with its Msk so the other three keep their values.
static constexpr uint8_t PAN312X_REG_R004 = 0x04;
static constexpr uint8_t R004_PIC_CLK_EN_Pos = 2;
static constexpr uint8_t R004_PIC_CLK_EN_Msk = 0x04;
static constexpr uint8_t R004_REG_NRST_PIC_Pos = 3;
static constexpr uint8_t R004_REG_NRST_PIC_Msk = 0x08;
static constexpr uint8_t R004_REG_NRST_L_Pos = 4;
static constexpr uint8_t R004_REG_NRST_L_Msk = 0x10;
static constexpr uint8_t R004_REG_ENRCH_SEL_Pos = 6;
static constexpr uint8_t R004_REG_ENRCH_SEL_Msk = 0x40;

// R005 selects the register page. The mask covers the whole byte, so the page number is written as
// it stands rather than merged with other bits.
static constexpr uint8_t PAN312X_REG_R005 = 0x05;
static constexpr uint8_t R005_REG_PAGE_SEL_Pos = 0;
static constexpr uint8_t R005_REG_PAGE_SEL_Msk = 0xFF;
// Page holding the clock, wake-up, reset and pin registers.
static constexpr uint8_t R005_PAGE_SYS = 0x60;
// Page value 0x00, the counterpart of R005_PAGE_SYS in the same page-select field.
static constexpr uint8_t R005_PAGE_DEFAULT = 0x00;

// R007 has the wake-up trigger in bit 0 and its enable in bit 1. Both sit in one byte, so a write
// of 0x03 sets them together.
static constexpr uint8_t PAN312X_REG_R007 = 0x07;
static constexpr uint8_t R007_SPI_WKTRIG_Pos = 0;
static constexpr uint8_t R007_SPI_WKTRIG_Msk = 0x01;
static constexpr uint8_t R007_SPI_WKEN_Pos = 1;
static constexpr uint8_t R007_SPI_WKEN_Msk = 0x02;

// R00E mixes three fields: SPI3_EN in bit 2, a 2-bit GPIO3 selector in bits 4..5 and EN_RCL_3V in
// bit 7. The same number also appears as XDATA_ADDR_R00E in the extended data space.
static constexpr uint8_t PAN312X_REG_R00E = 0x0E;
static constexpr uint8_t R00E_SPI3_EN_Pos = 2;
static constexpr uint8_t R00E_SPI3_EN_Msk = 0x04;
// GPIO3_MUX15_SEL is two bits wide, so a selector of 2 is stored as (2 << 4) & 0x30 = 0x20, and
// values above 3 lose their high bits.
static constexpr uint8_t R00E_GPIO3_MUX15_SEL_Pos = 4;
static constexpr uint8_t R00E_GPIO3_MUX15_SEL_Msk = 0x30;
static constexpr uint8_t R00E_EN_RCL_3V_Pos = 7;
static constexpr uint8_t R00E_EN_RCL_3V_Msk = 0x80;

// Pin multiplexers of GPIO3..GPIO10 (page 0x60, or extended data).
static constexpr uint8_t PAN312X_REG_R014 = 0x14;
// R015 and R016 are the direct addresses right after R014, together forming three consecutive
// multiplexer registers.
static constexpr uint8_t PAN312X_REG_R015 = 0x15;
static constexpr uint8_t PAN312X_REG_R016 = 0x16;

// Levels, input enables and output enables of GPIO3..GPIO10, bit n-3 for
// pin n (page 0x60, or extended data).
static constexpr uint8_t PAN312X_REG_R017 = 0x17;
// With bit n-3 for pin n, GPIO3 is bit 0 and GPIO10 is bit 7, so the eight pins fill the byte
// exactly. GPIO7, for example, is 1 << 4 = 0x10. These three numbers reappear as
// XDATA_ADDR_R017..R019.
static constexpr uint8_t PAN312X_REG_R018 = 0x18;
static constexpr uint8_t PAN312X_REG_R019 = 0x19;

// Stale receive bytes are drained from here.
static constexpr uint8_t PAN312X_REG_INVALID_DATA = 0x22;
// Number of bytes taken in one drain from PAN312X_REG_INVALID_DATA.
static constexpr uint8_t PAN312X_INVALID_DATA_LEN = 33;

// Both FIFOs hold this many bytes.
#define RF_BUFFER_SIZE_MAX 128u

// ---- extended data space (operation registers, 11-bit addresses) -----------

static constexpr uint16_t XDATA_ADDR_R003 = 0x003;
// The FSM control field spans the whole byte. Each of the three values below is a single bit
// (0x10, 0x20, 0x40), and with a 0xFF mask writing one replaces the entire register content.
static constexpr uint8_t R003_REG_FSM_CTRL_Pos = 0;
static constexpr uint8_t R003_REG_FSM_CTRL_Msk = 0xFF;
static constexpr uint8_t R003_FSM_CTRL_READY = 0x10;
static constexpr uint8_t R003_FSM_CTRL_TX = 0x20;
static constexpr uint8_t R003_FSM_CTRL_RCCAL = 0x40;

// R006 carries EN_DCDC in bit 7. That flag has the same name as the DCDC_EN field that a DC-DC
// power table entry stores in bit 21.
static constexpr uint16_t XDATA_ADDR_R006 = 0x006;
static constexpr uint8_t R006_EN_DCDC_Pos = 7;
static constexpr uint8_t R006_EN_DCDC_Msk = 0x80;

// These extended addresses carry the same numbers as the direct registers R00E and R017..R019.
// They are the second route that the direct-page comments mention.
static constexpr uint16_t XDATA_ADDR_R00E = 0x00E;
static constexpr uint16_t XDATA_ADDR_R017 = 0x017;
static constexpr uint16_t XDATA_ADDR_R018 = 0x018;
static constexpr uint16_t XDATA_ADDR_R019 = 0x019;

// R02F keeps WUT_EN in bit 3. Set it with |= 0x08 and clear it with &= ~0x08 so the other bits of
// the byte stay unchanged.
static constexpr uint16_t XDATA_ADDR_R02F = 0x02F;
static constexpr uint8_t R02F_WUT_EN_Pos = 3;
static constexpr uint8_t R02F_WUT_EN_Msk = 0x08;

// R100 lies above 0xFF, so extended addresses need more than one byte. Its soft reset flag is bit
// 7.
static constexpr uint16_t XDATA_ADDR_R100 = 0x100;
static constexpr uint8_t R100_REG_SOFT_RST_Pos = 7;
static constexpr uint8_t R100_REG_SOFT_RST_Msk = 0x80;

// Extended addresses are 11 bits. ANDing with 0x7FF keeps 0x000..0x7FF, so 0x100 stays 0x100 while
// 0x900 folds to 0x100.
static constexpr uint16_t XDATA_ADDR_MASK = 0x7FF;

// ---- command protocol --------------------------------------------------------

static constexpr uint8_t COMMAND_CALIBRATE = 0x0D;
static constexpr uint8_t COMMAND_OP_REGISTER = 0x0F;
static constexpr uint8_t COMMAND_START_TX = 0x11;
static constexpr uint8_t COMMAND_START_RX = 0x13;
static constexpr uint8_t COMMAND_TX_ACK = 0x15;
static constexpr uint8_t COMMAND_GO_SLEEP = 0x17;
static constexpr uint8_t COMMAND_GO_READY = 0x19;
static constexpr uint8_t COMMAND_GET_RXDATA = 0x1B;
static constexpr uint8_t COMMAND_SET_PROPERTY = 0x1D;
static constexpr uint8_t COMMAND_GET_PROPERTY = 0x1F;
static constexpr uint8_t COMMAND_GET_STATUS = 0x21;
static constexpr uint8_t COMMAND_CLEAR_STATUS = 0x23;
static constexpr uint8_t COMMAND_GET_FWID = 0x25;
static constexpr uint8_t COMMAND_DUTY_CYCLE = 0x27;
// The reply byte to this value is judged with PAN312X_CTS_MASK and the values below.
static constexpr uint8_t COMMADN_CTS = 0x44;

// CTS byte: bit 6 = the chip answered, bit 7 = still busy.
static constexpr uint8_t PAN312X_CTS_MASK = 0xC0;
static constexpr uint8_t PAN312X_CTS_READY = 0x40;
static constexpr uint8_t PAN312X_CTS_BUSY = 0x80;
// PRESENT has the same value as READY, 0x40. Testing b & PRESENT alone says only that the chip
// answered, whatever the busy bit shows.
static constexpr uint8_t PAN312X_CTS_PRESENT = 0x40;

// Longest command frame: 3 header bytes and 30 data bytes.
static constexpr uint8_t PAN312X_CMD_HEADER_LEN = 3;
static constexpr uint8_t PAN312X_CMD_DATA_MAX = 30;
// 3 + 30 = 33 bytes, so a buffer of PAN312X_CMD_FRAME_MAX holds the longest frame. More than 30
// data bytes do not fit one frame.
static constexpr uint8_t PAN312X_CMD_FRAME_MAX = PAN312X_CMD_HEADER_LEN + PAN312X_CMD_DATA_MAX;

// Start TX and start RX frames share this six-byte length.
static constexpr uint8_t PAN312X_START_FRAME_LEN = 6;         // start TX / RX
// Only bits 8..12 of a length go into the high part. A length of 300 (0x12C) gives (300 >> 8) &
// 0x1F = 0x01 and a low byte of 0x2C, and the largest length carried is 0x1FFF = 8191.
static constexpr uint16_t PAN312X_START_LEN_HIGH_MSK = 0x1F;  // length bits 8..12
// Deep sleep is chosen by bit 3 of the sleep mode byte.
static constexpr uint8_t PAN312X_SLEEP_MODE_DEEP_BIT = 0x08;
// The wake-up state is two bits, so it takes values 0..3 and anything higher is cut by the mask.
static constexpr uint8_t PAN312X_WAKE_UP_STATE_MSK = 0x03;
// This has the same bit value, 0x08, as PAN312X_SLEEP_MODE_DEEP_BIT, but it belongs to the duty
// cycle command byte.
static constexpr uint8_t PAN312X_DUTY_CYCLE_SLEEP_NOW = 0x08;
// Status replies and firmware-ID replies are both four bytes long.
static constexpr uint8_t PAN312X_STATUS_LEN = 4;
static constexpr uint8_t PAN312X_FWID_REPLY_LEN = 4;

// The chip generation this driver was written for.
static constexpr uint16_t FIRMWARE_ID = 0x0003;

// Packed firmware build date: 3 bits year since 2026, month, day, hour - 7.
static constexpr uint16_t PAN312X_BUILD_YEAR_BASE = 2026;
// Decode a packed word w as: year = base + (w >> 13), month = (w >> 9) & 0x0F, day = (w >> 4) &
// 0x1F, hour = (w & 0x0F) + 7. The three year bits reach seven years past the base.
static constexpr uint8_t PAN312X_BUILD_YEAR_SHIFT = 13;
static constexpr uint8_t PAN312X_BUILD_MONTH_SHIFT = 9;
static constexpr uint8_t PAN312X_BUILD_MONTH_MSK = 0x0F;
static constexpr uint8_t PAN312X_BUILD_DAY_SHIFT = 4;
static constexpr uint8_t PAN312X_BUILD_DAY_MSK = 0x1F;
static constexpr uint8_t PAN312X_BUILD_HOUR_MSK = 0x0F;
// A stored hour of 0 means hour 7 and 15 means hour 22, so hours below 7 cannot be represented.
static constexpr uint8_t PAN312X_BUILD_HOUR_BASE = 7;

// ---- firmware settings (property groups 0x01..0x03) --------------------------

#define PAN312X_PROPERTY(group, index) ((uint16_t)(((uint16_t)(group) << 8) | (uint8_t)(index)))

// Property addresses put the group in the high byte and the index in the low byte: group 0x03 with
// index 0x45 gives 0x0345. The index is cast to uint8_t first, so an index above 0xFF would lose
// its high bits.
static constexpr uint8_t PROPERTY_GROUP_CLK_CONFIG = 0x01;
static constexpr uint8_t PROPERTY_INDEX_CLK_CONFIG = 0x00;
static constexpr uint16_t PROPERTY_ADDR_CLK_CONFIG =
    PAN312X_PROPERTY(PROPERTY_GROUP_CLK_CONFIG, PROPERTY_INDEX_CLK_CONFIG);
// CLK_CONFIG and IRQ_ENABLE share group 0x01 and differ only in index, giving 0x0100 and 0x0101.
static constexpr uint8_t PROPERTY_GROUP_IRQ_ENABLE = 0x01;
static constexpr uint8_t PROPERTY_INDEX_IRQ_ENABLE = 0x01;
static constexpr uint16_t PROPERTY_ADDR_IRQ_ENABLE =
    PAN312X_PROPERTY(PROPERTY_GROUP_IRQ_ENABLE, PROPERTY_INDEX_IRQ_ENABLE);
// Group 0x02 runs from index 0x00 to 0x0C in this map.
static constexpr uint8_t PROPERTY_GROUP_SYS_CTRL0 = 0x02;
static constexpr uint8_t PROPERTY_INDEX_SYS_CTRL0 = 0x00;
static constexpr uint16_t PROPERTY_ADDR_SYS_CTRL0 =
    PAN312X_PROPERTY(PROPERTY_GROUP_SYS_CTRL0, PROPERTY_INDEX_SYS_CTRL0);
static constexpr uint8_t PROPERTY_GROUP_PACKET_FILTER_CTRL = 0x02;
static constexpr uint8_t PROPERTY_INDEX_PACKET_FILTER_CTRL = 0x01;
static constexpr uint16_t PROPERTY_ADDR_PACKET_FILTER_CTRL =
    PAN312X_PROPERTY(PROPERTY_GROUP_PACKET_FILTER_CTRL, PROPERTY_INDEX_PACKET_FILTER_CTRL);
static constexpr uint8_t PROPERTY_GROUP_NODE_ID_CONF = 0x02;
static constexpr uint8_t PROPERTY_INDEX_NODE_ID_CONF = 0x02;
static constexpr uint16_t PROPERTY_ADDR_NODE_ID_CONF =
    PAN312X_PROPERTY(PROPERTY_GROUP_NODE_ID_CONF, PROPERTY_INDEX_NODE_ID_CONF);
static constexpr uint8_t PROPERTY_GROUP_TXPKT_CONF = 0x02;
static constexpr uint8_t PROPERTY_INDEX_TXPKT_CONF = 0x03;
static constexpr uint16_t PROPERTY_ADDR_TXPKT_CONF =
    PAN312X_PROPERTY(PROPERTY_GROUP_TXPKT_CONF, PROPERTY_INDEX_TXPKT_CONF);
static constexpr uint8_t PROPERTY_GROUP_RXPKT_CONF = 0x02;
static constexpr uint8_t PROPERTY_INDEX_RXPKT_CONF = 0x04;
static constexpr uint16_t PROPERTY_ADDR_RXPKT_CONF =
    PAN312X_PROPERTY(PROPERTY_GROUP_RXPKT_CONF, PROPERTY_INDEX_RXPKT_CONF);
// RX_LENGTH_IN_PACKET sits at index 0x05 and the next property at 0x07. The same two-index step
// follows RX_LENGTH_IN_FIFO at 0x07, before RX_ACK_BYTE at 0x09.
static constexpr uint8_t PROPERTY_GROUP_RX_LENGTH_IN_PACKET = 0x02;
static constexpr uint8_t PROPERTY_INDEX_RX_LENGTH_IN_PACKET = 0x05;
static constexpr uint16_t PROPERTY_ADDR_RX_LENGTH_IN_PACKET =
    PAN312X_PROPERTY(PROPERTY_GROUP_RX_LENGTH_IN_PACKET, PROPERTY_INDEX_RX_LENGTH_IN_PACKET);
static constexpr uint8_t PROPERTY_GROUP_RX_LENGTH_IN_FIFO = 0x02;
static constexpr uint8_t PROPERTY_INDEX_RX_LENGTH_IN_FIFO = 0x07;
static constexpr uint16_t PROPERTY_ADDR_RX_LENGTH_IN_FIFO =
    PAN312X_PROPERTY(PROPERTY_GROUP_RX_LENGTH_IN_FIFO, PROPERTY_INDEX_RX_LENGTH_IN_FIFO);
static constexpr uint8_t PROPERTY_GROUP_RX_ACK_BYTE = 0x02;
static constexpr uint8_t PROPERTY_INDEX_RX_ACK_BYTE = 0x09;
static constexpr uint16_t PROPERTY_ADDR_RX_ACK_BYTE =
    PAN312X_PROPERTY(PROPERTY_GROUP_RX_ACK_BYTE, PROPERTY_INDEX_RX_ACK_BYTE);
static constexpr uint8_t PROPERTY_GROUP_RX_THRESHOLD = 0x02;
static constexpr uint8_t PROPERTY_INDEX_RX_THRESHOLD = 0x0A;
static constexpr uint16_t PROPERTY_ADDR_RX_THRESHOLD =
    PAN312X_PROPERTY(PROPERTY_GROUP_RX_THRESHOLD, PROPERTY_INDEX_RX_THRESHOLD);
static constexpr uint8_t PROPERTY_GROUP_PACKET_FILTER_MATCHED_PAT = 0x02;
static constexpr uint8_t PROPERTY_INDEX_PACKET_FILTER_MATCHED_PAT = 0x0B;
static constexpr uint16_t PROPERTY_ADDR_PACKET_FILTER_MATCHED_PAT = PAN312X_PROPERTY(
    PROPERTY_GROUP_PACKET_FILTER_MATCHED_PAT, PROPERTY_INDEX_PACKET_FILTER_MATCHED_PAT);
static constexpr uint8_t PROPERTY_GROUP_RXPKT_CONF2 = 0x02;
static constexpr uint8_t PROPERTY_INDEX_RXPKT_CONF2 = 0x0C;
static constexpr uint16_t PROPERTY_ADDR_RXPKT_CONF2 =
    PAN312X_PROPERTY(PROPERTY_GROUP_RXPKT_CONF2, PROPERTY_INDEX_RXPKT_CONF2);
// Group 0x03 starts at ACK_TIMEOUT, address 0x0300, and RX_TIMEOUT comes four indexes later at
// 0x0304.
static constexpr uint8_t PROPERTY_GROUP_ACK_TIMEOUT = 0x03;
static constexpr uint8_t PROPERTY_INDEX_ACK_TIMEOUT = 0x00;
static constexpr uint16_t PROPERTY_ADDR_ACK_TIMEOUT =
    PAN312X_PROPERTY(PROPERTY_GROUP_ACK_TIMEOUT, PROPERTY_INDEX_ACK_TIMEOUT);
static constexpr uint8_t PROPERTY_GROUP_RX_TIMEOUT = 0x03;
static constexpr uint8_t PROPERTY_INDEX_RX_TIMEOUT = 0x04;
static constexpr uint16_t PROPERTY_ADDR_RX_TIMEOUT =
    PAN312X_PROPERTY(PROPERTY_GROUP_RX_TIMEOUT, PROPERTY_INDEX_RX_TIMEOUT);
// SLEEP_BASE at 0x08 and SLEEP_REPEAT at 0x0B are three indexes apart, and DUTY_CYCLE_BASE follows
// at 0x0C.
static constexpr uint8_t PROPERTY_GROUP_SLEEP_BASE = 0x03;
static constexpr uint8_t PROPERTY_INDEX_SLEEP_BASE = 0x08;
static constexpr uint16_t PROPERTY_ADDR_SLEEP_BASE =
    PAN312X_PROPERTY(PROPERTY_GROUP_SLEEP_BASE, PROPERTY_INDEX_SLEEP_BASE);
static constexpr uint8_t PROPERTY_GROUP_SLEEP_REPEAT = 0x03;
static constexpr uint8_t PROPERTY_INDEX_SLEEP_REPEAT = 0x0B;
static constexpr uint16_t PROPERTY_ADDR_SLEEP_REPEAT =
    PAN312X_PROPERTY(PROPERTY_GROUP_SLEEP_REPEAT, PROPERTY_INDEX_SLEEP_REPEAT);
static constexpr uint8_t PROPERTY_GROUP_DUTY_CYCLE_BASE = 0x03;
static constexpr uint8_t PROPERTY_INDEX_DUTY_CYCLE_BASE = 0x0C;
static constexpr uint16_t PROPERTY_ADDR_DUTY_CYCLE_BASE =
    PAN312X_PROPERTY(PROPERTY_GROUP_DUTY_CYCLE_BASE, PROPERTY_INDEX_DUTY_CYCLE_BASE);
static constexpr uint8_t PROPERTY_GROUP_RCLTRIM_BASE = 0x03;
static constexpr uint8_t PROPERTY_INDEX_RCLTRIM_BASE = 0x10;
static constexpr uint16_t PROPERTY_ADDR_RCLTRIM_BASE =
    PAN312X_PROPERTY(PROPERTY_GROUP_RCLTRIM_BASE, PROPERTY_INDEX_RCLTRIM_BASE);
static constexpr uint8_t PROPERTY_GROUP_RCLTRIM_REPEAT = 0x03;
static constexpr uint8_t PROPERTY_INDEX_RCLTRIM_REPEAT = 0x11;
static constexpr uint16_t PROPERTY_ADDR_RCLTRIM_REPEAT =
    PAN312X_PROPERTY(PROPERTY_GROUP_RCLTRIM_REPEAT, PROPERTY_INDEX_RCLTRIM_REPEAT);
// The filter mask, its three patterns, RX_NODE_ID and RX_HEADER_CRC sit four indexes apart: 0x12,
// 0x16, 0x1A, 0x1E, 0x22, 0x26. Keep that spacing when moving any of them.
static constexpr uint8_t PROPERTY_GROUP_PACKET_FILTER_MASK = 0x03;
static constexpr uint8_t PROPERTY_INDEX_PACKET_FILTER_MASK = 0x12;
static constexpr uint16_t PROPERTY_ADDR_PACKET_FILTER_MASK =
    PAN312X_PROPERTY(PROPERTY_GROUP_PACKET_FILTER_MASK, PROPERTY_INDEX_PACKET_FILTER_MASK);
static constexpr uint8_t PROPERTY_GROUP_PACKET_FILTER_PAT1 = 0x03;
static constexpr uint8_t PROPERTY_INDEX_PACKET_FILTER_PAT1 = 0x16;
static constexpr uint16_t PROPERTY_ADDR_PACKET_FILTER_PAT1 =
    PAN312X_PROPERTY(PROPERTY_GROUP_PACKET_FILTER_PAT1, PROPERTY_INDEX_PACKET_FILTER_PAT1);
static constexpr uint8_t PROPERTY_GROUP_PACKET_FILTER_PAT2 = 0x03;
static constexpr uint8_t PROPERTY_INDEX_PACKET_FILTER_PAT2 = 0x1A;
static constexpr uint16_t PROPERTY_ADDR_PACKET_FILTER_PAT2 =
    PAN312X_PROPERTY(PROPERTY_GROUP_PACKET_FILTER_PAT2, PROPERTY_INDEX_PACKET_FILTER_PAT2);
static constexpr uint8_t PROPERTY_GROUP_PACKET_FILTER_PAT3 = 0x03;
static constexpr uint8_t PROPERTY_INDEX_PACKET_FILTER_PAT3 = 0x1E;
static constexpr uint16_t PROPERTY_ADDR_PACKET_FILTER_PAT3 =
    PAN312X_PROPERTY(PROPERTY_GROUP_PACKET_FILTER_PAT3, PROPERTY_INDEX_PACKET_FILTER_PAT3);
static constexpr uint8_t PROPERTY_GROUP_RX_NODE_ID = 0x03;
static constexpr uint8_t PROPERTY_INDEX_RX_NODE_ID = 0x22;
static constexpr uint16_t PROPERTY_ADDR_RX_NODE_ID =
    PAN312X_PROPERTY(PROPERTY_GROUP_RX_NODE_ID, PROPERTY_INDEX_RX_NODE_ID);
static constexpr uint8_t PROPERTY_GROUP_RX_HEADER_CRC = 0x03;
static constexpr uint8_t PROPERTY_INDEX_RX_HEADER_CRC = 0x26;
static constexpr uint16_t PROPERTY_ADDR_RX_HEADER_CRC =
    PAN312X_PROPERTY(PROPERTY_GROUP_RX_HEADER_CRC, PROPERTY_INDEX_RX_HEADER_CRC);
static constexpr uint8_t PROPERTY_GROUP_TX_REPEAT_TIMES = 0x03;
static constexpr uint8_t PROPERTY_INDEX_TX_REPEAT_TIMES = 0x2A;
static constexpr uint16_t PROPERTY_ADDR_TX_REPEAT_TIMES =
    PAN312X_PROPERTY(PROPERTY_GROUP_TX_REPEAT_TIMES, PROPERTY_INDEX_TX_REPEAT_TIMES);
static constexpr uint8_t PROPERTY_GROUP_TX_PACKET_GAP = 0x03;
static constexpr uint8_t PROPERTY_INDEX_TX_PACKET_GAP = 0x2B;
static constexpr uint16_t PROPERTY_ADDR_TX_PACKET_GAP =
    PAN312X_PROPERTY(PROPERTY_GROUP_TX_PACKET_GAP, PROPERTY_INDEX_TX_PACKET_GAP);
// The six exit-state properties, RX timeout through ACK error, occupy consecutive indexes
// 0x2D..0x32.
static constexpr uint8_t PROPERTY_GROUP_RX_TIMEOUT_EXIT_STATE = 0x03;
static constexpr uint8_t PROPERTY_INDEX_RX_TIMEOUT_EXIT_STATE = 0x2D;
static constexpr uint16_t PROPERTY_ADDR_RX_TIMEOUT_EXIT_STATE =
    PAN312X_PROPERTY(PROPERTY_GROUP_RX_TIMEOUT_EXIT_STATE, PROPERTY_INDEX_RX_TIMEOUT_EXIT_STATE);
static constexpr uint8_t PROPERTY_GROUP_RX_INVALID_EXIT_STATE = 0x03;
static constexpr uint8_t PROPERTY_INDEX_RX_INVALID_EXIT_STATE = 0x2E;
static constexpr uint16_t PROPERTY_ADDR_RX_INVALID_EXIT_STATE =
    PAN312X_PROPERTY(PROPERTY_GROUP_RX_INVALID_EXIT_STATE, PROPERTY_INDEX_RX_INVALID_EXIT_STATE);
static constexpr uint8_t PROPERTY_GROUP_RX_VALID_EXIT_STATE = 0x03;
static constexpr uint8_t PROPERTY_INDEX_RX_VALID_EXIT_STATE = 0x2F;
static constexpr uint16_t PROPERTY_ADDR_RX_VALID_EXIT_STATE =
    PAN312X_PROPERTY(PROPERTY_GROUP_RX_VALID_EXIT_STATE, PROPERTY_INDEX_RX_VALID_EXIT_STATE);
static constexpr uint8_t PROPERTY_GROUP_ACK_TIMEOUT_EXIT_STATE = 0x03;
static constexpr uint8_t PROPERTY_INDEX_ACK_TIMEOUT_EXIT_STATE = 0x30;
static constexpr uint16_t PROPERTY_ADDR_ACK_TIMEOUT_EXIT_STATE =
    PAN312X_PROPERTY(PROPERTY_GROUP_ACK_TIMEOUT_EXIT_STATE, PROPERTY_INDEX_ACK_TIMEOUT_EXIT_STATE);
static constexpr uint8_t PROPERTY_GROUP_TX_OK_EXIT_STATE = 0x03;
static constexpr uint8_t PROPERTY_INDEX_TX_OK_EXIT_STATE = 0x31;
static constexpr uint16_t PROPERTY_ADDR_TX_OK_EXIT_STATE =
    PAN312X_PROPERTY(PROPERTY_GROUP_TX_OK_EXIT_STATE, PROPERTY_INDEX_TX_OK_EXIT_STATE);
static constexpr uint8_t PROPERTY_GROUP_ACK_ERROR_EXIT_STATE = 0x03;
static constexpr uint8_t PROPERTY_INDEX_ACK_ERROR_EXIT_STATE = 0x32;
static constexpr uint16_t PROPERTY_ADDR_ACK_ERROR_EXIT_STATE =
    PAN312X_PROPERTY(PROPERTY_GROUP_ACK_ERROR_EXIT_STATE, PROPERTY_INDEX_ACK_ERROR_EXIT_STATE);
static constexpr uint8_t PROPERTY_GROUP_ACK_CHECK_BYTE = 0x03;
static constexpr uint8_t PROPERTY_INDEX_ACK_CHECK_BYTE = 0x33;
static constexpr uint16_t PROPERTY_ADDR_ACK_CHECK_BYTE =
    PAN312X_PROPERTY(PROPERTY_GROUP_ACK_CHECK_BYTE, PROPERTY_INDEX_ACK_CHECK_BYTE);
static constexpr uint8_t PROPERTY_GROUP_TX_ACK_BYTE = 0x03;
static constexpr uint8_t PROPERTY_INDEX_TX_ACK_BYTE = 0x34;
static constexpr uint16_t PROPERTY_ADDR_TX_ACK_BYTE =
    PAN312X_PROPERTY(PROPERTY_GROUP_TX_ACK_BYTE, PROPERTY_INDEX_TX_ACK_BYTE);
static constexpr uint8_t PROPERTY_GROUP_ACK_TX_DELAY1 = 0x03;
static constexpr uint8_t PROPERTY_INDEX_ACK_TX_DELAY1 = 0x35;
static constexpr uint16_t PROPERTY_ADDR_ACK_TX_DELAY1 =
    PAN312X_PROPERTY(PROPERTY_GROUP_ACK_TX_DELAY1, PROPERTY_INDEX_ACK_TX_DELAY1);
static constexpr uint8_t PROPERTY_GROUP_ACK_TX_DELAY2 = 0x03;
static constexpr uint8_t PROPERTY_INDEX_ACK_TX_DELAY2 = 0x36;
static constexpr uint16_t PROPERTY_ADDR_ACK_TX_DELAY2 =
    PAN312X_PROPERTY(PROPERTY_GROUP_ACK_TX_DELAY2, PROPERTY_INDEX_ACK_TX_DELAY2);
static constexpr uint8_t PROPERTY_GROUP_STATE_SWITCH_DELAY = 0x03;
static constexpr uint8_t PROPERTY_INDEX_STATE_SWITCH_DELAY = 0x37;
static constexpr uint16_t PROPERTY_ADDR_STATE_SWITCH_DELAY =
    PAN312X_PROPERTY(PROPERTY_GROUP_STATE_SWITCH_DELAY, PROPERTY_INDEX_STATE_SWITCH_DELAY);
// Property 0x0339 shares its name with the radio register field R1BD_RSSI_RBW_HOLD at 0x0537. The
// two are distinct addresses, so pick the constant by its prefix.
static constexpr uint8_t PROPERTY_GROUP_RSSI_RBW_HOLD = 0x03;
static constexpr uint8_t PROPERTY_INDEX_RSSI_RBW_HOLD = 0x39;
static constexpr uint16_t PROPERTY_ADDR_RSSI_RBW_HOLD =
    PAN312X_PROPERTY(PROPERTY_GROUP_RSSI_RBW_HOLD, PROPERTY_INDEX_RSSI_RBW_HOLD);
static constexpr uint8_t PROPERTY_GROUP_AGC_GAIN_GRID = 0x03;
static constexpr uint8_t PROPERTY_INDEX_AGC_GAIN_GRID = 0x3A;
static constexpr uint16_t PROPERTY_ADDR_AGC_GAIN_GRID =
    PAN312X_PROPERTY(PROPERTY_GROUP_AGC_GAIN_GRID, PROPERTY_INDEX_AGC_GAIN_GRID);
static constexpr uint8_t PROPERTY_GROUP_AGC_SET = 0x03;
static constexpr uint8_t PROPERTY_INDEX_AGC_SET = 0x3B;
static constexpr uint16_t PROPERTY_ADDR_AGC_SET =
    PAN312X_PROPERTY(PROPERTY_GROUP_AGC_SET, PROPERTY_INDEX_AGC_SET);
// SIG_PWR at 0x3D and NOISE_PWR at 0x3F are two indexes apart. RX_TIMEOUT2 follows at 0x41, and
// WDT_OVERFLOW comes four later at 0x45.
static constexpr uint8_t PROPERTY_GROUP_SIG_PWR = 0x03;
static constexpr uint8_t PROPERTY_INDEX_SIG_PWR = 0x3D;
static constexpr uint16_t PROPERTY_ADDR_SIG_PWR =
    PAN312X_PROPERTY(PROPERTY_GROUP_SIG_PWR, PROPERTY_INDEX_SIG_PWR);
static constexpr uint8_t PROPERTY_GROUP_NOISE_PWR = 0x03;
static constexpr uint8_t PROPERTY_INDEX_NOISE_PWR = 0x3F;
static constexpr uint16_t PROPERTY_ADDR_NOISE_PWR =
    PAN312X_PROPERTY(PROPERTY_GROUP_NOISE_PWR, PROPERTY_INDEX_NOISE_PWR);
static constexpr uint8_t PROPERTY_GROUP_RX_TIMEOUT2 = 0x03;
static constexpr uint8_t PROPERTY_INDEX_RX_TIMEOUT2 = 0x41;
static constexpr uint16_t PROPERTY_ADDR_RX_TIMEOUT2 =
    PAN312X_PROPERTY(PROPERTY_GROUP_RX_TIMEOUT2, PROPERTY_INDEX_RX_TIMEOUT2);
// WDT_OVERFLOW at index 0x45 is the highest index of group 0x03 in this map.
static constexpr uint8_t PROPERTY_GROUP_WDT_OVERFLOW = 0x03;
static constexpr uint8_t PROPERTY_INDEX_WDT_OVERFLOW = 0x45;
static constexpr uint16_t PROPERTY_ADDR_WDT_OVERFLOW =
    PAN312X_PROPERTY(PROPERTY_GROUP_WDT_OVERFLOW, PROPERTY_INDEX_WDT_OVERFLOW);

// ---- radio register banks (property groups 0x04..0x07) -----------------------
// Group 0x04: R106..R16B, 0x05: R186..R1D8, 0x06: R206..R254, 0x07: R286..R378;
// the index is the register number minus the first register of the group.

static constexpr uint16_t PROPERTY_ADDR_R106 = 0x0400;
// R106 defines HAMMING_MODE in bit 7, MBUS_MSB_OUT_SEL in bit 6, INT_EN in bit 5, the two-bit
// FEC_TYPE in bits 3..4 and HAMMING_EN in bit 2. Only bits 0 and 1 are left without a field.
static constexpr uint8_t PROPERTY_POS_R106_REG_HAMMING_MODE = 7;
static constexpr uint8_t PROPERTY_MSK_R106_REG_HAMMING_MODE = 0x80;
static constexpr uint8_t PROPERTY_POS_R106_REG_MBUS_MSB_OUT_SEL = 6;
static constexpr uint8_t PROPERTY_MSK_R106_REG_MBUS_MSB_OUT_SEL = 0x40;
static constexpr uint8_t PROPERTY_POS_R106_REG_INT_EN = 5;
static constexpr uint8_t PROPERTY_MSK_R106_REG_INT_EN = 0x20;
// FEC_TYPE is two bits, so the value 3 is stored as 3 << 3 = 0x18, the whole mask.
static constexpr uint8_t PROPERTY_POS_R106_REG_FEC_TYPE = 3;
static constexpr uint8_t PROPERTY_MSK_R106_REG_FEC_TYPE = 0x18;
static constexpr uint8_t PROPERTY_POS_R106_REG_HAMMING_EN = 2;
static constexpr uint8_t PROPERTY_MSK_R106_REG_HAMMING_EN = 0x04;
// R107 is index 1 of group 0x04. Applying the heading rule gives 0x0400 + (0x107 - 0x106) =
// 0x0401, and R13D likewise becomes 0x0400 + 0x37 = 0x0437.
static constexpr uint16_t PROPERTY_ADDR_R107 = 0x0401;
// R107 uses every bit: direct-mode controls in bits 5..7 and preamble settings in bits 0..4, with
// PRE_SEL two bits wide in bits 2..3. Change any one field only under its mask.
static constexpr uint8_t PROPERTY_POS_R107_REG_DIRECT_RX_EN = 7;
static constexpr uint8_t PROPERTY_MSK_R107_REG_DIRECT_RX_EN = 0x80;
static constexpr uint8_t PROPERTY_POS_R107_REG_DIRECT_TX_EN = 6;
static constexpr uint8_t PROPERTY_MSK_R107_REG_DIRECT_TX_EN = 0x40;
static constexpr uint8_t PROPERTY_POS_R107_REG_DIRECT_MODE = 5;
static constexpr uint8_t PROPERTY_MSK_R107_REG_DIRECT_MODE = 0x20;
static constexpr uint8_t PROPERTY_POS_R107_REG_PRE_BIT_MODE = 4;
static constexpr uint8_t PROPERTY_MSK_R107_REG_PRE_BIT_MODE = 0x10;
static constexpr uint8_t PROPERTY_POS_R107_REG_PRE_SEL = 2;
static constexpr uint8_t PROPERTY_MSK_R107_REG_PRE_SEL = 0x0C;
static constexpr uint8_t PROPERTY_POS_R107_REG_PRE_MAN_MODE = 1;
static constexpr uint8_t PROPERTY_MSK_R107_REG_PRE_MAN_MODE = 0x02;
static constexpr uint8_t PROPERTY_POS_R107_REG_PRE_MAN_EN = 0;
static constexpr uint8_t PROPERTY_MSK_R107_REG_PRE_MAN_EN = 0x01;
// R108 is named by address alone, with no field positions.
static constexpr uint16_t PROPERTY_ADDR_R108 = 0x0402;
static constexpr uint16_t PROPERTY_ADDR_R10C = 0x0406;
// The preamble length takes the whole byte, so it ranges 0..255.
static constexpr uint8_t PROPERTY_POS_R10C_REG_PREAMBLE_LEN = 0;
static constexpr uint8_t PROPERTY_MSK_R10C_REG_PREAMBLE_LEN = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R10D = 0x0407;
// SYNC_LEN in bits 0..2 holds 0..7. The Manchester settings use bits 3 and 4 and the endian flags
// use bits 6 and 7, leaving bit 5 without a field.
static constexpr uint8_t PROPERTY_POS_R10D_REG_PAYLOAD_ENDIAN = 7;
static constexpr uint8_t PROPERTY_MSK_R10D_REG_PAYLOAD_ENDIAN = 0x80;
static constexpr uint8_t PROPERTY_POS_R10D_REG_CRC_ENDIAN = 6;
static constexpr uint8_t PROPERTY_MSK_R10D_REG_CRC_ENDIAN = 0x40;
static constexpr uint8_t PROPERTY_POS_R10D_REG_SYNC_MAN_MODE = 4;
static constexpr uint8_t PROPERTY_MSK_R10D_REG_SYNC_MAN_MODE = 0x10;
static constexpr uint8_t PROPERTY_POS_R10D_REG_SYNC_MAN_EN = 3;
static constexpr uint8_t PROPERTY_MSK_R10D_REG_SYNC_MAN_EN = 0x08;
static constexpr uint8_t PROPERTY_POS_R10D_REG_SYNC_LEN = 0;
static constexpr uint8_t PROPERTY_MSK_R10D_REG_SYNC_LEN = 0x07;
// R10E is named by address alone, as are R112, R118, R11C and R121 below.
static constexpr uint16_t PROPERTY_ADDR_R10E = 0x0408;
static constexpr uint16_t PROPERTY_ADDR_R112 = 0x040C;
static constexpr uint16_t PROPERTY_ADDR_R116 = 0x0410;
// WHITEN_OUT_SEL is the high nibble and CRC_MODE the two low bits, so CRC_MODE 2 is 0x02 and
// WHITEN_OUT_SEL 5 is 0x50.
static constexpr uint8_t PROPERTY_POS_R116_REG_WHITEN_OUT_SEL = 4;
static constexpr uint8_t PROPERTY_MSK_R116_REG_WHITEN_OUT_SEL = 0xF0;
static constexpr uint8_t PROPERTY_POS_R116_REG_WHITEN_SEL = 3;
static constexpr uint8_t PROPERTY_MSK_R116_REG_WHITEN_SEL = 0x08;
static constexpr uint8_t PROPERTY_POS_R116_REG_CRC_NOT_SEL = 2;
static constexpr uint8_t PROPERTY_MSK_R116_REG_CRC_NOT_SEL = 0x04;
static constexpr uint8_t PROPERTY_POS_R116_REG_CRC_MODE = 0;
static constexpr uint8_t PROPERTY_MSK_R116_REG_CRC_MODE = 0x03;
static constexpr uint16_t PROPERTY_ADDR_R117 = 0x0411;
// R117 splits into two nibbles, XOR2 high and XOR1 low, so XOR2 = 0x3 and XOR1 = 0xA combine as
// 0x3A.
static constexpr uint8_t PROPERTY_POS_R117_REG_WHITEN_XOR2_SEL = 4;
static constexpr uint8_t PROPERTY_MSK_R117_REG_WHITEN_XOR2_SEL = 0xF0;
static constexpr uint8_t PROPERTY_POS_R117_REG_WHITEN_XOR1_SEL = 0;
static constexpr uint8_t PROPERTY_MSK_R117_REG_WHITEN_XOR1_SEL = 0x0F;
static constexpr uint16_t PROPERTY_ADDR_R118 = 0x0412;
static constexpr uint16_t PROPERTY_ADDR_R11A = 0x0414;
// R11A holds WHITEN_LENGTH in bits 0..3 (0..15), PL_MAN_MODE in bit 4 and PN13_SEL in bit 7.
static constexpr uint8_t PROPERTY_POS_R11A_REG_WHITEN_PN13_SEL = 7;
static constexpr uint8_t PROPERTY_MSK_R11A_REG_WHITEN_PN13_SEL = 0x80;
static constexpr uint8_t PROPERTY_POS_R11A_REG_PL_MAN_MODE = 4;
static constexpr uint8_t PROPERTY_MSK_R11A_REG_PL_MAN_MODE = 0x10;
static constexpr uint8_t PROPERTY_POS_R11A_REG_WHITEN_LENGTH = 0;
static constexpr uint8_t PROPERTY_MSK_R11A_REG_WHITEN_LENGTH = 0x0F;
static constexpr uint16_t PROPERTY_ADDR_R11B = 0x0415;
// Only bits 6 and 7 of R11B are defined.
static constexpr uint8_t PROPERTY_POS_R11B_REG_VIA_LENGTH_LEN = 7;
static constexpr uint8_t PROPERTY_MSK_R11B_REG_VIA_LENGTH_LEN = 0x80;
static constexpr uint8_t PROPERTY_POS_R11B_REG_M802_FCS = 6;
static constexpr uint8_t PROPERTY_MSK_R11B_REG_M802_FCS = 0x40;
static constexpr uint16_t PROPERTY_ADDR_R11C = 0x0416;
static constexpr uint16_t PROPERTY_ADDR_R120 = 0x041A;
// POSTAMBLE_LEN uses seven bits (0..127), leaving bit 7 to VIA_CRC_MODE. A length of 127 with the
// CRC bit set is 0xFF.
static constexpr uint8_t PROPERTY_POS_R120_REG_VIA_CRC_MODE = 7;
static constexpr uint8_t PROPERTY_MSK_R120_REG_VIA_CRC_MODE = 0x80;
static constexpr uint8_t PROPERTY_POS_R120_REG_POSTAMBLE_LEN = 0;
static constexpr uint8_t PROPERTY_MSK_R120_REG_POSTAMBLE_LEN = 0x7F;
static constexpr uint16_t PROPERTY_ADDR_R121 = 0x041B;
static constexpr uint16_t PROPERTY_ADDR_R125 = 0x041F;
// R125 holds the postamble enable in bit 0 and its bit mode in bit 1.
static constexpr uint8_t PROPERTY_POS_R125_REG_POST_BIT_MODE = 1;
static constexpr uint8_t PROPERTY_MSK_R125_REG_POST_BIT_MODE = 0x02;
static constexpr uint8_t PROPERTY_POS_R125_REG_POST_EN = 0;
static constexpr uint8_t PROPERTY_MSK_R125_REG_POST_EN = 0x01;
static constexpr uint16_t PROPERTY_ADDR_R12B = 0x0425;
// R12B defines only bits 4..6, one flag each.
static constexpr uint8_t PROPERTY_POS_R12B_CRC_BYTE_ENDIAN = 6;
static constexpr uint8_t PROPERTY_MSK_R12B_CRC_BYTE_ENDIAN = 0x40;
static constexpr uint8_t PROPERTY_POS_R12B_REG_VIA_LEN_ENDIAN = 5;
static constexpr uint8_t PROPERTY_MSK_R12B_REG_VIA_LEN_ENDIAN = 0x20;
static constexpr uint8_t PROPERTY_POS_R12B_REG_WHITEN_PN9_SEL = 4;
static constexpr uint8_t PROPERTY_MSK_R12B_REG_WHITEN_PN9_SEL = 0x10;
static constexpr uint16_t PROPERTY_ADDR_R12E = 0x0428;
// R12E defines FIELD1 flags in bits 5, 4, 1 and 0.
static constexpr uint8_t PROPERTY_POS_R12E_FIELD1_MAN_EN = 5;
static constexpr uint8_t PROPERTY_MSK_R12E_FIELD1_MAN_EN = 0x20;
static constexpr uint8_t PROPERTY_POS_R12E_FIELD1_CRC_IN = 4;
static constexpr uint8_t PROPERTY_MSK_R12E_FIELD1_CRC_IN = 0x10;
static constexpr uint8_t PROPERTY_POS_R12E_FIELD1_WHITE_EN = 1;
static constexpr uint8_t PROPERTY_MSK_R12E_FIELD1_WHITE_EN = 0x02;
static constexpr uint8_t PROPERTY_POS_R12E_FIELD1_WHITE_SET = 0;
static constexpr uint8_t PROPERTY_MSK_R12E_FIELD1_WHITE_SET = 0x01;
static constexpr uint16_t PROPERTY_ADDR_R13D = 0x0437;
// FLTR_DEV is nine bits split over two registers: the low eight in R13D and bit 8 in bit 0 of
// R13E. For example, 300 (0x12C) is written as 0x2C and 0x01. R13E also carries SYNC_WORD2_EN in
// bit 5, which its write must keep.
static constexpr uint8_t PROPERTY_POS_R13D_REG_FLTR_DEV_L = 0;
static constexpr uint8_t PROPERTY_MSK_R13D_REG_FLTR_DEV_L = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R13E = 0x0438;
static constexpr uint8_t PROPERTY_POS_R13E_REG_SYNC_WORD2_EN = 5;
static constexpr uint8_t PROPERTY_MSK_R13E_REG_SYNC_WORD2_EN = 0x20;
static constexpr uint8_t PROPERTY_POS_R13E_REG_FLTR_DEV_H = 0;
static constexpr uint8_t PROPERTY_MSK_R13E_REG_FLTR_DEV_H = 0x01;
static constexpr uint16_t PROPERTY_ADDR_R142 = 0x043C;
// FSK_DEV fills the whole of R142, so it ranges 0..255.
static constexpr uint8_t PROPERTY_POS_R142_REG_FSK_DEV = 0;
static constexpr uint8_t PROPERTY_MSK_R142_REG_FSK_DEV = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R146 = 0x0440;
// RX_TR_DEV_OUTER is twelve bits, with the low byte in R146 and bits 8..11 in the low nibble of
// R147, so the largest value is 0xFFF = 4095.
static constexpr uint8_t PROPERTY_POS_R146_REG_RX_TR_DEV_OUTER_L = 0;
static constexpr uint8_t PROPERTY_MSK_R146_REG_RX_TR_DEV_OUTER_L = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R147 = 0x0441;
static constexpr uint8_t PROPERTY_POS_R147_REG_RX_TR_DEV_OUTER_H = 0;
static constexpr uint8_t PROPERTY_MSK_R147_REG_RX_TR_DEV_OUTER_H = 0x0F;
static constexpr uint16_t PROPERTY_ADDR_R14A = 0x0444;
// FREQC is ten bits, spread over R14A and bits 0..1 of R14B, giving a range up to 1023. R14B also
// holds HIGH_DEV_DECIMAT_EN in bit 6.
static constexpr uint8_t PROPERTY_POS_R14A_REG_FREQC_L = 0;
static constexpr uint8_t PROPERTY_MSK_R14A_REG_FREQC_L = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R14B = 0x0445;
static constexpr uint8_t PROPERTY_POS_R14B_HIGH_DEV_DECIMAT_EN = 6;
static constexpr uint8_t PROPERTY_MSK_R14B_HIGH_DEV_DECIMAT_EN = 0x40;
static constexpr uint8_t PROPERTY_POS_R14B_REG_FREQC_H = 0;
static constexpr uint8_t PROPERTY_MSK_R14B_REG_FREQC_H = 0x03;
static constexpr uint16_t PROPERTY_ADDR_R14D = 0x0447;
// R14D holds RX_ADC_IFSEL in bits 5..6, OCLK_500K_SEL in bit 3 and PLL_VCO_TXCTK in bits 0..1.
static constexpr uint8_t PROPERTY_POS_R14D_RX_ADC_IFSEL = 5;
static constexpr uint8_t PROPERTY_MSK_R14D_RX_ADC_IFSEL = 0x60;
static constexpr uint8_t PROPERTY_POS_R14D_OCLK_500K_SEL = 3;
static constexpr uint8_t PROPERTY_MSK_R14D_OCLK_500K_SEL = 0x08;
static constexpr uint8_t PROPERTY_POS_R14D_PLL_VCO_TXCTK = 0;
static constexpr uint8_t PROPERTY_MSK_R14D_PLL_VCO_TXCTK = 0x03;
static constexpr uint16_t PROPERTY_ADDR_R14E = 0x0448;
// R14E shares RX_ADC_BWSEL (bits 6..7) with PA_2ND_RAMP (bits 0..5), so a new ramp is merged as
// (old & ~0x3F) | ramp. For example, 0xC5 with ramp 0x10 becomes 0xD0. The ramp field has the same
// six-bit width as the power table field.
static constexpr uint8_t PROPERTY_POS_R14E_RX_ADC_BWSEL = 6;
static constexpr uint8_t PROPERTY_MSK_R14E_RX_ADC_BWSEL = 0xC0;
static constexpr uint8_t PROPERTY_POS_R14E_PA_2ND_RAMP = 0;
static constexpr uint8_t PROPERTY_MSK_R14E_PA_2ND_RAMP = 0x3F;
static constexpr uint16_t PROPERTY_ADDR_R14F = 0x0449;
// RX_ADC_CAPTUNE is six bits (0..63), the same width as RCCAL_CAPTUNE in R2CF.
static constexpr uint8_t PROPERTY_POS_R14F_RX_ADC_CAPTUNE = 0;
static constexpr uint8_t PROPERTY_MSK_R14F_RX_ADC_CAPTUNE = 0x3F;
static constexpr uint16_t PROPERTY_ADDR_R150 = 0x044A;
// R150 is filled completely by CHF_SEL in the high nibble, OCLK_DIV_SEL in bits 2..3, OCLK_EN in
// bit 1 and OCLK_SRC_SEL in bit 0.
static constexpr uint8_t PROPERTY_POS_R150_REG_CHF_SEL = 4;
static constexpr uint8_t PROPERTY_MSK_R150_REG_CHF_SEL = 0xF0;
static constexpr uint8_t PROPERTY_POS_R150_OCLK_DIV_SEL = 2;
static constexpr uint8_t PROPERTY_MSK_R150_OCLK_DIV_SEL = 0x0C;
static constexpr uint8_t PROPERTY_POS_R150_OCLK_EN = 1;
static constexpr uint8_t PROPERTY_MSK_R150_OCLK_EN = 0x02;
static constexpr uint8_t PROPERTY_POS_R150_OCLK_SRC_SEL = 0;
static constexpr uint8_t PROPERTY_MSK_R150_OCLK_SRC_SEL = 0x01;
static constexpr uint16_t PROPERTY_ADDR_R151 = 0x044B;
// IF is twenty bits across R151, R152 and the low nibble of R153 (8 + 8 + 4). R153 also carries
// REG_TX_CFG_MODE in bit 6, which an IF write must preserve.
static constexpr uint8_t PROPERTY_POS_R151_IF_L0 = 0;
static constexpr uint8_t PROPERTY_MSK_R151_IF_L0 = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R152 = 0x044C;
static constexpr uint8_t PROPERTY_POS_R152_IF_L1 = 0;
static constexpr uint8_t PROPERTY_MSK_R152_IF_L1 = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R153 = 0x044D;
static constexpr uint8_t PROPERTY_POS_R153_REG_TX_CFG_MODE = 6;
static constexpr uint8_t PROPERTY_MSK_R153_REG_TX_CFG_MODE = 0x40;
static constexpr uint8_t PROPERTY_POS_R153_IF_H = 0;
static constexpr uint8_t PROPERTY_MSK_R153_IF_H = 0x0F;
static constexpr uint16_t PROPERTY_ADDR_R157 = 0x0451;
// Only bit 7, IB_ONLY, is defined in R157.
static constexpr uint8_t PROPERTY_POS_R157_IB_ONLY = 7;
static constexpr uint8_t PROPERTY_MSK_R157_IB_ONLY = 0x80;
static constexpr uint16_t PROPERTY_ADDR_R159 = 0x0453;
// TP_CODE_GROUP_SEL occupies bits 3..4 and takes values 0..3.
static constexpr uint8_t PROPERTY_POS_R159_TP_CODE_GROUP_SEL = 3;
static constexpr uint8_t PROPERTY_MSK_R159_TP_CODE_GROUP_SEL = 0x18;
static constexpr uint16_t PROPERTY_ADDR_R15A = 0x0454;
// IB_SCL_CODE is sixteen bits: the low byte in R15A and the high byte in R15B.
static constexpr uint8_t PROPERTY_POS_R15A_IB_SCL_CODE_L = 0;
static constexpr uint8_t PROPERTY_MSK_R15A_IB_SCL_CODE_L = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R15B = 0x0455;
static constexpr uint8_t PROPERTY_POS_R15B_IB_SCL_CODE_H = 0;
static constexpr uint8_t PROPERTY_MSK_R15B_IB_SCL_CODE_H = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R15E = 0x0458;
// TWO_POINT_AUTO_CODE0 is five bits (0..31), the same width as TWO_POINT_MANUL_CODE_IN0 in R165.
static constexpr uint8_t PROPERTY_POS_R15E_TWO_POINT_AUTO_CODE0 = 0;
static constexpr uint8_t PROPERTY_MSK_R15E_TWO_POINT_AUTO_CODE0 = 0x1F;
static constexpr uint16_t PROPERTY_ADDR_R163 = 0x045D;
// VCO_CODE_AUTO_TX is six bits, 0..63.
static constexpr uint8_t PROPERTY_POS_R163_VCO_CODE_AUTO_TX = 0;
static constexpr uint8_t PROPERTY_MSK_R163_VCO_CODE_AUTO_TX = 0x3F;
static constexpr uint16_t PROPERTY_ADDR_R164 = 0x045E;
// R164 holds three single-bit two-point controls in bits 7, 6 and 4.
static constexpr uint8_t PROPERTY_POS_R164_TWO_POINT_CLK_EN = 7;
static constexpr uint8_t PROPERTY_MSK_R164_TWO_POINT_CLK_EN = 0x80;
static constexpr uint8_t PROPERTY_POS_R164_EN_TWO_POINT_CAL = 6;
static constexpr uint8_t PROPERTY_MSK_R164_EN_TWO_POINT_CAL = 0x40;
static constexpr uint8_t PROPERTY_POS_R164_TWO_POINT_SPI_TRIG = 4;
static constexpr uint8_t PROPERTY_MSK_R164_TWO_POINT_SPI_TRIG = 0x10;
static constexpr uint16_t PROPERTY_ADDR_R165 = 0x045F;
static constexpr uint8_t PROPERTY_POS_R165_TWO_POINT_MANUL_CODE_IN0 = 0;
static constexpr uint8_t PROPERTY_MSK_R165_TWO_POINT_MANUL_CODE_IN0 = 0x1F;
// R167, R169 and R16A are named by address alone.
static constexpr uint16_t PROPERTY_ADDR_R167 = 0x0461;
static constexpr uint16_t PROPERTY_ADDR_R169 = 0x0463;
static constexpr uint16_t PROPERTY_ADDR_R16A = 0x0464;
static constexpr uint16_t PROPERTY_ADDR_R16B = 0x0465;
// FIFO_MODE is two bits at positions 1..2, so mode 2 is stored as 0x04.
static constexpr uint8_t PROPERTY_POS_R16B_FIFO_MODE = 1;
static constexpr uint8_t PROPERTY_MSK_R16B_FIFO_MODE = 0x06;
// R186 is the first register of group 0x05 at 0x0500, so R1D8 lands at 0x0500 + (0x1D8 - 0x186) =
// 0x0552.
static constexpr uint16_t PROPERTY_ADDR_R186 = 0x0500;
// SYMBRATE_B is the high nibble (0..15), room for the PAN312X_RATE_B_COUNT entries. MODTYPE in
// bits 2..3 fits PAN312xModulationSelect values 0..3 (4GFSK is 3 << 2 = 0x0C). MSK and GMSK are
// programmed as 2FSK and 2GFSK. SYMB_AB_SEL is bit 0.
static constexpr uint8_t PROPERTY_POS_R186_REG_SYMBRATE_B = 4;
static constexpr uint8_t PROPERTY_MSK_R186_REG_SYMBRATE_B = 0xF0;
static constexpr uint8_t PROPERTY_POS_R186_REG_MODTYPE = 2;
static constexpr uint8_t PROPERTY_MSK_R186_REG_MODTYPE = 0x0C;
static constexpr uint8_t PROPERTY_POS_R186_REG_SYMB_AB_SEL = 0;
static constexpr uint8_t PROPERTY_MSK_R186_REG_SYMB_AB_SEL = 0x01;
static constexpr uint16_t PROPERTY_ADDR_R187 = 0x0501;
// SYMBRATE_A is nine bits: the low byte in R187 and bit 8 in bit 0 of R188. Rate A code 400 (40
// kbit/s in 100 bit/s units) is 0x190, written as R187 = 0x90 and R188 = 0x01, and the field tops
// out at 511.
static constexpr uint8_t PROPERTY_POS_R187_REG_SYMBRATE_A_L = 0;
static constexpr uint8_t PROPERTY_MSK_R187_REG_SYMBRATE_A_L = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R188 = 0x0502;
static constexpr uint8_t PROPERTY_POS_R188_REG_SYMBRATE_A_H = 0;
static constexpr uint8_t PROPERTY_MSK_R188_REG_SYMBRATE_A_H = 0x01;
// R189 and R18D are named by address alone.
static constexpr uint16_t PROPERTY_ADDR_R189 = 0x0503;
static constexpr uint16_t PROPERTY_ADDR_R18D = 0x0507;
static constexpr uint16_t PROPERTY_ADDR_R191 = 0x050B;
// FREQ_STEP is sixteen bits: the low byte in R191 and the high byte in R192.
static constexpr uint8_t PROPERTY_POS_R191_REG_FREQ_STEP_L = 0;
static constexpr uint8_t PROPERTY_MSK_R191_REG_FREQ_STEP_L = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R192 = 0x050C;
static constexpr uint8_t PROPERTY_POS_R192_REG_FREQ_STEP_H = 0;
static constexpr uint8_t PROPERTY_MSK_R192_REG_FREQ_STEP_H = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R193 = 0x050D;
// CHANNEL_NUM is sixteen bits: the low byte in R193 and the high byte in R194.
static constexpr uint8_t PROPERTY_POS_R193_REG_CHANNEL_NUM_L = 0;
static constexpr uint8_t PROPERTY_MSK_R193_REG_CHANNEL_NUM_L = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R194 = 0x050E;
static constexpr uint8_t PROPERTY_POS_R194_REG_CHANNEL_NUM_H = 0;
static constexpr uint8_t PROPERTY_MSK_R194_REG_CHANNEL_NUM_H = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R195 = 0x050F;
// BASE_FREQ spans four consecutive byte registers, R195..R198 named L1, L2, L3 and H, which
// together form a 32-bit value.
static constexpr uint8_t PROPERTY_POS_R195_REG_BASE_FREQ_L1 = 0;
static constexpr uint8_t PROPERTY_MSK_R195_REG_BASE_FREQ_L1 = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R196 = 0x0510;
static constexpr uint8_t PROPERTY_POS_R196_REG_BASE_FREQ_L2 = 0;
static constexpr uint8_t PROPERTY_MSK_R196_REG_BASE_FREQ_L2 = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R197 = 0x0511;
static constexpr uint8_t PROPERTY_POS_R197_REG_BASE_FREQ_L3 = 0;
static constexpr uint8_t PROPERTY_MSK_R197_REG_BASE_FREQ_L3 = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R198 = 0x0512;
static constexpr uint8_t PROPERTY_POS_R198_REG_BASE_FREQ_H = 0;
static constexpr uint8_t PROPERTY_MSK_R198_REG_BASE_FREQ_H = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R199 = 0x0513;
// RX_ADJUST spans three consecutive bytes, R199..R19B named L1, L2 and H, giving a 24-bit value.
static constexpr uint8_t PROPERTY_POS_R199_REG_RX_ADJUST_L1 = 0;
static constexpr uint8_t PROPERTY_MSK_R199_REG_RX_ADJUST_L1 = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R19A = 0x0514;
static constexpr uint8_t PROPERTY_POS_R19A_REG_RX_ADJUST_L2 = 0;
static constexpr uint8_t PROPERTY_MSK_R19A_REG_RX_ADJUST_L2 = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R19B = 0x0515;
static constexpr uint8_t PROPERTY_POS_R19B_REG_RX_ADJUST_H = 0;
static constexpr uint8_t PROPERTY_MSK_R19B_REG_RX_ADJUST_H = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R1A4 = 0x051E;
// R1A4 defines TIMEOUT_EN in bit 7, TX_FIFO_FULL in bit 6, the GPIO RX and TX modes in bits 5 and
// 4, and 2POINT_CAL_EN in bit 0. Only bits 1..3 carry no field.
static constexpr uint8_t PROPERTY_POS_R1A4_REG_TIMEOUT_EN = 7;
static constexpr uint8_t PROPERTY_MSK_R1A4_REG_TIMEOUT_EN = 0x80;
static constexpr uint8_t PROPERTY_POS_R1A4_REG_TX_FIFO_FULL = 6;
static constexpr uint8_t PROPERTY_MSK_R1A4_REG_TX_FIFO_FULL = 0x40;
static constexpr uint8_t PROPERTY_POS_R1A4_REG_GPIO_RX_MODE = 5;
static constexpr uint8_t PROPERTY_MSK_R1A4_REG_GPIO_RX_MODE = 0x20;
static constexpr uint8_t PROPERTY_POS_R1A4_REG_GPIO_TX_MODE = 4;
static constexpr uint8_t PROPERTY_MSK_R1A4_REG_GPIO_TX_MODE = 0x10;
static constexpr uint8_t PROPERTY_POS_R1A4_REG_2POINT_CAL_EN = 0;
static constexpr uint8_t PROPERTY_MSK_R1A4_REG_2POINT_CAL_EN = 0x01;
static constexpr uint16_t PROPERTY_ADDR_R1AC = 0x0526;
// The RSSI busy threshold fills the whole byte.
static constexpr uint8_t PROPERTY_POS_R1AC_RSSI_BUSY_THRE = 0;
static constexpr uint8_t PROPERTY_MSK_R1AC_RSSI_BUSY_THRE = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R1AF = 0x0529;
// Only GPIO11_MUX in bit 6 is defined in R1AF. It is one bit wide, unlike the four-bit
// GPIO0..GPIO2 multiplexers.
static constexpr uint8_t PROPERTY_POS_R1AF_GPIO11_MUX = 6;
static constexpr uint8_t PROPERTY_MSK_R1AF_GPIO11_MUX = 0x40;
static constexpr uint16_t PROPERTY_ADDR_R1B0 = 0x052A;
// R1B0 keeps output enables in the high nibble and input enables in the low nibble, in the same
// order: GPIO0, GPIO1, GPIO2, VPP. A pin's OE mask is therefore its DIEN mask shifted left by
// four, so GPIO1's 0x02 becomes 0x20.
static constexpr uint8_t PROPERTY_POS_R1B0_VPP_OE = 7;
static constexpr uint8_t PROPERTY_MSK_R1B0_VPP_OE = 0x80;
static constexpr uint8_t PROPERTY_POS_R1B0_GPIO2_OE = 6;
static constexpr uint8_t PROPERTY_MSK_R1B0_GPIO2_OE = 0x40;
static constexpr uint8_t PROPERTY_POS_R1B0_GPIO1_OE = 5;
static constexpr uint8_t PROPERTY_MSK_R1B0_GPIO1_OE = 0x20;
static constexpr uint8_t PROPERTY_POS_R1B0_GPIO0_OE = 4;
static constexpr uint8_t PROPERTY_MSK_R1B0_GPIO0_OE = 0x10;
static constexpr uint8_t PROPERTY_POS_R1B0_VPP_DIEN = 3;
static constexpr uint8_t PROPERTY_MSK_R1B0_VPP_DIEN = 0x08;
static constexpr uint8_t PROPERTY_POS_R1B0_GPIO2_DIEN = 2;
static constexpr uint8_t PROPERTY_MSK_R1B0_GPIO2_DIEN = 0x04;
static constexpr uint8_t PROPERTY_POS_R1B0_GPIO1_DIEN = 1;
static constexpr uint8_t PROPERTY_MSK_R1B0_GPIO1_DIEN = 0x02;
static constexpr uint8_t PROPERTY_POS_R1B0_GPIO0_DIEN = 0;
static constexpr uint8_t PROPERTY_MSK_R1B0_GPIO0_DIEN = 0x01;
static constexpr uint16_t PROPERTY_ADDR_R1B1 = 0x052B;
// GPIO1 and GPIO2 each have a four-bit multiplexer in R1B1, and GPIO0's multiplexer is the high
// nibble of R1B2.
static constexpr uint8_t PROPERTY_POS_R1B1_GPIO2_MUX = 4;
static constexpr uint8_t PROPERTY_MSK_R1B1_GPIO2_MUX = 0xF0;
static constexpr uint8_t PROPERTY_POS_R1B1_GPIO1_MUX = 0;
static constexpr uint8_t PROPERTY_MSK_R1B1_GPIO1_MUX = 0x0F;
static constexpr uint16_t PROPERTY_ADDR_R1B2 = 0x052C;
static constexpr uint8_t PROPERTY_POS_R1B2_GPIO0_MUX = 4;
static constexpr uint8_t PROPERTY_MSK_R1B2_GPIO0_MUX = 0xF0;
// The low nibble of R1B2 holds one REG bit per pin: GPIO0 in bit 0 through GPIO2 in bit 2, and
// GPIO11 in bit 3. Writing GPIO0_MUX must leave these bits intact.
static constexpr uint8_t PROPERTY_POS_R1B2_GPIO11_REG = 3;
static constexpr uint8_t PROPERTY_MSK_R1B2_GPIO11_REG = 0x08;
static constexpr uint8_t PROPERTY_POS_R1B2_GPIO2_REG = 2;
static constexpr uint8_t PROPERTY_MSK_R1B2_GPIO2_REG = 0x04;
static constexpr uint8_t PROPERTY_POS_R1B2_GPIO1_REG = 1;
static constexpr uint8_t PROPERTY_MSK_R1B2_GPIO1_REG = 0x02;
static constexpr uint8_t PROPERTY_POS_R1B2_GPIO0_REG = 0;
static constexpr uint8_t PROPERTY_MSK_R1B2_GPIO0_REG = 0x01;
static constexpr uint16_t PROPERTY_ADDR_R1B3 = 0x052D;
// LO_MUX_SEL is three bits, 0..7.
static constexpr uint8_t PROPERTY_POS_R1B3_LO_MUX_SEL = 0;
static constexpr uint8_t PROPERTY_MSK_R1B3_LO_MUX_SEL = 0x07;
static constexpr uint16_t PROPERTY_ADDR_R1BD = 0x0537;
// RSSI_RBW_HOLD in R1BD and RSSI_RBW_CHG in R1BF each fill a whole byte.
static constexpr uint8_t PROPERTY_POS_R1BD_RSSI_RBW_HOLD = 0;
static constexpr uint8_t PROPERTY_MSK_R1BD_RSSI_RBW_HOLD = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R1BF = 0x0539;
static constexpr uint8_t PROPERTY_POS_R1BF_RSSI_RBW_CHG = 0;
static constexpr uint8_t PROPERTY_MSK_R1BF_RSSI_RBW_CHG = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R1C0 = 0x053A;
// FIFO0's clear bits live in R1C0, and FIFO1's sit in R1C1 at the next address with the same
// positions. Writing 0x04 clears the write address, 0x01 clears the read address, and 0x05 clears
// both.
static constexpr uint8_t PROPERTY_POS_R1C0_FIFO0_WADDR_CLR = 2;
static constexpr uint8_t PROPERTY_MSK_R1C0_FIFO0_WADDR_CLR = 0x04;
static constexpr uint8_t PROPERTY_POS_R1C0_FIFO0_RADDR_CLR = 0;
static constexpr uint8_t PROPERTY_MSK_R1C0_FIFO0_RADDR_CLR = 0x01;
static constexpr uint16_t PROPERTY_ADDR_R1C1 = 0x053B;
static constexpr uint8_t PROPERTY_POS_R1C1_FIFO1_WADDR_CLR = 2;
static constexpr uint8_t PROPERTY_MSK_R1C1_FIFO1_WADDR_CLR = 0x04;
static constexpr uint8_t PROPERTY_POS_R1C1_FIFO1_RADDR_CLR = 0;
static constexpr uint8_t PROPERTY_MSK_R1C1_FIFO1_RADDR_CLR = 0x01;
static constexpr uint16_t PROPERTY_ADDR_R1CB = 0x0545;
// R1CB defines three busy masks, in bits 4, 5 and 6.
static constexpr uint8_t PROPERTY_POS_R1CB_RSSI_BUSY_MASK = 6;
static constexpr uint8_t PROPERTY_MSK_R1CB_RSSI_BUSY_MASK = 0x40;
static constexpr uint8_t PROPERTY_POS_R1CB_SW_BUSY_MASK = 5;
static constexpr uint8_t PROPERTY_MSK_R1CB_SW_BUSY_MASK = 0x20;
static constexpr uint8_t PROPERTY_POS_R1CB_PRE_BUSY_MASK = 4;
static constexpr uint8_t PROPERTY_MSK_R1CB_PRE_BUSY_MASK = 0x10;
static constexpr uint16_t PROPERTY_ADDR_R1D5 = 0x054F;
// By their names, R1D5 and R1D6 are whole-byte masks paired with the last-byte values in R1D7
// (sync word) and R1D8 (preamble).
static constexpr uint8_t PROPERTY_POS_R1D5_SYNCWORD_LAST_BYTE_MASK = 0;
static constexpr uint8_t PROPERTY_MSK_R1D5_SYNCWORD_LAST_BYTE_MASK = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R1D6 = 0x0550;
static constexpr uint8_t PROPERTY_POS_R1D6_PREAMBLE_LAST_BYTE_MASK = 0;
static constexpr uint8_t PROPERTY_MSK_R1D6_PREAMBLE_LAST_BYTE_MASK = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R1D7 = 0x0551;
static constexpr uint8_t PROPERTY_POS_R1D7_SYNCWORD_LAST_BYTE = 0;
static constexpr uint8_t PROPERTY_MSK_R1D7_SYNCWORD_LAST_BYTE = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R1D8 = 0x0552;
static constexpr uint8_t PROPERTY_POS_R1D8_PREAMBLE_LAST_BYTE = 0;
static constexpr uint8_t PROPERTY_MSK_R1D8_PREAMBLE_LAST_BYTE = 0xFF;
// R206 opens group 0x06 at 0x0600 and is also the first AGC table register. R21E = 0x0600 + 0x18
// begins the second AGC block.
static constexpr uint16_t PROPERTY_ADDR_R206 = 0x0600;
static constexpr uint16_t PROPERTY_ADDR_R21E = 0x0618;
static constexpr uint16_t PROPERTY_ADDR_R231 = 0x062B;
// PE_0DB fills the whole byte of R231.
static constexpr uint8_t PROPERTY_POS_R231_REG_PE_0DB = 0;
static constexpr uint8_t PROPERTY_MSK_R231_REG_PE_0DB = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R236 = 0x0630;
// Only HI_LO_SET, in bit 3, is defined in R236.
static constexpr uint8_t PROPERTY_POS_R236_HI_LO_SET = 3;
static constexpr uint8_t PROPERTY_MSK_R236_HI_LO_SET = 0x08;
// R238 and R240 are named by address alone.
static constexpr uint16_t PROPERTY_ADDR_R238 = 0x0632;
static constexpr uint16_t PROPERTY_ADDR_R240 = 0x063A;
static constexpr uint16_t PROPERTY_ADDR_R250 = 0x064A;
// DECIMAT_LAST_MANU_NUM is nineteen bits: whole bytes in R250 and R251 plus three bits in R252,
// for a maximum of 0x7FFFF. R252 also holds the manual enable in bit 6.
static constexpr uint8_t PROPERTY_POS_R250_DECIMAT_LAST_MANU_NUM_L1 = 0;
static constexpr uint8_t PROPERTY_MSK_R250_DECIMAT_LAST_MANU_NUM_L1 = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R251 = 0x064B;
static constexpr uint8_t PROPERTY_POS_R251_DECIMAT_LAST_MANU_NUM_L2 = 0;
static constexpr uint8_t PROPERTY_MSK_R251_DECIMAT_LAST_MANU_NUM_L2 = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R252 = 0x064C;
static constexpr uint8_t PROPERTY_POS_R252_DECIMAT_LAST_MANU_EN = 6;
static constexpr uint8_t PROPERTY_MSK_R252_DECIMAT_LAST_MANU_EN = 0x40;
static constexpr uint8_t PROPERTY_POS_R252_DECIMAT_LAST_MANU_NUM_H = 0;
static constexpr uint8_t PROPERTY_MSK_R252_DECIMAT_LAST_MANU_NUM_H = 0x07;
// R2B2 is in group 0x07, whose base is R286, so its address is 0x0700 + (0x2B2 - 0x286) = 0x072C.
static constexpr uint16_t PROPERTY_ADDR_R2B2 = 0x072C;
// VDD_PA_TRIM is five bits at 3..7, the same width as the power-entry field. A table value v is
// written as v << 3, so 10 becomes 0x50.
static constexpr uint8_t PROPERTY_POS_R2B2_VDD_PA_TRIM = 3;
static constexpr uint8_t PROPERTY_MSK_R2B2_VDD_PA_TRIM = 0xF8;
static constexpr uint16_t PROPERTY_ADDR_R2B4 = 0x072E;
// DCDC_VOUT_TRIM is five bits at 0..4, the width that PAN31XX_DCDC_POWER_GET_DCDC_VOUT_TRIM
// returns.
static constexpr uint8_t PROPERTY_POS_R2B4_DCDC_VOUT_TRIM = 0;
static constexpr uint8_t PROPERTY_MSK_R2B4_DCDC_VOUT_TRIM = 0x1F;
static constexpr uint16_t PROPERTY_ADDR_R2BE = 0x0738;
// R2BE holds PLL_LPF_R3 in bits 4..5 and PLL_VCO_ISEL in bits 0..3.
static constexpr uint8_t PROPERTY_POS_R2BE_PLL_LPF_R3 = 4;
static constexpr uint8_t PROPERTY_MSK_R2BE_PLL_LPF_R3 = 0x30;
static constexpr uint8_t PROPERTY_POS_R2BE_PLL_VCO_ISEL = 0;
static constexpr uint8_t PROPERTY_MSK_R2BE_PLL_VCO_ISEL = 0x0F;
// R2C1 is named by address alone.
static constexpr uint16_t PROPERTY_ADDR_R2C1 = 0x073B;
static constexpr uint16_t PROPERTY_ADDR_R2C2 = 0x073C;
// DAC_SEL_SW is two bits at 2..3, and DAC_SG_SEL is bit 1.
static constexpr uint8_t PROPERTY_POS_R2C2_DAC_SEL_SW = 2;
static constexpr uint8_t PROPERTY_MSK_R2C2_DAC_SEL_SW = 0x0C;
static constexpr uint8_t PROPERTY_POS_R2C2_DAC_SG_SEL = 1;
static constexpr uint8_t PROPERTY_MSK_R2C2_DAC_SG_SEL = 0x02;
static constexpr uint16_t PROPERTY_ADDR_R2C3 = 0x073D;
// R2C3 holds the TIA DCOC enable in bit 3 and its bandwidth select in bit 2.
static constexpr uint8_t PROPERTY_POS_R2C3_RX_TIA_DCOC_ENABLE = 3;
static constexpr uint8_t PROPERTY_MSK_R2C3_RX_TIA_DCOC_ENABLE = 0x08;
static constexpr uint8_t PROPERTY_POS_R2C3_RX_TIA_DCOC_BWSEL = 2;
static constexpr uint8_t PROPERTY_MSK_R2C3_RX_TIA_DCOC_BWSEL = 0x04;
static constexpr uint16_t PROPERTY_ADDR_R2C4 = 0x073E;
// R2C4 holds DCDC_BUFSEL in bits 5..7, DCDC_RESSEL in bits 2..4 and TRX_COMATCH_EN in bit 1.
static constexpr uint8_t PROPERTY_POS_R2C4_DCDC_BUFSEL = 5;
static constexpr uint8_t PROPERTY_MSK_R2C4_DCDC_BUFSEL = 0xE0;
static constexpr uint8_t PROPERTY_POS_R2C4_DCDC_RESSEL = 2;
static constexpr uint8_t PROPERTY_MSK_R2C4_DCDC_RESSEL = 0x1C;
static constexpr uint8_t PROPERTY_POS_R2C4_TRX_COMATCH_EN = 1;
static constexpr uint8_t PROPERTY_MSK_R2C4_TRX_COMATCH_EN = 0x02;
static constexpr uint16_t PROPERTY_ADDR_R2C5 = 0x073F;
// DCDC_CAL_EN is two bits wide (0xC0), not a single flag, so writing 3 gives 0xC0. DCDC_IMAX is
// three bits at 3..5.
static constexpr uint8_t PROPERTY_POS_R2C5_DCDC_CAL_EN = 6;
static constexpr uint8_t PROPERTY_MSK_R2C5_DCDC_CAL_EN = 0xC0;
static constexpr uint8_t PROPERTY_POS_R2C5_DCDC_IMAX = 3;
static constexpr uint8_t PROPERTY_MSK_R2C5_DCDC_IMAX = 0x38;
static constexpr uint16_t PROPERTY_ADDR_R2C6 = 0x0740;
// PA_LP_SEL in bit 7 has the width of a power entry's one-bit LP_EN, so LP_EN 1 becomes 0x80.
// RX_TIA_BWSEL (bits 4..5) and XTH_DEGLITCH_EN (bit 0) share the byte and must be kept.
static constexpr uint8_t PROPERTY_POS_R2C6_PA_LP_SEL = 7;
static constexpr uint8_t PROPERTY_MSK_R2C6_PA_LP_SEL = 0x80;
static constexpr uint8_t PROPERTY_POS_R2C6_RX_TIA_BWSEL = 4;
static constexpr uint8_t PROPERTY_MSK_R2C6_RX_TIA_BWSEL = 0x30;
static constexpr uint8_t PROPERTY_POS_R2C6_XTH_DEGLITCH_EN = 0;
static constexpr uint8_t PROPERTY_MSK_R2C6_XTH_DEGLITCH_EN = 0x01;
static constexpr uint16_t PROPERTY_ADDR_R2C7 = 0x0741;
// XTH_CAP_TRIM is six bits at 2..7, so the trim 0x3F is stored as 0xFC.
static constexpr uint8_t PROPERTY_POS_R2C7_XTH_CAP_TRIM = 2;
static constexpr uint8_t PROPERTY_MSK_R2C7_XTH_CAP_TRIM = 0xFC;
static constexpr uint16_t PROPERTY_ADDR_R2C8 = 0x0742;
static constexpr uint8_t PROPERTY_POS_R2C8_XTH_AMP_SEL = 7;
static constexpr uint8_t PROPERTY_MSK_R2C8_XTH_AMP_SEL = 0x80;
static constexpr uint16_t PROPERTY_ADDR_R2CB = 0x0745;
static constexpr uint8_t PROPERTY_POS_R2CB_EN_PLL_LPF_VCDN = 2;
static constexpr uint8_t PROPERTY_MSK_R2CB_EN_PLL_LPF_VCDN = 0x04;
static constexpr uint16_t PROPERTY_ADDR_R2CF = 0x0749;
// R2CF carries RCCAL_DONE in bit 6 beside the six-bit CAPTUNE. A read of 0x5A gives done set and
// captune 0x5A & 0x3F = 0x1A.
static constexpr uint8_t PROPERTY_POS_R2CF_RCCAL_DONE = 6;
static constexpr uint8_t PROPERTY_MSK_R2CF_RCCAL_DONE = 0x40;
static constexpr uint8_t PROPERTY_POS_R2CF_RCCAL_CAPTUNE = 0;
static constexpr uint8_t PROPERTY_MSK_R2CF_RCCAL_CAPTUNE = 0x3F;
static constexpr uint16_t PROPERTY_ADDR_R2D0 = 0x074A;
// RX_TIA_CAPTUNE is seven bits starting at bit 1, so values 0..127 are shifted by one and 0x7F is
// stored as 0xFE.
static constexpr uint8_t PROPERTY_POS_R2D0_RX_TIA_CAPTUNE = 1;
static constexpr uint8_t PROPERTY_MSK_R2D0_RX_TIA_CAPTUNE = 0xFE;
static constexpr uint16_t PROPERTY_ADDR_R2D1 = 0x074B;
// RX_TIA_IBIAS is three bits at 3..5.
static constexpr uint8_t PROPERTY_POS_R2D1_RX_TIA_IBIAS = 3;
static constexpr uint8_t PROPERTY_MSK_R2D1_RX_TIA_IBIAS = 0x38;
static constexpr uint16_t PROPERTY_ADDR_R2D2 = 0x074C;
// R2D2 holds RX_ADC_IBSEL in bits 6..7 and PLL_VCO_FCSEL in bits 3..5.
static constexpr uint8_t PROPERTY_POS_R2D2_RX_ADC_IBSEL = 6;
static constexpr uint8_t PROPERTY_MSK_R2D2_RX_ADC_IBSEL = 0xC0;
static constexpr uint8_t PROPERTY_POS_R2D2_PLL_VCO_FCSEL = 3;
static constexpr uint8_t PROPERTY_MSK_R2D2_PLL_VCO_FCSEL = 0x38;
static constexpr uint16_t PROPERTY_ADDR_R2D3 = 0x074D;
// PLL_CP_ISEL is four bits at 3..6 (0x78), and PLL_CP_PSHIFT is three bits at 0..2.
static constexpr uint8_t PROPERTY_POS_R2D3_PLL_CP_ISEL = 3;
static constexpr uint8_t PROPERTY_MSK_R2D3_PLL_CP_ISEL = 0x78;
static constexpr uint8_t PROPERTY_POS_R2D3_PLL_CP_PSHIFT = 0;
static constexpr uint8_t PROPERTY_MSK_R2D3_PLL_CP_PSHIFT = 0x07;
static constexpr uint16_t PROPERTY_ADDR_R2D4 = 0x074E;
// Four two-bit fields cover all eight bits of R2D4, so a write without merging sets all four at
// once.
static constexpr uint8_t PROPERTY_POS_R2D4_PMU_PTAT_TEMPTRIM = 6;
static constexpr uint8_t PROPERTY_MSK_R2D4_PMU_PTAT_TEMPTRIM = 0xC0;
static constexpr uint8_t PROPERTY_POS_R2D4_PLL_VCO_IBGSEL = 4;
static constexpr uint8_t PROPERTY_MSK_R2D4_PLL_VCO_IBGSEL = 0x30;
static constexpr uint8_t PROPERTY_POS_R2D4_PLL_VCO_IPTATSEL = 2;
static constexpr uint8_t PROPERTY_MSK_R2D4_PLL_VCO_IPTATSEL = 0x0C;
static constexpr uint8_t PROPERTY_POS_R2D4_PLL_VCO_VD_SW = 0;
static constexpr uint8_t PROPERTY_MSK_R2D4_PLL_VCO_VD_SW = 0x03;
static constexpr uint16_t PROPERTY_ADDR_R2D7 = 0x0751;
// PA_BIAS_TRIM is four bits at 4..7, the same width as the power-entry field, so bias 3 is written
// as 0x30. PA_RAMP_RC_TRIM is three bits at 1..3.
static constexpr uint8_t PROPERTY_POS_R2D7_PA_BIAS_TRIM = 4;
static constexpr uint8_t PROPERTY_MSK_R2D7_PA_BIAS_TRIM = 0xF0;
static constexpr uint8_t PROPERTY_POS_R2D7_PA_RAMP_RC_TRIM = 1;
static constexpr uint8_t PROPERTY_MSK_R2D7_PA_RAMP_RC_TRIM = 0x0E;
static constexpr uint16_t PROPERTY_ADDR_R2D8 = 0x0752;
// DAC_ISEL is three bits at 4..6.
static constexpr uint8_t PROPERTY_POS_R2D8_DAC_ISEL = 4;
static constexpr uint8_t PROPERTY_MSK_R2D8_DAC_ISEL = 0x70;
static constexpr uint16_t PROPERTY_ADDR_R2D9 = 0x0753;
// R2D9 holds RX_LNA2_ICORE in the high nibble, EN_RX_RCCAL in bit 3 and RX_RCCAL_RST in bit 1.
static constexpr uint8_t PROPERTY_POS_R2D9_RX_LNA2_ICORE = 4;
static constexpr uint8_t PROPERTY_MSK_R2D9_RX_LNA2_ICORE = 0xF0;
static constexpr uint8_t PROPERTY_POS_R2D9_EN_RX_RCCAL = 3;
static constexpr uint8_t PROPERTY_MSK_R2D9_EN_RX_RCCAL = 0x08;
static constexpr uint8_t PROPERTY_POS_R2D9_RX_RCCAL_RST = 1;
static constexpr uint8_t PROPERTY_MSK_R2D9_RX_RCCAL_RST = 0x02;
// R2DC is named by address alone.
static constexpr uint16_t PROPERTY_ADDR_R2DC = 0x0756;
// R30B maps to 0x0700 + (0x30B - 0x286) = 0x0785. It and R30C carry no field positions.
static constexpr uint16_t PROPERTY_ADDR_R30B = 0x0785;
static constexpr uint16_t PROPERTY_ADDR_R30C = 0x0786;
static constexpr uint16_t PROPERTY_ADDR_R30E = 0x0788;
// Only bits 2 and 1 of R30E are defined.
static constexpr uint8_t PROPERTY_POS_R30E_DIRECT_BYPASS_MODE = 2;
static constexpr uint8_t PROPERTY_MSK_R30E_DIRECT_BYPASS_MODE = 0x04;
static constexpr uint8_t PROPERTY_POS_R30E_REG_SLOPE_FREQ_VLD = 1;
static constexpr uint8_t PROPERTY_MSK_R30E_REG_SLOPE_FREQ_VLD = 0x02;
static constexpr uint16_t PROPERTY_ADDR_R316 = 0x0790;
// R316 holds DC_CAL_TRIG in bit 3 and AGC_IN_MODE in bit 2.
static constexpr uint8_t PROPERTY_POS_R316_REG_DC_CAL_TRIG = 3;
static constexpr uint8_t PROPERTY_MSK_R316_REG_DC_CAL_TRIG = 0x08;
static constexpr uint8_t PROPERTY_POS_R316_REG_AGC_IN_MODE = 2;
static constexpr uint8_t PROPERTY_MSK_R316_REG_AGC_IN_MODE = 0x04;
// R318 is named by address alone.
static constexpr uint16_t PROPERTY_ADDR_R318 = 0x0792;
static constexpr uint16_t PROPERTY_ADDR_R31C = 0x0796;
// Only REG_MAX_VLD, in bit 6, is defined in R31C.
static constexpr uint8_t PROPERTY_POS_R31C_REG_MAX_VLD = 6;
static constexpr uint8_t PROPERTY_MSK_R31C_REG_MAX_VLD = 0x40;
static constexpr uint16_t PROPERTY_ADDR_R322 = 0x079C;
// Only REG_PPM_ENABLE, in bit 6, is defined in R322.
static constexpr uint8_t PROPERTY_POS_R322_REG_PPM_ENABLE = 6;
static constexpr uint8_t PROPERTY_MSK_R322_REG_PPM_ENABLE = 0x40;
static constexpr uint16_t PROPERTY_ADDR_R338 = 0x07B2;
// TX_ANA_SETUP_TIME_L fills the whole byte.
static constexpr uint8_t PROPERTY_POS_R338_REG_TX_ANA_SETUP_TIME_L = 0;
static constexpr uint8_t PROPERTY_MSK_R338_REG_TX_ANA_SETUP_TIME_L = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R340 = 0x07BA;
// R340..R345 hold whole-byte delay and ramp-step values of 0..255 each. The last, R345, maps to
// 0x0700 + 0xBF = 0x07BF.
static constexpr uint8_t PROPERTY_POS_R340_REG_PA2_DLY_TIME_UP = 0;
static constexpr uint8_t PROPERTY_MSK_R340_REG_PA2_DLY_TIME_UP = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R341 = 0x07BB;
static constexpr uint8_t PROPERTY_POS_R341_REG_RAMP_DLY_TIME_UP = 0;
static constexpr uint8_t PROPERTY_MSK_R341_REG_RAMP_DLY_TIME_UP = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R343 = 0x07BD;
static constexpr uint8_t PROPERTY_POS_R343_REG_PA2_DLY_TIME_DN = 0;
static constexpr uint8_t PROPERTY_MSK_R343_REG_PA2_DLY_TIME_DN = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R344 = 0x07BE;
static constexpr uint8_t PROPERTY_POS_R344_REG_RAMP_STEP_UP = 0;
static constexpr uint8_t PROPERTY_MSK_R344_REG_RAMP_STEP_UP = 0xFF;
static constexpr uint16_t PROPERTY_ADDR_R345 = 0x07BF;
static constexpr uint8_t PROPERTY_POS_R345_REG_RAMP_STEP_DN = 0;
static constexpr uint8_t PROPERTY_MSK_R345_REG_RAMP_STEP_DN = 0xFF;

// Receive-side AGC table: 37 registers from R206, written as two blocks.
static constexpr uint8_t PAN312X_AGC_TABLE_LEN = 37;
// Block 1 covers R206..R21D (24 registers). Block 2 holds the remaining 37 - 24 = 13 registers,
// R21E..R22A.
static constexpr uint8_t PAN312X_AGC_BLOCK1_LEN = 24;
static constexpr uint8_t PAN312X_AGC_BLOCK2_LEN = PAN312X_AGC_TABLE_LEN - PAN312X_AGC_BLOCK1_LEN;
// The build fails unless 0x0618 == 0x0600 + 24, that is, unless block 2 starts right after block
// 1.
static_assert(PROPERTY_ADDR_R21E == PROPERTY_ADDR_R206 + PAN312X_AGC_BLOCK1_LEN, "AGC blocks");

// ---- transmit power table entries --------------------------------------------
// LDO entry (16 bits): VDD_PA_TRIM 15:11, PA_2ND_RAMP 10:5, PA_BIAS_TRIM 4:1,
// LP_EN 0. DC-DC entry (32 bits): the same low half, DCDC_VOUT_TRIM 20:16,
// DCDC_EN 21.

#define PAN31XX_POWER_VDD_PA_TRIM_Pos 11u
// The fields of one entry do not overlap: bits 15..11, 10..5, 4..1 and 0. DC-DC entries add bits
// 20..16 and bit 21.
#define PAN31XX_POWER_VDD_PA_TRIM_Msk 0x1Fu
#define PAN31XX_POWER_PA_2ND_RAMP_Pos 5u
#define PAN31XX_POWER_PA_2ND_RAMP_Msk 0x3Fu
#define PAN31XX_POWER_PA_BIAS_TRIM_Pos 1u
#define PAN31XX_POWER_PA_BIAS_TRIM_Msk 0x0Fu
#define PAN31XX_POWER_LP_EN_Pos 0u
#define PAN31XX_POWER_LP_EN_Msk 0x01u
#define PAN31XX_POWER_DCDC_VOUT_TRIM_Pos 16u
#define PAN31XX_POWER_DCDC_VOUT_TRIM_Msk 0x1Fu
#define PAN31XX_POWER_DCDC_EN_Pos 21u
#define PAN31XX_POWER_DCDC_EN_Msk 0x01u

// Each getter shifts right by the position and then masks. Entry 0x5287 yields VDD_PA_TRIM 10,
// PA_2ND_RAMP 20, PA_BIAS_TRIM 3 and LP_EN 1.
#define PAN31XX_LDO_POWER_GET_VDD_PA_TRIM(p) \
  ((uint8_t)(((uint32_t)(p) >> PAN31XX_POWER_VDD_PA_TRIM_Pos) & PAN31XX_POWER_VDD_PA_TRIM_Msk))
#define PAN31XX_LDO_POWER_GET_PA_2ND_RAMP(p) \
  ((uint8_t)(((uint32_t)(p) >> PAN31XX_POWER_PA_2ND_RAMP_Pos) & PAN31XX_POWER_PA_2ND_RAMP_Msk))
#define PAN31XX_LDO_POWER_GET_PA_BIAS_TRIM(p) \
  ((uint8_t)(((uint32_t)(p) >> PAN31XX_POWER_PA_BIAS_TRIM_Pos) & PAN31XX_POWER_PA_BIAS_TRIM_Msk))
#define PAN31XX_LDO_POWER_GET_LP_EN(p) \
  ((uint8_t)(((uint32_t)(p) >> PAN31XX_POWER_LP_EN_Pos) & PAN31XX_POWER_LP_EN_Msk))

// DC-DC entries share their low 16 bits with LDO entries, so the getters for those fields are the
// LDO getters.
#define PAN31XX_DCDC_POWER_GET_VDD_PA_TRIM(p) PAN31XX_LDO_POWER_GET_VDD_PA_TRIM(p)
#define PAN31XX_DCDC_POWER_GET_PA_2ND_RAMP(p) PAN31XX_LDO_POWER_GET_PA_2ND_RAMP(p)
#define PAN31XX_DCDC_POWER_GET_PA_BIAS_TRIM(p) PAN31XX_LDO_POWER_GET_PA_BIAS_TRIM(p)
#define PAN31XX_DCDC_POWER_GET_LP_EN(p) PAN31XX_LDO_POWER_GET_LP_EN(p)
// For the DC-DC entry 0x2C5287, VOUT_TRIM is (0x2C5287 >> 16) & 0x1F = 0x2C & 0x1F = 12.
#define PAN31XX_DCDC_POWER_GET_DCDC_VOUT_TRIM(p)                   \
  ((uint8_t)(((uint32_t)(p) >> PAN31XX_POWER_DCDC_VOUT_TRIM_Pos) & \
             PAN31XX_POWER_DCDC_VOUT_TRIM_Msk))
// The same entry 0x2C5287 gives DCDC_EN = (0x2C5287 >> 21) & 1 = 1.
#define PAN31XX_DCDC_POWER_GET_DCDC_EN(p) \
  ((uint8_t)(((uint32_t)(p) >> PAN31XX_POWER_DCDC_EN_Pos) & PAN31XX_POWER_DCDC_EN_Msk))

// MAKE masks each argument before shifting, so an out-of-range value is cut silently: vdd_pa_trim
// 0x21 is stored as 1. For example, (10, 20, 3, 1) gives 0x5000 | 0x280 | 0x6 | 0x1 = 0x5287.
#define PAN31XX_LDO_POWER_MAKE(vdd_pa_trim, pa_2nd_ramp, pa_bias_trim, lp_en) \
  ((uint16_t)((((uint32_t)(vdd_pa_trim)&PAN31XX_POWER_VDD_PA_TRIM_Msk)        \
               << PAN31XX_POWER_VDD_PA_TRIM_Pos) |                            \
              (((uint32_t)(pa_2nd_ramp)&PAN31XX_POWER_PA_2ND_RAMP_Msk)        \
               << PAN31XX_POWER_PA_2ND_RAMP_Pos) |                            \
              (((uint32_t)(pa_bias_trim)&PAN31XX_POWER_PA_BIAS_TRIM_Msk)      \
               << PAN31XX_POWER_PA_BIAS_TRIM_Pos) |                           \
              (((uint32_t)(lp_en)&PAN31XX_POWER_LP_EN_Msk) << PAN31XX_POWER_LP_EN_Pos)))
// The LDO half is ORed with the enable at bit 21 and the trim at bits 16..20. Note that dcdc_en
// comes before dcdc_vout_trim in the argument list. For example, (10, 20, 3, 1, 1, 12) gives
// 0x5287 | 0x200000 | 0xC0000 = 0x2C5287.
#define PAN31XX_DCDC_POWER_MAKE(vdd_pa_trim, pa_2nd_ramp, pa_bias_trim, lp_en, dcdc_en, \
                                dcdc_vout_trim)                                         \
  ((uint32_t)PAN31XX_LDO_POWER_MAKE(vdd_pa_trim, pa_2nd_ramp, pa_bias_trim, lp_en) |    \
   (((uint32_t)(dcdc_en)&PAN31XX_POWER_DCDC_EN_Msk) << PAN31XX_POWER_DCDC_EN_Pos) |     \
   (((uint32_t)(dcdc_vout_trim)&PAN31XX_POWER_DCDC_VOUT_TRIM_Msk)                       \
    << PAN31XX_POWER_DCDC_VOUT_TRIM_Pos))
