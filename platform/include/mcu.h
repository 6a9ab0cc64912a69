// The MCU contract the firmware is written against: a peripheral-library-style
// API for the STM32F103 (high density). Declared once here, implemented twice:
// platform/stm32f103 (registers) and platform/host (the simulated board).
// Only what the firmware uses is declared. Constant values are the ones the
// register implementation decodes, so both ports agree on them.
#pragma once

#include <stdint.h>

#include "mcu_port.h"  // per port: register blocks, instances, core intrinsics

// ---- common types ---------------------------------------------------------

typedef enum { DISABLE = 0, ENABLE = 1 } FunctionalState;
typedef enum { RESET = 0, SET = 1 } FlagStatus;
typedef FlagStatus ITStatus;
typedef enum { Bit_RESET = 0, Bit_SET = 1 } BitAction;

// System clock in Hz, set by SystemInit (72 MHz on this board).
extern uint32_t SystemCoreClock;

// Clock tree set-up run by the reset handler before main.
void SystemInit(void);

// ---- interrupt numbers ----------------------------------------------------

typedef enum {
  EXTI0_IRQn = 6,
  EXTI1_IRQn = 7,
  TIM1_UP_IRQn = 25,
  TIM2_IRQn = 28,
  TIM3_IRQn = 29,
  USART1_IRQn = 37,
  USART3_IRQn = 39,
} IRQn_Type;

// ---- RCC ------------------------------------------------------------------

#define RCC_APB2Periph_AFIO ((uint32_t)0x00000001)
#define RCC_APB2Periph_GPIOA ((uint32_t)0x00000004)
#define RCC_APB2Periph_GPIOB ((uint32_t)0x00000008)
#define RCC_APB2Periph_GPIOC ((uint32_t)0x00000010)
#define RCC_APB2Periph_GPIOD ((uint32_t)0x00000020)
#define RCC_APB2Periph_ADC1 ((uint32_t)0x00000200)
#define RCC_APB2Periph_TIM1 ((uint32_t)0x00000800)
#define RCC_APB2Periph_SPI1 ((uint32_t)0x00001000)
#define RCC_APB2Periph_USART1 ((uint32_t)0x00004000)

#define RCC_APB1Periph_TIM2 ((uint32_t)0x00000001)
#define RCC_APB1Periph_TIM3 ((uint32_t)0x00000002)
#define RCC_APB1Periph_USART3 ((uint32_t)0x00040000)

// ADC prescaler (RCC_CFGR ADCPRE field, bits 15:14).
#define RCC_PCLK2_Div2 ((uint32_t)0x00000000)
#define RCC_PCLK2_Div4 ((uint32_t)0x00004000)
#define RCC_PCLK2_Div6 ((uint32_t)0x00008000)
#define RCC_PCLK2_Div8 ((uint32_t)0x0000C000)

// Gate the clock of APB2 peripherals (RCC_APB2ENR).
void RCC_APB2PeriphClockCmd(uint32_t periph, FunctionalState state);
// Gate the clock of APB1 peripherals (RCC_APB1ENR).
void RCC_APB1PeriphClockCmd(uint32_t periph, FunctionalState state);
// Select the ADC clock divider from PCLK2.
void RCC_ADCCLKConfig(uint32_t pclk2Div);

// ---- GPIO / AFIO ----------------------------------------------------------

#define GPIO_Pin_0 ((uint16_t)0x0001)
#define GPIO_Pin_1 ((uint16_t)0x0002)
#define GPIO_Pin_2 ((uint16_t)0x0004)
#define GPIO_Pin_3 ((uint16_t)0x0008)
#define GPIO_Pin_4 ((uint16_t)0x0010)
#define GPIO_Pin_5 ((uint16_t)0x0020)
#define GPIO_Pin_6 ((uint16_t)0x0040)
#define GPIO_Pin_7 ((uint16_t)0x0080)
#define GPIO_Pin_8 ((uint16_t)0x0100)
#define GPIO_Pin_9 ((uint16_t)0x0200)
#define GPIO_Pin_10 ((uint16_t)0x0400)
#define GPIO_Pin_11 ((uint16_t)0x0800)
#define GPIO_Pin_12 ((uint16_t)0x1000)
#define GPIO_Pin_13 ((uint16_t)0x2000)
#define GPIO_Pin_14 ((uint16_t)0x4000)
#define GPIO_Pin_15 ((uint16_t)0x8000)
#define GPIO_Pin_All ((uint16_t)0xFFFF)

