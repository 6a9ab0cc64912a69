/*
 * Bridges one board UART to a pseudo-terminal. Bytes the board sends go straight to the master
 * side through a tap. Bytes a terminal types are gathered by pump, which the caller must run, and
 * handed to the board in one burst. The destructor detaches the tap before closing the descriptor.
 */
#include "sim/world/serial_pty.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace rfkit::sim {

SerialPty::SerialPty(Board& board, int usart) : board_(board), usart_(usart) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  // If a later step fails, the master is closed before throwing so the descriptor does not leak.
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    if (master_ >= 0) close(master_);
    throw std::runtime_error("cannot open a pseudo-terminal");
  }
  path_ = ptsname(master_);
  // A raw line: the bytes pass unchanged in both directions.
  termios t{};
  if (tcgetattr(master_, &t) == 0) {
    cfmakeraw(&t);
    cfsetspeed(&t, B115200);
    tcsetattr(master_, TCSANOW, &t);
  }
  // Non-blocking, so pump's loop ends once the input is drained and the tap's write never stalls
  // the simulation.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  const int fd = master_;
  auto tap = [fd](std::uint8_t b) {
    // Nobody has the terminal open: the byte is lost, as on an unplugged cable.
    if (::write(fd, &b, 1) < 0) return;
  };
  if (usart_ == 0) {
    board_.setSerialTap(tap);
  } else {
    board_.setSerial3Tap(tap);
  }
}

SerialPty::~SerialPty() {
  // The tap is detached first so the board cannot write to the descriptor after it is closed.
  if (usart_ == 0) {
    board_.setSerialTap(nullptr);
  } else {
    board_.setSerial3Tap(nullptr);
  }
  close(master_);
}

std::size_t SerialPty::pump() {
  std::vector<std::uint8_t> bytes;
  std::uint8_t buf[256];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    // Zero or an error (including EAGAIN once drained) ends the loop.
    if (n <= 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  if (!bytes.empty()) {
    if (usart_ == 0) {
      board_.sendSerial(bytes);
    } else {
      board_.sendSerial3(bytes);
    }
  }
  return bytes.size();
}

}  // namespace rfkit::sim
