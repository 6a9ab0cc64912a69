// Raw copies (snapshots of stacks, globals and their shadow): every byte
// arrives at any alignment and length, and poisoned bytes are copied, not
// reported.
#include "sim/world/raw_copy.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#ifdef RFKIT_RAW_COPY_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace rfkit::sim {
namespace {

struct Case {
  std::size_t dstOffset, srcOffset, length;
};

TEST(RawCopy, CopiesEveryByteAndNothingElse) {
  const Case cases[] = {{0, 0, 0},  {0, 0, 7},  {0, 0, 8},    {0, 0, 9},    {3, 0, 16},
                        {0, 5, 17}, {7, 1, 64}, {1, 6, 4093}, {0, 0, 4096}, {5, 5, 1000}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> src(5000), dst(5000, 0xEE);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 7 + 1);
    rawCopy(dst.data() + c.dstOffset, src.data() + c.srcOffset, c.length);
    for (std::size_t i = 0; i < dst.size(); ++i) {
      const bool inside = i >= c.dstOffset && i < c.dstOffset + c.length;
      const std::uint8_t want = inside ? src[c.srcOffset + i - c.dstOffset] : 0xEE;
      ASSERT_EQ(dst[i], want) << "byte " << i << " of copy " << c.dstOffset << "/" << c.srcOffset
                              << "/" << c.length;
    }
  }
}

TEST(RawCopy, CopiesPoisonedBytesWithoutAReport) {
  alignas(8) std::uint8_t src[64], dst[64] = {};
  for (std::size_t i = 0; i < sizeof src; ++i) src[i] = static_cast<std::uint8_t>(0xA0 + i);
#ifdef RFKIT_RAW_COPY_ASAN
  // As a redzone of a frame left on a saved stack.
  __asan_poison_memory_region(src + 16, 24);
  __asan_poison_memory_region(dst + 24, 16);
#endif
  rawCopy(dst + 3, src + 3, 58);
#ifdef RFKIT_RAW_COPY_ASAN
  __asan_unpoison_memory_region(src + 16, 24);
  __asan_unpoison_memory_region(dst + 24, 16);
#endif
  for (std::size_t i = 0; i < sizeof dst; ++i) {
    EXPECT_EQ(dst[i], i >= 3 && i < 61 ? src[i] : 0) << "byte " << i;
  }
}

}  // namespace
}  // namespace rfkit::sim
