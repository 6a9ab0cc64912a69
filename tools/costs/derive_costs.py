#!/usr/bin/python3
"""Derives the host boards' cost table (sim/mcu/costs.h) from the board image.

  derive_costs.py [--sim build/host-release/rfkit-sim] [--costs sim/mcu/costs.h]
                  [--check] [--keep-trace FILE]

Runs rfkit_app.elf on an image board in the simulator's own emulated core
(board A an image board, B a host board it sends to), with the core's access
trace on (RFKIT_CORE_TRACE: every peripheral access and exception entry and
return with its board time from counted cycles), through a fixed workload:
boot, the mode page drawn after OK, the packet transmit page, TXWA against B
for two seconds. From the trace:

  kBusPinWrite   one pin write of a two-wire LCD frame: a frame's first to
                 last write over its writes less one (the pacing loop and the
                 driver's bit loop)
  kBusFrameCode  the LCD driver's own code between two frames of a page draw
                 (last write of one to the first of the next, less one write)
  kFlagRead      one pass of a loop polling a status register (the same
                 register read twice in a row, nothing else between)
  kDataAccess    a data register access after the status read that let it go
  kGpioAccess    one pin read as the key scan makes it (input registers read
                 one after the other)
  kIrqEntry/Exit half each of a TIM1 update's time that its register accesses
                 do not explain (exception entry and return, the handler's own
                 code, the millisecond tick's slots: the mean over updates)

Prints the table as it is and as derived, and the share by which each differs;
--check exits with 1 when any differs by more than 10 %. The other constants
(set-up calls, core registers, flash and clock times) are not derived here:
set-up calls run at boot only and their register read-modify-writes are
inlined into the firmware's code, and the core-register and hardware times
are the silicon's, the same on both kinds of board.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

NS_PER_CYCLE = 1000 / 72
ENTRY_NS = 12 * NS_PER_CYCLE  # exception entry and return, cycle_table.h
EXIT_NS = 12 * NS_PER_CYCLE

GPIOA, GPIOB, GPIOC = 0x40010800, 0x40010C00, 0x40011000
IDR, BSRR, BRR = 0x08, 0x10, 0x14
LCD_CLOCK, LCD_DATA = 0x40, 0x80  # PB6, PB7
STATUS = {0x40013800: "USART1 SR", 0x40013008: "SPI1 SR", 0x40012C10: "TIM1 SR",
          0x40004800: "USART3 SR", 0x40012400: "ADC1 SR", 0x4002200C: "FLASH SR"}
DATA = {0x40013804: 0x40013800, 0x4001300C: 0x40013008, 0x40004804: 0x40004800,
        0x4001244C: 0x40012400}
TIM1_UP = 16 + 25
# The handlers' own code in the table, by IRQ number.
HANDLERS = {6: "kHandlerCodeExti0", 7: "kHandlerCodeExti1", 25: "kHandlerCodeTim1Up",
            28: "kHandlerCodeTim2", 29: "kHandlerCodeTim3", 37: "kHandlerCodeUsart1",
            39: "kHandlerCodeUsart3"}

WORKLOAD = """\
board A firmware image settings counts 20
board B
link A B pathloss 70dB
run 1s
expect serial A "rf init OK"
send A "0123456789"
run 100ms
press A ok
press A ok
expect screen A row 1 "Packet TX"
press A down
press A ok
run 2s
"""

LINE = re.compile(r"\s*(\d+) (?:([RW])\d ([0-9a-f]{8}) (?:->|<-) ([0-9a-f]{8})|(ENTER|RETURN) (\d+))")


def read_costs(path):
    """The table's constants in nanoseconds, by name."""
    text = open(path).read()
    values = {}
    env = {"kMicro": 1000, "kMilli": 1_000_000}
    for name, expr in re.findall(r"constexpr Nanos (k\w+) = ([^;]+);", text):
        expr = re.sub(r"//.*", "", expr).strip()
        try:
            values[name] = eval(expr, {}, dict(env, **values))  # a product of constants
        except Exception:
            continue
    return values


