// The air as a pcap file, read back by tshark through the shipped Lua
// dissector: header fields, every receiver's verdict and the payload.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "sim/air/pcap_writer.h"
#include "unit/air/radios.h"

namespace rfkit::sim {
namespace {

namespace fs = std::filesystem;
using testing::Board;
using testing::latest;
using testing::runAll;

// Returns the command's standard output, empty if popen fails; standard error is not captured, so
// callers redirect it.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(Pcap, TsharkReadsTheFrameThroughTheDissector) {
  // A missing tshark fails the test instead of skipping it.
  ASSERT_EQ(std::system("command -v tshark >/dev/null 2>&1"), 0)
      << "tshark is installed by tools/install-deps.sh";
  const fs::path dissector = fs::path(__FILE__).parent_path() / ".." / ".." / ".." / "tools" /
                             "wireshark" / "rfkit_air.lua";
  ASSERT_TRUE(fs::exists(dissector)) << dissector;

  AirChannel air;
  air.setPathLoss(0, 1, 60);
  air.setPathLoss(0, 2, 150);  // far below B's noise: not even the sync word
  Board a(air, 0), b(air, 1), c(air, 2);
  runAll({&a, &b, &c}, latest({&a, &b, &c}) + kMilli);
  testing::listen(b.bus);
  testing::listen(c.bus);
  const std::string text = "hello wireshark";
  testing::transmit(a.bus, std::vector<std::uint8_t>(text.begin(), text.end()));
  runAll({&a, &b, &c}, latest({&a, &b, &c}) + 60 * kMilli);
  b.bus.readFifo(text.size());
  ASSERT_EQ(air.frames().size(), 1u);

  const fs::path file = fs::temp_directory_path() / "rfkit-pcap-test.pcap";
  PcapWriter(file).writeAll(air);

  const std::string fields[] = {"rfkit.carrier",      "rfkit.rate",    "rfkit.deviation",
                                "rfkit.power",        "rfkit.sender",  "rfkit.rx.board",
                                "rfkit.rx.fate",      "rfkit.rx.rssi", "rfkit.text",
                                "rfkit.flags.crc_ok", "rfkit.sync",    "rfkit.length"};
  // tshark prints the fields in the order of the -e options, tab-separated, one line per packet.
  std::string command = "tshark -r '" + file.string() + "' -X lua_script:'" + dissector.string() +
                        "' -T fields -E separator=/t";
  for (const auto& f : fields) command += " -e " + f;
  const fs::path errors = fs::temp_directory_path() / "rfkit-pcap-test.err";
  std::string out = run(command + " 2>'" + errors.string() + "'");
  std::map<std::string, std::string> got;
  std::istringstream line(out);
  // The first eleven fields end at a tab and the last one at the newline. Fields with several
  // values come comma-joined, as in "1,2".
  for (const auto& f : fields) std::getline(line, got[f], f == fields[11] ? '\n' : '\t');
  // The error output is appended only for the failure messages, after parsing.
  out += run("cat '" + errors.string() + "'");
  const auto& frame = *air.frames()[0];
  EXPECT_EQ(got["rfkit.carrier"], std::to_string(std::lround(frame.signal.carrierHz))) << out;
  EXPECT_EQ(got["rfkit.rate"], "10000") << out;
  EXPECT_EQ(got["rfkit.deviation"], "3906") << out;
  EXPECT_EQ(got["rfkit.power"], "20") << out;
  EXPECT_EQ(got["rfkit.sender"], "0") << out;
  EXPECT_EQ(got["rfkit.rx.board"], "1,2") << out;
  EXPECT_EQ(got["rfkit.rx.fate"], "1,4") << "received, sync missed: " << out;
  // The power of 20 dBm less 60 and 150 dB of path loss gives -40 and -130.
  EXPECT_EQ(got["rfkit.rx.rssi"], "-40,-130") << out;
  EXPECT_EQ(got["rfkit.text"], text) << out;
  EXPECT_EQ(got["rfkit.flags.crc_ok"], "1") << out;
  EXPECT_EQ(got["rfkit.sync"], "0x2dd42dd4") << out;
  EXPECT_EQ(got["rfkit.length"], std::to_string(text.size())) << out;
  fs::remove(file);
  fs::remove(errors);
}

// A test packet (text, its NUL, fill bytes): the dissector shows the text and
// the padding apart, without calling the padding stray characters; boards by
// their names when the writer knows them.
TEST(Pcap, TheDissectorShowsATestPacketsPaddingAsPadding) {
  ASSERT_EQ(std::system("command -v tshark >/dev/null 2>&1"), 0);
  const fs::path dissector = fs::path(__FILE__).parent_path() / ".." / ".." / ".." / "tools" /
                             "wireshark" / "rfkit_air.lua";
  AirChannel air;
  air.setPathLoss(0, 1, 60);
  Board a(air, 0), b(air, 1);
  runAll({&a, &b}, latest({&a, &b}) + kMilli);
  testing::listen(b.bus);
  // The 14 characters, their NUL and 0x55 fill up to 20 bytes leave six padding bytes: 00 and five
  // 55, printed as "005555555555".
  const std::string text = "00001-hello...";
  std::vector<std::uint8_t> payload(text.begin(), text.end());
  payload.push_back(0);
  payload.resize(20, 0x55);
  testing::transmit(a.bus, payload);
  runAll({&a, &b}, latest({&a, &b}) + 60 * kMilli);
  b.bus.readFifo(payload.size());
  ASSERT_EQ(air.frames().size(), 1u);
  const fs::path file = fs::temp_directory_path() / "rfkit-pcap-padding.pcap";
  {
    PcapWriter pcap(file);
    pcap.setBoardNames({{0, "TX"}, {1, "RX-1"}});
    pcap.writeAll(air);
  }
  const std::string tshark =
      "tshark -r '" + file.string() + "' -X lua_script:'" + dissector.string() + "' ";
  const std::string fields =
      run(tshark +
          "-T fields -E separator=/t -e rfkit.text -e rfkit.padding -e "
          "rfkit.sender_name -e rfkit.rx.name -e rfkit.rx.board 2>/dev/null");
  EXPECT_EQ(fields, text + "\t005555555555\tTX\tRX-1\t1\n");
  // Standard error is merged into the tree text, so dissector errors show up in the failure
  // message.
  const std::string tree = run(tshark + "-V 2>&1");
  // The padding must not be labelled as trailing stray bytes, and the receiver must be shown with
  // its given name.
  EXPECT_EQ(tree.find("Trailing stray"), std::string::npos) << tree;
  EXPECT_NE(tree.find("board 1 (RX-1), received"), std::string::npos) << tree;
  EXPECT_NE(tree.find("Padding (from the text's terminating NUL on): 005555555555"),
            std::string::npos)
      << tree;
  fs::remove(file);
}

}  // namespace
}  // namespace rfkit::sim
