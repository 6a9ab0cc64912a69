// How the PAN312x radio module is wired to the MCU: pins, SPI1 settings and
// the IRQ line. Everything board-specific about the radio lives here.
#pragma once

#include "mcu.h"

// Chip select, active low, driven by software.
#define BOARD_GPIO_SPI_CSN_PORT GPIOA
#define BOARD_GPIO_SPI_CSN_PIN GPIO_Pin_4
#define BOARD_GPIO_SPI_CLK_PORT GPIOA
#define BOARD_GPIO_SPI_CLK_PIN GPIO_Pin_5
#define BOARD_GPIO_SPI_MISO_PORT GPIOA
#define BOARD_GPIO_SPI_MISO_PIN GPIO_Pin_6
#define BOARD_GPIO_SPI_MOSI_PORT GPIOA
#define BOARD_GPIO_SPI_MOSI_PIN GPIO_Pin_7

// Chip reset, low = held in reset.
#define RF_PAN312x_RST_PORT GPIOC
#define RF_PAN312x_RST_PIN GPIO_Pin_5
// The chip's GPIO8 interrupt output ("DIO8").
#define RF_PAN312x_IRQ_PORT GPIOB
#define RF_PAN312x_IRQ_PIN GPIO_Pin_0
#define RF_PAN312x_IRQ_PORT_SOURCE GPIO_PortSourceGPIOB
#define RF_PAN312x_IRQ_PIN_SOURCE GPIO_PinSource0
#define RF_PAN312x_IRQ_EXTI_LINE EXTI_Line0
#define RF_PAN312x_IRQ_IRQN EXTI0_IRQn
#define RF_PAN312x_IRQ_PREEMPTION 1
#define RF_PAN312x_IRQ_SUBPRIORITY 0

// Module IO lines: inputs only, never read.
#define RF_PAN312x_IO0_PORT GPIOB
#define RF_PAN312x_IO0_PIN GPIO_Pin_10
#define RF_PAN312x_IO1_PORT GPIOB
#define RF_PAN312x_IO1_PIN GPIO_Pin_11
#define RF_PAN312x_IO2_PORT GPIOB
#define RF_PAN312x_IO2_PIN GPIO_Pin_12
#define RF_PAN312x_IO9_PORT GPIOB
#define RF_PAN312x_IO9_PIN GPIO_Pin_1
#define RF_PAN312x_IO10_PORT GPIOA
#define RF_PAN312x_IO10_PIN GPIO_Pin_2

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
