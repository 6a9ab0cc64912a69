/*
 * Connects the MCU to the PAN312x radio module. Init clocks SPI1, sets each module line to its
 * direction, leaves the chip deselected and out of reset, then arms the rising-edge interrupt on
 * the IRQ line and stores the hook that EXTI0_IRQHandler calls. Bytes move through a polled
 * full-duplex exchange that the buffer helpers repeat once per byte. The pin helpers wrap single
 * GPIO writes and reads.
 */
#include "rf_port_pins.h"

#include "mcu.h"
#include "mcu_handlers.h"
#include "rf_port_pins_map.h"

// Written once at set-up, read by the IRQ handler.
static RADIO_GPIO_CALLBACK volatile gpioCallback = nullptr;

// Applies one mode to every pin set in the mask, all at RF_PORT_PINS_SPEED.
static void rfPortPins_config(GPIO_TypeDef* port, uint16_t pins, GPIOMode_TypeDef mode) {
  GPIO_InitTypeDef init;
  init.GPIO_Pin = pins;
  init.GPIO_Speed = RF_PORT_PINS_SPEED;
  init.GPIO_Mode = mode;
  GPIO_Init(port, &init);
}

void rfPortPins_init(RADIO_GPIO_CALLBACK cb) {
  RCC_APB2PeriphClockCmd(RF_SPI_RCC_PERIPH, ENABLE);

  const uint16_t spiPins =
      BOARD_GPIO_SPI_CLK_PIN | BOARD_GPIO_SPI_MISO_PIN | BOARD_GPIO_SPI_MOSI_PIN;
  // The three SPI lines go to the peripheral as alternate-function push-pull, while chip select
  // stays a plain output so software frames each transfer.
  rfPortPins_config(BOARD_GPIO_SPI_CLK_PORT, spiPins, GPIO_Mode_AF_PP);
  GPIO_SetBits(BOARD_GPIO_SPI_CLK_PORT, spiPins);

  SPI_InitTypeDef spi;
  spi.SPI_Direction = RF_SPI_DIRECTION;
  spi.SPI_Mode = RF_SPI_MODE;
  spi.SPI_DataSize = RF_SPI_DATA_SIZE;
  spi.SPI_CPOL = RF_SPI_CPOL;
  spi.SPI_CPHA = RF_SPI_CPHA;
  spi.SPI_NSS = RF_SPI_NSS;
  spi.SPI_BaudRatePrescaler = RF_SPI_PRESCALER;
  spi.SPI_FirstBit = RF_SPI_FIRST_BIT;
  spi.SPI_CRCPolynomial = RF_SPI_CRC_POLYNOMIAL;
  SPI_Init(RF_SPI, &spi);
  SPI_Cmd(RF_SPI, ENABLE);

  rfPortPins_config(BOARD_GPIO_SPI_CSN_PORT, BOARD_GPIO_SPI_CSN_PIN, GPIO_Mode_Out_PP);
  rfPortPins_config(RF_PAN312x_IRQ_PORT, RF_PAN312x_IRQ_PIN, GPIO_Mode_IPU);
  rfPortPins_config(RF_PAN312x_RST_PORT, RF_PAN312x_RST_PIN, GPIO_Mode_Out_PP);
  rfPortPins_config(RF_PAN312x_IO0_PORT, RF_PAN312x_IO0_PIN, GPIO_Mode_IPU);
  rfPortPins_config(RF_PAN312x_IO1_PORT, RF_PAN312x_IO1_PIN, GPIO_Mode_IPU);
  rfPortPins_config(RF_PAN312x_IO2_PORT, RF_PAN312x_IO2_PIN, GPIO_Mode_IPU);
  rfPortPins_config(RF_PAN312x_IO9_PORT, RF_PAN312x_IO9_PIN, GPIO_Mode_IPU);
  rfPortPins_config(RF_PAN312x_IO10_PORT, RF_PAN312x_IO10_PIN, GPIO_Mode_IPU);

  // Chip select goes high before reset does, so the chip comes out of reset deselected.
  BOARD_SPI_NSS_H();
  RF_PAN312x_RST_H();

  rfPortPins_irq_init();
  // The hook is stored only after the line is armed, so an edge that comes in between finds no
  // callback and the handler drops it.
  gpioCallback = cb;
}

