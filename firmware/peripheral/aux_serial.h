// Auxiliary serial console on USART3 (PB10 TX, PB11 RX): frames delimited by
// line idleness go to a callback from the receive interrupt, as on UART1.
// Not started by the image; PB10 is also the remapped TIM2 channel 3 input,
// so this console and that capture channel are alternatives.
#pragma once

#include <stdint.h>

#include "uart1.h"

#define USART3_REC_LEN 255u
// Longest frame delivered; a longer burst is dropped whole at its idle.
#define USART3_FRAME_MAX (USART3_REC_LEN - 1u)

// Set up USART3 (8N1, no flow control), its pins and interrupt; store cb.
void auxSerial_init(uint32_t baudrate, UART_CALLBACK cb);
// Chain entry of the USART3 interrupt: status 1 = byte in param, 0 = idle.
void uart3_callback(uint8_t status, uint32_t param);
void auxSerial_sendByte(uint8_t sendByte);
void auxSerial_sendArray(const uint8_t* buffer, uint16_t sendLen);
// sendLen > 0: send sendLen raw bytes starting at fmt (no formatting);
// 0: format (at most 255 characters) and send the text.
void auxSerial_printf(uint16_t sendLen, const char* fmt, ...)
    __attribute__((__format__(__printf__, 2, 3)));
