// Serial bytes into UART1 of an idle board, in chunks with any gap between
// them; every frame it puts on the air must be the bytes as sent.
#include "fuzz/harness/fuzz_board.h"
#include "fuzz/harness/serial_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rfkit::fuzz;
  static OneBoardRig rig;
  rig.reset();
  feedSerialFrames(rig.world, *rig.board, data, size, SerialPorts::Uart1);
  return 0;
}
