// A board image as the linker wrote it: the bytes to place in flash (each
// segment at its load address) and the symbols, for fault reports and the
// few addresses the core needs to know (stack bounds, the main-loop pass).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rfkit::sim::cortexm {

struct ElfSegment {
  std::uint32_t loadAddress;  // where the bytes sit in flash (LMA)
  std::vector<std::uint8_t> bytes;
};

struct ElfSymbol {
  std::string name;
  std::uint32_t address;  // functions with the Thumb bit cleared
  std::uint32_t size;
  bool function;
};

class ElfImage {
 public:
  // Throws std::runtime_error for a file that is no 32-bit little-endian ARM executable.
  explicit ElfImage(const std::string& path);

  // Whether `path` starts like an ARM executable (cheap: reads the header only).
  static bool looksLikeArmElf(const std::string& path);

  const std::string& path() const { return path_; }
  std::uint32_t entry() const { return entry_; }
  const std::vector<ElfSegment>& segments() const { return segments_; }
  std::optional<std::uint32_t> symbol(const std::string& name) const;
  // "name+0x12" for an address inside a known function or object, else hex.
  std::string describe(std::uint32_t address) const;

 private:
  std::string path_;
  std::uint32_t entry_ = 0;
  std::vector<ElfSegment> segments_;
  std::vector<ElfSymbol> symbols_;  // sorted by address
};

}  // namespace rfkit::sim::cortexm
