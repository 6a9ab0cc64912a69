// PAN312x pin multiplexing. A selector packs the multiplexer register
// (bits 0-10), the pin's field mask (bits 16-23) and the function code
// already shifted into that field (bits 24-31).
#pragma once

#include <stdint.h>

// The address field is 11 bits wide, so register addresses up to 0x7FF fit and bits 11-15 of a
// selector stay 0.
static constexpr uint32_t PAN312X_IOMUX_ADDR_MSK = 0x7FFu;
static constexpr uint8_t PAN312X_IOMUX_MASK_SHIFT = 16;
static constexpr uint8_t PAN312X_IOMUX_FUNC_SHIFT = 24;

// Builds a pin's base with a zero function byte; the address is cut to 11 bits and the mask to 8.
// Example: GPIO0 gives 0x1B2 | 0xF0 << 16 = 0x00F001B2.
constexpr uint32_t PAN312X_IOMUX_BASE(uint32_t addr, uint32_t mask) {
  return (addr & PAN312X_IOMUX_ADDR_MSK) | ((mask & 0xFFu) << PAN312X_IOMUX_MASK_SHIFT);
}

// Counts the trailing zero bits of mask by recursion, giving the bit position of the pin's field:
// 0xF0 gives 4, 0x38 gives 3, 0xC0 gives 6 and 0x0F gives 0. A zero mask stops at 0, and a byte
// mask recurses at most seven times.
constexpr uint32_t PAN312X_IOMUX_FIELD_SHIFT(uint32_t mask) {
  return (mask & 1u) != 0 || mask == 0 ? 0u : 1u + PAN312X_IOMUX_FIELD_SHIFT(mask >> 1);
}

// Shifts the code to the field position taken from the base's mask byte and places it in bits
// 24-31. The result is limited to one byte, not to the field mask, so each code must already fit
// its field. Example: GPIO0 code 1 becomes 1 << 4 = 0x10, giving 0x10F001B2.
constexpr uint32_t PAN312X_IOMUX_SEL(uint32_t base, uint32_t func) {
  return base |
         (((func << PAN312X_IOMUX_FIELD_SHIFT((base >> PAN312X_IOMUX_MASK_SHIFT) & 0xFFu)) & 0xFFu)
          << PAN312X_IOMUX_FUNC_SHIFT);
}

// GPIO0 uses the upper four bits of register 0x1B2, so its codes run 0 to 15 and each ends up as
// code << 4 in the function byte.
static constexpr uint32_t IOMUX_GPIO0 = PAN312X_IOMUX_BASE(0x1B2, 0xF0);
// These are plain field values before shifting; the matching _AS_ selectors add the register and
// mask.
static constexpr uint8_t IOMUX_GPIO0_F_PIC_PCL = 0;
static constexpr uint8_t IOMUX_GPIO0_F_GPIO = 1;
static constexpr uint8_t IOMUX_GPIO0_F_GPIO_TXCMD = 2;
static constexpr uint8_t IOMUX_GPIO0_F_GPIO_RXCMD = 3;
static constexpr uint8_t IOMUX_GPIO0_F_UART_TX = 4;
static constexpr uint8_t IOMUX_GPIO0_F_UART_RX = 5;
static constexpr uint8_t IOMUX_GPIO0_F_DIRECT_TX = 6;
static constexpr uint8_t IOMUX_GPIO0_F_DIRECT_RX = 7;
static constexpr uint8_t IOMUX_GPIO0_F_DIRECT_CLK = 8;
static constexpr uint8_t IOMUX_GPIO0_F_CAD_IND = 9;
static constexpr uint8_t IOMUX_GPIO0_F_PAEN_OUTEN = 10;
static constexpr uint8_t IOMUX_GPIO0_F_OCLK = 11;
static constexpr uint8_t IOMUX_GPIO0_F_TRX_SWITCH = 12;
static constexpr uint8_t IOMUX_GPIO0_F_CTS_GPIO = 13;
static constexpr uint8_t IOMUX_GPIO0_F_DEBUG_DIG0 = 14;
// Code 15 shifted by 4 is 0xF0, the whole field, so IOMUX_GPIO0_AS_IRQ has function byte 0xF0.
static constexpr uint8_t IOMUX_GPIO0_F_IRQ = 15;
// A code-0 selector has function byte 0 and so equals IOMUX_GPIO0 itself.
static constexpr uint32_t IOMUX_GPIO0_AS_PIC_PCL =
    PAN312X_IOMUX_SEL(IOMUX_GPIO0, IOMUX_GPIO0_F_PIC_PCL);
static constexpr uint32_t IOMUX_GPIO0_AS_GPIO = PAN312X_IOMUX_SEL(IOMUX_GPIO0, IOMUX_GPIO0_F_GPIO);
static constexpr uint32_t IOMUX_GPIO0_AS_GPIO_TXCMD =
    PAN312X_IOMUX_SEL(IOMUX_GPIO0, IOMUX_GPIO0_F_GPIO_TXCMD);
