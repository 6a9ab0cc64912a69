/*
 * Estimates the core cycles of a run of Thumb-2 bytes by decoding it with Capstone in Thumb
 * M-class mode and adding up a cost for each instruction. instructionCycles picks the cost by
 * instruction id. Loads, stores and register-list transfers use helpers that read the operand
 * detail, which the constructor switches on. One handle is opened per CycleTable and closed by its
 * destructor, so blockCycles can be called any number of times.
 */
#include "sim/cortexm/cycle_table.h"

#include <capstone/capstone.h>

#include <stdexcept>

namespace rfkit::sim::cortexm {

namespace {

// A single load or store costs 2 cycles, plus 2 for each memory operand whose base is PC: LDR r0,
// [pc, #8] costs 4, and LDR r0, [r1] costs 2.
std::uint32_t memoryCycles(const cs_insn& insn) {
  const cs_arm& arm = insn.detail->arm;
  std::uint32_t c = 2;
  for (int i = 0; i < arm.op_count; ++i) {
    // A literal load reads flash: its wait states are not hidden.
    if (arm.operands[i].type == ARM_OP_MEM && arm.operands[i].mem.base == ARM_REG_PC) c += 2;
  }
  return c;
}

// Counts the register operands from index skip onward. A skip of 1 leaves out the base of LDM/STM,
// so LDM r0!, {r1, r2} counts 2 and costs 3, while PUSH {r4, r5, lr} counts 3 and costs 4.
std::uint32_t registerCount(const cs_insn& insn, int skip) {
  const cs_arm& arm = insn.detail->arm;
  std::uint32_t n = 0;
  for (int i = skip; i < arm.op_count; ++i) {
    if (arm.operands[i].type == ARM_OP_REG) ++n;
  }
  return n;
}

// Any id not listed here, branches included, costs 1.
std::uint32_t instructionCycles(const cs_insn& insn) {
  switch (insn.id) {
    case ARM_INS_IT:
      return 0;
    case ARM_INS_MLA:
    case ARM_INS_MLS:
      return 2;
    case ARM_INS_UMULL:
    case ARM_INS_SMULL:
    case ARM_INS_UMLAL:
    case ARM_INS_SMLAL:
      return 4;
    case ARM_INS_UDIV:
    case ARM_INS_SDIV:
      return 7;
    case ARM_INS_LDR:
    case ARM_INS_LDRB:
    case ARM_INS_LDRH:
    case ARM_INS_LDRSB:
    case ARM_INS_LDRSH:
    case ARM_INS_LDREX:
    case ARM_INS_LDREXB:
    case ARM_INS_LDREXH:
    case ARM_INS_STR:
    case ARM_INS_STRB:
    case ARM_INS_STRH:
    case ARM_INS_STREX:
    case ARM_INS_STREXB:
    case ARM_INS_STREXH:
      return memoryCycles(insn);
    case ARM_INS_LDRD:
    case ARM_INS_STRD:
      return 3;
    case ARM_INS_PUSH:
    case ARM_INS_POP:
      return 1 + registerCount(insn, 0);
    case ARM_INS_LDM:
    case ARM_INS_LDMDB:
    case ARM_INS_STM:
    case ARM_INS_STMDB:
      return 1 + registerCount(insn, 1);
    case ARM_INS_TBB:
    case ARM_INS_TBH:
      return 3;
    case ARM_INS_DSB:
    case ARM_INS_ISB:
      return 4;
    default:
      return 1;
  }
}

}  // namespace

CycleTable::CycleTable() {
  csh h = 0;
  if (cs_open(CS_ARCH_ARM, static_cast<cs_mode>(CS_MODE_THUMB | CS_MODE_MCLASS), &h) != CS_ERR_OK) {
    throw std::runtime_error("cannot open the Thumb-2 disassembler");
  }
  // Detail mode fills insn.detail, which memoryCycles and registerCount dereference.
  cs_option(h, CS_OPT_DETAIL, CS_OPT_ON);
  handle_ = h;
}

CycleTable::~CycleTable() {
  csh h = handle_;
  cs_close(&h);
}

std::uint32_t CycleTable::blockCycles(const std::uint8_t* code, std::uint32_t address,
                                      std::uint32_t size) {
  cs_insn* insn = nullptr;
  // A count of 0 makes Capstone decode until the buffer ends or an instruction fails to decode, so
  // covered can fall short of size.
  const std::size_t n = cs_disasm(handle_, code, size, address, 0, &insn);
  std::uint32_t cycles = 0, covered = 0;
  for (std::size_t i = 0; i < n; ++i) {
    cycles += instructionCycles(insn[i]);
    covered += insn[i].size;
  }
  if (n > 0) cs_free(insn, n);
  // What the disassembler does not know still takes a cycle a half-word.
  if (covered < size) cycles += (size - covered) / 2;
  return cycles;
}

}  // namespace rfkit::sim::cortexm
