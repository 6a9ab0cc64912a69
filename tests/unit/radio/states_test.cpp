// Byte-exact frames of the state, status, IRQ-pin and GPIO operations.
#include <gtest/gtest.h>

#include "pan312x_states.h"
#include "radio_fixture.h"

namespace radio_test {
namespace {

using States = SpiScriptTest;

// The channel and the length go out low byte first. A length of 300 becomes 2C 01, and 0x2100
// keeps only 13 bits and is sent as 0x0100 (00 01). The start condition sits between them: 0x04
// for ENABLE_ACK. Receive uses the same layout under 0x13.
TEST_F(States, StartTxCarriesChannelConditionAndThirteenBitLength) {
  spi.expect(cmd({0x11, 0x00, 0x00, 0x00, 0x2C, 0x01}) + cmd({0x11, 0x34, 0x12, 0x04, 0x00, 0x01}) +
             cmd({0x13, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(PAN312x_Enter_Tx(0, START_COND_START_NOW, 300), PAN312x_OK);
  EXPECT_EQ(PAN312x_Enter_Tx(0x1234, START_COND_ENABLE_ACK, 0x2100), PAN312x_OK);
  EXPECT_EQ(PAN312x_Enter_Rx(0, START_COND_START_NOW, 0), PAN312x_OK);
}

// DEEP_SLEEP with wake into RX is sent as 0x0A, and plain SLEEP with wake into READY as 0x00. No
// poll follows either one, because the script has no poll window for them.
TEST_F(States, SleepIsOneWindowWithoutCtsPoll) {
  spi.expect(raw({0x17, 0x0A}) + raw({0x17, 0x00}));
  EXPECT_EQ(PAN312x_Enter_Sleep(DEEP_SLEEP_MODE, WAKE_UP_STATE_RX), PAN312x_OK);
  EXPECT_EQ(PAN312x_Enter_Sleep(SLEEP_MODE, WAKE_UP_STATE_READY), PAN312x_OK);
}

// Only disabling the duty cycle waits for a CTS poll. Enabling it (0x08) is a bare window that
// stays unanswered.
TEST_F(States, ReadyAndDutyCycle) {
  spi.expect(cmd({0x19}) + raw({0x27, 0x08}) + cmd({0x27, 0x00}));
  EXPECT_EQ(PAN312x_Enter_Ready(), PAN312x_OK);
  EXPECT_EQ(PAN312x_Enter_DutyCycle(1), PAN312x_OK);
  EXPECT_EQ(PAN312x_Enter_DutyCycle(0), PAN312x_OK);
}

// Each clear sends a four-byte mask after 0x23. From status bytes 02/07/04, only 0x02 survives, so
// the mask sent is {02 00 00 00}.
TEST_F(States, ClearMasks) {
  spi.expect(cmd({0x23, 0xFF, 0xFF, 0xFF, 0xFF}) + cmd({0x23, 0x02, 0x00, 0x20, 0x00}) +
             cmd({0x23, 0x08, 0x00, 0x20, 0x00}) + cmd({0x23, 0x00, 0x00, 0x20, 0x00}) +
             cmd({0x23, 0x02, 0x00, 0x00, 0x00}));
  EXPECT_EQ(PAN312x_Irq_Clear_AllStatus(), PAN312x_OK);
  EXPECT_EQ(PAN312x_Irq_Clear_RxDone_Status(), PAN312x_OK);
  EXPECT_EQ(PAN312x_Irq_Clear_RxCrcError_Status(), PAN312x_OK);
  EXPECT_EQ(PAN312x_Irq_Clear_RxFifo_Status(), PAN312x_OK);
  // State bits and the duty-cycle flag are never sent back.
  PAN312xIrqs s{};
  s.IRQ_STATUS0 = 0x02;
  s.IRQ_STATUS1 = 0x07;
  s.IRQ_STATUS2 = 0x04;
  EXPECT_EQ(PAN312x_Irq_Clear_Status(s), PAN312x_OK);
}

// The four reply bytes fill IRQ_STATUS0 to IRQ_STATUS3 in order. `PAN312x_IrqsWord` packs them
// with STATUS0 lowest, so 0A, 05, 00, 20 gives 0x2000050A.
TEST_F(States, StatusBytesLandInTheirNamedBits) {
  spi.expect(query({0x21}, {0x0A, 0x05, 0x00, 0x20}));
  PAN312xIrqs s{};
  EXPECT_EQ(PAN312x_Irq_Get_Status(&s), PAN312x_OK);
  EXPECT_EQ(s.IRQ_STATUS0_F.IRQ_RX_DONE, 1);
  EXPECT_EQ(s.IRQ_STATUS0_F.IRQ_RX_CRC_ERROR, 1);
  EXPECT_EQ(s.IRQ_STATUS0_F.IRQ_TX_DONE, 0);
  EXPECT_EQ(s.IRQ_STATUS1_F.IRQ_FW_STATE, 5);
  EXPECT_EQ(s.IRQ_STATUS3_F.IRQ_RX_SYNCWORD_DONE, 1);
  EXPECT_EQ(PAN312x_IrqsWord(&s), 0x2000050Au);
}

// A poll answered 0x00 ends the read before any reply window. The status is still zeroed, so the
// 0xFF preset reads back as word 0.
TEST_F(States, FailedStatusReadReportsNoEvents) {
  spi.expect(cmd({0x21}, {0x00}));
  PAN312xIrqs s;
  s.IRQ_STATUS0 = 0xFF;
  s.IRQ_STATUS1 = s.IRQ_STATUS2 = s.IRQ_STATUS3 = 0xFF;
  EXPECT_EQ(PAN312x_Irq_Get_Status(&s), PAN312x_CTS_ERROR);
  EXPECT_EQ(PAN312x_IrqsWord(&s), 0u);
}

// Each call reads the three bytes first. The first read already holds 0x03, so nothing is written.
// Next, 01 10 00 gets 0x03 ORed in, giving 03 10 00. Disabling then clears those bits, giving 00
// 10 00.
TEST_F(States, IrqPinEventsAreWrittenOnlyWhenTheyChange) {
  spi.expect(getProp(0x0101, {0x03, 0x00, 0x00}) + getProp(0x0101, {0x01, 0x10, 0x00}) +
             setProp(0x0101, {0x03, 0x10, 0x00}) + getProp(0x0101, {0x03, 0x10, 0x00}) +
             setProp(0x0101, {0x00, 0x10, 0x00}));
  PAN312x_GpioIrq_Config((PAN312xIrqList)(IRQ_MASK_TX_DONE | IRQ_MASK_RX_DONE), S_ENABLE);
  PAN312x_GpioIrq_Config((PAN312xIrqList)(IRQ_MASK_TX_DONE | IRQ_MASK_RX_DONE), S_ENABLE);
  PAN312x_GpioIrq_Config((PAN312xIrqList)(IRQ_MASK_TX_DONE | IRQ_MASK_RX_DONE), S_DISABLE);
}

// The firmware id is 3 here, which selects reading 0x0501/0x0502 and the held value at 0x0537. The
// expected 72 is 80 less the 3 and the 5 named in the comment above.
TEST_F(States, RssiAppliesRateAndBandCorrections) {
  // -80 dBm held, 40 kbit/s rate A (-3), divide-by-4 band sub-band 4 (-5).
  spi.expect(getProp(0x0500, {0x00}) + getProp(0x0501, {0x90}) + getProp(0x0502, {0x01}) +
             query({0x25}, {0x03, 0x00, 0x00, 0x00}) + getProp(0x0537, {0xB0}) +
             getProp(0x052D, {0x01}) + getProp(0x074C, {0x20}));
  EXPECT_EQ(PAN312x_GetRSSI(), 72);
}

// Id 4 skips 0x0501/0x0502 and takes the reading from 0x0339 instead of 0x0537. It adds no band
// fix, so 0x30 - 3 = 45.
TEST_F(States, RssiOfOtherFirmwareComesFromTheFirmwareSetting) {
  // Rate B code 2 (-3), id 4: RSSI_RBW_HOLD, a positive reading, no band fix.
  spi.expect(getProp(0x0500, {0x21}) + query({0x25}, {0x04, 0x00, 0x00, 0x00}) +
             getProp(0x0339, {0x30}) + getProp(0x052D, {0x02}) + getProp(0x074C, {0x18}));
  EXPECT_EQ(PAN312x_GetRSSI(), 0x30 - 3);
}

// For pin 0x8001, output mode sets bit 4 of 0x052A (0x0F to 0x1F) and sets bit 7 of xdata 0x019
// (0x01 to 0x81).
TEST_F(States, GpioModeSetsOutputEnablesOfBothHalves) {
  spi.expect(rmw(0x052A, 0x0F, 0x1F) + xdataRead(0x019, {0x01}) + xdataWrite(0x019, {0x81}));
  PAN312x_Set_Gpio_Mode(0x8001, GPIO_OUTPUT_MODE);
}

// For pin 0x4001, input mode clears bit 6 of xdata 0x019 and sets it in 0x018. A mode of 0x07 adds
// no window, which the strict script would catch.
TEST_F(States, GpioInputModeSwapsEnables) {
  spi.expect(rmw(0x052A, 0x30, 0x21) + xdataRead(0x019, {0x41}) + xdataWrite(0x019, {0x01}) +
             xdataRead(0x018, {0x00}) + xdataWrite(0x018, {0x40}));
  PAN312x_Set_Gpio_Mode(0x4001, GPIO_INPUT_MODE);
  PAN312x_Set_Gpio_Mode(0x4001, 0x07);  // not a mode: nothing
}

// Both the property and the xdata byte are read and written back with their value unchanged.
TEST_F(States, PinStateOtherThanZeroOrOneRewritesUnchanged) {
  spi.expect(rmw(0x052C, 0x05, 0x05) + xdataRead(0x017, {0x80}) + xdataWrite(0x017, {0x80}));
  PAN312x_Gpio_Write_Pin(0x8001, 2);
}

// Switching to transmit sets bit 0 of 0x052C and clears bit 7 of xdata 0x017. Switching to receive
// undoes both, in the same order.
TEST_F(States, AntennaSwitchDrivesGpio0ThenGpio10) {
  spi.expect(rmw(0x052C, 0x00, 0x01) + xdataRead(0x017, {0x80}) + xdataWrite(0x017, {0x00}) +
             rmw(0x052C, 0x01, 0x00) + xdataRead(0x017, {0x00}) + xdataWrite(0x017, {0x80}));
  PAN312x_TxSwitchOn();
  PAN312x_RxSwitchOn();
}

// Each direct operation is bracketed by writing 0x60 and then 0x00 to register 0x05. For pin 9,
// the mux writes register 0x15 from 0xFF to 0x3F, the mode sets bit 6 of 0x19, and the output sets
// bit 6 of 0x17.
TEST_F(States, DirectPinOperationsWorkOnTheSystemPage) {
  spi.expect(regWrite(0x05, {0x60}) + regRead(0x15, {0xFF}) + regWrite(0x15, {0x3F}) +
             regWrite(0x05, {0x00}) + regWrite(0x05, {0x60}) + regRead(0x19, {0x00}) +
             regWrite(0x19, {0x40}) + regWrite(0x05, {0x00}) + regWrite(0x05, {0x60}) +
             regRead(0x17, {0x00}) + regWrite(0x17, {0x40}) + regWrite(0x05, {0x00}));
  PAN312x_Iomux_Gpio_BySpi(IOMUX_GPIO9_AS_GPIO);
  PAN312x_Set_Gpio_Mode_BySpi(PAN312x_GPIO_PIN_9, GPIO_OUTPUT_MODE);
  PAN312x_Gpio_Write_Pin_BySpi(PAN312x_GPIO_PIN_9, 1);
  // Multiplexers above the direct page are not reachable this way.
  PAN312x_Iomux_Gpio_BySpi(IOMUX_GPIO1_AS_GPIO);
}

// At 600 MHz, not a single window reaches the chip.
TEST_F(States, NoCarrierOnAFrequencyOutsideTheBands) {
  PAN312x_Enter_Carrier(600000000, 0, 0, POWER_LDO_0402, POWER_0dBm);
  EXPECT_EQ(spi.windows(), 0u);
}

// The flush reads 0x053B (0x10), writes 0x15 and then restores the value it read.
TEST_F(States, FifoFlushPulsesTheClearBits) {
  spi.expect(getProp(0x053B, {0x10}) + setProp(0x053B, {0x15}) + setProp(0x053B, {0x10}));
  PAN312x_Flush_RxFifo();
}

}  // namespace
}  // namespace radio_test
