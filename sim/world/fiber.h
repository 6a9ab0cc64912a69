// A body of code on a stack of its own, run on the calling thread by switching
// stacks in user space: resuming it and suspending back cost a few register
// moves, not a kernel hand-over between threads. Each board's firmware runs
// on one, so many boards share one host thread and run in a fixed order.
//
// AddressSanitizer is told about every switch, so it keeps tracking the stack
// it is on (exceptions that unwind the firmware included).
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace rfkit::sim {

class Fiber {
 public:
  // `body` must not call resume() of its own fiber.
  Fiber(std::function<void()> body, std::size_t stackBytes);
  // A fiber destroyed before its body returned is unwound first: its
  // suspend() throws, so the body's destructors run.
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // Run the body until it suspends or returns. An exception escaping the
  // body is rethrown here.
  void resume();
  // From inside the body: back to the caller of resume().
  void suspend();

  bool running() const { return running_; }
  bool finished() const { return finished_; }

  // A suspended (or finished) fiber as it stands: the stack from where its
  // registers were saved up to the top, and the sanitizer's view of the
  // whole stack. The stack is the fiber's for its whole life (not freed when
  // the body returns), so a saved state goes back to the same addresses and
  // every pointer into the stack stays right. Nothing that lives across a
  // suspend() may own heap memory: restoring abandons the frames that are
  // there without unwinding them.
  struct State {
    const void* top = nullptr;  // the stack's top: a state belongs to one fiber
    void* context = nullptr;    // where the body's registers lie; null once finished
    bool finished = false;
    std::vector<unsigned char> stack;   // from `context` to the top
    std::vector<unsigned char> shadow;  // AddressSanitizer builds: the whole stack's
    std::size_t bytes() const { return stack.size() + shadow.size(); }
  };
  // Throws std::logic_error while the body runs (or, restoring, for another
  // fiber's state), and std::runtime_error
  // when the sanitizer keeps frames off the stack (detect_stack_use_after_return).
  State save() const;
  void restore(const State& state);

  static constexpr std::size_t kDefaultStack = 512 * 1024;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::function<void()> body_;
  std::exception_ptr failure_;
  bool running_ = false;
  bool finished_ = false;
  bool cancelled_ = false;
};

}  // namespace rfkit::sim
