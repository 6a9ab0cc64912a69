// Board radio link: SPI1 byte exchange, the module's control and status
// lines, and the handler of its IRQ line (EXTI line 0).
#pragma once

#include <stdint.h>

typedef void (*RADIO_GPIO_CALLBACK)(uint8_t index);

// Set up SPI1, every module pin and the IRQ line; chip deselected and out of
// reset; cb is called from the IRQ handler while the IRQ pin is high.
void rfPortPins_init(RADIO_GPIO_CALLBACK cb);
void rfPortPins_irq_init(void);

// One full-duplex byte; 0 when a flag never comes.
uint8_t myRadioSpi_rwByte(uint8_t byteToWrite);
void myRadioSpi_wBuffer(const uint8_t* pData, uint8_t len);
void myRadioSpi_rBuffer(uint8_t* pData, uint8_t len);

#define SpiReadWrite(p) myRadioSpi_rwByte(p)
#define SpiWriteData(p1, p2) myRadioSpi_wBuffer((p2), (p1))
#define SpiReadData(p1, p2) myRadioSpi_rBuffer((p2), (p1))

void BOARD_SPI_NSS_H(void);
void BOARD_SPI_NSS_L(void);
void BOARD_SPI_SCK_H(void);
void BOARD_SPI_SCK_L(void);
void BOARD_SPI_MISO_H(void);
void BOARD_SPI_MISO_L(void);
void BOARD_SPI_MOSI_H(void);
void BOARD_SPI_MOSI_L(void);
void RF_PAN312x_RST_H(void);
void RF_PAN312x_RST_L(void);
void RF_PAN312x_IRQ_H(void);
void RF_PAN312x_IRQ_L(void);
void RF_PAN312x_IO0_H(void);
void RF_PAN312x_IO0_L(void);
uint8_t READ_BOARD_SPI_MISO(void);
uint8_t READ_RF_PAN312x_IRQ(void);
uint8_t READ_RF_PAN312x_IO0(void);
