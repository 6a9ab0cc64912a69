// Flash controller: key sequence, erase and program steps, status results,
// bounded waits.
#include "regs_fixture.h"

namespace regs {
namespace {

using rfkit::regtest::force;
using rfkit::regtest::peek;
using rfkit::regtest::poke;
using rfkit::regtest::writesIn;
using rfkit::regtest::writesTo;

constexpr uint32_t kParamPage = 0x0803E000;
constexpr uint32_t BSY = 0x01, PGERR = 0x04, WRPRTERR = 0x10, EOP = 0x20;
constexpr uint32_t PG = 0x01, PER = 0x02, STRT = 0x40, LOCK = 0x80;

// The controller as far as these tests need it: the key sequence unlocks,
// an erase or a program completes at once with EOP, STRT self-clears.
class FlashTest : public RegsTest {
 protected:
  void SetUp() override {
    RegsTest::SetUp();
    rfkit::regtest::onWrite([this](const Access& a) {
      if (a.address == kFlashKeyr) {
        keys_.push_back(a.value);
        if (keys_.size() >= 2 && keys_[keys_.size() - 2] == 0x45670123 &&
            keys_.back() == 0xCDEF89AB) {
          poke(kFlashCr, peek(kFlashCr) & ~LOCK);
        }
      } else if (a.address == kFlashCr && (a.value & STRT) != 0) {
        poke(kFlashCr, a.value & ~STRT);
        poke(kFlashSr, peek(kFlashSr) | EOP);
      } else if (a.width == 2 && a.address < 0x08040000) {
        poke(kFlashSr, peek(kFlashSr) | EOP);
      }
    });
  }

  static std::vector<Access> flashRegisterWrites() { return writesIn(kFlashAcr, 0x40022024); }

