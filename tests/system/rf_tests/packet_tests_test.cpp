// The packet tests run from the boards' own keys, two or three boards on one
// air: what goes on the air, when, and what the pages and LEDs show.
#include <algorithm>
#include <regex>
#include <string>

#include "bench_fixture.h"
#include "sim/world/air_log.h"

namespace rfkit::sim {
namespace {

// 12-byte test packet at 10 kbit/s: preamble 8 + sync 4 + length 1 + 12 + CRC 2.
constexpr Nanos kTestPacketAir = 27 * 800 * kMicro;

using PacketTx = Bench;

TEST_F(PacketTx, TxwaAgainstAnIdlePeerShowsTheAnswerRssiAndTheRatePerWindow) {
  Board& a = add("A", storedSettings([](userParams_ts& p) { p.sendPacketCounts = 10; }));
  Board& b = add("B");
  world.air().setPathLoss(a.index(), b.index(), 70);
  world.run(kBoot);
  openPage(a, kTxPage);
  toggleItem(a, 1);  // TXWA
  // The first window ends after packet 11, before its answer: 10 of 11.
  ASSERT_TRUE(world.runUntil([&] { return screenShows(a, "90.9%"); }, 3 * kSecond)) << screen(a);
  EXPECT_TRUE(screenShows(a, "-050dBm")) << screen(a);  // +20 dBm through 70 dB
  // The page's fields take long enough to draw on the board's LCD bus that
  // every window closes before its last answer (as on the board image): the
  // later windows show 10 of 11 too, never a share counted on more packets.
  ASSERT_TRUE(world.runUntil([&] { return framesFrom(a).size() >= 3 * 11 + 1; }, 5 * kSecond));
  EXPECT_TRUE(screenShows(a, "90.9%")) << screen(a);
  EXPECT_FALSE(screenShows(a, "100.0%")) << screen(a);

  // Each packet goes out as soon as the answer to the previous one arrived,
  // long before the 200 ms answer window ends; but the answer to a window's
  // last packet comes while the page draws the share, and is lost: the first
  // packet of the next window waits the window out.
  //
  // Within a window a gap is B's turnaround (status, FIFO, its UART line, the
  // answer into its FIFO: about 9.4 ms), the answer's time on air and A's
  // turnaround (status, FIFO, its UART line, the answer's RSSI drawn, the next
  // packet into the FIFO: about 19.2 ms). A's radio service runs at the end
  // of a main-loop pass, so an answer that comes while the pass does the
  // 500 ms work waits for it: the blink redraws the page's three items, about
  // 18.5 ms on the LCD bus. Where that lands against the cadence is a matter of
  // phase (any change to the code's timing moves it), so the bound holds for
  // the worst phase, and only one gap per blink may be long.
  constexpr Nanos kTurnarounds = 30 * kMilli;
  constexpr Nanos kBlinkRedraw = 20 * kMilli;
  constexpr Nanos kBlinkPeriod = 500 * kMilli;
  const auto sent = framesFrom(a);
  ASSERT_GE(sent.size(), 20u);
  Nanos lastLong = 0;
  for (std::size_t i = 1; i < sent.size(); ++i) {
    const Nanos gap = sent[i]->start - sent[i - 1]->end;
    if (text(*sent[i]) == "00001-hello.") {
      EXPECT_GE(gap, 200 * kMilli) << "packet " << i;
      EXPECT_LT(gap, 230 * kMilli) << "packet " << i;
      continue;
    }
    EXPECT_LT(gap, kTestPacketAir + kTurnarounds + kBlinkRedraw) << "packet " << i;
    if (gap >= kTestPacketAir + kTurnarounds) {
      // The blink's event may itself wait for a pass drawing a packet's text.
      EXPECT_TRUE(lastLong == 0 || sent[i]->start - lastLong > kBlinkPeriod - 50 * kMilli)
          << "packet " << i << ": a second long gap " << (sent[i]->start - lastLong) / kMilli
          << " ms after the one before";
      lastLong = sent[i]->start;
    }
  }
  EXPECT_EQ(text(*sent[0]), "00001-hello.");
  EXPECT_EQ(text(*sent[11]), "00001-hello.");  // numbering restarts with the window
  // One LED 1 flash per transmission on each side, one LED 2 flash per reception.
  EXPECT_GE(flashes(a.led1()), static_cast<int>(sent.size()) - 1);
  EXPECT_GE(flashes(b.led2()), static_cast<int>(sent.size()) - 1);
}

TEST_F(PacketTx, TxwaWithNoPeerWaitsTheAnswerWindow) {
  Board& a = add("A");
  world.run(kBoot);
  openPage(a, kTxPage);
  toggleItem(a, 1);
  world.run(2 * kSecond);
  const auto sent = framesFrom(a);
  ASSERT_GE(sent.size(), 5u);
  // Window: 2 x max(time on air, 100 ms) after the packet ended.
  for (std::size_t i = 1; i < sent.size(); ++i) {
    const Nanos gap = sent[i]->start - sent[i - 1]->end;
    EXPECT_GE(gap, 200 * kMilli) << i;
    EXPECT_LT(gap, 220 * kMilli) << i;
  }
  EXPECT_TRUE(screenShows(a, "ms")) << screen(a);
}

TEST_F(PacketTx, StartSendsOnePacketEveryAirTimePlus100ms) {
  Board& a = add("A");
  world.run(kBoot);
  openPage(a, kTxPage);
  const Nanos okUp = world.now() - 50 * kMilli;
  tap(a, Key::Ok);  // START
  world.run(3 * kSecond);
  const auto sent = framesFrom(a);
  ASSERT_GE(sent.size(), 10u);
  // The first packet 500 ms after the test was switched on.
  EXPECT_NEAR(static_cast<double>(sent[0]->start - okUp), 500e6 + 100e6, 60e6);
  std::vector<Nanos> pauses;
  for (std::size_t i = 1; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i]->end - sent[i]->start, kTestPacketAir);
    const Nanos pause = sent[i]->start - sent[i - 1]->end;
    pauses.push_back(pause);
    EXPECT_GE(pause, 100 * kMilli) << i;
    // The handler draws the packet's text and length on the page before it
    // sends (about 11 ms on the board's LCD bus, as on the board image); now
    // and then the 500 ms work (the blinking item) falls into the pause too.
    EXPECT_LT(pause, 130 * kMilli) << i;
    EXPECT_EQ(text(*sent[i]),
              (std::string(5, '0') + std::to_string(i + 1)).substr(std::to_string(i + 1).size()) +
                  "-hello.");
  }
  std::sort(pauses.begin(), pauses.end());
  EXPECT_LT(pauses[pauses.size() / 2], 115 * kMilli);
  // One flash per finished transmission (the last may still be on the air).
  const auto finished = std::count_if(
      sent.begin(), sent.end(), [&](const auto& f) { return f->end + 10 * kMilli <= world.now(); });
  EXPECT_GE(flashes(a.led1()), static_cast<int>(finished));
}