static constexpr uint32_t IOMUX_GPIO0_AS_GPIO_RXCMD =
    PAN312X_IOMUX_SEL(IOMUX_GPIO0, IOMUX_GPIO0_F_GPIO_RXCMD);
static constexpr uint32_t IOMUX_GPIO0_AS_UART_TX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO0, IOMUX_GPIO0_F_UART_TX);
static constexpr uint32_t IOMUX_GPIO0_AS_UART_RX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO0, IOMUX_GPIO0_F_UART_RX);
static constexpr uint32_t IOMUX_GPIO0_AS_DIRECT_TX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO0, IOMUX_GPIO0_F_DIRECT_TX);
static constexpr uint32_t IOMUX_GPIO0_AS_DIRECT_RX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO0, IOMUX_GPIO0_F_DIRECT_RX);
static constexpr uint32_t IOMUX_GPIO0_AS_DIRECT_CLK =
    PAN312X_IOMUX_SEL(IOMUX_GPIO0, IOMUX_GPIO0_F_DIRECT_CLK);
static constexpr uint32_t IOMUX_GPIO0_AS_CAD_IND =
    PAN312X_IOMUX_SEL(IOMUX_GPIO0, IOMUX_GPIO0_F_CAD_IND);
static constexpr uint32_t IOMUX_GPIO0_AS_PAEN_OUTEN =
    PAN312X_IOMUX_SEL(IOMUX_GPIO0, IOMUX_GPIO0_F_PAEN_OUTEN);
static constexpr uint32_t IOMUX_GPIO0_AS_OCLK = PAN312X_IOMUX_SEL(IOMUX_GPIO0, IOMUX_GPIO0_F_OCLK);
static constexpr uint32_t IOMUX_GPIO0_AS_TRX_SWITCH =
    PAN312X_IOMUX_SEL(IOMUX_GPIO0, IOMUX_GPIO0_F_TRX_SWITCH);
static constexpr uint32_t IOMUX_GPIO0_AS_CTS_GPIO =
    PAN312X_IOMUX_SEL(IOMUX_GPIO0, IOMUX_GPIO0_F_CTS_GPIO);
static constexpr uint32_t IOMUX_GPIO0_AS_DEBUG_DIG0 =
    PAN312X_IOMUX_SEL(IOMUX_GPIO0, IOMUX_GPIO0_F_DEBUG_DIG0);
static constexpr uint32_t IOMUX_GPIO0_AS_IRQ = PAN312X_IOMUX_SEL(IOMUX_GPIO0, IOMUX_GPIO0_F_IRQ);

// GPIO1 and GPIO2 share register 0x1B1, GPIO1 in the low nibble (shift 0) and GPIO2 in the high
// nibble (shift 4). The same code therefore gives different function bytes: code 1 is 0x01 for
// GPIO1 but 0x10 for GPIO2.
static constexpr uint32_t IOMUX_GPIO1 = PAN312X_IOMUX_BASE(0x1B1, 0x0F);
static constexpr uint8_t IOMUX_GPIO1_F_PIC_PDA = 0;
static constexpr uint8_t IOMUX_GPIO1_F_GPIO = 1;
static constexpr uint8_t IOMUX_GPIO1_F_GPIO_TXCMD = 2;
static constexpr uint8_t IOMUX_GPIO1_F_GPIO_RXCMD = 3;
static constexpr uint8_t IOMUX_GPIO1_F_UART_TX = 4;
static constexpr uint8_t IOMUX_GPIO1_F_UART_RX = 5;
static constexpr uint8_t IOMUX_GPIO1_F_DIRECT_TX = 6;
static constexpr uint8_t IOMUX_GPIO1_F_DIRECT_RX = 7;
static constexpr uint8_t IOMUX_GPIO1_F_DIRECT_CLK = 8;
static constexpr uint8_t IOMUX_GPIO1_F_CAD_IND = 9;
static constexpr uint8_t IOMUX_GPIO1_F_PAEN_OUTEN = 10;
static constexpr uint8_t IOMUX_GPIO1_F_OCLK = 11;
static constexpr uint8_t IOMUX_GPIO1_F_TRX_SWITCH = 12;
static constexpr uint8_t IOMUX_GPIO1_F_CTS_GPIO = 13;
static constexpr uint8_t IOMUX_GPIO1_F_DEBUG_DIG1 = 14;
// Code 15 fills the low nibble, giving function byte 0x0F.
static constexpr uint8_t IOMUX_GPIO1_F_RCH_XTH_RDY = 15;
static constexpr uint32_t IOMUX_GPIO1_AS_PIC_PDA =
    PAN312X_IOMUX_SEL(IOMUX_GPIO1, IOMUX_GPIO1_F_PIC_PDA);
static constexpr uint32_t IOMUX_GPIO1_AS_GPIO = PAN312X_IOMUX_SEL(IOMUX_GPIO1, IOMUX_GPIO1_F_GPIO);
static constexpr uint32_t IOMUX_GPIO1_AS_GPIO_TXCMD =
    PAN312X_IOMUX_SEL(IOMUX_GPIO1, IOMUX_GPIO1_F_GPIO_TXCMD);
