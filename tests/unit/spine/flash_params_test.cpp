// The settings record in its flash page: defaults on a fresh board, a saved
// record surviving a power cycle, the rest of the page kept, erase only when
// needed, out-of-range records refused, and power lost at any moment of a save.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "sim/mcu/sim_mcu.h"
#include "user_params.h"

namespace {

using rfkit::sim::BoardHalt;
using rfkit::sim::FlashMemory;
using rfkit::sim::Mcu;
using Bytes = std::vector<std::uint8_t>;

// Exercises userParams_load and userParams_save on a shared simulated flash. Each boot or save
// builds a fresh Mcu over the same FlashMemory, so flash contents survive between them the way
// they survive a power cycle. The tests check that a fresh board gets the defaults and that a
// saved record comes back. They also check that the rest of the page and the pages around it are
// kept, that an erase happens only when the record area is not erased, and that refused or random
// records give the defaults. A save cut by power loss at sampled points must boot the old record,
// the new one or the defaults.
constexpr std::uint32_t kPage = FLASH_APP1_PARAMS_ADDR;

// Raw bytes of the whole struct, padding included, so comparisons cover every byte that reaches
// the flash.
Bytes bytesOf(const userParams_ts& r) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
  return Bytes(p, p + sizeof(r));
}

userParams_ts stamped(userParams_ts r) {
  r.checkSum = crc8_ger(reinterpret_cast<const unsigned char*>(&r), 39);
  return r;
}

// A record unlike the defaults in every field a user can change.
userParams_ts custom() {
  userParams_ts r = deviceInforDef;
  r.deviceId = 0x01020304;
  r.rfChannel = 200;
  r.channelStep = 25;
  r.txPower = 40;
  r.rfBaudrate = 5;
  r.rf_regulatorMode = 0;
  r.chipType = 4;
  r.beepNumb = 3;
  r.packetLen = 255;
  return r;
}

// Boot: the load procedure over whatever is in the flash.
userParams_ts boot(const std::shared_ptr<FlashMemory>& flash) {
  // Each boot runs on its own Mcu over the shared flash.
  Mcu mcu(flash);
  mcu.install();
  // Filling the global with 0xA5 first means a field the load fails to set shows up, instead of a
  // value left over from an earlier boot or save.
  std::memset(&deviceInfor, 0xA5, sizeof(deviceInfor));
  userParams_load();
  return deviceInfor;
}

void save(const std::shared_ptr<FlashMemory>& flash, const userParams_ts& r) {
  Mcu mcu(flash);
  mcu.install();
  deviceInfor = r;
  userParams_save();
}

TEST(ParamsFlash, FreshBoardStartsWithTheDefaults) {
  auto flash = std::make_shared<FlashMemory>();
  const userParams_ts r = boot(flash);
  EXPECT_EQ(bytesOf(r), bytesOf(deviceInforDef));
  const std::uint32_t step = r.channelStep, counts = r.sendPacketCounts;
  EXPECT_EQ(r.rfChannel, 30);
  EXPECT_EQ(step, 10u);
  EXPECT_EQ(r.txPower, 0);
  EXPECT_EQ(r.rfBaudrate, 0);
  EXPECT_EQ(r.rf_regulatorMode, 1);
  EXPECT_EQ(r.chipType, 1);
  EXPECT_EQ(r.packetLen, 12);
  EXPECT_EQ(counts, 100u);
  // Counts every flash operation: taking the defaults must neither erase nor program.
  EXPECT_EQ(flash->operations(), 0u) << "taking the defaults writes nothing";
}

TEST(ParamsFlash, SavedRecordSurvivesAPowerCycleAndKeepsTheRestOfThePage) {
  auto flash = std::make_shared<FlashMemory>();
  std::mt19937 rng(7);
  // A random tail after the 40-byte record stands for other data in the page. Seed 7 makes it the
  // same on every run.
  Bytes tail(STM_SECTOR_SIZE - 40);
  for (auto& b : tail) b = static_cast<std::uint8_t>(rng());
  flash->load(kPage, bytesOf(stamped(deviceInforDef)));  // an earlier save
  flash->load(kPage + 40, tail);

  save(flash, custom());
  // The page already holds a record, so the save must erase once. The tail has to be written back
  // afterwards, which the next check confirms.
  EXPECT_EQ(flash->erases(), 1u);
  EXPECT_EQ(flash->read(kPage, 40), bytesOf(stamped(custom())));
  EXPECT_EQ(flash->read(kPage + 40, STM_SECTOR_SIZE - 40), tail);
  // The two bytes on each side of the page must still read 0xFF, so the erase and the rewrite
  // stayed inside the page.
  EXPECT_EQ(flash->read(kPage - 2, 2), (Bytes{0xFF, 0xFF})) << "page before untouched";
  EXPECT_EQ(flash->read(kPage + STM_SECTOR_SIZE, 2), (Bytes{0xFF, 0xFF})) << "page after";

  EXPECT_EQ(bytesOf(boot(flash)), bytesOf(stamped(custom())));
}

TEST(ParamsFlash, SavingOntoErasedHalfWordsDoesNotErase) {
  auto flash = std::make_shared<FlashMemory>();
  const Bytes tail(STM_SECTOR_SIZE - 40, 0x3C);
  flash->load(kPage + 40, tail);
  save(flash, custom());
  EXPECT_EQ(flash->erases(), 0u);
  // The record area is erased, so the save programs only the record: 40 bytes as 20 half-words,
  // with no erase and no rewrite of the 0x3C tail.
  EXPECT_EQ(flash->programs(), 20u);
  EXPECT_EQ(flash->read(kPage + 40, STM_SECTOR_SIZE - 40), tail);
  EXPECT_EQ(bytesOf(boot(flash)), bytesOf(stamped(custom())));
}

