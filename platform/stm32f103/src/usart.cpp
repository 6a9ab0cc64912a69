// USART line settings, baud rate, interrupts and data register access.
#include "stm32f103_regs.h"

// Divider in 1/16 steps, rounded to the nearest: BRR = mantissa:fraction.
static uint32_t baudDivider(uint32_t pclk, uint32_t baud) {
  // Adding baud/2 rounds to the nearest step. Example: pclk 72 MHz at 115200 baud gives (72000000
  // + 57600) / 115200 = 625 = 0x271, which is mantissa 39 and fraction 1, i.e. 39.0625.
  uint32_t brr = (pclk + baud / 2U) / baud;
  // Clamped to 0x10..0xFFFF, because below 0x10 the mantissa would be zero. Baud 0 never gets
  // here, since USART_Init skips it.
  if (brr < USART_BRR_MIN) {
    brr = USART_BRR_MIN;
  } else if (brr > USART_BRR_MAX) {
    brr = USART_BRR_MAX;
  }
  return brr;
}

void USART_Init(USART_TypeDef* usart, const USART_InitTypeDef* init) {
  if (usart == nullptr || init == nullptr) {
    return;
  }
  uint32_t cr2 = usart->CR2;
  cr2 &= ~USART_CR2_STOP_Msk;
  cr2 |= init->USART_StopBits & USART_CR2_STOP_Msk;
  usart->CR2 = cr2;

  uint32_t cr1 = usart->CR1;
  // Word length, parity and TE/RE are cleared and then set from init; UE and the CR1 interrupt
  // enables keep their current values.
  cr1 &= ~(USART_CR1_M | USART_CR1_PCE | USART_CR1_PS | USART_CR1_TE | USART_CR1_RE);
  cr1 |= (init->USART_WordLength & USART_CR1_M) |
         (init->USART_Parity & (USART_CR1_PCE | USART_CR1_PS)) |
         (init->USART_Mode & (USART_CR1_TE | USART_CR1_RE));
  usart->CR1 = cr1;

  uint32_t cr3 = usart->CR3;
  cr3 &= ~(USART_CR3_RTSE | USART_CR3_CTSE);
  cr3 |= init->USART_HardwareFlowControl & (USART_CR3_RTSE | USART_CR3_CTSE);
  usart->CR3 = cr3;

  // A zero baud rate keeps the current BRR, which also avoids dividing by zero.
  if (init->USART_BaudRate != 0U) {
    // USART1 hangs on APB2, the others on APB1.
    const uint32_t pclk = usart == USART1 ? rfkit_port_pclk2() : rfkit_port_pclk1();
    usart->BRR = baudDivider(pclk, init->USART_BaudRate);
  }
}

// Control register selected by an interrupt code (1..3), null if invalid.
static rfkit_reg32_t* itControlRegister(USART_TypeDef* usart, uint16_t it) {
  // Bits 7:5 of the code pick the register. A code with 0 or 4..7 there gets null, and the callers
  // then do nothing or report RESET.
  switch ((it >> USART_IT_REG_Pos) & USART_IT_REG_Msk) {
    case 1:
      return &usart->CR1;
    case 2:
      return &usart->CR2;
    case 3:
      return &usart->CR3;
    default:
      return nullptr;
  }
}

void USART_ITConfig(USART_TypeDef* usart, uint16_t it, FunctionalState state) {
  rfkit_reg32_t* cr = itControlRegister(usart, it);
  if (cr == nullptr) {
    return;
  }
  // Bits 4:0 of the code give the enable bit's position in the chosen register.
  const uint32_t enable = 1U << (it & USART_IT_BIT_Msk);
  if (state != DISABLE) {
    *cr |= enable;
  } else {
    *cr &= ~enable;
  }
}

void USART_Cmd(USART_TypeDef* usart, FunctionalState state) {
  if (state != DISABLE) {
    usart->CR1 |= USART_CR1_UE;
  } else {
    usart->CR1 &= ~USART_CR1_UE;
  }
}

ITStatus USART_GetITStatus(USART_TypeDef* usart, uint16_t it) {
  rfkit_reg32_t* cr = itControlRegister(usart, it);
  if (cr == nullptr) {
    return RESET;
  }
  const uint32_t enable = 1U << (it & USART_IT_BIT_Msk);
  // Bits 11:8 of the code give the SR flag. The interrupt counts as pending only when both the
  // enable bit and the flag are set.
  const uint32_t flag = 1U << ((it >> USART_IT_FLAG_Pos) & USART_IT_FLAG_Msk);
  return ((*cr & enable) != 0U && (usart->SR & flag) != 0U) ? SET : RESET;
}

FlagStatus USART_GetFlagStatus(USART_TypeDef* usart, uint16_t flag) {
  return (usart->SR & flag) != 0U ? SET : RESET;
}

void USART_SendData(USART_TypeDef* usart, uint16_t data) {
  // Masked to 9 bits, the widest data field, used when M selects 9-bit words.
  usart->DR = data & USART_DR_Msk;
}

uint16_t USART_ReceiveData(USART_TypeDef* usart) {
  return static_cast<uint16_t>(usart->DR & USART_DR_Msk);
}
