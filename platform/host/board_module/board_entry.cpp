// Entry points of one loaded firmware copy (one simulated board). The
// simulator loads this module once per board power-up, so each board has its
// own copy of every firmware global.
#include "host_mcu.h"
#include "user_params.h"

int rfkit_firmware_main();

extern "C" {

__attribute__((visibility("default"))) const rfkit::HostVectors* rfkit_board_vectors() {
  return &rfkit::hostVectors();
}

// Runs the firmware on the calling thread until the board stops: the MCU
// model unwinds the firmware with an exception when power is removed.
__attribute__((visibility("default"))) int rfkit_board_run(rfkit::HostMcu* mcu) {
  rfkit::hostSetMcu(mcu);
  try {
    rfkit_firmware_main();
  } catch (...) {
    return 1;
  }
  return 0;
}

// The settings record this firmware falls back to, and the CRC it stamps on a
// stored record: a simulator preparing a board's flash writes exactly what
// this firmware would have saved.
__attribute__((visibility("default"))) void rfkit_board_default_settings(userParams_ts* out) {
  *out = deviceInforDef;
}

__attribute__((visibility("default"))) unsigned char rfkit_board_settings_crc(
    const unsigned char* data, unsigned len) {
  return crc8_ger(data, len);
}

}  // extern "C"
