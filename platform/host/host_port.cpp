// Host port of the MCU contract: every library call becomes one call on the
// simulated MCU of this firmware copy.
#include <stdarg.h>
#include <stdio.h>

#include "host_mcu.h"
#include "mcu.h"
#include "mcu_handlers.h"

uint32_t SystemCoreClock = 72000000;

// The image has no vector table of its own on the host; VTOR gets this address.
extern "C" const rfkit_vector_t __Vectors[1] = {nullptr};

// Each peripheral instance holds only its index, which the port functions below pass to the MCU
// model to say which instance is meant: GPIO_Init on rfkit_host_gpio[2] calls gpioInit with port
// 2.
GPIO_TypeDef rfkit_host_gpio[4] = {{0}, {1}, {2}, {3}};
TIM_TypeDef rfkit_host_tim[3] = {{0}, {1}, {2}};
SPI_TypeDef rfkit_host_spi1 = {0};
ADC_TypeDef rfkit_host_adc1 = {0};
// Index 0 is initialized with the USART1 status and data register ids and index 1 with the USART3
// ones; usart() returns this index, so USART_SendData on the second entry writes through
// usartWriteDr(1, ...).
USART_TypeDef rfkit_host_usart[2] = {
    {0, {HOST_REG_USART1_SR}, {HOST_REG_USART1_DR}},
    {1, {HOST_REG_USART3_SR}, {HOST_REG_USART3_DR}},
};
// The SysTick and SCB fields are initialized with HostRegId values, the same ids that
// rfkit_host_reg_read and rfkit_host_reg_write hand to the MCU model.
SysTick_Type rfkit_host_systick = {
    {HOST_REG_SYST_CTRL}, {HOST_REG_SYST_LOAD}, {HOST_REG_SYST_VAL}, {HOST_REG_SYST_CALIB}};
SCB_Type rfkit_host_scb = {{HOST_REG_SCB_VTOR}, {HOST_REG_SCB_AIRCR}};

// Handlers the firmware may not (yet) define resolve to null.
#pragma weak EXTI0_IRQHandler
#pragma weak EXTI1_IRQHandler
#pragma weak TIM1_UP_IRQHandler
#pragma weak TIM2_IRQHandler
#pragma weak TIM3_IRQHandler
#pragma weak USART1_IRQHandler
#pragma weak USART3_IRQHandler

namespace rfkit {
namespace {

// Null until hostSetMcu runs; every port function dereferences it, so the firmware must make no
// library call before rfkit_board_run has set it.
HostMcu* g_mcu = nullptr;

// Zero-initialized, so every IRQ slot not assigned below is null; the assigned handlers are weak,
// so an assigned slot is also null when the firmware does not define that handler.
HostVectors makeVectors() {
  HostVectors v{};
  v.irq[EXTI0_IRQn] = EXTI0_IRQHandler;
  v.irq[EXTI1_IRQn] = EXTI1_IRQHandler;
  v.irq[TIM1_UP_IRQn] = TIM1_UP_IRQHandler;
  v.irq[TIM2_IRQn] = TIM2_IRQHandler;
  v.irq[TIM3_IRQn] = TIM3_IRQHandler;
  v.irq[USART1_IRQn] = USART1_IRQHandler;
  v.irq[USART3_IRQn] = USART3_IRQHandler;
  return v;
}

}  // namespace

HostMcu* hostMcu() {
  return g_mcu;
}
// rfkit_board_run calls this before rfkit_firmware_main, on the thread that then runs the
// firmware.
void hostSetMcu(HostMcu* mcu) {
  g_mcu = mcu;
}
const HostVectors& hostVectors() {
  // A function-local static, built on the first call and returned by reference afterwards;
  // rfkit_board_vectors hands out its address.
  static const HostVectors vectors = makeVectors();
  return vectors;
}

}  // namespace rfkit

using rfkit::g_mcu;

namespace {
int tim(const TIM_TypeDef* t) {
  return t->index;
}
int usart(const USART_TypeDef* u) {
  return u->index;
}
}  // namespace

