/*
 * Drives USART1. Init sets up its pins, its interrupt and an 8N1 line with receive and idle
 * interrupts, and puts uart1_callback on the USART1 chain. That callback passes each status to
 * serialFrame_take, which builds frames in USART_RX_BUF and USART_RX_STA and hands whole ones to
 * the stored callback. Sending a byte, an array or formatted print through fputc waits a bounded
 * time for transmit-complete before writing each byte.
 */
#include "uart1.h"

#include <string.h>

#include "board_wiring.h"
#include "mcu.h"
#include "serial_frame.h"

// Polls of the transmit-complete flag before giving up on it. One character
// takes 87 us at 115200 baud; this many status reads take far longer.
#define UART1_TX_WAIT_POLLS 100000u

uint8_t USART_RX_BUF[USART_REC_LEN];
uint16_t USART_RX_STA;

static volatile UART_CALLBACK uartCallBack;
static irqCallback_ts myIrqCallback_uart1;
// The buffer holds 255 bytes but frames stop at 254, so a longer burst is marked dropping and
// never handed on.
static serialFrame_ts uart1Frame = {USART_RX_BUF, &USART_RX_STA, sizeof USART_RX_BUF,
                                    UART1_FRAME_MAX, false};

void myUart1_init(uint32_t baudrate, UART_CALLBACK cb) {
  myIrqCallback_uart1.thisCb = uart1_callback;
  USART1_callbackRegiste(&myIrqCallback_uart1);

  RCC_APB2PeriphClockCmd(RCC_APB2Periph_USART1, ENABLE);

  GPIO_InitTypeDef pin = {};
  pin.GPIO_Pin = BOARD_UART1_TX_PIN;
  pin.GPIO_Speed = GPIO_Speed_50MHz;
  pin.GPIO_Mode = GPIO_Mode_AF_PP;
  GPIO_Init(BOARD_UART1_TX_PORT, &pin);
  pin.GPIO_Pin = BOARD_UART1_RX_PIN;
  pin.GPIO_Mode = GPIO_Mode_IN_FLOATING;
  GPIO_Init(BOARD_UART1_RX_PORT, &pin);

  NVIC_InitTypeDef nvic = {};
  nvic.NVIC_IRQChannel = USART1_IRQn;
  nvic.NVIC_IRQChannelPreemptionPriority = BOARD_UART1_IRQ_PREEMPTION;
  nvic.NVIC_IRQChannelSubPriority = BOARD_UART1_IRQ_SUB;
  nvic.NVIC_IRQChannelCmd = ENABLE;
  NVIC_Init(&nvic);

  USART_InitTypeDef line = {};
  line.USART_BaudRate = baudrate;
  line.USART_WordLength = USART_WordLength_8b;
  line.USART_StopBits = USART_StopBits_1;
  line.USART_Parity = USART_Parity_No;
  line.USART_Mode = USART_Mode_Rx | USART_Mode_Tx;
  line.USART_HardwareFlowControl = USART_HardwareFlowControl_None;
  USART_Init(USART1, &line);

  USART_ITConfig(USART1, USART_IT_RXNE, ENABLE);
  USART_ITConfig(USART1, USART_IT_IDLE, ENABLE);
  USART_Cmd(USART1, ENABLE);

  // The callback is stored last, and uartCallBack starts out null, so a frame completed before
  // this store is discarded.
  uartCallBack = cb;
}

void uart1_callback(uint8_t status, uint32_t param) {
  serialFrame_take(&uart1Frame, status, param, uartCallBack);
}

void myUart1_sendByte(uint8_t src) {
  // If the polls run out, the loop just ends and the byte is written anyway.
  for (uint32_t polls = 0; polls < UART1_TX_WAIT_POLLS; polls++) {
    if (USART_GetFlagStatus(USART1, USART_FLAG_TC) == SET) {
      break;
    }
  }
  USART_SendData(USART1, src);
}

void myUart1_sendArray(const uint8_t* src, uint16_t srclen) {
  for (uint16_t i = 0; i < srclen; i++) {
    myUart1_sendByte(src[i]);
  }
}

int fputc(int ch, FILE* f) {
  (void)f;
  for (uint32_t polls = 0; polls < UART1_TX_WAIT_POLLS; polls++) {
    if ((USART1->SR & USART_FLAG_TC) != 0) {
      break;
    }
  }
  USART1->DR = (uint8_t)ch;
  return ch;
}