TEST_F(PacketTx, TxccStopsAfterItsCountAndStaysSilent) {
  Board& a = add("A", storedSettings([](userParams_ts& p) {
                   p.sendPacketCounts = 5;
                   p.packetLen = 20;
                 }));
  world.run(kBoot);
  openPage(a, kTxPage);
  toggleItem(a, 2);  // TXCC
  world.run(3 * kSecond);
  const auto sent = framesFrom(a);
  ASSERT_EQ(sent.size(), 5u);
  // 20 bytes: the text, its NUL, then w's.
  EXPECT_EQ(text(*sent[4]), std::string("00005-hello...\0wwwww", 20));
  EXPECT_TRUE(screenShows(a, "TXCC")) << screen(a);
}

TEST_F(PacketTx, LeavingThePageStopsTheTestAndPutsTheRadioToSleep) {
  Board& a = add("A");
  world.run(kBoot);
  openPage(a, kTxPage);
  tap(a, Key::Ok);
  world.run(1 * kSecond);
  ASSERT_FALSE(framesFrom(a).empty());
  const std::size_t before = framesFrom(a).size();
  tap(a, Key::Left);
  // A packet timer still armed (the pause or the 1 s fallback) sends one more.
  world.run(1100 * kMilli);
  const std::size_t after = framesFrom(a).size();
  EXPECT_LE(after, before + 1);
  world.run(2 * kSecond);
  EXPECT_EQ(framesFrom(a).size(), after);
  EXPECT_TRUE(screenShows(a, "Enter RF Transmiter")) << screen(a);
}

