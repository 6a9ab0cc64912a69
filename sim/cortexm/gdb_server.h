// A GDB remote-protocol server on an emulated core: gdb (gdb-multiarch with
// the board image's ELF file) connects with `target extended-remote :PORT`
// and debugs the image as through a probe on a real board. The server talks
// to gdb from inside the core's hooks while the core is stopped, so the whole
// world holds still until gdb lets the core go on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sim/cortexm/cortex_m3.h"

namespace rfkit::sim::cortexm {

class GdbServer final : public DebugAgent {
 public:
  // Listens on `address`:`port` (port 0: any free one). The loopback address
  // unless another is named: a debugger can write memory and run code.
  GdbServer(std::string boardName, const std::string& address, int port);
  ~GdbServer() override;
  GdbServer(const GdbServer&) = delete;
  GdbServer& operator=(const GdbServer&) = delete;

  int port() const { return port_; }
  // The core to debug (nullptr while the board is off). A new core starts
  // stopped, waiting for gdb.
  void attach(CortexM3* core);
  // The run is over: gdb, if it waits for the core, hears that it exited.
  void finish();
  bool connected() const { return fd_ >= 0; }
  // Whether the core is held stopped for gdb (waiting for it to connect, or
  // stopped at its word): no board time passes meanwhile.
  bool holding() const { return holding_; }
  // Told when a hold begins (true), about every kHoldTick while it lasts
  // (true) and when it ends (false): a view can say the board is halted
  // while the world is blocked here.
  using HoldListener = std::function<void(bool held)>;
  void setHoldListener(HoldListener listener) { holdListener_ = std::move(listener); }
  static constexpr int kHoldTickMs = 100;

  void stopped(const DebugEvent& event) override;
  void poll() override;

 private:
  bool acceptClient();
  void dropClient();
  bool readPacket(std::string& packet);  // false: gdb is gone
  // Waits until `fd` can be read, telling the hold listener meanwhile.
  bool awaitReadable(int fd);
  void setHolding(bool on);
  void sendPacket(const std::string& data);
  // Handles one packet; false when the core is to go on.
  bool handle(const std::string& packet);
  std::string stopReply(const DebugEvent& event) const;
  std::string readRegisters() const;
  std::string query(const std::string& packet);
  void monitor(const std::string& command);

  std::string board_;
  int listenFd_ = -1, fd_ = -1;
  int port_ = 0;
  CortexM3* core_ = nullptr;
  bool running_ = false;  // gdb waits for a stop reply
  bool noAck_ = false;
  bool holding_ = false;
  HoldListener holdListener_;
  DebugEvent lastStop_;
};

}  // namespace rfkit::sim::cortexm
