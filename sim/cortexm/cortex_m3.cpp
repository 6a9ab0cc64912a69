#include "sim/cortexm/cortex_m3.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace rfkit::sim::cortexm {

namespace {

// Exception numbers Unicorn reports through its interrupt hook (QEMU's).
enum : std::uint32_t {
  kExcpUdef = 1,
  kExcpSwi = 2,
  kExcpPrefetchAbort = 3,
  kExcpDataAbort = 4,
  kExcpBkpt = 7,
  kExcpExceptionExit = 8,
  kExcpNocp = 17,
  kExcpInvstate = 18,
  kExcpUnaligned = 22,
  kExcpDivbyzero = 23,
};

constexpr std::uint32_t kPeriphBase = 0x40000000, kPeriphSize = 0x30000;
constexpr std::uint32_t kScsBase = 0xE000E000, kScsSize = 0x1000;
constexpr std::uint32_t kDataPagesSize = kFlashBase + kFlashSize - kDataPagesBase;
constexpr std::uint32_t kCodeSize = kDataPagesBase - kFlashBase;
constexpr std::uint32_t kXpsrThumb = 1u << 24;
constexpr std::uint32_t kNoExit = 0xFFFFFF00;  // the system area: no code runs there
constexpr std::uint32_t kXpsrRealigned = 1u << 9;

std::string hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08x", v);
  return b;
}

void check(uc_err e, const char* what) {
  if (e != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(e));
}

const char* interruptName(std::uint32_t intno) {
  switch (intno) {
    case kExcpUdef:
      return "undefined instruction";
    case kExcpPrefetchAbort:
      return "instruction fetch fault";
    case kExcpDataAbort:
      return "bus fault on a data access";
    case kExcpBkpt:
      return "breakpoint instruction with no debugger attached";
    case kExcpNocp:
      return "coprocessor instruction (a Cortex-M3 has no FPU)";
    case kExcpInvstate:
      return "invalid state (branch to an address with the Thumb bit clear)";
    case kExcpUnaligned:
      return "unaligned access";
    case kExcpDivbyzero:
      return "division by zero";
    default:
      return nullptr;
  }
}

// The registers an exception frame holds, in stacking order.
constexpr std::array<int, 8> kFrameRegs{UC_ARM_REG_R0, UC_ARM_REG_R1,  UC_ARM_REG_R2,
                                        UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR,
                                        UC_ARM_REG_PC, UC_ARM_REG_XPSR};
// Compared at a loop pass: the core's whole integer state.
constexpr std::array<int, 16> kStateRegs{
    UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3,  UC_ARM_REG_R4,  UC_ARM_REG_R5,
    UC_ARM_REG_R6,  UC_ARM_REG_R7, UC_ARM_REG_R8, UC_ARM_REG_R9,  UC_ARM_REG_R10, UC_ARM_REG_R11,
    UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_XPSR};

}  // namespace

CortexM3::CortexM3(const ElfImage& image, CoreBus& bus, Nanos powerOn)
    : image_(image),
      bus_(bus),
      flash_(kFlashSize, 0xFF),
      ram_(kRamSize, 0),
      t0_(powerOn),
      costs_(kCodeSize / 2, 0) {
  for (const ElfSegment& s : image.segments()) {
    if (s.loadAddress < kImageBase || s.loadAddress + s.bytes.size() > kDataPagesBase) {
      throw std::runtime_error(image.path() + ": segment at " + hex(s.loadAddress) +
                               " lies outside the application's flash (" + hex(kImageBase) + ".." +
                               hex(kDataPagesBase) + ")");
    }
    std::copy(s.bytes.begin(), s.bytes.end(), flash_.begin() + (s.loadAddress - kFlashBase));
  }
  trace_ = std::getenv("RFKIT_CORE_TRACE") != nullptr;
  uc_engine* uc = nullptr;
  check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc), "unicorn");
  uc_ = uc;
  check(uc_ctl_set_cpu_model(uc, UC_CPU_ARM_CORTEX_M3), "cpu model");
  // One exit address for good, outside any code: left to itself, every
  // uc_emu_start rebuilds its exit set and flushes code translated there.
  check(uc_ctl_exits_enable(uc), "exits");
  std::uint64_t exits[] = {kNoExit};
  check(uc_ctl_set_exits(uc, exits, 1), "exits");
  check(uc_mem_map_ptr(uc, kFlashBase, kCodeSize, UC_PROT_READ | UC_PROT_EXEC, flash_.data()),
        "flash");
  // Booted from flash, the same code also shows at address 0.
  check(uc_mem_map_ptr(uc, 0, kCodeSize, UC_PROT_READ | UC_PROT_EXEC, flash_.data()), "alias");
  check(uc_mem_map_ptr(uc, kRamBase, kRamSize, UC_PROT_ALL, ram_.data()), "ram");
  regions_ = {Region{this, kPeriphBase}, Region{this, kScsBase}, Region{this, kDataPagesBase}};
  const std::array<std::pair<std::uint32_t, std::uint32_t>, 3> mmio{
      {{kPeriphBase, kPeriphSize}, {kScsBase, kScsSize}, {kDataPagesBase, kDataPagesSize}}};
  for (std::size_t i = 0; i < mmio.size(); ++i) {
    check(uc_mmio_map(uc, mmio[i].first, mmio[i].second, &CortexM3::onMmioRead, &regions_[i],
                      &CortexM3::onMmioWrite, &regions_[i]),
          "peripherals");
  }
  uc_hook h;
  check(uc_hook_add(uc, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&CortexM3::onBlock), this, 1, 0),
        "block hook");
  check(uc_hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&CortexM3::onInterrupt), this, 1,
                    0),
        "interrupt hook");
  check(uc_hook_add(uc, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&CortexM3::onInvalid),
                    this, 1, 0),
        "memory hook");

  // Stack bounds from the linker script; the stack is painted so its
  // deepest use can be read off afterwards.
  stackTop_ = image.symbol("_estack").value_or(kRamBase + kRamSize);
  stackBottom_ = image.symbol("_sstack").value_or(kRamBase);
  stackReservation_ = image.symbol("_Min_Stack_Size").value_or(0);
  if (stackBottom_ < kRamBase || stackTop_ > kRamBase + kRamSize || stackBottom_ >= stackTop_) {
    throw std::runtime_error(image.path() + ": stack outside RAM");
  }
  for (std::uint32_t a = stackBottom_; a + 4 <= stackTop_; a += 4) {
    std::memcpy(&ram_[a - kRamBase], &kStackPaint, 4);
  }
  dataEnd_ = stackBottom_;
  // The main loop's pass, by its C++ name.
  if (const auto loop = image.symbol("_Z12app_loopPassv")) {
    loopAddress_ = *loop;
    check(uc_hook_add(uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(&CortexM3::onLoopPass), this,
                      loopAddress_, loopAddress_),
          "loop hook");
  }

  handOver();
}