// Writes the same 72000000 the global starts with, so the value holds whether or not the firmware
// calls SystemInit.
void SystemInit(void) {
  SystemCoreClock = 72000000;
}

uint32_t rfkit_host_reg_read(HostRegId id) {
  return g_mcu->regRead(id);
}
void rfkit_host_reg_write(HostRegId id, uint32_t value) {
  g_mcu->regWrite(id, value);
}

// Interrupt masking is kept by the MCU model, not by the host CPU, so the model decides whether an
// interrupt may run.
void __set_PRIMASK(uint32_t priMask) {
  g_mcu->setPrimask(priMask);
}
uint32_t __get_PRIMASK(void) {
  return g_mcu->getPrimask();
}

// ---- RCC --------------------------------------------------------------------
void RCC_APB2PeriphClockCmd(uint32_t periph, FunctionalState state) {
  // Only ENABLE turns the clock on; any other FunctionalState value is passed on as false.
  g_mcu->rccApb2(periph, state == ENABLE);
}
void RCC_APB1PeriphClockCmd(uint32_t periph, FunctionalState state) {
  g_mcu->rccApb1(periph, state == ENABLE);
}
void RCC_ADCCLKConfig(uint32_t pclk2Div) {
  g_mcu->rccAdcPrescaler(pclk2Div);
}

// ---- GPIO / AFIO --------------------------------------------------------------
void GPIO_Init(GPIO_TypeDef* port, const GPIO_InitTypeDef* init) {
  // Mode and speed are narrowed to uint8_t, so only their low 8 bits reach the model.
  g_mcu->gpioInit(port->index, init->GPIO_Pin, static_cast<uint8_t>(init->GPIO_Mode),
                  static_cast<uint8_t>(init->GPIO_Speed));
}
uint8_t GPIO_ReadInputDataBit(GPIO_TypeDef* port, uint16_t pin) {
  return g_mcu->gpioReadInput(port->index, pin);
}
uint8_t GPIO_ReadOutputDataBit(GPIO_TypeDef* port, uint16_t pin) {
  return g_mcu->gpioReadOutput(port->index, pin);
}
void GPIO_SetBits(GPIO_TypeDef* port, uint16_t pins) {
  g_mcu->gpioWrite(port->index, pins, true);
}
void GPIO_ResetBits(GPIO_TypeDef* port, uint16_t pins) {
  g_mcu->gpioWrite(port->index, pins, false);
}
void GPIO_WriteBit(GPIO_TypeDef* port, uint16_t pins, BitAction value) {
  g_mcu->gpioWrite(port->index, pins, value != Bit_RESET);
}
void GPIO_TwoWireFrame(GPIO_TypeDef* port, uint16_t clockPin, uint16_t dataPin,
                       const uint8_t* bytes, uint8_t count) {
  g_mcu->gpioTwoWireFrame(port->index, clockPin, dataPin, bytes, count);
}
void GPIO_PinRemapConfig(uint32_t remap, FunctionalState state) {
  g_mcu->afioRemap(remap, state == ENABLE);
}
void GPIO_EXTILineConfig(uint8_t portSource, uint8_t pinSource) {
  g_mcu->afioExtiLine(portSource, pinSource);
}

// ---- NVIC / EXTI ----------------------------------------------------------------
void NVIC_PriorityGroupConfig(uint32_t group) {
  g_mcu->nvicPriorityGroup(group);
}
void NVIC_Init(const NVIC_InitTypeDef* init) {
  g_mcu->nvicInit(init->NVIC_IRQChannel, init->NVIC_IRQChannelPreemptionPriority,
                  init->NVIC_IRQChannelSubPriority, init->NVIC_IRQChannelCmd == ENABLE);
}
void EXTI_Init(const EXTI_InitTypeDef* init) {
  g_mcu->extiInit(init->EXTI_Line, static_cast<uint8_t>(init->EXTI_Mode),
                  static_cast<uint8_t>(init->EXTI_Trigger), init->EXTI_LineCmd == ENABLE);
}
ITStatus EXTI_GetITStatus(uint32_t line) {
  return g_mcu->extiPending(line) ? SET : RESET;
}
void EXTI_ClearITPendingBit(uint32_t line) {
  g_mcu->extiClear(line);
}

