// An image board's processor: the board image (rfkit_app.elf) on the
// emulated Cortex-M3, its loads and stores served by the register fronts of
// the board's MCU model. Takes the place of the host-built firmware module
// and its fiber; the parts on the board are the same.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/cortexm/core_bus.h"
#include "sim/cortexm/cortex_m3.h"
#include "sim/cortexm/elf_image.h"
#include "sim/mcu/sim_mcu.h"
#include "sim/model_issue.h"

namespace rfkit::sim {

class ImageCore final : private cortexm::CoreBus {
 public:
  // Puts `mcu` into image mode and starts the image at `powerOn`.
  ImageCore(std::shared_ptr<const cortexm::ElfImage> image, Mcu& mcu, Nanos powerOn);

  void runTo(Nanos t);
  // Stopped for good: a core fault, or power lost during a flash operation.
  bool halted() const { return core_.halted() || powerLost_; }
  const std::vector<ModelIssue>& issues() const { return issues_; }
  cortexm::CortexM3& core() { return core_; }

  // The images beside the simulator: "" (the board image), "capture", "uart3".
  static std::string imagePath(const std::string& variant);
  // Parsed once per path for all boards of the process.
  static std::shared_ptr<const cortexm::ElfImage> load(const std::string& path);

 private:
  std::uint32_t read(std::uint32_t address, unsigned bytes) override;
  void write(std::uint32_t address, std::uint32_t value, unsigned bytes) override;
  bool readIsStable(std::uint32_t address) const override { return Mcu::readIsStable(address); }
  bool peek(std::uint32_t address, unsigned bytes, std::uint32_t& value) override;
  void syncTo(Nanos t) override;
  Nanos nextEventTime() override;
  std::uint64_t irqsPending() override { return mcu_.irqsPending(); }
  bool systickPending() override { return mcu_.systickPending(); }
  bool pendsvPending() override { return mcu_.pendsvPending(); }
  std::uint8_t exceptionPriority(int exception) override {
    return mcu_.exceptionPriority(exception);
  }
  void exceptionEntered(int exception) override { mcu_.exceptionEntered(exception); }
  // The MCU's clock moves with the image's accesses: brought to the return
  // first, so that a handler's time (Mcu::interruptTime) holds its code after
  // its last access.
  void exceptionReturned(int exception) override {
    syncTo(core_.now());
    mcu_.exceptionReturned(exception);
  }
  std::uint32_t priorityGroup() override { return mcu_.priorityGroup(); }
  std::uint32_t vtor() override { return mcu_.vtor(); }
  bool stackAlignOnEntry() override;
  void fault(Nanos t, const std::string& what) override;
  // The MCU model stops a board by throwing (power lost mid-operation); no
  // exception may cross the emulator, so it becomes a halt here.
  template <typename F>
  auto guarded(F&& f) -> decltype(f());

  std::shared_ptr<const cortexm::ElfImage> image_;
  Mcu& mcu_;
  bool powerLost_ = false;
  std::vector<ModelIssue> issues_;
  cortexm::CortexM3 core_;
};

}  // namespace rfkit::sim
