// A snapshot of the 192 x 96 panel as it shows, kept in the controller's own
// layout: one byte per column per 8-pixel page, bit 7 the top pixel.
#pragma once

#include <array>
#include <cstdint>

namespace rfkit::sim {

class Screen {
 public:
  static constexpr int kWidth = 192;
  static constexpr int kHeight = 96;
  static constexpr int kPages = kHeight / 8;

  // 0-based pixel coordinates; true is a dark pixel. Outside the panel: false.
  bool pixel(int x, int y) const {
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return false;
    return (bytes_[index(x, y / 8)] >> (7 - y % 8)) & 1U;
  }
  void setPixel(int x, int y, bool dark) {
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
    const auto mask = static_cast<std::uint8_t>(0x80U >> (y % 8));
    auto& b = bytes_[index(x, y / 8)];
    b = dark ? static_cast<std::uint8_t>(b | mask) : static_cast<std::uint8_t>(b & ~mask);
  }
  // 0-based column and display page.
  std::uint8_t pageByte(int column, int page) const {
    if (column < 0 || column >= kWidth || page < 0 || page >= kPages) return 0;
    return bytes_[index(column, page)];
  }
  void setPageByte(int column, int page, std::uint8_t value) {
    if (column < 0 || column >= kWidth || page < 0 || page >= kPages) return;
    bytes_[index(column, page)] = value;
  }
  bool blank() const {
    for (auto b : bytes_)
      if (b != 0) return false;
    return true;
  }
  bool operator==(const Screen&) const = default;

 private:
  static constexpr int index(int column, int page) { return page * kWidth + column; }
  std::array<std::uint8_t, kWidth * kPages> bytes_{};
};

}  // namespace rfkit::sim
