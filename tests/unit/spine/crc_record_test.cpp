// CRC-8 of the settings record and the rules that decide whether a stored
// record may be used.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "user_params.h"

namespace {

// Checks crc8_ger against fixed check values, the generic crc8 with a given seed and polynomial,
// the exact-match check crc8_gernCheckT, and userParams_isValid on records that start from
// deviceInforDef, get one change and are restamped. Restamping keeps the CRC right, so only the
// edited field can make a record fail. CrcCase pairs a named byte input with the CRC it must give.
struct CrcCase {
  std::string name;
  std::vector<unsigned char> data;
  unsigned char crc;
};

TEST(Crc8, PublishedValues) {
  const std::vector<CrcCase> cases = {
      {"check digits", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xF7},
      {"empty", {}, 0xFF},
      {"abc", {'a', 'b', 'c'}, 0xE2},
      // An erased record area: 39 bytes of 0xFF never carry their own CRC.
      {"erased record", std::vector<unsigned char>(39, 0xFF), 0x42},
  };
  for (const auto& c : cases) {
    // The size is cast to unsigned for the length argument; the empty case passes a length of 0.
    EXPECT_EQ(crc8_ger(c.data.data(), static_cast<unsigned>(c.data.size())), c.crc) << c.name;
  }
  // The generic form honours its seed and polynomial (CRC-8/SMBUS check 0xF4).
  const unsigned char digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc8(digits, 9, 0x00, 0x07), 0xF4);
}

TEST(Crc8, CheckMatchesOnlyExactValue) {
  const unsigned char digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // The check passes only for the exact byte over the exact length: a neighbour (0xF6), a value
  // that differs only in the top bit (0x77 against 0xF7) and one byte fewer must all fail.
  EXPECT_EQ(crc8_gernCheckT(digits, 9, 0xF7), 1);
  EXPECT_EQ(crc8_gernCheckT(digits, 9, 0xF6), 0);
  EXPECT_EQ(crc8_gernCheckT(digits, 9, 0x77), 0);
  EXPECT_EQ(crc8_gernCheckT(digits, 8, 0xF7), 0);
}

// Takes the record by value and writes the CRC of its first 39 bytes into checkSum, so a record
// edited by a case is still CRC-correct.
userParams_ts stamped(userParams_ts rec) {
  rec.checkSum = crc8_ger(reinterpret_cast<const unsigned char*>(&rec), 39);
  return rec;
}

TEST(RecordValidation, AcceptsAndRejects) {
  struct Case {
    std::string name;
    void (*edit)(userParams_ts&);
    bool valid;
  };
  const std::vector<Case> cases = {
      {"defaults", [](userParams_ts&) {}, true},
      {"all fields at their upper ends",
       [](userParams_ts& r) {
         // Each value here is the highest one accepted; the cases below go one past it (chipType
         // 5, txPower 41, rfBaudrate 6, regulator 2) and must be refused.
         r.chipType = 4;
         r.txPower = 40;
         r.rfBaudrate = 5;
         r.rf_regulatorMode = 0;
         r.packetLen = 255;
         r.rfChannel = 255;
         r.sendPacketCounts = 0xFFFF;
       },
       true},
      {"model differs after six characters",
       [](userParams_ts& r) { std::memcpy(r.projectModel, "QX7105-B", 9); }, true},
      {"model prefix differs", [](userParams_ts& r) { r.projectModel[5] = '6'; }, false},
      {"chipType 5", [](userParams_ts& r) { r.chipType = 5; }, false},
      {"txPower 41", [](userParams_ts& r) { r.txPower = 41; }, false},
      {"txPower negative", [](userParams_ts& r) { r.txPower = -1; }, false},
      {"rfBaudrate 6", [](userParams_ts& r) { r.rfBaudrate = 6; }, false},
      {"regulator 2", [](userParams_ts& r) { r.rf_regulatorMode = 2; }, false},
      {"packetLen 0", [](userParams_ts& r) { r.packetLen = 0; }, false},
      {"burst count with erased top byte",
       [](userParams_ts& r) { r.sendPacketCounts = 0xFF000064u; }, false},
  };
  for (const auto& c : cases) {
    // Every case starts again from the defaults, so an edit never carries over into the next case.
    userParams_ts rec = deviceInforDef;
    c.edit(rec);
    rec = stamped(rec);
    EXPECT_EQ(userParams_isValid(&rec), c.valid) << c.name;
  }
  userParams_ts bad = stamped(deviceInforDef);
  // Flipping the lowest bit of a correct CRC must be enough to refuse the record.
  bad.checkSum ^= 0x01;
  EXPECT_FALSE(userParams_isValid(&bad)) << "wrong CRC";
}

}  // namespace
