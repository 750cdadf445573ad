"""What scenarios are written with: a group of named scenarios, checks that
fail with a reason, and a context that starts programs in the sandbox and
drives the game page."""

from __future__ import annotations

import json
import re
import subprocess
import time
import urllib.parse
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Callable

from game_server import GameServer, Request, StatusAnswer
from harness import GAME_ORIGIN, Program, Sandbox, wait_until
from x11 import X11

WINDOW_TITLE = "Vornel Quisk"
LAUNCH_TARGET = re.compile(r"^/\?desktop_launch=(0|[1-9][0-9]*)$")
RETURN_ADDRESS = re.compile(r"^http://127\.0\.0\.1:([1-9][0-9]{0,4})/oauth/callback/([0-9a-f]{64})$")


# The recovery screen's texts, as a player copies them out of the window.
RECOVERY_TEXTS = (
    "The other side is out of reach.",
    "We couldn\u2019t connect to the game. Check your connection, or give the spirits a moment to return.",
    "Reconnecting automatically\u2026",
    "Vornel Quisk needs a live connection to save your adventures.",
)
RETRY_BUTTON_COLOURS = ((0xE1, 0xBB, 0x69), (0xF0, 0xCD, 0x83))  # at rest, under the pointer
MONITOR_USER_AGENT = "VornelQuiskDesktop/"  # the client's version follows: set_client_version


def set_client_version(version: str) -> None:
    global MONITOR_USER_AGENT
    MONITOR_USER_AGENT = "VornelQuiskDesktop/" + version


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

    def launch_request(self, timeout: float = 60) -> Request:
        found = self.ctx.server.wait_request(is_launch_request, timeout, self.since)
        expect(found, "the game server received no GET /?desktop_launch=<ms> from the program",
               self.ctx.log_tail(self.program))
        return found

    def game_report(self, timeout: float = 60, match: Callable[[dict], bool] | None = None) -> dict:
        def wanted(report: dict) -> bool:
            return report.get("role") == "game" and (match is None or match(report))
        found = self.ctx.server.wait_report(wanted, timeout, self.since)
        expect(found, "the game page did not report back", self.ctx.log_tail(self.program))
        return found

    def window(self, timeout: float = 60) -> int:
        found = self.ctx.x.wait_window(pid=self.pid, name=self.title, timeout=timeout)
        expect(found, f"no visible window of the program (title {self.title!r})", self.ctx.log_tail(self.program))
        return found

    def wait_exit(self, timeout: float = 60) -> int:
        status = self.program.wait(timeout)
        expect(status is not None, f"the program did not end within {timeout} s")
        return status


@dataclass
class Seen:
    """A text copied out of the page, and when it came (monotonic time)."""
    text: str
    not_before: float | None  # the start of the last copy that did not hold it
    by: float | None  # the end of the copy that held it; None if none did

    def came_after(self, moment: float) -> float:
        """At least how long after `moment` it came (0 if that is unknown)."""
        return max(0.0, self.not_before - moment) if self.not_before is not None else 0.0

    def came_within(self, moment: float) -> float:
        """At most how long after `moment` it came."""
        assert self.by is not None
        return self.by - moment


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

    def stop_programs(self, keep: Program | None = None) -> None:
        for program in self._started:
            if program is not keep:
                program.stop()
        self._started = [keep] if keep is not None and keep in self._started else []

    def log_tail(self, program: Program, lines: int = 15) -> str:
        text = program.log_text().splitlines()[-lines:]
        return f"output of {program.argv[0]} (last {len(text)} lines):\n      " + "\n      ".join(text)

    # -- the page ------------------------------------------------------------

    def js(self, script: str, timeout: float = 30, target: str | None = None, role: str = "game") -> dict:
        """Runs `script` (the body of an async function of `e2e`) in the game
        page, or in the page with id `target`; returns the raw result."""
        command = self.server.queue(script, target, role)
        result = self.server.wait_result(command, timeout)
        if result is None:
            self.server.drop_commands()
            raise Failure(f"the page gave no answer within {timeout} s to:\n    {script.strip()}")
        return result

    def send_js(self, script: str, target: str | None = None, role: str = "game") -> None:
        """Has the page run `script` without waiting for its answer, which a
        navigation that the script starts may cut off."""
        self.server.queue(script, target, role)

    def run_js(self, script: str, timeout: float = 30, target: str | None = None, role: str = "game") -> Any:
        """Like js(), but a thrown error fails the scenario; returns the value."""
        result = self.js(script, timeout, target, role)
        expect(result.get("ok"), f"the page threw {result.get('error')} running:\n    {script.strip()}")
        return result.get("value")

    def click_gesture(self, window: int, action: str, target: str | None = None, timeout: float = 30) -> dict:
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
                              timeout=30)
        return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else None

    def page_text(self, window: int, wanted: str | Callable[[str], bool], timeout: float = 30) -> str:
        """The text of the page in `window`, taken the way a player would
        (select all, copy), retried until it holds `wanted` (a text, or a
        test of the whole text). Returns the last text copied."""
        return self.watch_text(window, wanted, timeout).text

    def watch_text(self, window: int, wanted: str | Callable[[str], bool], timeout: float) -> "Seen":
        """Like page_text, with when the text came: a copy takes a while, and
        a loaded machine makes it take longer, so the moment is known only
        to lie between the start of the last copy without it and the end of
        the first copy with it."""
        test = wanted if callable(wanted) else (lambda text: wanted in text)
        seen = Seen("", None, None)

        def copied() -> bool:
            began = time.monotonic()
            self.x.key(window, "ctrl+a", "ctrl+c")
            seen.text = self.clipboard_text() or ""
            if test(seen.text):
                seen.by = time.monotonic()
                return True
            seen.not_before = began
            return False
        wait_until(copied, timeout, interval=0.2)
        return seen

    def window_state(self) -> Any:
        path = self.sandbox.window_state_file
        expect(path.exists(), f"no window-state file at {path}")
        return json.loads(path.read_text())

    def reset(self) -> None:
        """Between scenarios: the server up and healthy (or answering what the
        scenario before left for the next under "status"), and no program
        left but the group's running game (see game_session)."""
        session = self.shared.get("client")
        self.stop_programs(keep=session.program if session is not None else None)
        self.server.drop_commands()
        self.server.set_status_answer(self.shared.get("status", StatusAnswer()))
        if not self.server.running:
            self.server.start()