// Mode codes: bit 4 = output, bits 3:2 = CNF, bits 6:5 select pull-down/up.
typedef enum {
  GPIO_Mode_AIN = 0x00,
  GPIO_Mode_IN_FLOATING = 0x04,
  GPIO_Mode_IPD = 0x28,
  GPIO_Mode_IPU = 0x48,
  GPIO_Mode_Out_OD = 0x14,
  GPIO_Mode_Out_PP = 0x10,
  GPIO_Mode_AF_OD = 0x1C,
  GPIO_Mode_AF_PP = 0x18,
} GPIOMode_TypeDef;

typedef enum {
  GPIO_Speed_10MHz = 1,
  GPIO_Speed_2MHz = 2,
  GPIO_Speed_50MHz = 3,
} GPIOSpeed_TypeDef;

typedef struct {
  uint16_t GPIO_Pin;
  GPIOSpeed_TypeDef GPIO_Speed;
  GPIOMode_TypeDef GPIO_Mode;
} GPIO_InitTypeDef;

// AFIO remap codes: bits 31:30 register select, 21:20 field width, 19:16 shift,
// low 16 bits the field mask.
#define GPIO_PartialRemap2_TIM2 ((uint32_t)0x00180200)
#define GPIO_Remap_SWJ_JTAGDisable ((uint32_t)0x00300200)

#define GPIO_PortSourceGPIOA ((uint8_t)0x00)
#define GPIO_PortSourceGPIOB ((uint8_t)0x01)
#define GPIO_PortSourceGPIOC ((uint8_t)0x02)
#define GPIO_PortSourceGPIOD ((uint8_t)0x03)

#define GPIO_PinSource0 ((uint8_t)0x00)
#define GPIO_PinSource1 ((uint8_t)0x01)

// Configure the pins named in init->GPIO_Pin (CRL/CRH; pull direction via ODR).
void GPIO_Init(GPIO_TypeDef* port, const GPIO_InitTypeDef* init);
// Level of one input pin (IDR).
uint8_t GPIO_ReadInputDataBit(GPIO_TypeDef* port, uint16_t pin);
// Output latch of one pin (ODR).
uint8_t GPIO_ReadOutputDataBit(GPIO_TypeDef* port, uint16_t pin);
// Drive the given pins high (BSRR).
void GPIO_SetBits(GPIO_TypeDef* port, uint16_t pins);
// Drive the given pins low (BRR).
void GPIO_ResetBits(GPIO_TypeDef* port, uint16_t pins);
// Drive the given pins to one level.
void GPIO_WriteBit(GPIO_TypeDef* port, uint16_t pins, BitAction value);
// Apply or undo an AFIO remap (AFIO_MAPR).
void GPIO_PinRemapConfig(uint32_t remap, FunctionalState state);
// Route a port's pin to its EXTI line (AFIO_EXTICRx).
void GPIO_EXTILineConfig(uint8_t portSource, uint8_t pinSource);
// One two-wire write frame: start, bytes MSB first with ack clocks, stop; writes >= 200 ns apart.
void GPIO_TwoWireFrame(GPIO_TypeDef* port, uint16_t clockPin, uint16_t dataPin,
                       const uint8_t* bytes, uint8_t count);

// ---- NVIC / SCB -----------------------------------------------------------

#define NVIC_PriorityGroup_0 ((uint32_t)0x700)
#define NVIC_PriorityGroup_1 ((uint32_t)0x600)
#define NVIC_PriorityGroup_2 ((uint32_t)0x500)
#define NVIC_PriorityGroup_3 ((uint32_t)0x400)
#define NVIC_PriorityGroup_4 ((uint32_t)0x300)

