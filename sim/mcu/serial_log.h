// What a USART put on its line, byte by byte, with the time each byte ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "sim/mcu/device.h"

namespace rfkit::sim {

struct SerialByte {
  // The MCU's own log (a USART without a sink) stamps a byte when its stop
  // bit ended; a board's log when the byte began to shift out.
  Nanos t;
  std::uint8_t value;
};

// A serial log grows for as long as a board runs. It appends into large
// chunks that never move once full (a single vector would copy everything
// at each growth), times and values apart (9 bytes a byte, not a padded
// 16): a busy board's log costs few allocations and few fresh pages.
// Reads give SerialByte values.
class SerialLog {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = SerialByte;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = SerialByte;

    const_iterator() = default;
    const_iterator(const SerialLog* log, std::size_t i) : log_(log), i_(i) {}
    SerialByte operator*() const { return (*log_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const const_iterator was = *this;
      ++i_;
      return was;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    const SerialLog* log_ = nullptr;
    std::size_t i_ = 0;
  };

  void push_back(SerialByte b) {
    if (chunks_.empty() || chunks_.back().times.size() == kChunk) {
      chunks_.emplace_back();
      // A log past its first chunk keeps growing: take whole chunks at once.
      if (chunks_.size() > 1) chunks_.back().reserve();
    }
    Chunk& c = chunks_.back();
    // A copied chunk holds only what it had; it grows to a whole one again.
    if (c.times.size() == c.times.capacity() && chunks_.size() > 1) c.reserve();
    c.times.push_back(b.t);
    c.values.push_back(b.value);
    ++size_;
  }
  std::size_t size() const { return size_; }
  // Host memory its bytes take.
  std::size_t bytes() const { return size_ * (sizeof(Nanos) + sizeof(std::uint8_t)); }
  bool empty() const { return size_ == 0; }
  void clear() {
    chunks_.clear();
    size_ = 0;
  }
  SerialByte operator[](std::size_t i) const {
    const Chunk& c = chunks_[i / kChunk];
    return {c.times[i % kChunk], c.values[i % kChunk]};
  }
  SerialByte back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  static constexpr std::size_t kChunk = 8192;
  struct Chunk {
    std::vector<Nanos> times;
    std::vector<std::uint8_t> values;
    void reserve() {
      times.reserve(kChunk);
      values.reserve(kChunk);
    }
  };
  std::vector<Chunk> chunks_;
  std::size_t size_ = 0;
};

}  // namespace rfkit::sim