void CortexM3::handOver() {
  // The bootloader's hand-over: stack pointer and reset vector of the image.
  std::uint32_t sp = 0, pc = 0;
  std::memcpy(&sp, &flash_[kImageBase - kFlashBase], 4);
  std::memcpy(&pc, &flash_[kImageBase - kFlashBase + 4], 4);
  writeReg(UC_ARM_REG_MSP, sp);
  writeReg(UC_ARM_REG_SP, sp);
  // Unicorn takes bit 0 of a PC write as the Thumb state.
  writeReg(UC_ARM_REG_PC, pc | 1u);
  if ((pc & 1u) == 0) raiseFault("reset vector " + hex(pc) + " has the Thumb bit clear", pc);
}

CortexM3::~CortexM3() {
  if (uc_ != nullptr) uc_close(uc_);
}

std::uint32_t CortexM3::readReg(int id) const {
  std::uint32_t v = 0;
  uc_reg_read(uc_, id, &v);
  return v;
}

void CortexM3::writeReg(int id, std::uint32_t value) {
  uc_reg_write(uc_, id, &value);
}

std::uint32_t CortexM3::reg(int id) const {
  return readReg(id);
}

bool CortexM3::readWord(std::uint32_t address, std::uint32_t& value) const {
  if (address >= kRamBase && address + 4 <= kRamBase + kRamSize) {
    std::memcpy(&value, &ram_[address - kRamBase], 4);
    return true;
  }
  return uc_mem_read(uc_, address, &value, 4) == UC_ERR_OK;
}

bool CortexM3::writeWord(std::uint32_t address, std::uint32_t value) {
  if (address < kRamBase || address + 4 > kRamBase + kRamSize) return false;
  std::memcpy(&ram_[address - kRamBase], &value, 4);
  return true;
}

std::uint32_t CortexM3::stackUsed() const {
  std::uint32_t a = stackBottom_;
  for (; a + 4 <= stackTop_; a += 4) {
    std::uint32_t w;
    std::memcpy(&w, &ram_[a - kRamBase], 4);
    if (w != kStackPaint) break;
  }
  return stackTop_ - a;
}

void CortexM3::raiseFault(const std::string& what, std::uint32_t pc) {
  bus_.fault(now(), "core fault at " + image_.describe(pc) + ": " + what);
  halted_ = true;
}

void CortexM3::haltNow() {
  halted_ = true;
  uc_emu_stop(uc_);
}

void CortexM3::stop(Stop why) {
  if (stop_ == Stop::None || why == Stop::Fault) stop_ = why;
  uc_emu_stop(uc_);
}

// ---- running ----------------------------------------------------------------

