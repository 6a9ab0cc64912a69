// SPI master set-up and data register access.
#include "stm32f103_regs.h"

void SPI_Init(SPI_TypeDef* spi, const SPI_InitTypeDef* init) {
  // A null peripheral or null settings leave every register untouched.
  if (spi == nullptr || init == nullptr) {
    return;
  }
  // The contract constants are CR1 bit patterns; keep SPE and the CRC bits.
  const uint32_t config = static_cast<uint32_t>(init->SPI_Direction) | init->SPI_Mode |
                          init->SPI_DataSize | init->SPI_CPOL | init->SPI_CPHA | init->SPI_NSS |
                          init->SPI_BaudRatePrescaler | init->SPI_FirstBit;
  uint32_t cr1 = spi->CR1;
  cr1 &= ~SPI_CR1_CONFIG_Msk;
  cr1 |= config & SPI_CR1_CONFIG_Msk;
  spi->CR1 = cr1;
  // Clearing I2SMOD puts the peripheral in SPI rather than I2S mode.
  spi->I2SCFGR &= ~SPI_I2SCFGR_I2SMOD;
  // CRCPR is written outright; whether CRC is used still depends on CRCEN, which the CR1 mask
  // above leaves as it was.
  spi->CRCPR = init->SPI_CRCPolynomial;
}

void SPI_Cmd(SPI_TypeDef* spi, FunctionalState state) {
  if (state != DISABLE) {
    spi->CR1 |= SPI_CR1_SPE;
  } else {
    spi->CR1 &= ~SPI_CR1_SPE;
  }
}

FlagStatus SPI_I2S_GetFlagStatus(SPI_TypeDef* spi, uint16_t flag) {
  // SET when any bit of flag is set in SR, so a mask of several flags means "any of these".
  return (spi->SR & flag) != 0U ? SET : RESET;
}

void SPI_I2S_SendData(SPI_TypeDef* spi, uint16_t data) {
  spi->DR = data;
}

uint16_t SPI_I2S_ReceiveData(SPI_TypeDef* spi) {
  return static_cast<uint16_t>(spi->DR & SPI_DR_Msk);
}