// The time field shows the packet alone: the page is drawn while the packet
// is on the air, and the loop sees the end only after that.
TEST_F(PacketTx, TheTimeFieldShowsTheTimeOnAirNotThePageDraw) {
  for (const int len : {12, 60}) {
    SCOPED_TRACE(len);
    World w;
    Board& a = w.addBoard("A", storedSettings([&](userParams_ts& p) { p.packetLen = len; }));
    w.run(kBoot);
    openModePage(w, a, kTxPage);
    tapKey(w, a, Key::Ok);  // START
    w.run(1500 * kMilli);
    std::vector<std::shared_ptr<AirFrame>> sent;
    for (const auto& f : w.air().frames()) {
      if (f->fromBoard == a.index()) sent.push_back(f);
    }
    ASSERT_GE(sent.size(), 3u);
    const double airMs = static_cast<double>(sent.back()->end - sent.back()->start) / 1e6;
    std::smatch m;
    std::string rows;
    for (const auto& r : readScreenText(a.lcd().screen())) rows += r.text() + "\n";
    ASSERT_TRUE(std::regex_search(rows, m, std::regex("([0-9]+)ms"))) << rows;
    // The stopwatch counts whole milliseconds from just before the start.
    EXPECT_NEAR(std::stod(m[1]), airMs, 1.0) << rows;
    // The run may have stopped the board inside a chip exchange.
    EXPECT_TRUE(w.runUntil([&] { return a.radio().atRest(); }, 10 * kMilli, 100 * kMicro));
    expectAllClean(w, "case end");
  }
}

// The FIFO holds 128 bytes and is filled before the start: a longer test
// packet goes out as its first 128 bytes, and the page says so.
TEST_F(PacketTx, APacketLongerThanTheFifoShowsWhatGoesOnTheAir) {
  struct Case {
    int len;
    std::size_t onAir;
  };
  for (const Case c : {Case{128, 128}, Case{129, 128}, Case{255, 128}}) {
    SCOPED_TRACE(c.len);
    World w;
    Board& a = w.addBoard("A", storedSettings([&](userParams_ts& p) { p.packetLen = c.len; }));
    w.run(kBoot);
    openModePage(w, a, kTxPage);
    tapKey(w, a, Key::Ok);  // START
    w.run(1 * kSecond);
    std::size_t sent = 0;
    for (const auto& f : w.air().frames()) {
      if (f->fromBoard != a.index()) continue;
      EXPECT_EQ(f->payload.size(), c.onAir);
      ++sent;
    }
    EXPECT_GE(sent, 1u);
    bool shown = false;
    for (const auto& r : readScreenText(a.lcd().screen())) {
      const std::string t = r.text();
      if (static_cast<std::size_t>(c.len) != c.onAir) {
        EXPECT_EQ(t.find(std::to_string(c.len)), std::string::npos) << t;
      }
      shown = shown || std::regex_search(t, std::regex(" " + std::to_string(c.onAir) + "$"));
    }
    EXPECT_TRUE(shown) << "the page does not show " << c.onAir;
    expectAllClean(w, "case end");
  }
}