void CortexM3::runTo(Nanos limit) {
  limit_ = limit;
  checkAt_ = 0;  // the world may have changed inputs since the last slice
  while (!halted_) {
    if (debugger_ != nullptr) {
      debugger_->poll();
      if (debugHalt_ && sleeping_) {
        // Asleep, no instruction comes to stop before: stop here.
        debugHalt_ = false;
        debugger_->stopped(DebugEvent{});
        refreshCode();
      }
    }
    const Nanos t = now();
    if (t >= limit) break;
    bus_.syncTo(t);
    if (const int e = exceptionToTake(); e >= 0) {
      sleeping_ = false;
      enterException(e, false, readReg(UC_ARM_REG_PC));
      continue;
    }
    if (sleeping_) {
      // Asleep until an interrupt could enter: jump to the next event.
      const Nanos next = std::min(limit, bus_.nextEventTime());
      cycles_ = std::max(cycles_ + 1, toCycles(next));
      continue;
    }
    stop_ = Stop::None;
    invalidAccess_.clear();
    const std::uint32_t pc = readReg(UC_ARM_REG_PC);
    const uc_err err = uc_emu_start(uc_, pc | 1u, kNoExit, 0, 0);
    if (halted_) break;
    const std::uint32_t at = readReg(UC_ARM_REG_PC);
    if (err != UC_ERR_OK) {
      std::string what = !invalidAccess_.empty()      ? invalidAccess_
                         : err == UC_ERR_INSN_INVALID ? "undefined instruction"
                                                      : uc_strerror(err);
      raiseFault(what, at);
      break;
    }
    switch (stop_) {
      case Stop::Limit:
        // Unicorn does not always leave PC at the block it was stopped
        // before; the block hook knows.
        writeReg(UC_ARM_REG_PC, resumeAt_ | 1u);
        break;
      case Stop::Fault:
        break;
      case Stop::Refresh:
        refreshCode();
        writeReg(UC_ARM_REG_PC, resumeAt_ | 1u);
        break;
      case Stop::None: {
        // Unicorn returns by itself after WFI and WFE.
        std::uint16_t before = 0;
        uc_mem_read(uc_, at - 2, &before, 2);
        if (before == 0xBF30 || before == 0xBF20) {
          sleeping_ = true;
        } else {
          raiseFault("the emulator stopped for no known reason", at);
        }
        break;
      }
    }
  }
  // The parts go on without a halted core; a running one ends past the limit
  // by at most a block.
  bus_.syncTo(halted_ ? std::max(now(), limit) : now());
  if (!stackBottomReported_) {
    std::uint32_t w;
    std::memcpy(&w, &ram_[stackBottom_ - kRamBase], 4);
    if (w != kStackPaint) {
      stackBottomReported_ = true;
      bus_.fault(now(), "stack reached its bottom at " + hex(stackBottom_) + " (" +
                            std::to_string(stackReserved()) + " bytes reserved)");
    }
  }
}

std::uint32_t CortexM3::blockCost(std::uint32_t address, std::uint32_t size) {
  const std::uint32_t off = address - kFlashBase;
  if (off >= kCodeSize) {
    // Code outside flash (RAM, the alias): costed every time.
    std::vector<std::uint8_t> code(size);
    if (uc_mem_read(uc_, address, code.data(), size) != UC_ERR_OK) return size / 2;
    return cycleTable_.blockCycles(code.data(), address, size);
  }
  std::uint32_t& slot = costs_[off / 2];
  if ((slot >> 16) != size) {
    slot = (size << 16) |
           std::min<std::uint32_t>(0xFFFF, cycleTable_.blockCycles(&flash_[off], address, size));
  }
  return slot & 0xFFFF;
}

void CortexM3::onBlock(uc_struct*, std::uint64_t address, std::uint32_t size, void* self) {
  static_cast<CortexM3*>(self)->block(static_cast<std::uint32_t>(address), size);
}

void CortexM3::block(std::uint32_t address, std::uint32_t size) {
  // Armed in the block before and not reached (its instructions were fewer
  // than its half-words): the interrupt enters here.
  const bool carried = armedAt_ != 0;
  armedAt_ = 0;
  instrIndex_ = 0;
  itLeft_ = 0;
  // Decided before the block runs: a stop here leaves it unexecuted.
  if (carried || toNs(cycles_) >= checkAt_) {
    const Nanos t = toNs(cycles_);
    if (t >= limit_) {
      resumeAt_ = address;
      stop(Stop::Limit);
      return;
    }
    bus_.syncTo(t);
    if (const int e = exceptionToTake(); e >= 0) {
      if (anywhere_ && !carried && size > 2) armedAt_ = nextRandom() % (size / 2);
      if (armedAt_ == 0) {
        // Entered here, in the hook: the block is left unexecuted and Unicorn
        // goes on at the handler (a stop and restart costs far more).
        enterException(e, false, address);
        if (halted_) stop(Stop::Fault);
        return;
      }
    } else {
      checkAt_ = maskedPending_ ? 0 : std::min(limit_, bus_.nextEventTime());
    }
  }
  std::uint64_t cost = blockCost(address, size);
  if (address != seqNext_) {
    cost += address < seqNext_ && seqNext_ - address <= kPrefetchBytes ? kRefillNear : kRefill;
  }
  seqNext_ = address + size;
  blockStart_ = cycles_;
  mmioCycles_ = 0;
  cycles_ += cost;
  busyCycles_ += cost;
  // Something falls due while this block runs: it may meet any instruction.
  if (anywhere_ && armedAt_ == 0 && size > 2 && toNs(cycles_) >= checkAt_) {
    armedAt_ = 1 + nextRandom() % (size / 2 - 1);
  }
}

