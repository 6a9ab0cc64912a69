// A protocol monitor on the air: every frame a board sends is checked
// against the system's one frame format, the radio service's defaults. The
// chip model puts on air whatever its registers say; only here is it known
// what a peer of the real product could read, so a firmware that changed its
// sync word or CRC seed (and so talks only to itself) is named here.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/air/air_channel.h"
#include "sim/model_issue.h"

namespace rfkit::sim {

class AirMonitor {
 public:
  // 8-byte preamble, sync word 0x2DD42DD4, one length byte, CRC-16 with
  // polynomial 0x8005 and seed 0xFFFF.
  static FrameFormat systemFormat();
  // How `f` differs from the system's format ("" when it does not).
  static std::string differences(const FrameFormat& f);

  // Checks a frame a board sent (not carriers, patterns or injections).
  void check(const AirFrame& f);
  // A world or a board that means to send other formats says so.
  void setChecked(bool on) { checked_ = on; }
  void setChecked(int board, bool on);
  bool checked(int board) const { return checked_ && unchecked_.count(board) == 0; }
  // Frames board `board` sent in another format.
  const std::vector<ModelIssue>& issues(int board) const;

 private:
  bool checked_ = true;
  std::set<int> unchecked_;
  std::map<int, IssueLog> issues_;
};

}  // namespace rfkit::sim