// A stop while START runs: the loop, busy with the page's fields around
// each packet, takes the key after the packet ended, and leaves the page
// (its redraw is longer than the pause). The next packet's timer has run out
// meanwhile: that packet goes out counted afresh, and the stop's radio sleep,
// handled later in the same pass, cuts it off on the air. The radio then
// sleeps: the board hears nothing. The board image does the same (a packet
// of 2.7 ms, "aborted by the sender").
TEST_F(PacketTx, AStopSendsTheArmedPacketCutShortAndTheRadioSleeps) {
  Board& a = add("A");
  world.run(kBoot);
  openPage(a, kTxPage);
  tap(a, Key::Ok);
  ASSERT_TRUE(world.runUntil(
      [&] {
        const auto sent = framesFrom(a);
        return sent.size() >= 3 && sent.back()->end + 2 * kMilli <= world.now();
      },
      3 * kSecond, 100 * kMicro));
  const std::size_t before = framesFrom(a).size();
  tap(a, Key::Left, 60 * kMilli);
  world.run(1500 * kMilli);
  const auto afterStop = framesFrom(a);
  ASSERT_EQ(afterStop.size(), before + 1) << "one more packet";
  EXPECT_EQ(afterStop[before - 1]->end - afterStop[before - 1]->start, kTestPacketAir);
  EXPECT_EQ(text(*afterStop.back()), "00001-hello.") << "the stop reset the counts";
  EXPECT_LT(afterStop.back()->end - afterStop.back()->start, 5 * kMilli) << "cut off";
  EXPECT_EQ(airFate(world, *afterStop.back()), "aborted by the sender");

  const std::size_t from = a.serialLog().size();
  const RadioTerms t = a.radio().terms();
  AirChannel::Injection in;
  in.signal = {t.carrierHz, t.bitRate, t.modulation, t.txDeviationHz, 0};
  in.format = t.txFormat;
  in.toBoard = a.index();
  in.rssiDbm = -40;
  in.start = world.now() + kMilli;
  const std::string hello = "00007-peer";
  in.payload.assign(hello.begin(), hello.end());
  world.air().inject(in);
  world.run(300 * kMilli);
  EXPECT_EQ(a.serialText(from).find(hello), std::string::npos) << a.serialText(from);
  EXPECT_EQ(framesFrom(a).size(), afterStop.size()) << "no answer";
}

using PacketRx = Bench;

// Packets with chosen numbers come from a peer's serial bridge.
TEST_F(PacketRx, CountAndRateFollowTheSendersNumbers) {
  Board& a = add("A");
  Board& b = add("B");
  world.run(kBoot);
  openPage(b, kRxPage);
  tap(b, Key::Ok);  // START
  const Nanos from = world.now();
  struct Step {
    const char* payload;
    const char* count;  // shown before a restart takes effect
    const char* rate;
  };
  const Step steps[] = {
      {"00001-x", "000001", "100.0%"}, {"00002-x", "000002", "100.0%"},
      {"00004-x", "000003", "075.0%"},  // number 3 was lost
      {"00001-x", "000004", "100.0%"},  // the sender restarted
      {"00002-x", "000002", "100.0%"}, {"no number", "000003", "100.0%"},
  };
  for (const Step& s : steps) {
    a.sendSerial(s.payload);
    world.run(150 * kMilli);
    const std::string shown = screen(b);
    EXPECT_NE(shown.find(s.count), std::string::npos) << s.payload << "\n" << shown;
    EXPECT_NE(shown.find(s.rate), std::string::npos) << s.payload << "\n" << shown;
  }
  EXPECT_TRUE(screenShows(b, "-040dBm")) << screen(b);
  // A receive test counts, it does not answer.
  EXPECT_TRUE(framesFrom(b).empty());
  EXPECT_EQ(flashes(b.led2(), from), 6);
}