def game_session(ctx: Context) -> tuple[Client, int, dict]:
    """The group's client with a game page loaded: started on first use (with
    fresh user directories) and kept across scenarios while it runs. Returns
    the client, its window and the report of the page it shows now. The
    recorder starts empty."""
    client = ctx.shared.get("client")
    if client is None or not client.program.running():
        ctx.stop_programs()
        ctx.sandbox.fresh_user_dirs()
        client = ctx.start_client()
        ctx.shared["client"] = client
    client.game_report()
    pages = [r for r in ctx.server.reports(client.since) if r.get("role") == "game"]
    ctx.recorder.clear()
    return client, client.window(), pages[-1]


def is_probe(request: Request) -> bool:
    """A status probe of the connection monitor (GET /api/beta or HEAD /)."""
    return request.header("User-Agent") == MONITOR_USER_AGENT


def wait_recovery_screen(ctx: Context, window: int, timeout: float) -> Seen:
    seen = ctx.watch_text(window, RECOVERY_TEXTS[0], timeout)
    expect(seen.by is not None, f"the recovery screen must appear within {timeout} s", seen.text)
    return seen


def button_box(image) -> tuple[int, int, int, int]:
    # The logo has the button's colour too, but only in thin strokes.
    box = next(filter(None, (image.find(colour, min_row=100) for colour in RETRY_BUTTON_COLOURS)), None)
    expect(box, "the recovery screen's button must be visible")
    return box


def unselected_capture(ctx: Context, window: int):
    """The window's pixels without the selection that page_text leaves
    behind, which tints what it covers (the button's colour with it): a
    click on the page's bare corner clears it."""
    geometry = ctx.x.geometry(window)
    ctx.x.click(window, 4, geometry.height - 4)
    image = None

    def repainted() -> bool:
        nonlocal image
        image = ctx.x.capture(window)
        return any(image.find(colour, min_row=100) for colour in RETRY_BUTTON_COLOURS)
    wait_until(repainted, 20, 0.1)
    return image


def retry_button(ctx: Context, window: int) -> tuple[int, int]:
    """The centre of the recovery screen's button, found by its colour."""
    box = button_box(unselected_capture(ctx, window))
    left, top, right, bottom = box
    return (left + right) // 2, (top + bottom) // 2


def logo_pixels(ctx: Context, window: int) -> int:
    """How much of the recovery screen's golden logo shows above its button."""
    image = unselected_capture(ctx, window)
    box = button_box(image)

    def golden(r: int, g: int, b: int) -> bool:
        return r > 170 and 110 < g < 215 and b < 140 and r - b > 70
    return image.count(golden, (0, 0, image.width - 1, box[1] - 10))  # not the button's own golden border


def wait_game_back(ctx: Context, client: Client, since: tuple[int, int], after_ms: int, timeout: float) -> Request:
    """The monitor's return: a launch request newer than `after_ms`, and the game page loaded from it."""
    launch = ctx.server.wait_request(
        lambda r: is_launch_request(r) and int(r.query["desktop_launch"][0]) > after_ms, timeout, since)
    expect(launch, f"the game must come back with a new launch address within {timeout} s",
           [r.target for r in ctx.server.requests(since)])
    report = ctx.server.wait_report(
        lambda r: r.get("role") == "game" and r["location"] == GAME_ORIGIN + launch.target, 30, since)
    expect(report, "the game page must load again", ctx.log_tail(client.program))
    return launch


def end_session(ctx: Context) -> None:
    ctx.shared.pop("client", None)
    ctx.stop_programs()


def still_on(ctx: Context, page: dict, what: str) -> None:
    """The page that `page` reported is still the one in the window."""
    result = ctx.js("return location.href;", target=page["page"])
    expect(result.get("ok") and result.get("value") == page["location"], f"the game page must stay after {what}",
           result)


def settle(seconds: float) -> None:
    """Gives the program time to do something it must not do."""
    time.sleep(seconds)


GAME_ROOT = GAME_ORIGIN + "/"


def authorization_url(ctx: Context, state: str, origin: str = "https://discord.com") -> str:
    """A Discord authorization URL the client accepts, as a game page builds it."""
    query = urllib.parse.urlencode({"client_id": ctx.options["discord_client_id"], "response_type": "code",
                                    "state": state, "redirect_uri": GAME_ROOT, "scope": "identify"})
    return f"{origin}/oauth2/authorize?{query}"
