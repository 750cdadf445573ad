#!/usr/bin/env python3
"""Writes shell/logo.webp: the emblem and wordmark, 480 by 299 with transparency.

The WebP is the extended format: a VP8X header with the alpha flag, an ALPH
chunk (lossless, unfiltered) and a lossy VP8 bitstream. Needs cwebp (package
`webp`) only when the artwork is redrawn; the build uses the committed file.

    tools/make_logo.py [output]   (default: shell/logo.webp beside tools/)
"""

import os
import struct
import subprocess
import sys
import tempfile

import artwork

WIDTH, HEIGHT = 480, 299


def chunks(data):
    """(fourcc, payload) pairs of a RIFF WEBP file."""
    if data[:4] != b"RIFF" or data[8:12] != b"WEBP":
        raise ValueError("not a RIFF WEBP file")
    pos, found = 12, []
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        found.append((kind, data[pos + 8:pos + 8 + size]))
        pos += 8 + size + (size & 1)
    return found


def check_layout(data):
    found = chunks(data)
    kinds = [k for k, _ in found]
    if kinds != [b"VP8X", b"ALPH", b"VP8 "]:
        raise ValueError("unexpected chunks %r" % kinds)
    vp8x, alph = found[0][1], found[1][1]
    width = int.from_bytes(vp8x[4:7], "little") + 1
    height = int.from_bytes(vp8x[7:10], "little") + 1
    if not vp8x[0] & 0x10 or (width, height) != (WIDTH, HEIGHT):
        raise ValueError("VP8X without alpha or with canvas %dx%d" % (width, height))
    # compression 1 (lossless) in bits 0-1, filtering 0 in bits 2-3, no pre-processing
    if alph[0] != 0x01:
        raise ValueError("ALPH header byte %#x" % alph[0])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "shell", "logo.webp")
    with tempfile.TemporaryDirectory() as scratch:
        png = os.path.join(scratch, "logo.png")
        webp = os.path.join(scratch, "logo.webp")
        with open(png, "wb") as f:
            f.write(artwork.encode_png(WIDTH, HEIGHT, artwork.render_logo(WIDTH, HEIGHT)))
        subprocess.run(["cwebp", "-quiet", "-q", "90", "-m", "6", "-metadata", "none",
                        "-alpha_method", "1", "-alpha_filter", "none", "-alpha_q", "100",
                        png, "-o", webp], check=True)
        with open(webp, "rb") as f:
            data = f.read()
    check_layout(data)
    with open(output, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
