// Entry points of one loaded firmware copy (one simulated board). The
// simulator loads this module once per board power-up, so each board has its
// own copy of every firmware global.
#include "app_events.h"
#include "event_scheduler.h"
#include "host_mcu.h"
#include "keypad.h"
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

// Work the firmware still has in hand, for a harness that ends a run once
// the board is at rest (0: none). Bit 0: events posted, not yet taken by
// the loop; bit 1: a timer armed besides the two periodic ones every idle
// board runs (a deferred save, a waiting serial frame, the next test
// packet); bit 2: a key is down or its event not yet handled.
__attribute__((visibility("default"))) unsigned rfkit_board_pending_work() {
  unsigned work = 0;
  if (timerEventMask != 0u) work |= 1u;
  for (uint32_t i = 0; i < EVENT_INDEX_MAX; i++) {
    const bool periodic = i == EVENT_TIME_CYCLE_10ms || i == EVENT_TIME_CYCLE_500ms;
    if (eventParams[i].countSet != 0u && !(periodic && eventParams[i].reload)) work |= 2u;
  }
  if (Keys.isDown || KeysExt.haveKey) work |= 4u;
  return work;
}

// Events posted and not yet taken, or taken by the pass under way: the
// main loop is at work while this is non-zero, so the board may not skip
// time as if it only waited. Called on every waiting pass: kept cheap.
__attribute__((visibility("default"))) unsigned rfkit_board_events_in_hand() {
  return timerEventMask | getEventMask;
}

}  // extern "C"
