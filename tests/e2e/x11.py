"""The private X display as a player's hands and eyes: find windows, read
their geometry and state, press keys and click with real input events, take
screenshots."""

from __future__ import annotations

import re
import struct
import subprocess
import time
import zlib
from dataclasses import dataclass
from pathlib import Path


@dataclass(frozen=True)
class Geometry:
    x: int  # of the client area, in root coordinates
    y: int
    width: int
    height: int


class X11:
    def __init__(self, env: dict[str, str]):
        self.env = env

    def _run(self, *args: str, timeout: float = 30, check: bool = True) -> str:
        done = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and done.returncode != 0:
            raise RuntimeError(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.strip()}")
        return done.stdout

    def window_manager_running(self) -> bool:
        out = self._run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)
        return "window id" in out

    def windows(self, pid: int | None = None, name: str | None = None, visible: bool = True) -> list[int]:
        args = ["xdotool", "search"]
        if visible:
            args.append("--onlyvisible")
        if pid is not None and name is not None:
            args.append("--all")
        if pid is not None:
            args += ["--pid", str(pid)]
        if name is not None:
            args += ["--name", "^" + re.escape(name) + "$"]
        elif pid is None:
            args += ["--name", ".*"]
        out = self._run(*args, check=False)
        return [int(line) for line in out.split() if line.isdigit()]

    def wait_window(self, pid: int | None = None, name: str | None = None, timeout: float = 20) -> int | None:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.windows(pid=pid, name=name)
            if found:
                return found[0]
            time.sleep(0.1)
        return None

    def name(self, window: int) -> str:
        return self._run("xdotool", "getwindowname", str(window)).rstrip("\n")

    def geometry(self, window: int) -> Geometry:
        out = self._run("xwininfo", "-id", str(window))

        def field(label: str) -> int:
            match = re.search(rf"{label}:\s+(-?\d+)", out)
            if not match:
                raise RuntimeError(f"xwininfo gave no {label}")
            return int(match.group(1))
        return Geometry(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def frame_extents(self, window: int) -> tuple[int, int, int, int]:
        """left, right, top, bottom of the window manager's frame."""
        out = self._run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check=False)
        numbers = [int(n) for n in re.findall(r"\d+", out.split("=", 1)[1])] if "=" in out else []
        return tuple(numbers) if len(numbers) == 4 else (0, 0, 0, 0)  # type: ignore[return-value]

    def net_wm_state(self, window: int) -> set[str]:
        out = self._run("xprop", "-id", str(window), "_NET_WM_STATE", check=False)
        return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", out))

    def is_maximized(self, window: int) -> bool:
        return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= self.net_wm_state(window)

    def is_fullscreen(self, window: int) -> bool:
        return "_NET_WM_STATE_FULLSCREEN" in self.net_wm_state(window)

    def active_window(self) -> int | None:
        out = self._run("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out.isdigit() else None

    def activate(self, window: int) -> None:
        self._run("xdotool", "windowactivate", "--sync", str(window))

    def key(self, window: int, *keys: str) -> None:
        """Real key presses (XTEST) to the window, after giving it the focus."""
        self.activate(window)
        self._run("xdotool", "key", "--clearmodifiers", "--delay", "60", *keys)

    def click(self, window: int, x: int, y: int) -> None:
        """A real click at (x, y) of the window's client area."""
        # No --sync: it waits for a motion that never comes when the pointer
        # is already there. The server handles the move before the click.
        self._run("xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1")

    def click_center(self, window: int) -> None:
        g = self.geometry(window)
        self.click(window, g.width // 2, g.height // 2)

    def move(self, window: int, x: int, y: int) -> None:
        self._run("xdotool", "windowmove", "--sync", str(window), str(x), str(y))

    def resize(self, window: int, width: int, height: int) -> None:
        self._run("xdotool", "windowsize", "--sync", str(window), str(width), str(height))

    def capture(self, window: int | None = None) -> "Image":
        """The window's (or the whole screen's) pixels."""
        target = ["-id", str(window)] if window is not None else ["-root"]
        done = subprocess.run(["xwd", "-silent", *target], env=self.env, capture_output=True, timeout=30)
        if done.returncode != 0:
            raise RuntimeError(f"xwd failed: {done.stderr.decode(errors='replace').strip()}")
        return decode_xwd(done.stdout)

    def screenshot(self, path: Path, window: int | None = None) -> Path:
        """Saves the window (or the whole screen) as a PNG."""
        path.write_bytes(self.capture(window).png())
        return path


@dataclass(frozen=True)
class Image:
    width: int
    height: int
    rgb: bytes  # rows top to bottom, three bytes a pixel

    def find(self, colour: tuple[int, int, int], min_row: int = 1) -> tuple[int, int, int, int] | None:
        """The bounding box (left, top, right, bottom) of the pixels of exactly
        this colour, counting only rows that hold at least `min_row` of them
        (so that a solid block is found and scattered strokes are not)."""
        needle = bytes(colour)
        rows: dict[int, list[int]] = {}
        at = self.rgb.find(needle)
        while at >= 0:
            if at % 3 == 0:
                rows.setdefault((at // 3) // self.width, []).append((at // 3) % self.width)
            at = self.rgb.find(needle, at + 1)
        rows = {y: xs for y, xs in rows.items() if len(xs) >= min_row}
        if not rows:
            return None
        return (min(min(xs) for xs in rows.values()), min(rows), max(max(xs) for xs in rows.values()), max(rows))

    def count(self, test, box: tuple[int, int, int, int]) -> int:
        """How many pixels in the box (left, top, right, bottom; inclusive)
        pass test(r, g, b)."""
        left, top, right, bottom = box
        found = 0
        for y in range(max(top, 0), min(bottom, self.height - 1) + 1):
            row = self.rgb[(y * self.width + left) * 3:(y * self.width + right + 1) * 3]
            found += sum(1 for i in range(0, len(row), 3) if test(row[i], row[i + 1], row[i + 2]))
        return found

    def png(self) -> bytes:
        rows = bytearray()
        stride = self.width * 3
        for y in range(self.height):
            rows.append(0)  # filter: none
            rows += self.rgb[y * stride:(y + 1) * stride]

        def chunk(kind: bytes, body: bytes) -> bytes:
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 6))
                + chunk(b"IEND", b""))


def decode_xwd(data: bytes) -> Image:
    """Decodes a true-colour ZPixmap XWD dump, what xwd writes for a 24 or 32
    bit visual."""
    fields = struct.unpack(">25I", data[:100])
    (header_size, _version, pixmap_format, _depth, width, height, _xoffset, byte_order, _unit, _bit_order,
     _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_per_rgb,
     _entries, ncolors) = fields[:20]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError(f"unsupported XWD image: format {pixmap_format}, {bits_per_pixel} bits per pixel")
    offset = header_size + ncolors * 12
    step = bits_per_pixel // 8

    def byte_index(mask: int) -> int:
        low = (mask & -mask).bit_length() - 1
        if mask >> low != 0xFF or low % 8:
            raise ValueError(f"unsupported XWD colour mask {mask:#x}")
        return low // 8 if byte_order == 0 else step - 1 - low // 8
    channels = [byte_index(red_mask), byte_index(green_mask), byte_index(blue_mask)]
    rgb = bytearray(width * height * 3)
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * step]
        row = y * width * 3
        for i, channel in enumerate(channels):
            rgb[row + i:row + width * 3:3] = line[channel::step]
    return Image(width, height, bytes(rgb))