void CortexM3::onInstruction(uc_struct*, std::uint64_t address, std::uint32_t, void* self) {
  static_cast<CortexM3*>(self)->instruction(static_cast<std::uint32_t>(address));
}

void CortexM3::instruction(std::uint32_t address) {
  if (debugger_ != nullptr && debugStopHere(address)) return;
  if (armedAt_ == 0) return;
  // Inside an IT block the emulator keeps the IT state out of the xPSR it
  // shows: the interrupt waits for the block's end.
  const bool inIt = itLeft_ > 0;
  if (inIt) --itLeft_;
  const std::uint32_t off = address - kFlashBase;
  if (off + 2 <= flash_.size()) {
    const std::uint16_t op = static_cast<std::uint16_t>(flash_[off] | flash_[off + 1] << 8);
    if ((op & 0xFF00u) == 0xBF00u && (op & 0xFu) != 0) {
      itLeft_ = 4 - static_cast<std::uint32_t>(__builtin_ctz(op & 0xFu));
    }
  }
  if (instrIndex_++ < armedAt_) return;
  if (inIt) return;  // the next one outside the IT block
  armedAt_ = 0;
  bus_.syncTo(toNs(cycles_));
  if (const int e = exceptionToTake(); e >= 0) {
    ++midBlockEntries_;
    enterException(e, false, address);
    if (halted_) stop(Stop::Fault);
  }
  // Masked meanwhile: the next block looks again.
  checkAt_ = 0;
}

std::uint32_t CortexM3::nextRandom() {
  // splitmix64: small, seedable, the same on every host.
  std::uint64_t z = (rng_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

void CortexM3::setInterruptsAnywhere(std::uint64_t seed) {
  if (anywhere_) return;
  anywhere_ = true;
  rng_ = seed;
  ensureInstructionHook();
}

void CortexM3::ensureInstructionHook() {
  if (instructionHook_) return;
  instructionHook_ = true;
  addHook(UC_HOOK_CODE, reinterpret_cast<void*>(&CortexM3::onInstruction), kFlashBase,
          kFlashBase + kFlashSize - 1, "instruction hook");
}

void CortexM3::addHook(int type, void* callback, std::uint32_t begin, std::uint32_t end,
                       const char* what) {
  uc_hook h{};
  check(uc_hook_add(uc_, &h, type, callback, this, begin, end), what);
  // Blocks translated so far carry no call to the new hook (flushing them
  // clears the whole translation buffer: slow, so only when some ran).
  if (busyCycles_ > 0) uc_ctl_flush_tlb(uc_);
}

// ---- debugging ----------------------------------------------------------------

void CortexM3::attachDebugger(DebugAgent* agent, bool halt) {
  debugger_ = agent;
  breakpoints_.clear();
  watches_.clear();
  watchHit_ = stepping_ = false;
  debugHalt_ = agent != nullptr && halt;
  if (agent == nullptr) return;
  ensureInstructionHook();
  // Watchpoints come while the core is stopped inside a hook, where no hook
  // can be added: the access hook is there from the start (RAM accesses cost
  // a call each while a debugger is attached).
  if (!watchHook_) {
    watchHook_ = true;
    addHook(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&CortexM3::onWatch),
            kRamBase, kRamBase + kRamSize - 1, "watch hook");
  }
}

bool CortexM3::debugStopHere(std::uint32_t address) {
  DebugEvent event;
  if (watchHit_) {
    event = watchEvent_;
  } else if (debugHalt_) {
    event.why = DebugStop::Halt;
  } else if (stepping_) {
    event.why = DebugStop::Step;
  } else if (std::find(breakpoints_.begin(), breakpoints_.end(), address) != breakpoints_.end()) {
    event.why = DebugStop::Break;
  } else {
    return false;
  }
  watchHit_ = debugHalt_ = stepping_ = false;
  debugger_->stopped(event);
  if (codeFrom_ < codeTo_) {
    // Rewritten code: leave the emulator so its translations can go.
    resumeAt_ = readReg(UC_ARM_REG_PC);
    stop(Stop::Refresh);
    return true;
  }
  // The debugger moved the PC (a jump, a reset): this instruction does not
  // run; Unicorn goes on where the PC now points.
  return debugger_ == nullptr || readReg(UC_ARM_REG_PC) != address;
}

void CortexM3::setBreakpoint(std::uint32_t address, bool on) {
  const auto it = std::find(breakpoints_.begin(), breakpoints_.end(), address);
  if (on && it == breakpoints_.end()) breakpoints_.push_back(address);
  if (!on && it != breakpoints_.end()) breakpoints_.erase(it);
}

bool CortexM3::setWatchpoint(char kind, std::uint32_t address, std::uint32_t length, bool on) {
  if (address < kRamBase || address + length > kRamBase + kRamSize || length == 0) return false;
  const auto same = [&](const Watch& w) {
    return w.kind == kind && w.address == address && w.length == length;
  };
  if (!on) {
    std::erase_if(watches_, same);
    return true;
  }
  if (std::none_of(watches_.begin(), watches_.end(), same))
    watches_.push_back({kind, address, length});
  return true;
}

void CortexM3::onWatch(uc_struct*, int type, std::uint64_t address, int size, std::int64_t,
                       void* self) {
  auto& c = *static_cast<CortexM3*>(self);
  if (c.watches_.empty() || c.debugger_ == nullptr || c.watchHit_) return;
  const bool write = type == UC_MEM_WRITE;
  for (const Watch& w : c.watches_) {
    const bool kindMatches = w.kind == 'a' || (w.kind == 'w') == write;
    if (kindMatches && address < w.address + w.length &&
        address + static_cast<std::uint64_t>(size) > w.address) {
      // Reported before the next instruction, once this one has done its access.
      c.watchHit_ = true;
      c.watchEvent_ = {DebugStop::Watch, w.kind, static_cast<std::uint32_t>(address)};
      return;
    }
  }
}

void CortexM3::refreshCode() {
  if (codeFrom_ >= codeTo_) return;
  uc_ctl_remove_cache(uc_, codeFrom_, codeTo_);
  if (codeFrom_ >= kFlashBase)
    uc_ctl_remove_cache(uc_, codeFrom_ - kFlashBase, codeTo_ - kFlashBase);
  codeFrom_ = ~0u;
  codeTo_ = 0;
}

bool CortexM3::debugRead(std::uint32_t address, std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t a = address + static_cast<std::uint32_t>(i);
    if (a >= kRamBase && a < kRamBase + kRamSize) {
      out[i] = ram_[a - kRamBase];
    } else if (a >= kFlashBase && a < kDataPagesBase) {
      out[i] = flash_[a - kFlashBase];
    } else if (a < kCodeSize) {
      out[i] = flash_[a];
    } else {
      std::uint32_t v = 0;
      if (!bus_.peek(a & ~3u, 4, v)) return false;
      out[i] = static_cast<std::uint8_t>(v >> (8 * (a & 3u)));
    }
  }
  return true;
}

