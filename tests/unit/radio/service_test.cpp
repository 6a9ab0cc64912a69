// The radio service on the simulated board with a register-file chip:
// initialisation and its diagnostics, the halt without a chip, guarded calls,
// transmit, receive, sleep and wake-up, interrupt processing, test modes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "radio_fixture.h"
#include "radio_service.h"

namespace radio_test {
namespace {

using rfkit::sim::BoardHalt;
using rfkit::sim::kMicro;
using rfkit::sim::kMilli;
using rfkit::sim::kSecond;
using rfkit::sim::Nanos;

std::vector<std::pair<std::uint8_t, rfRxPacket_ts>> calls;
void onRadio(std::uint8_t status, rfRxPacket_ts packet) {
  calls.emplace_back(status, packet);
}

class Service : public FakeChipTest {
 protected:
  void SetUp() override {
    FakeChipTest::SetUp();
    calls.clear();
  }
  void up() {
    mcu.driveInput(rfkit::sim::PB, 0, false);  // the chip's IRQ output idles low
    myRadio_init(0, reinterpret_cast<void*>(&onRadio));
    ASSERT_NE(uart().find("rf init OK\n"), std::string::npos);
    chip.clearLog();
  }
  // A rising edge on the chip's IRQ line.
  void irq() {
    mcu.driveInput(rfkit::sim::PB, 0, true);
    mcu.advance(10 * kMicro);
    mcu.driveInput(rfkit::sim::PB, 0, false);
    mcu.advance(10 * kMicro);
  }
  std::string uartSince(std::size_t from) const { return uart().substr(from); }
  // A received frame waiting in the chip's FIFO with its length.
  void frameInFifo(const std::string& text) {
    chip.fifo.assign(text.begin(), text.end());
    chip.prop(0x0207) = static_cast<std::uint8_t>(text.size());
  }
  static std::string payloadOf(const rfRxPacket_ts& p) {
    return std::string(reinterpret_cast<const char*>(p.payload), p.len);
  }
};

TEST_F(Service, InitialisationSequenceAndDiagnostics) {
  myRadio_init(0, reinterpret_cast<void*>(&onRadio));
  EXPECT_EQ(uart(), "start to rf init\nfwid=0003\nrf init OK\n");
  const int release = chip.find("reg:04=1C");
  const int fwid = chip.find("fwid");
  const int radio = chip.find("cmd 19", fwid);
  const int preamble = chip.find("set 0406=08");
  const int crc = chip.find("set 0408=05800000");
  const int antenna = chip.find("xset 01B2");
  const int rxConf = chip.find("set 0204=61");
  const int txConf = chip.find("set 0203=21");
  const int irqPins = chip.find("set 0101=0B0000");  // TX done, RX done, CRC error
  const int autoClear = chip.find("set 0200=20");
  const int exit1 = chip.find("set 032D=02");  // receive again after a time-out
  const int exit2 = chip.find("set 032E=00");  // ready after a bad packet
  const int exit3 = chip.find("set 032F=00");  // and after a good one
  const int clear = chip.find("clear FFFFFFFF");
  const std::vector<int> order{release, fwid,    radio,     preamble, crc,   antenna, rxConf,
                               txConf,  irqPins, autoClear, exit1,    exit2, exit3,   clear};
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_GE(order[i], 0) << i;
  for (std::size_t i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1], order[i]) << i;
  EXPECT_EQ(clear, static_cast<int>(chip.log().size()) - 1);  // the last chip operation
  EXPECT_EQ(chip.count("rx "), 0);                            // not put into receive
  EXPECT_EQ(chip.count("xset 0006"), 0);                      // LDO: no DC-DC step
}

class StopBoard : public rfkit::sim::RunGate {
 public:
  Nanos park(Nanos) override { throw BoardHalt{BoardHalt::Why::Stop}; }
};

class NoChip : public Service, public ::testing::WithParamInterface<FakeChip::Fault> {};

TEST_P(NoChip, InitialisationHaltsAfterTheFirmwareIdLine) {
  chip.fault = GetParam();
  StopBoard gate;
  const Nanos limit = mcu.now() + kSecond;
  mcu.setRunGate(&gate, limit);
  // The halt keeps the board running; the gate stops it from outside.
  EXPECT_THROW(myRadio_init(0, reinterpret_cast<void*>(&onRadio)), BoardHalt);
  EXPECT_GE(mcu.now(), limit);
  EXPECT_EQ(uart(), "start to rf init\nfwid=0000\n");
}

INSTANTIATE_TEST_SUITE_P(Faults, NoChip,
                         ::testing::Values(FakeChip::Fault::NoChip, FakeChip::Fault::StuckBusy),
                         [](const auto& info) {
                           return std::string(info.param == FakeChip::Fault::NoChip ? "NoChip"
                                                                                    : "StuckBusy");
                         });

TEST_F(Service, CallsBeforeInitialisationAreDropped) {
  rfTxPacket_ts p{};
  p.len = 4;
  myRadio_transmit(&p);
  myRadio_receiver();
  myRadio_setFrequency(868000000);
  myRadio_setTxPower(3);
  myRadio_abort();
  myRadio_setCtrl(RADIO_EXT_CONTROL_TX_UNMODULATED, 0);
  rfPortPinsCallback(1);
  myRadio_process();
  EXPECT_TRUE(chip.log().empty());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(uart(), "");
}

TEST_F(Service, TransmitFillsTheFifoAndStarts) {
  up();
  const std::size_t mark = uart().size();
  rfTxPacket_ts p{};
  std::memcpy(p.payload, "00001-hello.", 12);
  p.len = 12;
  myRadio_transmit(&p);
  const int ready = chip.find("cmd 19");
  const int cleared = chip.find("clear FFFFFFFF");
  const int fifo = chip.find("fifo w 30303030312D68656C6C6F2E");
  const int start = chip.find("tx 0000000C00");
  EXPECT_TRUE(ready >= 0 && ready < cleared && cleared < fifo && fifo < start);
  EXPECT_EQ(chip.propAt(0x052C) & 1, 1);  // antenna to transmit
  EXPECT_EQ(uartSince(mark), "tx start\n");
}

TEST_F(Service, TransmitLongerThanTheFifoGoesOutCutToIt) {
  up();
  const std::size_t mark = uart().size();
  rfTxPacket_ts p{};
  for (int i = 0; i < 255; ++i) p.payload[i] = static_cast<std::uint8_t>(i);
  p.len = 200;
  myRadio_transmit(&p);
  const int fifo = chip.find("fifo w");
  ASSERT_GE(fifo, 0);
  EXPECT_EQ(chip.log()[fifo].size(), std::string("fifo w ").size() + 2 * 128);
  EXPECT_EQ(chip.fifo, std::vector<std::uint8_t>(p.payload, p.payload + 128));
  EXPECT_GE(chip.find("tx 0000008000"), 0);  // the length matches the FIFO
  EXPECT_EQ(uartSince(mark), "tx len=200 cut to 128\ntx start\n");
}

TEST_F(Service, TransmitDoneComesBackAsOneCallback) {
  up();
  rfTxPacket_ts p{};
  p.len = 1;
  myRadio_transmit(&p);
  chip.clearLog();
  chip.status = 0x00000001;
  irq();
  myRadio_process();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, TX_STA_SECCESS);
  EXPECT_EQ(calls[0].second.len, 0);
  EXPECT_GE(chip.find("xset 0100=80"), 0);  // modem reset after the transmission
  EXPECT_EQ(chip.propAt(0x052C) & 1, 0);    // antenna back to receive
  EXPECT_NE(uart().find("xIrqStatus.IRQ_STATUS0_F=01\n"), std::string::npos);
  // Nothing pending: the next pass only tests the flag.
  chip.clearLog();
  myRadio_process();
  EXPECT_TRUE(chip.log().empty());
}

