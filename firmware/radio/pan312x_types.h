// Types shared by every part of the PAN312x driver.
#pragma once

#include <stdint.h>

// Results of driver operations that move bytes (counts are positive).
typedef enum : int {
  PAN312x_OK = 0,
  PAN312x_ERROR = -1,
  PAN312x_IO_ERROR = -2,
  PAN312x_TIMEOUT = -3,
  PAN312x_CTS_ERROR = -10,
} PAN312xError;

typedef enum : uint8_t { S_DISABLE = 0, S_ENABLE = 1 } SFunctionalState;
typedef enum : uint8_t { S_RESET = 0, S_SET = 1 } SFlagStatus;