// ---- TIM ------------------------------------------------------------------------
void TIM_TimeBaseInit(TIM_TypeDef* t, const TIM_TimeBaseInitTypeDef* init) {
  // Only the timer with index 0 passes its repetition counter on; every other timer gets 0
  // whatever its init struct holds.
  g_mcu->timTimeBase(tim(t), init->TIM_Prescaler, init->TIM_Period,
                     tim(t) == 0 ? init->TIM_RepetitionCounter : 0);
}
void TIM_ICInit(TIM_TypeDef* t, const TIM_ICInitTypeDef* init) {
  g_mcu->timInputCapture(tim(t), init->TIM_Channel, init->TIM_ICPolarity, init->TIM_ICSelection,
                         init->TIM_ICPrescaler, init->TIM_ICFilter);
}
void TIM_ITConfig(TIM_TypeDef* t, uint16_t it, FunctionalState state) {
  g_mcu->timIt(tim(t), it, state == ENABLE);
}
void TIM_Cmd(TIM_TypeDef* t, FunctionalState state) {
  g_mcu->timEnable(tim(t), state == ENABLE);
}
ITStatus TIM_GetITStatus(TIM_TypeDef* t, uint16_t it) {
  return g_mcu->timItStatus(tim(t), it) ? SET : RESET;
}
void TIM_ClearITPendingBit(TIM_TypeDef* t, uint16_t it) {
  g_mcu->timClearIt(tim(t), it);
}
uint16_t TIM_GetCapture2(TIM_TypeDef* t) {
  return g_mcu->timCapture(tim(t), 2);
}
uint16_t TIM_GetCapture3(TIM_TypeDef* t) {
  return g_mcu->timCapture(tim(t), 3);
}
uint16_t TIM_GetCapture4(TIM_TypeDef* t) {
  return g_mcu->timCapture(tim(t), 4);
}

// ---- USART ------------------------------------------------------------------------
void USART_Init(USART_TypeDef* u, const USART_InitTypeDef* init) {
  g_mcu->usartInit(usart(u), init->USART_BaudRate, init->USART_Mode);
}
void USART_ITConfig(USART_TypeDef* u, uint16_t it, FunctionalState state) {
  g_mcu->usartIt(usart(u), it, state == ENABLE);
}
void USART_Cmd(USART_TypeDef* u, FunctionalState state) {
  g_mcu->usartEnable(usart(u), state == ENABLE);
}
ITStatus USART_GetITStatus(USART_TypeDef* u, uint16_t it) {
  return g_mcu->usartItStatus(usart(u), it) ? SET : RESET;
}
// The whole status register is read and masked with flag, so a mask of several bits yields SET
// when any one of them is set.
FlagStatus USART_GetFlagStatus(USART_TypeDef* u, uint16_t flag) {
  return (g_mcu->usartReadSr(usart(u)) & flag) ? SET : RESET;
}
void USART_SendData(USART_TypeDef* u, uint16_t data) {
  // Keeps only the 9 bits a data register holds: 0x2AB becomes 0x0AB.
  g_mcu->usartWriteDr(usart(u), static_cast<uint16_t>(data & 0x1FF));
}
uint16_t USART_ReceiveData(USART_TypeDef* u) {
  return g_mcu->usartReadDr(usart(u));
}

// ---- SPI ----------------------------------------------------------------------------
void SPI_Init(SPI_TypeDef*, const SPI_InitTypeDef* init) {
  // The SPI_Init fields are ORed into one 16-bit word, so the model receives every setting as a
  // single value.
  g_mcu->spiInit(static_cast<uint16_t>(init->SPI_Direction | init->SPI_Mode | init->SPI_DataSize |
                                       init->SPI_CPOL | init->SPI_CPHA | init->SPI_NSS |
                                       init->SPI_BaudRatePrescaler | init->SPI_FirstBit));
}
// The SPI_TypeDef argument is ignored here and in each SPI call below, so every call goes to the
// model's one SPI.
void SPI_Cmd(SPI_TypeDef*, FunctionalState state) {
  g_mcu->spiEnable(state == ENABLE);
}
FlagStatus SPI_I2S_GetFlagStatus(SPI_TypeDef*, uint16_t flag) {
  return g_mcu->spiFlag(flag) ? SET : RESET;
}
void SPI_I2S_SendData(SPI_TypeDef*, uint16_t data) {
  g_mcu->spiWriteDr(data);
}
uint16_t SPI_I2S_ReceiveData(SPI_TypeDef*) {
  return g_mcu->spiReadDr();
}