TEST_F(Service, ReceiveDoneWithCrcErrorGivesTwoCallbacks) {
  up();
  myRadio_receiver();
  const std::size_t mark = uart().size();
  frameInFifo("hello");
  chip.prop(0x0537) = 0xB0;  // -80 dBm, 433.92 MHz sub-band 3 corrects by 3
  chip.status = 0x0000000A;
  irq();
  myRadio_process();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].first, RX_STA_SECCESS);
  EXPECT_EQ(calls[0].second.len, 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(calls[0].second.payload), 5), "hello");
  EXPECT_EQ(calls[0].second.payload[5], 0);
  EXPECT_EQ(calls[0].second.rssi, -77);
  EXPECT_EQ(calls[1].first, RX_STA_PAYLOAD_ERROR);
  EXPECT_EQ(calls[1].second.len, 0);
  EXPECT_EQ(uartSince(mark),
            "xIrqStatus.IRQ_STATUS0_F=0A\nrssi=-77 len=5 payload=<hello> "
            "xIrqStatus.IRQ_STATUS0_F=0A\n");
}

// A good frame signalled just before a transmission takes the chip out of
// receive: read out before the status is cleared, and handed on once the
// transmission is over, ahead of its done.
TEST_F(Service, FrameTakenInBeforeATransmitIsHandedOnAfterIt) {
  up();
  myRadio_receiver();
  frameInFifo("hello");
  chip.prop(0x0537) = 0xB0;  // -80 dBm, 433.92 MHz sub-band 3 corrects by 3
  chip.status = 0x00000002;
  irq();
  chip.clearLog();
  rfTxPacket_ts p{};
  p.len = 1;
  myRadio_transmit(&p);
  EXPECT_LT(chip.find("reg:01? fifo"), chip.find("clear FFFFFFFF"));
  myRadio_process();  // the receive request: the chip has nothing left
  EXPECT_TRUE(calls.empty()) << "nothing handed on while the packet is on the air";
  chip.status = 0x00000001;
  irq();
  myRadio_process();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].first, RX_STA_SECCESS);
  EXPECT_EQ(payloadOf(calls[0].second), "hello");
  EXPECT_EQ(calls[0].second.rssi, -77);
  EXPECT_EQ(calls[1].first, TX_STA_SECCESS);
  EXPECT_NE(uart().find("rssi=-77 len=5 payload=<hello> "), std::string::npos);
}