class Derivation:
    def __init__(self):
        self.pin_writes = []  # per frame: ns per write
        self.frame_gaps = []  # last write of a frame to the first of the next
        self.polls = {}  # status register: pass times
        self.data = []  # status read to data access
        self.key_reads = []
        self.handlers = {}  # exception number: [(duration, reads, writes)]
        self.frames = 0
        # Frame tracking.
        self.bus = []  # (t, register, value) of the current frame's writes
        self.last_frame_end = None
        self.prev = None  # (t, kind, address, value) of the access before
        self.depth = 0
        self.handler = []  # stack of [start, reads, writes, number]
        self.interrupted = False  # an exception inside the current frame

    def access(self, t, kind, address, value):
        prev = self.prev
        self.prev = (t, kind, address, value)
        if self.handler:
            h = self.handler[-1]
            h[1 if kind == "R" else 2] += 1
            return
        if prev is not None and prev[0] is not None:
            dt = t - prev[0]
            if kind == "R" and prev[1] == "R" and prev[2] == address and address in STATUS \
                    and prev[3] == value and dt < 5000:
                self.polls.setdefault(STATUS[address], []).append(dt)
            if address in DATA and prev[1] == "R" and prev[2] == DATA[address] and dt < 5000:
                self.data.append(dt)
            if kind == "R" and prev[1] == "R" and (address & 0xFF) == IDR and \
                    (prev[2] & 0xFF) == IDR and address in (GPIOA + IDR, GPIOB + IDR, GPIOC + IDR) \
                    and prev[2] != address and dt < 5000:
                self.key_reads.append(dt)
        if kind == "W" and address in (GPIOB + BSRR, GPIOB + BRR) and value in (LCD_CLOCK, LCD_DATA):
            self.bus_write(t, address, value)
        elif self.bus:
            self.bus = []  # something else between: no clean frame

    def bus_write(self, t, address, value):
        high = address == GPIOB + BSRR
        self.bus.append((t, high, value))
        b = self.bus
        if len(b) == 3 and not (b[0][1] and b[0][2] == LCD_CLOCK and b[1] == (b[1][0], True, LCD_DATA)
                                and b[2][1] is False and b[2][2] == LCD_DATA):
            self.bus = self.bus[1:]  # not a start: look from the next write
            return
        # Stop: clock high, data low, data high.
        if len(b) >= 6 and b[-3][1] and b[-3][2] == LCD_CLOCK and not b[-2][1] and \
                b[-2][2] == LCD_DATA and b[-1][1] and b[-1][2] == LCD_DATA and (len(b) - 6) % 35 == 0:
            if not self.interrupted:
                self.pin_writes.append((b[-1][0] - b[0][0]) / (len(b) - 1))
                if self.last_frame_end is not None and b[0][0] - self.last_frame_end < 50_000:
                    self.frame_gaps.append(b[0][0] - self.last_frame_end)
            self.frames += 1
            self.last_frame_end = b[-1][0]
            self.interrupted = False
            self.bus = []

    def enter(self, t, number):
        self.handler.append([t - ENTRY_NS, 0, 0, number])
        self.interrupted = True
        self.prev = (None, "", 0, 0)

    def leave(self, t, number):
        if not self.handler:
            return
        start, reads, writes, n = self.handler.pop()
        self.handlers.setdefault(n, []).append((t + EXIT_NS - start, reads, writes))
        self.prev = (None, "", 0, 0)
        self.last_frame_end = None