static constexpr uint32_t IOMUX_GPIO1_AS_GPIO_RXCMD =
    PAN312X_IOMUX_SEL(IOMUX_GPIO1, IOMUX_GPIO1_F_GPIO_RXCMD);
static constexpr uint32_t IOMUX_GPIO1_AS_UART_TX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO1, IOMUX_GPIO1_F_UART_TX);
static constexpr uint32_t IOMUX_GPIO1_AS_UART_RX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO1, IOMUX_GPIO1_F_UART_RX);
static constexpr uint32_t IOMUX_GPIO1_AS_DIRECT_TX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO1, IOMUX_GPIO1_F_DIRECT_TX);
static constexpr uint32_t IOMUX_GPIO1_AS_DIRECT_RX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO1, IOMUX_GPIO1_F_DIRECT_RX);
static constexpr uint32_t IOMUX_GPIO1_AS_DIRECT_CLK =
    PAN312X_IOMUX_SEL(IOMUX_GPIO1, IOMUX_GPIO1_F_DIRECT_CLK);
static constexpr uint32_t IOMUX_GPIO1_AS_CAD_IND =
    PAN312X_IOMUX_SEL(IOMUX_GPIO1, IOMUX_GPIO1_F_CAD_IND);
static constexpr uint32_t IOMUX_GPIO1_AS_PAEN_OUTEN =
    PAN312X_IOMUX_SEL(IOMUX_GPIO1, IOMUX_GPIO1_F_PAEN_OUTEN);
static constexpr uint32_t IOMUX_GPIO1_AS_OCLK = PAN312X_IOMUX_SEL(IOMUX_GPIO1, IOMUX_GPIO1_F_OCLK);
static constexpr uint32_t IOMUX_GPIO1_AS_TRX_SWITCH =
    PAN312X_IOMUX_SEL(IOMUX_GPIO1, IOMUX_GPIO1_F_TRX_SWITCH);
static constexpr uint32_t IOMUX_GPIO1_AS_CTS_GPIO =
    PAN312X_IOMUX_SEL(IOMUX_GPIO1, IOMUX_GPIO1_F_CTS_GPIO);
static constexpr uint32_t IOMUX_GPIO1_AS_DEBUG_DIG1 =
    PAN312X_IOMUX_SEL(IOMUX_GPIO1, IOMUX_GPIO1_F_DEBUG_DIG1);
static constexpr uint32_t IOMUX_GPIO1_AS_RCH_XTH_RDY =
    PAN312X_IOMUX_SEL(IOMUX_GPIO1, IOMUX_GPIO1_F_RCH_XTH_RDY);

// GPIO2 defines no code 1. Its GPIO function is code 0, while GPIO0, GPIO1 and GPIO3 use 1 for
// GPIO.
static constexpr uint32_t IOMUX_GPIO2 = PAN312X_IOMUX_BASE(0x1B1, 0xF0);
static constexpr uint8_t IOMUX_GPIO2_F_GPIO = 0;
static constexpr uint8_t IOMUX_GPIO2_F_GPIO_TXCMD = 2;
static constexpr uint8_t IOMUX_GPIO2_F_GPIO_RXCMD = 3;
static constexpr uint8_t IOMUX_GPIO2_F_UART_TX = 4;
static constexpr uint8_t IOMUX_GPIO2_F_UART_RX = 5;
static constexpr uint8_t IOMUX_GPIO2_F_DIRECT_TX = 6;
static constexpr uint8_t IOMUX_GPIO2_F_DIRECT_RX = 7;
// Code 8 shifted by 4 is 0x80, giving the 0x80F001B1 checked by a static_assert below.
static constexpr uint8_t IOMUX_GPIO2_F_DIRECT_CLK = 8;
static constexpr uint8_t IOMUX_GPIO2_F_CAD_IND = 9;
static constexpr uint8_t IOMUX_GPIO2_F_PAEN_OUTEN = 10;
static constexpr uint8_t IOMUX_GPIO2_F_OCLK = 11;
static constexpr uint8_t IOMUX_GPIO2_F_TRX_SWITCH = 12;
static constexpr uint8_t IOMUX_GPIO2_F_CTS_GPIO = 13;
static constexpr uint8_t IOMUX_GPIO2_F_DEBUG_DIG2 = 14;
static constexpr uint8_t IOMUX_GPIO2_F_RCH_XTH = 15;
// Code 0 leaves the function byte 0, so this selector equals IOMUX_GPIO2 itself.
static constexpr uint32_t IOMUX_GPIO2_AS_GPIO = PAN312X_IOMUX_SEL(IOMUX_GPIO2, IOMUX_GPIO2_F_GPIO);
static constexpr uint32_t IOMUX_GPIO2_AS_GPIO_TXCMD =
    PAN312X_IOMUX_SEL(IOMUX_GPIO2, IOMUX_GPIO2_F_GPIO_TXCMD);
static constexpr uint32_t IOMUX_GPIO2_AS_GPIO_RXCMD =
    PAN312X_IOMUX_SEL(IOMUX_GPIO2, IOMUX_GPIO2_F_GPIO_RXCMD);
