// GPIO configuration and pin access, AFIO remapping and EXTI routing.
#include "stm32f103_regs.h"

// SWJ_CFG reads back as zero, so a read-modify-write of MAPR would undo the
// debug-port setting; the last value written is kept here and re-applied.
static uint32_t swjCfg;

void GPIO_Init(GPIO_TypeDef* port, const GPIO_InitTypeDef* init) {
  if (port == nullptr || init == nullptr) {
    return;
  }
  const uint32_t mode = static_cast<uint32_t>(init->GPIO_Mode);
  uint32_t field = mode & GPIO_MODE_CNF_Msk;
  if ((mode & GPIO_MODE_OUTPUT_FLAG) != 0U) {
    field |= static_cast<uint32_t>(init->GPIO_Speed) & GPIO_CR_MODE_Msk;
  }

  uint32_t crl = port->CRL;
  uint32_t crh = port->CRH;
  for (uint32_t pin = 0; pin < 16U; ++pin) {
    if ((init->GPIO_Pin & (1U << pin)) == 0U) {
      continue;
    }
    const uint32_t shift = (pin & 7U) * 4U;
    uint32_t& cr = pin < 8U ? crl : crh;
    cr = (cr & ~(GPIO_CR_FIELD_Msk << shift)) | (field << shift);
  }
  if ((init->GPIO_Pin & 0x00FFU) != 0U) {
    port->CRL = crl;
  }
  if ((init->GPIO_Pin & 0xFF00U) != 0U) {
    port->CRH = crh;
  }

  // An input with pull takes its direction from the output latch.
  if ((mode & GPIO_MODE_PULLUP) != 0U) {
    port->BSRR = init->GPIO_Pin;
  } else if ((mode & GPIO_MODE_PULLDOWN) != 0U) {
    port->BRR = init->GPIO_Pin;
  }
}

uint8_t GPIO_ReadInputDataBit(GPIO_TypeDef* port, uint16_t pin) {
  return (port->IDR & pin) != 0U ? 1U : 0U;
}

uint8_t GPIO_ReadOutputDataBit(GPIO_TypeDef* port, uint16_t pin) {
  return (port->ODR & pin) != 0U ? 1U : 0U;
}

void GPIO_SetBits(GPIO_TypeDef* port, uint16_t pins) {
  port->BSRR = pins;
}

void GPIO_ResetBits(GPIO_TypeDef* port, uint16_t pins) {
  port->BRR = pins;
}

void GPIO_WriteBit(GPIO_TypeDef* port, uint16_t pins, BitAction value) {
  if (value != Bit_RESET) {
    port->BSRR = pins;
  } else {
    port->BRR = pins;
  }
}

// Two-wire frames: no bus phase shorter than 200 ns, 14.4 core cycles at
// 72 MHz. Each pass of the delay loop takes at least 3 cycles (subs, and a
// taken bne: 1 plus a pipeline refill of at least 1), the last one 2; with
// the pin store's own 2 cycles, 5 passes keep writes at least 16 cycles apart.
#define GPIO_BUS_PACE_PASSES 5U

static inline void gpioBusPace(void) {
#if defined(RFKIT_REGTEST)
  rfkit_regtest_pace(GPIO_BUS_PACE_PASSES);
#else
  uint32_t passes = GPIO_BUS_PACE_PASSES;
  __asm volatile("1: subs %0, %0, #1\n\tbne 1b" : "+r"(passes) : : "cc");
#endif
}

static inline void gpioBusWrite(GPIO_TypeDef* port, uint16_t pin, bool high) {
  gpioBusPace();
  if (high) {
    port->BSRR = pin;
  } else {
    port->BRR = pin;
  }
}

void GPIO_TwoWireFrame(GPIO_TypeDef* port, uint16_t clockPin, uint16_t dataPin,
                       const uint8_t* bytes, uint8_t count) {
  if (port == nullptr || (bytes == nullptr && count != 0U)) {
    return;
  }
  // Start: data falls while the clock is high.
  port->BSRR = clockPin;
  gpioBusWrite(port, dataPin, true);
  gpioBusWrite(port, dataPin, false);
  for (uint8_t i = 0; i < count; ++i) {
    for (uint8_t bit = 0; bit < 8U; ++bit) {
      gpioBusWrite(port, clockPin, false);
      gpioBusWrite(port, dataPin, (bytes[i] & (0x80U >> bit)) != 0U);
      gpioBusWrite(port, clockPin, true);
      gpioBusWrite(port, clockPin, false);
    }
    // The acknowledge clock; the data line stays an output (write-only bus).
    gpioBusWrite(port, dataPin, false);
    gpioBusWrite(port, clockPin, true);
    gpioBusWrite(port, clockPin, false);
  }
  // Stop: data rises while the clock is high.
  gpioBusWrite(port, clockPin, true);
  gpioBusWrite(port, dataPin, false);
  gpioBusWrite(port, dataPin, true);
}

void GPIO_PinRemapConfig(uint32_t remap, FunctionalState state) {
  if ((remap & AFIO_REMAP_SELECT_Msk) != 0U) {
    return;  // MAPR2 holds nothing this density can remap
  }
  const uint32_t value = remap & AFIO_REMAP_VALUE_Msk;
  uint32_t field;
  uint32_t bits;
  switch (remap & AFIO_REMAP_KIND_Msk) {
    case AFIO_REMAP_KIND_2BIT: {
      const uint32_t shift = (remap >> AFIO_REMAP_SHIFT_Pos) & 0xFU;
      field = 3U << shift;
      bits = value & field;
      break;
    }
    case AFIO_REMAP_KIND_HIGH:
      field = value << 16;
      bits = field;
      break;
    case AFIO_REMAP_KIND_SWJ:
      field = AFIO_MAPR_SWJ_CFG_Msk;
      bits = (value << 16) & field;
      break;
    default:
      field = value;
      bits = value;
      break;
  }

  uint32_t mapr = AFIO->MAPR & ~AFIO_MAPR_SWJ_CFG_Msk;
  if (field == AFIO_MAPR_SWJ_CFG_Msk) {
    swjCfg = state != DISABLE ? bits : 0U;
  } else {
    mapr &= ~field;
    if (state != DISABLE) {
      mapr |= bits;
    }
  }
  AFIO->MAPR = mapr | swjCfg;
}

void GPIO_EXTILineConfig(uint8_t portSource, uint8_t pinSource) {
  if (pinSource > 15U || portSource > 6U) {
    return;  // ports A..G, lines 0..15
  }
  const uint32_t shift = (pinSource & 3U) * 4U;
  uint32_t exticr = AFIO->EXTICR[pinSource >> 2];
  exticr &= ~(0xFU << shift);
  exticr |= static_cast<uint32_t>(portSource) << shift;
  AFIO->EXTICR[pinSource >> 2] = exticr;
}