bool CortexM3::debugWrite(std::uint32_t address, const std::uint8_t* in, std::size_t n) {
  std::uint32_t codeFrom = ~0u, codeTo = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t a = address + static_cast<std::uint32_t>(i);
    if (a >= kRamBase && a < kRamBase + kRamSize) {
      ram_[a - kRamBase] = in[i];
    } else if (a >= kFlashBase && a < kDataPagesBase) {
      // A debugger's `load` writes code: translations and costs go stale.
      flash_[a - kFlashBase] = in[i];
      costs_[(a - kFlashBase) / 2] = 0;
      codeFrom = std::min(codeFrom, a);
      codeTo = std::max(codeTo, a + 1);
    } else if (a >= 0x40000000 && a < 0x40030000 && n == 4 && (address & 3u) == 0) {
      std::uint32_t v = 0;
      std::memcpy(&v, in, 4);
      bus_.write(address, v, 4);
      return true;
    } else {
      return false;
    }
  }
  // Translations of it go once the emulator is out of the running block.
  codeFrom_ = std::min(codeFrom_, codeFrom);
  codeTo_ = std::max(codeTo_, codeTo);
  return true;
}

namespace {
constexpr std::array<int, CortexM3::kDebugRegisters> kDebugRegs = {
    UC_ARM_REG_R0,      UC_ARM_REG_R1,        UC_ARM_REG_R2,     UC_ARM_REG_R3,  UC_ARM_REG_R4,
    UC_ARM_REG_R5,      UC_ARM_REG_R6,        UC_ARM_REG_R7,     UC_ARM_REG_R8,  UC_ARM_REG_R9,
    UC_ARM_REG_R10,     UC_ARM_REG_R11,       UC_ARM_REG_R12,    UC_ARM_REG_SP,  UC_ARM_REG_LR,
    UC_ARM_REG_PC,      UC_ARM_REG_XPSR,      UC_ARM_REG_MSP,    UC_ARM_REG_PSP, UC_ARM_REG_PRIMASK,
    UC_ARM_REG_BASEPRI, UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL};
}  // namespace

std::uint32_t CortexM3::debugRegister(int n) const {
  if (n < 0 || n >= kDebugRegisters) return 0;
  std::uint32_t v = readReg(kDebugRegs[static_cast<std::size_t>(n)]);
  if (n == 16) v |= 1u << 24;  // a running M core is in Thumb state (EPSR.T)
  return v;
}

void CortexM3::setDebugRegister(int n, std::uint32_t value) {
  if (n < 0 || n >= kDebugRegisters) return;
  // Unicorn takes bit 0 of a PC write as the Thumb state, which an M core
  // never leaves.
  if (n == 15) value |= 1u;
  writeReg(kDebugRegs[static_cast<std::size_t>(n)], value);
}

