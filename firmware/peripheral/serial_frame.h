// Frames of a serial port: the bytes between two idles of the line, as its
// interrupt chain hands them on. Both serial ports assemble theirs here.
#pragma once

#include <stdint.h>
#include <string.h>

#include "irq_chains.h"
#include "uart1.h"

typedef struct {
  uint8_t* buf;   // the port's receive buffer, bufSize bytes
  uint16_t* len;  // bytes of the frame so far
  uint16_t bufSize;
  uint16_t max;  // longest frame handed on
  // The burst in progress outgrew the buffer or lost a byte: it is dropped
  // whole at its idle (starting over would hand on its tail as a frame).
  bool dropping;
} serialFrame_ts;

// One status of the port's chain; at the idle a complete frame goes to `cb`.
static inline void serialFrame_take(serialFrame_ts* f, uint8_t status, uint32_t param,
                                    UART_CALLBACK cb) {
  if (status == IRQ_STATUS_USART_BYTE) {
    if (f->dropping) return;
    if (*f->len >= f->max) {
      f->dropping = true;
      return;
    }
    f->buf[(*f->len)++] = (uint8_t)(param & 0xFFu);
  } else if (status == IRQ_STATUS_USART_OVERRUN) {
    f->dropping = true;
  } else if (status == IRQ_STATUS_USART_IDLE) {
    if (cb != nullptr && !f->dropping && *f->len != 0) cb(f->buf, *f->len);
    memset(f->buf, 0, f->bufSize);
    *f->len = 0;
    f->dropping = false;
  }
}