static constexpr uint32_t IOMUX_GPIO2_AS_UART_TX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO2, IOMUX_GPIO2_F_UART_TX);
static constexpr uint32_t IOMUX_GPIO2_AS_UART_RX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO2, IOMUX_GPIO2_F_UART_RX);
static constexpr uint32_t IOMUX_GPIO2_AS_DIRECT_TX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO2, IOMUX_GPIO2_F_DIRECT_TX);
static constexpr uint32_t IOMUX_GPIO2_AS_DIRECT_RX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO2, IOMUX_GPIO2_F_DIRECT_RX);
static constexpr uint32_t IOMUX_GPIO2_AS_DIRECT_CLK =
    PAN312X_IOMUX_SEL(IOMUX_GPIO2, IOMUX_GPIO2_F_DIRECT_CLK);
static constexpr uint32_t IOMUX_GPIO2_AS_CAD_IND =
    PAN312X_IOMUX_SEL(IOMUX_GPIO2, IOMUX_GPIO2_F_CAD_IND);
static constexpr uint32_t IOMUX_GPIO2_AS_PAEN_OUTEN =
    PAN312X_IOMUX_SEL(IOMUX_GPIO2, IOMUX_GPIO2_F_PAEN_OUTEN);
static constexpr uint32_t IOMUX_GPIO2_AS_OCLK = PAN312X_IOMUX_SEL(IOMUX_GPIO2, IOMUX_GPIO2_F_OCLK);
static constexpr uint32_t IOMUX_GPIO2_AS_TRX_SWITCH =
    PAN312X_IOMUX_SEL(IOMUX_GPIO2, IOMUX_GPIO2_F_TRX_SWITCH);
static constexpr uint32_t IOMUX_GPIO2_AS_CTS_GPIO =
    PAN312X_IOMUX_SEL(IOMUX_GPIO2, IOMUX_GPIO2_F_CTS_GPIO);
static constexpr uint32_t IOMUX_GPIO2_AS_DEBUG_DIG2 =
    PAN312X_IOMUX_SEL(IOMUX_GPIO2, IOMUX_GPIO2_F_DEBUG_DIG2);
static constexpr uint32_t IOMUX_GPIO2_AS_RCH_XTH =
    PAN312X_IOMUX_SEL(IOMUX_GPIO2, IOMUX_GPIO2_F_RCH_XTH);

// GPIO3 and GPIO4 share register 0x014: GPIO3 holds the low nibble 0x0F and GPIO4 the three bits
// 0x70.
static constexpr uint32_t IOMUX_GPIO3 = PAN312X_IOMUX_BASE(0x014, 0x0F);
static constexpr uint8_t IOMUX_GPIO3_F_PAD_NRST = 0;
static constexpr uint8_t IOMUX_GPIO3_F_GPIO = 1;
static constexpr uint8_t IOMUX_GPIO3_F_GPIO_TXCMD = 2;
static constexpr uint8_t IOMUX_GPIO3_F_GPIO_RXCMD = 3;
static constexpr uint8_t IOMUX_GPIO3_F_UART_TX = 4;
static constexpr uint8_t IOMUX_GPIO3_F_UART_RX = 5;
static constexpr uint8_t IOMUX_GPIO3_F_DIRECT_TX = 6;
static constexpr uint8_t IOMUX_GPIO3_F_DIRECT_RX = 7;
static constexpr uint8_t IOMUX_GPIO3_F_DIRECT_CLK = 8;
static constexpr uint8_t IOMUX_GPIO3_F_CAD_IND = 9;
static constexpr uint8_t IOMUX_GPIO3_F_PAEN_OUTEN = 10;
static constexpr uint8_t IOMUX_GPIO3_F_OCLK = 11;
static constexpr uint8_t IOMUX_GPIO3_F_TRX_SWITCH = 12;
static constexpr uint8_t IOMUX_GPIO3_F_CTS_GPIO = 13;
static constexpr uint8_t IOMUX_GPIO3_F_DEBUG_DIG3 = 14;
// Code 15 fills the whole 0x0F field; the driver's alias for this selector is defined after
// GPIO11.
static constexpr uint8_t IOMUX_GPIO3_F_BOD_LVR_RCL_XTH = 15;
static constexpr uint32_t IOMUX_GPIO3_AS_PAD_NRST =
    PAN312X_IOMUX_SEL(IOMUX_GPIO3, IOMUX_GPIO3_F_PAD_NRST);
// Code 1 at shift 0 gives 0x010F0014.
static constexpr uint32_t IOMUX_GPIO3_AS_GPIO = PAN312X_IOMUX_SEL(IOMUX_GPIO3, IOMUX_GPIO3_F_GPIO);
static constexpr uint32_t IOMUX_GPIO3_AS_GPIO_TXCMD =
    PAN312X_IOMUX_SEL(IOMUX_GPIO3, IOMUX_GPIO3_F_GPIO_TXCMD);
static constexpr uint32_t IOMUX_GPIO3_AS_GPIO_RXCMD =
    PAN312X_IOMUX_SEL(IOMUX_GPIO3, IOMUX_GPIO3_F_GPIO_RXCMD);