typedef struct {
  uint8_t NVIC_IRQChannel;
  uint8_t NVIC_IRQChannelPreemptionPriority;
  uint8_t NVIC_IRQChannelSubPriority;
  FunctionalState NVIC_IRQChannelCmd;
} NVIC_InitTypeDef;

// Split the 4 priority bits between pre-emption and sub-priority (SCB_AIRCR).
void NVIC_PriorityGroupConfig(uint32_t group);
// Set an interrupt's priority and enable or disable it (NVIC_IPR, ISER, ICER).
void NVIC_Init(const NVIC_InitTypeDef* init);

// ---- EXTI -----------------------------------------------------------------

#define EXTI_Line0 ((uint32_t)0x00001)
#define EXTI_Line1 ((uint32_t)0x00002)

typedef enum { EXTI_Mode_Interrupt = 0x00, EXTI_Mode_Event = 0x04 } EXTIMode_TypeDef;
typedef enum {
  EXTI_Trigger_Rising = 0x08,
  EXTI_Trigger_Falling = 0x0C,
  EXTI_Trigger_Rising_Falling = 0x10
} EXTITrigger_TypeDef;

typedef struct {
  uint32_t EXTI_Line;
  EXTIMode_TypeDef EXTI_Mode;
  EXTITrigger_TypeDef EXTI_Trigger;
  FunctionalState EXTI_LineCmd;
} EXTI_InitTypeDef;

// Configure edge detection and masking of the given lines.
void EXTI_Init(const EXTI_InitTypeDef* init);
// SET when the line is pending and not masked.
ITStatus EXTI_GetITStatus(uint32_t line);
// Clear the line's pending bit (write 1 to EXTI_PR).
void EXTI_ClearITPendingBit(uint32_t line);

// ---- TIM ------------------------------------------------------------------

#define TIM_IT_Update ((uint16_t)0x0001)
#define TIM_IT_CC1 ((uint16_t)0x0002)
#define TIM_IT_CC2 ((uint16_t)0x0004)
#define TIM_IT_CC3 ((uint16_t)0x0008)
#define TIM_IT_CC4 ((uint16_t)0x0010)

#define TIM_CounterMode_Up ((uint16_t)0x0000)
#define TIM_CKD_DIV1 ((uint16_t)0x0000)

#define TIM_Channel_1 ((uint16_t)0x0000)
#define TIM_Channel_2 ((uint16_t)0x0004)
#define TIM_Channel_3 ((uint16_t)0x0008)
#define TIM_Channel_4 ((uint16_t)0x000C)

#define TIM_ICPolarity_Rising ((uint16_t)0x0000)
#define TIM_ICPolarity_Falling ((uint16_t)0x0002)
#define TIM_ICSelection_DirectTI ((uint16_t)0x0001)
#define TIM_ICPSC_DIV1 ((uint16_t)0x0000)

typedef struct {
  uint16_t TIM_Prescaler;
  uint16_t TIM_CounterMode;
  uint16_t TIM_Period;
  uint16_t TIM_ClockDivision;
  uint8_t TIM_RepetitionCounter;
} TIM_TimeBaseInitTypeDef;

typedef struct {
  uint16_t TIM_Channel;
  uint16_t TIM_ICPolarity;
  uint16_t TIM_ICSelection;
  uint16_t TIM_ICPrescaler;
  uint16_t TIM_ICFilter;
} TIM_ICInitTypeDef;

// Program prescaler, counting mode, auto-reload and repetition counter.
void TIM_TimeBaseInit(TIM_TypeDef* tim, const TIM_TimeBaseInitTypeDef* init);
// Configure one input-capture channel.
void TIM_ICInit(TIM_TypeDef* tim, const TIM_ICInitTypeDef* init);
// Enable or disable the given interrupt sources (DIER).
void TIM_ITConfig(TIM_TypeDef* tim, uint16_t it, FunctionalState state);
// Start or stop the counter (CR1.CEN).
void TIM_Cmd(TIM_TypeDef* tim, FunctionalState state);
// SET when the source is both flagged (SR) and enabled (DIER).
ITStatus TIM_GetITStatus(TIM_TypeDef* tim, uint16_t it);
// Clear the source's flag in SR.
void TIM_ClearITPendingBit(TIM_TypeDef* tim, uint16_t it);
// Captured counter values of channels 2..4.
uint16_t TIM_GetCapture2(TIM_TypeDef* tim);
uint16_t TIM_GetCapture3(TIM_TypeDef* tim);
uint16_t TIM_GetCapture4(TIM_TypeDef* tim);

