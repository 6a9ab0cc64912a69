/*
 * Checks that a Screen written as PNG, to a file or to memory, reads back through libpng pixel for
 * pixel at the chosen scale, that bad paths and scales throw, and that terminal art packs two
 * pixel rows into each character cell with an optional border.
 */
#include "sim/lcd/screen_image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace rfkit::sim {
namespace {

Screen pattern() {
  Screen s;
  for (int y = 0; y < Screen::kHeight; ++y)
    for (int x = 0; x < Screen::kWidth; ++x) s.setPixel(x, y, (x * 7 + y * 3) % 5 == 0);
  s.setPixel(0, 0, true);
  // For (191, 95) the rule gives 1622 % 5 = 2, so this corner is set by hand to make the last
  // pixel dark.
  s.setPixel(191, 95, true);
  return s;
}

struct Decoded {
  png_uint_32 width = 0, height = 0;
  std::vector<std::uint8_t> gray;
};

// Reads back with libpng itself, as any viewer would.
Decoded decode(png_image& image, bool ok) {
  // ok is the begin-read result; on failure libpng leaves its reason in image.message.
  if (!ok) throw std::runtime_error(image.message);
  // Eight-bit gray gives one byte per pixel. With a row stride of 0 rows are packed, so pixel (x,
  // y) sits at y * width + x.
  image.format = PNG_FORMAT_GRAY;
  Decoded d{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, d.gray.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  return d;
}

void expectSamePicture(const Decoded& d, const Screen& s, int scale) {
  // Each screen pixel becomes a scale x scale block.
  ASSERT_EQ(d.width, static_cast<png_uint_32>(Screen::kWidth * scale));
  ASSERT_EQ(d.height, static_cast<png_uint_32>(Screen::kHeight * scale));
  int wrong = 0;
  for (png_uint_32 y = 0; y < d.height; ++y)
    for (png_uint_32 x = 0; x < d.width; ++x) {
      const std::uint8_t want =
          s.pixel(static_cast<int>(x) / scale, static_cast<int>(y) / scale) ? 0x00 : 0xFF;
      // Counting mismatches instead of asserting each keeps a broken image from producing
      // thousands of failures.
      wrong += d.gray[y * d.width + x] != want;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(ScreenImage, PngFileReadsBackPixelForPixel) {
  const Screen s = pattern();
  const auto path = std::filesystem::temp_directory_path() /
                    ("lcd_model_test_" + std::to_string(::getpid()) + ".png");
  for (int scale : {1, 3}) {
    writePng(s, path, scale);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const Decoded d = decode(image, png_image_begin_read_from_file(&image, path.c_str()));
    expectSamePicture(d, s, scale);
  }
  std::filesystem::remove(path);
}

TEST(ScreenImage, PngInMemoryReadsBackPixelForPixel) {
  const Screen s = pattern();
  const auto bytes = encodePng(s, 2);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const Decoded d =
      decode(image, png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
  expectSamePicture(d, s, 2);
}

TEST(ScreenImage, PngErrorsAreReported) {
  // A missing directory must surface as an exception, and so must a scale of 0.
  EXPECT_THROW(writePng(Screen{}, "/nonexistent-dir/x.png"), std::runtime_error);
  EXPECT_THROW(encodePng(Screen{}, 0), std::invalid_argument);
}

TEST(ScreenImage, TerminalArtPutsTwoPixelRowsInEachCharacter) {
  Screen s;
  s.setPixel(0, 0, true);  // top half
  s.setPixel(1, 1, true);  // bottom half
  s.setPixel(2, 0, true);  // both
  s.setPixel(2, 1, true);
  s.setPixel(191, 95, true);  // bottom half of the last line's last character
  std::vector<std::string> lines;
  std::istringstream in(terminalArt(s));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // 96 pixel rows make 48 text lines, plus a top and a bottom border line.
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines[1].substr(0, std::string("│▀▄█ ").size()), "│▀▄█ ");
  EXPECT_EQ(lines[48].substr(lines[48].size() - std::string("▄│").size()), "▄│");
  const std::string blankLine = "│" + std::string(192, ' ') + "│";
  for (std::size_t i = 2; i < 48; ++i) EXPECT_EQ(lines[i], blankLine) << i;

  const std::string bare = terminalArt(Screen{}, {.border = false, .invert = true});
  std::string full;
  for (int i = 0; i < 192; ++i) full += "█";
  // Inverted, a blank screen becomes all full blocks, 192 per line, with no border characters.
  EXPECT_EQ(bare.substr(0, full.size() + 1), full + "\n");
  EXPECT_EQ(std::count(bare.begin(), bare.end(), '\n'), 48);
}

}  // namespace
}  // namespace rfkit::sim
