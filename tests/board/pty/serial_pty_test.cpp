// A serial terminal on the pseudo-terminal talks to the board's UART1.
#include "sim/world/serial_pty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "common/clean_boards.h"
#include "sim/world/firmware_image.h"
#include "sim/world/world.h"

namespace rfkit::sim {
namespace {

// Drains whatever the board has written so far by reading in 256-byte chunks until read returns 0
// or -1. On this non-blocking descriptor -1 just means nothing is waiting, so the call never
// blocks and may return an empty string.
std::string readAll(int fd) {
  std::string out;
  char buf[256];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// BoardTest fails the test at teardown if any board is left unclean.
class SerialPtyBoard : public BoardTest {};

TEST_F(SerialPtyBoard, TerminalSeesTheBoardAndItsFramesGoOnTheAir) {
  Board& a = world.addBoard("A");
  SerialPty pty(a);
  // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal, and
  // O_NONBLOCK lets readAll stop once the buffer is empty.
  const int term = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(term, 0) << pty.path();
  termios t{};
  ASSERT_EQ(tcgetattr(term, &t), 0);
  // Raw mode turns off echo, line buffering and CR/LF translation, so "ping\r\n" reaches the board
  // byte for byte and the boot text comes back unaltered.
  cfmakeraw(&t);
  tcsetattr(term, TCSANOW, &t);

  world.run(1 * kSecond);
  EXPECT_NE(readAll(term).find("rf init OK\n"), std::string::npos);

  const std::string frame = "ping\r\n";
  ASSERT_EQ(::write(term, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  // Give the line discipline a moment to pass the bytes to the master side.
  std::size_t moved = 0;
  // Polls for up to about 100 ms in 1 ms sleeps and stops at the first pump that moves anything.
  // The next check expects all six bytes in that single pump.
  for (int i = 0; i < 100 && moved == 0; ++i) {
    moved = pty.pump();
    if (moved == 0) ::usleep(1000);
  }
  EXPECT_EQ(moved, frame.size());
  // Board time for the firmware to bridge the received bytes onto the air.
  world.run(100 * kMilli);
  ASSERT_EQ(world.air().frames().size(), 1u);
  const auto& f = *world.air().frames().front();
  EXPECT_EQ(std::string(f.payload.begin(), f.payload.end()), frame);
  EXPECT_NE(readAll(term).find("tx start"), std::string::npos);
  ::close(term);
}

TEST_F(SerialPtyBoard, Uart3TerminalFeedsTheSecondBridge) {
  Board& a = world.addBoard("A", nullptr, FirmwareImage::variantPath("uart3"));
  // The 1 attaches the terminal to the port this firmware variant bridges instead of UART1. The
  // last check confirms UART1 logged none of the frame.
  SerialPty pty(a, 1);
  const int term = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(term, 0) << pty.path();
  termios t{};
  ASSERT_EQ(tcgetattr(term, &t), 0);
  cfmakeraw(&t);
  tcsetattr(term, TCSANOW, &t);
  world.run(1 * kSecond);
  const std::string frame = "via uart3";
  ASSERT_EQ(::write(term, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  std::size_t moved = 0;
  for (int i = 0; i < 100 && moved == 0; ++i) {
    moved = pty.pump();
    if (moved == 0) ::usleep(1000);
  }
  EXPECT_EQ(moved, frame.size());
  world.run(100 * kMilli);
  ASSERT_EQ(world.air().frames().size(), 1u);
  const auto& f = *world.air().frames().front();
  EXPECT_EQ(std::string(f.payload.begin(), f.payload.end()), frame);
  // UART1 saw none of it.
  EXPECT_EQ(a.serialText(a.serialAtPowerOn()).find(frame), std::string::npos);
  ::close(term);
}

}  // namespace
}  // namespace rfkit::sim
