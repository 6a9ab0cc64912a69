/*
 * Serves the GDB remote serial protocol to one TCP client for a CortexM3. While the core runs, it
 * calls poll, which accepts a gdb that connects (halting the core) or notices Ctrl-C and hang-ups.
 * When the core stops, it calls stopped, which blocks, reading packets and passing them to handle
 * until continue, step, detach or kill lets the core go on. running_ records that gdb waits for a
 * stop reply, so the next stop sends one; noAck_ drops the +/- acknowledgements once gdb asks. A
 * lost connection hands the core back with attachDebugger(this, false).
 */
#include "sim/cortexm/gdb_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace rfkit::sim::cortexm {
namespace {

// The registers as gdb numbers them (CortexM3::debugRegister): the M-profile
// core set, then the system registers.
const char* const kTargetXml = R"(<?xml version="1.0"?>
<!DOCTYPE target SYSTEM "gdb-target.dtd">
<target version="1.0">
  <architecture>arm</architecture>
  <feature name="org.gnu.gdb.arm.m-profile">
    <reg name="r0" bitsize="32" regnum="0"/>
    <reg name="r1" bitsize="32"/>
    <reg name="r2" bitsize="32"/>
    <reg name="r3" bitsize="32"/>
    <reg name="r4" bitsize="32"/>
    <reg name="r5" bitsize="32"/>
    <reg name="r6" bitsize="32"/>
    <reg name="r7" bitsize="32"/>
    <reg name="r8" bitsize="32"/>
    <reg name="r9" bitsize="32"/>
    <reg name="r10" bitsize="32"/>
    <reg name="r11" bitsize="32"/>
    <reg name="r12" bitsize="32"/>
    <reg name="sp" bitsize="32" type="data_ptr"/>
    <reg name="lr" bitsize="32"/>
    <reg name="pc" bitsize="32" type="code_ptr"/>
    <reg name="xpsr" bitsize="32"/>
  </feature>
  <feature name="org.gnu.gdb.arm.m-system">
    <reg name="msp" bitsize="32" type="data_ptr"/>
    <reg name="psp" bitsize="32" type="data_ptr"/>
  </feature>
  <feature name="org.rfkit.cortex-m3.masks">
    <reg name="primask" bitsize="32" group="system"/>
    <reg name="basepri" bitsize="32" group="system"/>
    <reg name="faultmask" bitsize="32" group="system"/>
    <reg name="control" bitsize="32" group="system"/>
  </feature>
</target>
)";

// Both reads and writes of the file's hex go through this table: lower-case digits out, either
// case in.
const char kHex[] = "0123456789abcdef";

// High nibble first: byte 0x3a becomes "3a".
std::string hexBytes(const std::uint8_t* p, std::size_t n) {
  std::string s;
  s.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    s += kHex[p[i] >> 4];
    s += kHex[p[i] & 15];
  }
  return s;
}

// On a little-endian host, 0x08000100 becomes "00010008", the byte order gdb expects for this
// target.
std::string hexWord(std::uint32_t v) {
  std::uint8_t b[4];
  std::memcpy(b, &v, 4);  // target order: little-endian, as the host
  return hexBytes(b, 4);
}

