// Serial bytes into UART3 of an idle board running the UART3 console
// firmware, with chunks into UART1 between them where the input says so:
// any bytes, lengths and gaps. Every frame on the air must be the bytes of
// one port as sent, never a mix of the two bridges.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/harness/fuzz_board.h"
#include "fuzz/harness/serial_frames.h"
#include "sim/world/firmware_image.h"

namespace {

std::string uart3Module() {
  std::string path = rfkit::sim::FirmwareImage::variantPath("uart3");
  if (path.empty()) {
    std::fprintf(stderr, "uart3_frames: this build has no UART3 firmware module\n");
    std::abort();
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rfkit::fuzz;
  static OneBoardRig rig(uart3Module());
  rig.reset();
  feedSerialFrames(rig.world, *rig.board, data, size, SerialPorts::Uart3AndUart1);
  return 0;
}