static constexpr uint32_t IOMUX_GPIO3_AS_UART_TX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO3, IOMUX_GPIO3_F_UART_TX);
static constexpr uint32_t IOMUX_GPIO3_AS_UART_RX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO3, IOMUX_GPIO3_F_UART_RX);
static constexpr uint32_t IOMUX_GPIO3_AS_DIRECT_TX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO3, IOMUX_GPIO3_F_DIRECT_TX);
static constexpr uint32_t IOMUX_GPIO3_AS_DIRECT_RX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO3, IOMUX_GPIO3_F_DIRECT_RX);
static constexpr uint32_t IOMUX_GPIO3_AS_DIRECT_CLK =
    PAN312X_IOMUX_SEL(IOMUX_GPIO3, IOMUX_GPIO3_F_DIRECT_CLK);
static constexpr uint32_t IOMUX_GPIO3_AS_CAD_IND =
    PAN312X_IOMUX_SEL(IOMUX_GPIO3, IOMUX_GPIO3_F_CAD_IND);
static constexpr uint32_t IOMUX_GPIO3_AS_PAEN_OUTEN =
    PAN312X_IOMUX_SEL(IOMUX_GPIO3, IOMUX_GPIO3_F_PAEN_OUTEN);
static constexpr uint32_t IOMUX_GPIO3_AS_OCLK = PAN312X_IOMUX_SEL(IOMUX_GPIO3, IOMUX_GPIO3_F_OCLK);
static constexpr uint32_t IOMUX_GPIO3_AS_TRX_SWITCH =
    PAN312X_IOMUX_SEL(IOMUX_GPIO3, IOMUX_GPIO3_F_TRX_SWITCH);
static constexpr uint32_t IOMUX_GPIO3_AS_CTS_GPIO =
    PAN312X_IOMUX_SEL(IOMUX_GPIO3, IOMUX_GPIO3_F_CTS_GPIO);
static constexpr uint32_t IOMUX_GPIO3_AS_DEBUG_DIG3 =
    PAN312X_IOMUX_SEL(IOMUX_GPIO3, IOMUX_GPIO3_F_DEBUG_DIG3);
static constexpr uint32_t IOMUX_GPIO3_AS_BOD_LVR_RCL_XTH =
    PAN312X_IOMUX_SEL(IOMUX_GPIO3, IOMUX_GPIO3_F_BOD_LVR_RCL_XTH);

// GPIO4's field is three bits wide (0x70, shift 4), so only codes 0 to 7 fit; the codes here stop
// at 6.
static constexpr uint32_t IOMUX_GPIO4 = PAN312X_IOMUX_BASE(0x014, 0x70);
static constexpr uint8_t IOMUX_GPIO4_F_CSK = 0;
static constexpr uint8_t IOMUX_GPIO4_F_GPIO = 1;
static constexpr uint8_t IOMUX_GPIO4_F_WAKEUP = 2;
static constexpr uint8_t IOMUX_GPIO4_F_UART_TX = 3;
static constexpr uint8_t IOMUX_GPIO4_F_UART_RX = 4;
static constexpr uint8_t IOMUX_GPIO4_F_DEBUG_DIG4 = 5;
static constexpr uint8_t IOMUX_GPIO4_F_DEBUG_ANA = 6;
// Code 0, so equal to IOMUX_GPIO4 = 0x00700014.
static constexpr uint32_t IOMUX_GPIO4_AS_CSK = PAN312X_IOMUX_SEL(IOMUX_GPIO4, IOMUX_GPIO4_F_CSK);
// Code 1 << 4 = 0x10 gives 0x10700014.
static constexpr uint32_t IOMUX_GPIO4_AS_GPIO = PAN312X_IOMUX_SEL(IOMUX_GPIO4, IOMUX_GPIO4_F_GPIO);
static constexpr uint32_t IOMUX_GPIO4_AS_WAKEUP =
    PAN312X_IOMUX_SEL(IOMUX_GPIO4, IOMUX_GPIO4_F_WAKEUP);
static constexpr uint32_t IOMUX_GPIO4_AS_UART_TX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO4, IOMUX_GPIO4_F_UART_TX);
static constexpr uint32_t IOMUX_GPIO4_AS_UART_RX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO4, IOMUX_GPIO4_F_UART_RX);
static constexpr uint32_t IOMUX_GPIO4_AS_DEBUG_DIG4 =
    PAN312X_IOMUX_SEL(IOMUX_GPIO4, IOMUX_GPIO4_F_DEBUG_DIG4);
static constexpr uint32_t IOMUX_GPIO4_AS_DEBUG_ANA =
    PAN312X_IOMUX_SEL(IOMUX_GPIO4, IOMUX_GPIO4_F_DEBUG_ANA);

