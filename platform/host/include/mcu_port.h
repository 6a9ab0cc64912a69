// Host port of the MCU contract: the peripheral instances are handles into the
// simulated MCU, and the few registers the firmware touches directly are
// proxies whose reads and writes go to the model.
#pragma once

#include <stdint.h>

// A register the firmware reads or writes directly. Each access is one call
// into the simulated MCU, so it costs board time and can let an interrupt in.
enum HostRegId : uint16_t {
  HOST_REG_SYST_CTRL,
  HOST_REG_SYST_LOAD,
  HOST_REG_SYST_VAL,
  HOST_REG_SYST_CALIB,
  HOST_REG_SCB_VTOR,
  HOST_REG_SCB_AIRCR,
  HOST_REG_USART1_SR,
  HOST_REG_USART1_DR,
  HOST_REG_USART3_SR,
  HOST_REG_USART3_DR,
  HOST_REG_NONE,
};

uint32_t rfkit_host_reg_read(HostRegId id);
void rfkit_host_reg_write(HostRegId id, uint32_t value);

struct HostReg {
  HostRegId id;
  operator uint32_t() const { return rfkit_host_reg_read(id); }
  HostReg& operator=(uint32_t v) {
    rfkit_host_reg_write(id, v);
    return *this;
  }
  HostReg& operator|=(uint32_t v) {
    rfkit_host_reg_write(id, rfkit_host_reg_read(id) | v);
    return *this;
  }
  HostReg& operator&=(uint32_t v) {
    rfkit_host_reg_write(id, rfkit_host_reg_read(id) & v);
    return *this;
  }
};

typedef struct {
  HostReg CTRL;
  HostReg LOAD;
  HostReg VAL;
  HostReg CALIB;
} SysTick_Type;

typedef struct {
  HostReg VTOR;
  HostReg AIRCR;
} SCB_Type;

// Peripheral handles: the index tells the host implementation which one.
typedef struct {
  uint8_t index;
} GPIO_TypeDef;
typedef struct {
  uint8_t index;
} TIM_TypeDef;
typedef struct {
  uint8_t index;
} SPI_TypeDef;
typedef struct {
  uint8_t index;
} ADC_TypeDef;
typedef struct {
  uint8_t index;
  HostReg SR;
  HostReg DR;
} USART_TypeDef;

extern GPIO_TypeDef rfkit_host_gpio[4];
extern TIM_TypeDef rfkit_host_tim[3];
extern SPI_TypeDef rfkit_host_spi1;
extern ADC_TypeDef rfkit_host_adc1;
extern USART_TypeDef rfkit_host_usart[2];
extern SysTick_Type rfkit_host_systick;
extern SCB_Type rfkit_host_scb;

#define GPIOA (&rfkit_host_gpio[0])
#define GPIOB (&rfkit_host_gpio[1])
#define GPIOC (&rfkit_host_gpio[2])
#define GPIOD (&rfkit_host_gpio[3])
#define TIM1 (&rfkit_host_tim[0])
#define TIM2 (&rfkit_host_tim[1])
#define TIM3 (&rfkit_host_tim[2])
#define SPI1 (&rfkit_host_spi1)
#define ADC1 (&rfkit_host_adc1)
#define USART1 (&rfkit_host_usart[0])
#define USART3 (&rfkit_host_usart[1])
#define SysTick (&rfkit_host_systick)
#define SCB (&rfkit_host_scb)

// SysTick control bits.
#define SysTick_CTRL_ENABLE_Msk (1UL << 0)
#define SysTick_CTRL_TICKINT_Msk (1UL << 1)
#define SysTick_CTRL_CLKSOURCE_Msk (1UL << 2)
#define SysTick_CTRL_COUNTFLAG_Msk (1UL << 16)

// Core interrupt mask (PRIMASK).
void __set_PRIMASK(uint32_t priMask);
uint32_t __get_PRIMASK(void);
static inline void __disable_irq(void) {
  __set_PRIMASK(1);
}
static inline void __enable_irq(void) {
  __set_PRIMASK(0);
}
