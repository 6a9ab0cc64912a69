#!/usr/bin/env python3
"""rfkit-sim --pty B --gdb B:0 with B on the board image: while gdb holds B
(Ctrl-C from the debugger), the session says B is halted and board time
stands still; once gdb lets it go the session says it runs and board time
goes on from where it stood (no catching up with the wall clock). B ends
clean."""

import os
import re
import select
import socket
import subprocess
import sys
import tempfile
import time


def fail(why, proc=None):
    if proc is not None and proc.poll() is None:
        proc.kill()
    print("FAIL:", why)
    sys.exit(1)


class Lines:
    """Lines of a pipe, read without blocking past a deadline."""

    def __init__(self, pipe):
        self.fd = pipe.fileno()
        self.buf = b""
        self.seen = []

    def until(self, pattern, seconds, proc):
        deadline = time.monotonic() + seconds
        while True:
            for line in self.seen:
                m = re.search(pattern, line)
                if m:
                    return m
            left = deadline - time.monotonic()
            if left <= 0:
                fail("no line matching %r in %r" % (pattern, self.seen), proc)
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                data = os.read(self.fd, 4096)
                if not data:
                    fail("output ended before %r: %r" % (pattern, self.seen), proc)
                self.buf += data
                *lines, self.buf = self.buf.split(b"\n")
                self.seen += [l.decode() for l in lines]


def main():
    sim, image = sys.argv[1], sys.argv[2]
    if not os.path.exists(image):
        print("skipped: no board image (make firmware)")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as work:
        scenario = os.path.join(work, "bench.scn")
        with open(scenario, "w") as f:
            f.write("board B firmware image\nrun 100ms\n")
        proc = subprocess.Popen([sim, "--pty", "B", "--gdb", "B:0", "--for", "3s", scenario],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = Lines(proc.stdout), Lines(proc.stderr)
        port = int(err.until(r"B: halted, waiting for gdb on port (\d+)", 120, proc).group(1))
        gdb = socket.create_connection(("127.0.0.1", port))
        gdb.sendall(b"$?#3f+")  # why stopped; '+' acknowledges the reply
        gdb.sendall(b"$c#63")
        out.until(r"B: UART1 on ", 120, proc)
        time.sleep(0.5)
        gdb.sendall(b"\x03")  # Ctrl-C: the core stops, the world holds
        m = out.until(r"\[\s*([\d.]+)\] B: halted by gdb, every board holds still", 60, proc)
        held_at = float(m.group(1))
        time.sleep(1.5)  # wall time held: must not become board time
        gdb.sendall(b"+$c#63")
        m = out.until(r"\[\s*([\d.]+)\] B: running", 60, proc)
        if float(m.group(1)) != held_at:
            fail("board time moved while held: %s -> %s" % (held_at, m.group(1)), proc)
        gdb.close()
        try:
            rest, errs = proc.communicate(timeout=180)
        except subprocess.TimeoutExpired:
            fail("rfkit-sim did not end after its 3 s", proc)
        if proc.returncode != 0:
            fail("exit status %d: %s %s" % (proc.returncode, rest, errs))
        if b"B: clean" not in rest:
            fail("B not reported clean: %r" % rest)
    print("ok")


if __name__ == "__main__":
    main()
