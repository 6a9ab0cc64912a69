// How the PAN312x radio module is wired to the MCU: pins, SPI1 settings and
// the IRQ line. Everything board-specific about the radio lives here.
#pragma once

#include "board_wiring.h"
#include "mcu.h"

// The pins come from the board's wiring table; these are the radio link's
// names for them.
// Chip select, active low, driven by software.
#define BOARD_GPIO_SPI_CSN_PORT BOARD_RADIO_SPI_CSN_PORT
#define BOARD_GPIO_SPI_CSN_PIN BOARD_RADIO_SPI_CSN_PIN
#define BOARD_GPIO_SPI_CLK_PORT BOARD_RADIO_SPI_CLK_PORT
#define BOARD_GPIO_SPI_CLK_PIN BOARD_RADIO_SPI_CLK_PIN
#define BOARD_GPIO_SPI_MISO_PORT BOARD_RADIO_SPI_MISO_PORT
#define BOARD_GPIO_SPI_MISO_PIN BOARD_RADIO_SPI_MISO_PIN
#define BOARD_GPIO_SPI_MOSI_PORT BOARD_RADIO_SPI_MOSI_PORT
#define BOARD_GPIO_SPI_MOSI_PIN BOARD_RADIO_SPI_MOSI_PIN

// Chip reset, low = held in reset.
#define RF_PAN312x_RST_PORT BOARD_RADIO_RST_PORT
#define RF_PAN312x_RST_PIN BOARD_RADIO_RST_PIN
// The chip's GPIO8 interrupt output ("DIO8").
#define RF_PAN312x_IRQ_PORT BOARD_RADIO_IRQ_PORT
#define RF_PAN312x_IRQ_PIN BOARD_RADIO_IRQ_PIN
#define RF_PAN312x_IRQ_PORT_SOURCE BOARD_RADIO_IRQ_PORT_SOURCE
#define RF_PAN312x_IRQ_PIN_SOURCE BOARD_RADIO_IRQ_PIN_SOURCE
#define RF_PAN312x_IRQ_EXTI_LINE BOARD_RADIO_IRQ_EXTI_LINE
#define RF_PAN312x_IRQ_IRQN BOARD_RADIO_IRQ_IRQN
#define RF_PAN312x_IRQ_PREEMPTION BOARD_RADIO_IRQ_PREEMPTION
#define RF_PAN312x_IRQ_SUBPRIORITY BOARD_RADIO_IRQ_SUB

// Module IO lines: inputs only, never read.
#define RF_PAN312x_IO0_PORT BOARD_RADIO_IO0_PORT
#define RF_PAN312x_IO0_PIN BOARD_RADIO_IO0_PIN
#define RF_PAN312x_IO1_PORT BOARD_RADIO_IO1_PORT
#define RF_PAN312x_IO1_PIN BOARD_RADIO_IO1_PIN
#define RF_PAN312x_IO2_PORT BOARD_RADIO_IO2_PORT
#define RF_PAN312x_IO2_PIN BOARD_RADIO_IO2_PIN
#define RF_PAN312x_IO9_PORT BOARD_RADIO_IO9_PORT
#define RF_PAN312x_IO9_PIN BOARD_RADIO_IO9_PIN
#define RF_PAN312x_IO10_PORT BOARD_RADIO_IO10_PORT
#define RF_PAN312x_IO10_PIN BOARD_RADIO_IO10_PIN

#define RF_PORT_PINS_SPEED GPIO_Speed_50MHz

// SPI1: full duplex master, mode 0, MSB first, 72 MHz / 16 = 4.5 MHz.
#define RF_SPI SPI1
#define RF_SPI_RCC_PERIPH RCC_APB2Periph_SPI1
#define RF_SPI_DIRECTION SPI_Direction_2Lines_FullDuplex
#define RF_SPI_MODE SPI_Mode_Master
#define RF_SPI_DATA_SIZE SPI_DataSize_8b
#define RF_SPI_CPOL SPI_CPOL_Low
#define RF_SPI_CPHA SPI_CPHA_1Edge
#define RF_SPI_NSS SPI_NSS_Soft
#define RF_SPI_PRESCALER SPI_BaudRatePrescaler_16
#define RF_SPI_FIRST_BIT SPI_FirstBit_MSB
#define RF_SPI_CRC_POLYNOMIAL 7

// Failed flag polls tolerated per byte before the exchange gives up.
#define RF_SPI_FLAG_POLL_MAX 2000u

// Filler clocked out while reading.
#define RF_SPI_READ_FILLER 0xFFu
#define RF_SPI_REG_READ_FILLER 0x00u

// Index passed to the IRQ hook.
#define RF_PORT_PINS_IRQ_INDEX 1u
