#!/usr/bin/env python3
"""Writes the application icons into config/icons/ from the emblem.

32x32.png, 128x128.png, 128x128@2x.png (256 by 256), icon.icns and icon.ico;
the last two wrap PNG data. Python standard library only.

    tools/make_icons.py [directory]   (default: config/icons beside tools/)
"""

import os
import struct
import sys

import artwork


def png(size, cache={}):
    if size not in cache:
        cache[size] = artwork.encode_png(size, size, artwork.render_emblem(size))
    return cache[size]


def icns(entries):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def ico(sizes):
    images = [png(s) for s in sizes]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for size, data in zip(sizes, images):
        side = 0 if size >= 256 else size  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return directory + b"".join(images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "config", "icons")
    files = {
        "32x32.png": png(32),
        "128x128.png": png(128),
        "128x128@2x.png": png(256),
        # 16 and 32 px, 128 px, 256 px, and 128 px at twice the density
        "icon.icns": icns([(b"icp4", png(16)), (b"icp5", png(32)), (b"ic07", png(128)),
                           (b"ic08", png(256)), (b"ic13", png(256))]),
        "icon.ico": ico([16, 32, 48, 256]),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
