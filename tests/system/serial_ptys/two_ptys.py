#!/usr/bin/env python3
"""rfkit-sim --pty A --pty B: a frame written to A's pseudo-terminal goes over
the shared air and comes out of B's; the air log names both boards; both
boards end clean."""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import serial

FRAME = b"ping-from-A"


def fail(why, proc=None):
    if proc is not None and proc.poll() is None:
        proc.kill()
    print("FAIL:", why)
    sys.exit(1)


def main():
    sim = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        scenario = os.path.join(work, "bench.scn")
        with open(scenario, "w") as f:
            f.write("board A\nboard B\nlink A B pathloss 70dB\nrun 1s\n")
        air_log = os.path.join(work, "air.log")
        proc = subprocess.Popen(
            [sim, "--pty", "A", "--pty", "B", "--for", "120s", "--air-log", air_log, scenario],
            stdout=subprocess.PIPE, text=True)
        paths = {}
        while len(paths) < 2:
            line = proc.stdout.readline()
            if not line:
                fail("rfkit-sim ended before printing both terminals", proc)
            m = re.match(r"(\w+): UART1 on (\S+) \(115200 8N1\)", line)
            if m:
                paths[m.group(1)] = m.group(2)
        if sorted(paths) != ["A", "B"]:
            fail("terminals for %s" % sorted(paths), proc)

        a = serial.Serial(paths["A"], 115200, timeout=0.1)
        b = serial.Serial(paths["B"], 115200, timeout=0.1)
        a.write(FRAME)
        got = b""
        deadline = time.monotonic() + 60
        while FRAME not in got and time.monotonic() < deadline:
            got += b.read(256)
        if FRAME not in got:
            fail("B's terminal never showed %r, got %r" % (FRAME, got), proc)
        a.close()
        b.close()

        proc.send_signal(signal.SIGTERM)
        try:
            rest, _ = proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            fail("rfkit-sim did not stop on SIGTERM", proc)
        if proc.returncode != 0:
            fail("exit status %d: %s" % (proc.returncode, rest))
        for name in ("A", "B"):
            if "%s: clean" % name not in rest:
                fail("board %s not reported clean: %s" % (name, rest))
        with open(air_log) as f:
            log = f.read()
        if not re.search(r'A sent 11 bytes "ping-from-A" .*heard by B', log):
            fail("air log lacks the frame from A heard by B:\n" + log)
    print("ok")


if __name__ == "__main__":
    main()
