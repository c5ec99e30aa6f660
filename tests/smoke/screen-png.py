"""Writes the screen of an Xvfb server started with -fbdir (its frame buffer, an XWD image of 24-bit pixels kept
in 32-bit words) as a PNG, so a test can keep what a player would see.
    screen-png.py FRAMEBUFFER OUT.png"""
import struct
import sys
import zlib

data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
header_size, depth, width, height = fields[0], fields[3], fields[4], fields[5]
byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
if bits_per_pixel != 32 or depth != 24:
    sys.exit("not a 24-bit screen in 32-bit words: depth %d, %d bits a pixel" % (depth, bits_per_pixel))
start = header_size + 12 * ncolors
rows = bytearray()
for y in range(height):
    line = data[start + y * bytes_per_line : start + y * bytes_per_line + 4 * width]
    rgb = bytearray(3 * width)
    # Least significant byte first: blue, green, red, unused.
    first = (2, 1, 0) if byte_order == 0 else (1, 2, 3)
    for channel, at in enumerate(first):
        rgb[channel::3] = line[at::4]
    rows += b"\0" + rgb


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


with open(sys.argv[2], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n")
    out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
    out.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
    out.write(chunk(b"IEND", b""))
