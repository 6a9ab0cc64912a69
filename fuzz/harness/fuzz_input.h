// Reads a fuzz input as a stream of small numbers and byte strings; past the
// end every read gives zeros, so any input is a complete program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rfkit::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}

  bool empty() const { return n_ == 0; }
  std::size_t remaining() const { return n_; }

  std::uint8_t u8() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
  // Up to `len` bytes (fewer at the end of the input).
  std::vector<std::uint8_t> bytes(std::size_t len) {
    if (len > n_) len = n_;
    std::vector<std::uint8_t> out(p_, p_ + len);
    p_ += len;
    n_ -= len;
    return out;
  }
  std::vector<std::uint8_t> rest() { return bytes(n_); }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
};

}  // namespace rfkit::fuzz
