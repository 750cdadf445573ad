#!/usr/bin/env python3
"""Start-up benchmark: the client against a minimal WebKitGTK program that
opens the same launch address, in the end-to-end sandbox.

For each program, interleaved and alternating which goes first: the time from
exec to the game server's receipt of GET /?desktop_launch=<ms>, and the UI
process's resident memory (VmRSS, without WebKit's helper processes) once the
game page and its frame have loaded. Prints the medians, the time ratio
(client / minimal) and the memory difference."""

from __future__ import annotations

import argparse
import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))

from harness import Sandbox, enter_namespace, wait_until  # noqa: E402
from scenario import is_launch_request  # noqa: E402

SETTLE_SECONDS = 1.0  # after the page has loaded, before memory is read


def helper_processes() -> list[int]:
    """WebKit's helper processes still alive in the namespace."""
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if (entry / "comm").read_text().startswith("WebKit"):
                    found.append(int(entry.name))
            except OSError:
                pass
    return found


def one_run(sandbox: Sandbox, argv: list[str], name: str) -> tuple[float, int]:
    server = sandbox.server
    since = server.mark()
    program = sandbox.start(argv, name)
    try:
        launch = server.wait_request(is_launch_request, 60, since)
        if launch is None:
            raise RuntimeError(f"{argv[0]} sent no launch request; see {program.log_path}")
        loaded = server.wait_report(lambda r: r.get("role") == "frame", 60, since)
        if loaded is None:
            raise RuntimeError(f"the game page did not load in {argv[0]}; see {program.log_path}")
        time.sleep(SETTLE_SECONDS)
        rss = program.rss_kib()
        if rss is None:
            raise RuntimeError(f"{argv[0]} ended before its memory could be read")
        return launch.mono - program.started_mono, rss
    finally:
        program.stop()
        server.drop_commands()
        wait_until(lambda: not helper_processes(), 15)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--client", type=Path, required=True)
    parser.add_argument("--minimal", type=Path, required=True)
    parser.add_argument("--artifacts", type=Path, required=True)
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    enter_namespace(__file__, sys.argv[1:])

    programs = {"client": [str(args.client.resolve())], "minimal": [str(args.minimal.resolve())]}
    times: dict[str, list[float]] = {name: [] for name in programs}
    memory: dict[str, list[int]] = {name: [] for name in programs}
    with Sandbox(args.artifacts.resolve() / "startup") as sandbox:
        # One unmeasured run each fills the caches and data directories.
        for name, argv in programs.items():
            one_run(sandbox, argv, f"warm-up-{name}")
        for run in range(args.runs):
            order = ["client", "minimal"] if run % 2 == 0 else ["minimal", "client"]
            for name in order:
                seconds, rss = one_run(sandbox, programs[name], f"run-{run:02d}-{name}")
                times[name].append(seconds)
                memory[name].append(rss)
                print(f"run {run + 1:2d} {name:8s} {seconds * 1000:8.1f} ms to the launch request, "
                      f"VmRSS {rss / 1024:7.1f} MiB", flush=True)

    median_time = {name: statistics.median(values) for name, values in times.items()}
    median_rss = {name: statistics.median(values) / 1024 for name, values in memory.items()}
    print()
    for name in programs:
        print(f"{name:8s} median {median_time[name] * 1000:8.1f} ms "
              f"(min {min(times[name]) * 1000:.1f}, max {max(times[name]) * 1000:.1f}), "
              f"median VmRSS {median_rss[name]:.1f} MiB")
    ratio = median_time["client"] / median_time["minimal"]
    extra = median_rss["client"] - median_rss["minimal"]
    print(f"time ratio client/minimal: {ratio:.3f} (target <= 1.15)")
    print(f"memory client - minimal: {extra:+.1f} MiB (target within 15 MiB)")
    print(f"machine load average at the end: {os.getloadavg()[0]:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