// A transmission cut short by a return to receive has no done event: the
// held frame goes out on the next pass.
TEST_F(Service, FrameHeldOverACutTransmissionIsHandedOnNextPass) {
  up();
  myRadio_receiver();
  frameInFifo("hi");
  chip.status = 0x00000002;
  irq();
  rfTxPacket_ts p{};
  p.len = 1;
  myRadio_transmit(&p);
  myRadio_process();
  EXPECT_TRUE(calls.empty());
  myRadio_receiver();
  myRadio_process();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, RX_STA_SECCESS);
  EXPECT_EQ(payloadOf(calls[0].second), "hi");
  calls.clear();
  myRadio_process();
  EXPECT_TRUE(calls.empty()) << "handed on once";
}

TEST_F(Service, ReportedLengthBeyondTheFifoIsAReceiveError) {
  up();
  myRadio_receiver();
  chip.fifo.assign(128, 0xAB);
  chip.prop(0x0207) = 200;
  chip.status = 0x00000002;
  irq();
  myRadio_process();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, RX_STA_PAYLOAD_ERROR);
  EXPECT_EQ(calls[0].second.len, 0);
  for (std::uint8_t b : calls[0].second.payload) ASSERT_EQ(b, 0);
  EXPECT_EQ(chip.count("reg:01? fifo"), 0);  // nothing read out
  EXPECT_GE(chip.find("clear 02002000"), 0);
}

TEST_F(Service, TimeoutAloneGivesNoCallback) {
  up();
  myRadio_receiver();
  chip.status = 0x00000010;
  irq();
  myRadio_process();
  EXPECT_TRUE(calls.empty());
}

TEST_F(Service, AfterAbortAnInterruptIsConsumedWithoutReadingTheChip) {
  up();
  myRadio_abort();
  EXPECT_GE(chip.find("sleep 00"), 0);
  EXPECT_NE(uart().find("sleep\n"), std::string::npos);
  chip.clearLog();
  chip.status = 0x00000002;
  irq();
  myRadio_process();
  EXPECT_TRUE(chip.log().empty());
  EXPECT_TRUE(calls.empty());
}

