#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target (fuzz/corpus/<target>/).

The seeds are small hand-made inputs that reach each target's main paths;
libFuzzer grows from them. Run from the repository root; the files are
committed, so this only needs running when a seed is added.
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def crc8(data, crc=0xFF, poly=0x31):
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = ((crc << 1) ^ poly) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def record(channel=30, step=10, power=0, rate=0, rgm=1, chip=1, beep=0, length=12, counts=100,
           model=b"QX7105", stamp=True):
    body = model.ljust(20, b"\0") + struct.pack("<IBIbBBBBBI", 1, channel, step, power, rate, rgm,
                                                 chip, beep, length, counts)
    assert len(body) == 39
    return body + bytes([crc8(body) if stamp else 0])


def write(target, name, data):
    d = os.path.join(ROOT, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(bytes(data))


def chunk(gap, payload):
    n = len(payload)
    return bytes([gap, n & 0xFF, n >> 8]) + bytes(payload)


# UART1: gap code, length (low byte, high bit), bytes.
write("uart_frames", "hello", chunk(20, b"hello"))
write("uart_frames", "two_frames", chunk(20, b"first frame") + chunk(60, b"second"))
write("uart_frames", "merged", chunk(10, b"abc") + chunk(1, b"def") + chunk(0, b"ghi"))
write("uart_frames", "longest", chunk(10, bytes(range(254))))
write("uart_frames", "overlong", chunk(10, bytes((i * 7) & 0xFF for i in range(300))))
write("uart_frames", "binary", chunk(30, b"\0\xff\0\xff\r\n") + chunk(200, b"\x00"))

# UART3 (console firmware): as UART1, the flags byte's bit 1 sends a chunk
# into UART1 instead.
def chunk3(gap, payload, uart1=False):
    n = len(payload)
    return bytes([gap, n & 0xFF, (n >> 8) | (2 if uart1 else 0)]) + bytes(payload)


write("uart3_frames", "hello", chunk3(20, b"hello"))
write("uart3_frames", "two_frames", chunk3(20, b"first frame") + chunk3(60, b"second"))
write("uart3_frames", "merged", chunk3(10, b"abc") + chunk3(1, b"def") + chunk3(0, b"ghi"))
write("uart3_frames", "longest", chunk3(10, bytes(range(254))))
write("uart3_frames", "overlong", chunk3(10, bytes((i * 7) & 0xFF for i in range(300))))
write("uart3_frames", "both_ports", chunk3(20, b"from uart3") + chunk3(0, b"from uart1", True) +
      chunk3(3, b"uart3 again") + chunk3(40, b"uart1 later", True))
write("uart3_frames", "both_ports_burst", chunk3(10, bytes(200)) + chunk3(1, b"\xff" * 100, True) +
      chunk3(1, b"\x55" * 100))

# Parameter page: the first 40 bytes are the record, the rest of the 2 KB.
write("param_page", "erased", b"")
write("param_page", "zeros", bytes(2048))
write("param_page", "stored_channel_40", record(channel=40))
write("param_page", "every_field", record(channel=255, step=20, power=40, rate=5, rgm=0, chip=4,
                                          beep=9, length=255, counts=65535))
write("param_page", "bad_band", record(chip=7))
write("param_page", "out_of_band", record(channel=255, step=100000))
write("param_page", "torn", record(channel=41)[:20] + b"\xff" * 20)
write("param_page", "bad_crc", record(stamp=False))
write("param_page", "power_negative", record(power=-1))
write("param_page", "length_zero", record(length=0))

# Air: board (0 idle, 1 receive test, 2 TXWA), then per frame: gap code,
# flags (bit 0 bad CRC, bits 1-3 carrier offset, bits 4-7 weaker), length, bytes.
def frame(gap, payload, bad_crc=False, offset=0, weak=0):
    return bytes([gap, int(bad_crc) | (offset << 1) | (weak << 4), len(payload)]) + payload


test_packet = b"00001-hello."
for mode, name in ((0, "idle"), (1, "rx"), (2, "txwa")):
    write("air_frames", name + "_test_packet", bytes([mode]) + frame(5, test_packet))
    write("air_frames", name + "_bad_crc", bytes([mode]) + frame(5, test_packet, bad_crc=True))
    write("air_frames", name + "_burst",
          bytes([mode]) + frame(1, b"a") + frame(30, bytes(255)) + frame(0, b"") +
          frame(2, test_packet, offset=3) + frame(50, b"00002-hello.", weak=12))
write("air_frames", "rx_sequence_jump",
      bytes([1]) + frame(5, b"00001-hello.") + frame(80, b"65535-hello.") + frame(80, b"99999-hello."))
# A frame with a bad CRC, then two good ones a frame apart: the second good
# one arrives while the first is still being shown.
write("air_frames", "rx_bad_crc_then_two_good",
      bytes([1]) + frame(5, test_packet, bad_crc=True) + frame(80, b"00002-hello.") +
      frame(80, b"00003-hello."))
write("air_frames", "rx_good_bad_good",
      bytes([1]) + frame(5, test_packet) + frame(70, b"bad-one", bad_crc=True) +
      frame(70, b"00003-hello.-longer"))
write("air_frames", "idle_off_channel", bytes([0]) + frame(5, test_packet, offset=7))

# Keys: per step an op (key index 0-4, bit 7 = release) and a delay code
# (squared x 16 us).
def key(k, hold=25, gap=40):
    return bytes([k, hold, k | 0x80, gap])


UP, LEFT, DOWN, RIGHT, OK = range(5)
write("keys", "mode_page", key(OK))
write("keys", "settings_edit_channel", key(OK) + key(DOWN) * 3 + key(OK) + key(DOWN) + key(OK) +
      key(UP) + key(OK))
write("keys", "tx_start_stop", key(OK) + key(OK) + key(OK, gap=120) + key(OK) + key(LEFT) * 2)
write("keys", "long_press_up", bytes([UP, 250, UP, 200, UP | 0x80, 40]))
write("keys", "two_keys_at_once", bytes([OK, 10, DOWN, 30, OK | 0x80, 5, DOWN | 0x80, 60]))
write("keys", "device_page", key(OK) + key(DOWN) * 4 + key(OK) + key(LEFT))

# SPI: per edit a byte index / 2 (16 bits), a kind (0 one byte, 1 stuck from
# there, 2 xor 8 bytes, 3 a run of bytes), a value, and for kind 3 a length
# and the bytes.
def edit(at, kind, value, run=b""):
    e = struct.pack("<HBB", at // 2, kind, value)
    return e + (bytes([len(run)]) + run if kind == 3 else b"")


write("spi_replies", "none", b"")
write("spi_replies", "no_chip", edit(0, 1, 0x00))
write("spi_replies", "stuck_busy_late", edit(600, 1, 0x00))
write("spi_replies", "all_ff_late", edit(1200, 1, 0xFF))
write("spi_replies", "garbage_bytes", edit(100, 0, 0xA5) + edit(400, 2, 0x5A) + edit(900, 0, 0x00))
write("spi_replies", "wrong_run", edit(300, 3, 0, bytes(range(20))) + edit(1500, 3, 0, b"\xff" * 9))

# Scenario text.
write("scenario_text", "demo", b"board A\nboard B\nlink A B pathloss 70dB\nrun 1s\n"
      b"expect serial A \"rf init OK\" within 2s\npress A ok\nsend A \"hello\"\n"
      b"expect air \"hello\" within 200ms\nexpect-clean\n")
write("scenario_text", "bad_words", b"board\nrun forever\nlink A\nsend A hex zz\npress A nokey\n")
write("scenario_text", "escapes", b"board A\nsend A \"\\x00\\xff\\n\\\"\"\nrun 10ms\nprint serial A\n")
write("scenario_text", "numbers", b"board A\npa1 A 99\npa1 A -1\npa1 A nan\nlink A A pathloss 1e309dB\n"
      b"run 1e30s\nrun -5ms\n")
