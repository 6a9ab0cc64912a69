// Serial bytes into a board's bridge UARTs, in chunks with any gap between
// them. Every frame the board then puts on the air must be bytes of one
// UART's stream exactly as sent, starting where a chunk of it started:
// frames may merge or be cut to the longest packet, never change or mix
// the two UARTs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/harness/fuzz_board.h"

namespace rfkit::fuzz {

enum class SerialPorts {
  Uart1,          // every chunk into UART1
  Uart3AndUart1,  // into UART3, or UART1 where the chunk says so
};

// Input per chunk: gap code (squared, in us), length (low byte), a flags
// byte (bit 0: +256 bytes; bit 1: UART1 when both are fed), the bytes.
void feedSerialFrames(World& world, Board& board, const std::uint8_t* data, std::size_t size,
                      SerialPorts ports);

}  // namespace rfkit::fuzz