// Register 0x015 holds three pins: GPIO6 in bits 0-2 (0x07), GPIO5 in bits 3-5 (0x38) and GPIO9 in
// bits 6-7 (0xC0). GPIO5 codes are shifted by 3.
static constexpr uint32_t IOMUX_GPIO5 = PAN312X_IOMUX_BASE(0x015, 0x38);
static constexpr uint8_t IOMUX_GPIO5_F_CSN = 0;
static constexpr uint8_t IOMUX_GPIO5_F_GPIO = 1;
// GPIO5 and GPIO6 have no code 2; their UART codes are 3 and 4.
static constexpr uint8_t IOMUX_GPIO5_F_UART_TX = 3;
static constexpr uint8_t IOMUX_GPIO5_F_UART_RX = 4;
static constexpr uint8_t IOMUX_GPIO5_F_DEBUG_DIG5 = 5;
static constexpr uint8_t IOMUX_GPIO5_F_DEBUG_ANA = 6;
// Code 0 equals the base 0x00380015; the GPIO code 1 becomes 1 << 3 = 0x08, giving 0x08380015.
static constexpr uint32_t IOMUX_GPIO5_AS_CSN = PAN312X_IOMUX_SEL(IOMUX_GPIO5, IOMUX_GPIO5_F_CSN);
static constexpr uint32_t IOMUX_GPIO5_AS_GPIO = PAN312X_IOMUX_SEL(IOMUX_GPIO5, IOMUX_GPIO5_F_GPIO);
static constexpr uint32_t IOMUX_GPIO5_AS_UART_TX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO5, IOMUX_GPIO5_F_UART_TX);
static constexpr uint32_t IOMUX_GPIO5_AS_UART_RX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO5, IOMUX_GPIO5_F_UART_RX);
static constexpr uint32_t IOMUX_GPIO5_AS_DEBUG_DIG5 =
    PAN312X_IOMUX_SEL(IOMUX_GPIO5, IOMUX_GPIO5_F_DEBUG_DIG5);
static constexpr uint32_t IOMUX_GPIO5_AS_DEBUG_ANA =
    PAN312X_IOMUX_SEL(IOMUX_GPIO5, IOMUX_GPIO5_F_DEBUG_ANA);

// GPIO6 sits at shift 0, so its function byte equals its code, e.g. DEBUG_ANA is 0x06.
static constexpr uint32_t IOMUX_GPIO6 = PAN312X_IOMUX_BASE(0x015, 0x07);
static constexpr uint8_t IOMUX_GPIO6_F_MOSI = 0;
static constexpr uint8_t IOMUX_GPIO6_F_GPIO = 1;
static constexpr uint8_t IOMUX_GPIO6_F_UART_TX = 3;
static constexpr uint8_t IOMUX_GPIO6_F_UART_RX = 4;
static constexpr uint8_t IOMUX_GPIO6_F_DEBUG_DIG6 = 5;
static constexpr uint8_t IOMUX_GPIO6_F_DEBUG_ANA = 6;
static constexpr uint32_t IOMUX_GPIO6_AS_MOSI = PAN312X_IOMUX_SEL(IOMUX_GPIO6, IOMUX_GPIO6_F_MOSI);
static constexpr uint32_t IOMUX_GPIO6_AS_GPIO = PAN312X_IOMUX_SEL(IOMUX_GPIO6, IOMUX_GPIO6_F_GPIO);
static constexpr uint32_t IOMUX_GPIO6_AS_UART_TX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO6, IOMUX_GPIO6_F_UART_TX);
static constexpr uint32_t IOMUX_GPIO6_AS_UART_RX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO6, IOMUX_GPIO6_F_UART_RX);
static constexpr uint32_t IOMUX_GPIO6_AS_DEBUG_DIG6 =
    PAN312X_IOMUX_SEL(IOMUX_GPIO6, IOMUX_GPIO6_F_DEBUG_DIG6);
static constexpr uint32_t IOMUX_GPIO6_AS_DEBUG_ANA =
    PAN312X_IOMUX_SEL(IOMUX_GPIO6, IOMUX_GPIO6_F_DEBUG_ANA);

// Register 0x016 has the same layout as 0x015: GPIO8 in bits 0-2, GPIO7 in bits 3-5 and GPIO10 in
// bits 6-7.
static constexpr uint32_t IOMUX_GPIO7 = PAN312X_IOMUX_BASE(0x016, 0x38);
static constexpr uint8_t IOMUX_GPIO7_F_MISO = 0;
static constexpr uint8_t IOMUX_GPIO7_F_GPIO = 1;
static constexpr uint8_t IOMUX_GPIO7_F_UART_TX = 3;
static constexpr uint8_t IOMUX_GPIO7_F_UART_RX = 4;
static constexpr uint8_t IOMUX_GPIO7_F_DEBUG_DIG7 = 5;
static constexpr uint8_t IOMUX_GPIO7_F_DEBUG_ANA = 6;
// Code 7 is the largest a three-bit field holds; shifted by 3 it gives function byte 0x38, the
// full field.
static constexpr uint8_t IOMUX_GPIO7_F_CTS_GPIO = 7;
static constexpr uint32_t IOMUX_GPIO7_AS_MISO = PAN312X_IOMUX_SEL(IOMUX_GPIO7, IOMUX_GPIO7_F_MISO);
// Code 1 << 3 = 0x08 gives 0x08380016.
static constexpr uint32_t IOMUX_GPIO7_AS_GPIO = PAN312X_IOMUX_SEL(IOMUX_GPIO7, IOMUX_GPIO7_F_GPIO);
static constexpr uint32_t IOMUX_GPIO7_AS_UART_TX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO7, IOMUX_GPIO7_F_UART_TX);
static constexpr uint32_t IOMUX_GPIO7_AS_UART_RX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO7, IOMUX_GPIO7_F_UART_RX);
static constexpr uint32_t IOMUX_GPIO7_AS_DEBUG_DIG7 =
    PAN312X_IOMUX_SEL(IOMUX_GPIO7, IOMUX_GPIO7_F_DEBUG_DIG7);
