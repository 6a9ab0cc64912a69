/*
 * Turns a Screen into pictures. raster() expands each panel pixel into a scale x scale block of
 * 8-bit gray bytes, which encodePng and writePng both hand to libpng's simplified write API.
 * terminalArt instead packs two pixel rows into one half-block character per column. Raster keeps
 * the png_image header and its buffer together so the two PNG paths share one set-up, and the
 * header's message field carries libpng's error text into the thrown exception.
 */
#include "sim/lcd/screen_image.h"

#include <png.h>

#include <stdexcept>

namespace rfkit::sim {

namespace {

constexpr std::uint8_t kDark = 0x00;
constexpr std::uint8_t kLight = 0xFF;

struct Raster {
  png_image image{};
  std::vector<std::uint8_t> pixels;
};

Raster raster(const Screen& screen, int scale) {
  if (scale < 1 || scale > 16) throw std::invalid_argument("PNG scale must be 1..16");
  Raster r;
  r.image.version = PNG_IMAGE_VERSION;
  r.image.format = PNG_FORMAT_GRAY;
  r.image.width = static_cast<png_uint_32>(Screen::kWidth * scale);
  r.image.height = static_cast<png_uint_32>(Screen::kHeight * scale);
  // One byte per output pixel; at scale 16 that is 3072 x 1536 = 4,718,592 bytes.
  r.pixels.resize(std::size_t{r.image.width} * r.image.height);
  // Dividing by scale maps each output pixel back to its panel pixel: at scale 2, output column 5
  // reads panel column 2.
  for (std::size_t y = 0; y < r.image.height; ++y)
    for (std::size_t x = 0; x < r.image.width; ++x)
      r.pixels[y * r.image.width + x] =
          screen.pixel(static_cast<int>(x) / scale, static_cast<int>(y) / scale) ? kDark : kLight;
  return r;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const Screen& screen, int scale) {
  Raster r = raster(screen, scale);
  png_alloc_size_t size = 0;
  // With a null buffer, libpng only stores the needed byte count in size, so the vector can be
  // sized before the real write.
  if (!png_image_write_to_memory(&r.image, nullptr, &size, 0, r.pixels.data(), 0, nullptr))
    throw std::runtime_error(std::string("PNG encoding failed: ") + r.image.message);
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&r.image, out.data(), &size, 0, r.pixels.data(), 0, nullptr))
    throw std::runtime_error(std::string("PNG encoding failed: ") + r.image.message);
  // Trims the buffer to the byte count the second call reports.
  out.resize(size);
  return out;
}

void writePng(const Screen& screen, const std::filesystem::path& path, int scale) {
  Raster r = raster(screen, scale);
  if (!png_image_write_to_file(&r.image, path.c_str(), 0, r.pixels.data(), 0, nullptr))
    throw std::runtime_error("cannot write " + path.string() + ": " + r.image.message);
}

std::string terminalArt(const Screen& screen, TerminalArt style) {
  // Index: top pixel shown * 2 + bottom pixel shown.
  static constexpr const char* kCells[4] = {" ", "\u2584", "\u2580", "\u2588"};
  std::string out;
  auto rule = [&](const char* left, const char* right) {
    out += left;
    for (int x = 0; x < Screen::kWidth; ++x) out += "\u2500";
    out += right;
    out += '\n';
  };
  if (style.border) rule("\u250C", "\u2510");
  // The panel height is even, so y + 1 stays inside the panel and the 96 rows give 48 lines.
  for (int y = 0; y < Screen::kHeight; y += 2) {
    if (style.border) out += "\u2502";
    for (int x = 0; x < Screen::kWidth; ++x) {
      // Comparing with invert flips every pixel when invert is set, so light pixels are the ones
      // drawn.
      const bool top = screen.pixel(x, y) != style.invert;
      const bool bottom = screen.pixel(x, y + 1) != style.invert;
      // For a dark top pixel over a light bottom one, the index is 2 + 0 = 2, the upper half
      // block.
      out += kCells[(top ? 2 : 0) + (bottom ? 1 : 0)];
    }
    if (style.border) out += "\u2502";
    out += '\n';
  }
  if (style.border) rule("\u2514", "\u2518");
  return out;
}

}  // namespace rfkit::sim