TEST_F(Service, TransmitFromSleepWakesTheChipFirst) {
  up();
  myRadio_abort();
  chip.clearLog();
  const std::size_t mark = uart().size();
  rfTxPacket_ts p{};
  p.len = 2;
  myRadio_transmit(&p);
  const int rcl = chip.find("reg60:0E=80");
  const int wake = chip.find("reg60:07=03");
  const int release = chip.find("reg60:07=02");
  const int ready = chip.find("cmd 19");
  EXPECT_TRUE(rcl >= 0 && rcl < wake && wake < release && release < ready);
  EXPECT_EQ(uartSince(mark), "sleep wake up\ntx start\n");
}

TEST_F(Service, ReceiveFromSleepWakesAndSettles) {
  up();
  myRadio_abort();
  chip.clearLog();
  myRadio_receiver();
  const int antenna = chip.find("set 052C");
  const int wake = chip.find("reg60:07=03");
  const int start = chip.find("rx 0000000000");
  // The chip is woken before the antenna command, which a sleeping chip drops.
  EXPECT_TRUE(wake >= 0 && wake < antenna && antenna < start);
  EXPECT_EQ(uart().find("sleep wake up"), std::string::npos);
}

// Reprogramming the carrier or the power keeps the radio doing what it did: a
// listening board keeps listening, a sleeping chip is woken for the commands
// (it would drop them) and put back to sleep.
TEST_F(Service, ReprogrammingResumesWhatTheRadioWasDoing) {
  up();
  myRadio_receiver();
  chip.clearLog();
  myRadio_setFrequency(434000000);
  const int program = chip.find("cmd 19");
  const int listen = chip.find("rx 0000000000", program);
  EXPECT_TRUE(program >= 0 && program < listen);

  myRadio_abort();
  chip.clearLog();
  myRadio_setTxPower(20);
  const int wake = chip.find("reg60:07=03");
  const int ready = chip.find("cmd 19", wake);
  const int sleep = chip.find("sleep 00", ready);
  EXPECT_TRUE(wake >= 0 && wake < ready && ready < sleep);
  EXPECT_EQ(chip.count("rx "), 0);
  // Stopping again does not send a sleeping chip another command.
  chip.clearLog();
  myRadio_abort();
  EXPECT_TRUE(chip.log().empty());
}

// 368 MHz lies between two of the chip's bands.
TEST_F(Service, ACarrierOutsideTheBandsStopsTheRadioUntilAGoodOneComes) {
  up();
  myRadio_receiver();
  chip.clearLog();
  const std::size_t mark = uart().size();
  myRadio_setFrequency(368000000);
  EXPECT_EQ(uartSince(mark), "rf freq 368000000 Hz out of band: radio off\n");
  EXPECT_EQ(chip.count("rx "), 0);
  rfTxPacket_ts p{};
  p.len = 4;
  chip.clearLog();
  myRadio_transmit(&p);
  myRadio_setTxPower(0);
  myRadio_receiver();
  myRadio_setCtrl(RADIO_EXT_CONTROL_TX_UNMODULATED, 0);
  EXPECT_TRUE(chip.log().empty());  // nothing reaches the chip
  EXPECT_FALSE(myRadio_isTransmitting());
  EXPECT_NE(uartSince(mark).find("tx refused: no valid carrier\n"), std::string::npos);

  myRadio_setFrequency(433920000);
  EXPECT_NE(uartSince(mark).find("rf freq 433920000 Hz: radio on\n"), std::string::npos);
  EXPECT_GE(chip.find("rx 0000000000"), 0);  // listening again, as asked meanwhile
}

struct PowerIndexCase {
  int index;
  int vddPaTrim, pa2ndRamp, paBiasTrim, lpEn;
};

class PowerIndex : public Service, public ::testing::WithParamInterface<PowerIndexCase> {};

TEST_P(PowerIndex, ApplicationIndexMapsToTheDriverCode) {
  up();
  const auto& c = GetParam();
  myRadio_setTxPower(static_cast<std::int8_t>(c.index));
  EXPECT_EQ(chip.propAt(0x072C) >> 3, c.vddPaTrim);
  EXPECT_EQ(chip.propAt(0x0448) & 0x3F, c.pa2ndRamp);
  EXPECT_EQ(chip.propAt(0x0751) >> 4, c.paBiasTrim);
  EXPECT_EQ(chip.propAt(0x0740) >> 7, c.lpEn);
}

