// Runs sigrok-cli's protocol decoders over a Value Change Dump and collects
// what each decoder instance ("spi-1", "i2c-1", ...) printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace rfkit::sim::test {

struct SigrokOutput {
  std::map<std::string, std::vector<std::string>> lines;  // by decoder instance
  std::string errors;                                     // what it said on stderr
};

// `decoders`: the -P options; `annotations`: the -A value. The dump is read
// in 10 ns samples, well inside the shortest level the board produces.
inline SigrokOutput runSigrok(const std::filesystem::path& vcd, const std::string& decoders,
                              const std::string& annotations) {
  SigrokOutput result;
  const auto out = std::filesystem::path(vcd).replace_extension(".decoded");
  const auto err = std::filesystem::path(vcd).replace_extension(".stderr");
  const std::string command = "sigrok-cli -i '" + vcd.string() + "' -I vcd:downsample=10 " +
                              decoders + " -A " + annotations + " > '" + out.string() + "' 2> '" +
                              err.string() + "'";
  const int status = std::system(command.c_str());
  std::ifstream e(err);
  result.errors.assign(std::istreambuf_iterator<char>(e), {});
  EXPECT_EQ(status, 0) << command << "\n" << result.errors;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.find(": ");
    if (colon == std::string::npos) continue;
    result.lines[line.substr(0, colon)].push_back(line.substr(colon + 2));
  }
  return result;
}

// "0A FF 3C" -> the bytes.
inline std::vector<std::uint8_t> hexBytes(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
  }
  return bytes;
}

// The test fails, not skips, without the decoder: the dependency step installs it.
inline void requireSigrok() {
  ASSERT_EQ(std::system("command -v sigrok-cli > /dev/null 2>&1"), 0)
      << "sigrok-cli is installed by tools/install-deps.sh";
}

}  // namespace rfkit::sim::test
