// Core cycles of a straight run of Thumb-2 code on the board's Cortex-M3 at
// 72 MHz with two flash wait states. The figures (ARM DDI 0337, instruction
// timings) as this simulator takes them:
//   data processing, MOV, compare, shift, IT folded  1 (IT: 0)
//   MUL 1, MLA/MLS 2, long multiply 4, divide 7 (2 to 12 by operands)
//   LDR/STR (any width) 2, LDRD/STRD 3, literal load from flash +2 wait states
//   LDM/STM/PUSH/POP 1 + registers, TBB/TBH 3, DSB/ISB 4
//   a branch 1, plus kRefill whenever the next block does not follow on
//   (pipeline refill and the flash wait states of a non-sequential fetch),
//   kRefillNear for a short backward branch whose target the prefetch
//   buffer (two 64-bit lines) still holds: no flash access, only the refill
//   a peripheral access kBridge more (APB bridge), counted where it happens
//   exception entry kEntry, return kExit, tail-chained entry kTailChain
// Sequential fetches are covered by the flash prefetch buffer.
#pragma once

#include <cstdint>

namespace rfkit::sim::cortexm {

constexpr std::uint64_t kCoreHz = 72'000'000;
constexpr std::uint32_t kRefill = 4;
constexpr std::uint32_t kRefillNear = 2;
constexpr std::uint32_t kPrefetchBytes = 16;
constexpr std::uint32_t kBridge = 2;
constexpr std::uint32_t kEntry = 12;
constexpr std::uint32_t kExit = 12;
constexpr std::uint32_t kTailChain = 6;

class CycleTable {
 public:
  CycleTable();
  ~CycleTable();
  CycleTable(const CycleTable&) = delete;
  CycleTable& operator=(const CycleTable&) = delete;

  // Cycles of the instructions in [code, code + size) at `address`, taken in
  // order, without the refill of the branch into them.
  std::uint32_t blockCycles(const std::uint8_t* code, std::uint32_t address, std::uint32_t size);

 private:
  std::size_t handle_ = 0;  // the disassembler's handle
};

}  // namespace rfkit::sim::cortexm