// 433.92 MHz, 0603 LDO: +20 dBm 0xFF98, 0 dBm 0x7859, -20 dBm 0x01C1.
INSTANTIATE_TEST_SUITE_P(Indices, PowerIndex,
                         ::testing::Values(PowerIndexCase{0, 31, 60, 12, 0},
                                           PowerIndexCase{20, 15, 2, 12, 1},
                                           PowerIndexCase{40, 0, 14, 0, 1}));

TEST_F(Service, PowerIndexOutsideTheListIsIgnored) {
  up();
  myRadio_setTxPower(41);
  myRadio_setTxPower(-1);
  EXPECT_TRUE(chip.log().empty());
}

TEST_F(Service, CarrierTestModeUsesFrequencyBaseWhateverTheValue) {
  up();
  myRadio_setFrequency(868000000);
  myRadio_setCtrl(RADIO_EXT_CONTROL_TX_UNMODULATED, 915000000);
  EXPECT_EQ(chip.propLe(0x050F, 4), 0x36400000u);  // 868 MHz
  EXPECT_EQ(chip.propAt(0x044D) & 0x40, 0x40);     // transmit configuration mode
  EXPECT_EQ(chip.propAt(0x051E) & 0x40, 0x40);     // TX FIFO kept full
  // Power from the 0402 LDO table at 868 MHz, +20 dBm: 0xE798.
  EXPECT_EQ(chip.propAt(0x072C) >> 3, 0xE798 >> 11);
  EXPECT_EQ(chip.propAt(0x0448) & 0x3F, (0xE798 >> 5) & 0x3F);
  EXPECT_EQ(chip.propAt(0x052C) & 1, 1);  // antenna to transmit
  EXPECT_EQ(chip.count("fwid"), 1);       // a full re-initialisation ran
  chip.clearLog();
  chip.status = 0x00000001;
  irq();
  myRadio_process();  // the test state ignores interrupts
  EXPECT_TRUE(chip.log().empty());
  EXPECT_TRUE(calls.empty());
}

TEST_F(Service, SensitivityModeRoutesDataAndClockToChipPins) {
  up();
  myRadio_setCtrl(RADIO_EXT_CONTROL_RX_SENSITIVITY, 0);
  EXPECT_EQ(chip.xdata(0x1B2) >> 4, 7);         // GPIO0: demodulated data
  EXPECT_EQ(chip.xdata(0x1B1) >> 4, 8);         // GPIO2: data clock
  EXPECT_EQ(chip.propAt(0x052A) & 0x50, 0x50);  // both outputs enabled
  EXPECT_EQ(chip.propAt(0x0401) & 0xA0, 0xA0);  // direct RX, synchronous
  EXPECT_EQ(chip.propAt(0x0785), 0xCF);
  EXPECT_EQ(chip.propAt(0x0788), 0x54);  // regmap value plus the bypass bit
  EXPECT_GE(chip.find("rx 0000000000", chip.find("set 0792=A7")), 0);
}

TEST_F(Service, ReceiveAfterTheSensitivityTestReinitialisesForPackets) {
  up();
  myRadio_setCtrl(RADIO_EXT_CONTROL_RX_SENSITIVITY, 0);
  chip.clearLog();
  myRadio_receiver();
  const int init = chip.find("fwid");
  EXPECT_GE(init, 0);  // the chip was brought back to the packet set-up
  EXPECT_GT(chip.find("rx 0000000000", init), init);
  chip.clearLog();
  myRadio_receiver();  // once is enough
  EXPECT_EQ(chip.count("fwid"), 0);
}

TEST_F(Service, ModulatedTestModeTouchesNothing) {
  up();
  myRadio_setCtrl(RADIO_EXT_CONTROL_TX_MODULATED, 0);
  EXPECT_TRUE(chip.log().empty());
  EXPECT_EQ(myRadio_getRssi(), 0);
}

}  // namespace
}  // namespace radio_test
