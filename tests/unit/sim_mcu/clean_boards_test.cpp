// The end-of-test check of board and system tests catches an unclean board.
#include "common/clean_boards.h"

#include <gtest/gtest-spi.h>

namespace rfkit::sim {
namespace {

TEST(CleanBoards, AModelIssueOrABusyRadioFailsTheCheck) {
  struct Case {
    const char* name;
    void (*spoil)(Board&);
    const char* reported;
  };
  const Case cases[] = {
      {"a byte on SPI1 with chip select high",
       [](Board& b) { b.radio().spiExchange(0x5A, b.now()); },
       "A/radio: SPI byte 0x5A with chip select high"},
      {"chip select left low",
       [](Board& b) {
         const PinId csn = kBoardWiring.radioCsn;
         b.radio().onPinChange(csn.port, csn.pin, false, b.now());
       },
       "A: radio bus not at rest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    Board& a = world.addBoard("A");
    world.run(1 * kSecond);
    ASSERT_TRUE(a.clean());
    expectAllClean(world);
    c.spoil(a);
    EXPECT_FALSE(a.clean());
    EXPECT_NONFATAL_FAILURE(expectAllClean(world), c.reported);
  }
}

}  // namespace
}  // namespace rfkit::sim