TEST(ParamsFlash, StoredRecordsThatMustNotBeUsed) {
  struct Case {
    const char* name;
    Bytes image;
  };
  userParams_ts otherModel = deviceInforDef;
  std::memcpy(otherModel.projectModel, "QX7106", 6);
  userParams_ts badType = custom();
  badType.chipType = 5;
  userParams_ts badPower = custom();
  badPower.txPower = 41;
  userParams_ts badRate = custom();
  badRate.rfBaudrate = 200;
  userParams_ts badRgm = custom();
  badRgm.rf_regulatorMode = 2;
  Bytes badCrc = bytesOf(stamped(custom()));
  badCrc[39] ^= 0x80;
  const std::vector<Case> cases = {
      {"erased page", Bytes(40, 0xFF)},
      {"wrong CRC", badCrc},
      {"other model", bytesOf(stamped(otherModel))},
      {"chipType out of range", bytesOf(stamped(badType))},
      {"txPower out of range", bytesOf(stamped(badPower))},
      {"rfBaudrate out of range", bytesOf(stamped(badRate))},
      {"regulator out of range", bytesOf(stamped(badRgm))},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh flash holding only its image. The boot must fall back to the defaults
    // and leave those 40 bytes unchanged, so loading never writes.
    auto flash = std::make_shared<FlashMemory>();
    flash->load(kPage, c.image);
    EXPECT_EQ(bytesOf(boot(flash)), bytesOf(deviceInforDef)) << c.name;
    EXPECT_EQ(flash->read(kPage, 40), c.image) << c.name << ": flash left as it was";
  }
}

TEST(ParamsFlash, RandomPagesNeverYieldAnOutOfRangeRecord) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 200; ++round) {
    Bytes page(STM_SECTOR_SIZE);
    for (auto& b : page) b = static_cast<std::uint8_t>(rng());
    // Fully random pages almost never pass the model check. Odd rounds are given the model and a
    // matching CRC, so they reach the range checks.
    if (round % 2 == 1) {  // half of them carry the model and a matching CRC
      std::memcpy(page.data(), "QX7105", 6);
      page[39] = crc8_ger(page.data(), 39);
    }
    auto flash = std::make_shared<FlashMemory>();
    flash->load(kPage, page);
    const userParams_ts r = boot(flash);
    // Whatever the page holds, the loaded record is either one that validation accepts or exactly
    // the defaults, and every ranged field stays within its limits.
    ASSERT_TRUE(userParams_isValid(&r) || bytesOf(r) == bytesOf(deviceInforDef)) << round;
    ASSERT_LT(r.chipType, 5);
    ASSERT_LE(r.txPower, 40);
    ASSERT_GE(r.txPower, 0);
    ASSERT_LT(r.rfBaudrate, 6);
    ASSERT_LT(r.rf_regulatorMode, 2);
  }
}

// A new record whose save, cut after its first 17 half-words, leaves a torn
// record (tail erased) that still passes the CRC and the model check.
userParams_ts tornButCrcClean() {
  // A cut after 17 half-words leaves bytes 34 to 39 erased. The loop tries deviceId 0, 1, 2 and so
  // on until the CRC of those 39 torn bytes is 0xFF, which matches the erased checksum byte. The
  // CRC alone then cannot catch that cut.
  userParams_ts r = custom();
  for (std::uint32_t id = 0;; ++id) {
    r.deviceId = id;
    Bytes torn = bytesOf(r);
    std::fill(torn.begin() + 34, torn.end(), 0xFF);
    if (crc8_ger(torn.data(), 39) == 0xFF) return r;
  }
}

TEST(ParamsFlash, PowerLossAnywhereInASaveBootsOldNewOrDefaults) {
  struct Start {
    const char* name;
    bool oldRecord;  // an earlier save sits in the page (erase path)
  };
  const userParams_ts oldRec = stamped(deviceInforDef);
  const userParams_ts newRec = stamped(tornButCrcClean());
  for (const Start& start : {Start{"rewrite", true}, Start{"erased", false}}) {
    // Over an old record the save makes 1 erase and 1024 half-word programs, 1025 operations in
    // all. Over an erased page it makes the 20 record programs only.
    const std::uint64_t ops = start.oldRecord ? 1 + 1024 : 20;
    for (std::uint64_t op = 0; op < ops; ++op) {
      // Tested ops are 0 to 64, every multiple of 97 and the last one. For example, in the rewrite
      // run with 1025 ops these are 0 to 64, 97, 194 up to 970, and 1024.
      if (op > 64 && op % 97 != 0 && op != ops - 1) continue;  // the record area, then a sample
      for (double fraction : {0.0, 0.3, 0.55, 0.97}) {
        auto flash = std::make_shared<FlashMemory>();
        if (start.oldRecord) flash->load(kPage, bytesOf(oldRec));
        // Power is cut during operation number op, at the given fraction of its duration.
        flash->armPowerLoss(op, fraction);
        bool halted = false;
        try {
          save(flash, newRec);
        } catch (const BoardHalt& h) {
          // Only a halt caused by power loss counts. The save must be cut every time, which proves
          // each sampled op is reached.
          halted = h.why == BoardHalt::Why::PowerLoss;
        }
        ASSERT_TRUE(halted) << start.name << " op " << op;
        const Bytes got = bytesOf(boot(flash));
        // The old record is acceptable only if there was one. Otherwise the boot must yield the
        // complete new record or the defaults, never a torn mix.
        const bool known = got == bytesOf(oldRec) && start.oldRecord;
        ASSERT_TRUE(known || got == bytesOf(newRec) || got == bytesOf(deviceInforDef))
            << start.name << " op " << op << " fraction " << fraction;
      }
    }
  }
}

}  // namespace