int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Odd length or any non-hex digit gives false; out is cleared before decoding.
bool unhex(const std::string& s, std::vector<std::uint8_t>& out) {
  if (s.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < s.size(); i += 2) {
    const int hi = nibble(s[i]), lo = nibble(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return true;
}

// Anything but exactly eight hex digits yields 0.
std::uint32_t wordFromHex(const std::string& s) {
  std::vector<std::uint8_t> b;
  std::uint32_t v = 0;
  if (unhex(s, b) && b.size() == 4) std::memcpy(&v, b.data(), 4);
  return v;
}

// "addr,len" in hex; the rest after `stop` is left in `rest`.
bool addressLength(const std::string& s, std::uint32_t& address, std::uint32_t& length) {
  // Parses hex, so "20000000,4" gives address 0x20000000 and length 4; a missing comma after the
  // address gives false.
  char* end = nullptr;
  address = static_cast<std::uint32_t>(std::strtoul(s.c_str(), &end, 16));
  if (end == nullptr || *end != ',') return false;
  length = static_cast<std::uint32_t>(std::strtoul(end + 1, &end, 16));
  return end != nullptr;
}

}  // namespace

GdbServer::GdbServer(std::string boardName, const std::string& address, int port)
    : board_(std::move(boardName)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0)
    throw std::runtime_error("gdb server: socket: " + std::string(strerror(errno)));
  const int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
    ::close(listenFd_);
    throw std::runtime_error("gdb server: not an IPv4 address: " + address);
  }
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(listenFd_, 1) != 0) {
    const std::string why = strerror(errno);
    ::close(listenFd_);
    throw std::runtime_error("gdb server: cannot listen on " + address + ":" +
                             std::to_string(port) + ": " + why);
  }
  // Reads back the bound port, which is how a request for port 0 learns the one the system chose.
  socklen_t len = sizeof sa;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  // Any first octet other than 127 is a non-loopback address and gets the warning.
  if ((ntohl(sa.sin_addr.s_addr) >> 24) != 127) {
    std::fprintf(stderr,
                 "warning: the gdb server of %s listens on %s: anyone who reaches it can read and "
                 "write the board's memory and run code\n",
                 board_.c_str(), address.c_str());
  }
}

GdbServer::~GdbServer() {
  // finish runs first so a waiting gdb hears that the core exited before the socket closes.
  finish();
  if (core_ != nullptr) core_->attachDebugger(nullptr);
  if (listenFd_ >= 0) ::close(listenFd_);
}

void GdbServer::attach(CortexM3* core) {
  core_ = core;
  if (core_ != nullptr) core_->attachDebugger(this);
}

void GdbServer::finish() {
  // W00 reports exit status 0, and only a gdb waiting for a stop reply is told. After that, stray
  // packets are answered for as long as each one arrives within 2 s.
  if (fd_ >= 0 && running_) {
    sendPacket("W00");
    running_ = false;
    // gdb may ask a little more before it lets go; it gets no more core.
    std::string packet;
    for (;;) {
      pollfd pfd{fd_, POLLIN, 0};
      if (::poll(&pfd, 1, 2000) <= 0 || !readPacket(packet)) break;
      if (packet == "?") {
        sendPacket("W00");
      } else if (packet[0] == 'D' || packet.starts_with("vKill") || packet[0] == 'k') {
        if (packet[0] != 'k') sendPacket("OK");
        break;
      } else if (packet == "qfThreadInfo") {
        sendPacket("l");  // no thread left
      } else {
        // Queries other than qC still get their normal answer; anything else gets the empty
        // "unsupported" reply.
        sendPacket(packet[0] == 'q' && packet != "qC" ? query(packet) : "");
      }
    }
  }
  dropClient();
}

bool GdbServer::acceptClient() {
  std::fprintf(stderr, "%s: halted, waiting for gdb on port %d\n", board_.c_str(), port_);
  std::fflush(stderr);
  for (;;) {
    // Blocks in awaitReadable, which keeps ticking the hold listener; EINTR and EAGAIN from accept
    // just try again.
    if (!awaitReadable(listenFd_)) return false;
    fd_ = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd_ >= 0) break;
    if (errno != EINTR && errno != EAGAIN) return false;
  }
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A new gdb starts in acknowledgement mode and has no continue pending.
  noAck_ = false;
  running_ = false;
  return true;
}

void GdbServer::dropClient() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  running_ = false;
}

void GdbServer::poll() {
  if (fd_ < 0) {
    // A debugger connecting while the core runs stops it.
    const int flags = ::fcntl(listenFd_, F_GETFL);
    ::fcntl(listenFd_, F_SETFL, flags | O_NONBLOCK);
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    ::fcntl(listenFd_, F_SETFL, flags);
    if (fd >= 0) {
      fd_ = fd;
      noAck_ = running_ = false;
      if (core_ != nullptr) core_->debugHalt();
    }
    return;
  }
  // Only after c or s does gdb send anything the running core must react to.
  if (!running_) return;
  char c = 0;
  // A read of 0 bytes means gdb closed the connection; a single 0x03 byte is gdb's interrupt
  // request.
  const ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT);
  if (n == 0) {
    // gdb went away while the core ran: it runs on undebugged.
    dropClient();
    if (core_ != nullptr) core_->attachDebugger(this, false);
  } else if (n == 1 && c == 0x03 && core_ != nullptr) {
    core_->debugHalt();  // Ctrl-C
  }
}