void rfPortPins_irq_init(void) {
  // Reconfiguring the IRQ pin here lets the line be re-armed without running rfPortPins_init
  // again.
  rfPortPins_config(RF_PAN312x_IRQ_PORT, RF_PAN312x_IRQ_PIN, GPIO_Mode_IPU);
  // A stale pending bit is cleared first so the handler does not run as soon as the NVIC channel
  // is enabled.
  EXTI_ClearITPendingBit(RF_PAN312x_IRQ_EXTI_LINE);

  EXTI_InitTypeDef exti;
  exti.EXTI_Line = RF_PAN312x_IRQ_EXTI_LINE;
  exti.EXTI_Mode = EXTI_Mode_Interrupt;
  exti.EXTI_Trigger = EXTI_Trigger_Rising;
  exti.EXTI_LineCmd = ENABLE;
  EXTI_Init(&exti);
  GPIO_EXTILineConfig(RF_PAN312x_IRQ_PORT_SOURCE, RF_PAN312x_IRQ_PIN_SOURCE);

  NVIC_InitTypeDef nvic;
  nvic.NVIC_IRQChannel = RF_PAN312x_IRQ_IRQN;
  nvic.NVIC_IRQChannelPreemptionPriority = RF_PAN312x_IRQ_PREEMPTION;
  nvic.NVIC_IRQChannelSubPriority = RF_PAN312x_IRQ_SUBPRIORITY;
  nvic.NVIC_IRQChannelCmd = ENABLE;
  NVIC_Init(&nvic);
}

void EXTI0_IRQHandler(void) {
  // Entries where the radio line is not pending are ignored.
  if (EXTI_GetITStatus(RF_PAN312x_IRQ_EXTI_LINE) == RESET) {
    return;
  }
  // The bit is cleared before the callback runs, so a new edge during the callback sets it again
  // and the handler runs once more.
  EXTI_ClearITPendingBit(RF_PAN312x_IRQ_EXTI_LINE);
  // An edge whose pin has already fallen again is dropped.
  RADIO_GPIO_CALLBACK cb = gpioCallback;
  // The volatile hook is read once, so the null test and the call use the same value.
  if (READ_RF_PAN312x_IRQ() != 0 && cb != nullptr) {
    cb(RF_PORT_PINS_IRQ_INDEX);
  }
}

// Waits for one SPI flag; false once RF_SPI_FLAG_POLL_MAX polls have failed
// and the next one fails too.
static bool myRadioSpi_waitFlag(uint16_t flag) {
  // With RF_SPI_FLAG_POLL_MAX at 2000, the loop gives up on the 2001st failed poll, and a uint16_t
  // retry cannot wrap before then.
  uint16_t retry = 0;
  while (SPI_I2S_GetFlagStatus(RF_SPI, flag) == RESET) {
    retry++;
    if (retry > RF_SPI_FLAG_POLL_MAX) {
      return false;
    }
  }
  return true;
}

uint8_t myRadioSpi_rwByte(uint8_t byteToWrite) {
  // A TXE timeout returns 0 without sending, and an RXNE timeout returns 0 after the byte has gone
  // out. In both cases the caller cannot tell the failure from a received zero.
  if (!myRadioSpi_waitFlag(SPI_I2S_FLAG_TXE)) {
    return 0;
  }
  SPI_I2S_SendData(RF_SPI, byteToWrite);
  if (!myRadioSpi_waitFlag(SPI_I2S_FLAG_RXNE)) {
    return 0;
  }
  return (uint8_t)SPI_I2S_ReceiveData(RF_SPI);
}

void myRadioSpi_wBuffer(const uint8_t* pData, uint8_t len) {
  // A len of 0 sends nothing, and one call sends at most 255 bytes. The bytes received in exchange
  // are discarded.
  for (uint8_t i = 0; i < len; i++) {
    (void)myRadioSpi_rwByte(pData[i]);
  }
}

