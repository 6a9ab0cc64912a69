// What the chip model's units share and nothing else needs: the names and the
// firmware codes of its states.
#pragma once

#include <cstdint>

#include "sim/pan312x/pan312x_model.h"

namespace rfkit::sim::pan312x_model_detail {

using namespace ::rfkit::sim::pan312x;

// Gives each State a short lowercase name for text output. Every enumerator returns inside the
// switch, so the "?" after it is reached only by a value outside the enumeration.
inline const char* stateName(Pan312xModel::State s) {
  switch (s) {
    case Pan312xModel::State::Reset:
      return "reset";
    case Pan312xModel::State::Loading:
      return "loading";
    case Pan312xModel::State::Held:
      return "held";
    case Pan312xModel::State::Ready:
      return "ready";
    case Pan312xModel::State::Tx:
      return "tx";
    case Pan312xModel::State::Rx:
      return "rx";
    case Pan312xModel::State::DirectRx:
      return "direct-rx";
    case Pan312xModel::State::Carrier:
      return "carrier";
    case Pan312xModel::State::DutyCycle:
      return "duty-cycle";
    case Pan312xModel::State::Sleep:
      return "sleep";
    case Pan312xModel::State::Waking:
      return "waking";
  }
  return "?";
}

// Maps a State to the firmware's state code. Only seven states have a code of their own; the rest
// share one.
inline std::uint8_t fwCode(Pan312xModel::State s) {
  switch (s) {
    case Pan312xModel::State::Ready:
      return kFwReady;
    case Pan312xModel::State::Tx:
      return kFwTx;
    case Pan312xModel::State::Rx:
      return kFwRx;
    case Pan312xModel::State::Carrier:
      return kFwCarrier;
    case Pan312xModel::State::DirectRx:
      return kFwDirectRx;
    case Pan312xModel::State::DutyCycle:
      return kFwDutyCycle;
    case Pan312xModel::State::Sleep:
      return kFwSleep;
    // Reset, Loading, Held and Waking, and any value outside the enumeration, all report
    // kFwStarting, so they cannot be told apart by this code.
    default:
      return kFwStarting;
  }
}

}  // namespace rfkit::sim::pan312x_model_detail