// ---- USART ----------------------------------------------------------------

#define USART_WordLength_8b ((uint16_t)0x0000)
#define USART_StopBits_1 ((uint16_t)0x0000)
#define USART_Parity_No ((uint16_t)0x0000)
#define USART_Mode_Rx ((uint16_t)0x0004)
#define USART_Mode_Tx ((uint16_t)0x0008)
#define USART_HardwareFlowControl_None ((uint16_t)0x0000)

// Interrupt codes: bits 7:5 control register (1..3), bits 4:0 enable bit,
// bits 11:8 the flag's bit in SR.
#define USART_IT_IDLE ((uint16_t)0x0424)
#define USART_IT_RXNE ((uint16_t)0x0525)
#define USART_IT_TC ((uint16_t)0x0626)
#define USART_IT_TXE ((uint16_t)0x0727)

#define USART_FLAG_ORE ((uint16_t)0x0008)  // overrun: a byte came before DR was read
#define USART_FLAG_IDLE ((uint16_t)0x0010)
#define USART_FLAG_RXNE ((uint16_t)0x0020)
#define USART_FLAG_TC ((uint16_t)0x0040)
#define USART_FLAG_TXE ((uint16_t)0x0080)

typedef struct {
  uint32_t USART_BaudRate;
  uint16_t USART_WordLength;
  uint16_t USART_StopBits;
  uint16_t USART_Parity;
  uint16_t USART_Mode;
  uint16_t USART_HardwareFlowControl;
} USART_InitTypeDef;

// Line settings and baud rate divider (BRR from the bus clock).
void USART_Init(USART_TypeDef* usart, const USART_InitTypeDef* init);
// Enable or disable one interrupt source.
void USART_ITConfig(USART_TypeDef* usart, uint16_t it, FunctionalState state);
// Enable or disable the USART (CR1.UE).
void USART_Cmd(USART_TypeDef* usart, FunctionalState state);
// SET when the source is flagged and enabled.
ITStatus USART_GetITStatus(USART_TypeDef* usart, uint16_t it);
// One SR flag.
FlagStatus USART_GetFlagStatus(USART_TypeDef* usart, uint16_t flag);
// Write a character to DR.
void USART_SendData(USART_TypeDef* usart, uint16_t data);
// Read DR (clears RXNE, and IDLE after an SR read).
uint16_t USART_ReceiveData(USART_TypeDef* usart);

// ---- SPI ------------------------------------------------------------------

#define SPI_Direction_2Lines_FullDuplex ((uint16_t)0x0000)
#define SPI_Mode_Master ((uint16_t)0x0104)
#define SPI_DataSize_8b ((uint16_t)0x0000)
#define SPI_CPOL_Low ((uint16_t)0x0000)
#define SPI_CPHA_1Edge ((uint16_t)0x0000)
#define SPI_NSS_Soft ((uint16_t)0x0200)
#define SPI_BaudRatePrescaler_16 ((uint16_t)0x0018)
#define SPI_FirstBit_MSB ((uint16_t)0x0000)

#define SPI_I2S_FLAG_RXNE ((uint16_t)0x0001)
#define SPI_I2S_FLAG_TXE ((uint16_t)0x0002)
#define SPI_I2S_FLAG_BSY ((uint16_t)0x0080)

typedef struct {
  uint16_t SPI_Direction;
  uint16_t SPI_Mode;
  uint16_t SPI_DataSize;
  uint16_t SPI_CPOL;
  uint16_t SPI_CPHA;
  uint16_t SPI_NSS;
  uint16_t SPI_BaudRatePrescaler;
  uint16_t SPI_FirstBit;
  uint16_t SPI_CRCPolynomial;
} SPI_InitTypeDef;

