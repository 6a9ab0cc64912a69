#include "uart1.h"

#include <string.h>

#include "board_wiring.h"
#include "irq_chains.h"
#include "mcu.h"

#define UART1_STATUS_IDLE 0u
#define UART1_STATUS_BYTE 1u
#define UART1_STATUS_OVERRUN 2u

// Polls of the transmit-complete flag before giving up on it. One character
// takes 87 us at 115200 baud; this many status reads take far longer.
#define UART1_TX_WAIT_POLLS 100000u

uint8_t USART_RX_BUF[USART_REC_LEN];
uint16_t USART_RX_STA;

static volatile UART_CALLBACK uartCallBack;
static irqCallback_ts myIrqCallback_uart1;
// The burst in progress outgrew the buffer or lost a byte: it is dropped at
// its idle.
static bool rxOverflow;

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

  uartCallBack = cb;
}

void uart1_callback(uint8_t status, uint32_t param) {
  if (status == UART1_STATUS_BYTE) {
    if (rxOverflow) {
      return;
    }
    if (USART_RX_STA >= UART1_FRAME_MAX) {
      rxOverflow = true;
      return;
    }
    USART_RX_BUF[USART_RX_STA] = (uint8_t)(param & 0xFFu);
    USART_RX_STA++;
  } else if (status == UART1_STATUS_OVERRUN) {
    rxOverflow = true;
  } else if (status == UART1_STATUS_IDLE) {
    UART_CALLBACK cb = uartCallBack;
    if (cb != nullptr && !rxOverflow && USART_RX_STA != 0) {
      cb(USART_RX_BUF, USART_RX_STA);
    }
    memset(USART_RX_BUF, 0, sizeof(USART_RX_BUF));
    USART_RX_STA = 0;
    rxOverflow = false;
  }
}

void myUart1_sendByte(uint8_t src) {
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