static constexpr uint32_t IOMUX_GPIO7_AS_DEBUG_ANA =
    PAN312X_IOMUX_SEL(IOMUX_GPIO7, IOMUX_GPIO7_F_DEBUG_ANA);
static constexpr uint32_t IOMUX_GPIO7_AS_CTS_GPIO =
    PAN312X_IOMUX_SEL(IOMUX_GPIO7, IOMUX_GPIO7_F_CTS_GPIO);

static constexpr uint32_t IOMUX_GPIO8 = PAN312X_IOMUX_BASE(0x016, 0x07);
static constexpr uint8_t IOMUX_GPIO8_F_IRQ = 0;
static constexpr uint8_t IOMUX_GPIO8_F_GPIO = 1;
static constexpr uint8_t IOMUX_GPIO8_F_RCL_RDY = 2;
static constexpr uint8_t IOMUX_GPIO8_F_UART_TX = 3;
static constexpr uint8_t IOMUX_GPIO8_F_UART_RX = 4;
static constexpr uint8_t IOMUX_GPIO8_F_DEBUG_DIG8 = 5;
static constexpr uint8_t IOMUX_GPIO8_F_DEBUG_ANA = 6;
// At shift 0, code 7 gives function byte 0x07, the full GPIO8 field.
static constexpr uint8_t IOMUX_GPIO8_F_OCLK = 7;
static constexpr uint32_t IOMUX_GPIO8_AS_IRQ = PAN312X_IOMUX_SEL(IOMUX_GPIO8, IOMUX_GPIO8_F_IRQ);
// Code 1 at shift 0 gives 0x01070016.
static constexpr uint32_t IOMUX_GPIO8_AS_GPIO = PAN312X_IOMUX_SEL(IOMUX_GPIO8, IOMUX_GPIO8_F_GPIO);
static constexpr uint32_t IOMUX_GPIO8_AS_RCL_RDY =
    PAN312X_IOMUX_SEL(IOMUX_GPIO8, IOMUX_GPIO8_F_RCL_RDY);
static constexpr uint32_t IOMUX_GPIO8_AS_UART_TX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO8, IOMUX_GPIO8_F_UART_TX);
static constexpr uint32_t IOMUX_GPIO8_AS_UART_RX =
    PAN312X_IOMUX_SEL(IOMUX_GPIO8, IOMUX_GPIO8_F_UART_RX);
static constexpr uint32_t IOMUX_GPIO8_AS_DEBUG_DIG8 =
    PAN312X_IOMUX_SEL(IOMUX_GPIO8, IOMUX_GPIO8_F_DEBUG_DIG8);
static constexpr uint32_t IOMUX_GPIO8_AS_DEBUG_ANA =
    PAN312X_IOMUX_SEL(IOMUX_GPIO8, IOMUX_GPIO8_F_DEBUG_ANA);
static constexpr uint32_t IOMUX_GPIO8_AS_OCLK = PAN312X_IOMUX_SEL(IOMUX_GPIO8, IOMUX_GPIO8_F_OCLK);

// GPIO9's two-bit field at shift 6 takes codes 0 to 3: code 1 becomes 0x40 and code 3 becomes
// 0xC0.
static constexpr uint32_t IOMUX_GPIO9 = PAN312X_IOMUX_BASE(0x015, 0xC0);
static constexpr uint8_t IOMUX_GPIO9_F_GPIO9 = 0;
static constexpr uint8_t IOMUX_GPIO9_F_XTL_32K_P = 1;
static constexpr uint8_t IOMUX_GPIO9_F_DEBUG_DIG9 = 2;
static constexpr uint8_t IOMUX_GPIO9_F_OCLK = 3;
// Code 0, so this selector equals IOMUX_GPIO9, the 0x00C00015 asserted below.
static constexpr uint32_t IOMUX_GPIO9_AS_GPIO9 =
    PAN312X_IOMUX_SEL(IOMUX_GPIO9, IOMUX_GPIO9_F_GPIO9);
static constexpr uint32_t IOMUX_GPIO9_AS_XTL_32K_P =
    PAN312X_IOMUX_SEL(IOMUX_GPIO9, IOMUX_GPIO9_F_XTL_32K_P);
