// The board's Cortex-M3, emulated: the image's Thumb-2 code runs in Unicorn
// (instruction semantics only); this class adds what Unicorn 2.0 leaves out
// for the M profile: the exception model (priorities and grouping, PRIMASK,
// BASEPRI, eight-word stacking, EXC_RETURN, tail-chaining, late arrival,
// VTOR), sleep on WFI/WFE, faults reported as board issues, board time from
// counted cycles (cycle_table.h), and skipping an idle main loop.
//
// Memory: code flash 0x08000000 (and its alias at 0) as mapped memory, RAM
// 0x20000000 (48 KB); the peripherals, the system control space and the flash
// pages the firmware reads and programs go through the CoreBus.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/cortexm/core_bus.h"
#include "sim/cortexm/cycle_table.h"
#include "sim/cortexm/elf_image.h"

struct uc_struct;

namespace rfkit::sim::cortexm {

constexpr std::uint32_t kFlashBase = 0x08000000;
constexpr std::uint32_t kFlashSize = 256 * 1024;
// Pages the firmware keeps data in (parameters): served by the bus.
constexpr std::uint32_t kDataPagesBase = 0x0803E000;
constexpr std::uint32_t kImageBase = 0x0800C800;  // behind the bootloader
constexpr std::uint32_t kRamBase = 0x20000000;
constexpr std::uint32_t kRamSize = 48 * 1024;
constexpr std::uint32_t kStackPaint = 0xC5C5C5C5;

// Why a debugged core stopped.
enum class DebugStop { Halt, Break, Step, Watch };
struct DebugEvent {
  DebugStop why = DebugStop::Halt;
  char watchKind = 0;  // 'w' write, 'r' read, 'a' access
  std::uint32_t watchAddress = 0;
};

// A debugger on the core (gdb_server.h). stopped() is called from inside the
// emulator's hooks before the instruction at PC runs, and returns when the
// core is to go on: meanwhile no board time passes, so the whole world holds
// still. poll() is called between runs to notice a halt request.
class DebugAgent {
 public:
  virtual ~DebugAgent() = default;
  virtual void stopped(const DebugEvent& event) = 0;
  virtual void poll() = 0;
};

class CortexM3 {
 public:
  // Loads the image into flash, paints the stack and starts the core as the
  // bootloader hands over: MSP and PC from the image's vector table.
  CortexM3(const ElfImage& image, CoreBus& bus, Nanos powerOn);
  ~CortexM3();
  CortexM3(const CortexM3&) = delete;
  CortexM3& operator=(const CortexM3&) = delete;

  // Run until board time reaches `limit` (or the core halts on a fault).
  void runTo(Nanos limit);
  Nanos now() const { return toNs(cycles_); }
  std::uint64_t cycles() const { return cycles_; }
  // Cycles spent running code (not asleep, not skipped as an idle loop).
  std::uint64_t busyCycles() const { return busyCycles_; }
  // Stopped on a fault (reported through the bus); time still moves.
  bool halted() const { return halted_; }
  // Stop for good now (power gone), also from inside a bus access.
  void haltNow();

  // The deepest the stack has been (bytes below its top), from the paint.
  std::uint32_t stackUsed() const;
  std::uint32_t stackReserved() const { return stackTop_ - stackBottom_; }
  // What the linker script reserves for the stack at least (0: not said).
  std::uint32_t stackReservation() const { return stackReservation_; }
  std::uint64_t loopPasses() const { return loopPasses_; }
  std::uint64_t idleSkips() const { return idleSkips_; }
  std::uint64_t exceptionsTaken() const { return exceptionsTaken_; }

  // Interrupts anywhere: besides block starts, a pending interrupt may enter
  // before any instruction of the block it became due in, the instruction
  // picked by a generator seeded with `seed`, so that a read-modify-write
  // left unmasked meets the interrupt in its middle as on silicon. Call before
  // the first runTo (later works, at a cost). Deterministic per seed; an interrupted block is
  // charged in full (a few cycles more than silicon).
  void setInterruptsAnywhere(std::uint64_t seed);
  bool interruptsAnywhere() const { return anywhere_; }
  std::uint64_t midBlockEntries() const { return midBlockEntries_; }

  // Debugging: breakpoints and watchpoints start cleared; with `halt` the
  // core stops before its next instruction. nullptr detaches.
  void attachDebugger(DebugAgent* agent, bool halt = true);
  void debugHalt() { debugHalt_ = true; }  // stop before the next instruction
  void debugStep() { stepping_ = true; }   // one instruction, then stop
  void setBreakpoint(std::uint32_t address, bool on);
  // kind 'w', 'r' or 'a'; RAM only.
  bool setWatchpoint(char kind, std::uint32_t address, std::uint32_t length, bool on);
  // Memory as a debugger sees it: RAM, code flash, and the peripherals
  // through the bus without read side effects. False where nothing is.
  bool debugRead(std::uint32_t address, std::uint8_t* out, std::size_t n);
  bool debugWrite(std::uint32_t address, const std::uint8_t* in, std::size_t n);
  // Registers by the debugger's numbering: r0-r12, sp, lr, pc, xpsr, msp,
  // psp, primask, basepri, faultmask, control (0-22).
  static constexpr int kDebugRegisters = 23;
  std::uint32_t debugRegister(int n) const;
  void setDebugRegister(int n, std::uint32_t value);
  // The core as after reset: stack pointer and PC from the vector table, no
  // exception active, masks clear. The peripherals keep their state.
  void reset();

  // For tests and tools: a core register (Unicorn's register id).
  std::uint32_t reg(int id) const;

 private:
  enum class Stop { None, Limit, Fault, Refresh };
  struct Region {
    CortexM3* core;
    std::uint32_t base;
  };