void myRadioSpi_rBuffer(uint8_t* pData, uint8_t len) {
  for (uint8_t i = 0; i < len; i++) {
    // Each read clocks out RF_SPI_READ_FILLER, and a failed exchange stores 0.
    pData[i] = myRadioSpi_rwByte(RF_SPI_READ_FILLER);
  }
}

// Each helper below writes or reads exactly one line. NSS low selects the chip and RST low holds
// it in reset.
void BOARD_SPI_NSS_H(void) {
  GPIO_WriteBit(BOARD_GPIO_SPI_CSN_PORT, BOARD_GPIO_SPI_CSN_PIN, Bit_SET);
}
void BOARD_SPI_NSS_L(void) {
  GPIO_WriteBit(BOARD_GPIO_SPI_CSN_PORT, BOARD_GPIO_SPI_CSN_PIN, Bit_RESET);
}
void BOARD_SPI_SCK_H(void) {
  GPIO_WriteBit(BOARD_GPIO_SPI_CLK_PORT, BOARD_GPIO_SPI_CLK_PIN, Bit_SET);
}
void BOARD_SPI_SCK_L(void) {
  GPIO_WriteBit(BOARD_GPIO_SPI_CLK_PORT, BOARD_GPIO_SPI_CLK_PIN, Bit_RESET);
}
void BOARD_SPI_MISO_H(void) {
  GPIO_WriteBit(BOARD_GPIO_SPI_MISO_PORT, BOARD_GPIO_SPI_MISO_PIN, Bit_SET);
}
void BOARD_SPI_MISO_L(void) {
  GPIO_WriteBit(BOARD_GPIO_SPI_MISO_PORT, BOARD_GPIO_SPI_MISO_PIN, Bit_RESET);
}
void BOARD_SPI_MOSI_H(void) {
  GPIO_WriteBit(BOARD_GPIO_SPI_MOSI_PORT, BOARD_GPIO_SPI_MOSI_PIN, Bit_SET);
}
void BOARD_SPI_MOSI_L(void) {
  GPIO_WriteBit(BOARD_GPIO_SPI_MOSI_PORT, BOARD_GPIO_SPI_MOSI_PIN, Bit_RESET);
}
void RF_PAN312x_RST_H(void) {
  GPIO_WriteBit(RF_PAN312x_RST_PORT, RF_PAN312x_RST_PIN, Bit_SET);
}
void RF_PAN312x_RST_L(void) {
  GPIO_WriteBit(RF_PAN312x_RST_PORT, RF_PAN312x_RST_PIN, Bit_RESET);
}
void RF_PAN312x_IRQ_H(void) {
  GPIO_WriteBit(RF_PAN312x_IRQ_PORT, RF_PAN312x_IRQ_PIN, Bit_SET);
}
void RF_PAN312x_IRQ_L(void) {
  GPIO_WriteBit(RF_PAN312x_IRQ_PORT, RF_PAN312x_IRQ_PIN, Bit_RESET);
}
void RF_PAN312x_IO0_H(void) {
  GPIO_WriteBit(RF_PAN312x_IO0_PORT, RF_PAN312x_IO0_PIN, Bit_SET);
}
void RF_PAN312x_IO0_L(void) {
  GPIO_WriteBit(RF_PAN312x_IO0_PORT, RF_PAN312x_IO0_PIN, Bit_RESET);
}
// The readers return the input bit as 0 or 1.
uint8_t READ_BOARD_SPI_MISO(void) {
  return GPIO_ReadInputDataBit(BOARD_GPIO_SPI_MISO_PORT, BOARD_GPIO_SPI_MISO_PIN);
}
uint8_t READ_RF_PAN312x_IRQ(void) {
  return GPIO_ReadInputDataBit(RF_PAN312x_IRQ_PORT, RF_PAN312x_IRQ_PIN);
}
uint8_t READ_RF_PAN312x_IO0(void) {
  return GPIO_ReadInputDataBit(RF_PAN312x_IO0_PORT, RF_PAN312x_IO0_PIN);
}
