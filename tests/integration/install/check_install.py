#!/usr/bin/env python3
"""Installs the build into a temporary prefix as the README says (stripped) and
checks what lands there: the program without its debug information, the
desktop entry named after the identifier with the keys a desktop needs, the
three icons in the hicolor theme, and nothing else. The prefix holds a space,
so the entry's Exec has to be quoted to name the program."""

from __future__ import annotations

import argparse
import os
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

ICON_SIZES = (32, 128, 256)
# The release build's program stripped is about 1.5 MB; with its debug
# information it is about 40 MB.
MAX_PROGRAM_BYTES = 8 * 1024 * 1024


def read_entry(path: Path) -> dict[str, str]:
    """The keys of the [Desktop Entry] group; fails on a repeated key or another group."""
    keys: dict[str, str] = {}
    group = None
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        if line.startswith("["):
            group = line
            continue
        if group != "[Desktop Entry]":
            raise AssertionError(f"a line outside [Desktop Entry]: {line!r}")
        key, _, value = line.partition("=")
        if key in keys:
            raise AssertionError(f"{key} appears twice")
        keys[key] = value
    return keys


def exec_argv(value: str) -> list[str]:
    """Exec split as the desktop does: the string escapes first, then quoting
    as in a shell (the characters the entry may escape are the shell's)."""
    unescaped = value.replace("\\\\", "\\").replace("%%", "%")
    return shlex.split(unescaped)


def elf_section_names(path: Path) -> list[str]:
    """The names in a 64-bit little-endian ELF file's section header table."""
    data = path.read_bytes()
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        raise AssertionError(f"{path} is not a 64-bit little-endian ELF file")
    (shoff,) = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)

    def header(index: int) -> tuple[int, int, int]:
        base = shoff + index * shentsize
        (name,) = struct.unpack_from("<I", data, base)
        offset, size = struct.unpack_from("<QQ", data, base + 0x18)
        return name, offset, size

    _, strings_at, strings_size = header(shstrndx)
    strings = data[strings_at:strings_at + strings_size]
    return [strings[name:strings.index(b"\0", name)].decode() for name, _, _ in map(header, range(shnum))]


def png_size(path: Path) -> tuple[int, int]:
    data = path.read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", data[16:24])


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("cmake", "build", "identifier", "program", "name", "comment"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--bounded-size", action="store_true",
                        help=f"an optimised build: the program has at most {MAX_PROGRAM_BYTES} bytes")
    args = parser.parse_args()

    validate = shutil.which("desktop-file-validate")
    if validate is None:
        print("FAIL: desktop-file-validate is missing (scripts/install-deps installs desktop-file-utils)")
        return 1

    failures: list[str] = []

    def expect(condition: bool, message: str) -> None:
        if not condition:
            failures.append(message)

    with tempfile.TemporaryDirectory(prefix="vq install ") as work:
        prefix = Path(work) / "prefix"
        done = subprocess.run([args.cmake, "--install", args.build, "--prefix", str(prefix), "--strip"],
                              capture_output=True, text=True)
        if done.returncode != 0:
            print(f"FAIL: cmake --install ended with {done.returncode}:\n{done.stdout}{done.stderr}")
            return 1

        program = prefix / "bin" / args.program
        entry_path = prefix / "share" / "applications" / f"{args.identifier}.desktop"
        icons = {size: prefix / "share" / "icons" / "hicolor" / f"{size}x{size}" / "apps" / f"{args.identifier}.png"
                 for size in ICON_SIZES}
        installed = sorted(p.relative_to(prefix) for p in prefix.rglob("*") if not p.is_dir())
        expected = sorted(p.relative_to(prefix) for p in (program, entry_path, *icons.values()))
        expect(installed == expected, f"installed files {[str(p) for p in installed]}, "
                                      f"expected exactly {[str(p) for p in expected]}")

        expect(program.is_file() and os.access(program, os.X_OK), f"{program} is not an executable file")
        if program.is_file():
            kept = [name for name in elf_section_names(program)
                    if name.startswith((".debug", ".zdebug")) or name == ".symtab"]
            expect(not kept, f"the installed program keeps {kept}")
            size = program.stat().st_size
            expect(not args.bounded_size or size <= MAX_PROGRAM_BYTES,
                   f"the installed program has {size} bytes, more than {MAX_PROGRAM_BYTES}")
        for size, icon in icons.items():
            if icon.is_file():
                expect(png_size(icon) == (size, size), f"{icon} is {png_size(icon)}, not {size}x{size}")

        if entry_path.is_file():
            keys = read_entry(entry_path)
            argv = exec_argv(keys.get("Exec", ""))
            expect(argv == [str(program)], f"Exec {keys.get('Exec')!r} does not name {program}")
            wanted = {
                "Type": "Application",
                "Name": args.name,
                "Comment": args.comment,
                "Exec": keys.get("Exec", ""),
                "Icon": args.identifier,
                "Categories": "Game;",
                "Terminal": "false",
                "StartupWMClass": args.identifier,
            }
            expect(keys == wanted, f"desktop entry keys {keys}, expected {wanted}")
            checked = subprocess.run([validate, str(entry_path)], capture_output=True, text=True)
            expect(checked.returncode == 0 and not (checked.stdout + checked.stderr).strip(),
                   f"desktop-file-validate ({checked.returncode}): {checked.stdout}{checked.stderr}")

    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print("installed exactly the program, its desktop entry and its three icons")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