static constexpr uint32_t IOMUX_GPIO9_AS_DEBUG_DIG9 =
    PAN312X_IOMUX_SEL(IOMUX_GPIO9, IOMUX_GPIO9_F_DEBUG_DIG9);
// Code 3 << 6 = 0xC0 gives 0xC0C00015, with the whole two-bit field set.
static constexpr uint32_t IOMUX_GPIO9_AS_OCLK = PAN312X_IOMUX_SEL(IOMUX_GPIO9, IOMUX_GPIO9_F_OCLK);

// GPIO10 uses bits 6-7 of register 0x016, the same position GPIO9 has in 0x015.
static constexpr uint32_t IOMUX_GPIO10 = PAN312X_IOMUX_BASE(0x016, 0xC0);
static constexpr uint8_t IOMUX_GPIO10_F_GPIO = 0;
static constexpr uint8_t IOMUX_GPIO10_F_XTL_32K_N = 1;
static constexpr uint8_t IOMUX_GPIO10_F_DEBUG_DIG10 = 2;
static constexpr uint8_t IOMUX_GPIO10_F_OCLK = 3;
static constexpr uint32_t IOMUX_GPIO10_AS_GPIO =
    PAN312X_IOMUX_SEL(IOMUX_GPIO10, IOMUX_GPIO10_F_GPIO);
static constexpr uint32_t IOMUX_GPIO10_AS_XTL_32K_N =
    PAN312X_IOMUX_SEL(IOMUX_GPIO10, IOMUX_GPIO10_F_XTL_32K_N);
static constexpr uint32_t IOMUX_GPIO10_AS_DEBUG_DIG10 =
    PAN312X_IOMUX_SEL(IOMUX_GPIO10, IOMUX_GPIO10_F_DEBUG_DIG10);
// Code 3 << 6 = 0xC0 gives 0xC0C00016.
static constexpr uint32_t IOMUX_GPIO10_AS_OCLK =
    PAN312X_IOMUX_SEL(IOMUX_GPIO10, IOMUX_GPIO10_F_OCLK);

// GPIO11's field is the single bit 0x40 of register 0x1AF, so only codes 0 and 1 fit.
static constexpr uint32_t IOMUX_GPIO11 = PAN312X_IOMUX_BASE(0x1AF, 0x40);
static constexpr uint8_t IOMUX_GPIO11_F_GPIO = 0;
static constexpr uint8_t IOMUX_GPIO11_F_DEBUG_DIG11 = 1;
static constexpr uint32_t IOMUX_GPIO11_AS_GPIO =
    PAN312X_IOMUX_SEL(IOMUX_GPIO11, IOMUX_GPIO11_F_GPIO);
// Code 1 << 6 = 0x40 in the function byte gives 0x404001AF.
static constexpr uint32_t IOMUX_GPIO11_AS_DEBUG_DIG11 =
    PAN312X_IOMUX_SEL(IOMUX_GPIO11, IOMUX_GPIO11_F_DEBUG_DIG11);

// Names used by the driver for two of the selectors above.
static constexpr uint32_t IOMUX_GPIO3_AS_BOD_LVR_RCL_XTL = IOMUX_GPIO3_AS_BOD_LVR_RCL_XTH;
// Same value as the code-0 selector of GPIO9, which in turn equals the bare IOMUX_GPIO9 base.
static constexpr uint32_t IOMUX_GPIO9_AS_GPIO = IOMUX_GPIO9_AS_GPIO9;

// Compile-time checks of the packing: address in bits 0-10, mask in bits 16-23 and the shifted
// code in bits 24-31. 0x10F001B2 is GPIO0 (register 0x1B2, mask 0xF0) with code 1 << 4 = 0x10. Any
// change to PAN312X_IOMUX_BASE, PAN312X_IOMUX_SEL or the shift constants that moves this layout
// stops the build here.
static_assert(IOMUX_GPIO0_AS_GPIO == 0x10F001B2u, "iomux selector layout");
// Code 0 at shift 6 gives function byte 0, so the selector is just register 0x016 with mask 0xC0.
static_assert(IOMUX_GPIO10_AS_GPIO == 0x00C00016u, "iomux selector layout");
// Code 7 at shift 4 gives function byte 0x70.
static_assert(IOMUX_GPIO0_AS_DIRECT_RX == 0x70F001B2u, "iomux selector layout");
static_assert(IOMUX_GPIO2_AS_DIRECT_CLK == 0x80F001B1u, "iomux selector layout");
// Confirms the alias resolves to code 0 of GPIO9: register 0x015, mask 0xC0 and function byte 0.
static_assert(IOMUX_GPIO9_AS_GPIO == 0x00C00015u, "iomux selector layout");
// GPIO1 sits at shift 0, so code 1 appears unshifted as 0x01.
static_assert(IOMUX_GPIO1_AS_GPIO == 0x010F01B1u, "iomux selector layout");
// Code 15 filling mask 0x0F of register 0x014 checks both the alias and a shift-0 field holding
// its largest code.
static_assert(IOMUX_GPIO3_AS_BOD_LVR_RCL_XTL == 0x0F0F0014u, "iomux selector layout");
