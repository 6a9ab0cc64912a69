#include "sim/world/fiber.h"

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <cstdint>
#include <cstring>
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

#include "sim/world/raw_copy.h"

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

// Guard-paged stacks that remember where they are. The fiber frees its
// stack itself when it goes (freeStack), not when the body returns: a saved
// state of the body may be put back after that.
struct BoundStack {
  ctx::protected_fixedsize_stack inner;
  StackBounds* bounds;
  ctx::stack_context* kept;

  ctx::stack_context allocate() {
    ctx::stack_context sc = inner.allocate();
    bounds->bottom = static_cast<char*>(sc.sp) - sc.size;
    bounds->size = sc.size;
    *kept = sc;
    return sc;
  }
  void deallocate(ctx::stack_context&) noexcept {}
};

// Leaves no sanitizer poison behind for whatever is mapped there next.
void freeStack(ctx::stack_context& sc) {
#ifdef RFKIT_ASAN
  __asan_unpoison_memory_region(static_cast<char*>(sc.sp) - sc.size, sc.size);
#endif
  ctx::protected_fixedsize_stack(sc.size).deallocate(sc);
}

// The suspended body's context is the one pointer a boost fiber holds.
static_assert(sizeof(ctx::fiber) == sizeof(void*));
void* contextOf(const ctx::fiber& f) {
  void* p = nullptr;
  std::memcpy(&p, static_cast<const void*>(&f), sizeof p);
  return p;
}
void setContext(ctx::fiber& f, void* p) {
  std::memcpy(static_cast<void*>(&f), &p, sizeof p);
}

#ifdef RFKIT_ASAN
// The shadow bytes of [bottom, bottom + size), both 8-byte aligned.
unsigned char* shadowOf(const void* bottom) {
  std::size_t scale = 0, offset = 0;
  __asan_get_shadow_mapping(&scale, &offset);
  return reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(bottom) >> scale) +
                                          offset);
}
std::size_t shadowSize(std::size_t size) {
  std::size_t scale = 0, offset = 0;
  __asan_get_shadow_mapping(&scale, &offset);
  return size >> scale;
}
#endif

// Thrown out of suspend() when a fiber is destroyed before its body ended.
struct Cancelled {};

}  // namespace

struct Fiber::Impl {
  ctx::fiber self;    // the body, while it is suspended
  ctx::fiber caller;  // the caller of resume(), while the body runs
  StackBounds own;
  StackBounds callerStack;
  ctx::stack_context stack;
};

Fiber::Fiber(std::function<void()> body, std::size_t stackBytes)
    : impl_(std::make_unique<Impl>()), body_(std::move(body)) {
  Impl* impl = impl_.get();
  impl->self =
      ctx::fiber(std::allocator_arg,
                 BoundStack{ctx::protected_fixedsize_stack(stackBytes), &impl->own, &impl->stack},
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
  // An unfinished body still needs its stack for the library's unwinding.
  if (finished_ && impl_->stack.sp != nullptr) freeStack(impl_->stack);
}

Fiber::State Fiber::save() const {
  if (running_) throw std::logic_error("a running fiber cannot be saved");
#ifdef RFKIT_ASAN
  if (__asan_get_current_fake_stack() != nullptr) {
    throw std::runtime_error(
        "the address sanitizer keeps stack frames off the stack (detect_stack_use_after_return): "
        "a fiber cannot be saved");
  }
#endif
  State s;
  s.finished = finished_;
  auto* top = static_cast<unsigned char*>(impl_->stack.sp);
  s.top = top;
  if (!finished_) {
    s.context = contextOf(impl_->self);
    const auto* from = static_cast<const unsigned char*>(s.context);
    s.stack.resize(static_cast<std::size_t>(top - from));
    rawCopy(s.stack.data(), from, s.stack.size());
  }
#ifdef RFKIT_ASAN
  s.shadow.resize(shadowSize(impl_->own.size));
  rawCopy(s.shadow.data(), shadowOf(impl_->own.bottom), s.shadow.size());
#endif
  return s;
}

void Fiber::restore(const State& s) {
  if (running_) throw std::logic_error("a running fiber cannot be restored");
  auto* top = static_cast<unsigned char*>(impl_->stack.sp);
  if (s.top != top) throw std::logic_error("a fiber's state restored into another fiber");
  if (s.finished) {
    // The frames there are left as they are: nothing on them owns memory.
    setContext(impl_->self, nullptr);
  } else {
    rawCopy(top - s.stack.size(), s.stack.data(), s.stack.size());
    setContext(impl_->self, s.context);
  }
#ifdef RFKIT_ASAN
  rawCopy(shadowOf(impl_->own.bottom), s.shadow.data(), s.shadow.size());
#endif
  finished_ = s.finished;
  cancelled_ = false;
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
