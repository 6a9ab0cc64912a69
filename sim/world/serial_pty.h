// A board's UART1 (or UART3) on a pseudo-terminal: any serial terminal opens
// the slave side at 115200 8N1 and talks to the simulated board.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/world/board.h"

namespace rfkit::sim {

class SerialPty {
 public:
  // `usart` 0: UART1; 1: UART3 (the uart3 image's second bridge).
  explicit SerialPty(Board& board, int usart = 0);
  ~SerialPty();
  SerialPty(const SerialPty&) = delete;
  SerialPty& operator=(const SerialPty&) = delete;

  // The slave device a terminal program opens (e.g. /dev/pts/7).
  const std::string& path() const { return path_; }
  // Hand what the terminal typed since the last call to the board's UART,
  // as one burst; returns the number of bytes.
  std::size_t pump();

 private:
  Board& board_;
  int usart_;
  int master_ = -1;
  std::string path_;
};

}  // namespace rfkit::sim