// Program CR1 and the CRC polynomial.
void SPI_Init(SPI_TypeDef* spi, const SPI_InitTypeDef* init);
// Enable or disable the SPI (CR1.SPE).
void SPI_Cmd(SPI_TypeDef* spi, FunctionalState state);
// One SR flag.
FlagStatus SPI_I2S_GetFlagStatus(SPI_TypeDef* spi, uint16_t flag);
// Write DR: starts one exchange on a master.
void SPI_I2S_SendData(SPI_TypeDef* spi, uint16_t data);
// Read DR: the byte clocked in by the last exchange.
uint16_t SPI_I2S_ReceiveData(SPI_TypeDef* spi);

// ---- ADC ------------------------------------------------------------------

#define ADC_Mode_Independent ((uint32_t)0x00000000)
#define ADC_ExternalTrigConv_None ((uint32_t)0x000E0000)
#define ADC_DataAlign_Right ((uint32_t)0x00000000)

#define ADC_Channel_1 ((uint8_t)0x01)
#define ADC_Channel_17 ((uint8_t)0x11)
#define ADC_Channel_Vrefint ((uint8_t)ADC_Channel_17)

#define ADC_SampleTime_55Cycles5 ((uint8_t)0x05)
#define ADC_SampleTime_239Cycles5 ((uint8_t)0x07)

#define ADC_FLAG_EOC ((uint8_t)0x02)

typedef struct {
  uint32_t ADC_Mode;
  FunctionalState ADC_ScanConvMode;
  FunctionalState ADC_ContinuousConvMode;
  uint32_t ADC_ExternalTrigConv;
  uint32_t ADC_DataAlign;
  uint8_t ADC_NbrOfChannel;
} ADC_InitTypeDef;

// Program CR1/CR2 and the regular sequence length.
void ADC_Init(ADC_TypeDef* adc, const ADC_InitTypeDef* init);
// Place a channel at a rank of the regular sequence with its sample time.
void ADC_RegularChannelConfig(ADC_TypeDef* adc, uint8_t channel, uint8_t rank, uint8_t sampleTime);
// Power the ADC (CR2.ADON).
void ADC_Cmd(ADC_TypeDef* adc, FunctionalState state);
// Power the temperature sensor and VREFINT (CR2.TSVREFE).
void ADC_TempSensorVrefintCmd(FunctionalState state);
void ADC_ResetCalibration(ADC_TypeDef* adc);
FlagStatus ADC_GetResetCalibrationStatus(ADC_TypeDef* adc);
void ADC_StartCalibration(ADC_TypeDef* adc);
FlagStatus ADC_GetCalibrationStatus(ADC_TypeDef* adc);
// Start a regular conversion by software (CR2.SWSTART with EXTTRIG).
void ADC_SoftwareStartConvCmd(ADC_TypeDef* adc, FunctionalState state);
FlagStatus ADC_GetFlagStatus(ADC_TypeDef* adc, uint8_t flag);
// The last regular result (reading it clears EOC).
uint16_t ADC_GetConversionValue(ADC_TypeDef* adc);

// ---- FLASH ----------------------------------------------------------------

typedef enum {
  FLASH_BUSY = 1,
  FLASH_ERROR_PG,
  FLASH_ERROR_WRP,
  FLASH_COMPLETE,
  FLASH_TIMEOUT
} FLASH_Status;

// Unlock the program/erase controller with the key sequence.
void FLASH_Unlock(void);
// Lock it again (CR.LOCK).
void FLASH_Lock(void);
// Erase the 2 KB page that holds pageAddress; waits (bounded) for completion.
FLASH_Status FLASH_ErasePage(uint32_t pageAddress);
// Program one half-word; waits (bounded) for completion.
FLASH_Status FLASH_ProgramHalfWord(uint32_t address, uint16_t data);
// Plain 16-bit read of flash memory.
uint16_t FLASH_ReadHalfWord(uint32_t address);
