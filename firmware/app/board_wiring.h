// How the evaluation board is wired: every MCU pin the firmware uses and
// every interrupt's priority, in one place. A module takes its pins and its
// interrupt level from here, never from numbers of its own; a board that is
// wired differently overrides the names before this header is read.
#pragma once

#include "mcu.h"

// ---- interrupt priorities (NVIC priority group 2: 2 bits preemption, 2 sub) ----
// The tick outranks everything; the radio's IRQ line comes next; the serial
// lines are lowest. Equal preemption levels never interrupt each other.
#ifndef BOARD_NVIC_PRIORITY_GROUP
#define BOARD_NVIC_PRIORITY_GROUP NVIC_PriorityGroup_2
#endif
#ifndef BOARD_TIM1_IRQ_PREEMPTION
#define BOARD_TIM1_IRQ_PREEMPTION 0u
#define BOARD_TIM1_IRQ_SUB 0u
#endif
#ifndef BOARD_CAPTURE_IRQ_PREEMPTION  // TIM2 and TIM3 input capture
#define BOARD_CAPTURE_IRQ_PREEMPTION 0u
#define BOARD_CAPTURE_IRQ_SUB 1u
#endif
#ifndef BOARD_RADIO_IRQ_PREEMPTION  // EXTI line of the chip's IRQ output
#define BOARD_RADIO_IRQ_PREEMPTION 1u
#define BOARD_RADIO_IRQ_SUB 0u
#endif
#ifndef BOARD_UART1_IRQ_PREEMPTION
#define BOARD_UART1_IRQ_PREEMPTION 3u
#define BOARD_UART1_IRQ_SUB 3u
#endif
#ifndef BOARD_UART3_IRQ_PREEMPTION
#define BOARD_UART3_IRQ_PREEMPTION 3u
#define BOARD_UART3_IRQ_SUB 3u
#endif

// ---- LCD: bit-banged two-wire bus and its reset (port B) ----
// PB4 is a JTAG pin after reset: usable once the JTAG-disable remap is set.
#ifndef BOARD_LCD_PORT
#define BOARD_LCD_PORT GPIOB
#define BOARD_LCD_PIN_CONTROL GPIO_Pin_4  // driven high at start, never changed
#define BOARD_LCD_PIN_RESET GPIO_Pin_5    // active low
#define BOARD_LCD_PIN_CLOCK GPIO_Pin_6
#define BOARD_LCD_PIN_DATA GPIO_Pin_7
#endif

// ---- keys (pressed reads low), in scan order KEY1..KEY5 ----
#ifndef BOARD_KEY1_PORT
#define BOARD_KEY1_PORT GPIOA  // up
#define BOARD_KEY1_PIN GPIO_Pin_0
#define BOARD_KEY2_PORT GPIOB  // left
#define BOARD_KEY2_PIN GPIO_Pin_14
#define BOARD_KEY3_PORT GPIOB  // down
#define BOARD_KEY3_PIN GPIO_Pin_15
#define BOARD_KEY4_PORT GPIOC  // right
#define BOARD_KEY4_PIN GPIO_Pin_6
#define BOARD_KEY5_PORT GPIOC  // OK
#define BOARD_KEY5_PIN GPIO_Pin_7
#endif

// ---- LEDs (lit when driven low) and buzzer (idles low) ----
#ifndef BOARD_LED1_PORT
#define BOARD_LED1_PORT GPIOA
#define BOARD_LED1_PIN GPIO_Pin_3
#define BOARD_LED2_PORT GPIOC
#define BOARD_LED2_PIN GPIO_Pin_3
#endif
#ifndef BOARD_BEEP_PORT
#define BOARD_BEEP_PORT GPIOA
#define BOARD_BEEP_PIN GPIO_Pin_12
#endif

