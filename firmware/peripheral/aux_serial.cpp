/*
 * Runs a USART3 console. The USART3 interrupt chain passes byte and idle events to uart3_callback,
 * which hands them to serialFrame_take together with the frame state in uart3Frame and the stored
 * receive callback. Sending polls the transmit-complete flag byte by byte, with a bounded wait.
 */
#include "aux_serial.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "board_wiring.h"
#include "mcu.h"
#include "serial_frame.h"

#define AUX_PRINTF_SIZE 256u
// Polls of the transmit-complete flag before giving up on it (one character
// is 87 us at 115200 baud; this many status reads take far longer).
#define AUX_TX_WAIT_POLLS 100000u

// Touched only by the USART3 interrupt.
static uint8_t USART3_RX_BUF[USART3_REC_LEN];
static uint16_t USART3_RX_STA;
// Holds the receive buffer, its status word, the buffer capacity and the longest deliverable frame
// for serialFrame_take.
static serialFrame_ts uart3Frame = {USART3_RX_BUF, &USART3_RX_STA, sizeof USART3_RX_BUF,
                                    USART3_FRAME_MAX, false};
static volatile UART_CALLBACK uartRxCallBack;
static irqCallback_ts myIrqCallback_uart3;

void auxSerial_init(uint32_t baudrate, UART_CALLBACK cb) {
  myIrqCallback_uart3.thisCb = uart3_callback;
  USART3_callbackRegiste(&myIrqCallback_uart3);

  RCC_APB1PeriphClockCmd(RCC_APB1Periph_USART3, ENABLE);

  GPIO_InitTypeDef pin = {};
  pin.GPIO_Pin = BOARD_UART3_TX_PIN;
  pin.GPIO_Speed = GPIO_Speed_50MHz;
  pin.GPIO_Mode = GPIO_Mode_AF_PP;
  GPIO_Init(BOARD_UART3_TX_PORT, &pin);
  pin.GPIO_Pin = BOARD_UART3_RX_PIN;
  pin.GPIO_Mode = GPIO_Mode_IN_FLOATING;
  GPIO_Init(BOARD_UART3_RX_PORT, &pin);

  NVIC_InitTypeDef nvic = {};
  nvic.NVIC_IRQChannel = USART3_IRQn;
  nvic.NVIC_IRQChannelPreemptionPriority = BOARD_UART3_IRQ_PREEMPTION;
  nvic.NVIC_IRQChannelSubPriority = BOARD_UART3_IRQ_SUB;
  nvic.NVIC_IRQChannelCmd = ENABLE;
  NVIC_Init(&nvic);

  USART_InitTypeDef line = {};
  line.USART_BaudRate = baudrate;
  line.USART_WordLength = USART_WordLength_8b;
  line.USART_StopBits = USART_StopBits_1;
  line.USART_Parity = USART_Parity_No;
  line.USART_HardwareFlowControl = USART_HardwareFlowControl_None;
  line.USART_Mode = USART_Mode_Rx | USART_Mode_Tx;
  USART_Init(USART3, &line);

  USART_ITConfig(USART3, USART_IT_RXNE, ENABLE);
  USART_ITConfig(USART3, USART_IT_IDLE, ENABLE);
  // Stored before USART_Cmd enables the USART, so no receive event arrives before the callback is
  // set.
  uartRxCallBack = cb;
  USART_Cmd(USART3, ENABLE);
}

void uart3_callback(uint8_t status, uint32_t param) {
  serialFrame_take(&uart3Frame, status, param, uartRxCallBack);
}

void auxSerial_sendByte(uint8_t sendByte) {
  for (uint32_t polls = 0; polls < AUX_TX_WAIT_POLLS; polls++) {
    // If the flag never sets, the byte is still written after the polls run out, so a stuck flag
    // slows each byte instead of hanging.
    if (USART_GetFlagStatus(USART3, USART_FLAG_TC) == SET) break;
  }
  USART_SendData(USART3, sendByte);
}

void auxSerial_sendArray(const uint8_t* buffer, uint16_t sendLen) {
  for (uint16_t i = 0; i < sendLen; i++) auxSerial_sendByte(buffer[i]);
}

void auxSerial_printf(uint16_t sendLen, const char* fmt, ...) {
  if (sendLen != 0) {
    // In raw mode fmt is only a byte buffer and may hold NULs or non-text bytes.
    auxSerial_sendArray((const uint8_t*)fmt, sendLen);
    return;
  }
  char text[AUX_PRINTF_SIZE] = {};
  va_list args;
  va_start(args, fmt);
  // Output longer than 255 characters is cut, leaving room for the terminating NUL.
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  // strlen stops at the first NUL, so a formatted %c of 0 ends the text there.
  auxSerial_sendArray((const uint8_t*)text, (uint16_t)strlen(text));
}
