#include "sim/mcu/serial_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace rfkit::sim {
namespace {

SerialByte byteAt(std::size_t i) {
  return {1000 + 7 * static_cast<Nanos>(i), static_cast<std::uint8_t>(i * 31)};
}

void expectHolds(const SerialLog& log, std::size_t n) {
  ASSERT_EQ(log.size(), n);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(log[i].t, byteAt(i).t) << i;
    ASSERT_EQ(log[i].value, byteAt(i).value) << i;
  }
  std::size_t i = 0;
  for (const auto& b : log) {
    ASSERT_EQ(b.t, byteAt(i).t) << i;
    ASSERT_EQ(b.value, byteAt(i).value) << i;
    ++i;
  }
  EXPECT_EQ(i, n);
  if (n > 0) {
    EXPECT_EQ(log.back().t, byteAt(n - 1).t);
  }
}

// Long enough to fill several of its chunks, and a copy taken part way
// through a chunk that both go on growing on their own.
TEST(SerialLog, KeepsEveryByteInOrderAcrossItsChunksAndItsCopies) {
  SerialLog log;
  EXPECT_TRUE(log.empty());
  constexpr std::size_t kFirst = 20000, kMore = 9000;
  for (std::size_t i = 0; i < kFirst; ++i) log.push_back(byteAt(i));
  expectHolds(log, kFirst);

  SerialLog copy = log;
  for (std::size_t i = kFirst; i < kFirst + kMore; ++i) copy.push_back(byteAt(i));
  expectHolds(copy, kFirst + kMore);
  expectHolds(log, kFirst);  // the original did not move
  EXPECT_TRUE(std::equal(log.begin(), log.end(), copy.begin(),
                         [](auto a, auto b) { return a.t == b.t && a.value == b.value; }));

  log.clear();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(log.begin(), log.end());
  log.push_back(byteAt(0));
  expectHolds(log, 1);
}

}  // namespace
}  // namespace rfkit::sim
