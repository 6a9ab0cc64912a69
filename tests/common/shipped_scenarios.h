// The scenarios shipped in scenarios/, for tests that run each of them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace rfkit::sim {

// Absolute: tests change the working directory before they open a file.
inline std::vector<std::filesystem::path> shippedScenarios() {
  const auto dir = std::filesystem::absolute(std::filesystem::path(__FILE__).parent_path() / ".." /
                                             ".." / "scenarios");
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".scn") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A test name from a scenario file's name.
inline std::string shippedScenarioName(
    const ::testing::TestParamInfo<std::filesystem::path>& info) {
  std::string name = info.param.stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace rfkit::sim