TEST_F(PacketRx, RxaaAnswersEveryPacketWithATestPacket) {
  Board& a = add("A", storedSettings([](userParams_ts& p) { p.sendPacketCounts = 3; }));
  Board& b = add("B");
  world.run(kBoot);
  openPage(b, kRxPage);
  toggleItem(b, 1);  // RXAA
  openPage(a, kTxPage);
  const Nanos from = world.now();
  toggleItem(a, 2);  // a burst of three
  world.run(2 * kSecond);
  const auto answers = framesFrom(b);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(text(*answers[0]), "00001-hello.");
  EXPECT_EQ(text(*answers[2]), "00003-hello.");
  const auto sent = framesFrom(a);
  ASSERT_EQ(sent.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_GT(answers[i]->start, sent[i]->end);
  EXPECT_EQ(flashes(b.led1(), from), 3);
  EXPECT_EQ(flashes(b.led2(), from), 3);
  EXPECT_TRUE(screenShows(b, "000003")) << screen(b);
}

// A START sender pauses 100 ms after each packet; an RXAA board answers each
// one and must be listening again before the next. Its 500 ms work now and
// then falls between a packet and its answer (about every 34th packet of a
// sender drawing its own page): the answer leaves some 23 ms later, and a
// board that listened again only after drawing the packet's lines missed
// the next packet whole (its sync came while the radio was not receiving).
TEST_F(PacketRx, RxaaListensAgainInTimeForEveryPacketOfAStartSender) {
  // A burst (TXCC) is paced as START and ends, so that every packet is judged.
  Board& s = add("S", storedSettings([](userParams_ts& p) { p.sendPacketCounts = 80; }));
  Board& r = add("R");
  world.run(kBoot);
  openPage(r, kRxPage);
  toggleItem(r, 1);  // RXAA
  openPage(s, kTxPage);
  const std::size_t serialFrom = r.serialLog().size();
  toggleItem(s, 2);  // TXCC
  // 80 packets: the 500 ms work meets a packet's answer at least twice.
  world.run(12 * kSecond);

  const auto sent = framesFrom(s);
  int judged = 0;
  for (const auto& f : sent) {
    for (const auto& d : f->deliveries) {
      if (d.board != r.index() || d.fate == Fate::Pending) continue;
      ++judged;
      EXPECT_EQ(d.fate, Fate::Received)
          << text(*f) << " at " << f->start / 1e6 << " ms: " << fateName(d.fate);
    }
  }
  ASSERT_EQ(sent.size(), 80u);
  EXPECT_EQ(judged, 80);
  // Every packet answered, in order, each answer after its packet.
  const auto answers = framesFrom(r);
  ASSERT_EQ(answers.size(), sent.size());
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_GT(answers[i]->start, sent[i]->end) << i;
    EXPECT_LT(answers[i]->start, sent[i]->end + 40 * kMilli) << i;
  }
  EXPECT_EQ(text(*answers.back()), text(*sent.back()));
  // The page ends showing the last three packets in its lines, all counted.
  const std::string shown = screen(r);
  for (std::size_t i = sent.size() - 3; i < sent.size(); ++i)
    EXPECT_NE(shown.find(text(*sent[i])), std::string::npos) << shown;
  EXPECT_TRUE(screenShows(r, "000080   100.0%")) << shown;
  // UART1 keeps its order: the answer's start, the payload, the answer's end.
  const std::string out = r.serialText(serialFrom);
  EXPECT_NE(out.find("payload=<" + text(*sent[0]) + "> tx start\n" + text(*sent[0]) +
                     "xIrqStatus.IRQ_STATUS0_F=101\n"),
            std::string::npos)
      << out.substr(0, 400);
}

// The packet's lines wait for the answer's transmit-done; a chip that never
// signals it must not keep them off the page.
TEST_F(PacketRx, RxaaShowsThePacketEvenWhenTheAnswerNeverSignalsItsEnd) {
  Board& r = add("R");
  world.run(kBoot);
  openPage(r, kRxPage);
  toggleItem(r, 1);  // RXAA
  r.setRadioFault(Pan312xModel::Fault::MissingTxDone, true);
  const RadioTerms t = r.radio().terms();
  AirChannel::Injection in;
  in.signal = {t.carrierHz, t.bitRate, t.modulation, t.txDeviationHz, 0};
  in.format = t.txFormat;
  in.toBoard = r.index();
  in.rssiDbm = -40;
  in.start = world.now() + kMilli;
  const std::string hello = "00001-hello.";
  in.payload.assign(hello.begin(), hello.end());
  world.air().inject(in);
  world.run(1500 * kMilli);
  ASSERT_EQ(framesFrom(r).size(), 1u) << "the answer";
  EXPECT_TRUE(screenShows(r, "000001   100.0%")) << screen(r);
  EXPECT_TRUE(screenShows(r, " " + hello)) << screen(r);
}