// ---- serial lines ----
#ifndef BOARD_UART1_TX_PORT
#define BOARD_UART1_TX_PORT GPIOA
#define BOARD_UART1_TX_PIN GPIO_Pin_9
#define BOARD_UART1_RX_PORT GPIOA
#define BOARD_UART1_RX_PIN GPIO_Pin_10
#endif
// UART3 TX is PB10, also the capture input below: an image uses one of them.
#ifndef BOARD_UART3_TX_PORT
#define BOARD_UART3_TX_PORT GPIOB
#define BOARD_UART3_TX_PIN GPIO_Pin_10
#define BOARD_UART3_RX_PORT GPIOB
#define BOARD_UART3_RX_PIN GPIO_Pin_11
#endif

// ---- module current sense: PA1 on ADC1 channel 1 ----
#ifndef BOARD_CURRENT_SENSE_PORT
#define BOARD_CURRENT_SENSE_PORT GPIOA
#define BOARD_CURRENT_SENSE_PIN GPIO_Pin_1
#define BOARD_CURRENT_SENSE_CHANNEL ADC_Channel_1
#endif

// ---- input capture: the chip's demodulated data on PB10 (TIM2 CH3 remapped) ----
#ifndef BOARD_CAPTURE_PORT
#define BOARD_CAPTURE_PORT GPIOB
#define BOARD_CAPTURE_PIN GPIO_Pin_10
#define BOARD_CAPTURE_REMAP GPIO_PartialRemap2_TIM2
#endif

// ---- PAN312x radio module on SPI1 ----
#ifndef BOARD_RADIO_SPI_CSN_PORT
#define BOARD_RADIO_SPI_CSN_PORT GPIOA  // chip select, active low, by software
#define BOARD_RADIO_SPI_CSN_PIN GPIO_Pin_4
#define BOARD_RADIO_SPI_CLK_PORT GPIOA
#define BOARD_RADIO_SPI_CLK_PIN GPIO_Pin_5
#define BOARD_RADIO_SPI_MISO_PORT GPIOA
#define BOARD_RADIO_SPI_MISO_PIN GPIO_Pin_6
#define BOARD_RADIO_SPI_MOSI_PORT GPIOA
#define BOARD_RADIO_SPI_MOSI_PIN GPIO_Pin_7
#endif
#ifndef BOARD_RADIO_RST_PORT
#define BOARD_RADIO_RST_PORT GPIOC  // low = chip held in reset
#define BOARD_RADIO_RST_PIN GPIO_Pin_5
#endif
// The chip's GPIO8 interrupt output ("DIO8") on PB0, EXTI line 0.
#ifndef BOARD_RADIO_IRQ_PORT
#define BOARD_RADIO_IRQ_PORT GPIOB
#define BOARD_RADIO_IRQ_PIN GPIO_Pin_0
#define BOARD_RADIO_IRQ_PORT_SOURCE GPIO_PortSourceGPIOB
#define BOARD_RADIO_IRQ_PIN_SOURCE GPIO_PinSource0
#define BOARD_RADIO_IRQ_EXTI_LINE EXTI_Line0
#define BOARD_RADIO_IRQ_IRQN EXTI0_IRQn
#endif
// Module IO lines: IO0 PB10, IO1 PB11, IO2 PB12, IO9 PB1, IO10 PA2.
#ifndef BOARD_RADIO_IO0_PORT
#define BOARD_RADIO_IO0_PORT GPIOB
#define BOARD_RADIO_IO0_PIN GPIO_Pin_10
#define BOARD_RADIO_IO1_PORT GPIOB
#define BOARD_RADIO_IO1_PIN GPIO_Pin_11
#define BOARD_RADIO_IO2_PORT GPIOB
#define BOARD_RADIO_IO2_PIN GPIO_Pin_12
#define BOARD_RADIO_IO9_PORT GPIOB
#define BOARD_RADIO_IO9_PIN GPIO_Pin_1
#define BOARD_RADIO_IO10_PORT GPIOA
#define BOARD_RADIO_IO10_PIN GPIO_Pin_2
#endif