void CortexM3::reset() {
  for (int n = 0; n <= 12; ++n) writeReg(kDebugRegs[static_cast<std::size_t>(n)], 0);
  for (const int id : {UC_ARM_REG_PRIMASK, UC_ARM_REG_BASEPRI, UC_ARM_REG_FAULTMASK,
                       UC_ARM_REG_CONTROL, UC_ARM_REG_PSP}) {
    writeReg(id, 0);
  }
  while (!active_.empty()) {
    bus_.exceptionReturned(active_.back());
    active_.pop_back();
  }
  sleeping_ = false;
  armedAt_ = 0;
  writeReg(UC_ARM_REG_LR, 0xFFFFFFFF);
  handOver();
}

// ---- peripherals -------------------------------------------------------------

std::uint64_t CortexM3::onMmioRead(uc_struct*, std::uint64_t offset, unsigned size, void* region) {
  const Region& r = *static_cast<Region*>(region);
  return r.core->busRead(r.base + static_cast<std::uint32_t>(offset), size);
}

void CortexM3::onMmioWrite(uc_struct*, std::uint64_t offset, unsigned size, std::uint64_t value,
                           void* region) {
  const Region& r = *static_cast<Region*>(region);
  r.core->busWrite(r.base + static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(value),
                   size);
}

std::uint32_t CortexM3::busRead(std::uint32_t address, unsigned size) {
  // Within a block, each access lands a load's cycles plus the bridge after
  // the one before it.
  mmioCycles_ += 2 + kBridge;
  cycles_ += kBridge;
  bus_.syncTo(toNs(blockStart_ + mmioCycles_));
  const std::uint32_t v = bus_.read(address, size);
  if (trace_)
    std::fprintf(stderr, "%12llu R%u %08x -> %08x\n",
                 (unsigned long long)toNs(blockStart_ + mmioCycles_), size, address, v);
  passSig_ = (passSig_ ^ (std::uint64_t(address) << 32 | v)) * 0x100000001B3ULL;
  if (!bus_.readIsStable(address)) {
    // It may have moved an event or changed a pending interrupt.
    passVaries_ = true;
    checkAt_ = 0;
  }
  return v;
}

void CortexM3::busWrite(std::uint32_t address, std::uint32_t value, unsigned size) {
  mmioCycles_ += 2 + kBridge;
  cycles_ += kBridge;
  bus_.syncTo(toNs(blockStart_ + mmioCycles_));
  bus_.write(address, value, size);
  if (trace_)
    std::fprintf(stderr, "%12llu W%u %08x <- %08x\n",
                 (unsigned long long)toNs(blockStart_ + mmioCycles_), size, address, value);
  passEffect_ = true;
  if (active_.empty()) passBusy_ = true;
  checkAt_ = 0;
}

// ---- exceptions --------------------------------------------------------------

int CortexM3::exceptionToTake() {
  maskedPending_ = false;
  std::uint64_t irqs = bus_.irqsPending();
  const bool systick = bus_.systickPending(), pendsv = bus_.pendsvPending();
  if (irqs == 0 && !systick && !pendsv) return -1;
  const std::uint32_t prigroup = (bus_.priorityGroup() >> 8) & 7u;
  const std::uint32_t groupMask = ~((2u << prigroup) - 1u) & 0xFFu;
  int best = -1;
  std::uint32_t bestPrio = 0;
  const auto consider = [&](int e) {
    const std::uint32_t p = bus_.exceptionPriority(e);
    // Lower group priority first, then sub-priority, then the lower number.
    if (best < 0 || p < bestPrio) best = e, bestPrio = p;
  };
  if (pendsv) consider(kPendsv);
  if (systick) consider(kSystick);
  for (; irqs != 0; irqs &= irqs - 1) consider(kFirstIrq + __builtin_ctzll(irqs));
  std::uint32_t running = 0x100;
  for (const int a : active_) running = std::min(running, bus_.exceptionPriority(a) & groupMask);
  if (readReg(UC_ARM_REG_PRIMASK) & 1u) running = 0;
  if (const std::uint32_t basepri = readReg(UC_ARM_REG_BASEPRI) & 0xFFu; basepri != 0) {
    running = std::min(running, basepri & groupMask);
  }
  if ((bestPrio & groupMask) < running) return best;
  maskedPending_ = true;
  return -1;
}