void GdbServer::stopped(const DebugEvent& event) {
  // The hold begins before any wait for a connection, so the listener hears about time spent
  // waiting for gdb too.
  setHolding(true);
  if (fd_ < 0 && !acceptClient()) {
    core_->attachDebugger(this, false);
    setHolding(false);
    return;
  }
  // running_ set here means gdb sent c or s earlier and waits for this stop; a stop gdb did not
  // ask for is reported only when it sends '?'.
  if (running_) sendPacket(stopReply(event));
  running_ = false;
  // Kept so '?' can answer with the reason of the latest stop.
  lastStop_ = event;
  std::string packet;
  for (;;) {
    if (!awaitReadable(fd_) || !readPacket(packet)) {
      dropClient();
      if (core_ != nullptr) core_->attachDebugger(this, false);
      break;
    }
    if (!handle(packet)) break;
  }
  setHolding(false);
}

void GdbServer::setHolding(bool on) {
  // Only changes are passed to the listener; the ticks in awaitReadable call it directly.
  if (holding_ == on) return;
  holding_ = on;
  if (holdListener_) holdListener_(on);
}

bool GdbServer::awaitReadable(int fd) {
  for (;;) {
    pollfd pfd{fd, POLLIN, 0};
    const int n = ::poll(&pfd, 1, kHoldTickMs);
    // POLLHUP and POLLERR count as readable, so the next recv sees the close or error and
    // readPacket returns false.
    if (n > 0) return (pfd.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    if (n < 0 && errno != EINTR) return false;
    // Each 100 ms timeout tells the listener the hold still lasts.
    if (holdListener_) holdListener_(true);
  }
}

bool GdbServer::readPacket(std::string& packet) {
  for (;;) {
    char c = 0;
    ssize_t n = ::recv(fd_, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // Skips bytes until '$'. The payload sums its bytes modulo 256 up to '#', so "$g#67" checks
    // because 'g' is 0x67.
    if (c != '$') continue;  // acks, Ctrl-C while stopped, noise
    packet.clear();
    unsigned sum = 0;
    for (;;) {
      n = ::recv(fd_, &c, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      if (c == '#') break;
      packet += c;
      sum += static_cast<unsigned char>(c);
    }
    char cs[2];
    for (char& x : cs) {
      do {
        n = ::recv(fd_, &x, 1, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return false;
    }
    const int got = nibble(cs[0]) << 4 | nibble(cs[1]);
    // In no-ack mode the checksum is neither checked nor acknowledged.
    if (noAck_) return true;
    if (got == static_cast<int>(sum & 0xFF)) {
      ::send(fd_, "+", 1, MSG_NOSIGNAL);
      return true;
    }
    ::send(fd_, "-", 1, MSG_NOSIGNAL);
  }
}

void GdbServer::sendPacket(const std::string& data) {
  unsigned sum = 0;
  std::string frame = "$";
  for (char c : data) {
    // Characters the protocol reserves go escaped.
    if (c == '$' || c == '#' || c == '}' || c == '*') {
      frame += '}';
      c = static_cast<char>(c ^ 0x20);
      sum += '}';
    }
    frame += c;
    sum += static_cast<unsigned char>(c);
  }
  frame += '#';
  frame += kHex[(sum >> 4) & 15];
  frame += kHex[sum & 15];
  // Sends up to three times, skipping any reply byte other than '+' or '-'. A '+', a closed
  // connection or a failed send ends the tries.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) < 0) return;
    if (noAck_) return;
    char c = 0;
    ssize_t n;
    do {
      n = ::recv(fd_, &c, 1, 0);
    } while ((n < 0 && errno == EINTR) || (n == 1 && c != '+' && c != '-'));
    if (n <= 0 || c == '+') return;
  }
}

std::string GdbServer::stopReply(const DebugEvent& event) const {
  switch (event.why) {
    case DebugStop::Halt:
      // A halt reports signal 2 (SIGINT); any other stop reports 5 (SIGTRAP).
      return "T02";
    case DebugStop::Watch: {
      const char* kind = event.watchKind == 'w'   ? "watch"
                         : event.watchKind == 'r' ? "rwatch"
                                                  : "awatch";
      char buf[48];
      // For example, a write watch at 0x20000010 gives "T05watch:20000010;".
      std::snprintf(buf, sizeof buf, "T05%s:%x;", kind, event.watchAddress);
      return buf;
    }
    default:
      return "T05";
  }
}

std::string GdbServer::readRegisters() const {
  std::string s;
  // Register words go in debugRegister order, which is the order the target description numbers
  // them in.
  for (int n = 0; n < CortexM3::kDebugRegisters; ++n) s += hexWord(core_->debugRegister(n));
  return s;
}

bool GdbServer::handle(const std::string& p) {
  if (p.empty()) {
    sendPacket("");
    return true;
  }
  std::uint32_t address = 0, length = 0;
  std::vector<std::uint8_t> bytes;
  switch (p[0]) {
    case '?':
      // A halt answers '?' with S05 rather than the T02 sent when it happens live.
      sendPacket(lastStop_.why == DebugStop::Halt ? "S05" : stopReply(lastStop_));
      return true;
    case '!':
    case 'H':
    case 'T':
      sendPacket("OK");
      return true;
    case 'g':
      sendPacket(readRegisters());
      return true;
    case 'G':
      for (int n = 0;
           n < CortexM3::kDebugRegisters && 1 + 8 * (n + 1) <= static_cast<int>(p.size()); ++n) {
        core_->setDebugRegister(n, wordFromHex(p.substr(1 + 8 * static_cast<std::size_t>(n), 8)));
      }
      sendPacket("OK");
      return true;
    case 'p': {
      const int n = static_cast<int>(std::strtol(p.c_str() + 1, nullptr, 16));
      sendPacket(n < CortexM3::kDebugRegisters ? hexWord(core_->debugRegister(n)) : "E01");
      return true;
    }
    case 'P': {
      const auto eq = p.find('=');
      const int n = static_cast<int>(std::strtol(p.c_str() + 1, nullptr, 16));
      if (eq == std::string::npos || n >= CortexM3::kDebugRegisters) {
        sendPacket("E01");
        return true;
      }
      core_->setDebugRegister(n, wordFromHex(p.substr(eq + 1)));
      sendPacket("OK");
      return true;
    }
    case 'm':
      // Reads are capped at 0x2000 bytes, which is 0x4000 hex digits in the reply.
      if (!addressLength(p.substr(1), address, length) || length > 0x2000) {
        sendPacket("E01");
        return true;
      }
      bytes.resize(length);
      sendPacket(core_->debugRead(address, bytes.data(), length) ? hexBytes(bytes.data(), length)
                                                                 : "E03");
      return true;
    case 'M': {
      const auto colon = p.find(':');
      if (colon == std::string::npos || !addressLength(p.substr(1, colon - 1), address, length) ||
          !unhex(p.substr(colon + 1), bytes) || bytes.size() != length) {
        sendPacket("E01");
        return true;
      }
      sendPacket(core_->debugWrite(address, bytes.data(), length) ? "OK" : "E03");
      return true;
    }
    case 'X': {
      const auto colon = p.find(':');
      if (colon == std::string::npos || !addressLength(p.substr(1, colon - 1), address, length)) {
        sendPacket("E01");
        return true;
      }
      bytes.clear();
      for (std::size_t i = colon + 1; i < p.size(); ++i) {
        char c = p[i];
        // The binary data undoes '}' escapes; a length of 0 is gdb probing for X support and
        // answers OK without writing.
        if (c == '}' && i + 1 < p.size()) c = static_cast<char>(p[++i] ^ 0x20);
        bytes.push_back(static_cast<std::uint8_t>(c));
      }
      const bool ok = bytes.size() == length &&
                      (length == 0 || core_->debugWrite(address, bytes.data(), length));
      sendPacket(ok ? "OK" : "E03");
      return true;
    }
    case 'Z':
    case 'z': {
      const bool on = p[0] == 'Z';
      const char type = p.size() > 1 ? p[1] : '?';
      // substr(3) skips the type and its comma, as in "Z0,".
      if (p.size() < 3 || !addressLength(p.substr(3), address, length)) {
        sendPacket("E01");
        return true;
      }
      if (type == '0' || type == '1') {
        // Software and hardware breakpoints both go to setBreakpoint, with the Thumb bit cleared.
        core_->setBreakpoint(address & ~1u, on);
        sendPacket("OK");
      } else if (type >= '2' && type <= '4') {
        const char kind = type == '2' ? 'w' : type == '3' ? 'r' : 'a';
        sendPacket(core_->setWatchpoint(kind, address, length, on) ? "OK" : "E01");
      } else {
        sendPacket("");
      }
      return true;
    }
    case 'c':
    case 's':
      if (p.size() > 1) {
        // Register 15 is pc in the target description, so "c08000130" resumes at that address.
        core_->setDebugRegister(
            15, static_cast<std::uint32_t>(std::strtoul(p.c_str() + 1, nullptr, 16)));
      }
      if (p[0] == 's') core_->debugStep();
      // No reply is sent now; the stop reply comes from the next call to stopped.
      running_ = true;
      return false;
    case 'D':
      sendPacket("OK");
      dropClient();
      core_->attachDebugger(this, false);
      return false;
    case 'k':
      dropClient();
      core_->attachDebugger(this, false);
      return false;
    case 'q':
    case 'Q':
      sendPacket(query(p));
      // noAck_ is set only after the OK goes out, because that reply is still acknowledged.
      if (p == "QStartNoAckMode") noAck_ = true;
      return true;
    case 'v':
      if (p.starts_with("vRun")) {
        core_->reset();
        lastStop_ = {};
        sendPacket("S05");
      } else if (p.starts_with("vKill")) {
        sendPacket("OK");
      } else {
        // An empty reply marks a packet as unsupported.
        sendPacket("");  // vCont and the rest: gdb falls back to c and s
      }
      return true;
    case 'R':
      core_->reset();
      // R expects no reply.
      return true;
    default:
      sendPacket("");
      return true;
  }
}

std::string GdbServer::query(const std::string& p) {
  if (p.starts_with("qSupported")) {
    return "PacketSize=4000;qXfer:features:read+;QStartNoAckMode+";
  }
  if (p == "QStartNoAckMode") return "OK";
  if (p == "qAttached") return "1";
  if (p == "qC") return "QC1";
  if (p == "qfThreadInfo") return "m1";
  if (p == "qsThreadInfo") return "l";
  if (p == "qSymbol::") return "OK";
  if (p.starts_with("qXfer:features:read:target.xml:")) {
    std::uint32_t offset = 0, length = 0;
    // 31 is the length of the "qXfer:features:read:target.xml:" prefix.
    if (!addressLength(p.substr(31), offset, length)) return "E01";
    const std::string xml = kTargetXml;
    if (offset >= xml.size()) return "l";
    const std::string part = xml.substr(offset, length);
    // 'm' means more follows and 'l' marks the last part: for a 1500-byte document, offset 0 with
    // length 1000 gives 'm' and 1000 bytes, and offset 1000 gives 'l' and 500.
    return (offset + part.size() >= xml.size() ? "l" : "m") + part;
  }
  if (p.starts_with("qRcmd,")) {
    std::vector<std::uint8_t> text;
    // The monitor command arrives hex-encoded after "qRcmd,".
    if (!unhex(p.substr(6), text)) return "E01";
    monitor(std::string(text.begin(), text.end()));
    return "OK";
  }
  return "";
}

void GdbServer::monitor(const std::string& command) {
  std::string reply;
  if (command == "reset halt" || command == "reset") {
    core_->reset();
    lastStop_ = {};
    reply = board_ + ": core reset, halted at the reset vector (peripherals keep their state)\n";
  } else if (command == "halt") {
    // The core is already stopped whenever packets are handled, so halt only confirms.
    reply = board_ + ": halted\n";
  } else {
    reply = "monitor commands: reset halt, reset, halt\n";
  }
  // An 'O' packet carries hex console text that gdb prints before the final OK.
  sendPacket("O" + hexBytes(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()));
}

}  // namespace rfkit::sim::cortexm
