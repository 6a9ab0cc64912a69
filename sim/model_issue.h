// What a model saw the firmware do that the real part would not accept: one
// record for every model on a board, so a board is clean when none has any.
#pragma once

#include <ostream>
#include <string>

#include "sim/mcu/device.h"

namespace rfkit::sim {

struct ModelIssue {
  Nanos t = 0;         // board time it was seen
  std::string source;  // the model ("mcu", "lcd", "radio"), or "board/model"
  std::string what;
};

inline std::ostream& operator<<(std::ostream& os, const ModelIssue& i) {
  return os << '[' << static_cast<double>(i.t) / 1e6 << " ms] " << i.source << ": " << i.what;
}

}  // namespace rfkit::sim