// ---- ADC ----------------------------------------------------------------------------
void ADC_Init(ADC_TypeDef*, const ADC_InitTypeDef* init) {
  // Only the channel count reaches the model; the other ADC_Init fields are dropped.
  g_mcu->adcInit(init->ADC_NbrOfChannel);
}
void ADC_RegularChannelConfig(ADC_TypeDef*, uint8_t channel, uint8_t rank, uint8_t sampleTime) {
  g_mcu->adcChannel(channel, rank, sampleTime);
}
void ADC_Cmd(ADC_TypeDef*, FunctionalState state) {
  g_mcu->adcEnable(state == ENABLE);
}
void ADC_TempSensorVrefintCmd(FunctionalState state) {
  g_mcu->adcVrefint(state == ENABLE);
}
void ADC_ResetCalibration(ADC_TypeDef*) {
  g_mcu->adcResetCalibration();
}
FlagStatus ADC_GetResetCalibrationStatus(ADC_TypeDef*) {
  return g_mcu->adcResetCalibrationBusy() ? SET : RESET;
}
void ADC_StartCalibration(ADC_TypeDef*) {
  g_mcu->adcStartCalibration();
}
FlagStatus ADC_GetCalibrationStatus(ADC_TypeDef*) {
  return g_mcu->adcCalibrationBusy() ? SET : RESET;
}
void ADC_SoftwareStartConvCmd(ADC_TypeDef*, FunctionalState state) {
  // Only ENABLE starts a conversion; DISABLE does nothing.
  if (state == ENABLE) g_mcu->adcStart();
}
FlagStatus ADC_GetFlagStatus(ADC_TypeDef*, uint8_t flag) {
  return g_mcu->adcFlag(flag) ? SET : RESET;
}
uint16_t ADC_GetConversionValue(ADC_TypeDef*) {
  return g_mcu->adcRead();
}

// ---- FLASH ----------------------------------------------------------------------------
void FLASH_Unlock(void) {
  g_mcu->flashUnlock();
}
void FLASH_Lock(void) {
  g_mcu->flashLock();
}
FLASH_Status FLASH_ErasePage(uint32_t pageAddress) {
  // The model's integer result is cast straight to FLASH_Status, so both must use the same
  // numbering.
  return static_cast<FLASH_Status>(g_mcu->flashErasePage(pageAddress));
}
FLASH_Status FLASH_ProgramHalfWord(uint32_t address, uint16_t data) {
  return static_cast<FLASH_Status>(g_mcu->flashProgram(address, data));
}
uint16_t FLASH_ReadHalfWord(uint32_t address) {
  return g_mcu->flashRead(address);
}

// ---- formatted diagnostics -------------------------------------------------------------
// The firmware prints through its own fputc, exactly as the board's C library
// would, so the bytes leave through the simulated USART1 in order.
int rfkit_printf(const char* fmt, ...) {
  // Holds at most 511 characters plus the terminator that vsnprintf always writes.
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // A negative result from vsnprintf is returned at once and nothing is printed.
  if (n < 0) return n;
  // Output longer than the buffer is printed only up to its first 511 bytes, while the full length
  // n is still returned: a 600-character result sends 511 bytes and returns 600.
  const int len = n < static_cast<int>(sizeof buf) ? n : static_cast<int>(sizeof buf) - 1;
  // Each byte is cast to unsigned char before it is passed as an int, so a byte above 0x7F reaches
  // rfkit_fputc as 128..255 and not as a negative value.
  for (int i = 0; i < len; ++i) rfkit_fputc(static_cast<unsigned char>(buf[i]), stdout);
  return n;
}
