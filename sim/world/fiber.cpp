#include "sim/world/fiber.h"

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <stdexcept>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define RFKIT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RFKIT_ASAN 1
#endif
#endif

#ifdef RFKIT_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace rfkit::sim {

namespace ctx = boost::context;

namespace {

// Where a stack lies, for the sanitizer.
struct StackBounds {
  const void* bottom = nullptr;
  std::size_t size = 0;
};

// Announce a switch to the stack `to`; `fake` keeps this side's fake frames
// (null: this side ends and its fake frames go).
inline void startSwitch([[maybe_unused]] void** fake, [[maybe_unused]] const StackBounds& to) {
#ifdef RFKIT_ASAN
  __sanitizer_start_switch_fiber(fake, to.bottom, to.size);
#endif
}

// Arrived: restore this side's fake frames; `from` learns the stack we came
// from (may be null).
inline void finishSwitch([[maybe_unused]] void* fake, [[maybe_unused]] StackBounds* from) {
#ifdef RFKIT_ASAN
  if (from != nullptr) {
    __sanitizer_finish_switch_fiber(fake, &from->bottom, &from->size);
  } else {
    __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
  }
#endif
}

// Guard-paged stacks that remember where they are and leave no sanitizer
// poison behind for whatever is mapped there next.
struct BoundStack {
  ctx::protected_fixedsize_stack inner;
  StackBounds* bounds;

  ctx::stack_context allocate() {
    ctx::stack_context sc = inner.allocate();
    bounds->bottom = static_cast<char*>(sc.sp) - sc.size;
    bounds->size = sc.size;
    return sc;
  }
  void deallocate(ctx::stack_context& sc) noexcept {
#ifdef RFKIT_ASAN
    __asan_unpoison_memory_region(static_cast<char*>(sc.sp) - sc.size, sc.size);
#endif
    inner.deallocate(sc);
  }
};

// Thrown out of suspend() when a fiber is destroyed before its body ended.
struct Cancelled {};

}  // namespace

struct Fiber::Impl {
  ctx::fiber self;    // the body, while it is suspended
  ctx::fiber caller;  // the caller of resume(), while the body runs
  StackBounds own;
  StackBounds callerStack;
};

Fiber::Fiber(std::function<void()> body, std::size_t stackBytes)
    : impl_(std::make_unique<Impl>()), body_(std::move(body)) {
  Impl* impl = impl_.get();
  impl->self = ctx::fiber(std::allocator_arg,
                          BoundStack{ctx::protected_fixedsize_stack(stackBytes), &impl->own},
                          [this, impl](ctx::fiber&& caller) {
                            finishSwitch(nullptr, &impl->callerStack);
                            impl->caller = std::move(caller);
                            try {
                              if (!cancelled_) body_();
                            } catch (const Cancelled&) {
                            } catch (...) {
                              failure_ = std::current_exception();
                            }
                            finished_ = true;
                            startSwitch(nullptr, impl->callerStack);  // this stack ends here
                            return std::move(impl->caller);
                          });
}

Fiber::~Fiber() {
  // An unfinished body unwinds from its suspend() on its own stack, where
  // the sanitizer sees it, rather than by the library's forced unwinding.
  if (!finished_ && !running_) {
    cancelled_ = true;
    try {
      resume();
    } catch (...) {
    }
  }
}

void Fiber::resume() {
  if (running_) throw std::logic_error("fiber resumed from inside itself");
  if (finished_) return;
  running_ = true;
  void* fake = nullptr;
  startSwitch(&fake, impl_->own);
  impl_->self = std::move(impl_->self).resume();
  finishSwitch(fake, nullptr);
  running_ = false;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Fiber::suspend() {
  if (!running_) throw std::logic_error("fiber suspended from outside");
  void* fake = nullptr;
  startSwitch(&fake, impl_->callerStack);
  impl_->caller = std::move(impl_->caller).resume();
  finishSwitch(fake, &impl_->callerStack);
  if (cancelled_) throw Cancelled{};
}

}  // namespace rfkit::sim
