#!/usr/bin/env python3
"""Compares what each input produced under two endings of a fuzz target.

Usage: compare_endings.py TARGET_EXE CORPUS_DIR

Runs every input of the corpus twice, each alone: ending at rest (the
default) and ending after the fixed window (RFKIT_FUZZ_ENDING=window). From
each run's record line it takes the serial bytes and the air frames the
board produced up to the end of the shorter run, and the model issue
counts, and reports every input where they differ. Prints board time per
input under both endings.
"""
import os
import subprocess
import sys


def record(exe, path, ending):
    env = dict(os.environ, RFKIT_FUZZ_RECORD="1")
    if ending:
        env["RFKIT_FUZZ_ENDING"] = ending
    out = subprocess.run([exe, path], env=env, capture_output=True, text=True, check=True).stdout
    lines = [l for l in out.splitlines() if l.startswith("record ")]
    if not lines:
        raise SystemExit(f"{path}: no record line")
    # libFuzzer may run an input more than once; every run is the same.
    fields = dict(f.split("=", 1) for f in lines[-1].split()[1:])
    serial = [(int(t), v) for t, v in (x.split(":") for x in fields["serial"].split(",") if x)]
    air = [(int(t), p) for t, p in (x.split(":") for x in fields["air"].split(",") if x)]
    return int(fields["end"]), serial, air, fields["issues"]


def main():
    exe, corpus = sys.argv[1], sys.argv[2]
    files = sorted(os.path.join(corpus, f) for f in os.listdir(corpus))
    differ = 0
    rest_total = window_total = 0
    for path in files:
        rest = record(exe, path, None)
        window = record(exe, path, "window")
        rest_total += rest[0]
        window_total += window[0]
        end = min(rest[0], window[0])
        a = ([x for x in rest[1] if x[0] <= end], [x for x in rest[2] if x[0] <= end], rest[3])
        b = ([x for x in window[1] if x[0] <= end], [x for x in window[2] if x[0] <= end],
             window[3])
        if a != b:
            differ += 1
            what = [n for n, x, y in zip(("serial", "air", "issues"), a, b) if x != y]
            print(f"{os.path.basename(path)}: differs in {', '.join(what)} up to {end / 1e6:.1f} ms")
        later_serial = len([x for x in window[1] if x[0] > end])
        later_air = len([x for x in window[2] if x[0] > end])
        if window[0] > rest[0] and (later_serial or later_air):
            print(f"{os.path.basename(path)}: the window went on {(window[0] - rest[0]) / 1e6:.1f} ms"
                  f" after rest: {later_serial} serial bytes, {later_air} air frames more")
    n = len(files)
    print(f"{n} inputs, {differ} differ up to the shorter end; board time per input: "
          f"at rest {rest_total / n / 1e6:.1f} ms, window {window_total / n / 1e6:.1f} ms")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
