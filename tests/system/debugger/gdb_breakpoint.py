#!/usr/bin/env python3
"""gdb -batch on rfkit-sim: a breakpoint in the firmware's receive handler, set
before `run` (the boards' firmware copies are not loaded yet), stops on board
B; the backtrace shows the firmware frame with its source line and the
board's name; `rfkit board` and `rfkit boards` name the boards; the private
folder of firmware copies is gone after the run."""

import glob
import os
import re
import subprocess
import sys
import tempfile

gdb, sim, root = sys.argv[1:4]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


with tempfile.TemporaryDirectory(prefix="rfkit-gdb-test-") as tmp:
    scn = os.path.join(tmp, "rx.scn")
    with open(scn, "w") as f:
        # A sends one frame; B counts in the receive test and answers
        # nothing, so B alone runs the receive handler.
        f.write(
            "include %s/scenarios/lib/pages.scn\n"
            "board A\nboard B\nrun 1s\nrx-test B\n"
            'send A "hello"\nrun 300ms\n' % root
        )
    env = dict(os.environ)
    env["TMPDIR"] = tmp  # the copies' folder, checked below
    # LeakSanitizer cannot run under a tracer; nothing else changes.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    cmd = [
        gdb, "-nx", "-batch",
        "-ex", "set debuginfod enabled off",
        "-ex", "set breakpoint pending on",
        "-x", os.path.join(root, "tools", "gdb", "rfkit.py"),
        "-ex", "break rfTest_gotPacket",
        "-ex", "run",
        "-ex", "rfkit board",
        "-ex", "backtrace",
        "-ex", "rfkit boards",
        "-ex", "info sharedlibrary librfkit_board",
        "-ex", "delete",
        "-ex", "continue",
        "--args", sim, scn,
    ]
    try:
        run = subprocess.run(cmd, env=env, cwd=tmp, capture_output=True, text=True, timeout=240)
        out = run.stdout + run.stderr
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        failures.append("gdb did not finish within 240 s")
    lines = out.splitlines()

    check(any("Breakpoint 1 (rfTest_gotPacket) pending" in l for l in lines),
          "the breakpoint was not pending before the boards loaded")
    check(any(re.match(r"Breakpoint 1(\.\d+)?, rfTest_gotPacket ", l) for l in lines),
          "the breakpoint set before run did not stop")
    check("board B" in lines or any(l.startswith("board B,") for l in lines),
          "rfkit board did not name B")
    bt = [l for l in lines if l.startswith("#")]
    check(bool(bt) and "rfTest_gotPacket [board B]" in bt[0],
          "the backtrace's first frame is not rfTest_gotPacket on board B")
    check(bool(bt) and "rf_test_ctrl.cpp:" in bt[0], "the firmware frame has no source line")
    check(any(l.startswith("A ") and "board time" in l for l in lines)
          and any(l.startswith("B ") and "board time" in l for l in lines),
          "rfkit boards did not list A and B with their time")
    # Each board's copy is a file of its own that gdb read symbols from.
    libs = [l for l in lines if l.startswith("0x") and "/rfkit-sim-" in l]
    check(len(libs) == 2 and all(l.split()[2] == "Yes" for l in libs)
          and any("/A.1/" in l for l in libs) and any("/B.2/" in l for l in libs),
          "gdb did not read both copies' symbols")
    check(not glob.glob(os.path.join(tmp, "rfkit-sim-*")),
          "the private folder of firmware copies was left behind")

if failures:
    print(out)
    for f in failures:
        print("FAIL:", f)
    sys.exit(1)
print("gdb stopped in rfTest_gotPacket on board B, with backtrace and board names")
