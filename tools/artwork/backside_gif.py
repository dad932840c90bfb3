#!/usr/bin/env python3
"""Draws the capture screen's back-side hint: a card turning from its front to its back.

Writes an animated GIF (transparent background, looping) to the path given, by default
NimbraPro/resources/animations/backSideGif.gif. Plain Python, no image library needed.
"""
import math
import struct
import sys

W, H = 560, 400  # 280 x 200 points at twice the size
PALETTE = [
    (0, 0, 0),        # 0 transparent
    (255, 255, 255),  # 1 white
    (43, 106, 216),   # 2 card front
    (200, 214, 240),  # 3 light lines
    (13, 20, 40),     # 4 dark
    (120, 130, 150),  # 5 card back
    (83, 159, 249),   # 6 arrow
    (60, 66, 80),     # 7 stripe
]
CARD_W, CARD_H = 360, 228
CX, CY = W // 2, H // 2 + 10


def front(u, v):
    """Colour index at (u, v) in [0,1]^2 on the card's front."""
    if 0.07 < u < 0.33 and 0.2 < v < 0.75:
        return 3  # photo
    if 0.07 < u < 0.33 and 0.3 < v < 0.55:
        return 1
    for top in (0.25, 0.4, 0.55):
        if 0.42 < u < 0.9 and top < v < top + 0.06:
            return 1
    if 0.07 < u < 0.93 and 0.82 < v < 0.88:
        return 3
    return 2


def back(u, v):
    if 0.12 < v < 0.3:
        return 7  # magnetic stripe
    if 0.45 < v < 0.8 and 0.1 < u < 0.9:
        return 1 if int(u * 60) % 3 else 4  # barcode-like pattern
    return 5


def rounded(u, v, w, h, r=16):
    x, y = u * w, v * h
    for cx, cy in ((r, r), (w - r, r), (r, h - r), (w - r, h - r)):
        if (x < r or x > w - r) and (y < r or y > h - r):
            if (x - cx) ** 2 + (y - cy) ** 2 > r * r and abs(x - cx) <= r and abs(y - cy) <= r:
                return False
    return True


def frame(angle):
    """The card turned by angle (0 front, pi back) about its vertical axis."""
    pixels = bytearray(W * H)
    c = math.cos(angle)
    half = max(2, int(abs(c) * CARD_W / 2))
    showing_back = c < 0
    # Perspective: the edge nearer the viewer grows a little.
    tilt = math.sin(angle) * 0.08
    for x in range(CX - half, CX + half):
        u = (x - (CX - half)) / (2 * half)
        scale = 1 + tilt * (2 * u - 1) * (1 if not showing_back else -1)
        hh = int(CARD_H / 2 * scale)
        tu = 1 - u if showing_back else u
        for y in range(CY - hh, CY + hh):
            v = (y - (CY - hh)) / (2 * hh)
            if not rounded(u, v, 2 * half, 2 * hh, r=min(16, half)):
                continue
            pixels[y * W + x] = back(tu, v) if showing_back else front(u, v)
    # A turning arrow above the card.
    for i in range(0, 181, 2):
        t = math.radians(i)
        ax = int(CX + 120 * math.cos(t))
        ay = int(46 - 22 * math.sin(t))
        for dx in range(-4, 5):
            for dy in range(-4, 5):
                if dx * dx + dy * dy <= 16 and 0 <= ay + dy < H:
                    pixels[(ay + dy) * W + ax + dx] = 6
    tip_x, tip_y = CX - 120, 46
    for dy in range(0, 22):
        for dx in range(-dy // 2 - 1, dy // 2 + 2):
            y = tip_y + 14 - dy
            if 0 <= y < H:
                pixels[y * W + tip_x + dx] = 6
    return pixels


def lzw(pixels, min_size=3):
    clear, end = 1 << min_size, (1 << min_size) + 1
    table = {bytes([i]): i for i in range(clear)}
    size, next_code = min_size + 1, end + 1
    out, bits, nbits = bytearray(), 0, 0

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    emit(clear)
    w = b""
    for p in pixels:
        wc = w + bytes([p])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        if next_code < 4096:
            table[wc] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            size, next_code = min_size + 1, end + 1
        w = bytes([p])
    if w:
        emit(table[w])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return bytes(out + b"\x00")


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "NimbraPro/resources/animations/backSideGif.gif"
    angles = [0.0] * 1 + [math.pi * i / 10 for i in range(1, 10)] + [math.pi] + [math.pi * (10 - i) / 10 for i in range(1, 10)]
    delays = [60] + [6] * 9 + [60] + [6] * 9  # hundredths of a second
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", W, H, 0xF2, 0, 0)  # global palette of 8
    for r, g, b in PALETTE:
        gif += bytes([r, g, b])
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop forever
    for angle, delay in zip(angles, delays):
        gif += b"\x21\xF9\x04" + bytes([0x09]) + struct.pack("<H", delay) + b"\x00\x00"
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0)
        gif += bytes([3]) + blocks(lzw(frame(angle)))
    gif += b"\x3B"
    with open(path, "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    main()