  std::vector<uint32_t> keys_;
};

TEST_F(FlashTest, UnlockWritesTheTwoKeysInOrder) {
  FLASH_Unlock();
  const std::vector<Access> expected = {{kFlashKeyr, 0x45670123, 4}, {kFlashKeyr, 0xCDEF89AB, 4}};
  EXPECT_EQ(writesTo(kFlashKeyr), expected);
  EXPECT_EQ(peek(kFlashCr) & LOCK, 0U);

  // Keys to an unlocked controller would be a wrong sequence.
  FLASH_Unlock();
  EXPECT_EQ(writesTo(kFlashKeyr).size(), 2U);

  FLASH_Lock();
  EXPECT_EQ(peek(kFlashCr) & LOCK, LOCK);
}

TEST_F(FlashTest, ErasePageStepsInOrder) {
  FLASH_Unlock();
  poke(kFlashSr, PGERR);  // stale flag of an earlier operation
  rfkit::regtest::clearWrites();

  EXPECT_EQ(FLASH_ErasePage(kParamPage), FLASH_COMPLETE);
  const std::vector<Access> expected = {
      {kFlashSr, EOP | PGERR | WRPRTERR, 4},  // stale flags cleared
      {kFlashCr, 0, 4},                       // no leftover PG/PER/MER
      {kFlashCr, PER, 4},
      {kFlashAr, kParamPage, 4},
      {kFlashCr, PER | STRT, 4},
      {kFlashCr, 0, 4},  // PER cleared once BSY is low
      {kFlashSr, EOP, 4},
  };
  EXPECT_EQ(flashRegisterWrites(), expected);
  EXPECT_EQ(peek(kFlashSr), 0U);
}

TEST_F(FlashTest, ProgramHalfWordStepsInOrderAndDataLands) {
  FLASH_Unlock();
  rfkit::regtest::clearWrites();

  EXPECT_EQ(FLASH_ProgramHalfWord(kParamPage + 6, 0x5AA5), FLASH_COMPLETE);
  const std::vector<Access> expected = {
      {kFlashSr, EOP | PGERR | WRPRTERR, 4},
      {kFlashCr, 0, 4},
      {kFlashCr, PG, 4},
      {kParamPage + 6, 0x5AA5, 2},  // one 16-bit write at the address
      {kFlashCr, 0, 4},
      {kFlashSr, EOP, 4},
  };
  EXPECT_EQ(rfkit::regtest::writes(), expected);
  EXPECT_EQ(FLASH_ReadHalfWord(kParamPage + 6), 0x5AA5);
  EXPECT_EQ(FLASH_ReadHalfWord(kParamPage + 4), 0xFFFF);  // neighbour still erased
}

struct StatusCase {
  uint32_t flags;  // raised by the controller during the operation
  FLASH_Status status;
};

class FlashStatusTest : public FlashTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(FlashStatusTest, EraseAndProgramReportTheStatusRegister) {
  const StatusCase& c = GetParam();
  FLASH_Unlock();
  rfkit::regtest::onWrite([&](const Access& a) {
    if ((a.address == kFlashCr && (a.value & STRT) != 0) || a.width == 2) {
      poke(kFlashSr, peek(kFlashSr) | c.flags);
    }
  });
  EXPECT_EQ(FLASH_ErasePage(kParamPage), c.status);
  EXPECT_EQ(peek(kFlashSr), 0U);  // reported flags are cleared
  // Programming 0xFFFF leaves the cell as it was, so only the flags decide.
  EXPECT_EQ(FLASH_ProgramHalfWord(kParamPage, 0xFFFF), c.status);
  EXPECT_EQ(peek(kFlashSr), 0U);
}

INSTANTIATE_TEST_SUITE_P(Flags, FlashStatusTest,
                         ::testing::Values(StatusCase{EOP, FLASH_COMPLETE},
                                           StatusCase{PGERR, FLASH_ERROR_PG},
                                           StatusCase{WRPRTERR, FLASH_ERROR_WRP},
                                           StatusCase{PGERR | WRPRTERR, FLASH_ERROR_WRP}));

TEST_F(FlashTest, BusyThatNeverClearsEndsInTimeoutWithoutStarting) {
  FLASH_Unlock();
  force(kFlashSr, BSY, 0);
  rfkit::regtest::clearWrites();

  EXPECT_EQ(FLASH_ErasePage(kParamPage), FLASH_TIMEOUT);
  EXPECT_EQ(FLASH_ProgramHalfWord(kParamPage, 0x1234), FLASH_TIMEOUT);
  EXPECT_TRUE(rfkit::regtest::writes().empty());
  // The waits gave up after a finite number of polls.
  EXPECT_GT(rfkit::regtest::reads(kFlashSr), 1000U);
  EXPECT_LT(rfkit::regtest::reads(kFlashSr), 2000000U);
}

TEST_F(FlashTest, EraseThatStaysBusyTimesOutAndLeavesControlAlone) {
  FLASH_Unlock();
  rfkit::regtest::onWrite([](const Access& a) {
    if (a.address == kFlashCr && (a.value & STRT) != 0) {
      force(kFlashSr, BSY, 0);  // the erase never finishes
    }
  });
  rfkit::regtest::clearWrites();

  EXPECT_EQ(FLASH_ErasePage(kParamPage), FLASH_TIMEOUT);
  const auto cr = writesTo(kFlashCr);
  ASSERT_FALSE(cr.empty());
  EXPECT_EQ(cr.back().value, PER | STRT);  // CR not touched while busy
}

TEST_F(FlashTest, ProgramThatStaysBusyTimesOut) {
  FLASH_Unlock();
  rfkit::regtest::onWrite([](const Access& a) {
    if (a.width == 2) {
      force(kFlashSr, BSY, 0);
    }
  });
  EXPECT_EQ(FLASH_ProgramHalfWord(kParamPage, 0x1234), FLASH_TIMEOUT);
}

TEST_F(FlashTest, LockedControllerReportsWriteProtection) {
  // Without the keys CR ignores writes: starting would silently do nothing.
  rfkit::regtest::clearWrites();
  EXPECT_EQ(FLASH_ErasePage(kParamPage), FLASH_ERROR_WRP);
  EXPECT_EQ(FLASH_ProgramHalfWord(kParamPage, 0x1234), FLASH_ERROR_WRP);
  EXPECT_TRUE(rfkit::regtest::writes().empty());
  EXPECT_EQ(FLASH_ReadHalfWord(kParamPage), 0xFFFF);
}

TEST_F(FlashTest, AddressesOutsideMainFlashOrOddAreRefused) {
  FLASH_Unlock();
  rfkit::regtest::clearWrites();
  EXPECT_EQ(FLASH_ErasePage(0x08040000), FLASH_ERROR_PG);
  EXPECT_EQ(FLASH_ErasePage(0x07FFF800), FLASH_ERROR_PG);
  EXPECT_EQ(FLASH_ProgramHalfWord(kParamPage + 1, 0x1234), FLASH_ERROR_PG);
  EXPECT_EQ(FLASH_ProgramHalfWord(0x08040000, 0x1234), FLASH_ERROR_PG);
  EXPECT_TRUE(rfkit::regtest::writes().empty());
}

TEST_F(FlashTest, HalfWordThatDidNotLandIsAnError) {
  FLASH_Unlock();
  // The cell was programmed before: new bits can only go from 1 to 0.
  poke(kParamPage, 0x00FF, 2);
  rfkit::regtest::onWrite([](const Access& a) {
    if (a.width == 2) {
      poke(a.address, a.value & 0x00FF, 2);
      poke(kFlashSr, peek(kFlashSr) | EOP);
    }
  });
  EXPECT_EQ(FLASH_ProgramHalfWord(kParamPage, 0x1234), FLASH_ERROR_PG);
  EXPECT_EQ(FLASH_ProgramHalfWord(kParamPage, 0x0034), FLASH_COMPLETE);
}

TEST_F(FlashTest, ReadHalfWordIsAPlainLittleEndianRead) {
  poke(kParamPage, 0x34, 1);
  poke(kParamPage + 1, 0x12, 1);
  EXPECT_EQ(FLASH_ReadHalfWord(kParamPage), 0x1234);
  EXPECT_TRUE(rfkit::regtest::writes().empty());
}

}  // namespace
}  // namespace regs
