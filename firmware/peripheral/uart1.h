// UART1, the link to the PC: frames delimited by line idleness are handed to
// a callback from the receive interrupt; sending is blocking (bounded).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#define USART_REC_LEN 255u
// Longest frame delivered. Longer bursts are dropped whole at the idle that
// ends them, so the client never sees a length or bytes the PC did not send.
#define UART1_FRAME_MAX (USART_REC_LEN - 1u)

typedef void (*UART_CALLBACK)(uint8_t* buf, uint16_t len);

typedef struct {
  bool isValid;  // holds a frame the main loop has not taken yet
  uint8_t packet[USART_REC_LEN];
  uint16_t len;  // valid bytes in packet
} uartPacket_ts;
static_assert(offsetof(uartPacket_ts, packet) == 1, "hand-over layout");
static_assert(offsetof(uartPacket_ts, len) == 256, "hand-over layout");
static_assert(sizeof(uartPacket_ts) == 258, "hand-over layout");

// Frame being received; touched only by the USART1 interrupt.
extern uint8_t USART_RX_BUF[USART_REC_LEN];
extern uint16_t USART_RX_STA;

// Set up USART1 (8N1, no flow control), its pins and interrupt; store cb.
void myUart1_init(uint32_t baudrate, UART_CALLBACK cb);
// Chain callback: status 0 = line idle, 1 = byte received in param, 2 = a
// byte was lost (overrun): the burst in progress is dropped.
void uart1_callback(uint8_t status, uint32_t param);
void myUart1_sendByte(uint8_t src);
void myUart1_sendArray(const uint8_t* src, uint16_t srclen);
// fputc (declared by stdio.h) is defined here: formatted printing goes to UART1.
