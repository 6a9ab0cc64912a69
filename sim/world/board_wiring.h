// The board's wiring, in one table: which MCU pin each part's signal sits on.
// The Board connects every model from here; no model knows its own pins.
#pragma once

#include <array>

#include "sim/mcu/device.h"

namespace rfkit::sim {

struct BoardWiring {
  // What a user sees and does.
  PinId led1{PA, 3};
  PinId led2{PC, 3};
  PinId buzzer{PA, 12};
  int senseChannel = 1;  // ADC channel 1 on PA1
  // Keys in the order of Key: up, left, down, right, ok (low when pressed).
  std::array<PinId, 5> keys{{{PA, 0}, {PB, 14}, {PB, 15}, {PC, 6}, {PC, 7}}};
  // The transceiver on SPI1: its chip select, reset, IRQ output and the two
  // module IO lines that carry data and clock in direct receive.
  PinId radioCsn{PA, 4};
  PinId radioReset{PC, 5};
  PinId radioIrq{PB, 0};
  PinId radioGpio0{PB, 10};
  PinId radioGpio2{PB, 12};
  // The LCD: its two-wire bus and its control lines.
  PinId lcdControl{PB, 4};
  PinId lcdReset{PB, 5};
  PinId lcdClock{PB, 6};
  PinId lcdData{PB, 7};
  // Lines with a pull-up resistor on the board: the LCD's reset stays
  // released until the firmware drives it.
  std::array<PinId, 1> pullUps{{{PB, 5}}};
};

inline constexpr BoardWiring kBoardWiring{};

}  // namespace rfkit::sim