def run_trace(sim, keep):
    with tempfile.TemporaryDirectory() as work:
        scn = os.path.join(work, "costs.scn")
        with open(scn, "w") as f:
            f.write(WORKLOAD)
        env = dict(os.environ, RFKIT_CORE_TRACE="1")
        d = Derivation()
        proc = subprocess.Popen([sim, scn], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                env=env, cwd=work, text=True, bufsize=1 << 20)
        out = open(keep, "w") if keep else None
        for line in proc.stderr:
            if out:
                out.write(line)
            m = LINE.match(line)
            if not m:
                continue
            t = int(m.group(1))
            if m.group(2):
                d.access(t, m.group(2), int(m.group(3), 16), int(m.group(4), 16))
            elif m.group(5) == "ENTER":
                d.enter(t, int(m.group(6)))
            else:
                d.leave(t, int(m.group(6)))
        if proc.wait() != 0:
            sys.exit(f"{sim} failed on the workload (exit {proc.returncode})")
        return d


def median(xs):
    return statistics.median(xs) if xs else None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(os.path.join(here, "..", ".."))
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--sim", default=os.path.join(root, "build", "host-release", "rfkit-sim"))
    p.add_argument("--costs", default=os.path.join(root, "sim", "mcu", "costs.h"))
    p.add_argument("--check", action="store_true", help="exit 1 if a cost differs by > 10 %%")
    p.add_argument("--keep-trace", help="also write the core's trace to this file")
    args = p.parse_args()

    table = read_costs(args.costs)
    d = run_trace(args.sim, args.keep_trace)
    if not d.pin_writes or TIM1_UP not in d.handlers:
        sys.exit("the trace holds no LCD frame or no TIM1 update: is the image built?")

    polls = [x for v in d.polls.values() for x in v]
    derived = {
        "kBusPinWrite": statistics.mean(d.pin_writes),
        "kBusFrameCode": None,
        "kFlagRead": median(polls),
        "kDataAccess": median(d.data),
        "kGpioAccess": median(d.key_reads),
    }
    if d.frame_gaps:
        derived["kBusFrameCode"] = max(0.0, statistics.mean(d.frame_gaps) - derived["kBusPinWrite"])
    # A handler's accesses cost what the table charges the calls that make
    # them: a status read each read, a data access each write. The rest of
    # its time, entry and return aside, is its own code: the mean over its
    # runs (the millisecond tick's slots run in every fifth TIM1 update).
    flag = derived["kFlagRead"] or table.get("kFlagRead", 0)
    data = derived["kDataAccess"] or table.get("kDataAccess", 0)
    for n, runs in sorted(d.handlers.items()):
        if n < 16 or n - 16 not in HANDLERS:
            continue
        own = [dur - ENTRY_NS - EXIT_NS - r * flag - w * data for dur, r, w in runs]
        derived[HANDLERS[n - 16]] = max(0.0, statistics.mean(own))

    updates = d.handlers.get(TIM1_UP, [])
    print(f"image workload: {d.frames} LCD frames, {len(updates)} TIM1 updates "
          f"(entry to return {statistics.mean(u[0] for u in updates):.0f} ns, mean)")
    for reg, v in sorted(d.polls.items()):
        print(f"  poll pass on {reg}: median {median(v):.0f} ns over {len(v)}")
    for n, runs in sorted(d.handlers.items()):
        print(f"  exception {n}: {len(runs)} runs, entry to return "
              f"{statistics.mean(r[0] for r in runs):.0f} ns (mean)")
    print(f"{'constant':22} {'table':>8} {'image':>8} {'differs':>8}")
    differ = False
    for name, value in derived.items():
        have = table.get(name)
        if value is None:
            print(f"{name:22} {have if have is not None else '-':>8} {'-':>8}   not seen")
            continue
        if have is None:
            print(f"{name:22} {'-':>8} {value:8.0f}   not in the table")
            differ = True
            continue
        share = (have - value) / value if value else 0.0
        flagged = abs(have - value) > 0.10 * value and abs(have - value) > NS_PER_CYCLE
        differ |= flagged
        print(f"{name:22} {have:8.0f} {value:8.0f} {share * 100:+7.1f} %" +
              ("  <- more than 10 %" if flagged else ""))
    if args.check and differ:
        sys.exit(1)


if __name__ == "__main__":
    main()
