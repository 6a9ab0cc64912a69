// The panel as pictures: a PNG (for files and reports) and half-block
// character art (two pixel rows per terminal line).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/lcd/screen.h"

namespace rfkit::sim {

// 8-bit grayscale PNG, each pixel drawn as a scale x scale square; dark
// pixels are 0x00 and light ones 0xFF. Throws std::runtime_error on failure.
std::vector<std::uint8_t> encodePng(const Screen& screen, int scale = 1);
void writePng(const Screen& screen, const std::filesystem::path& path, int scale = 1);

struct TerminalArt {
  bool border = true;   // box-drawing frame around the panel
  bool invert = false;  // draw light pixels instead of dark ones
};

// 48 lines of 192 UTF-8 characters (plus the frame), each '\n'-terminated.
std::string terminalArt(const Screen& screen, TerminalArt style = {});

}  // namespace rfkit::sim
