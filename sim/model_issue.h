// What a model saw the firmware do that the real part would not accept: one
// record for every model on a board, so a board is clean when none has any.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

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

// A model's issue list. A driver that breaks a rule in a loop breaks it
// millions of times: each rule keeps its first kKeptPerRule records and one
// more that counts the rest, so the list stays short enough to read and
// other rules' issues are never crowded out.
class IssueLog {
 public:
  static constexpr std::size_t kKeptPerRule = 4;

  // `rule` groups the records that are one misuse; by default the text with
  // its numbers left out (an address or a time does not make a new rule).
  void add(Nanos t, const std::string& source, std::string what, std::string rule = {}) {
    if (rule.empty()) rule = ruleOf(what);
    Rule& r = rules_[rule];
    if (r.kept < kKeptPerRule) {
      ++r.kept;
      records_.push_back({t, source, std::move(what)});
      return;
    }
    ++r.more;
    if (r.summary == kNone) {
      r.summary = records_.size();
      records_.push_back({t, source, {}});
    }
    char text[64];
    std::snprintf(text, sizeof text, "%llu more like the above, the last at %.3f ms: ",
                  static_cast<unsigned long long>(r.more), static_cast<double>(t) / 1e6);
    records_[r.summary].what = text + what;
  }
  const std::vector<ModelIssue>& records() const { return records_; }
  bool empty() const { return records_.empty(); }
  // Every issue seen, the counted ones included.
  std::uint64_t total() const {
    std::uint64_t n = 0;
    for (const auto& [key, r] : rules_) n += r.kept + r.more;
    return n;
  }
  void clear() {
    rules_.clear();
    records_.clear();
  }

  static std::string ruleOf(const std::string& what) {
    std::string key;
    for (std::size_t i = 0; i < what.size(); ++i) {
      const bool hex = what.compare(i, 2, "0x") == 0;
      if (hex || std::isdigit(static_cast<unsigned char>(what[i]))) {
        i += hex ? 2 : 0;
        while (i < what.size() && std::isxdigit(static_cast<unsigned char>(what[i]))) ++i;
        key += '#';
        if (i < what.size()) key += what[i];
        continue;
      }
      key += what[i];
    }
    return key;
  }

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  struct Rule {
    std::size_t kept = 0;
    std::uint64_t more = 0;
    std::size_t summary = kNone;
  };
  std::map<std::string, Rule> rules_;
  std::vector<ModelIssue> records_;
};

}  // namespace rfkit::sim
