#!/usr/bin/env python3
"""Generate the LCD artwork include files under assets/.

Run once on a machine with the Debian packages xfonts-base (misc-fixed 8x13,
public domain) and xfonts-intl-chinese (guob16, GB2312 16x16 by Koichi
Yasuoka, public domain) installed:

    python3 tools/artwork/gen_artwork.py [--preview out.png]

The build only uses the generated .inc files; it never needs the fonts.

Byte layout of every bitmap: one byte is one column of one 8-pixel page,
bit 7 the top pixel; a glyph or image is stored page by page, left to right.
"""

import argparse
import math
import gzip
import os
import struct
import zlib

ASCII_FONT = "/usr/share/fonts/X11/misc/8x13.pcf.gz"
CJK_FONT = "/usr/share/fonts/X11/misc/guob16.pcf.gz"

# The maker banner shown on the start screen, and the other glyphs the table
# carries (16 in all). Codes are GB2312, every byte above 0x7E.
BANNER_TEXT = "无线射频模块评估套件"
BANNER_EXTRA = "测试发送接收"

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
ASSETS = os.path.join(ROOT, "assets")

# ---------------------------------------------------------------- PCF reader

PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8


class Pcf:
    """Just enough of the X11 PCF format to pull glyph bitmaps out."""

    def __init__(self, path):
        raw = open(path, "rb").read()
        if raw[:2] == b"\x1f\x8b":
            raw = gzip.decompress(raw)
        if raw[:4] != b"\x01fcp":
            raise ValueError(path + ": not a PCF font")
        (count,) = struct.unpack_from("<I", raw, 4)
        self.raw = raw
        self.toc = {}
        for i in range(count):
            ttype, fmt, size, off = struct.unpack_from("<IIII", raw, 8 + 16 * i)
            self.toc[ttype] = (fmt, size, off)
        self._read_accel()
        self._read_metrics()
        self._read_bitmaps()
        self._read_encodings()

    def _table(self, ttype):
        fmt, _, off = self.toc[ttype]
        (fmt2,) = struct.unpack_from("<I", self.raw, off)
        big = bool(fmt2 & 4)
        return fmt2, off + 4, (">" if big else "<")

    def _read_accel(self):
        ttype = PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in self.toc else PCF_ACCELERATORS
        _, off, e = self._table(ttype)
        # 8 flag bytes, then fontAscent, fontDescent.
        self.ascent, self.descent = struct.unpack_from(e + "ii", self.raw, off + 8)

    def _read_metrics(self):
        fmt, off, e = self._table(PCF_METRICS)
        self.metrics = []
        if fmt & 0x100:
            (n,) = struct.unpack_from(e + "H", self.raw, off)
            off += 2
            for i in range(n):
                b = self.raw[off + 5 * i : off + 5 * i + 5]
                self.metrics.append(tuple(v - 0x80 for v in b))
        else:
            (n,) = struct.unpack_from(e + "I", self.raw, off)
            off += 4
            for i in range(n):
                self.metrics.append(struct.unpack_from(e + "hhhhh", self.raw, off + 12 * i))
        # (lsb, rsb, width, ascent, descent)

    def _read_bitmaps(self):
        fmt, off, e = self._table(PCF_BITMAPS)
        if not fmt & 8:
            raise ValueError("LSB-first bit order not handled")
        self.pad = 1 << (fmt & 3)
        (n,) = struct.unpack_from(e + "I", self.raw, off)
        self.offsets = struct.unpack_from(e + "%dI" % n, self.raw, off + 4)
        self.bitmap_base = off + 4 + 4 * n + 16

    def _read_encodings(self):
        fmt, off, e = self._table(PCF_BDF_ENCODINGS)
        b2min, b2max, b1min, b1max, _ = struct.unpack_from(e + "hhhhh", self.raw, off)
        n = (b2max - b2min + 1) * (b1max - b1min + 1)
        idx = struct.unpack_from(e + "%dH" % n, self.raw, off + 10)
        self.enc = (b2min, b2max, b1min, b1max, idx)

    def glyph_index(self, code):
        b2min, b2max, b1min, b1max, idx = self.enc
        b1, b2 = code >> 8, code & 0xFF
        if not (b1min <= b1 <= b1max and b2min <= b2 <= b2max):
            raise KeyError(code)
        i = idx[(b1 - b1min) * (b2max - b2min + 1) + (b2 - b2min)]
        if i == 0xFFFF:
            raise KeyError(code)
        return i

    def render(self, code, width, height, top):
        """Glyph of `code` (in the font's own encoding) in a width x height
        cell, the font's ascent line `top` rows below the top of the cell.
        Returns rows of 0/1."""
        g = self.glyph_index(code)
        lsb, rsb, _, asc, desc = self.metrics[g]
        w = rsb - lsb
        stride = ((w + 7) // 8 + self.pad - 1) // self.pad * self.pad
        base = self.bitmap_base + self.offsets[g]
        cell = [[0] * width for _ in range(height)]
        for r in range(asc + desc):
            y = top + self.ascent - asc + r
            for c in range(w):
                byte = self.raw[base + r * stride + c // 8]
                if byte & (0x80 >> (c % 8)):
                    x = lsb + c
                    if not (0 <= x < width and 0 <= y < height):
                        raise ValueError("glyph %04X leaves its cell" % code)
                    cell[y][x] = 1
        return cell


# ------------------------------------------------------------ bitmap helpers


def to_pages(pix):
    """Pixel rows -> controller bytes, page by page, bit 7 on top."""
    height, width = len(pix), len(pix[0])
    assert height % 8 == 0
    out = []
    for page in range(height // 8):
        for x in range(width):
            v = 0
            for bit in range(8):
                if pix[page * 8 + bit][x]:
                    v |= 0x80 >> bit
            out.append(v)
    return out


def write_inc(name, header, rows):
    """rows: list of (bytes, comment). Plain brace initialiser, one row per line."""
    path = os.path.join(ASSETS, name)
    with open(path, "w") as f:
        f.write("// %s\n// Generated by tools/artwork/gen_artwork.py; do not edit.\n" % header)
        f.write("{\n")
        for data, comment in rows:
            line = "    " + ", ".join("0x%02X" % b for b in data) + ","
            if comment:
                line += "  // " + comment
            f.write(line + "\n")
        f.write("}\n")
    print("wrote", path, sum(len(d) for d, _ in rows), "bytes")


def glyph_comment(ch):
    names = {" ": "space", "\\": "backslash", "/": "slash"}
    return "%d %s" % (ord(ch), names.get(ch, ch))


# ------------------------------------------------------------------- artwork


def make_font(pcf):
    # 13-row glyphs sit in the 16-row cell with two blank rows above and one
    # below, so neighbouring text rows and inverse highlights keep a margin.
    top = 2
    rows, cells = [], {}
    for code in range(0x20, 0x7F):
        cell = pcf.render(code, 8, 16, top)
        cells[code] = cell
        rows.append((to_pages(cell), glyph_comment(chr(code))))
    return rows, cells


def make_banner(pcf):
    chars = BANNER_TEXT + BANNER_EXTRA
    assert len(chars) == 16 and len(set(chars)) == 16
    # CJK glyphs fill the full 16 rows from the font's ascent line down.
    top = 0
    codes, glyphs, cells = [], [], {}
    for ch in chars:
        gb = ch.encode("gb2312")
        assert len(gb) == 2 and gb[0] > 0x7E and gb[1] > 0x7E
        # The font is indexed by GB2312 row/cell bytes without their high bits.
        cell = pcf.render(((gb[0] & 0x7F) << 8) | (gb[1] & 0x7F), 16, 16, top)
        cells[ch] = cell
        codes.append((list(gb), "U+%04X" % ord(ch)))
        glyphs.append((to_pages(cell), "U+%04X" % ord(ch)))
    codes.append(([0], "end of table"))
    text = [(list(BANNER_TEXT.encode("gb2312")) + [0], None)]
    return codes, glyphs, text, cells


def make_logo(font_cells):
    """94 x 72: a mast radiating waves over the word RFKIT.

    The start screen prints its fields from column 80 on rows 1-2 and from
    column 95 below, so the drawing keeps to the left 78 columns."""
    W, H = 94, 72
    pix = [[0] * W for _ in range(H)]

    def put(x, y):
        if 0 <= x < W and 0 <= y < H:
            pix[y][x] = 1

    cx, cy = 39, 20  # the radiating tip
    # Mast: a tapering tower from the tip down to a base line.
    for y in range(cy, 50):
        half = (y - cy) // 3
        put(cx - half, y)
        put(cx + half, y)
        if (y - cy) % 7 == 6:  # cross braces
            for x in range(cx - half, cx + half + 1):
                put(x, y)
    for x in range(cx - 14, cx + 15):
        put(x, 50)
    # Tip: a small filled disc.
    for dy in range(-2, 3):
        for dx in range(-2, 3):
            if dx * dx + dy * dy <= 5:
                put(cx + dx, cy + dy)
    # Waves: three arcs on each side, two pixels thick.
    for r in (8, 14, 20):
        for t in range(-45, 46):
            a = math.radians(t)
            for rr in (r, r + 1):
                dx = rr * math.cos(a)
                dy = rr * math.sin(a)
                put(int(round(cx + dx)), int(round(cy + dy)))
                put(int(round(cx - dx)), int(round(cy + dy)))
    # Word: RFKIT in the 8x16 font, bold (each column also drawn one to the right).
    word = "RFKIT"
    x0 = cx - (len(word) * 9) // 2
    y0 = 55
    for i, ch in enumerate(word):
        cell = font_cells[ord(ch)]
        for y in range(16):
            for x in range(8):
                if cell[y][x]:
                    put(x0 + i * 9 + x, y0 + y - 2)
                    put(x0 + i * 9 + x + 1, y0 + y - 2)
    for y in range(H):
        for x in range(78, W):
            assert not pix[y][x], "logo runs into the text columns"
    data = to_pages(pix)
    assert len(data) == 846
    return [(data[i : i + 94], "page %d" % (i // 94)) for i in range(0, 846, 94)], pix


# ------------------------------------------------------------------- preview


def write_png(path, pix, scale=3):
    h, w = len(pix), len(pix[0])
    raw = b""
    for y in range(h * scale):
        row = bytes(0 if pix[y // scale][x // scale] else 255 for x in range(w * scale))
        raw += b"\x00" + row

    def chunk(t, d):
        c = struct.pack(">I", len(d)) + t + d
        return c + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w * scale, h * scale, 8, 0, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--preview", help="write a PNG of all artwork here")
    args = ap.parse_args()

    ascii_pcf = Pcf(ASCII_FONT)
    cjk_pcf = Pcf(CJK_FONT)

    font_rows, font_cells = make_font(ascii_pcf)
    write_inc("font_8x16.inc", "8x16 printable ASCII 0x20-0x7E, 16 bytes per glyph (misc-fixed 8x13, public domain)", font_rows)
    write_inc("digits_8x16.inc", "8x16 digits 0-9, same glyphs as the ASCII font", font_rows[16:26])

    codes, glyphs, text, cjk_cells = make_banner(cjk_pcf)
    write_inc("banner_codes_16x16.inc", "GB2312 codes of the 16x16 glyphs, 16 pairs then 0 (33 bytes)", codes)
    write_inc("banner_16x16.inc", "16x16 glyphs, 32 bytes each, in code-table order (guob16 by Koichi Yasuoka, public domain)", glyphs)
    write_inc("banner_text.inc", "start-screen banner as GB2312 codes, NUL-terminated", text)

    logo_rows, logo_pix = make_logo(font_cells)
    write_inc("logo_94x72.inc", "start-screen logo, 94 columns x 72 rows, 9 pages of 94 bytes (drawn by the generator)", logo_rows)

    if args.preview:
        sheet_w = 200
        sheet = [[0] * sheet_w for _ in range(16 * 6 + 16 + 8 + 72)]
        for i, code in enumerate(range(0x20, 0x7F)):
            ox, oy = (i % 24) * 8, (i // 24) * 16
            for y in range(16):
                for x in range(8):
                    sheet[oy + y][ox + x] = font_cells[code][y][x]
        for i, ch in enumerate(BANNER_TEXT + BANNER_EXTRA):
            for y in range(16):
                for x in range(16):
                    if i < 12:
                        sheet[80 + y][i * 16 + x] = cjk_cells[ch][y][x]
                    else:
                        sheet[96 + y][(i - 12) * 16 + x] = cjk_cells[ch][y][x]
        for y in range(72):
            for x in range(94):
                sheet[120 + y][x] = logo_pix[y][x]
        write_png(args.preview, sheet)


if __name__ == "__main__":
    main()