void CortexM3::enterException(int exception, bool tailChain, std::uint32_t returnAddress) {
  std::array<std::uint32_t, 8> frame{};
  std::array<void*, 8> ptrs{};
  for (std::size_t i = 0; i < frame.size(); ++i) ptrs[i] = &frame[i];
  if (!tailChain) {
    uc_reg_read_batch(uc_, const_cast<int*>(kFrameRegs.data()), ptrs.data(), 8);
    frame[6] = returnAddress & ~1u;
    std::uint32_t sp = readReg(UC_ARM_REG_SP);
    if (readReg(UC_ARM_REG_CONTROL) & 2u) {
      raiseFault("process stack in use: the simulated core stacks on the main stack only",
                 frame[6]);
      return;
    }
    // Unicorn does not always show EPSR.T; a running M-profile core is in
    // Thumb state, or it would have faulted.
    frame[7] |= kXpsrThumb;
    sp -= 32;
    if (bus_.stackAlignOnEntry() && (sp & 4u) != 0) {
      sp -= 4;
      frame[7] |= kXpsrRealigned;
    }
    if (sp < stackBottom_) {
      raiseFault("stack overflow: exception frame at " + hex(sp) + " below the stack's bottom " +
                     hex(stackBottom_),
                 frame[6]);
      return;
    }
    for (std::size_t i = 0; i < frame.size(); ++i) {
      if (!writeWord(sp + 4 * std::uint32_t(i), frame[i])) {
        raiseFault("exception frame at " + hex(sp) + " outside RAM", frame[6]);
        return;
      }
    }
    writeReg(UC_ARM_REG_SP, sp);
    writeReg(UC_ARM_REG_LR, active_.empty() ? 0xFFFFFFF9u : 0xFFFFFFF1u);
  } else {
    writeReg(UC_ARM_REG_LR, tailReturn_);  // the frame stacked for the first one
  }
  cycles_ += tailChain ? kTailChain : kEntry;
  std::uint32_t vector = 0;
  const std::uint32_t slot = bus_.vtor() + 4u * std::uint32_t(exception);
  if (!readWord(slot, vector) || (vector & 1u) == 0) {
    raiseFault("vector " + std::to_string(exception) + " at " + hex(slot) + " holds " +
                   hex(vector) + " (no Thumb handler)",
               readReg(UC_ARM_REG_PC));
    return;
  }
  if (trace_)
    std::fprintf(stderr,
                 "%12llu ENTER %d tail=%d sp=%08x pc=%08x frame pc=%08x lr=%08x xpsr=%08x\n",
                 (unsigned long long)now(), exception, tailChain, readReg(UC_ARM_REG_SP), vector,
                 frame[6], frame[5], frame[7]);
  writeReg(UC_ARM_REG_IPSR, std::uint32_t(exception));
  writeReg(UC_ARM_REG_PC, vector | 1u);
  seqNext_ = vector & ~1u;  // the refill is part of the entry's cycles
  active_.push_back(exception);
  ++exceptionsTaken_;
  bus_.exceptionEntered(exception);
  passEffect_ = true;
  checkAt_ = 0;  // late arrival: a higher one may have become pending meanwhile
}

void CortexM3::returnFromException(std::uint32_t excReturn) {
  const std::uint32_t pc = excReturn;
  if (active_.empty() || (excReturn != 0xFFFFFFF1u && excReturn != 0xFFFFFFF9u)) {
    raiseFault("exception return with EXC_RETURN " + hex(excReturn) +
                   (active_.empty() ? " outside a handler" : " (not a main-stack return)"),
               pc);
    return;
  }
  const int exception = active_.back();
  active_.pop_back();
  bus_.exceptionReturned(exception);
  const bool toThread = excReturn == 0xFFFFFFF9u;
  if (toThread != active_.empty()) {
    raiseFault("EXC_RETURN " + hex(excReturn) + " does not match the active exceptions", pc);
    return;
  }
  // Tail-chaining: another exception waits that the interrupted code would
  // not hold off; it enters on the frame already stacked.
  writeReg(UC_ARM_REG_IPSR, active_.empty() ? 0u : std::uint32_t(active_.back()));
  if (const int next = exceptionToTake(); next >= 0) {
    tailReturn_ = excReturn;
    writeReg(UC_ARM_REG_IPSR, std::uint32_t(exception));
    enterException(next, true, 0);
    return;
  }
  std::uint32_t sp = readReg(UC_ARM_REG_SP);
  std::array<std::uint32_t, 8> frame{};
  for (std::size_t i = 0; i < frame.size(); ++i) {
    if (!readWord(sp + 4 * std::uint32_t(i), frame[i])) {
      raiseFault("exception frame at " + hex(sp) + " outside RAM", pc);
      return;
    }
  }
  sp += 32;
  if (frame[7] & kXpsrRealigned) sp += 4;
  if ((frame[7] & kXpsrThumb) == 0) {
    raiseFault("stacked xPSR " + hex(frame[7]) + " has the Thumb bit clear", frame[6]);
    return;
  }
  const std::uint32_t ipsr = frame[7] & 0x1FFu;
  if (ipsr != (active_.empty() ? 0u : std::uint32_t(active_.back()))) {
    raiseFault("stacked IPSR " + std::to_string(ipsr) + " does not match the return", frame[6]);
    return;
  }
  if (trace_)
    std::fprintf(stderr, "%12llu RETURN %d sp=%08x to pc=%08x lr=%08x xpsr=%08x\n",
                 (unsigned long long)now(), exception, sp, frame[6], frame[5], frame[7]);
  for (std::size_t i = 0; i < 6; ++i) writeReg(kFrameRegs[i], frame[i]);
  writeReg(UC_ARM_REG_SP, sp);
  writeReg(UC_ARM_REG_XPSR, frame[7] & ~kXpsrRealigned);
  writeReg(UC_ARM_REG_IPSR, ipsr);
  writeReg(UC_ARM_REG_PC, frame[6] | 1u);
  cycles_ += kExit;
  seqNext_ = frame[6] & ~1u;
  checkAt_ = 0;
}

