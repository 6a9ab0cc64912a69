// The MCU's 256 KB flash with real page semantics: erase a 2 KB page to
// 0xFFFF, program a half-word only onto an erased half-word. It belongs to the
// board, not to one power-up, so it keeps its content across power cycles.
// A power loss can be armed to cut any one erase or program short.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace rfkit::sim {

class FlashMemory {
 public:
  static constexpr std::uint32_t kBase = 0x08000000;
  static constexpr std::uint32_t kSize = 256 * 1024;
  static constexpr std::uint32_t kPageSize = 2048;

  enum class Result { Ok, ProgramError, AddressError, PowerLost };

  FlashMemory() = default;
  // Whole copies (snapshots of a world); assignment reuses the pages it has.
  FlashMemory(const FlashMemory& other) { *this = other; }
  FlashMemory& operator=(const FlashMemory& other);
  // Bytes of the pages it holds (unwritten pages take none).
  std::size_t bytes() const;

  static bool contains(std::uint32_t address, std::uint32_t length = 1) {
    return address >= kBase && address - kBase <= kSize && length <= kSize - (address - kBase);
  }
  std::uint16_t readHalfWord(std::uint32_t address) const;
  std::uint8_t readByte(std::uint32_t address) const;
  std::vector<std::uint8_t> read(std::uint32_t address, std::uint32_t length) const;
  // Back door for tests: place bytes as if a programmer had written them.
  void load(std::uint32_t address, const std::vector<std::uint8_t>& data);

  Result erasePage(std::uint32_t address);
  Result programHalfWord(std::uint32_t address, std::uint16_t value);

  // Cut the erase or program with index `operation` (0 = the next one) short:
  // `fraction` (0..1) of it is done, then the power is gone.
  void armPowerLoss(std::uint64_t operation, double fraction);
  std::uint64_t operations() const { return operations_; }
  std::uint64_t erases() const { return erases_; }
  std::uint64_t programs() const { return programs_; }

 private:
  using Page = std::array<std::uint8_t, kPageSize>;
  static constexpr std::uint32_t kPages = kSize / kPageSize;

  bool cutNow(double& fraction);
  // The page holding offset `o`, made real (blank) on first write.
  Page& writablePage(std::uint32_t o);

  // Pages never written since their last full erase stay unallocated (all
  // 0xFF): a board mostly uses one parameter page of its 128.
  std::array<std::unique_ptr<Page>, kPages> pages_;
  std::uint64_t operations_ = 0, erases_ = 0, programs_ = 0;
  std::optional<std::uint64_t> lossAt_;
  double lossFraction_ = 0.0;
};

}  // namespace rfkit::sim
