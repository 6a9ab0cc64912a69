// The flash model's page semantics, including pages it never had to store.
#include <gtest/gtest.h>

#include "sim/mcu/flash.h"

namespace rfkit::sim {
namespace {

// kPage0 is a page 120 pages above the flash base, and kPage1 is the page after it. The tests use
// the pair to see that an operation on one page leaves its neighbour alone.
constexpr std::uint32_t kPage0 = FlashMemory::kBase + 120 * FlashMemory::kPageSize;
constexpr std::uint32_t kPage1 = kPage0 + FlashMemory::kPageSize;
// kLast is the last half-word inside the flash; kLast + 2 is the first address past the end.
constexpr std::uint32_t kLast = FlashMemory::kBase + FlashMemory::kSize - 2;

TEST(FlashModel, BlankUntilProgrammedAndOnlyOntoErasedHalfWords) {
  FlashMemory f;
  // A fresh model reads erased (0xFFFF) everywhere without having stored any page.
  EXPECT_EQ(f.readHalfWord(kPage0), 0xFFFF);
  EXPECT_EQ(f.readHalfWord(kLast), 0xFFFF);
  EXPECT_EQ(f.readHalfWord(kLast + 2), 0xFFFF);  // past the end: blank, no crash
  EXPECT_EQ(f.programHalfWord(kPage0 + 2, 0x1234), FlashMemory::Result::Ok);
  EXPECT_EQ(f.programHalfWord(kLast, 0xBEEF), FlashMemory::Result::Ok);
  // The half-word now holds 0x1234, so 0x0F0F is refused and the old value stays. Writing 0x0000
  // over it, two lines below, is accepted.
  EXPECT_EQ(f.programHalfWord(kPage0 + 2, 0x0F0F), FlashMemory::Result::ProgramError);
  EXPECT_EQ(f.readHalfWord(kPage0 + 2), 0x1234);
  EXPECT_EQ(f.programHalfWord(kPage0 + 2, 0x0000), FlashMemory::Result::Ok);  // zeros always
  EXPECT_EQ(f.readHalfWord(kPage0 + 2), 0x0000);
  EXPECT_EQ(f.readHalfWord(kPage0), 0xFFFF);
  EXPECT_EQ(f.readHalfWord(kLast), 0xBEEF);
  // An odd address is refused with AddressError: half-word programming needs 2-byte alignment.
  EXPECT_EQ(f.programHalfWord(kPage0 + 1, 0x0000), FlashMemory::Result::AddressError);
}

TEST(FlashModel, EraseClearsItsPageOnly) {
  FlashMemory f;
  // The four bytes straddle the boundary: 0x11 and 0x22 end kPage0, and 0x33 and 0x44 start
  // kPage1. They are read back low byte first, so kPage1 reads 0x4433.
  f.load(kPage0 + FlashMemory::kPageSize - 2, {0x11, 0x22, 0x33, 0x44});  // across two pages
  // Any address inside a page selects that page: kPage0 + 100 erases kPage0.
  EXPECT_EQ(f.erasePage(kPage0 + 100), FlashMemory::Result::Ok);
  EXPECT_EQ(f.readHalfWord(kPage0 + FlashMemory::kPageSize - 2), 0xFFFF);
  EXPECT_EQ(f.readHalfWord(kPage1), 0x4433);
  EXPECT_EQ(f.programHalfWord(kPage0, 0xA5A5), FlashMemory::Result::Ok);  // writable again
  EXPECT_EQ(f.readHalfWord(kPage0), 0xA5A5);
}

TEST(FlashModel, EraseCutShortBlanksTheFirstPartOnly) {
  // The loop runs once with the page written to zeros and once with it never stored. In the blank
  // run, the half that was not erased must still read 0xFFFF.
  for (const bool written : {true, false}) {
    FlashMemory f;
    if (written) f.load(kPage0, std::vector<std::uint8_t>(FlashMemory::kPageSize, 0x00));
    // With the loss armed like this, the erase returns PowerLost and only the first half of the
    // page reads blank.
    f.armPowerLoss(0, 0.5);
    EXPECT_EQ(f.erasePage(kPage0), FlashMemory::Result::PowerLost);
    EXPECT_EQ(f.readHalfWord(kPage0), 0xFFFF);
    // kPageSize / 2 - 2 is the last half-word of the erased first half; kPageSize / 2 is the first
    // half-word of the untouched second half.
    EXPECT_EQ(f.readHalfWord(kPage0 + FlashMemory::kPageSize / 2 - 2), 0xFFFF);
    EXPECT_EQ(f.readHalfWord(kPage0 + FlashMemory::kPageSize / 2), written ? 0x0000 : 0xFFFF);
    EXPECT_EQ(f.readHalfWord(kPage1 - 2), written ? 0x0000 : 0xFFFF);
  }
}

}  // namespace
}  // namespace rfkit::sim