void CortexM3::onInterrupt(uc_struct*, std::uint32_t intno, void* self) {
  CortexM3& c = *static_cast<CortexM3*>(self);
  // Handled here, in the hook: Unicorn goes on at the PC written.
  if (intno == kExcpExceptionExit) {
    c.returnFromException(c.readReg(UC_ARM_REG_PC) | 1u);
    if (c.halted_) c.stop(Stop::Fault);
    return;
  }
  if (intno == kExcpSwi) {
    c.enterException(kSvcall, false, c.readReg(UC_ARM_REG_PC));
    if (c.halted_) c.stop(Stop::Fault);
    return;
  }
  const char* name = interruptName(intno);
  c.raiseFault(name != nullptr ? name : "processor exception " + std::to_string(intno),
               c.readReg(UC_ARM_REG_PC));
  c.stop(Stop::Fault);
}

bool CortexM3::onInvalid(uc_struct*, int type, std::uint64_t address, int size, std::int64_t,
                         void* self) {
  CortexM3& c = *static_cast<CortexM3*>(self);
  const char* kind = "access";
  switch (type) {
    case UC_MEM_READ_UNMAPPED:
      kind = "read of unmapped memory";
      break;
    case UC_MEM_WRITE_UNMAPPED:
      kind = "write to unmapped memory";
      break;
    case UC_MEM_FETCH_UNMAPPED:
      kind = "instruction fetch from unmapped memory";
      break;
    case UC_MEM_WRITE_PROT:
      kind = "write to read-only memory";
      break;
    case UC_MEM_FETCH_PROT:
      kind = "instruction fetch from non-executable memory";
      break;
    default:
      break;
  }
  c.invalidAccess_ = std::string(kind) + " (" + std::to_string(size) + " bytes at " +
                     hex(static_cast<std::uint32_t>(address)) + ")";
  return false;
}

// ---- idle main loop ----------------------------------------------------------

void CortexM3::onLoopPass(uc_struct*, std::uint64_t, std::uint32_t, void* self) {
  static_cast<CortexM3*>(self)->loopPass();
}

void CortexM3::loopPass() {
  ++loopPasses_;
  // A pass that took no interrupt, wrote no register and left RAM and the
  // core exactly as it found them repeats itself until an event changes what
  // it reads: board time can move to that event. Registers that count or
  // change when read must also have read what the pass before read.
  const bool quiet = !passEffect_ && (!passVaries_ || passSig_ == prevPassSig_);
  prevPassSig_ = passSig_;
  passSig_ = 0xCBF29CE484222325ULL;
  const bool busy = passBusy_;
  passEffect_ = passVaries_ = passBusy_ = false;
  if (busy) {
    // It drove the peripherals itself (a busy loop): the next pass will not
    // be idle, and copying RAM at every pass would cost.
    haveSnapshot_ = false;
    return;
  }
  std::array<std::uint32_t, 16> regs{};
  std::array<void*, 16> ptrs{};
  for (std::size_t i = 0; i < regs.size(); ++i) ptrs[i] = &regs[i];
  uc_reg_read_batch(uc_, const_cast<int*>(kStateRegs.data()), ptrs.data(), 16);
  const std::uint32_t sp = regs[13];
  if (sp < stackBottom_ || sp > stackTop_) {
    raiseFault("stack pointer " + hex(sp) + " outside the stack (" + hex(stackBottom_) + ".." +
                   hex(stackTop_) + ")",
               loopAddress_);
    stop(Stop::Fault);
    return;
  }
  const std::size_t globals = dataEnd_ - kRamBase, stackAt = sp - kRamBase;
  const std::size_t total = globals + (kRamSize - stackAt);
  if (quiet && haveSnapshot_ && regs == snapRegs_ && snapshot_.size() == total &&
      std::memcmp(snapshot_.data(), ram_.data(), globals) == 0 &&
      std::memcmp(snapshot_.data() + globals, ram_.data() + stackAt, kRamSize - stackAt) == 0) {
    const Nanos next = std::min(limit_, bus_.nextEventTime());
    if (next != kNever && next > now()) {
      cycles_ = toCycles(next);
      ++idleSkips_;
    }
    checkAt_ = 0;
    return;
  }
  // The state this pass ends in, for the next pass to be compared with.
  haveSnapshot_ = true;
  snapshot_.resize(total);
  std::memcpy(snapshot_.data(), ram_.data(), globals);
  std::memcpy(snapshot_.data() + globals, ram_.data() + stackAt, kRamSize - stackAt);
  snapRegs_ = regs;
}

}  // namespace rfkit::sim::cortexm