// Packets close behind each other: the next one is over while the loop is
// still drawing the page for the one before. Each packet reaches UART1
// whole or not at all, never lost to or cut by the one after it.
TEST_F(PacketRx, APacketFollowedBeforeTheLoopReadsItStillArrivesWhole) {
  Board& b = add("B");
  world.run(kBoot);
  openPage(b, kRxPage);
  tap(b, Key::Ok);  // START
  world.run(200 * kMilli);
  const std::size_t from = b.serialLog().size();
  const RadioTerms t = b.radio().terms();
  AirChannel::Injection in;
  in.signal = {t.carrierHz, t.bitRate, t.modulation, t.txDeviationHz, 0};
  in.format = t.txFormat;
  in.toBoard = b.index();
  in.rssiDbm = -40;
  const auto send = [&](Nanos start, const std::string& text) {
    in.start = start;
    in.payload.assign(text.begin(), text.end());
    return world.air().inject(in);
  };
  // The second starts once the loop has listened again after the first; the
  // third is over before the loop is done with the page for the first.
  const auto p1 = send(world.now() + kMilli, "00001-hello.");
  const auto p2 = send(p1->end + 7 * kMilli, "00002");
  const auto p3 = send(p2->end + 100 * kMicro, "z");
  world.runTo(p3->end + 500 * kMilli);

  const std::string out = b.serialText(from);
  EXPECT_NE(out.find("len=12 payload=<00001-hello.> 00001-hello."), std::string::npos) << out;
  const std::string second = "len=5 payload=<00002> 00002";
  const std::size_t at = out.find(second);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_GT(b.serialLog()[from + at].t, p3->end) << "the loop read the second packet too soon";
  const std::regex line("len=[0-9]+ payload=<([^>]*)> ");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
       ++it) {
    const std::string text = (*it)[1];
    EXPECT_TRUE(text == "00001-hello." || text == "00002" || text == "z") << out;
  }
}

using Idle = Bench;

TEST_F(Idle, AnIdleBoardAnswersForwardsAndFlashes) {
  Board& a = add("A");
  Board& b = add("B");
  world.run(kBoot);
  openPage(a, kRxPage);
  tap(a, Key::Ok);  // A counts and does not answer, so B answers once
  const Nanos from = world.now();
  a.sendSerial("hello B");
  world.run(300 * kMilli);
  EXPECT_NE(b.serialText().find("hello B"), std::string::npos) << b.serialText();
  EXPECT_EQ(flashes(b.led2(), from), 1);
  const auto sent = framesFrom(b);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(text(*sent[0]), "00001-hello.");
  EXPECT_EQ(flashes(b.led1(), from), 1);
  // The answer follows within a few passes of the end of the packet.
  const auto fromA = framesFrom(a);
  ASSERT_EQ(fromA.size(), 1u);
  EXPECT_LT(sent[0]->start - fromA[0]->end, 10 * kMilli);
  EXPECT_NE(a.serialText().find("00001-hello."), std::string::npos);
}

// Answers and test packets look alike on the air, so two idle boards answer
// each other's answers for as long as they hear each other.
TEST_F(Idle, TwoIdleBoardsKeepAnsweringEachOther) {
  Board& a = add("A");
  Board& b = add("B");
  world.run(kBoot);
  a.sendSerial("start");
  world.run(500 * kMilli);
  EXPECT_GT(framesFrom(a).size(), 5u);
  EXPECT_GT(framesFrom(b).size(), 5u);
}

}  // namespace
}  // namespace rfkit::sim
