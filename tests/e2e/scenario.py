"""What scenarios are written with: a group of named scenarios, checks that
fail with a reason, and a context that starts programs in the sandbox and
drives the game page."""

from __future__ import annotations

import json
import re
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Callable

from game_server import GameServer, Request, StatusAnswer
from harness import GAME_ORIGIN, Program, Sandbox, wait_until
from x11 import X11

WINDOW_TITLE = "Vornel Quisk"
LAUNCH_TARGET = re.compile(r"^/\?desktop_launch=(0|[1-9][0-9]*)$")


class Failure(AssertionError):
    pass


def expect(condition: object, message: str, *details: object) -> None:
    if not condition:
        extra = "".join(f"\n    {d!r}" if not isinstance(d, str) else f"\n    {d}" for d in details)
        raise Failure(message + extra)


@dataclass
class Group:
    """The scenarios of one ctest test, run in order in one sandbox."""
    name: str
    needs: set[str] = field(default_factory=set)  # programs: "client", "minimal", "clipboard"
    scenarios: list[Callable[["Context"], None]] = field(default_factory=list)

    def scenario(self, fn: Callable[["Context"], None]) -> Callable[["Context"], None]:
        self.scenarios.append(fn)
        return fn


def is_launch_request(request: Request) -> bool:
    return request.method == "GET" and bool(LAUNCH_TARGET.match(request.target))


class Client:
    """A started client (or the minimal WebKitGTK program) and what it did."""

    def __init__(self, ctx: "Context", program: Program, since: tuple[int, int], title: str | None):
        self.ctx = ctx
        self.program = program
        self.since = since  # server log position at start
        self.title = title

    @property
    def pid(self) -> int:
        return self.program.pid

    def launch_request(self, timeout: float = 30) -> Request:
        found = self.ctx.server.wait_request(is_launch_request, timeout, self.since)
        expect(found, "the game server received no GET /?desktop_launch=<ms> from the program",
               self.ctx.log_tail(self.program))
        return found

    def game_report(self, timeout: float = 30, match: Callable[[dict], bool] | None = None) -> dict:
        def wanted(report: dict) -> bool:
            return report.get("role") == "game" and (match is None or match(report))
        found = self.ctx.server.wait_report(wanted, timeout, self.since)
        expect(found, "the game page did not report back", self.ctx.log_tail(self.program))
        return found

    def window(self, timeout: float = 30) -> int:
        found = self.ctx.x.wait_window(pid=self.pid, name=self.title, timeout=timeout)
        expect(found, f"no visible window of the program (title {self.title!r})", self.ctx.log_tail(self.program))
        return found

    def wait_exit(self, timeout: float = 15) -> int:
        status = self.program.wait(timeout)
        expect(status is not None, f"the program did not end within {timeout} s")
        return status


class Context:
    def __init__(self, sandbox: Sandbox, group: str, programs: dict[str, Path], options: dict[str, str]):
        self.sandbox = sandbox
        self.group = group
        self.programs = programs
        self.options = options
        self.scenario = ""
        self._started: list[Program] = []
        self._count = 0
        self.shared: dict[str, Any] = {}  # what one scenario leaves for the next in the group

    @property
    def server(self) -> GameServer:
        assert self.sandbox.server is not None
        return self.sandbox.server

    @property
    def x(self) -> X11:
        assert self.sandbox.x is not None
        return self.sandbox.x

    @property
    def recorder(self):
        return self.sandbox.recorder

    @property
    def artifacts(self) -> Path:
        return self.sandbox.artifacts

    def _name(self, what: str) -> str:
        self._count += 1
        return f"{self.scenario}-{self._count:02d}-{what}"

    # -- programs ------------------------------------------------------------

    def start_client(self) -> Client:
        since = self.server.mark()
        program = self.sandbox.start([str(self.programs["client"])], self._name("client"))
        self._started.append(program)
        return Client(self, program, since, WINDOW_TITLE)

    def start_minimal(self, *args: str) -> Client:
        since = self.server.mark()
        program = self.sandbox.start([str(self.programs["minimal"]), *args], self._name("minimal"))
        self._started.append(program)
        return Client(self, program, since, None)

    def stop_programs(self) -> None:
        for program in self._started:
            program.stop()
        self._started.clear()

    def log_tail(self, program: Program, lines: int = 15) -> str:
        text = program.log_text().splitlines()[-lines:]
        return f"output of {program.argv[0]} (last {len(text)} lines):\n      " + "\n      ".join(text)

    # -- the page ------------------------------------------------------------

    def js(self, script: str, timeout: float = 10, target: str | None = None, role: str = "game") -> dict:
        """Runs `script` (the body of an async function of `e2e`) in the game
        page, or in the page with id `target`; returns the raw result."""
        command = self.server.queue(script, target, role)
        result = self.server.wait_result(command, timeout)
        if result is None:
            self.server.drop_commands()
            raise Failure(f"the page gave no answer within {timeout} s to:\n    {script.strip()}")
        return result

    def run_js(self, script: str, timeout: float = 10, target: str | None = None, role: str = "game") -> Any:
        """Like js(), but a thrown error fails the scenario; returns the value."""
        result = self.js(script, timeout, target, role)
        expect(result.get("ok"), f"the page threw {result.get('error')} running:\n    {script.strip()}")
        return result.get("value")

    def click_gesture(self, window: int, action: str, target: str | None = None, timeout: float = 10) -> dict:
        """Runs the JavaScript expression `action` (it may use `event`) on a
        real click into the window; returns the page's report of the click."""
        armed = self.run_js(f"return e2e.armClick(async (event) => {{ return ({action}); }});", target=target)
        expect(armed == "armed", "the page did not arm the click", armed)
        self.x.click_center(window)
        return self.run_js("return await e2e.clicked;", timeout=timeout, target=target)

    # -- evidence ------------------------------------------------------------

    def screenshot(self, what: str, window: int | None = None) -> Path:
        return self.x.screenshot(self.artifacts / f"{self._name(what)}.png", window)

    def clipboard_text(self) -> str | None:
        done = subprocess.run([str(self.programs["clipboard"])], env=self.sandbox.env(), capture_output=True,
                              timeout=15)
        return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else None

    def page_text(self, window: int, expected: str, timeout: float = 10) -> str:
        """The visible text of the page in `window`, taken the way a player
        would (select all, copy), retried until it holds `expected`."""
        text = ""

        def copied() -> bool:
            nonlocal text
            self.x.key(window, "ctrl+a", "ctrl+c")
            text = self.clipboard_text() or ""
            return expected in text
        wait_until(copied, timeout, interval=0.3)
        return text

    def window_state(self) -> Any:
        path = self.sandbox.window_state_file
        expect(path.exists(), f"no window-state file at {path}")
        return json.loads(path.read_text())

    def reset(self) -> None:
        """Between scenarios: no program left, the server up and healthy."""
        self.stop_programs()
        self.server.drop_commands()
        self.server.set_status_answer(StatusAnswer())
        if not self.server.running:
            self.server.start()


def settle(seconds: float) -> None:
    """Gives the program time to do something it must not do."""
    time.sleep(seconds)


def near(value: float, expected: float, tolerance: float) -> bool:
    return abs(value - expected) <= tolerance


GAME_ROOT = GAME_ORIGIN + "/"
