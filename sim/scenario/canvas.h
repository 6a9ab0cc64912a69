// A small RGB raster with lines, marks and the board's 8 x 16 font, written as
// PNG: the range plot and captioned snapshots.
#pragma once

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/lcd/screen_text.h"

namespace rfkit::sim {

// A raster of RGB pixels, three bytes each and stored row by row, that starts white and draws
// points, thick lines, square and round marks and text in the board's 8 x 16 font, then saves
// itself as a PNG through libpng's simplified write API. Every shape is drawn through set, which
// drops pixels outside the raster, so marks and labels may run off an edge without harm.
struct Rgb {
  std::uint8_t r, g, b;
};
inline constexpr Rgb kBlack{0, 0, 0}, kGrid{220, 220, 220}, kPerColour{31, 90, 200},
    kRssiColour{200, 40, 40};

class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w * h) * 3, 255) {}
  int width() const { return w_; }
  int height() const { return h_; }
  void set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    auto* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  void line(double x0, double y0, double x1, double y1, Rgb c, int thick = 1) {
    // Samples the segment at n + 1 evenly spaced points, n being the longer of the x and y spans
    // plus one, so neighbouring points are at most one pixel apart: 0,0 to 10,3 gives n = 11 and
    // 12 points. Each point is widened to a thick x thick square offset by thick / 2, so thick 2
    // paints offsets -1 and 0.
    const int n = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
    for (int i = 0; i <= n; ++i) {
      const double t = static_cast<double>(i) / n;
      const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
      const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
      for (int dx = 0; dx < thick; ++dx)
        for (int dy = 0; dy < thick; ++dy) set(x + dx - thick / 2, y + dy - thick / 2, c);
    }
  }
  // Filled square with sides of 2 * half + 1 pixels around x, y.
  void box(int x, int y, int half, Rgb c) {
    for (int dx = -half; dx <= half; ++dx)
      for (int dy = -half; dy <= half; ++dy) set(x + dx, y + dy, c);
  }
  // Filled circle: every pixel whose distance from the centre is at most r.
  void disc(int x, int y, int r, Rgb c) {
    for (int dx = -r; dx <= r; ++dx)
      for (int dy = -r; dy <= r; ++dy)
        if (dx * dx + dy * dy <= r * r) set(x + dx, y + dy, c);
  }
  // 8 x 16 text; vertical runs the glyphs bottom to top.
  void text(int x, int y, const std::string& s, Rgb c, bool vertical = false) {
    const Font8x16 font = boardFont();
    for (std::size_t i = 0; i < s.size(); ++i) {
      // A character outside the font is skipped but keeps its 8-pixel cell, because the position
      // comes from i.
      const int code = static_cast<unsigned char>(s[i]) - font.first;
      if (code < 0 || static_cast<std::size_t>(code) * 16 + 16 > font.glyphs.size()) continue;
      const auto* g = &font.glyphs[static_cast<std::size_t>(code) * 16];
      for (int gy = 0; gy < 16; ++gy)
        for (int gx = 0; gx < 8; ++gx) {
          // Each glyph is 16 bytes: bytes 0-7 are the columns of the upper eight rows, bytes 8-15
          // those of the lower eight, with bit 7 as each half's top row; row 10, column 3 reads
          // byte 11 with mask 0x20.
          if (!(g[(gy / 8) * 8 + gx] & (0x80 >> (gy % 8)))) continue;
          const int ox = static_cast<int>(i) * 8 + gx;
          // Vertical text is turned a quarter turn counter-clockwise: the string runs upwards from
          // y and glyph rows go rightwards from x.
          if (vertical) {
            set(x + gy, y - ox, c);
          } else {
            set(x + ox, y + gy, c);
          }
        }
    }
  }
  void writePng(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.format = PNG_FORMAT_RGB;
    image.width = static_cast<png_uint_32>(w_);
    image.height = static_cast<png_uint_32>(h_);
    // Row stride 0 has libpng take tightly packed rows of width * 3 bytes, which is how px_ is
    // laid out; on failure image.message holds libpng's reason.
    if (!png_image_write_to_file(&image, path.c_str(), 0, px_.data(), 0, nullptr))
      throw std::runtime_error("cannot write " + path.string() + ": " + image.message);
  }

 private:
  int w_, h_;
  std::vector<std::uint8_t> px_;
};

}  // namespace rfkit::sim
