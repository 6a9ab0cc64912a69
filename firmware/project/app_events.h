// The application's event numbers: scheduler slots and bits of its pending
// mask. Number 4 is unused.
#pragma once

#include <stdint.h>

enum appEvent_te : uint32_t {
  EVENT_TIME_CYCLE_10ms = 0,
  EVENT_TIME_CYCLE_500ms = 1,
  EVENT_UART3_RECV = 2,
  EVENT_UART_RECV = 3,
  EVENT_RF_CONTINUOUS_TX = 5,
  EVENT_RF_CONTINUOUS_RX = 6,
  EVENT_RF_IDLE = 7,
  EVENT_RF_CONTINUOUS_TX_MD = 8,
  EVENT_TIMEOUT_TO_SAVE_PARAMS = 9,
  EVENT_RF_GET_RX_PACKET = 10,
  EVENT_RF_PACKET_TX = 11,
  EVENT_RF_PACKET_RX = 12,
  EVENT_TIMEOUT_CHECK_RF_PACKET = 13,
  EVENT_RF_RX_ERROR = 14,
  EVENT_RF_SHOW_RX_PACKET = 15,
};

// Periods of the two events armed at start-up, and the tick period.
#define APP_TICK_PERIOD_US 200u
#define APP_KEY_PERIOD_MS 10u
#define APP_SLOW_PERIOD_MS 500u
#define APP_TICKS_PER_MS 5u
#define UART1_BAUDRATE 115200u
// Bytes of a serial frame shown on the packet-receive page.
#define UART_FRAME_SHOWN_BYTES 10u
