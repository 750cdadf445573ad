#!/usr/bin/env python3
"""Runs one group of end-to-end scenarios in a fresh sandbox. ctest calls it
once per group; it can also be run by hand, with --only to pick scenarios.

Exit status: 0 all passed, 1 a scenario failed or the sandbox broke, 77 the
machine cannot create the namespaces (ctest reports a skip)."""

from __future__ import annotations

import argparse
import importlib
import re
import signal
import sys
import time
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from harness import Sandbox, enter_namespace, remove_tree  # noqa: E402
from scenario import Context, Failure, Group, set_client_version  # noqa: E402

GROUPS = ("harness", "window", "page_interface", "discord", "recovery", "monitor_menu")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("group", choices=GROUPS)
    parser.add_argument("--artifacts", type=Path, required=True, help="directory for logs and screenshots")
    parser.add_argument("--client", type=Path, help="the vornel-quisk binary")
    parser.add_argument("--minimal", type=Path, help="the minimal WebKitGTK program")
    parser.add_argument("--clipboard", type=Path, help="the clipboard reader")
    parser.add_argument("--discord-client-id", default="", help="the client's Discord client id build setting")
    parser.add_argument("--version", required=True, help="the client's version (the project's version)")
    parser.add_argument("--only", action="append", default=[], help="run only these scenarios")
    args = parser.parse_args()

    enter_namespace(__file__, sys.argv[1:])
    # The client leaves a signal ignored that it starts with ignored (nohup);
    # the programs here start as from a desktop, whatever started the run.
    for number in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
        if signal.getsignal(number) == signal.SIG_IGN:
            signal.signal(number, signal.SIG_DFL)

    set_client_version(args.version)
    group: Group = importlib.import_module(f"group_{args.group}").GROUP
    programs = {name: path.resolve() for name, path in
                (("client", args.client), ("minimal", args.minimal), ("clipboard", args.clipboard)) if path}
    for need in sorted(group.needs):
        path = programs.get(need)
        if path is None or not path.is_file():
            print(f"FAIL: group {group.name} needs the {need} program, which is missing ({path}); build it first")
            return 1
    scenarios = [s for s in group.scenarios if not args.only or s.__name__ in args.only]
    if not scenarios:
        print(f"FAIL: no scenario of group {group.name} matches {args.only}")
        return 1

    artifacts = args.artifacts.resolve() / group.name
    try:  # the last run's logs and screenshots, which must not mix with these
        remove_tree(artifacts)
    except RuntimeError as error:
        print(f"FAIL: {error}")
        return 1
    failed: list[str] = []
    with Sandbox(artifacts) as sandbox:
        ctx = Context(sandbox, group.name, programs, {"discord_client_id": args.discord_client_id})
        for scenario in scenarios:
            ctx.scenario = scenario.__name__
            began = time.monotonic()
            try:
                scenario(ctx)
                print(f"PASS {scenario.__name__} ({time.monotonic() - began:.1f} s)", flush=True)
            except Exception as error:  # noqa: BLE001 - every failure is reported, then the next runs
                failed.append(scenario.__name__)
                reason = str(error) if isinstance(error, Failure) else traceback.format_exc()
                print(f"FAIL {scenario.__name__} ({time.monotonic() - began:.1f} s): {reason}", flush=True)
                try:
                    ctx.screenshot("FAILED")
                except Exception:  # noqa: BLE001
                    pass
            finally:
                ctx.reset()
        # The logs are complete once every program, and all that it started,
        # has ended.
        ctx.shared.pop("client", None)
        ctx.stop_programs()
        try:
            sandbox.end_client_processes()
            lingering = False
        except RuntimeError as error:
            print(f"FAIL at the end of the group: {error}", flush=True)
            lingering = True
    # A sanitizer report fails the group even where the program's exit
    # status goes unchecked (a client stopped by a signal, say).
    reports = sanitizer_reports(artifacts)
    for where in reports:
        print(f"FAIL sanitizer report in {where}", flush=True)
    print(f"{len(scenarios) - len(failed)} of {len(scenarios)} scenarios passed; artifacts in {artifacts}")
    return 1 if failed or reports or lingering else 0


_SANITIZER_REPORT = re.compile(rb"WARNING: ThreadSanitizer|ERROR: (Address|Leak)Sanitizer|: runtime error: ")


def sanitizer_reports(artifacts: Path) -> list[str]:
    found = []
    for log in sorted(artifacts.glob("*.log")):
        for number, line in enumerate(log.read_bytes().splitlines(), 1):
            if _SANITIZER_REPORT.search(line):
                found.append(f"{log.name}:{number}")
                break
    return found


if __name__ == "__main__":
    sys.exit(main())