  Nanos toNs(std::uint64_t c) const { return t0_ + c * 125 / 9; }
  std::uint64_t toCycles(Nanos t) const { return t <= t0_ ? 0 : ((t - t0_) * 9 + 124) / 125; }

  static void onBlock(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* self);
  static void onInterrupt(uc_struct* uc, std::uint32_t intno, void* self);
  static bool onInvalid(uc_struct* uc, int type, std::uint64_t address, int size,
                        std::int64_t value, void* self);
  static void onLoopPass(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* self);
  static void onInstruction(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* self);
  static std::uint64_t onMmioRead(uc_struct* uc, std::uint64_t offset, unsigned size, void* region);
  static void onMmioWrite(uc_struct* uc, std::uint64_t offset, unsigned size, std::uint64_t value,
                          void* region);

  void block(std::uint32_t address, std::uint32_t size);
  std::uint32_t busRead(std::uint32_t address, unsigned size);
  void busWrite(std::uint32_t address, std::uint32_t value, unsigned size);
  std::uint32_t blockCost(std::uint32_t address, std::uint32_t size);
  // The exception that would enter now, or -1 (and whether one waits masked).
  int exceptionToTake();
  // returnAddress: where the interrupted code goes on (ignored when tail-chaining).
  void enterException(int exception, bool tailChain, std::uint32_t returnAddress);
  void returnFromException(std::uint32_t excReturn);
  void loopPass();
  void instruction(std::uint32_t address);
  bool debugStopHere(std::uint32_t address);
  void ensureInstructionHook();
  // A hook added after code ran (outside a run, never from inside a hook).
  void addHook(int type, void* callback, std::uint32_t begin, std::uint32_t end, const char* what);
  void refreshCode();  // drops translations of code a debugger rewrote
  void handOver();     // MSP and PC from the image's vector table
  static void onWatch(uc_struct* uc, int type, std::uint64_t address, int size, std::int64_t value,
                      void* self);
  std::uint32_t nextRandom();
  void stop(Stop why);
  void raiseFault(const std::string& what, std::uint32_t pc);
  std::uint32_t readReg(int id) const;
  void writeReg(int id, std::uint32_t value);
  bool readWord(std::uint32_t address, std::uint32_t& value) const;
  bool writeWord(std::uint32_t address, std::uint32_t value);

  const ElfImage& image_;
  CoreBus& bus_;
  CycleTable cycleTable_;
  uc_struct* uc_ = nullptr;
  std::vector<std::uint8_t> flash_;
  std::vector<std::uint8_t> ram_;
  std::array<Region, 3> regions_{};

  Nanos t0_;
  std::uint64_t cycles_ = 0;
  std::uint64_t busyCycles_ = 0;
  std::uint64_t blockStart_ = 0;  // cycles at the current block's entry
  std::uint32_t mmioCycles_ = 0;  // into the current block, at its peripheral accesses
  std::uint32_t seqNext_ = 0;
  std::uint32_t resumeAt_ = 0;  // the block a stop left unexecuted     // address that follows the
                                // last block without a branch
  Nanos limit_ = 0;
  Nanos checkAt_ = 0;  // next time the blocks must look at events and interrupts
  Stop stop_ = Stop::None;
  bool halted_ = false;
  bool sleeping_ = false;
  std::uint32_t tailReturn_ = 0;  // EXC_RETURN a tail-chained handler returns with
  bool maskedPending_ = false;    // an exception waits behind PRIMASK, BASEPRI or priority
  std::vector<int> active_;       // exceptions being handled, innermost last
  // Block costs by half-word offset into flash (high half: block size).
  std::vector<std::uint32_t> costs_;

  std::uint32_t stackBottom_ = 0, stackTop_ = 0, stackReservation_ = 0;
  bool stackBottomReported_ = false;
  std::uint32_t dataEnd_ = 0;  // end of the globals compared at a loop pass

  // Debugging (attachDebugger).
  DebugAgent* debugger_ = nullptr;
  bool instructionHook_ = false, watchHook_ = false;
  bool debugHalt_ = false, stepping_ = false;
  std::vector<std::uint32_t> breakpoints_;
  struct Watch {
    char kind;
    std::uint32_t address, length;
  };
  std::vector<Watch> watches_;
  bool watchHit_ = false;
  std::uint32_t codeFrom_ = ~0u, codeTo_ = 0;  // code the debugger rewrote
  DebugEvent watchEvent_;

  // Interrupts anywhere (setInterruptsAnywhere).
  bool anywhere_ = false;
  std::uint64_t rng_ = 0;
  std::uint32_t armedAt_ = 0;     // enter before this instruction of the block (0: not armed)
  std::uint32_t instrIndex_ = 0;  // instructions of the current block seen so far
  std::uint32_t itLeft_ = 0;      // instructions still inside an IT block
  std::uint64_t midBlockEntries_ = 0;

  // Idle-loop detection at the main loop's pass (see loopPass).
  std::uint32_t loopAddress_ = 0;
  std::uint64_t passSig_ = 0, prevPassSig_ = 1;
  bool passEffect_ = true, passVaries_ = true;
  bool passBusy_ = true;  // the pass wrote a peripheral register from thread mode
  bool haveSnapshot_ = false;
  std::vector<std::uint8_t> snapshot_;
  std::array<std::uint32_t, 16> snapRegs_{};
  std::uint64_t loopPasses_ = 0, idleSkips_ = 0, exceptionsTaken_ = 0;

  bool trace_ = false;
  // What an invalid access hook saw, for the fault report.
  std::string invalidAccess_;
};

}  // namespace rfkit::sim::cortexm
