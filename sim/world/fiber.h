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
